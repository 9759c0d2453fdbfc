// Export of 100 000 rows through the real QueryWindow to .xlsx and to .csv:
// time and peak memory. Prints figures; targets: xlsx <= 2 s, csv <= 0.3 s,
// peak <= 300 MB.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "engine/waybill_columns.h"
#include "query_window/window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/waybill_list_view.h"

namespace {

constexpr int kRows = 100000;

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double Milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// User + system CPU time of the process so far; on a busy machine this says
// more than the wall clock.
double CpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillo::toolkit::BalloonNotifier::Instance().SetDesktopNotificationsEnabled(false);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;

    using quillo::text::Gbk;
    const std::string carrier = Gbk("圆通速递");
    const std::string first = Gbk("【上海市】 圆通速递 上海浦东新区公司 已揽收");
    const std::string last = Gbk("【北京市】 快件已由 北京朝阳区公司 派件员 张三 派送中");
    const std::string status = Gbk("正在派件中");
    const std::string remark = Gbk("客户急件");
    std::string route;
    for (int i = 0; i < 6; ++i) {
        route += "2024-05-0" + std::to_string(6 - i) + " 10:2" + std::to_string(i) + ":00 " + last +
                 quillo::engine::RouteLineMarker();
    }

    quillo::ui::QueryWindow window(dir.path());
    auto& model = window.MainList()->Model();
    model.AppendRows(kRows, [&](size_t i, quillo::toolkit::WaybillTableModel::Cells& cells) {
        char number[32];
        std::snprintf(number, sizeof number, "75286%09zu", 210300457 + i);
        cells[quillo::engine::kColumnNumber] = std::to_string(i + 1);
        cells[quillo::engine::kColumnWaybill] = number;
        cells[quillo::engine::kColumnCarrier] = carrier;
        cells[quillo::engine::kColumnFirstTime] = "2024-05-01 10:20:00";
        cells[quillo::engine::kColumnFirstContent] = first;
        cells[quillo::engine::kColumnLastTime] = "2024-05-06 10:20:00";
        cells[quillo::engine::kColumnLastContent] = last;
        cells[quillo::engine::kColumnStatus] = status;
        if (i % 10 == 0) cells[quillo::engine::kColumnRemark] = remark;
        cells[quillo::engine::kColumnRoute] = route;
    });
    for (int row = 0; row < kRows; ++row)
        model.SetRowColour(row, row % 3 == 0 ? 0xFF0090 : 0xFF0000, 0xFF000000);
    QCoreApplication::processEvents();
    const double before = PeakMegabytes();

    const QString xlsx = dir.filePath(QStringLiteral("out.xlsx"));
    QElapsedTimer timer;
    timer.start();
    double cpu = CpuMilliseconds();
    const bool xlsxOk = window.ExportVisibleList(xlsx);
    const double xlsxMs = Milliseconds(timer);
    const double xlsxCpu = CpuMilliseconds() - cpu;
    const double afterXlsx = PeakMegabytes();

    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    timer.restart();
    cpu = CpuMilliseconds();
    const bool csvOk = window.ExportVisibleList(csv);
    const double csvMs = Milliseconds(timer);
    const double csvCpu = CpuMilliseconds() - cpu;
    const double afterCsv = PeakMegabytes();

    std::printf("rows                        %d (route %zu bytes each)\n", kRows, route.size());
    std::printf(
        "export .xlsx                %.0f ms, CPU %.0f ms   (target <= 2000 ms), %.1f MB file%s\n",
        xlsxMs, xlsxCpu, QFileInfo(xlsx).size() / 1048576.0, xlsxOk ? "" : "  FAILED");
    std::printf(
        "export .csv                 %.0f ms, CPU %.0f ms   (target <= 300 ms), %.1f MB file%s\n",
        csvMs, csvCpu, QFileInfo(csv).size() / 1048576.0, csvOk ? "" : "  FAILED");
    std::printf(
        "peak memory                 %.1f MB before, %.1f MB after xlsx, %.1f MB after csv"
        "   (target <= 300 MB)\n",
        before, afterXlsx, afterCsv);
    return xlsxOk && csvOk ? 0 : 1;
}
