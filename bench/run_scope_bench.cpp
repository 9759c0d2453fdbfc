// 继续 on a long list after rows moved: a run over `rows` rows stopped half
// way, one row above the rest deleted, then the rows 继续 would query are
// found again. Also one deletion and its undo of whole records on that list.
// Prints the times; exits non-zero when a row went missing (the figure would
// then measure less than it says). Target: 继续 <= 20 ms on 100 000 rows.
//
//   run_scope_bench [rows]   default: 100000
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/waybill_columns.h"
#include "parcels/parcel_rows.h"
#include "parcels/run_scope_rows.h"

namespace {

using namespace quillo;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100000;
    parcels::ParcelRows list;
    list.Append(static_cast<size_t>(rows), [](size_t i, parcels::Cells& cells) {
        cells[engine::kColumnNumber] = std::to_string(i + 1);
        cells[engine::kColumnWaybill] = "YT" + std::to_string(7200000000LL + static_cast<long long>(i));
    });
    parcels::RunScopeRows scope;
    scope.All();
    scope.Started(rows);
    scope.SetPosition(rows / 2);
    scope.Stopped(list);
    const int left = rows - rows / 2;

    auto start = Clock::now();
    auto taken = list.Take(rows / 4, 1);
    const double deleteMs = MillisecondsSince(start);

    start = Clock::now();
    const std::vector<int> found = scope.ContinueRows(list);
    const double continueMs = MillisecondsSince(start);

    start = Clock::now();
    list.Insert(rows / 4, std::move(taken));
    const double undoMs = MillisecondsSince(start);
    const std::vector<int> again = scope.ContinueRows(list);

    std::printf("rows %d, left after the stop %d\n", rows, left);
    std::printf("delete one row above the rest: %.2f ms\n", deleteMs);
    std::printf("继续 after the deletion: %.2f ms (%zu rows found)\n", continueMs, found.size());
    std::printf("undo of the deletion: %.2f ms\n", undoMs);
    const bool whole = static_cast<int>(found.size()) == left &&
                       static_cast<int>(again.size()) == left && found.front() == rows / 2 - 1 &&
                       again.front() == rows / 2;
    if (!whole) {
        std::fprintf(stderr, "rows went missing: %zu / %zu of %d\n", found.size(), again.size(), left);
        return 1;
    }
    return 0;
}
