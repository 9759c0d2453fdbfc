// The exception rules a support desk works by: each kind of problem parcel
// with its own time limit, decided from a parcel's facts alone (its family
// and status, when its number entered the list, its scan times and, from the
// stored history, when its current stage began). Pure functions: every view,
// count and digest asks the same rules, and each is tested at its limit
// without a list or a display.
//
// Times are wall-clock keys (text::ScanTimeKey, text::LocalWallClockKey):
// scan times are local texts, so comparing keys keeps a daylight-saving
// change from moving a limit by an hour. 0 stands for "not known".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/status_families.h"
#include "parcels/row_rules.h"

namespace quillo::parcels {

enum class ExceptionKind {
    PickupOverdue,    // 揽收超时: no pick-up scan N hours after the number entered the list
    UpdateOverdue,    // 更新超时: in transit, no new scan for N hours
    DeliveryOverdue,  // 派签超时: out for delivery (or at the last branch), not signed within N hours
    StationOverdue,   // 驿站超时未取: waiting at a station or locker for N days
    Exception,        // 异常: refused, failed delivery, address, phone, lost, damaged, customs hold
    Returned,         // 退回: returned or being returned
};
inline constexpr int kExceptionKindCount = 6;
inline constexpr std::array<ExceptionKind, kExceptionKindCount> kExceptionKinds = {
    ExceptionKind::PickupOverdue,  ExceptionKind::UpdateOverdue, ExceptionKind::DeliveryOverdue,
    ExceptionKind::StationOverdue, ExceptionKind::Exception,     ExceptionKind::Returned,
};

// "揽收超时", "更新超时", "派签超时", "驿站超时未取", "异常", "退回" (GBK).
const std::string& ExceptionKindName(ExceptionKind kind);

// The limits, as the platforms judge a shop by them.
struct ExceptionLimits {
    int pickupHours = 24;
    int updateHours = 48;
    int deliveryHours = 24;
    int stationDays = 3;
    bool operator==(const ExceptionLimits&) const = default;
};

// A limit as typed in the settings: a whole number from 1 to 999, else `fallback`.
int ExceptionLimitFromText(std::string_view text, int fallback);

// What the rules read of one parcel.
struct ParcelTimeline {
    RowFacts row;                    // status, latest scan, marks
    std::int64_t enteredAt = 0;      // the number entered the list (wall-clock key)
    std::int64_t firstScanAt = 0;    // the earliest scan (wall-clock key)
    std::int64_t lastScanAt = 0;     // the latest scan; 0: read from row.lastTime
    std::int64_t stageSince = 0;     // the current status first seen (history); 0: the latest scan
};

// The kind of problem a parcel is at wall-clock key `now`, or nothing. At
// most one kind a parcel: the stage it is in decides which limit applies, and
// a parcel the limit has fully passed is overdue (at 24 h exactly a 24 h
// limit is passed).
std::optional<ExceptionKind> ExceptionOf(const ParcelTimeline& parcel, std::int64_t now,
                                         const ExceptionLimits& limits);

// 问题件: any of the kinds, or a failed query.
bool IsProblemParcel(const ParcelTimeline& parcel, std::int64_t now, const ExceptionLimits& limits);

// The moment the problem of a parcel began, for 问题件's oldest-first order:
// its latest scan, or when it entered the list when it has none.
std::int64_t ProblemSince(const ParcelTimeline& parcel);

// How long since `since`, as a person says it: "30小时", "3天" (GBK).
std::string DurationText(std::int64_t since, std::int64_t now);

}  // namespace quillo::parcels
