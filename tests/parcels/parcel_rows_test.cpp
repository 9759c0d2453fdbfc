#include "parcels/parcel_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::parcels {
namespace {

using engine::kColumnCarrier;
using engine::kColumnLastContent;
using engine::kColumnLastTime;
using engine::kColumnStatus;
using engine::kColumnWaybill;
using engine::StatusFamily;

Cells Numbered(int i) {
    Cells cells;
    cells[engine::kColumnNumber] = std::to_string(i + 1);
    cells[kColumnWaybill] = "YT" + std::to_string(1000 + i);
    return cells;
}

std::array<int, engine::kStatusFamilyCount> Recount(const ParcelRows& rows) {
    std::array<int, engine::kStatusFamilyCount> counts{};
    for (int row = 0; row < rows.Count(); ++row) {
        ++counts[static_cast<size_t>(engine::StatusFamilies::Index(FamilyOf(rows.Facts(row))))];
    }
    return counts;
}

// Whatever happens to the rows, the running tally equals a recount: stale
// failures, answers without a scan, rows taken out and put back, edits.
TEST(ParcelRows, TallyEqualsRecountThroughEveryChange) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    const std::vector<std::string> statuses = {"", s.signedFor, s.inTransit, s.outForDelivery,
                                               s.refused, s.queryFailed, text::Gbk("疑难件")};
    const std::vector<std::string> times = {"", "2024-03-10 12:00:00", "garbage"};
    std::mt19937 random(27);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ParcelRows rows;
    rows.TallyColumn(kColumnStatus);
    for (int i = 0; i < 50; ++i) rows.Append(Numbered(i));
    for (int step = 0; step < 4000; ++step) {
        const int count = rows.Count();
        const int row = count > 0 ? pick(count) : 0;
        switch (pick(9)) {
            case 0:
                rows.SetCell(row, kColumnStatus, statuses[static_cast<size_t>(pick(7))]);
                break;
            case 1:
                rows.SetCell(row, kColumnLastTime, times[static_cast<size_t>(pick(3))]);
                break;
            case 2:
                rows.MarkAnswered(row, pick(2) == 0);
                break;
            case 3:
                rows.MarkStale(row, "timeout", 100);
                break;
            case 4:
                rows.MarkFailed(row);
                break;
            case 5:
                rows.EditRow(row, [&](Cells& cells) {
                    cells[kColumnStatus] = statuses[static_cast<size_t>(pick(7))];
                    cells[kColumnCarrier] = pick(2) == 0 ? std::string() : "ZTO";
                    cells[kColumnLastContent] = pick(2) == 0 ? std::string() : "r";
                });
                break;
            case 6: {
                std::vector<Cells> taken = rows.Take(row, 1 + pick(3));
                if (pick(2) == 0) rows.Insert(pick(rows.Count() + 1), std::move(taken));
                break;
            }
            case 7:
                rows.Append(Numbered(step));
                break;
            default:
                if (pick(50) == 0) rows.BeginRun();
                rows.SetCell(row, kColumnCarrier, pick(2) == 0 ? std::string() : "ZTO");
                break;
        }
        ASSERT_EQ(rows.FamilyCounts(), Recount(rows)) << "step " << step;
        int tallied = 0;
        for (const auto& [status, n] : rows.Tally()) {
            tallied += n;
            int recount = 0;
            for (int r = 0; r < rows.Count(); ++r) recount += rows.RawCell(r, kColumnStatus) == status;
            ASSERT_EQ(n, recount) << "step " << step;
        }
        ASSERT_EQ(tallied, rows.Count());
    }
}

// A kept older result after a failed query counts as 查询失败 until the
// next answer; the reason stays beside it; edits of the cells keep the state.
TEST(ParcelRows, StaleFailuresAndAnswersWithoutScan) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    ParcelRows rows;
    rows.Append(Numbered(0));
    rows.Append(Numbered(1));
    rows.SetCell(0, kColumnCarrier, "ZTO");
    rows.SetCell(0, kColumnLastTime, "2024-03-10 12:00:00");
    rows.SetCell(0, kColumnStatus, s.signedFor);
    rows.MarkAnswered(0, false);
    EXPECT_EQ(rows.Family(0), StatusFamily::Signed);
    rows.MarkStale(0, "timeout", 1234);
    EXPECT_EQ(rows.Family(0), StatusFamily::Failed);
    EXPECT_TRUE(rows.Stale(0));
    ASSERT_NE(rows.Note(0), nullptr);
    EXPECT_EQ(rows.Note(0)->staleReason, "timeout");
    EXPECT_EQ(rows.Note(0)->failedAt, 1234);
    rows.EditRow(0, [](Cells& cells) { cells[engine::kColumnRemark] = "note"; });
    EXPECT_TRUE(rows.Stale(0));
    EXPECT_EQ(rows.Cell(0, kColumnStatus), s.signedFor);  // the result shown is kept
    EXPECT_EQ(rows.FamilyCounts()[engine::StatusFamilies::Index(StatusFamily::Failed)], 1);
    rows.MarkAnswered(0, false);
    EXPECT_FALSE(rows.Stale(0));
    EXPECT_EQ(rows.Family(0), StatusFamily::Signed);

    EXPECT_EQ(rows.Family(1), StatusFamily::NotQueried);
    rows.MarkAnswered(1, true);
    EXPECT_EQ(rows.Family(1), StatusFamily::NoScanYet);
    const auto& counts = rows.FamilyCounts();
    EXPECT_EQ(counts[engine::StatusFamilies::Index(StatusFamily::NoScanYet)], 1);
    EXPECT_EQ(counts[engine::StatusFamilies::Index(StatusFamily::NotQueried)], 0);
}

// "本次有变化": the rows whose status a run changed, counted from the
// status before that run (a change and back again is no change).
TEST(ParcelRows, ChangedInLastRun) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    ParcelRows rows;
    for (int i = 0; i < 4; ++i) rows.Append(Numbered(i));
    for (int i = 0; i < 4; ++i) rows.SetCell(i, kColumnStatus, s.inTransit);
    EXPECT_FALSE(rows.ChangedInLastRun(0));  // no run yet: nothing is this run's
    rows.BeginRun();
    rows.SetCell(0, kColumnStatus, s.outForDelivery);  // changed
    rows.SetCell(1, kColumnStatus, s.inTransit);       // the same
    rows.SetCell(2, kColumnStatus, s.queryFailed);     // changed, then back
    rows.SetCell(2, kColumnStatus, s.inTransit);
    rows.MarkStale(3, "timeout", 1);                   // kept result: no change
    EXPECT_TRUE(rows.ChangedInLastRun(0));
    EXPECT_FALSE(rows.ChangedInLastRun(1));
    EXPECT_FALSE(rows.ChangedInLastRun(2));
    EXPECT_FALSE(rows.ChangedInLastRun(3));
    ASSERT_NE(rows.Note(0), nullptr);
    EXPECT_EQ(rows.Note(0)->statusBefore, s.inTransit);
    // The next run starts afresh.
    rows.BeginRun();
    EXPECT_FALSE(rows.ChangedInLastRun(0));
    rows.SetCell(0, kColumnStatus, s.signedFor);
    EXPECT_TRUE(rows.ChangedInLastRun(0));
    EXPECT_EQ(rows.Note(0)->statusBefore, s.outForDelivery);
}

TEST(ParcelRows, LazyRouteAndDetails) {
    ParcelRows rows;
    rows.Append(Numbered(0));
    int fetched = 0;
    rows.SetLazySource(engine::kColumnRoute, [&fetched](const std::string& number) {
        ++fetched;
        return "route of " + number;
    });
    rows.SetCell(0, engine::kColumnRoute, ParcelRows::NotLoaded());
    EXPECT_EQ(rows.RawCell(0, engine::kColumnRoute), ParcelRows::NotLoaded());
    EXPECT_EQ(rows.Cell(0, engine::kColumnRoute), "route of YT1000");
    EXPECT_EQ(rows.Cell(0, engine::kColumnRoute), "route of YT1000");
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(rows.Details(0), nullptr);
    rows.MutableDetails(0).phoneTail = "1234";
    ASSERT_NE(rows.Details(0), nullptr);
    EXPECT_EQ(rows.Details(0)->phoneTail, "1234");
    EXPECT_EQ(rows.Family(0), StatusFamily::NotQueried);  // details are not an answer
}

}  // namespace
}  // namespace quillo::parcels
