// Start-up order and Shutdown, with the process end caught.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "engine/batch_run.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "query_window/arrival_popup.h"
#include "query_window/query_window.h"
#include "shell/hotkey_bindings.h"
#include "shell/start_window.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/global_hotkeys.h"
#include "toolkit/tray_icon.h"

namespace quillo::ui {
namespace {

std::atomic<bool> g_release{false};
engine::RowOutcome HeldWorker(engine::QueryHost&, const engine::ServiceSettings&, int,
                              engine::PermitRelease release) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    release();
    return {};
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
    std::string Dat() const {
        return files::ReadFileBytes(dir_.filePath(QStringLiteral("dat.dat")));
    }

    QTemporaryDir dir_;
    std::unique_ptr<Shell> shell_;
    std::vector<int> exitCodes_;
};

TEST_F(ShellTest, StartUpShowsOnlyTheQueryWindow) {
    ASSERT_TRUE(files::WriteFileAtomically(dir_.filePath(QStringLiteral("dat.dat")), "A&r\r\n"));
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
    ASSERT_TRUE(files::WriteFileAtomically(dir_.filePath(QStringLiteral("dat.dat")), ""));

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

namespace quillo::ui {
namespace {

TEST_F(ShellTest, TrayLeftClickShowsOrHidesTheQueryWindow) {
    shell_->Start();
    QueryWindow& window = shell_->Window();
    QSystemTrayIcon& icon = shell_->Host().Tray()->Icon();
    emit icon.activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window.isVisible());
    emit icon.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    // Other buttons do not toggle (the menu is on the right button).
    emit icon.activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ShellTest, HotkeyCombinationsTypeIntoOurOwnTextBoxesInsteadOfActing) {
    shell_->Start();
    QueryWindow& window = shell_->Window();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const HotkeyCombination shiftZ{toolkit::kModShift, 'Z'};
    const HotkeyCombination shiftC{toolkit::kModShift, 'C'};

    window.PasteBox()->setFocus();
    QTest::keyClick(window.PasteBox(), Qt::Key_A);
    EXPECT_TRUE(HotkeyBindings::TypeIntoFocusedTextBox(shiftZ));
    QTest::keyClick(window.PasteBox(), Qt::Key_B);
    EXPECT_EQ(window.PasteBox()->toPlainText(), QStringLiteral("aZb"));
    EXPECT_TRUE(window.isVisible());

    window.SettingsPanel()->show();
    window.AutoQueryMinutesBox()->clear();
    window.AutoQueryMinutesBox()->setFocus();
    EXPECT_TRUE(HotkeyBindings::TypeIntoFocusedTextBox(shiftC));
    EXPECT_EQ(window.AutoQueryMinutesBox()->text(), QStringLiteral("C"));
    window.SettingsPanel()->hide();

    // Focus on the list (no text box): the hotkey acts.
    window.MainList()->setFocus();
    EXPECT_FALSE(HotkeyBindings::TypeIntoFocusedTextBox(shiftZ));
}

TEST_F(ShellTest, GlobalHotkeysSwitchIsTickedByDefaultAndKeptInTheSettings) {
    shell_->Start();
    QCheckBox* box = shell_->Hotkeys()->Switch();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("全局热键（Shift+Z/X/C）"));
    EXPECT_TRUE(box->isChecked());
    shell_->Window().SettingsPanel()->show();
    box->click();
    EXPECT_EQ(files::IniFile::ReadKey(dir_.filePath(QStringLiteral("softset.ini")),
                                      "global_hotkeys", "global_hotkeys"),
              "0");
    // Without an X server nothing is held, so no notice about a taken combination.
    box->click();
    EXPECT_TRUE(box->isChecked());
}

TEST_F(ShellTest, HotkeyCombinationsAreReadFromTheSettings) {
    ASSERT_TRUE(files::IniFile::WriteKey(dir_.filePath(QStringLiteral("softset.ini")),
                                         "hotkey_show_hide", "hotkey_show_hide", "Ctrl+Shift+Z"));
    ASSERT_TRUE(files::IniFile::WriteKey(dir_.filePath(QStringLiteral("softset.ini")),
                                         "hotkey_settings", "hotkey_settings", "nonsense"));
    shell_->Start();
    const HotkeyBindings& hotkeys = *shell_->Hotkeys();
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(0)), QStringLiteral("Ctrl+Shift+Z"));
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(1)), QStringLiteral("Shift+X"));
    // A text that names no combination keeps the usual one.
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(2)), QStringLiteral("Shift+C"));
}

TEST(HotkeyParseTest, CombinationTexts) {
    struct Case {
        const char* text;
        const char* described;  // nullptr: not a combination
    };
    for (const Case& c : {Case{"Shift+Z", "Shift+Z"}, Case{" ctrl + shift + z ", "Ctrl+Shift+Z"},
                          Case{"Alt+F5", "Alt+F5"}, Case{"Win+Space", "Win+Space"},
                          Case{"Control+7", "Ctrl+7"}, Case{"Shift+F13", nullptr},
                          Case{"Hyper+Z", nullptr}, Case{"Shift+", nullptr}, Case{"", nullptr},
                          Case{"Shift+ZZ", nullptr}}) {
        const auto parsed = HotkeyBindings::Parse(c.text);
        if (c.described == nullptr) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        } else {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(HotkeyBindings::Describe(*parsed), QString::fromLatin1(c.described)) << c.text;
        }
    }
}

}  // namespace
}  // namespace quillo::ui
