// Number files imported through the real window, off its GUI thread: a
// workbook of 100 000 rows, the same import cancelled half way, and hostile
// workbooks at full size (one 200 MiB shared string used 64 times; 255 MiB
// of empty <si/>; 255 MiB of empty <xf/>; one 4 000-character internal
// entity referenced 50 000 and 1 000 000 times). Each case runs in a process
// of its own and prints the longest stretch the window went without serving
// its events, the peak memory of that process, the time, and the notice.
// Also: a workbook of 4 000 000 nested elements and one nested to the
// unpacking cap, and CSV files that are one line of commas (16 MB, and
// 100 MB, the file size cap) or rows 16 384 cells wide.
// Targets: gaps of at most 50 ms, peaks under 300 MB (the nested workbooks
// and the long lines: at most 100 MB above the window's own), a cancelled
// import adds nothing.
//
//   intake_bench            builds the workbooks in a temporary folder and runs every case
//   intake_bench TEXT       only the cases whose name holds TEXT ("nested", "commas")
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "query_window/intake/number_file_import.h"
#include "query_window/window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/waybill_list_view.h"

namespace {

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// One import in this process: `cancelAt` > 0 cancels once the progress
// passes that many permille.
int RunCase(const QString& name, const QString& file, int cancelAt) {
    QTemporaryDir runDirectory;
    std::string notice = "(none)";
    quillo::toolkit::BalloonNotifier::Instance().SetDesktopNotificationsEnabled(false);
    quillo::toolkit::BalloonNotifier::Instance().SetObserverForTesting(
        [&notice](const quillo::toolkit::BalloonNotice& shown) {
            notice = quillo::text::GbkToUtf8(shown.text);
        });
    quillo::ui::QueryWindow window(runDirectory.path());
    window.RunCreationSteps();
    const double baseline = PeakMegabytes();

    QElapsedTimer sinceTick;
    QElapsedTimer total;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    total.start();
    sinceTick.start();
    ticker.start();
    window.ImportNumbersFromFile(file);
    bool cancelled = false;
    while (window.ImportRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (cancelAt > 0 && !cancelled && window.FileImport()->Dialog() != nullptr &&
            window.FileImport()->Dialog()->value() >= cancelAt) {
            window.FileImport()->Cancel();
            cancelled = true;
        }
    }
    // Let the appended rows and the notice go through.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = total.nsecsElapsed() / 1e9;
    ticker.stop();
    std::printf(
        "%-28s rows %7d  longest gap %7.1f ms  peak %7.1f MB (window alone %6.1f MB)  "
        "%6.2f s  %s\n",
        qPrintable(name), window.MainList()->Model().RowCount(), longest, PeakMegabytes(), baseline,
        seconds, cancelled ? "cancelled" : notice.c_str());
    std::fflush(stdout);
    quillo::toolkit::BalloonNotifier::Instance().SetObserverForTesting(nullptr);
    return 0;
}

bool MakeWorkbook(const QString& kind, const QString& path, long long count) {
    QProcess tool;
    tool.start(QStringLiteral(QUILLO_PYTHON),
               {QStringLiteral(QUILLO_SPREADSHEET_TOOL), QStringLiteral("make-part-xlsx"), kind,
                path, QString::number(count)});
    return tool.waitForFinished(600000) && tool.exitCode() == 0;
}

// A CSV file of `bytes`: one line of commas, or rows of 16 384 cells.
bool MakeCsv(const QString& kind, const QString& path, long long bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    std::string chunk;
    if (kind == QStringLiteral("csv-commas")) {
        chunk.assign(1 << 20, ',');
    } else {
        for (int i = 0; i < 16383; ++i) chunk += "x,";
        chunk += "x\r\n";
    }
    for (long long written = 0; written < bytes;) {
        const long long size = std::min<long long>(static_cast<long long>(chunk.size()), bytes - written);
        if (file.write(chunk.data(), size) != size) return false;
        written += size;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 5 && std::string(argv[1]) == "--case") {
        QApplication app(argc, argv);
        return RunCase(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       std::atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* kind;
        long long count;
        int cancelAt;
    };
    const Case cases[] = {
        {"100 000 rows", "rows", 100000, 0},
        {"100 000 rows, cancelled", "rows", 100000, 500},
        {"200 MiB string x 64", "big-string", 200ll << 20, 0},
        {"255 MiB of <si/>", "many-strings", (255ll << 20) / 5, 0},
        {"255 MiB of <xf/>", "many-styles", (255ll << 20) / 5, 0},
        {"entity x 50 000", "entities", 50000, 0},
        {"entity x 1 000 000", "entities", 1000000, 0},
        {"nested x 4 000 000", "deep", 4000000, 0},
        {"nested to the unpacked cap", "deep", (255ll << 20) / 7, 0},
        {"16 MB of commas", "csv-commas", 16ll << 20, 0},
        {"100 MB of commas", "csv-commas", 100ll << 20, 0},
        {"rows 16 384 cells wide", "csv-wide", 100ll << 20, 0},
    };
    // `intake_bench TEXT` runs only the cases whose name holds TEXT.
    const std::string only = argc == 2 ? argv[1] : "";
    for (const Case& c : cases) {
        if (!only.empty() && std::string_view(c.name).find(only) == std::string_view::npos) continue;
        const bool csv = std::string_view(c.kind).substr(0, 4) == "csv-";
        const QString path = dir.filePath(QString::fromUtf8(c.kind) + QString::number(c.count) +
                                          (csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx")));
        const bool made = QFile::exists(path) ||
                          (csv ? MakeCsv(QString::fromUtf8(c.kind), path, c.count)
                               : MakeWorkbook(QString::fromUtf8(c.kind), path, c.count));
        if (!made) {
            std::printf("%-28s could not build the workbook\n", c.name);
            continue;
        }
        std::printf("%-28s workbook %.1f KB\n", c.name, QFileInfo(path).size() / 1024.0);
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--case"), QString::fromUtf8(c.name), path,
                     QString::number(c.cancelAt)});
        child.waitForFinished(-1);
    }
    return 0;
}
