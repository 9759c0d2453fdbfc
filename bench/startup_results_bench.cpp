// Start-up of the QueryWindow with many numbers, without and with their
// stored results ("保存查询结果" on): the time until the window is built and
// the table filled, and the longest stretch without serving events (a 1 ms
// timer measures it). Offscreen; prints figures, asserts nothing.
//
//   QT_QPA_PLATFORM=offscreen startup_results_bench [numbers]   default: 100000
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "query_window/query_window.h"
#include "store/results_store.h"
#include "toolkit/waybill_list_view.h"

namespace {

using namespace quillo;

struct Figures {
    double milliseconds = 0;
    double longestGap = 0;
    int filled = 0;
};

Figures Measure(const QString& dir) {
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
    Figures figures;
    {
        ui::QueryWindow window(dir);
        window.show();
        window.RunCreationSteps();
        const qint64 end = clock.nsecsElapsed();
        longest = std::max(longest, end - lastTick);
        figures.milliseconds = end / 1e6;
        const auto& model = window.MainList()->Model();
        for (int row = 0; row < model.RowCount(); ++row) {
            if (!model.Cell(row, engine::kColumnStatus).empty()) ++figures.filled;
        }
    }
    figures.longestGap = longest / 1e6;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    std::string dat;
    for (int i = 0; i < count; ++i) dat += "YT" + std::to_string(7000000000LL + i) + "&\r\n";
    files::WriteFileAtomically(QDir(dir.path()).filePath(QStringLiteral("dat.dat")), dat);

    const Figures without = Measure(dir.path());
    std::printf("%d numbers, no store:          %8.1f ms, longest gap %6.1f ms\n", count,
                without.milliseconds, without.longestGap);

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
    }
    files::IniFile::WriteKey(QDir(dir.path()).filePath(QStringLiteral("softset.ini")),
                             "save_results", "save_results", "1");
    const Figures with = Measure(dir.path());
    std::printf("%d numbers, %d stored results: %8.1f ms, longest gap %6.1f ms, rows filled %d\n",
                count, count, with.milliseconds, with.longestGap, with.filled);
    std::printf("ratio with / without: %.2f\n", with.milliseconds / without.milliseconds);
    return 0;
}
