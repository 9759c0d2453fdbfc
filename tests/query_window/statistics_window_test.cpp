// The statistics window offscreen: the stacked bars against the table under
// them, a click on a segment, the history charts with and without the store,
// PNG export. QUILLO_STATISTICS_SCREENSHOT names a PNG to keep a picture of
// the window.
#include "query_window/overview/statistics_window.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>

#include "engine/status_families.h"
#include "query_window/overview/overview_filters.h"
#include "query_window/overview/status_line.h"
#include "query_window/run/results_memory.h"
#include "query_window_fixture.h"
#include "store/results_store.h"

namespace quillo::ui {
namespace {

using engine::StatusFamilies;
using engine::StatusFamily;

struct Parcel {
    const char* number;
    const char* carrier;
    const char* status;
};

const std::vector<Parcel>& Parcels() {
    static const std::vector<Parcel> parcels = {
        {"Z1", "中通速递", "已签收"},
        {"Z2", "中通速递", "已签收"},
        {"Z3", "中通速递", "运输中"},
        {"Z4", "中通速递", "签收异常"},
        {"Y1", "圆通速递", "正在派件中"},
        {"Y2", "圆通速递", "已签收"},
        {"D1", "韵达快递", "清关中"},
        {"F1", "查询失败", "查询失败"},
        {"N1", "", ""},
    };
    return parcels;
}

class StatisticsWindowTest : public QueryWindowFixture {
protected:
    void OpenParcels() {
        std::string dat;
        for (const Parcel& parcel : Parcels()) dat += std::string(parcel.number) + "&\r\n";
        WriteDat(dat);
        Open();
        auto& model = window_->MainList()->Model();
        for (int row = 0; row < static_cast<int>(Parcels().size()); ++row) {
            model.SetCell(row, engine::kColumnCarrier, Gbk(Parcels()[row].carrier));
            model.SetCell(row, engine::kColumnStatus, Gbk(Parcels()[row].status));
        }
    }
    // Opens the window and waits for its figures (computed off this thread).
    StatisticsWindow& Stats() {
        window_->Overview()->ShowStatistics();
        StatisticsWindow& stats = *window_->Overview()->Statistics();
        EXPECT_TRUE(Drawn(stats));
        return stats;
    }
    static bool Drawn(StatisticsWindow& stats) {
        return QTest::qWaitFor([&] { return !stats.Computing(); }, 30000);
    }
    // Shows history tab `tab` and waits for its figures.
    static void ShowTab(StatisticsWindow& stats, int tab) {
        stats.Tabs()->setCurrentIndex(tab);
        EXPECT_TRUE(Drawn(stats));
    }
};

TEST_F(StatisticsWindowTest, StackedBarsMatchTheTableAndAddUpToTheList) {
    OpenParcels();
    StatisticsWindow& stats = Stats();
    EXPECT_TRUE(stats.isVisible());
    EXPECT_EQ(stats.windowTitle(), QStringLiteral("统计"));
    const auto series = stats.FamilyChart()->series();
    ASSERT_EQ(series.size(), 1);
    auto* bars = qobject_cast<QStackedBarSeries*>(series.front());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), engine::kStatusFamilyCount);
    QTableWidget* table = stats.Table(0);
    // 中通 4, 圆通 2, 韵达 1, then the rows without a carrier.
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("中通速递"));
    EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("（无快递公司）"));
    int total = 0;
    for (int family = 0; family < engine::kStatusFamilyCount; ++family) {
        QBarSet* set = bars->barSets()[family];
        EXPECT_EQ(set->label(), table->horizontalHeaderItem(family + 1)->text());
        ASSERT_EQ(set->count(), table->rowCount());
        for (int bar = 0; bar < set->count(); ++bar) {
            EXPECT_EQ(set->at(bar), table->item(bar, family + 1)->text().toDouble())
                << family << " " << bar;
            total += static_cast<int>(set->at(bar));
        }
    }
    EXPECT_EQ(total, static_cast<int>(Parcels().size()));
    // The count axis reaches the tallest bar (4) with ticks on whole numbers.
    const auto axes = stats.FamilyChart()->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    auto* countAxis = qobject_cast<QValueAxis*>(axes.front());
    ASSERT_NE(countAxis, nullptr);
    EXPECT_EQ(countAxis->min(), 0);
    EXPECT_GE(countAxis->max(), 4);
    EXPECT_EQ(countAxis->tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(countAxis->tickInterval(), 1);
    // The family counts are those of the status line.
    const auto counts = window_->Status()->FamilyCounts();
    for (int family = 0; family < engine::kStatusFamilyCount; ++family) {
        double sum = 0;
        for (double value : [&] {
                 std::vector<double> values;
                 QBarSet* set = bars->barSets()[family];
                 for (int bar = 0; bar < set->count(); ++bar) values.push_back(set->at(bar));
                 return values;
             }()) {
            sum += value;
        }
        EXPECT_EQ(sum, counts[static_cast<size_t>(family)]);
    }
    EXPECT_TRUE(stats.TableText(0).startsWith(
        QStringLiteral("快递公司\t已签收\t派送中\t在途\t异常\t查询失败\t暂无轨迹\t未查询\t合计\n"
                       "中通速递\t2\t0\t1\t1\t0\t0\t0\t4\n")));

    // A click on a segment: the list shows those rows.
    emit bars->barSets()[StatusFamilies::Index(StatusFamily::Signed)]->clicked(0);
    // A live view of the main list: the rows themselves, in list order.
    toolkit::WaybillListView* list = window_->VisibleList();
    ASSERT_EQ(list, window_->MainList());
    const std::vector<int> shown = list->RowsInViewOrder();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(list->Model().Cell(shown[0], engine::kColumnWaybill), "Z1");
    EXPECT_EQ(list->Model().Cell(shown[1], engine::kColumnWaybill), "Z2");
    EXPECT_EQ(window_->Overview()->Carrier(), Gbk("中通速递"));
}

// The 统计 table counts each row in the family the status line counts it
// in: an older result kept after a failed query is 查询失败 (under its
// carrier), an answer without any scan is 暂无轨迹, whatever the status
// texts say.
TEST_F(StatisticsWindowTest, TableCountsStaleFailuresAndAnswersWithoutScanAsTheStatusLineDoes) {
    OpenParcels();
    auto& model = window_->MainList()->Model();
    // Z3 (中通, 运输中) keeps its result after a failed query; N1 was
    // answered without a scan.
    model.MarkStale(2, "timeout", 1710000000);
    model.SetCell(8, engine::kColumnCarrier, Gbk("韵达快递"));
    model.MarkAnswered(8, true);
    StatisticsWindow& stats = Stats();
    const auto counts = window_->Status()->FamilyCounts();
    EXPECT_EQ(counts[StatusFamilies::Index(StatusFamily::Failed)], 2);
    EXPECT_EQ(counts[StatusFamilies::Index(StatusFamily::NoScanYet)], 1);
    QTableWidget* table = stats.Table(0);
    for (int family = 0; family < engine::kStatusFamilyCount; ++family) {
        int sum = 0;
        for (int row = 0; row < table->rowCount(); ++row) {
            sum += table->item(row, family + 1)->text().toInt();
        }
        EXPECT_EQ(sum, counts[static_cast<size_t>(family)]) << family;
    }
    EXPECT_TRUE(stats.TableText(0).contains(
        QStringLiteral("中通速递\t2\t0\t0\t1\t1\t0\t0\t4\n")))
        << stats.TableText(0).toStdString();
    EXPECT_TRUE(stats.TableText(0).contains(
        QStringLiteral("韵达快递\t0\t0\t1\t0\t0\t1\t0\t2\n")))
        << stats.TableText(0).toStdString();
}

TEST_F(StatisticsWindowTest, HistoryChartsSayWhichSwitchTurnsThemOn) {
    OpenParcels();
    StatisticsWindow& stats = Stats();
    stats.Tabs()->setCurrentIndex(1);
    ASSERT_NE(stats.StoreOffNote(1), nullptr);
    EXPECT_TRUE(stats.StoreOffNote(1)->isVisible());
    EXPECT_TRUE(stats.StoreOffNote(1)->text().contains(QStringLiteral("保存查询结果")));
    EXPECT_TRUE(stats.DaysChart()->series().isEmpty());
}

TEST_F(StatisticsWindowTest, HistoryChartsReadTheStoredHistory) {
    OpenParcels();
    auto& model = window_->MainList()->Model();
    model.SetCell(0, engine::kColumnFirstTime, "2024-03-01 10:00:00");
    model.SetCell(1, engine::kColumnFirstTime, "2024-03-01 10:00:00");
    model.SetCell(5, engine::kColumnFirstTime, "2024-03-02 00:00:00");
    window_->Results()->SaveSwitch()->click();
    store::ResultsStore* store = window_->Results()->Store();
    ASSERT_NE(store, nullptr);
    const auto record = [store](const char* number, const char* status, const char* time) {
        store::StoredResult result;
        result.number = number;
        result.cells.status = Gbk(status);
        result.cells.lastTime = time;
        result.cells.lastContent = Gbk(status);
        result.succeeded = true;
        store->Record(result);
    };
    record("Z1", "运输中", "2024-03-01 10:00:00");
    record("Z1", "已签收", "2024-03-03 10:00:00");  // 2 days
    record("Z2", "签收异常", "2024-03-02 10:00:00");
    record("Z2", "已签收", "2024-03-05 10:00:00");  // 4 days, through 异常
    record("Z3", "运输中", "2024-03-02 10:00:00");
    record("Y2", "已签收", "2024-03-03 12:00:00");  // 1.5 days
    ASSERT_TRUE(store->Flush(std::chrono::seconds(5)));

    StatisticsWindow& stats = Stats();
    ShowTab(stats, 1);
    EXPECT_FALSE(stats.StoreOffNote(1)->isVisible());
    auto* boxes = qobject_cast<QBoxPlotSeries*>(stats.DaysChart()->series().value(0));
    ASSERT_NE(boxes, nullptr);
    ASSERT_EQ(boxes->count(), 2);
    QTableWidget* days = stats.Table(1);
    ASSERT_EQ(days->rowCount(), 2);
    EXPECT_EQ(days->item(0, 0)->text(), QStringLiteral("中通速递"));
    EXPECT_EQ(days->item(0, 1)->text(), QStringLiteral("2"));
    EXPECT_EQ(days->item(0, 4)->text(), QStringLiteral("3.0"));  // median of 2 and 4
    EXPECT_DOUBLE_EQ(boxes->boxSets()[0]->at(QBoxSet::Median), 3.0);
    EXPECT_DOUBLE_EQ(boxes->boxSets()[0]->at(QBoxSet::LowerExtreme), 2.0);
    EXPECT_DOUBLE_EQ(boxes->boxSets()[0]->at(QBoxSet::UpperExtreme), 4.0);
    EXPECT_DOUBLE_EQ(boxes->boxSets()[1]->at(QBoxSet::Median), 1.5);

    ShowTab(stats, 2);
    QTableWidget* shares = stats.Table(2);
    ASSERT_EQ(shares->rowCount(), 2);
    // 中通: Z1, Z2, Z3 have a history, Z2 went through 异常.
    EXPECT_EQ(stats.TableText(2).split(QChar(u'\n'))[1], QStringLiteral("中通速递\t3\t1\t33.3"));
    auto* bars = qobject_cast<QBarSeries*>(stats.ExceptionChart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    EXPECT_NEAR(bars->barSets()[0]->at(0), 100.0 / 3, 1e-9);
}

// Twenty carriers and the failed rows: the chart draws fifteen carriers,
// gathers the other five as 其他 and keeps the rows without a carrier, so
// the bars add up to the whole list; the table lists every carrier.
TEST_F(StatisticsWindowTest, CarriersPastTheFifteenthAreGatheredAsOthers) {
    std::string dat;
    std::vector<std::pair<std::string, std::string>> cells;  // carrier, status (UTF-8)
    for (int carrier = 0; carrier < 20; ++carrier) {
        for (int i = 0; i < 21 - carrier; ++i) {
            cells.emplace_back("快递" + std::to_string(carrier), i == 0 ? "签收异常" : "运输中");
        }
    }
    for (int i = 0; i < 3; ++i) cells.emplace_back("查询失败", "查询失败");
    for (size_t i = 0; i < cells.size(); ++i) dat += "N" + std::to_string(i) + "&\r\n";
    WriteDat(dat);
    Open();
    auto& model = window_->MainList()->Model();
    for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
        model.SetCell(row, engine::kColumnCarrier, Gbk(cells[static_cast<size_t>(row)].first));
        model.SetCell(row, engine::kColumnStatus, Gbk(cells[static_cast<size_t>(row)].second));
    }
    StatisticsWindow& stats = Stats();
    auto* bars = qobject_cast<QStackedBarSeries*>(stats.FamilyChart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    auto* axis = qobject_cast<QBarCategoryAxis*>(stats.FamilyChart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    const QStringList categories = axis->categories();
    ASSERT_EQ(categories.size(), 17);
    EXPECT_EQ(categories[0], QStringLiteral("快递0"));
    EXPECT_EQ(categories[14], QStringLiteral("快递14"));
    EXPECT_EQ(categories[15], QStringLiteral("其他"));
    EXPECT_EQ(categories[16], QStringLiteral("（无快递公司）"));
    double total = 0;
    double others = 0;
    for (QBarSet* set : bars->barSets()) {
        ASSERT_EQ(set->count(), 17);
        for (int bar = 0; bar < set->count(); ++bar) total += set->at(bar);
        others += set->at(15);
    }
    EXPECT_EQ(total, static_cast<double>(cells.size()));
    EXPECT_EQ(others, 6 + 5 + 4 + 3 + 2);
    const int failed = StatusFamilies::Index(StatusFamily::Failed);
    EXPECT_EQ(bars->barSets()[failed]->at(16), 3);
    EXPECT_EQ(stats.Table(0)->rowCount(), 21);

    // Its segment shows that family over every carrier, the small ones too.
    emit bars->barSets()[StatusFamilies::Index(StatusFamily::Exception)]->clicked(15);
    EXPECT_EQ(window_->VisibleList()->RowsInViewOrder().size(), 20u);  // one 签收异常 per carrier
    EXPECT_TRUE(window_->Overview()->Carrier().empty());
}

// The figures come from a pool thread: a refresh returns before they are
// drawn, and the events waiting meanwhile are served first.
// A run's end while the history is shown brings the new history in.
TEST_F(StatisticsWindowTest, FiguresAreComputedWhileTheWindowServesEvents) {
    OpenParcels();
    auto& model = window_->MainList()->Model();
    model.SetCell(0, engine::kColumnFirstTime, "2024-03-01 10:00:00");
    model.SetCell(4, engine::kColumnFirstTime, "2024-03-01 10:00:00");
    window_->Results()->SaveSwitch()->click();
    store::ResultsStore* store = window_->Results()->Store();
    ASSERT_NE(store, nullptr);
    const auto record = [store](const char* number, const char* status, const char* time) {
        store::StoredResult result;
        result.number = number;
        result.cells.status = Gbk(status);
        result.cells.lastTime = time;
        result.cells.lastContent = Gbk(status);
        result.succeeded = true;
        store->Record(result);
    };
    record("Z1", "已签收", "2024-03-03 10:00:00");
    ASSERT_TRUE(store->Flush(std::chrono::seconds(5)));
    StatisticsWindow& stats = Stats();
    ShowTab(stats, 1);
    ASSERT_EQ(stats.Table(1)->rowCount(), 1);

    record("Y1", "已签收", "2024-03-02 10:00:00");
    ASSERT_TRUE(store->Flush(std::chrono::seconds(5)));
    std::vector<std::string> order;
    QObject::connect(&stats, &StatisticsWindow::figuresDrawn, [&] { order.push_back("drawn"); });
    // Posted before the run's end: drawing inside runEnded would come first.
    QTimer::singleShot(0, [&] { order.push_back("event"); });
    emit window_->runEnded();
    EXPECT_TRUE(stats.Computing());
    EXPECT_TRUE(stats.BusyNote()->isVisible());
    EXPECT_EQ(stats.Table(1)->rowCount(), 1);  // not drawn yet
    ASSERT_TRUE(Drawn(stats));
    EXPECT_EQ(order, (std::vector<std::string>{"event", "drawn"}));
    EXPECT_FALSE(stats.BusyNote()->isVisible());
    ASSERT_EQ(stats.Table(1)->rowCount(), 2);
    EXPECT_TRUE(stats.TableText(1).split(QChar(u'\n')).contains(
        QStringLiteral("圆通速递\t1\t1.0\t1.0\t1.0\t1.0\t1.0")))
        << stats.TableText(1).toStdString();
}

TEST_F(StatisticsWindowTest, ChartsExportAsPng) {
    OpenParcels();
    StatisticsWindow& stats = Stats();
    stats.resize(900, 640);
    QCoreApplication::processEvents();
    const QString path = dir_.filePath(QStringLiteral("chart.png"));
    ASSERT_TRUE(stats.SaveChartPng(0, path));
    const QImage image(path);
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 200);
    const QByteArray keep = qgetenv("QUILLO_STATISTICS_SCREENSHOT");
    if (!keep.isEmpty()) stats.grab().save(QString::fromLocal8Bit(keep), "PNG");
}

}  // namespace
}  // namespace quillo::ui
