// Files that are large in an odd way, through the real code: a softset.ini of
// 25 million empty lines (the settings read at start-up and by "查一下"), a
// dat.dat whose one line is 50 MB (loaded by the QueryWindow and painted in
// its list), a dat.dat of 5 000 000 lines, and the route window for a route
// of 8 MiB. Prints how long each step takes, the longest stretch the window
// goes without serving its events, and the memory. Targets: no step keeps
// the window from its events for more than 100 ms; the list loader and the
// route window never for more than 16 ms.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/waybill_columns.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "query_window/popups/route_detail_window.h"
#include "query_window/window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/event_pump.h"
#include "toolkit/waybill_list_view.h"

namespace {

using quillo::files::IniFile;

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Resident memory now (peak figures would include building the test files).
double ResidentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1048576.0);
}

double Milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// Runs `step` and returns its time in milliseconds.
double Timed(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return Milliseconds(timer);
}

// The longest time between two ticks of a 1 ms timer while `step` runs
// (the step serves events only if it pumps them itself).
double LongestGap(const std::function<void()>& step) {
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, Milliseconds(sinceTick));
        sinceTick.restart();
    });
    ticker.start(1);
    sinceTick.start();
    step();
    longest = std::max(longest, Milliseconds(sinceTick));
    ticker.stop();
    return longest;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillo::toolkit::InstallEventPump();
    bool ok = true;

    // ---- softset.ini of 25 million empty lines
    {
        QTemporaryDir dir;
        if (!dir.isValid()) return 1;
        const QString ini = dir.filePath(QStringLiteral("softset.ini"));
        std::string bytes = "[pjtx]\r\npjtx=1\r\n";
        bytes.reserve(bytes.size() + 50'000'064);
        for (int i = 0; i < 25'000'000; ++i) bytes += "\r\n";
        bytes += "[service_host]\r\nservice_host=127.0.0.1:9\r\n";
        if (!quillo::files::WriteFileAtomically(ini, bytes)) return 1;
        const std::size_t size = bytes.size();
        std::string().swap(bytes);
        const double before = ResidentMegabytes();

        std::string host;
        const double first =
            Timed([&] { host = IniFile::ReadKey(ini, "service_host", "service_host"); });
        const double again = Timed([&] { host = IniFile::ReadKey(ini, "pjtx", "pjtx"); });
        ok = ok && host == "1";
        const double afterRead = ResidentMegabytes();

        // The window's start-up reads its settings; "查一下" then reads the
        // service settings.
        quillo::ui::QueryWindow window(dir.path());
        window.show();
        QCoreApplication::processEvents();
        quillo::engine::ServiceSettings service;
        const double serviceGap = LongestGap([&] { service = window.ReadServiceSettings(); });
        ok = ok && service.host == "127.0.0.1:9";
        const double write = Timed([&] { ok = IniFile::WriteKey(ini, "pjtx", "pjtx", "0") && ok; });
        const double reread = Timed([&] { host = IniFile::ReadKey(ini, "pjtx", "pjtx"); });
        ok = ok && host == "0";

        std::printf("softset.ini, 25 000 000 empty lines (%zu bytes)\n", size);
        std::printf("  first ReadKey (reads and maps the file)  %.1f ms\n", first);
        std::printf("  next ReadKey (from the map)              %.3f ms\n", again);
        std::printf("  ReadServiceSettings (\"查一下\")           %.1f ms without events\n",
                    serviceGap);
        std::printf("  WriteKey                                 %.1f ms\n", write);
        std::printf("  ReadKey after the write (maps again)     %.1f ms\n", reread);
        std::printf(
            "  resident memory %.1f MB after mapping (%.1f MB before; the file is %.1f MB)\n",
            afterRead, before, size / 1048576.0);
    }

    // ---- dat.dat of one 50 MB line
    {
        QTemporaryDir dir;
        if (!dir.isValid()) return 1;
        std::string bytes(50'000'000, '7');
        bytes += "&\r\n";
        if (!quillo::files::WriteFileAtomically(dir.filePath(QStringLiteral("dat.dat")), bytes)) {
            return 1;
        }
        std::string().swap(bytes);
        const double before = ResidentMegabytes();

        quillo::ui::QueryWindow window(dir.path());
        window.resize(1000, 600);
        window.show();
        QCoreApplication::processEvents();
        double load = 0;
        const double loadGap = LongestGap([&] { load = Timed([&] { window.LoadNumberList(); }); });
        ok = ok && window.MainList()->Model().RowCount() == 1 &&
             window.MainList()->Model().Cell(0, 1).size() == 50'000'000;
        const double paint = Timed([&] {
            window.MainList()->viewport()->repaint();
            QCoreApplication::processEvents();
        });
        const double tooltip =
            Timed([&] { (void)window.MainList()->Model().index(0, 1).data(Qt::ToolTipRole); });

        std::printf("dat.dat, one line of 50 000 000 bytes\n");
        std::printf("  LoadNumberList            %.1f ms (%.1f ms without events)\n", load,
                    loadGap);
        std::printf("  paint of the list         %.1f ms\n", paint);
        std::printf("  tooltip text of the cell  %.3f ms\n", tooltip);
        std::printf("  resident memory %.1f MB after the load (%.1f MB before the window)\n",
                    ResidentMegabytes(), before);
    }
    // ---- dat.dat of 5 000 000 lines
    {
        QTemporaryDir dir;
        if (!dir.isValid()) return 1;
        constexpr int kLines = 5'000'000;
        std::string bytes;
        bytes.reserve(static_cast<size_t>(kLines) * 18);
        char line[40];
        for (int i = 0; i < kLines; ++i) {
            const int length = std::snprintf(line, sizeof line, "YT%013d&\r\n", i);
            bytes.append(line, static_cast<size_t>(length));
        }
        if (!quillo::files::WriteFileAtomically(dir.filePath(QStringLiteral("dat.dat")), bytes)) {
            return 1;
        }
        const size_t size = bytes.size();
        std::string().swap(bytes);
        quillo::ui::QueryWindow window(dir.path());
        window.show();
        QCoreApplication::processEvents();
        double load = 0;
        const double loadGap = LongestGap([&] { load = Timed([&] { window.LoadNumberList(); }); });
        ok = ok && window.MainList()->Model().RowCount() == kLines;
        std::printf("dat.dat, 5 000 000 lines (%zu bytes)\n", size);
        std::printf(
            "  LoadNumberList            %.1f ms, longest gap without events %.1f ms "
            "(target <= 16 ms)\n",
            load, loadGap);
        std::printf("  resident memory %.1f MB after the load\n", ResidentMegabytes());
    }

    // ---- the route window for a route of 8 MiB
    {
        const std::string lineText = quillo::text::Gbk(
            "2026-12-01 12:00:00 【杭州市】快件已到达【杭州转运中心】，正在分拣，下一站【宁波】");
        std::string route;
        while (route.size() < (size_t{8} << 20)) {
            if (!route.empty()) route += quillo::engine::RouteLineMarker();
            route += lineText;
        }
        const std::string routeText = quillo::ui::RouteDetailWindow::RouteText(
            "YT0000000000001", quillo::text::Gbk("圆通速递"), route);
        QWidget owner;
        owner.show();
        double shown = 0, whole = 0;
        bool complete = false;
        const double gap = LongestGap([&] {
            QElapsedTimer timer;
            timer.start();
            quillo::ui::RouteDetailWindow window(&owner, routeText, {});
            window.show();
            QCoreApplication::processEvents();
            shown = Milliseconds(timer);
            while (window.RouteLoading()) QCoreApplication::processEvents();
            whole = Milliseconds(timer);
            complete = window.RouteBox().document()->characterCount() > 0 &&
                       window.RouteBox().toPlainText().size() > 4'000'000;
        });
        ok = ok && complete;
        std::printf("route window, route of %zu bytes (%zu lines)\n", routeText.size(),
                    static_cast<size_t>(std::count(routeText.begin(), routeText.end(), '\n')) + 1);
        std::printf("  shown after               %.1f ms\n", shown);
        std::printf("  whole route in the box    %.1f ms\n", whole);
        std::printf("  longest gap without events %.1f ms (target <= 16 ms)\n", gap);
    }
    std::printf("peak memory of the whole run %.1f MB\n", PeakMegabytes());
    if (!ok) std::printf("A RESULT WAS WRONG\n");
    return ok ? 0 : 1;
}
