// Start-up order and Shutdown, with the process end caught.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "engine/batch_run.h"
#include "query_window/arrival_popup.h"
#include "query_window/query_window.h"
#include "shell/start_window.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/file_bytes.h"

namespace quillo::ui {
namespace {

std::atomic<bool> g_release{false};
void HeldWorker(engine::QueryHost&, const engine::ServiceSettings&, int,
                engine::PermitRelease release) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    release();
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        toolkit::BalloonNotifier::Instance().SetDesktopNotificationsEnabled(false);
        shell_ = std::make_unique<Shell>(dir_.path());
        shell_->SetEndProcessForTesting([this](int code) { exitCodes_.push_back(code); });
    }
    void TearDown() override {
        g_release = true;
        // The run's threads call into the window: wait while serving events.
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return engine::BatchRun::LiveThreadsForTesting() == 0; }, 60000));
        shell_.reset();
    }
    std::string Dat() const { return toolkit::ReadFileBytes(dir_.filePath(QStringLiteral("dat.dat"))); }

    QTemporaryDir dir_;
    std::unique_ptr<Shell> shell_;
    std::vector<int> exitCodes_;
};

TEST_F(ShellTest, StartUpShowsOnlyTheQueryWindow) {
    ASSERT_TRUE(toolkit::WriteFileAtomically(dir_.filePath(QStringLiteral("dat.dat")), "A&r\r\n"));
    shell_->Start();
    EXPECT_EQ(Shell::Current(), shell_.get());
    QueryWindow& window = shell_->Window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(shell_->Host().isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillo快递批量查询助手v1.1"));
    EXPECT_EQ(window.size(), QSize(1358, 671));
    EXPECT_EQ(window.InterfaceSelector()->currentText(), QStringLiteral("接口一"));
    EXPECT_FALSE(window.InterfaceSelector()->isVisible());
    ASSERT_NE(window.Popup(), nullptr);
    EXPECT_FALSE(window.Popup()->isVisible());
    EXPECT_EQ(window.MainList()->Model().RowCount(), 1);
    EXPECT_FALSE(window.SettingsPanel()->isVisible());
    EXPECT_FALSE(window.FilteredList()->isVisible());
    QStringList items;
    for (QAction* action : shell_->Host().TrayMenu()->actions()) items << action->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("显示隐藏Shift+Z"), QStringLiteral("查询窗口Shift+X"),
                                  QStringLiteral("程序设置Shift+C"), QStringLiteral("退出软件")}));
}

TEST_F(ShellTest, TrayMenuItemsActOnTheWindow) {
    shell_->Start();
    QueryWindow& window = shell_->Window();
    const QList<QAction*> items = shell_->Host().TrayMenu()->actions();
    items[0]->trigger();
    EXPECT_FALSE(window.isVisible());
    items[0]->trigger();
    EXPECT_TRUE(window.isVisible());
    items[1]->trigger();
    EXPECT_TRUE(window.isVisible());
    items[0]->trigger();
    items[2]->trigger();  // settings panel on a hidden window: both shown
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.SettingsPanel()->isVisible());
    items[2]->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.SettingsPanel()->isVisible());
}

TEST_F(ShellTest, CloseBoxSavesStopsTheRunAndEndsWithZero) {
    shell_->Start();
    QueryWindow& window = shell_->Window();
    g_release = false;
    window.Batch().SetWorkerRoutineForTesting(&HeldWorker);
    window.Batch().SetStartSpacingForTesting(std::chrono::milliseconds(1));
    window.PasteBox()->setPlainText(QStringLiteral("YT1\nYT2"));
    QTest::mouseClick(window.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(window.Batch().IsRunning());
    // Later saves must show in the file: empty it behind the window's back.
    ASSERT_TRUE(toolkit::WriteFileAtomically(dir_.filePath(QStringLiteral("dat.dat")), ""));

    window.close();
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
    EXPECT_EQ(Dat(), "YT1&\r\nYT2&\r\n");
    EXPECT_FALSE(window.Batch().IsRunning());
    EXPECT_TRUE(window.isVisible());  // the close request itself is never granted
}

TEST_F(ShellTest, TrayQuitWhileHiddenSavesTheSame) {
    shell_->Start();
    QueryWindow& window = shell_->Window();
    window.hide();
    shell_->Host().TrayMenu()->actions()[3]->trigger();
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
    EXPECT_EQ(Dat(), "");  // an empty table writes an empty file
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("dat.dat"))));
}

}  // namespace
}  // namespace quillo::ui
