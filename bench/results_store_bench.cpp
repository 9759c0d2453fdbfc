// The results store on this machine: the time one finished row takes to
// reach results.db (queued, written and committed by the writer thread;
// WAL, synchronous NORMAL), and the file size for many parcels with a
// history each. Prints figures; asserts nothing.
//
//   results_store_bench [parcels] [history rows per parcel]   default: 100000 10
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/results_store.h"

namespace {

using namespace quillo;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

store::StoredResult Result(const std::string& number, int change) {
    store::StoredResult r;
    r.number = number;
    const std::string time = "2024-03-" + std::to_string(10 + change % 18) + " 1" +
                             std::to_string(change % 10) + ":20:00";
    // Cells of a typical answer: GBK texts of 20-40 bytes, a route of ten records.
    r.cells.carrier = "\xd4\xb2\xcd\xa8\xcb\xd9\xb5\xdd";
    r.cells.firstTime = "2024-03-01 08:00:00";
    r.cells.firstContent = std::string(36, 'f');
    r.cells.lastTime = time;
    r.cells.lastContent = std::string(40, 'l') + std::to_string(change);
    r.cells.status = "\xd4\xcb\xca\xe4\xd6\xd0";
    for (int i = 0; i < 10; ++i) r.cells.route += time + " " + std::string(40, 'r') + "[x]";
    r.coloured = true;
    r.textColour = 0;
    r.queriedAt = 1710000000 + change;
    r.succeeded = true;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int parcels = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int changes = argc > 2 ? std::atoi(argv[2]) : 10;
    const fs::path dir =
        fs::temp_directory_path() / ("quillo-store-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "results.db").string();

    store::OpenStatus status;
    auto results = store::ResultsStore::Open(path, status);
    if (!results) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), store::OpenStatusText(status));
        return 1;
    }

    // One row at a time, as rows finish during a run.
    std::vector<double> perRow;
    for (int i = 0; i < 2000; ++i) {
        const auto begin = Clock::now();
        results->Record(Result("W" + std::to_string(i), i));
        results->Flush(std::chrono::seconds(10));
        perRow.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    std::sort(perRow.begin(), perRow.end());
    std::printf(
        "store write per finished row (queued to committed), %zu rows: median %.3f ms, "
        "p95 %.3f ms, max %.3f ms\n",
        perRow.size(), perRow[perRow.size() / 2], perRow[perRow.size() * 95 / 100], perRow.back());
    results.reset();
    fs::remove(path);
    fs::remove(path + "-wal");
    fs::remove(path + "-shm");

    results = store::ResultsStore::Open(path, status);
    const auto begin = Clock::now();
    for (int change = 0; change < changes; ++change) {
        for (int parcel = 0; parcel < parcels; ++parcel) {
            results->Record(Result("YT" + std::to_string(7000000000LL + parcel), change));
        }
        results->Flush(std::chrono::minutes(10));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    // A figure for a store that lost rows measures nothing: count what it holds.
    std::size_t held = 0;
    {
        auto cursor = results->ReadResults();
        store::StoredResult r;
        while (cursor->Next(r)) ++held;
    }
    const std::size_t historyRows = results->History("YT" + std::to_string(7000000000LL)).size();
    const std::uint64_t lost = results->LostCount();
    results.reset();  // the last connection checkpoints the WAL into the file
    std::uintmax_t walSize = fs::exists(path + "-wal") ? fs::file_size(path + "-wal") : 0;
    std::printf(
        "%d parcels x %d history rows: results.db %.1f MB (+ WAL %.1f MB), "
        "written in %.1f s (%.1f us per row in batches)\n",
        parcels, changes, fs::file_size(path) / 1048576.0, walSize / 1048576.0, seconds,
        seconds * 1e6 / (static_cast<double>(parcels) * changes));
    fs::remove_all(dir);
    const std::size_t wantedHistory = static_cast<std::size_t>(std::min(changes, 50));
    std::printf("store holds %zu of %d results, %zu of %zu history rows of the first, %llu lost\n",
                held, parcels, historyRows, wantedHistory, static_cast<unsigned long long>(lost));
    if (held != static_cast<std::size_t>(parcels) || historyRows != wantedHistory || lost != 0) {
        std::fprintf(stderr, "FAILED: the store does not hold what was written\n");
        return 1;
    }
    return 0;
}
