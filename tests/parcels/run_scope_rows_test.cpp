#include "parcels/run_scope_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/waybill_columns.h"
#include "parcels/parcel_rows.h"

namespace quillo::parcels {
namespace {

using engine::kColumnStatus;
using engine::kColumnWaybill;

void Fill(ParcelRows& rows, int count) {
    for (int i = 0; i < count; ++i) {
        Cells cells;
        cells[kColumnWaybill] = "N" + std::to_string(i);
        rows.Append(std::move(cells));
    }
}

TEST(RunScopeRows, ScopesCountTheirRowsOnly) {
    RunScopeRows scope;
    scope.Only({1, 3, 4, 9, -1}, 6);
    scope.Started(6);
    EXPECT_EQ(scope.Total(), 3);
    struct Case {
        int position;
        int inScope;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 0}, {2, 1}, {4, 2}, {5, 3}, {6, 3}, {99, 3}}) {
        EXPECT_EQ(scope.InScopeBefore(c.position), c.inScope) << c.position;
    }
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(scope.Skips(row), !(row == 1 || row == 3 || row == 4)) << row;
    }
    scope.All();
    EXPECT_FALSE(scope.Skips(0));
    EXPECT_EQ(scope.Total(), 6);
}

// 停止 right after a second run starts reports that run's position (0),
// not where the first one ended, and offers every row of it to continue.
TEST(RunScopeRows, AStartForgetsThePreviousRunsPosition) {
    ParcelRows rows;
    Fill(rows, 100);
    RunScopeRows scope;
    scope.All();
    scope.Started(100);
    scope.SetPosition(100);
    scope.Finished();
    EXPECT_EQ(scope.Reached(), 100);

    scope.All();
    scope.Started(100);
    EXPECT_EQ(scope.Reached(), 0);
    scope.Stopped(rows);
    EXPECT_TRUE(scope.CanContinue());
    EXPECT_EQ(scope.ContinueRows(rows).size(), 100u);
}

// A stop — by 停止 or by the service being out of reach, the same call —
// keeps the rows in scope not reached, found again by number after rows moved.
TEST(RunScopeRows, TheRestAfterAStop) {
    ParcelRows rows;
    Fill(rows, 10);
    RunScopeRows scope;
    scope.Only({2, 4, 6, 8}, 10);
    scope.Started(10);
    scope.SetPosition(5);  // rows 0-4 started or skipped
    EXPECT_EQ(scope.Reached(), 2);
    scope.Stopped(rows);
    ASSERT_TRUE(scope.CanContinue());
    EXPECT_EQ(scope.ContinueRows(rows), (std::vector<int>{6, 8}));
    rows.Take(0, 3);  // N6 and N8 are now rows 3 and 5
    EXPECT_EQ(scope.ContinueRows(rows), (std::vector<int>{3, 5}));
    auto n8 = rows.Take(5, 1);  // N8 gone
    EXPECT_EQ(scope.ContinueRows(rows), (std::vector<int>{3}));
    rows.Insert(0, std::move(n8));  // back, now at the top (an undo)
    EXPECT_EQ(scope.ContinueRows(rows), (std::vector<int>{0, 4}));
    scope.Finished();
    EXPECT_FALSE(scope.CanContinue());

    // Stopped at the very end: nothing left.
    scope.All();
    scope.Started(rows.Count());
    scope.SetPosition(rows.Count());
    scope.Stopped(rows);
    EXPECT_FALSE(scope.CanContinue());
}

// Two rows with one number, both not reached: after two rows above them go,
// 继续 still queries both (found by id, not the first row with the number).
TEST(RunScopeRows, TheRestKeepsRowsThatShareANumber) {
    ParcelRows rows;
    Fill(rows, 6);
    rows.SetCell(5, kColumnWaybill, "N4");
    RunScopeRows scope;
    scope.All();
    scope.Started(6);
    scope.SetPosition(4);
    scope.Stopped(rows);
    rows.Take(0, 2);
    EXPECT_EQ(scope.ContinueRows(rows), (std::vector<int>{2, 3}));
}

TEST(RunScopeRows, FailedRowsIncludeKeptOlderResults) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    ParcelRows rows;
    Fill(rows, 5);
    rows.SetCell(0, kColumnStatus, s.queryFailed);
    rows.SetCell(1, kColumnStatus, s.signedFor);
    rows.MarkStale(1, "timeout", 1);
    rows.SetCell(2, kColumnStatus, s.inTransit);
    rows.SetCell(4, kColumnStatus, s.inTransit);
    rows.MarkStale(4, "timeout", 1);
    rows.MarkAnswered(4, false);  // answered again since
    EXPECT_EQ(RunScopeRows::FailedRows(rows), (std::vector<int>{0, 1}));
}

// A filter's copy stands for its main rows: a selection of copies names
// every main row with the number.
TEST(RunScopeRows, CopiesFindTheRowsTheyStandFor) {
    ParcelRows main;
    for (const char* number : {"A", "B", "A", "C", "A"}) {
        Cells cells;
        cells[kColumnWaybill] = number;
        cells[kColumnStatus] = "s";
        main.Append(std::move(cells));
    }
    EXPECT_EQ(RunScopeRows::RowsListing(main, {"A", "C", "Z"}), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_TRUE(RunScopeRows::RowsListing(main, {}).empty());

}

// Over one list, deletions and their undo, stops and 继续, copies taken for a
// view, kept older results and new runs, in random order: every record
// keeps its id and state wherever it goes, 继续 gives exactly the rows not
// reached that are still listed, a copy's origin is the row it was copied
// from, and the family counts equal a recount.
TEST(RunScopeRows, IdentityHoldsThroughEverythingThatMovesRows) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    std::mt19937 random(37);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ParcelRows rows;
    Fill(rows, 40);
    std::map<RowId, bool> stale;  // by id: the stale mark the record should have
    std::vector<std::pair<int, std::vector<ParcelRows::Record>>> undo;
    RunScopeRows scope;
    std::vector<RowId> rest;  // ids 继续 should find, while they are listed
    struct Copy {
        RowId origin;
        std::string number;
    };
    std::vector<Copy> copies;
    for (int step = 0; step < 3000; ++step) {
        const int count = rows.Count();
        const int row = count > 0 ? pick(count) : 0;
        switch (pick(8)) {
            case 0:  // a deletion of neighbouring rows
                if (count > 0) undo.emplace_back(row, rows.Take(row, 1 + pick(3)));
                break;
            case 1:  // its undo
                if (!undo.empty()) {
                    rows.Insert(undo.back().first, std::move(undo.back().second));
                    undo.pop_back();
                }
                break;
            case 2: {  // a run stopped somewhere
                scope.All();
                scope.Started(count);
                const int position = count > 0 ? pick(count + 1) : 0;
                scope.SetPosition(position);
                scope.Stopped(rows);
                rest.clear();
                for (int r = position; r < count; ++r) rest.push_back(rows.IdOf(r));
                break;
            }
            case 3: {  // a snapshot of every third row
                copies.clear();
                for (int r = 0; r < count; r += 3) {
                    copies.push_back({rows.IdOf(r), std::string(rows.RawCell(r, kColumnWaybill))});
                }
                break;
            }
            case 4:
                if (count > 0) {
                    rows.SetCell(row, kColumnStatus, s.signedFor);
                    rows.MarkStale(row, "timeout", step);
                    stale[rows.IdOf(row)] = true;
                }
                break;
            case 5:
                if (count > 0) {
                    rows.MarkAnswered(row, false);
                    stale[rows.IdOf(row)] = false;
                }
                break;
            case 6:
                rows.BeginRun();
                if (count > 0) rows.SetCell(row, kColumnStatus, s.inTransit);
                break;
            default:
                Fill(rows, 1);
                break;
        }
        // 继续: the rows not reached that are still listed, wherever they are.
        if (scope.CanContinue()) {
            std::vector<int> want;
            for (RowId id : rest) {
                if (const int at = rows.IndexOf(id); at >= 0) want.push_back(at);
            }
            std::sort(want.begin(), want.end());
            const std::vector<int> found = scope.ContinueRows(rows);
            // A row that left the list may stand in by number for another.
            ASSERT_TRUE(std::includes(found.begin(), found.end(), want.begin(), want.end()))
                << "step " << step;
        }
        for (const Copy& copy : copies) {
            const int at = rows.IndexOf(copy.origin);
            if (at >= 0) {
                ASSERT_EQ(rows.RawCell(at, kColumnWaybill), copy.number) << "step " << step;
            }
        }
        std::array<int, engine::kStatusFamilyCount> recount{};
        for (int r = 0; r < rows.Count(); ++r) {
            ASSERT_EQ(rows.IndexOf(rows.IdOf(r)), r) << "step " << step;
            const auto mark = stale.find(rows.IdOf(r));
            ASSERT_EQ(rows.Stale(r), mark != stale.end() && mark->second) << "step " << step;
            ++recount[static_cast<size_t>(engine::StatusFamilies::Index(rows.Family(r)))];
        }
        ASSERT_EQ(rows.FamilyCounts(), recount) << "step " << step;
    }
}

}  // namespace
}  // namespace quillo::parcels
