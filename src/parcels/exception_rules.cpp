/*
 * Decides which single kind of problem a parcel has at a given moment, and how old it is.
 * ExceptionOf works in a fixed order: families that are no problem here leave first, then returns
 * and exceptions are named regardless of time, and only then does the parcel's stage pick a time
 * limit. IsProblemParcel adds failed queries to that answer. ProblemSince and DurationText turn
 * the same times into a start and a readable age.
 */
#include "parcels/exception_rules.h"

#include <charconv>

#include "engine/extended_status_rules.h"
#include "engine/waybill_columns.h"
#include "text/gbk_text.h"
#include "text/scan_time.h"

namespace quillo::parcels {

using engine::StatusFamily;

namespace {

constexpr std::int64_t kHour = 3600;

// An unknown start (0) never passes a limit, nor does one in the future. With a limit of 86400
// seconds and a start of 1000, 87399 is still within it and 87400 has passed it.
bool Passed(std::int64_t since, std::int64_t now, std::int64_t limitSeconds) {
    return since > 0 && now - since >= limitSeconds;
}

std::int64_t LastScan(const ParcelTimeline& parcel) {
    if (parcel.lastScanAt > 0) return parcel.lastScanAt;
    // A time text that cannot be read becomes 0, so it counts as unknown.
    return text::ScanTimeKey(parcel.row.lastTime).value_or(0);
}

// The scan text is searched only when the status does not settle the matter, and not for a signed
// parcel, whose last text may still mention a return.
bool IsReturned(const RowFacts& row) {
    if (row.status == engine::ExtendedStatus().returned) return true;
    // The specified rules read "退回" as 运输中; the parcel is on its way back all the same.
    if (engine::StatusFamilies::Of(row.status) == StatusFamily::Signed) return false;
    static const std::string returned = text::Gbk("退回");
    static const std::string sentBack = text::Gbk("退件");
    return text::Contains(row.lastContent, returned) || text::Contains(row.lastContent, sentBack);
}

}  // namespace

const std::string& ExceptionKindName(ExceptionKind kind) {
    // Indexed by the enum's value, so the names must stay in the order of ExceptionKind.
    static const std::array<std::string, kExceptionKindCount> names = {
        text::Gbk("揽收超时"),     text::Gbk("更新超时"), text::Gbk("派签超时"),
        text::Gbk("驿站超时未取"), text::Gbk("异常"),     text::Gbk("退回"),
    };
    return names[static_cast<std::size_t>(kind)];
}

int ExceptionLimitFromText(std::string_view text, int fallback) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "24h" stops at "h" and gives the fallback, as do "", "0",
    // "1000" and a number too large for int.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 999) {
        return fallback;
    }
    return value;
}

std::optional<ExceptionKind> ExceptionOf(const ParcelTimeline& parcel, std::int64_t now,
                                         const ExceptionLimits& limits) {
    const RowFacts& row = parcel.row;
    const StatusFamily family = FamilyOf(row);
    if (family == StatusFamily::Failed || family == StatusFamily::Signed ||
        family == StatusFamily::NotQueried) {
        return std::nullopt;
    }
    // Asked before the Exception family, so a parcel that fits both is reported as Returned.
    if (IsReturned(row)) return ExceptionKind::Returned;
    if (family == StatusFamily::Exception) return ExceptionKind::Exception;

    const engine::ExtendedStatusTexts& x = engine::ExtendedStatus();
    const std::int64_t lastScan = LastScan(parcel);
    // Without history the stage counts from the latest scan, so each new scan restarts its clock.
    const std::int64_t stage = parcel.stageSince > 0 ? parcel.stageSince : lastScan;

    // Not picked up: answered without a scan, or a service saying it waits
    // for the courier to collect it.
    if (family == StatusFamily::NoScanYet || row.status == x.awaitingPickUp) {
        // There may be no scan to count from, so the entry time is used; when it is unknown the
        // parcel is not overdue.
        return Passed(parcel.enteredAt, now, limits.pickupHours * kHour)
                   ? std::optional(ExceptionKind::PickupOverdue)
                   : std::nullopt;
    }
    if (row.status == x.pickupPoint) {
        // The default of 3 days is 3 * 24 * 3600 = 259200 seconds.
        return Passed(stage, now, limits.stationDays * 24 * kHour)
                   ? std::optional(ExceptionKind::StationOverdue)
                   : std::nullopt;
    }
    if (family == StatusFamily::Delivering) {
        return Passed(stage, now, limits.deliveryHours * kHour)
                   ? std::optional(ExceptionKind::DeliveryOverdue)
                   : std::nullopt;
    }
    if (family == StatusFamily::InTransit) {
        // Counts from the latest scan, not the stage: a new scan is an update even when the status
        // stays the same.
        return Passed(lastScan, now, limits.updateHours * kHour)
                   ? std::optional(ExceptionKind::UpdateOverdue)
                   : std::nullopt;
    }
    return std::nullopt;
}

bool IsProblemParcel(const ParcelTimeline& parcel, std::int64_t now,
                     const ExceptionLimits& limits) {
    return FamilyOf(parcel.row) == StatusFamily::Failed ||
           ExceptionOf(parcel, now, limits).has_value();
}

std::int64_t ProblemSince(const ParcelTimeline& parcel) {
    const std::int64_t lastScan = LastScan(parcel);
    return lastScan > 0 ? lastScan : parcel.enteredAt;
}

std::string DurationText(std::int64_t since, std::int64_t now) {
    if (since <= 0 || now < since) return {};
    const std::int64_t hours = (now - since) / kHour;
    // 71 hours stay "71小时", 72 become "3天". Both divisions round down, so 95 hours are still "3天".
    if (hours < 72) return std::to_string(hours) + text::Gbk("小时");
    return std::to_string(hours / 24) + text::Gbk("天");
}

}  // namespace quillo::parcels
