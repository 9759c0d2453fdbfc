/*
 * Picks the problem parcels out of a list and shapes them into the sections of a digest.
 * CollectExceptions asks ExceptionOf about each row; its entries can go through
 * ExceptionsTold::TakeNew, to keep only news, or straight to DigestSections. Only ExceptionsTold
 * holds state between calls, and it needs the full list of problems each time, because it forgets
 * what is missing from it.
 */
#include "parcels/exception_digest.h"

#include <algorithm>

#include "engine/waybill_columns.h"
#include "parcels/parcel_rows.h"
#include "text/scan_time.h"

namespace quillo::parcels {

// Both callbacks may be empty. Without `timesOf` the times stay 0: no parcel can then be
// PickupOverdue, and stage limits count from the latest scan.
std::vector<ExceptionEntry> CollectExceptions(const ParcelRows& rows, std::int64_t now,
                                              const ExceptionLimits& limits,
                                              const TimesOf& timesOf,
                                              const CustomerOf& customerOf) {
    std::vector<ExceptionEntry> found;
    for (int row = 0; row < rows.Count(); ++row) {
        ParcelTimeline parcel;
        parcel.row = rows.Facts(row);
        const std::string_view number = rows.Cell(row, engine::kColumnWaybill);
        if (timesOf) {
            const NumberTimes times = timesOf(number);
            parcel.enteredAt = times.enteredAt;
            parcel.stageSince = times.stageSince;
        }
        const std::optional<ExceptionKind> kind = ExceptionOf(parcel, now, limits);
        if (!kind) continue;
        ExceptionEntry entry;
        // Copied, because `number` is only a view and the entry may outlive `rows`.
        entry.number = std::string(number);
        if (customerOf) entry.customer = customerOf(number);
        entry.carrier = std::string(parcel.row.carrier);
        entry.latest = std::string(parcel.row.lastTime);
        if (!parcel.row.lastContent.empty()) {
            // The space goes in only between two parts, so a text without a time does not start
            // with one.
            if (!entry.latest.empty()) entry.latest += ' ';
            entry.latest += parcel.row.lastContent;
        }
        entry.kind = *kind;
        entry.since = ProblemSince(parcel);
        found.push_back(std::move(entry));
    }
    return found;
}

// `test` must hold a function; calling an empty one throws.
int CountRows(const ParcelRows& rows, const std::function<bool(const ParcelRows&, int)>& test) {
    int count = 0;
    for (int row = 0; row < rows.Count(); ++row) {
        if (test(rows, row)) ++count;
    }
    return count;
}

std::vector<std::string> ScannedNumbers(const ParcelRows& rows) {
    std::vector<std::string> numbers;
    for (int row = 0; row < rows.Count(); ++row) {
        if (!rows.Cell(row, engine::kColumnLastTime).empty()) {
            numbers.emplace_back(rows.Cell(row, engine::kColumnWaybill));
        }
    }
    return numbers;
}

// A number told as UpdateOverdue is silent in the next run, forgotten in a run where it is
// missing, and fresh again when it returns.
std::vector<ExceptionEntry> ExceptionsTold::TakeNew(const std::vector<ExceptionEntry>& current) {
    std::unordered_map<std::string, ExceptionKind> now;
    now.reserve(current.size());
    std::vector<ExceptionEntry> fresh;
    for (const ExceptionEntry& entry : current) {
        const auto before = told_.find(entry.number);
        if (before == told_.end() || before->second != entry.kind) fresh.push_back(entry);
        // Collected apart from told_, so each entry is compared with the previous call only. A
        // number listed twice can come out twice, and its last kind is the one remembered.
        now[entry.number] = entry.kind;
    }
    told_ = std::move(now);
    return fresh;
}

std::vector<engine::DigestSection> DigestSections(std::vector<ExceptionEntry> entries,
                                                  std::int64_t now) {
    // Within a kind, since values 0, 500, 300 come out as 300, 500, 0. The sort is stable, so
    // equal times keep their list order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ExceptionEntry& a, const ExceptionEntry& b) {
                         if (a.kind != b.kind) return a.kind < b.kind;
                         // Unknown times (0) last.
                         if ((a.since == 0) != (b.since == 0)) return b.since == 0;
                         return a.since < b.since;
                     });
    std::vector<engine::DigestSection> sections;
    for (const ExceptionKind kind : kExceptionKinds) {
        engine::DigestSection section;
        section.title = ExceptionKindName(kind);
        for (const ExceptionEntry& entry : entries) {
            if (entry.kind != kind) continue;
            // An unknown `since` gives an empty duration text, not a huge one.
            section.lines.push_back({entry.number, entry.customer, entry.carrier, entry.latest,
                                     DurationText(entry.since, now)});
        }
        // A kind without entries gets no section, so no entries give an empty result.
        if (!section.lines.empty()) sections.push_back(std::move(section));
    }
    return sections;
}

}  // namespace quillo::parcels
