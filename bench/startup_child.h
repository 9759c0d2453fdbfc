// Start-up of the QueryWindow measured in a process of its own, so each
// figure starts from the same state and the peak memory is the window's own.
// A bench runs itself with "--child <dir>"; the child builds the window on
// that run folder, waits for the results store's pruning when asked, and
// prints one line of figures that the parent reads back.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <time.h>

#include "query_window/run/results_memory.h"
#include "query_window/window/query_window.h"
#include "store/results_store.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::bench {

struct StartupFigures {
    double milliseconds = 0;  // until the window is built, the rows in view filled
    double cpuMilliseconds = 0;  // of those, the GUI thread's own CPU time
    double allMilliseconds = 0;  // until every stored result is in its row
    double longestGap = 0;    // longest stretch without serving events (1 ms timer)
    int filled = 0;           // rows that show a status
    long peakKiB = 0;         // VmHWM of the process
    double pruneSeconds = 0;  // waiting for the store's pruning after start-up
    bool ok = false;
};

inline long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The child's side: `argv` is {program, "--child", dir, ["--wait-prune"]}.
inline int RunStartupChild(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const bool waitPrune = argc > 3 && std::strcmp(argv[3], "--wait-prune") == 0;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    ticker.start();
    clock.start();
    StartupFigures figures;
    {
        ui::QueryWindow window(dir);
        window.show();
        window.RunCreationSteps();
        const qint64 end = clock.nsecsElapsed();
        longest = std::max(longest, end - lastTick);
        figures.milliseconds = end / 1e6;
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        figures.cpuMilliseconds = cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;
        // The other rows come in slices while the window serves its events.
        while (window.Results()->Restoring()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        figures.allMilliseconds = clock.nsecsElapsed() / 1e6;
        const auto& model = window.MainList()->Model();
        for (int row = 0; row < model.RowCount(); ++row) {
            if (!model.Cell(row, engine::kColumnStatus).empty()) ++figures.filled;
        }
        figures.peakKiB = PeakKiB();
        if (waitPrune && window.Results()->Store() != nullptr) {
            QElapsedTimer prune;
            prune.start();
            window.Results()->Store()->WaitPruned(std::chrono::hours(1));
            figures.pruneSeconds = prune.elapsed() / 1e3;
        }
    }
    figures.longestGap = longest / 1e6;
    std::printf("FIGURES %.3f %.3f %d %ld %.3f %.3f %.3f\n", figures.milliseconds,
                figures.longestGap, figures.filled, figures.peakKiB, figures.pruneSeconds,
                figures.cpuMilliseconds, figures.allMilliseconds);
    return 0;
}

// The parent's side: runs this program as a child on `dir`.
inline StartupFigures MeasureStartup(const QString& dir, bool waitPrune = false) {
    QProcess child;
    QStringList arguments{QStringLiteral("--child"), dir};
    if (waitPrune) arguments << QStringLiteral("--wait-prune");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    StartupFigures figures;
    if (!child.waitForFinished(-1)) return figures;
    const QByteArray out = child.readAllStandardOutput();
    const int at = out.indexOf("FIGURES ");
    if (at < 0) {
        std::fprintf(stderr, "child failed: %s\n", child.readAllStandardError().constData());
        return figures;
    }
    figures.ok = std::sscanf(out.constData() + at, "FIGURES %lf %lf %d %ld %lf %lf %lf",
                             &figures.milliseconds, &figures.longestGap, &figures.filled,
                             &figures.peakKiB, &figures.pruneSeconds, &figures.cpuMilliseconds,
                             &figures.allMilliseconds) == 7;
    return figures;
}

inline void PrintStartup(const char* what, const StartupFigures& f) {
    std::printf(
        "%-44s %8.1f ms (GUI CPU %7.1f ms), all rows in %8.1f ms, longest gap %6.1f ms, "
        "rows filled %7d, peak %6.1f MB\n",
        what, f.milliseconds, f.cpuMilliseconds, f.allMilliseconds, f.longestGap, f.filled,
        f.peakKiB / 1024.0);
}

// Median of `runs` start-ups (the machine is shared: one run says little).
inline StartupFigures MedianStartup(const QString& dir, int runs) {
    std::vector<StartupFigures> all;
    for (int i = 0; i < runs; ++i) all.push_back(MeasureStartup(dir));
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.milliseconds < b.milliseconds; });
    return all[all.size() / 2];
}

}  // namespace quillo::bench
