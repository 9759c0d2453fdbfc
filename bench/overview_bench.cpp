// The overview on 100 000 rows: sorting the list by a column title, a family
// filter, the problem view and opening the statistics window. Prints figures;
// targets: a sort < 200 ms, the statistics window open < 300 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/status_families.h"
#include "engine/waybill_columns.h"
#include "query_window/overview/overview_filters.h"
#include "query_window/overview/statistics_window.h"
#include "query_window/window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/event_pump.h"
#include "toolkit/waybill_list_view.h"

namespace {

using quillo::text::Gbk;
constexpr int kRows = 100000;

double Milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

void Fill(quillo::toolkit::WaybillTableModel& model) {
    const std::vector<std::string> carriers = {Gbk("中通速递"), Gbk("圆通速递"), Gbk("韵达快递"),
                                               Gbk("申通快递"), Gbk("顺丰速运"), Gbk("极兔速递"),
                                               Gbk("邮政包裹"), Gbk("京东物流")};
    std::vector<std::string> statuses;
    for (const auto& entry : quillo::engine::StatusFamilies::Table())
        statuses.push_back(entry.status);
    statuses.push_back({});
    const std::vector<std::string> places = {Gbk("北京"), Gbk("上海"), Gbk("广州"), Gbk("杭州"),
                                             Gbk("成都"), Gbk("武汉"), Gbk("西安"), Gbk("南京")};
    std::uint64_t seed = 88172645463325252ULL;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    model.AppendRows(kRows, [&](size_t i, quillo::toolkit::WaybillTableModel::Cells& cells) {
        char text[64];
        cells[quillo::engine::kColumnNumber] = std::to_string(i + 1);
        std::snprintf(text, sizeof text, "YT%013llu",
                      static_cast<unsigned long long>(next() % 10000000000000ULL));
        cells[quillo::engine::kColumnWaybill] = text;
        cells[quillo::engine::kColumnCarrier] = carriers[next() % carriers.size()];
        std::snprintf(text, sizeof text, "2024-%02d-%02d %02d:%02d:%02d", int(1 + next() % 12),
                      int(1 + next() % 28), int(next() % 24), int(next() % 60), int(next() % 60));
        cells[quillo::engine::kColumnFirstTime] = text;
        cells[quillo::engine::kColumnLastTime] = text;
        const std::string& place = places[next() % places.size()];
        cells[quillo::engine::kColumnLastContent] =
            Gbk("【") + place + Gbk("】快件已到达") + place + Gbk("转运中心，下一站") +
            places[next() % places.size()] + std::to_string(next() % 500);
        cells[quillo::engine::kColumnFirstContent] = cells[quillo::engine::kColumnLastContent];
        cells[quillo::engine::kColumnStatus] = statuses[next() % statuses.size()];
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillo::toolkit::InstallEventPump();
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    quillo::ui::QueryWindow window(dir.path());
    window.RunCreationSteps();
    window.show();
    quillo::toolkit::WaybillListView& list = *window.MainList();
    Fill(list.Model());
    QApplication::processEvents();
    std::printf("overview on %d rows\n", kRows);

    const struct {
        int column;
        const char* name;
    } columns[] = {
        {quillo::engine::kColumnNumber, "序号 (number)"},
        {quillo::engine::kColumnWaybill, "运单号 (text, all distinct)"},
        {quillo::engine::kColumnCarrier, "快递公司 (text, 8 distinct)"},
        {quillo::engine::kColumnLastTime, "最后扫描时间 (time)"},
        {quillo::engine::kColumnLastContent, "最后记录 (text)"},
        {quillo::engine::kColumnStatus, "最后状态 (text)"},
    };
    for (const auto& c : columns) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            QElapsedTimer timer;
            timer.start();
            list.SortBy(c.column, order);
            QApplication::processEvents();
            std::printf("  sort %-30s %s: %7.1f ms (target < 200)\n", c.name,
                        order == Qt::AscendingOrder ? "asc " : "desc", Milliseconds(timer));
        }
    }
    {
        QElapsedTimer timer;
        timer.start();
        list.SortBy(0, std::nullopt);
        QApplication::processEvents();
        std::printf("  back to list order:                    %7.1f ms\n", Milliseconds(timer));
    }
    {
        QElapsedTimer timer;
        timer.start();
        window.Overview()->ShowFamily(quillo::engine::StatusFamily::Exception);
        QApplication::processEvents();
        std::printf("  family filter 异常:                      %7.1f ms\n", Milliseconds(timer));
    }
    {
        QElapsedTimer timer;
        timer.start();
        window.Overview()->ShowProblems();
        QApplication::processEvents();
        std::printf("  问题件 view:                             %7.1f ms\n", Milliseconds(timer));
    }
    for (int open = 0; open < 2; ++open) {
        QElapsedTimer timer;
        timer.start();
        window.Overview()->ShowStatistics();
        QApplication::processEvents();
        std::printf("  statistics window open (%s):          %7.1f ms (target < 300)\n",
                    open == 0 ? "first" : "again", Milliseconds(timer));
        window.Overview()->Statistics()->hide();
    }
    return 0;
}
