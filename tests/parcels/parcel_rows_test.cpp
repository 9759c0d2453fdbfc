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
                auto taken = rows.Take(row, 1 + pick(3));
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

// The texts of a row are held packed together: whatever is written, edited,
// taken out and put back, every cell reads back as written (empty texts,
// texts with zero bytes, a route not loaded yet, a text of many kilobytes),
// and a row's identity, query state and details stay through edits of its
// cells and through being taken out and put back.
TEST(ParcelRows, CellsReadBackAsWrittenThroughEveryChange) {
    const std::vector<std::string> texts = {
        "", "ZTO", "2024-03-10 12:00:00", text::Gbk("【上海】快件已揽收，下一站北京转运中心"),
        std::string("a\0b", 3), std::string(ParcelRows::NotLoaded()), std::string(70000, 'r')};
    struct Expected {
        Cells cells;
        bool stale = false;
        std::string phoneTail;
        RowId id = kNoRowId;
    };
    std::mt19937 random(2026);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto text = [&] {
        // The long text (past 64 KiB) now and then only.
        if (pick(50) == 0) return texts.back();
        return texts[static_cast<size_t>(pick(static_cast<int>(texts.size()) - 1))];
    };
    ParcelRows rows;
    std::vector<Expected> expected;
    for (int step = 0; step < 3000; ++step) {
        const int count = rows.Count();
        const int row = count > 0 ? pick(count) : 0;
        const int op = count == 0 ? 0 : pick(8);
        switch (op) {
            case 0: {
                Cells cells = Numbered(step);
                for (int c = 2; c < engine::kColumnCount; ++c) cells[static_cast<size_t>(c)] = text();
                expected.push_back({cells, false, {}});
                rows.Append(std::move(cells));
                expected.back().id = rows.IdOf(rows.Count() - 1);
                break;
            }
            case 1:
            case 2: {
                const int column = pick(engine::kColumnCount);
                std::string value = text();
                expected[static_cast<size_t>(row)].cells[static_cast<size_t>(column)] = value;
                rows.SetCell(row, column, std::move(value));
                break;
            }
            case 3: {
                const int column = pick(engine::kColumnCount);
                const std::string value = text();
                Cells& want = expected[static_cast<size_t>(row)].cells;
                Cells lent;
                rows.EditRow(row, [&](Cells& cells) {
                    lent = cells;
                    cells[static_cast<size_t>(column)] = value;
                });
                ASSERT_EQ(lent, want) << "step " << step;
                want[static_cast<size_t>(column)] = value;
                break;
            }
            case 4: {
                const int n = 1 + pick(3);
                auto taken = rows.Take(row, n);
                const auto begin = expected.begin() + row;
                const auto end = begin + static_cast<std::ptrdiff_t>(taken.size());
                std::vector<Expected> moved(begin, end);
                expected.erase(begin, end);
                for (size_t i = 0; i < taken.size(); ++i) {
                    ASSERT_EQ(ParcelRows::CellsOf(taken[i]), moved[i].cells);
                    ASSERT_EQ(rows.IndexOf(moved[i].id), -1);
                }
                const int at = pick(rows.Count() + 1);
                rows.Insert(at, std::move(taken));
                expected.insert(expected.begin() + at, moved.begin(), moved.end());
                break;
            }
            case 5:
                rows.MarkStale(row, "timeout", step);
                expected[static_cast<size_t>(row)].stale = true;
                break;
            case 6:
                rows.MarkAnswered(row, pick(2) == 0);
                expected[static_cast<size_t>(row)].stale = false;
                break;
            default:
                rows.MutableDetails(row).phoneTail = std::to_string(step);
                expected[static_cast<size_t>(row)].phoneTail = std::to_string(step);
                break;
        }
        ASSERT_EQ(rows.Count(), static_cast<int>(expected.size()));
        for (int r = 0; r < rows.Count(); ++r) {
            const Expected& e = expected[static_cast<size_t>(r)];
            for (int c = 0; c < engine::kColumnCount; ++c) {
                ASSERT_EQ(rows.RawCell(r, c), e.cells[static_cast<size_t>(c)])
                    << "step " << step << " row " << r << " column " << c;
            }
            ASSERT_EQ(rows.Stale(r), e.stale) << "step " << step << " row " << r;
            ASSERT_EQ(rows.IdOf(r), e.id) << "step " << step << " row " << r;
            ASSERT_EQ(rows.IndexOf(e.id), r) << "step " << step << " row " << r;
            const ParcelDetails* details = rows.Details(r);
            ASSERT_EQ(details != nullptr ? details->phoneTail : std::string(), e.phoneTail)
                << "step " << step << " row " << r;
        }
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

// A deletion and its undo move whole records: a kept older result stays
// 查询失败 with its reason, a row the last run changed stays changed, and
// each record keeps its id. Ids are never given again, not even after Clear.
TEST(ParcelRows, TakenRecordsComeBackWhole) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    ParcelRows rows;
    for (int i = 0; i < 5; ++i) rows.Append(Numbered(i));
    for (int i = 0; i < 5; ++i) rows.SetCell(i, kColumnStatus, s.inTransit);
    rows.SetCell(1, kColumnStatus, s.signedFor);
    rows.MarkAnswered(1, false);
    rows.BeginRun();
    rows.MarkStale(1, "timeout", 77);
    rows.SetCell(2, kColumnStatus, s.outForDelivery);
    const RowId id1 = rows.IdOf(1);
    const RowId id2 = rows.IdOf(2);
    const RowId id4 = rows.IdOf(4);
    const auto before = rows.FamilyCounts();

    auto taken = rows.Take(1, 2);
    EXPECT_EQ(rows.IndexOf(id1), -1);
    EXPECT_EQ(rows.IndexOf(id4), 2);
    rows.Insert(1, std::move(taken));

    EXPECT_EQ(rows.IndexOf(id1), 1);
    EXPECT_EQ(rows.IndexOf(id2), 2);
    EXPECT_EQ(rows.IndexOf(id4), 4);
    EXPECT_TRUE(rows.Stale(1));
    EXPECT_EQ(rows.Family(1), StatusFamily::Failed);
    ASSERT_NE(rows.Note(1), nullptr);
    EXPECT_EQ(rows.Note(1)->staleReason, "timeout");
    EXPECT_EQ(rows.Note(1)->failedAt, 77);
    EXPECT_TRUE(rows.ChangedInLastRun(2));
    EXPECT_EQ(rows.FamilyCounts(), before);
    EXPECT_EQ(rows.FamilyCounts(), Recount(rows));

    // The next run clears the changed marks and says where.
    EXPECT_EQ(rows.BeginRun(), std::make_pair(2, 2));
    EXPECT_FALSE(rows.ChangedInLastRun(2));
    EXPECT_GT(rows.BeginRun().first, rows.BeginRun().second);  // nothing left to clear

    // A record put in twice gets a second id; after Clear, no id comes back.
    auto again = rows.Take(0, 1);
    const RowId id0 = ParcelRows::IdOf(again.front());
    std::vector<ParcelRows::Record> twice;
    twice.push_back(std::move(again.front()));
    rows.Insert(0, std::move(twice));
    EXPECT_EQ(rows.IndexOf(id0), 0);
    rows.Clear();
    EXPECT_EQ(rows.IndexOf(id0), -1);
    rows.Append(Numbered(0));
    EXPECT_GT(rows.IdOf(0), id4);
    EXPECT_EQ(rows.IndexOf(id0), -1);
}

TEST(ParcelRows, LazyRouteAndDetails) {
    ParcelRows rows;
    rows.Append(Numbered(0));
    int fetched = 0;
    rows.SetLazySource(engine::kColumnRoute, [&fetched](const std::string& number) {
        ++fetched;
        return "route of " + number;
    });
    rows.SetCell(0, engine::kColumnRoute, std::string(ParcelRows::NotLoaded()));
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
