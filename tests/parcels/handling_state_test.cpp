// 已处理 leaves the problem views while the problem is the one it was marked
// on, and comes back as 待处理 on a new one.
#include "parcels/handling_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"
#include "text/scan_time.h"

namespace quillo::parcels {
namespace {

TEST(HandlingStateTest, DoneHoldsUntilANewProblem) {
    using K = ExceptionKind;
    // The signature ties the mark to one problem through its kind and latest scan time; a change
    // in either makes it a different problem.
    const std::string marked = ProblemSignature(K::Exception, "2024-03-10 08:00:00");
    struct Case {
        const char* what;
        std::string code;
        std::optional<ExceptionKind> kindNow;
        const char* lastTimeNow;
        Handling expected;
    };
    // Only "done" depends on the signature: "contacted" holds although the scan is an hour newer.
    // "done" also holds when there is no problem now, whatever the scan time. An empty or unknown
    // code reads as Pending.
    const std::vector<Case> cases = {
        {"never set", "", K::Exception, "2024-03-10 08:00:00", Handling::Pending},
        {"contacted", "contacted", K::Exception, "2024-03-10 09:00:00", Handling::Contacted},
        {"done, same problem", "done", K::Exception, "2024-03-10 08:00:00", Handling::Done},
        {"done, a newer exception scan", "done", K::Exception, "2024-03-11 08:00:00", Handling::Pending},
        {"done, now returned", "done", K::Returned, "2024-03-10 08:00:00", Handling::Pending},
        {"done, no problem now", "done", std::nullopt, "2024-03-12 08:00:00", Handling::Done},
        {"unknown code", "weird", K::Exception, "", Handling::Pending},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EffectiveHandling(c.code, marked, c.kindNow, c.lastTimeNow), c.expected) << c.what;
    }
    // Codes must survive the round trip, or a handling written as its code would read back as
    // another.
    for (const Handling h : {Handling::Pending, Handling::Contacted, Handling::Done}) {
        EXPECT_EQ(HandlingFromCode(HandlingCode(h)), h);
    }
    EXPECT_EQ(HandlingName(Handling::Contacted), text::Gbk("已联系"));
}

// Marked 已处理, a refused parcel leaves 问题件; a newer exception scan brings
// it back. A failed query is among the problems too.
TEST(HandlingStateTest, DoneRowsLeaveTheProblemsAndComeBackOnANewException) {
    const std::int64_t now = *text::ScanTimeKey("2024-03-10 12:00:00");
    ParcelTimeline parcel;
    parcel.row.status = engine::TrackStatus().refused;
    parcel.row.marks = kAnswered;
    parcel.row.lastTime = "2024-03-10 08:00:00";
    // An empty code and signature are those of a parcel nobody has handled; a refusal shows at
    // once, without waiting for a limit.
    EXPECT_TRUE(ShownAmongProblems(parcel, now, {}, "", ""));
    // Taken before the scan time changes below. Computed afterwards it would match the newer scan,
    // and the parcel would stay hidden.
    const std::string signature =
        ProblemSignature(ExceptionOf(parcel, now, {}), parcel.row.lastTime);
    EXPECT_FALSE(ShownAmongProblems(parcel, now, {}, "done", signature));
    EXPECT_TRUE(ShownAmongProblems(parcel, now, {}, "contacted", signature));
    // Status and kind stay the same; the later scan alone makes the old mark lapse.
    parcel.row.lastTime = "2024-03-10 11:00:00";
    EXPECT_TRUE(ShownAmongProblems(parcel, now, {}, "done", signature));

    ParcelTimeline signedFor;
    signedFor.row.status = engine::TrackStatus().signedFor;
    signedFor.row.marks = kAnswered;
    EXPECT_FALSE(ShownAmongProblems(signedFor, now, {}, "", ""));
    // No marks and no times are set: the failed status is enough to show the row.
    ParcelTimeline failed;
    failed.row.status = engine::TrackStatus().queryFailed;
    EXPECT_TRUE(ShownAmongProblems(failed, now, {}, "", ""));

    // 0 is the value for an unknown entry time, and the whole text must be a number: "12x" is not
    // read as 12.
    EXPECT_EQ(EnteredKey(""), 0);
    EXPECT_EQ(EnteredKey("12x"), 0);
    EXPECT_GT(EnteredKey("1710000000"), 0);
}

// The second argument is today; a date equal to it is already due, and an empty one is never due.
TEST(HandlingStateTest, FollowUpDatesDueTodayOrPast) {
    EXPECT_TRUE(FollowUpDue("2024-03-10", "2024-03-10"));
    EXPECT_TRUE(FollowUpDue("2024-02-29", "2024-03-10"));
    EXPECT_FALSE(FollowUpDue("2024-03-11", "2024-03-10"));
    EXPECT_FALSE(FollowUpDue("", "2024-03-10"));
    EXPECT_FALSE(FollowUpDue("2024-13-01", "2024-03-10"));
    // Surrounding spaces are dropped, but the date must exist and have two-digit months and days;
    // otherwise the result is empty.
    EXPECT_EQ(FollowUpFromText(" 2024-03-10 "), "2024-03-10");
    EXPECT_EQ(FollowUpFromText("2023-02-29"), "");
    EXPECT_EQ(FollowUpFromText("2024-3-1"), "");
}

}  // namespace
}  // namespace quillo::parcels
