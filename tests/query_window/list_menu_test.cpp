// The list's context menu: its entries per list, and the six actions.
#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <atomic>

#include "query_window_fixture.h"

namespace quillo::ui {
namespace {

using ListMenuTest = QueryWindowFixture;

QStringList VisibleEntries(QMenu* menu) {
    QStringList entries;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible()) continue;
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return entries;
}

void RightClick(toolkit::WaybillListView* list) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            list->viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(list->viewport(), &event);
}

TEST_F(ListMenuTest, MainListShowsItsEntriesFilteredListNoDeletes) {
    WriteDat("A&\r\n");
    Open();
    window_->show();
    RightClick(window_->MainList());
    QMenu* menu = window_->ListMenu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000));
    const QStringList all = {QStringLiteral("&C  复制运单号"),
                             QStringLiteral("复制查询结果"),
                             QStringLiteral("复制客户回复"),
                             QStringLiteral("-"),
                             QStringLiteral("&X  导入运单号"),
                             QStringLiteral("-"),
                             QStringLiteral("&A  导出数据"),
                             QStringLiteral("-"),
                             QStringLiteral("&Q  删除全部"),
                             QStringLiteral("-"),
                             QStringLiteral("&Z  删除"),
                             QStringLiteral("-"),
                             QStringLiteral("&B 添加备注"),
                             QStringLiteral("-"),
                             QStringLiteral("重新查询选中"),
                             QStringLiteral("只查失败的")};
    EXPECT_EQ(VisibleEntries(menu), all);
    EXPECT_TRUE(window_->DeleteAction()->isEnabled());
    menu->hide();

    window_->MainList()->hide();
    window_->FilteredList()->show();
    RightClick(window_->FilteredList());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000));
    // The separators stay; Qt collapses none of them here.
    EXPECT_EQ(VisibleEntries(menu).filter(QStringLiteral("删除")), QStringList());
    EXPECT_FALSE(window_->DeleteAction()->isEnabled());
    EXPECT_FALSE(window_->DeleteAllAction()->isEnabled());
    EXPECT_TRUE(window_->CopyAction()->isEnabled());
    menu->hide();
}

TEST_F(ListMenuTest, DeleteRenumbersSavesAndCanBeUndone) {
    WriteDat("A&ra\r\nB&rb\r\nC&rc\r\n");
    Open();
    window_->MainList()->Model().SetRowColour(1, engine::kColourBlue, engine::kColourDefault);
    window_->MainList()->Model().SetRowColour(2, engine::kColourRed, engine::kColourDefault);
    window_->MainList()->SelectRow(1);
    window_->DeleteAction()->trigger();
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(Column(engine::kColumnNumber), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Dat(), "A&ra\r\nC&rc\r\n");
    // The colour goes with its row.
    EXPECT_EQ(window_->MainList()->Model().Colours()->Get(1)->text, engine::kColourRed);
    EXPECT_TRUE(window_->UndoBar()->isVisibleTo(window_.get()));

    Click(window_->UndoButton());
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Column(engine::kColumnNumber), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Dat(), "A&ra\r\nB&rb\r\nC&rc\r\n");
    EXPECT_EQ(window_->MainList()->Model().Colours()->Get(1)->text, engine::kColourBlue);
    EXPECT_FALSE(window_->UndoBar()->isVisibleTo(window_.get()));

    window_->DeleteAllAction()->trigger();
    EXPECT_TRUE(Numbers().empty());
    EXPECT_EQ(Dat(), "");
    EXPECT_TRUE(window_->UndoDelete());
    EXPECT_EQ(Numbers().size(), 3u);
    EXPECT_EQ(Dat(), "A&ra\r\nB&rb\r\nC&rc\r\n");
    EXPECT_FALSE(window_->UndoDelete());
}

engine::RowOutcome SlowWorker(engine::QueryHost&, const engine::ServiceSettings&, int,
                              engine::PermitRelease release);
std::atomic<bool> g_releaseWorkers{false};
engine::RowOutcome SlowWorker(engine::QueryHost&, const engine::ServiceSettings&, int,
                              engine::PermitRelease release) {
    while (!g_releaseWorkers) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    release();
    return {};
}

TEST_F(ListMenuTest, NothingIsDeletedWhileARunIsActive) {
    WriteDat("A&\r\nB&\r\n");
    Open();
    g_releaseWorkers = false;
    window_->Batch().SetWorkerRoutineForTesting(&SlowWorker);
    window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(1));
    Click(window_->StartButton());
    ASSERT_TRUE(window_->Batch().IsRunning());
    window_->PrepareListMenu();
    EXPECT_TRUE(window_->DeleteAction()->isVisible());
    EXPECT_FALSE(window_->DeleteAction()->isEnabled());
    EXPECT_FALSE(window_->DeleteAllAction()->isEnabled());
    window_->MainList()->SelectRow(0);
    window_->DeleteSelectedRow();
    window_->DeleteAllRows();
    EXPECT_EQ(Numbers().size(), 2u);
    g_releaseWorkers = true;
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->Batch().RowsInUse(); }, 60000));
    window_->PrepareListMenu();
    EXPECT_TRUE(window_->DeleteAction()->isEnabled());
}

TEST_F(ListMenuTest, CopyPutsTheSelectedNumberOnTheClipboard) {
    WriteDat("\xCB\xB3SF1&\r\nX&\r\n");  // 顺SF1
    Open();
    window_->MainList()->SelectRow(0);
    window_->CopyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("顺SF1"));
}

TEST_F(ListMenuTest, RemarkIsCleanedSavedAndReloaded) {
    WriteDat("A&\r\nB&\r\n");
    Open();
    window_->show();
    window_->MainList()->SelectRow(1);
    window_->RemarkAction()->trigger();
    auto* editor = window_->MainList()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("急件&明天\n到"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor commits from a queued call.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Column(engine::kColumnRemark)[1].empty(); }, 10000));
    EXPECT_EQ(Column(engine::kColumnRemark)[1], Gbk("急件明天到"));
    EXPECT_EQ(Dat(), "A&\r\nB&" + Gbk("急件明天到") + "\r\n");
    window_.reset();
    Open();
    EXPECT_EQ(Column(engine::kColumnRemark)[1], Gbk("急件明天到"));
}

TEST_F(ListMenuTest, ImportTakesUtf8OrGbkFilesOneNumberPerLine) {
    WriteDat("A&\r\n");
    Open();
    const QString utf8 = dir_.filePath(QStringLiteral("utf8.txt"));
    const QString gbk = dir_.filePath(QStringLiteral("gbk.txt"));
    // 顺2 in UTF-8, 顺3 in GBK: Chinese in a number cell is no number.
    ASSERT_TRUE(files::WriteFileAtomically(utf8, "SF 1\n\n\xE9\xA1\xBA" "2\r\n"));
    ASSERT_TRUE(files::WriteFileAtomically(gbk, "\xCB\xB3" "3\r\nYT4"));
    ASSERT_TRUE(Import(utf8));
    EXPECT_EQ(LastNoticeText(), Gbk("新增1个单号；未添加1行（不是运单号）：顺2"));
    ASSERT_TRUE(Import(gbk));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"A", "SF1", "YT4"}));
    EXPECT_EQ(Dat(), "A&\r\nSF1&\r\nYT4&\r\n");
    EXPECT_EQ(LastNoticeText(), Gbk("新增1个单号；未添加1行（不是运单号）：顺3"));
    EXPECT_EQ(notices_.back().kind, 3);
    ASSERT_TRUE(Import(dir_.filePath(QStringLiteral("none.txt"))));
    EXPECT_EQ(LastNoticeText(), Gbk("导入失败：无法读取该文件"));
    EXPECT_EQ(notices_.back().kind, 3);
}

TEST_F(ListMenuTest, ExportWritesGbkCsvOfTheVisibleList) {
    WriteDat("YT1&a\"b\r\n=1+1&\r\n");
    Open();
    window_->MainList()->Model().SetCell(0, engine::kColumnStatus, Gbk("已签收"));
    const QString path = dir_.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(window_->ExportVisibleList(path));
    const std::string header = Gbk(
        "\"序号\",\"运单号\",\"快递公司\",\"发件时间\",\"发件记录\",\"最后扫描时间\","
        "\"最后记录\",\"最后状态\",\"备注\",\"走件流程\"\r\n");
    EXPECT_EQ(files::ReadFileBytes(path),
              header + "\"1\",\"YT1\",\"\",\"\",\"\",\"\",\"\",\"" + Gbk("已签收") +
                  "\",\"a\"\"b\",\"\"\r\n\"2\",\"'=1+1\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
}

}  // namespace
}  // namespace quillo::ui
