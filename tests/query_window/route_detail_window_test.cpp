// The route detail window: its text for a queried row, the failed row and a
// row of the filtered list, the copy to the clipboard, the closing countdown
// (on a shortened time scale) and the on-top hand-over.
#include "query_window/popups/route_detail_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>

#include "engine/waybill_columns.h"
#include "query_window/overview/status_filter.h"
#include "query_window/run/auto_query_settings.h"
#include "query_window/window/query_window.h"
#include "query_window_fixture.h"
#include "text/gbk_text.h"
#include "toolkit/qt_text.h"
#include "toolkit/stay_on_top.h"
#include "toolkit/time_scale.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {
namespace {

using text::Gbk;
using Cells = toolkit::WaybillTableModel::Cells;

constexpr int kWaitMs = 30000;

Cells Row(const char* number, const char* carrierUtf8, const char* statusUtf8,
          const char* routeUtf8) {
    Cells cells;
    cells[engine::kColumnWaybill] = number;
    cells[engine::kColumnCarrier] = Gbk(carrierUtf8);
    cells[engine::kColumnStatus] = Gbk(statusUtf8);
    cells[engine::kColumnRoute] = Gbk(routeUtf8);
    cells[engine::kColumnRemark] = Gbk("备注");
    return cells;
}

const char* const kThreeRecords =
    "2024-03-02 09:10:00 已签收[换行]2024-03-01 18:00:00 到达上海[换行]"
    "2024-03-01 08:00:00 已揽收[换行]";

class RouteDetailWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        mainList_ = new toolkit::WaybillListView(true, &queryWindow_);
        filteredList_ = new toolkit::WaybillListView(false, &queryWindow_);
        mainList_->Model().AppendRows({
            Row("SF1001", "顺丰速运", "已签收", kThreeRecords),
            Row("YT2002", "", "", ""),
            Row("ZT3003", "查询失败", "查询失败", ""),
        });
        queryWindow_.resize(800, 600);
        queryWindow_.show();
    }
    void TearDown() override { toolkit::SetTimeScaleDivisorForTesting(1); }

    // Opens the window for `row` of `list`; `whileOpen` runs inside the modal
    // loop with the window. Returns what OpenForSelectedRow returned.
    bool Open(toolkit::WaybillListView& list, int row,
              const std::function<void(RouteDetailWindow&)>& whileOpen) {
        list.SelectRow(row);
        opened_ = false;
        QTimer::singleShot(0, &queryWindow_, [this, whileOpen] {
            auto* window = qobject_cast<RouteDetailWindow*>(QApplication::activeModalWidget());
            if (window == nullptr) return;
            opened_ = true;
            whileOpen(*window);
        });
        const bool result =
            RouteDetailWindow::OpenForSelectedRow(&queryWindow_, list, [this] { ++restores_; });
        QApplication::processEvents();  // a probe for a window that never opened
        EXPECT_EQ(opened_, result);
        return result;
    }

    static std::string BoxText(RouteDetailWindow& window) {
        return toolkit::EditBoxText(window.RouteBox());
    }

    QWidget queryWindow_;
    toolkit::WaybillListView* mainList_;
    toolkit::WaybillListView* filteredList_;
    bool opened_ = false;
    int restores_ = 0;
};

TEST(RouteText, OneLinePerRecordAfterTheNumberAndCarrierLine) {
    EXPECT_EQ(RouteDetailWindow::RouteText("SF1001", Gbk("顺丰速运"), Gbk(kThreeRecords)),
              Gbk("快递单号：SF1001    快递公司：顺丰速运\r\n"
                  "2024-03-02 09:10:00 已签收\r\n"
                  "2024-03-01 18:00:00 到达上海\r\n"
                  "2024-03-01 08:00:00 已揽收\r\n"));
    EXPECT_EQ(RouteDetailWindow::RouteText("ZT3003", Gbk("查询失败"), ""),
              Gbk("快递单号：ZT3003    快递公司：查询失败\r\n"));
}

TEST_F(RouteDetailWindowTest, ShowsTheRouteAndClosesAfterTheCountdown) {
    toolkit::SetTimeScaleDivisorForTesting(50);  // 20 ms per second
    std::string shown;
    QString firstLabel;
    ASSERT_TRUE(Open(*mainList_, 0, [&](RouteDetailWindow& window) {
        shown = BoxText(window);
        firstLabel = window.CountdownLabel().text();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("详细走件流程"));
        EXPECT_EQ(window.size(), QSize(669, 388));
        EXPECT_TRUE(window.isModal());
    }));
    EXPECT_EQ(shown, RouteDetailWindow::RouteText("SF1001", Gbk("顺丰速运"), Gbk(kThreeRecords)));
    EXPECT_EQ(firstLabel, QStringLiteral("20秒后关闭此窗口"));
    EXPECT_EQ(restores_, 1);
}

TEST_F(RouteDetailWindowTest, CountdownStepsTheLabelAndClosesAtZero) {
    int steps = 0;
    ASSERT_TRUE(Open(*mainList_, 0, [&](RouteDetailWindow& window) {
        for (int left = 19; left >= 1; --left) {
            window.CountdownStep();
            ++steps;
            EXPECT_EQ(window.CountdownLabel().text(), QStringLiteral("%1秒后关闭此窗口").arg(left));
            ASSERT_TRUE(window.isVisible());
        }
        window.CountdownStep();
        EXPECT_EQ(window.CountdownLabel().text(), QStringLiteral("0秒后关闭此窗口"));
    }));
    EXPECT_EQ(steps, 19);
    EXPECT_EQ(restores_, 1);
}

TEST_F(RouteDetailWindowTest, RowsWithoutCarrierOpenNothing) {
    EXPECT_FALSE(Open(*mainList_, 1, [](RouteDetailWindow&) {}));  // never queried
    mainList_->clearSelection();
    EXPECT_FALSE(RouteDetailWindow::OpenForSelectedRow(&queryWindow_, *mainList_, [] {}));
    EXPECT_EQ(restores_, 0);
}

TEST_F(RouteDetailWindowTest, FailedRowShowsTheFirstLineOnly) {
    std::string shown;
    ASSERT_TRUE(Open(*mainList_, 2, [&](RouteDetailWindow& window) {
        shown = BoxText(window);
        window.close();
    }));
    EXPECT_EQ(shown, Gbk("快递单号：ZT3003    快递公司：查询失败\r\n"));
    EXPECT_EQ(restores_, 1);
}

TEST_F(RouteDetailWindowTest, ARouteLongerThanTheListShowsIsShownWhole) {
    std::string route;
    for (int i = 0; i < 200; ++i) route += Gbk("2024-03-01 08:00:00 到达上海转运中心[换行]");
    Cells cells = Row("SF9", "顺丰速运", "运输中", "");
    cells[engine::kColumnRoute] = route;
    mainList_->Model().AppendRows({cells});
    // The list shows the head of it.
    EXPECT_EQ(mainList_->Model().index(3, engine::kColumnRoute).data().toString().size(),
              toolkit::WaybillTableModel::kMaxShownCharacters + 1);
    std::string shown;
    ASSERT_TRUE(Open(*mainList_, 3, [&](RouteDetailWindow& window) {
        shown = BoxText(window);
        window.close();
    }));
    EXPECT_EQ(shown, RouteDetailWindow::RouteText("SF9", Gbk("顺丰速运"), route));
}

// A route of megabytes goes into the box in pieces, its end first, with the
// window's events served between them: whole in the end, the caret at the
// end as for a short route, and a copy meanwhile takes the whole route.
TEST_F(RouteDetailWindowTest, AVeryLongRouteComesInPiecesAndEndsWhole) {
    std::string route;
    for (int i = 0; route.size() < 600'000; ++i) {
        route +=
            Gbk("2024-03-01 08:00:00 到达上海转运中心，第") + std::to_string(i) + Gbk("站[换行]");
        if (i == 500)
            route += std::string(40'000, 'x') + Gbk("[换行]");  // one line longer than a piece
    }
    const std::string text = RouteDetailWindow::RouteText("SF9", Gbk("顺丰速运"), route);
    for (const bool copyEarly : {false, true}) {
        SCOPED_TRACE(copyEarly);
        toolkit::SetTimeScaleDivisorForTesting(20);
        RouteDetailWindow window(nullptr, text, {});
        window.show();
        ASSERT_TRUE(window.RouteLoading());
        // The end is there at once, and in view.
        EXPECT_TRUE(window.RouteBox().toPlainText().endsWith(QStringLiteral("站\n")));
        EXPECT_LT(window.RouteBox().toPlainText().size(), 40'000);
        int timerEvents = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] { ++timerEvents; });
        ticks.start(0);
        if (copyEarly) {
            window.Copy();
            EXPECT_FALSE(window.RouteLoading());
            EXPECT_TRUE(toolkit::ToGbk(QGuiApplication::clipboard()->text()) == text);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window.RouteLoading(); }, kWaitMs));
            // Other events were served while the pieces came in.
            EXPECT_GT(timerEvents, 3);
        }
        const std::string box = BoxText(window);
        EXPECT_EQ(box.size(), text.size());
        const auto differ = std::mismatch(box.begin(), box.end(), text.begin(), text.end());
        EXPECT_TRUE(box == text) << "first difference at " << (differ.first - box.begin()) << ": "
                                 << box.substr(static_cast<size_t>(differ.first - box.begin()), 60)
                                 << " | "
                                 << text.substr(static_cast<size_t>(differ.second - text.begin()),
                                                60);
        EXPECT_TRUE(window.RouteBox().textCursor().atEnd());
        window.reject();
    }
}

TEST_F(RouteDetailWindowTest, FilteredListRowShowsItsCopiedRoute) {
    StatusFilter::FillFilteredList(*mainList_, *filteredList_,
                                   StatusFilter::StatusEquals(Gbk("已签收")));
    std::string shown;
    ASSERT_TRUE(Open(*filteredList_, 0, [&](RouteDetailWindow& window) {
        shown = BoxText(window);
        // A result arriving meanwhile does not change the open window.
        mainList_->Model().SetCell(0, engine::kColumnRoute, "");
        filteredList_->Model().SetCell(0, engine::kColumnRoute, "");
        EXPECT_EQ(BoxText(window), shown);
        window.reject();
    }));
    EXPECT_EQ(shown, RouteDetailWindow::RouteText("SF1001", Gbk("顺丰速运"), Gbk(kThreeRecords)));
}

TEST_F(RouteDetailWindowTest, CopyPutsTheTextOnTheClipboardAndClosesTwoSecondsLater) {
    toolkit::SetTimeScaleDivisorForTesting(20);  // the pause is 100 ms
    std::string shown;
    int countdownAfterCopy = -1;
    ASSERT_TRUE(Open(*mainList_, 0, [&](RouteDetailWindow& window) {
        shown = BoxText(window);
        QTest::mouseClick(&window.CopyButton(), Qt::LeftButton);
        EXPECT_EQ(window.CopyButton().text(), QStringLiteral("复制成功!"));
        // Drawn in the normal text colour, not the disabled grey.
        const QPalette& colours = window.CopyButton().palette();
        EXPECT_EQ(colours.color(QPalette::Disabled, QPalette::ButtonText),
                  colours.color(QPalette::Active, QPalette::ButtonText));
        EXPECT_TRUE(window.isVisible());
        countdownAfterCopy = window.CloseCountdown();
    }));
    EXPECT_EQ(toolkit::ToGbk(QGuiApplication::clipboard()->text()), shown);
    EXPECT_NE(shown.find("\r\n"), std::string::npos);
    EXPECT_EQ(countdownAfterCopy, 20);
    EXPECT_EQ(restores_, 1);
}

// Support calls the courier first: a route that names one shows name and
// phone on a line of their own, and its button copies them (the window stays).
TEST_F(RouteDetailWindowTest, TheCourierOfTheRouteOnALineWithACopyButton) {
    mainList_->Model().AppendRows({Row("ZT4004", "中通快递", "正在派件中",
                                       "2024-03-02 09:10:00 【杭州西湖】的派件员【张三，13800138000】"
                                       "正在为您派件[换行]2024-03-01 08:00:00 已揽收[换行]")});
    QString label;
    bool visibleAfterCopy = false;
    ASSERT_TRUE(Open(*mainList_, 3, [&](RouteDetailWindow& window) {
        ASSERT_NE(window.CourierLabel(), nullptr);
        label = window.CourierLabel()->text();
        QTest::mouseClick(window.CourierCopyButton(), Qt::LeftButton);
        EXPECT_EQ(window.CourierCopyButton()->text(), QStringLiteral("已复制"));
        visibleAfterCopy = window.isVisible();
        window.close();
    }));
    EXPECT_EQ(label, QStringLiteral("派件员：张三    电话 13800138000"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("派件员 张三 13800138000"));
    EXPECT_TRUE(visibleAfterCopy);

    bool noCourier = false;
    ASSERT_TRUE(Open(*mainList_, 0, [&](RouteDetailWindow& window) {
        noCourier = window.CourierLabel() == nullptr;
        window.close();
    }));
    EXPECT_TRUE(noCourier);
}

TEST_F(RouteDetailWindowTest, TakesTheQueryWindowsPlaceOnTopWhileOpen) {
    toolkit::SetStaysOnTop(queryWindow_, true);
    bool queryOnTop = true;
    bool windowOnTop = false;
    ASSERT_TRUE(Open(*mainList_, 0, [&](RouteDetailWindow& window) {
        queryOnTop = toolkit::StaysOnTop(queryWindow_);
        windowOnTop = toolkit::StaysOnTop(window);
        window.close();
    }));
    EXPECT_FALSE(queryOnTop);
    EXPECT_TRUE(windowOnTop);
    EXPECT_EQ(restores_, 1);

    // Not on top: neither window's state changes.
    ASSERT_TRUE(Open(*mainList_, 0, [&](RouteDetailWindow& window) {
        windowOnTop = toolkit::StaysOnTop(window);
        window.close();
    }));
    EXPECT_FALSE(windowOnTop);
    EXPECT_FALSE(toolkit::StaysOnTop(queryWindow_));
}

// Double-clicks on the QueryWindow's lists, and the always-on-top state
// restored from softset.ini whenever a route window closes.
class RouteDetailInWindowTest : public QueryWindowFixture {
protected:
    QueryWindow& OpenFilled() {
        QueryWindow& window = Open();
        window.MainList()->Model().AppendRows({
            Row("SF1001", "顺丰速运", "已签收", kThreeRecords),
            Row("YT2002", "", "", ""),
        });
        window.show();
        return window;
    }
    QString SettingsPath() const { return dir_.filePath(QStringLiteral("softset.ini")); }

    // Double-clicks `row` of `list`; `whileOpen` runs inside the modal loop
    // of the window that opened. True when one opened.
    bool DoubleClick(toolkit::WaybillListView* list, int row,
                     const std::function<void(RouteDetailWindow&)>& whileOpen) {
        bool opened = false;
        QTimer::singleShot(0, window_.get(), [&opened, whileOpen] {
            auto* route = qobject_cast<RouteDetailWindow*>(QApplication::activeModalWidget());
            if (route == nullptr) return;
            opened = true;
            whileOpen(*route);
        });
        const QPoint at = list->visualRect(list->model()->index(row, 1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        return opened;
    }
};

TEST_F(RouteDetailInWindowTest, DoubleClickOpensOnlyForARowWithACarrier) {
    QueryWindow& window = OpenFilled();
    EXPECT_FALSE(
        DoubleClick(window.MainList(), 1, [](RouteDetailWindow& route) { route.close(); }));

    std::string shown;
    EXPECT_TRUE(DoubleClick(window.MainList(), 0, [&](RouteDetailWindow& route) {
        shown = toolkit::EditBoxText(route.RouteBox());
        route.close();
    }));
    const std::string expected =
        RouteDetailWindow::RouteText("SF1001", Gbk("顺丰速运"), Gbk(kThreeRecords));
    EXPECT_EQ(shown, expected);

    // The filtered list's copied columns give the same text.
    QTest::mouseClick(window.ShowSignedRadio(), Qt::LeftButton, {}, QPoint(6, 8));
    ASSERT_TRUE(window.FilteredList()->isVisible());
    shown.clear();
    EXPECT_TRUE(DoubleClick(window.FilteredList(), 0, [&](RouteDetailWindow& route) {
        shown = toolkit::EditBoxText(route.RouteBox());
        route.close();
    }));
    EXPECT_EQ(shown, expected);
}

TEST_F(RouteDetailInWindowTest, StoredOnTopTakesEffectOnlyWhenARouteWindowCloses) {
    ASSERT_TRUE(files::WriteFileAtomically(SettingsPath(), "[zzzq]\r\nzzzq=1\r\n"));
    QueryWindow& window = OpenFilled();
    EXPECT_FALSE(window.OnTopCheck()->isChecked());
    EXPECT_FALSE(toolkit::StaysOnTop(window));

    bool onTopWhileOpen = true;
    EXPECT_TRUE(DoubleClick(window.MainList(), 0, [&](RouteDetailWindow& route) {
        onTopWhileOpen = toolkit::StaysOnTop(window);
        route.close();
    }));
    EXPECT_FALSE(onTopWhileOpen);
    EXPECT_TRUE(window.OnTopCheck()->isChecked());
    EXPECT_TRUE(toolkit::StaysOnTop(window));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(RouteDetailInWindowTest, OnTopHandOverAndRestoreFromTheFile) {
    QueryWindow& window = OpenFilled();
    window.SettingsPanel()->show();
    QCheckBox* onTop = window.OnTopCheck();
    QTest::mouseClick(onTop, Qt::LeftButton, {}, QPoint(8, onTop->height() / 2));
    ASSERT_TRUE(onTop->isChecked());
    ASSERT_TRUE(toolkit::StaysOnTop(window));

    // Opened: the route window is on top instead; closed after a copy: back.
    toolkit::SetTimeScaleDivisorForTesting(20);
    bool queryOnTop = true;
    bool routeOnTop = false;
    EXPECT_TRUE(DoubleClick(window.MainList(), 0, [&](RouteDetailWindow& route) {
        queryOnTop = toolkit::StaysOnTop(window);
        routeOnTop = toolkit::StaysOnTop(route);
        QTest::mouseClick(&route.CopyButton(), Qt::LeftButton);
    }));
    toolkit::SetTimeScaleDivisorForTesting(1);
    EXPECT_FALSE(queryOnTop);
    EXPECT_TRUE(routeOnTop);
    EXPECT_TRUE(onTop->isChecked());
    EXPECT_TRUE(toolkit::StaysOnTop(window));

    // A file without zzzq: not on top after the next close, whatever before.
    ASSERT_TRUE(files::WriteFileAtomically(SettingsPath(), "[pjtx]\r\npjtx=0\r\n"));
    EXPECT_TRUE(
        DoubleClick(window.MainList(), 0, [](RouteDetailWindow& route) { route.reject(); }));
    EXPECT_FALSE(onTop->isChecked());
    EXPECT_FALSE(toolkit::StaysOnTop(window));
}

}  // namespace
}  // namespace quillo::ui
