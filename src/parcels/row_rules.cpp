#include "parcels/row_rules.h"

#include <charconv>

#include "engine/services/query_ledger.h"
#include "engine/waybill_columns.h"
#include "text/scan_time.h"
#include "text/gbk_text.h"

namespace quillo::parcels {

using engine::StatusFamily;
using text::LocalWallClockKey;
using text::ParseScanTime;
using text::ScanTimeKey;

StatusFamily FamilyOf(const RowFacts& row) {
    if ((row.marks & kStale) != 0) return StatusFamily::Failed;
    if (!row.status.empty()) return engine::StatusFamilies::Of(row.status);
    const bool scanned = !row.lastTime.empty() || !row.lastContent.empty();
    if ((row.marks & kAnswered) != 0) {
        return (row.marks & kNoScan) != 0 || !scanned ? StatusFamily::NoScanYet
                                                      : StatusFamily::InTransit;
    }
    // A row filled before its query state was kept (an older program's
    // stored result): its cells say what it is.
    if (scanned) return StatusFamily::InTransit;
    if (!row.carrier.empty()) return StatusFamily::NoScanYet;
    return StatusFamily::NotQueried;
}

StalledRule::StalledRule(std::int64_t now, int hours)
    : stalledBefore_(LocalWallClockKey(now - static_cast<std::int64_t>(hours) * 3600)) {}

bool StalledRule::Applies(StatusFamily family, std::string_view lastTime) const {
    if (family == StatusFamily::Signed || family == StatusFamily::Failed) return false;
    const std::optional<std::int64_t> scanned = ScanTimeKey(lastTime);
    return scanned && *scanned < stalledBefore_;
}

bool IsProblem(const RowFacts& row, const StalledRule& stalled) {
    const StatusFamily family = FamilyOf(row);
    return engine::StatusFamilies::NeedsPerson(family) || stalled.Applies(family, row.lastTime);
}

std::string_view CountedCarrier(const RowFacts& row) {
    if (row.carrier == engine::TrackStatus().queryFailed) return {};
    return row.carrier;
}

bool LastRecordContains(const RowFacts& row, std::string_view keyword) {
    // Contains() finds nothing in an empty text and finds the empty keyword
    // in any other: exactly "every row that has a latest record".
    return text::Contains(row.lastContent, keyword);
}

bool IsSettledSignedFor(std::string_view status, std::string_view lastTime, std::int64_t now) {
    // The one rule for "signed for and a day old", as the services' quota uses it.
    return engine::SettledFinal(status == engine::TrackStatus().signedFor, lastTime, now);
}

int StalledHoursFromText(std::string_view text) {
    int hours = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hours);
    if (error != std::errc() || end != text.data() + text.size() || hours <= 0) {
        return kDefaultStalledHours;
    }
    return hours;
}

}  // namespace quillo::parcels
