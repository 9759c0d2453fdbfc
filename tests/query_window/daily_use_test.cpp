// The QueryWindow in daily use: growing with the window, the status line and
// the stop button, keys, several rows at once, find again, the undo bar's and
// the notices' places.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <thread>

#include "files/ini_file.h"
#include "query_window/overview/status_line.h"
#include "query_window/popups/arrival_popup.h"
#include "query_window/run/results_memory.h"
#include "query_window/settings/extra_switches.h"
#include "query_window/window/window_memory.h"
#include "query_window_fixture.h"
#include "toolkit/notice_popup.h"

namespace quillo::ui {
namespace {

using engine::kColumnStatus;
using engine::kColumnWaybill;

std::atomic<bool> g_release{false};
engine::RowOutcome HeldWorker(engine::QueryHost&, const engine::ServiceSettings&, int,
                              engine::PermitRelease release) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    release();
    return {};
}

class DailyUseTest : public QueryWindowFixture {
protected:
    void TearDown() override {
        g_release = true;
        QueryWindowFixture::TearDown();
    }

    QueryWindow& OpenShown(const std::string& dat) {
        WriteDat(dat);
        Open();
        window_->show();
        QApplication::setActiveWindow(window_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        return *window_;
    }
    QString Ini(const char* key) const {
        return QString::fromStdString(
            files::IniFile::ReadKey(dir_.filePath(QStringLiteral("softset.ini")), key, key));
    }
    // Selects `rows` of the main list, as Ctrl-clicks do.
    void Select(const std::vector<int>& rows) {
        auto* list = window_->MainList();
        list->clearSelection();
        for (int row : rows) {
            list->selectionModel()->select(list->ViewIndex(row, kColumnWaybill),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    QString StatusText() {
        QCoreApplication::processEvents();
        return window_->Status()->Text();
    }
};

TEST_F(DailyUseTest, OpensAtItsDefaultSizeAndTheListsPasteBoxAndProgressBarGrow) {
    OpenShown("A&\r\n");
    // The default size on a screen with room for it; smaller is allowed.
    EXPECT_EQ(window_->size(), QSize(QueryWindow::kWidth, QueryWindow::kHeight));
    EXPECT_LE(window_->minimumWidth(), 1000);
    EXPECT_LE(window_->minimumHeight(), 600);
    // Where the controls have always been.
    EXPECT_EQ(window_->MainList()->geometry(), QRect(226, 39, 1125, 581));
    EXPECT_EQ(window_->PasteBox()->geometry(), QRect(3, 39, 221, 489));
    EXPECT_EQ(window_->ProgressBar()->geometry(), QRect(227, 624, 1123, 19));
    EXPECT_EQ(window_->SettingsPanel()->geometry(), QRect(3, 33, 219, 495));

    window_->resize(QueryWindow::kWidth + 300, QueryWindow::kHeight + 200);
    EXPECT_EQ(window_->MainList()->geometry(), QRect(226, 39, 1425, 781));
    EXPECT_EQ(window_->PasteBox()->geometry(), QRect(3, 39, 221, 689));
    EXPECT_EQ(window_->ProgressBar()->geometry(), QRect(227, 824, 1423, 19));
    EXPECT_EQ(window_->StartButton()->y(), 789);
    EXPECT_EQ(window_->FindBox()->y(), 763);
    // The settings panel grows with the window down to the add button, and
    // no wider than the paste box's column: the list beside it stays whole.
    const QRect panel = window_->SettingsPanel()->geometry();
    EXPECT_EQ(panel.topLeft(), QPoint(3, 33));
    EXPECT_EQ(panel.height(), 695);
    EXPECT_GE(panel.width(), 219);
    EXPECT_LT(panel.right(), window_->MainList()->geometry().left());
    // The filtered list takes the main list's place when shown.
    QTest::mouseClick(window_->ShowSignedRadio(), Qt::LeftButton);
    ASSERT_TRUE(window_->FilteredList()->isVisible());
    EXPECT_EQ(window_->FilteredList()->geometry(), QRect(226, 39, 1425, 781));
    // Nothing below the progress bar falls outside the window.
    for (QWidget* below : {static_cast<QWidget*>(window_->StatusLabel()),
                           static_cast<QWidget*>(window_->CountdownLabel())}) {
        EXPECT_LE(below->geometry().bottom(), window_->height());
    }
}

TEST_F(DailyUseTest, StalledRadioAndFurtherSwitchesStayInTheirStripAndPanelWhenGrown) {
    OpenShown("A&\r\n");
    window_->resize(QueryWindow::kWidth + 300, QueryWindow::kHeight + 200);
    // The sixth radio keeps its place in the filter strip, which only widens.
    QRadioButton* stalled = window_->Results()->ShowStalledRadio();
    EXPECT_EQ(stalled->parentWidget(), window_->FilterGroup());
    EXPECT_NEAR(stalled->x(), 326, 3);
    EXPECT_NEAR(stalled->y(), 14, 3);
    EXPECT_LT(stalled->geometry().right(), window_->ShowAllRadio()->x());
    EXPECT_TRUE(window_->FilterGroup()->rect().contains(stalled->geometry()));
    // The further switches stay inside the settings panel.
    QWidget* area = window_->ExtraSettings()->Area();
    EXPECT_EQ(area->parentWidget(), window_->SettingsPanel());
    EXPECT_TRUE(window_->SettingsPanel()->rect().contains(area->geometry()));
}

TEST_F(DailyUseTest, SizePlaceAndDraggedColumnWidthsAreRemembered) {
    OpenShown("A&\r\n");
    window_->setGeometry(40, 50, 1500, 800);
    window_->MainList()->horizontalHeader()->resizeSection(kColumnWaybill, 230);
    EXPECT_EQ(window_->FilteredList()->columnWidth(kColumnWaybill), 230);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Ini("column_widths").isEmpty(); }, 5000));
    window_->Memory()->SaveNow();
    EXPECT_EQ(Ini("window_place"), QStringLiteral("40,50,1500,800,0"));
    EXPECT_EQ(Ini("column_widths").split(QChar(u','))[kColumnWaybill], QStringLiteral("230"));

    window_.reset();
    Open();
    EXPECT_EQ(window_->size(), QSize(1500, 800));
    EXPECT_EQ(window_->MainList()->columnWidth(kColumnWaybill), 230);
    EXPECT_EQ(window_->FilteredList()->columnWidth(kColumnWaybill), 230);

    // A stored size below the smallest one is raised to it.
    ASSERT_TRUE(files::IniFile::WriteKey(dir_.filePath(QStringLiteral("softset.ini")),
                                         "window_place", "window_place", "0,0,200,100,0"));
    window_.reset();
    Open();
    EXPECT_EQ(window_->size(), window_->minimumSize());

    // Stored on a larger screen (or at a smaller scale): back within this
    // screen, whole and on it.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(files::IniFile::WriteKey(dir_.filePath(QStringLiteral("softset.ini")),
                                         "window_place", "window_place", "1200,700,2600,1500,0"));
    window_.reset();
    Open();
    EXPECT_TRUE(room.contains(window_->geometry())) << window_->x() << "," << window_->y() << " "
                                                    << window_->width() << "x" << window_->height();
}

TEST_F(DailyUseTest, TheListNeverSlidesSidewaysAndHasNoHorizontalScrollbar) {
    std::string dat;
    for (int i = 0; i < 300; ++i) dat += "N" + std::to_string(i) + "&\r\n";
    OpenShown(dat);
    auto* list = window_->MainList();
    QTest::qWait(50);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    list->SelectRow(5);
    window_->AddRemark();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(list->columnViewportPosition(engine::kColumnNumber), 0);
    // The columns fill the list exactly.
    EXPECT_EQ(list->horizontalHeader()->length(), list->viewport()->width());
}

TEST_F(DailyUseTest, StatusLineCountsTheMainListAsRowsChange) {
    OpenShown("A&\r\nB&\r\nC&\r\nD&\r\n");
    EXPECT_EQ(
        StatusText(),
        QStringLiteral("共4单 · 已签收 0 · 派送中 0 · 在途 0 · 异常 0 · 查询失败 0 · 暂无轨迹 0 · 未查询 4"));
    auto& model = window_->MainList()->Model();
    const engine::TrackStatusTexts& status = engine::TrackStatus();
    model.SetCell(0, kColumnStatus, status.signedFor);
    model.SetCell(1, kColumnStatus, status.signedFor);
    model.SetCell(2, kColumnStatus, status.queryFailed);
    model.SetCell(3, kColumnStatus, status.outForDelivery);
    EXPECT_EQ(
        StatusText(),
        QStringLiteral("共4单 · 已签收 2 · 派送中 1 · 在途 0 · 异常 0 · 查询失败 1 · 暂无轨迹 0 · 未查询 0"));
    model.SetCell(3, kColumnStatus, status.inTransit);  // a later result replaces the status
    Select({0, 2});
    window_->DeleteSelectedRows();
    EXPECT_EQ(
        StatusText(),
        QStringLiteral("共2单 · 已签收 1 · 派送中 0 · 在途 1 · 异常 0 · 查询失败 0 · 暂无轨迹 0 · 未查询 0"));
    ASSERT_TRUE(window_->UndoDelete());
    EXPECT_EQ(
        StatusText(),
        QStringLiteral("共4单 · 已签收 2 · 派送中 0 · 在途 1 · 异常 0 · 查询失败 1 · 暂无轨迹 0 · 未查询 0"));
    // The filtered list is not what is counted; the line says how much of it shows.
    window_->ShowSignedRadio()->click();
    EXPECT_EQ(
        StatusText(),
        QStringLiteral(
            "显示 2 / 共4单 · 已签收 2 · 派送中 0 · 在途 1 · 异常 0 · 查询失败 1 · 暂无轨迹 0 · 未查询 0"));
    // The label holds the lead; each count is a button of its own.
    EXPECT_EQ(window_->StatusLabel()->text(), QStringLiteral("显示 2 / 共4单"));
    EXPECT_EQ(window_->Status()->FamilyButton(engine::StatusFamily::Signed)->text(),
              QStringLiteral("已签收 2"));
}

TEST_F(DailyUseTest, StopButtonStopsTheRunningBatchAndIsOnlyOnDuringARun) {
    g_release = false;
    OpenShown("A&\r\nB&\r\nC&\r\n");
    window_->Batch().SetWorkerRoutineForTesting(&HeldWorker);
    window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(1));
    EXPECT_FALSE(window_->StopButton()->isEnabled());
    Click(window_->StartButton());
    EXPECT_TRUE(window_->StopButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return StatusText().startsWith(QStringLiteral("正在查询 3/3 · 共3单")); }, 10000))
        << StatusText().toStdString();
    Click(window_->StopButton());
    EXPECT_FALSE(window_->Batch().IsRunning());
    EXPECT_FALSE(window_->StopButton()->isEnabled());
    EXPECT_FALSE(StatusText().contains(QStringLiteral("正在查询")));
    g_release = true;
    ASSERT_TRUE(
        QTest::qWaitFor([] { return engine::BatchRun::LiveThreadsForTesting() == 0; }, 10000));
    // A stopped run never ends with the run-end notice.
    for (const auto& notice : notices_) EXPECT_NE(notice.text, Gbk("单号查询完毕！"));
}

TEST_F(DailyUseTest, UndoBarCoversNoRowsAndNoScrollbar) {
    std::string dat;
    for (int i = 0; i < 100; ++i) dat += "N" + std::to_string(i) + "&\r\n";
    for (QSize size : {QSize(QueryWindow::kWidth, QueryWindow::kHeight), QSize(1700, 900)}) {
        if (!window_) OpenShown(dat);
        window_->resize(size);
        window_->MainList()->SelectRow(99);
        window_->DeleteSelectedRows();
        ASSERT_TRUE(window_->UndoBar()->isVisible());
        const QRect bar = window_->UndoBar()->geometry();
        EXPECT_FALSE(bar.intersects(window_->MainList()->geometry()));
        EXPECT_FALSE(bar.intersects(window_->ProgressBar()->geometry()));
        EXPECT_FALSE(bar.intersects(window_->StatusLabel()->geometry()));
        EXPECT_TRUE(window_->rect().contains(bar));
        ASSERT_TRUE(window_->UndoDelete());
    }
}

TEST_F(DailyUseTest, KeysFindFilterDeleteStartFocusAndLeaveTheFilter) {
    OpenShown("A1&\r\nB2&\r\nC3&\r\n");
    auto* list = window_->MainList();

    // Ctrl+F, then Enter in the find box finds.
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window_->FindBox()->hasFocus());
    QTest::keyClicks(window_->FindBox(), QStringLiteral("b2"));
    QTest::keyClick(window_->FindBox(), Qt::Key_Return);
    EXPECT_EQ(list->SelectedRow(), 1);
    EXPECT_TRUE(list->hasFocus());

    // Delete on the list deletes the selection; Delete in a text box does not.
    window_->FindBox()->setFocus();
    QTest::keyClick(window_->FindBox(), Qt::Key_Delete);
    EXPECT_EQ(Numbers().size(), 3u);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"A1", "C3"}));
    ASSERT_TRUE(window_->UndoDelete());

    // Enter in the keyword box filters; Esc goes back to the whole list.
    window_->KeywordBox()->clear();
    window_->KeywordBox()->setFocus();
    QTest::keyClick(window_->KeywordBox(), Qt::Key_Return);
    EXPECT_EQ(window_->VisibleList(), window_->FilteredList());
    QTest::keyClick(window_->KeywordBox(), Qt::Key_Escape);
    EXPECT_EQ(window_->VisibleList(), window_->MainList());

    // Ctrl+Enter and F5 run "查一下", also from the paste box.
    g_release = false;
    window_->Batch().SetWorkerRoutineForTesting(&HeldWorker);
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::ControlModifier}, std::pair{Qt::Key_F5, Qt::NoModifier}}) {
        window_->PasteBox()->setFocus();
        window_->PasteBox()->setPlainText(QStringLiteral("D4"));
        QTest::keyClick(window_->PasteBox(), key, modifiers);
        EXPECT_TRUE(window_->Batch().IsRunning()) << key;
        EXPECT_EQ(Numbers().back(), "D4");
        window_->StopQuery();
        EXPECT_TRUE(window_->PasteBox()->toPlainText().isEmpty());
    }
}

TEST_F(DailyUseTest, SeveralSelectedRowsAreCopiedDeletedWithOneUndoAndExported) {
    OpenShown("A&r1\r\nB&\r\nC&\r\nD&\r\nE&\r\n");
    auto* list = window_->MainList();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->SelectedRows().size(), 5u);

    Select({0, 2, 3});
    window_->CopySelectedNumber();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A\nC\nD"));

    window_->PrepareListMenu();
    EXPECT_TRUE(window_->ExportSelectedAction()->isVisible());
    const QString path = dir_.filePath(QStringLiteral("selected.csv"));
    ASSERT_TRUE(window_->ExportSelectedRows(path));
    const std::string csv = files::ReadFileBytes(path);
    EXPECT_NE(csv.find("\"A\""), std::string::npos);
    EXPECT_NE(csv.find("\"D\""), std::string::npos);
    EXPECT_EQ(csv.find("\"B\""), std::string::npos);
    EXPECT_EQ(csv.find("\"E\""), std::string::npos);

    window_->DeleteSelectedRows();
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"B", "E"}));
    EXPECT_EQ(Column(engine::kColumnNumber), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Dat(), "B&\r\nE&\r\n");
    ASSERT_TRUE(window_->UndoDelete());
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(Column(engine::kColumnRemark)[0], "r1");
    EXPECT_FALSE(window_->UndoDelete());

    // One row selected: no export of the selection offered.
    Select({1});
    window_->PrepareListMenu();
    EXPECT_FALSE(window_->ExportSelectedAction()->isVisible());
}

TEST_F(DailyUseTest, FindAgainGoesToTheNextMatchAndWraps) {
    OpenShown("YT1&\r\nzz&\r\nyt1&\r\nYT10&\r\n");
    auto* list = window_->MainList();
    window_->FindBox()->setText(QStringLiteral("yt1"));
    std::vector<int> found;
    for (int press = 0; press < 3; ++press) {
        Click(window_->FindButton());
        found.push_back(list->SelectedRow());
    }
    // Exact matches only while there are any: YT10 is not one.
    EXPECT_EQ(found, (std::vector<int>{0, 2, 0}));
    // Only a part matches: every row holding it, in turn.
    window_->FindBox()->setText(QStringLiteral("T1"));
    found.clear();
    for (int press = 0; press < 4; ++press) {
        Click(window_->FindButton());
        found.push_back(list->SelectedRow());
    }
    EXPECT_EQ(found, (std::vector<int>{0, 2, 3, 0}));
}

TEST_F(DailyUseTest, RunEndNoticeKeepsClearOfTheArrivalPopup) {
    OpenShown("A&\r\n");
    ArrivalPopup* popup = window_->Popup();
    popup->show();
    toolkit::ShowBalloon(Gbk("软件提示："), Gbk("单号查询完毕！"), 1);
    ASSERT_EQ(toolkit::BalloonNotifier::Instance().LastRoute(),
              toolkit::BalloonNotifier::Route::OwnPopup);
    toolkit::NoticePopup* notice = toolkit::BalloonNotifier::Instance().OwnPopup();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->frameGeometry().intersects(popup->frameGeometry()));
    popup->hide();
    notice->hide();

    // A window that fills the screen, as on a small laptop: the notice keeps
    // off the status line and the carrier drop-down and buttons beside it.
    window_->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    QCoreApplication::processEvents();
    toolkit::ShowBalloon(Gbk("软件提示："), Gbk("单号查询完毕！"), 1);
    ASSERT_TRUE(notice->isVisible());
    const std::vector<QRect> statusRow = window_->StatusRowAreas();
    ASSERT_GE(statusRow.size(), 4u);
    for (const QRect& area : statusRow) {
        EXPECT_FALSE(notice->frameGeometry().intersects(area)) << area.x() << "," << area.y();
    }
    notice->hide();
}

TEST_F(DailyUseTest, CountdownLabelSaysAutoQueryIsOffOnceUnticked) {
    OpenShown("A&\r\n");
    window_->SettingsPanel()->show();
    window_->AutoQueryMinutesBox()->setText(QStringLiteral("5"));
    QTest::mouseClick(window_->AutoQueryCheck(), Qt::LeftButton);
    ASSERT_TRUE(window_->AutoQueryCheck()->isChecked());
    QTest::mouseClick(window_->AutoQueryCheck(), Qt::LeftButton);
    EXPECT_EQ(window_->CountdownLabel()->text(), QStringLiteral("自动查询已关闭"));
}

}  // namespace
}  // namespace quillo::ui
