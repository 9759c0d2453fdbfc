// What a row of the list means, decided from its cells and its query state
// alone, so every view, count and run scope agrees and each rule is tested
// without a display. Texts are GBK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/status_families.h"

namespace quillo::parcels {

// The query state of a row beside its cells, as bits.
enum QueryMark : std::uint8_t {
    kAnswered = 1,     // the service answered a query of this row (now or in a stored result)
    kNoScan = 2,       // ... and that answer held no scan at all
    kStale = 4,        // the last query failed; the cells are an older good result kept
    kTouched = 8,      // the running (or last) run wrote this row's status
    kChanged = 16,     // ... and it differs from the status before that run
};

// The cells a rule reads, and the row's marks.
struct RowFacts {
    std::string_view carrier;
    std::string_view lastTime;
    std::string_view lastContent;
    std::string_view status;
    std::uint8_t marks = 0;
};

// The family a row counts in:
// - a kept older result after a failed query is 查询失败 (it is a failure
//   to act on, whatever the result shown says);
// - a status text goes by the families table;
// - no status: never answered is 未查询; answered without a scan is
//   暂无轨迹 (for a seller: not picked up yet); answered with scans that no
//   rule named is 在途.
engine::StatusFamily FamilyOf(const RowFacts& row);

// True when the row counts as 查询失败 (its status says so, or it keeps an
// older result after a failed query): 显示查询失败 and 只查失败的 take it.
inline bool CountsAsFailed(const RowFacts& row) {
    return FamilyOf(row) == engine::StatusFamily::Failed;
}

// Stalled: the latest scan is more than `hours` hours before `now` and the
// row is neither signed for nor failed. One rule for 显示停滞件 and 问题件.
class StalledRule {
public:
    // `now` seconds since 1970; `hours` > 0.
    StalledRule(std::int64_t now, int hours);
    bool Applies(const RowFacts& row) const { return Applies(FamilyOf(row), row.lastTime); }
    bool Applies(engine::StatusFamily family, std::string_view lastTime) const;

private:
    std::int64_t stalledBefore_;  // a wall-clock key
};

// 问题件: 异常, 查询失败 (stale ones included) and stalled rows.
bool IsProblem(const RowFacts& row, const StalledRule& stalled);

// The carrier drop-down: the row's carrier is `carrier` (a display name).
inline bool CarrierIs(const RowFacts& row, std::string_view carrier) {
    return row.carrier == carrier;
}
// The carrier a row is counted under in the drop-down; empty for none
// (never queried, or a failure that says 查询失败 in the carrier column).
std::string_view CountedCarrier(const RowFacts& row);

// The keyword filter: the latest record contains `keyword` at a character
// boundary, letter case mattering; the empty keyword matches every row that
// has a latest record.
bool LastRecordContains(const RowFacts& row, std::string_view keyword);

// "已签收的不再查询": signed for, and its latest scan at least
// a day old (engine::SettledFinal, the same rule the services use), so a
// status read wrongly from a scan that is
// still moving is corrected by the next queries.
inline constexpr int kSignedQuietHours = 24;  // = engine::QueryLedger::kFinalAge
bool IsSettledSignedFor(std::string_view status, std::string_view lastTime, std::int64_t now);

inline constexpr int kDefaultStalledHours = 48;
// The hours setting as typed; the default when it is not a whole number > 0.
int StalledHoursFromText(std::string_view text);

}  // namespace quillo::parcels
