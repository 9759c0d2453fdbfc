// Number list file with 100 000 numbers: how long LoadNumberList and
// SaveNumberList take through the real QueryWindow, how long the window goes
// without serving its events while loading, and the peak memory. Prints
// figures; targets: load <= 100 ms, longest gap without events <= 16 ms,
// save <= 0.2 s, peak <= 200 MB.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/file_bytes.h"
#include "query_window/window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/event_pump.h"
#include "toolkit/waybill_list_view.h"

namespace {

constexpr int kNumbers = 100000;

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string NumberList() {
    const std::string remark = quillo::text::Gbk("客户急件");
    std::string bytes;
    bytes.reserve(kNumbers * 28);
    char number[32];
    for (int i = 0; i < kNumbers; ++i) {
        std::snprintf(number, sizeof number, "YT%013ld", 4000000000L + i);
        bytes += number;
        bytes += '&';
        if (i % 10 == 0) bytes += remark;
        bytes += "\r\n";
    }
    return bytes;
}

double Milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// CPU time of this thread: on a loaded machine the wall time also holds the
// time the thread waited for a processor.
double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillo::toolkit::InstallEventPump();
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const std::string bytes = NumberList();
    if (!quillo::files::WriteFileAtomically(dir.filePath(QStringLiteral("dat.dat")), bytes)) {
        return 1;
    }
    const long before = PeakKilobytes();

    quillo::ui::QueryWindow window(dir.path());
    window.show();
    QCoreApplication::processEvents();

    // The window serves its events only between chunks of the load; a 1 ms
    // timer measures the longest stretch without them.
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, Milliseconds(sinceTick));
        sinceTick.restart();
    });
    ticker.start(1);
    sinceTick.start();
    QElapsedTimer load;
    load.start();
    const double cpuBefore = ThreadCpuMilliseconds();
    window.LoadNumberList();
    const double loadMs = Milliseconds(load);
    const double loadCpuMs = ThreadCpuMilliseconds() - cpuBefore;
    longestGap = std::max(longestGap, Milliseconds(sinceTick));
    ticker.stop();

    QElapsedTimer paint;
    paint.start();
    window.repaint();
    QCoreApplication::processEvents();
    const double paintMs = Milliseconds(paint);

    std::vector<double> saves;
    bool saved = true;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer save;
        save.start();
        saved = window.SaveNumberList() && saved;
        saves.push_back(Milliseconds(save));
    }
    std::sort(saves.begin(), saves.end());
    const bool same =
        quillo::files::ReadFileBytes(dir.filePath(QStringLiteral("dat.dat"))) == bytes;

    double loadAverage[1] = {0};
    getloadavg(loadAverage, 1);
    std::printf("machine load (1 min)       %.2f\n", loadAverage[0]);
    std::printf("numbers                    %d (%zu bytes)\n",
                window.MainList()->Model().RowCount(), bytes.size());
    std::printf("LoadNumberList             %.1f ms   (target <= 100 ms; %.1f ms of CPU)\n",
                loadMs, loadCpuMs);
    std::printf("longest gap without events %.1f ms   (target <= 16 ms)\n", longestGap);
    std::printf("first paint after load     %.1f ms\n", paintMs);
    std::printf("SaveNumberList (median/5)  %.1f ms   (target <= 200 ms)%s\n", saves[2],
                saved && same ? "" : "  SAVE FAILED OR BYTES DIFFER");
    std::printf("peak memory                %.1f MB   (before the window %.1f MB; target <= 200 MB)\n",
                PeakKilobytes() / 1024.0, before / 1024.0);
    return saved && same ? 0 : 1;
}
