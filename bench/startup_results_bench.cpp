// Start-up of the QueryWindow with many numbers, without and with their
// stored results ("保存查询结果" on): the time until the window is built and
// the rows in view filled (and the GUI thread's CPU time of it, which a busy
// machine does not stretch), the time until every stored result is in, the
// longest stretch without serving events (a 1 ms timer measures it) and the
// peak memory. Each start-up runs in a process of its
// own; the median of a few is printed. Offscreen; prints figures, asserts
// nothing.
//
//   QT_QPA_PLATFORM=offscreen startup_results_bench [numbers] [runs]   default: 100000 3
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "startup_child.h"
#include "store/results_store.h"

int main(int argc, char** argv) {
    using namespace quillo;
    if (argc > 2 && std::string(argv[1]) == "--child") return bench::RunStartupChild(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir;
    // QUILLO_BENCH_KEEP=1 keeps the run folder for a profile.
    if (qEnvironmentVariableIsSet("QUILLO_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("run folder: %s\n", qPrintable(dir.path()));
    }
    std::string dat;
    for (int i = 0; i < count; ++i) dat += "YT" + std::to_string(7000000000LL + i) + "&\r\n";
    files::WriteFileAtomically(QDir(dir.path()).filePath(QStringLiteral("dat.dat")), dat);

    const bench::StartupFigures without = bench::MedianStartup(dir.path(), runs);
    bench::PrintStartup((std::to_string(count) + " numbers, no store:").c_str(), without);

    {
        store::OpenStatus status;
        auto results = store::ResultsStore::Open(
            QDir(dir.path()).filePath(QStringLiteral("results.db")).toStdString(), status);
        for (int i = 0; i < count; ++i) {
            store::StoredResult r;
            r.number = "YT" + std::to_string(7000000000LL + i);
            r.cells = {"\xd4\xb2\xcd\xa8\xcb\xd9\xb5\xdd",
                       "2024-03-01 08:00:00",
                       std::string(36, 'f'),
                       "2024-03-09 10:00:00",
                       std::string(40, 'l'),
                       "\xd4\xcb\xca\xe4\xd6\xd0",
                       ""};
            for (int k = 0; k < 10; ++k) r.cells.route += std::string(60, 'r') + "[x]";
            r.coloured = true;
            r.queriedAt = 1710000000;
            r.succeeded = true;
            results->Record(std::move(r));
        }
        results->Flush(std::chrono::minutes(5));
        std::size_t held = 0;
        auto cursor = results->ReadResults();
        store::StoredResult r;
        while (cursor->Next(r)) ++held;
        std::printf("store holds %zu of %d results (%llu lost)\n", held, count,
                    static_cast<unsigned long long>(results->LostCount()));
        if (held != static_cast<std::size_t>(count)) {
            std::fprintf(stderr, "FAILED: the store does not hold what was written\n");
            return 1;
        }
    }
    files::IniFile::WriteKey(QDir(dir.path()).filePath(QStringLiteral("softset.ini")),
                             "save_results", "save_results", "1");
    const bench::StartupFigures with = bench::MedianStartup(dir.path(), runs);
    bench::PrintStartup(
        (std::to_string(count) + " numbers, " + std::to_string(count) + " stored results:").c_str(),
        with);
    std::printf("ratio with / without: %.2f, in GUI thread CPU %.2f (target <= 1.3)\n",
                with.milliseconds / without.milliseconds,
                with.cpuMilliseconds / without.cpuMilliseconds);
    std::printf("peak memory with %d rows and stored results: %.1f MB (target <= 100)\n", count,
                with.peakKiB / 1024.0);
    return with.ok && without.ok && with.filled == count ? 0 : 1;
}
