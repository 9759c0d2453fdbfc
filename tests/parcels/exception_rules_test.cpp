// The exception rules at each limit: a second before it a parcel is fine, at
// the limit it is overdue, and the stage it is in decides which limit counts.
#include "parcels/exception_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/extended_status_rules.h"
#include "engine/waybill_columns.h"
#include "text/gbk_text.h"
#include "text/scan_time.h"

namespace quillo::parcels {
namespace {

using text::Gbk;
// Scan time keys count seconds, so limits written in hours are multiplied by this before being
// compared with them.
constexpr std::int64_t kHour = 3600;

// The text must be a valid scan time, because the result is dereferenced without a check; the
// tests pass only fixed literals.
std::int64_t Key(const char* time) { return *text::ScanTimeKey(time); }

// A time `secondsBefore` before `now` as the service writes it.
std::string TimeBefore(std::int64_t now, std::int64_t secondsBefore) {
    // Working on the key lets one subtraction cross day, month and leap-year borders; the rest of
    // the function only turns the result into text.
    const std::int64_t key = now - secondsBefore;
    // Keys are seconds of a wall clock from 1970-01-01: turn one back into text.
    std::int64_t days = key / 86400, rest = key % 86400;
    // Whole years are taken off `days` until less than one year is left, so `days` ends as a
    // zero-based day of `year`.
    int year = 1970;
    auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    while (days >= (leap(year) ? 366 : 365)) days -= leap(year++) ? 366 : 365;
    // Built only after the year is settled, since the length of February depends on it.
    const int lengths[] = {31, leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month and day both stay zero-based until printed. For 2024-03-08, 67 days are left in the
    // year: 67 - 31 - 29 = 7 with month at 2, printed as 03 and 08.
    int month = 0;
    while (days >= lengths[month]) days -= lengths[month++];
    char out[64];
    // `rest` is the second of the day: 48 hours less a second before noon leaves 43201, which
    // prints as 12:00:01.
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", year, month + 1,
                  static_cast<int>(days) + 1, static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return out;
}

// Times are given as ages before a fixed `now`, so each row shows directly which side of a limit
// it is on.
struct Case {
    const char* what;
    std::string status;           // GBK
    // Mark bits of the row; 0 is a row that no query has answered.
    std::uint8_t marks;
    std::int64_t lastScanAgo;     // seconds; -1: no scan
    std::int64_t enteredAgo;      // seconds; -1: not known
    std::int64_t stageAgo;        // seconds; -1: from the latest scan
    std::optional<ExceptionKind> expected;
    // Left out by most cases; the loop then supplies a neutral text if the row has a scan.
    std::string content = {};     // GBK
};

TEST(ExceptionRulesTest, EachRuleAtItsLimit) {
    // A fixed moment keeps the cases independent of the clock on the machine.
    const std::int64_t now = Key("2024-03-10 12:00:00");
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    const engine::ExtendedStatusTexts& x = engine::ExtendedStatus();
    const std::uint8_t answered = kAnswered;
    const std::uint8_t noScan = kAnswered | kNoScan;
    using K = ExceptionKind;
    // Limits are tested in pairs, one second short and exact: an age of 172799 s in transit gives
    // no kind, 172800 s gives UpdateOverdue. Other rows make two ages disagree, to show which one
    // the rule reads.
    const std::vector<Case> cases = {
        // 揽收超时: 24 h after the number entered the list, no scan yet.
        {"no scan, 24h less a second", "", noScan, -1, 24 * kHour - 1, -1, std::nullopt},
        {"no scan, 24h", "", noScan, -1, 24 * kHour, -1, K::PickupOverdue},
        {"awaiting pick-up, 25h", x.awaitingPickUp, answered, 30 * kHour, 25 * kHour, -1, K::PickupOverdue},
        {"no scan, entry time unknown", "", noScan, -1, -1, -1, std::nullopt},
        {"never queried, a week on the list", "", 0, -1, 7 * 24 * kHour, -1, std::nullopt},
        // 更新超时: in transit, 48 h without a new scan.
        {"in transit, 48h less a second", s.inTransit, answered, 48 * kHour - 1, 100 * kHour, -1, std::nullopt},
        {"in transit, 48h", s.inTransit, answered, 48 * kHour, 100 * kHour, -1, K::UpdateOverdue},
        {"picked up, no status word, 3 days", "", answered, 72 * kHour, -1, -1, K::UpdateOverdue},
        {"customs clearance, 2 days", x.customs, answered, 48 * kHour, -1, -1, K::UpdateOverdue},
        // 派签超时: out for delivery since the stage began, 24 h.
        {"out for delivery, 24h less a second", s.outForDelivery, answered, 24 * kHour - 1, -1, -1, std::nullopt},
        {"out for delivery, 24h", s.outForDelivery, answered, 24 * kHour, -1, -1, K::DeliveryOverdue},
        {"at the last branch since 30h, scanned again 2h ago", s.atLastBranch, answered, 2 * kHour, -1, 30 * kHour, K::DeliveryOverdue},
        {"out for delivery 2h ago after days in transit", s.outForDelivery, answered, 2 * kHour, -1, 2 * kHour, std::nullopt},
        // 驿站超时未取: at a station or locker, 3 days.
        {"at a station, 3 days less a second", x.pickupPoint, answered, 72 * kHour - 1, -1, -1, std::nullopt},
        {"at a station, 3 days", x.pickupPoint, answered, 72 * kHour, -1, -1, K::StationOverdue},
        {"at a station 2 days, not delivery-overdue", x.pickupPoint, answered, 48 * kHour, -1, -1, std::nullopt},
        // 异常 and 退回 need no time.
        {"refused, just now", s.refused, answered, 60, -1, -1, K::Exception},
        {"delivery problem", s.deliveryProblem, answered, 60, -1, -1, K::Exception},
        {"address unclear", Gbk("地址不详"), answered, 60, -1, -1, K::Exception},
        {"returned", x.returned, answered, 60, -1, -1, K::Returned},
        {"退回 read as in transit", s.inTransit, answered, 60, -1, -1, K::Returned, Gbk("快件已退回寄件人")},
        // Done or failed: no rule.
        {"signed a month ago", s.signedFor, answered, 30 * 24 * kHour, 40 * 24 * kHour, -1, std::nullopt},
        {"signed after a return text", s.signedFor, answered, 60, -1, -1, std::nullopt, Gbk("退回件已签收")},
        {"query failed", s.queryFailed, 0, -1, 30 * 24 * kHour, -1, std::nullopt},
        {"stale result after a failed query", s.inTransit, answered | kStale, 30 * 24 * kHour, -1, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string lastTime = c.lastScanAgo < 0 ? std::string() : TimeBefore(now, c.lastScanAgo);
        // A new parcel for each case, so that no field carries over from the one before.
        ParcelTimeline parcel;
        parcel.row.status = c.status;
        parcel.row.marks = c.marks;
        parcel.row.lastTime = lastTime;
        // A row with a scan gets an arrival text that matches no exception or return wording, so
        // its status and ages decide. A row without a scan keeps empty content.
        const std::string content =
            c.content.empty() && !lastTime.empty() ? Gbk("快件到达") : c.content;
        parcel.row.lastContent = content;
        // 0 stands for an unknown entry time. It must not be read as 1970, or the case without an
        // entry time would be overdue at once.
        parcel.enteredAt = c.enteredAgo < 0 ? 0 : now - c.enteredAgo;
        // With 0 the stage is counted from the latest scan. A known start wins over it: at the
        // last branch for 30 h with a scan 2 h ago is still past the 24 h limit.
        parcel.stageSince = c.stageAgo < 0 ? 0 : now - c.stageAgo;
        EXPECT_EQ(ExceptionOf(parcel, now, ExceptionLimits{}), c.expected) << c.what;
    }
}

TEST(ExceptionRulesTest, LimitsFromTheSettingsMoveTheBoundary) {
    const std::int64_t now = Key("2024-03-10 12:00:00");
    ParcelTimeline parcel;
    const std::string last = TimeBefore(now, 12 * kHour);
    parcel.row.status = engine::TrackStatus().inTransit;
    parcel.row.marks = kAnswered;
    parcel.row.lastTime = last;
    // The default update limit is 48 h, so a scan 12 h old is not overdue until the limit is
    // lowered to exactly that age.
    ExceptionLimits limits;
    EXPECT_FALSE(ExceptionOf(parcel, now, limits));
    limits.updateHours = 12;
    EXPECT_EQ(ExceptionOf(parcel, now, limits), ExceptionKind::UpdateOverdue);
    EXPECT_TRUE(IsProblemParcel(parcel, now, limits));
    // The problem dates from the latest scan, not from the moment the limit was passed.
    EXPECT_EQ(ProblemSince(parcel), now - 12 * kHour);

    struct Typed {
        const char* text;
        int value;
    };
    // Only plain digits from 1 to 999 are accepted. Anything else, including a leading space or a
    // trailing unit, gives the fallback passed in, here 24.
    for (const Typed& t : {Typed{"36", 36}, Typed{"1", 1}, Typed{"999", 999}, Typed{"0", 24},
                           Typed{"1000", 24}, Typed{"-5", 24}, Typed{"", 24}, Typed{"12h", 24},
                           Typed{" 12", 24}}) {
        EXPECT_EQ(ExceptionLimitFromText(t.text, 24), t.value) << t.text;
    }
}

TEST(ExceptionRulesTest, FailedQueriesAreProblemsWithoutAKindAndDurationsRead) {
    const std::int64_t now = Key("2024-03-10 12:00:00");
    ParcelTimeline failed;
    failed.row.status = engine::TrackStatus().queryFailed;
    // There is no scan to count from, so the entry time is what ProblemSince returns below.
    failed.enteredAt = now - kHour;
    EXPECT_FALSE(ExceptionOf(failed, now, {}));
    EXPECT_TRUE(IsProblemParcel(failed, now, {}));
    EXPECT_EQ(ProblemSince(failed), now - kHour);

    // Short durations read in whole hours, longer ones in whole days, both rounded down: 71 h 59 s
    // gives 71 hours, and 80 h gives 3 days.
    EXPECT_EQ(DurationText(now - 30 * kHour, now), Gbk("30小时"));
    EXPECT_EQ(DurationText(now - 71 * kHour - 59, now), Gbk("71小时"));
    EXPECT_EQ(DurationText(now - 80 * kHour, now), Gbk("3天"));
    // A start of 0 means not known and gives no text, not a duration since 1970.
    EXPECT_EQ(DurationText(0, now), "");
    EXPECT_EQ(ExceptionKindName(ExceptionKind::StationOverdue), Gbk("驿站超时未取"));
}

}  // namespace
}  // namespace quillo::parcels
