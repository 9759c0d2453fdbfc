// A list with scans spread over a week: each kind's count at its limit, what
// a run tells the group chat, and what it does not tell twice.
#include "parcels/exception_digest.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "engine/extended_status_rules.h"
#include "engine/waybill_columns.h"
#include "parcels/parcel_rows.h"
#include "text/gbk_text.h"
#include "text/scan_time.h"

namespace quillo::parcels {
namespace {

using text::Gbk;
constexpr std::int64_t kHour = 3600;

// "2024-03-10 hh:mm:ss" minus whole hours, within the week before it.
std::string HoursBefore(int hours, int seconds = 0) {
    const std::int64_t key = *text::ScanTimeKey("2024-03-10 12:00:00") - hours * kHour - seconds;
    const std::int64_t day = key / 86400 - *text::ScanTimeKey("2024-03-01 00:00:00") / 86400;
    const std::int64_t rest = key % 86400;
    char out[64];
    std::snprintf(out, sizeof out, "2024-03-%02d %02d:%02d:%02d", static_cast<int>(day) + 1,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return out;
}

class ExceptionDigestTest : public ::testing::Test {
protected:
    void Add(const std::string& number, const std::string& status, const std::string& lastTime,
             bool noScan = false) {
        Cells cells;
        cells[engine::kColumnWaybill] = number;
        cells[engine::kColumnCarrier] = Gbk("中通快递");
        cells[engine::kColumnStatus] = status;
        cells[engine::kColumnLastTime] = lastTime;
        cells[engine::kColumnLastContent] = lastTime.empty() ? "" : Gbk("快件到达");
        rows_.Append(cells);
        rows_.MarkAnswered(rows_.Count() - 1, noScan);
    }
    std::map<ExceptionKind, int> Counts(const ExceptionLimits& limits = {}) {
        std::map<ExceptionKind, int> counts;
        for (const ExceptionEntry& e : CollectExceptions(rows_, now_, limits, times_)) {
            ++counts[e.kind];
        }
        return counts;
    }

    ParcelRows rows_;
    const std::int64_t now_ = *text::ScanTimeKey("2024-03-10 12:00:00");
    TimesOf times_ = [this](std::string_view number) {
        NumberTimes t;
        if (number.substr(0, 2) == "NP") t.enteredAt = now_ - (number == "NP24" ? 24 : 23) * kHour;
        return t;
    };
};

TEST_F(ExceptionDigestTest, EachKindCountedRightAtItsLimit) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    const engine::ExtendedStatusTexts& x = engine::ExtendedStatus();
    Add("NP23", "", "", true);                              // 23 h on the list, no scan
    Add("NP24", "", "", true);                              // 24 h: 揽收超时
    Add("T47", s.inTransit, HoursBefore(47, 59 * 60 + 59));  // a second short of 48 h
    Add("T48", s.inTransit, HoursBefore(48));               // 更新超时
    Add("T150", s.inTransit, HoursBefore(150));             // 更新超时, six days
    Add("D23", s.outForDelivery, HoursBefore(23));
    Add("D24", s.outForDelivery, HoursBefore(24));          // 派签超时
    Add("P71", x.pickupPoint, HoursBefore(71));
    Add("P72", x.pickupPoint, HoursBefore(72));             // 驿站超时未取
    Add("R1", s.refused, HoursBefore(1));                   // 异常
    Add("B1", x.returned, HoursBefore(100));                // 退回
    Add("S1", s.signedFor, HoursBefore(160));               // signed: never
    Add("F1", s.queryFailed, "");                           // failed: 问题件, no kind

    std::map<ExceptionKind, int> counts = Counts();
    EXPECT_EQ(counts[ExceptionKind::PickupOverdue], 1);
    EXPECT_EQ(counts[ExceptionKind::UpdateOverdue], 2);
    EXPECT_EQ(counts[ExceptionKind::DeliveryOverdue], 1);
    EXPECT_EQ(counts[ExceptionKind::StationOverdue], 1);
    EXPECT_EQ(counts[ExceptionKind::Exception], 1);
    EXPECT_EQ(counts[ExceptionKind::Returned], 1);

    // One hour less on every limit takes in the rows an hour short of them.
    counts = Counts(ExceptionLimits{23, 47, 23, 3});
    EXPECT_EQ(counts[ExceptionKind::PickupOverdue], 2);
    EXPECT_EQ(counts[ExceptionKind::UpdateOverdue], 3);
    EXPECT_EQ(counts[ExceptionKind::DeliveryOverdue], 2);
}

TEST_F(ExceptionDigestTest, ARunTellsOnlyWhatIsNewOldestFirstByKind) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    Add("T60", s.inTransit, HoursBefore(60));
    Add("T90", s.inTransit, HoursBefore(90));
    Add("R1", s.refused, HoursBefore(1));

    ExceptionsTold told;
    std::vector<ExceptionEntry> fresh = told.TakeNew(CollectExceptions(rows_, now_, {}));
    ASSERT_EQ(fresh.size(), 3u);
    const auto sections = DigestSections(fresh, now_);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, Gbk("更新超时"));
    ASSERT_EQ(sections[0].lines.size(), 2u);
    EXPECT_EQ(sections[0].lines[0].number, "T90");  // oldest first
    EXPECT_EQ(sections[0].lines[0].age, Gbk("3天"));
    EXPECT_EQ(sections[1].title, Gbk("异常"));

    // The same problems again: nothing to tell.
    EXPECT_TRUE(told.TakeNew(CollectExceptions(rows_, now_, {})).empty());
    // T60 moves on and later stalls again; R1 turns into a return.
    rows_.SetCell(0, engine::kColumnLastTime, HoursBefore(1));
    rows_.SetCell(2, engine::kColumnStatus, engine::ExtendedStatus().returned);
    fresh = told.TakeNew(CollectExceptions(rows_, now_, {}));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].number, "R1");
    EXPECT_EQ(fresh[0].kind, ExceptionKind::Returned);
    rows_.SetCell(0, engine::kColumnLastTime, HoursBefore(50));
    fresh = told.TakeNew(CollectExceptions(rows_, now_, {}));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].number, "T60");
}

}  // namespace
}  // namespace quillo::parcels
