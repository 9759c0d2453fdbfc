// Start-up order and Shutdown, with the process end caught.
#include "shell/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "engine/batch_run.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "query_window/overview/overview_filters.h"
#include "query_window/overview/statistics_window.h"
#include "query_window/popups/arrival_popup.h"
#include "query_window/run/auto_query_settings.h"
#include "query_window/window/query_window.h"
#include "shell/hotkey_bindings.h"
#include "shell/start_window.h"
#include "toolkit/autostart_entry.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/global_hotkeys.h"
#include "toolkit/qt_text.h"
#include "toolkit/stay_on_top.h"
#include "toolkit/tray_icon.h"
#include "toolkit/waybill_list_view.h"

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
        EXPECT_TRUE(
            QTest::qWaitFor([] { return engine::BatchRun::LiveThreadsForTesting() == 0; }, 60000));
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
    EXPECT_EQ(window.size(), QSize(1358, 671));  // a screen with room for it
    EXPECT_EQ(window.InterfaceSelector()->currentText(), QStringLiteral("接口一"));
    EXPECT_FALSE(window.InterfaceSelector()->isVisible());
    ASSERT_NE(window.Popup(), nullptr);
    EXPECT_FALSE(window.Popup()->isVisible());
    EXPECT_EQ(window.MainList()->Model().RowCount(), 1);
    EXPECT_FALSE(window.SettingsPanel()->isVisible());
    EXPECT_FALSE(window.FilteredList()->isVisible());
    QStringList items;
    for (QAction* action : shell_->Host().TrayMenu()->actions()) items << action->text();
    // Without an X server no hotkey is bound: the items name none.
    EXPECT_EQ(items, (QStringList{QStringLiteral("显示隐藏"), QStringLiteral("查询窗口"),
                                  QStringLiteral("程序设置"), QStringLiteral("统计"),
                                  QStringLiteral("退出软件")}));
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
    window.hide();
    items[3]->trigger();  // 统计: the window and its statistics
    EXPECT_TRUE(window.isVisible());
    ASSERT_NE(window.Overview()->Statistics(), nullptr);
    EXPECT_TRUE(window.Overview()->Statistics()->isVisible());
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
    shell_->Host().TrayMenu()->actions().last()->trigger();  // 退出软件
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
    EXPECT_EQ(Dat(), "");  // an empty table writes an empty file
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("dat.dat"))));
}

}  // namespace
}  // namespace quillo::ui

namespace quillo::ui {
namespace {

TEST_F(ShellTest, TrayLeftClickHidesOnlyTheWindowInFrontAndShowsItOtherwise) {
    shell_->Start();
    QueryWindow& window = shell_->Window();
    QSystemTrayIcon& icon = shell_->Host().Tray()->Icon();
    QWidget other;
    other.resize(200, 100);
    other.show();
    const auto activate = [](QWidget& widget) {
        widget.activateWindow();
        return QTest::qWaitForWindowActive(&widget);
    };
    ASSERT_TRUE(activate(window));
    // In front: hidden.
    emit icon.activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window.isVisible());
    // Hidden: shown in front.
    emit icon.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // Covered by another window (not active): brought to the front, not hidden.
    ASSERT_TRUE(activate(other));
    emit icon.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // Minimised: restored, not hidden.
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }));
    emit icon.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    // Other buttons do nothing (the menu is on the right button).
    emit icon.activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window.isVisible());
}

// A second start, Shift+X and the tray item "查询窗口" bring the window back
// from the taskbar and from behind other windows; a maximised one stays so.
TEST_F(ShellTest, ShowingTheWindowRestoresRaisesAndActivatesIt) {
    shell_->Start();
    QueryWindow& window = shell_->Window();
    QAction* showItem = nullptr;
    for (QAction* action : shell_->Host().TrayMenu()->actions()) {
        if (action->text().startsWith(QStringLiteral("查询窗口"))) showItem = action;
    }
    ASSERT_NE(showItem, nullptr);
    QWidget other;
    other.resize(200, 100);
    other.show();
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"second start", [this] { shell_->ShowQueryWindow(); }},
        {"tray item", [showItem] { showItem->trigger(); }},
    };
    for (const auto& [way, show] : ways) {
        SCOPED_TRACE(way);
        for (const bool maximised : {false, true}) {
            window.setWindowState(maximised ? Qt::WindowMaximized : Qt::WindowNoState);
            window.showMinimized();
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }));
            show();
            EXPECT_FALSE(window.isMinimized());
            EXPECT_EQ(window.isMaximized(), maximised);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));

            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            show();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        }
    }
    window.setWindowState(Qt::WindowNoState);
}

// Without the folder's lock nothing of the folder is written: not the list,
// not a setting, not the window's place; the user is told.
TEST_F(ShellTest, WithoutTheLockNeitherTheListNorTheSettingsAreWritten) {
    const QString dat = dir_.filePath(QStringLiteral("dat.dat"));
    const QString ini = dir_.filePath(QStringLiteral("softset.ini"));
    ASSERT_TRUE(files::WriteFileAtomically(dat, "A&r\r\n"));
    ASSERT_TRUE(files::WriteFileAtomically(ini, "[pjtx]\r\npjtx=0\r\n"));
    std::vector<std::string> errors;
    toolkit::BalloonNotifier::Instance().SetObserverForTesting(
        [&errors](const toolkit::BalloonNotice& notice) {
            if (notice.kind == 3) errors.push_back(notice.text);
        });
    shell_->RefuseWrites(QStringLiteral("No locks available"));
    shell_->Start();
    QueryWindow& window = shell_->Window();
    EXPECT_EQ(window.MainList()->Model().RowCount(), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(toolkit::FromGbk(errors[0]).indexOf(QStringLiteral("No locks available")), -1);
    window.PasteBox()->setPlainText(QStringLiteral("YT1234567890123\nYT1234567890124"));
    window.AddPastedNumbers();
    EXPECT_EQ(window.MainList()->Model().RowCount(), 3);
    window.ArrivalCheck()->click();
    EXPECT_TRUE(window.ArrivalCheck()->isChecked());
    window.resize(1500, 800);
    EXPECT_FALSE(window.SaveNumberList());
    shell_->Shutdown();
    EXPECT_EQ(files::ReadFileBytes(dat), "A&r\r\n");
    EXPECT_EQ(files::ReadFileBytes(ini), "[pjtx]\r\npjtx=0\r\n");
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
    toolkit::BalloonNotifier::Instance().SetObserverForTesting({});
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

    // A combination that types no character acts even from the paste box
    // (where the caret is after start-up), and leaves the box alone.
    window.PasteBox()->setFocus();
    for (const HotkeyCombination& acting :
         {HotkeyCombination{toolkit::kModControl | toolkit::kModAlt, 'Z'},
          HotkeyCombination{toolkit::kModControl | toolkit::kModShift, 'Z'},
          HotkeyCombination{toolkit::kModWin, 'C'}, HotkeyCombination{0, 0x70}}) {
        EXPECT_FALSE(HotkeyBindings::TypeIntoFocusedTextBox(acting))
            << HotkeyBindings::Describe(acting).toStdString();
    }
    EXPECT_EQ(window.PasteBox()->toPlainText(), QStringLiteral("aZb"));

    // Focus on the list (no text box): the hotkey acts.
    window.MainList()->setFocus();
    EXPECT_FALSE(HotkeyBindings::TypeIntoFocusedTextBox(shiftZ));
}

TEST_F(ShellTest, GlobalHotkeysSwitchIsTickedByDefaultAndKeptInTheSettings) {
    shell_->Start();
    QCheckBox* box = shell_->Hotkeys()->Switch();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("全局热键"));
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

// No section of the settings panel, the hotkey rows included, is wider than
// the panel shows: the panel scrolls up and down only, so a wider section
// was cut at the right (its texts, the stalled hours' arrows, the fields).
TEST_F(ShellTest, SettingsSectionsAreNoWiderThanThePanel) {
    shell_->Start();
    QueryWindow& window = shell_->Window();
    window.SettingsPanel()->show();
    QCoreApplication::processEvents();
    auto* scroll = window.SettingsPanel()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    auto* service = window.SettingsPanel()->findChild<QComboBox*>(QStringLiteral("service_kind"));
    ASSERT_NE(service, nullptr);
    // Each tracking service shows fields of its own.
    for (int kind = 0; kind < service->count(); ++kind) {
        service->setCurrentIndex(kind);
        QCoreApplication::processEvents();
        for (QGroupBox* section : window.SettingsPanel()->findChildren<QGroupBox*>()) {
            if (!section->isVisibleTo(window.SettingsPanel())) continue;
            EXPECT_LE(section->minimumSizeHint().width(), scroll->viewport()->width())
                << section->objectName().toStdString() << " " << kind;
        }
    }
}

// Turning the wheel over the panel scrolls it; a drop-down or number box
// under the pointer changes only once it has the focus (a wheel turn used to
// switch the tracking service while scrolling past it).
TEST_F(ShellTest, TheWheelScrollsTheSettingsPanelPastItsDropDowns) {
    shell_->Start();
    QueryWindow& window = shell_->Window();
    window.SettingsPanel()->show();
    QCoreApplication::processEvents();
    auto* scroll = window.SettingsPanel()->findChild<QScrollArea*>();
    auto* service = window.SettingsPanel()->findChild<QComboBox*>(QStringLiteral("service_kind"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(service, nullptr);
    const int kind = service->currentIndex();
    scroll->verticalScrollBar()->setValue(0);
    const auto turn = [](QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget, &wheel);
    };
    for (int i = 0; i < 3; ++i) turn(service);
    EXPECT_EQ(service->currentIndex(), kind);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    // With the focus, the wheel works the drop-down as usual.
    service->setFocus();
    turn(service);
    EXPECT_NE(service->currentIndex(), kind);
}

TEST_F(ShellTest, HotkeyCombinationsAreReadFromTheSettings) {
    const QString ini = dir_.filePath(QStringLiteral("softset.ini"));
    ASSERT_TRUE(
        files::IniFile::WriteKey(ini, "hotkey_show_hide", "hotkey_show_hide", "Ctrl+Shift+Z"));
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "hotkey_settings", "hotkey_settings", "nonsense"));
    shell_->Start();
    const HotkeyBindings& hotkeys = *shell_->Hotkeys();
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(0)), QStringLiteral("Ctrl+Shift+Z"));
    // The defaults are combinations ordinary typing never produces.
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(1)), QStringLiteral("Ctrl+Alt+X"));
    // A text that names no combination keeps the usual one.
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(2)), QStringLiteral("Ctrl+Alt+C"));
    // The capture fields show them.
    EXPECT_EQ(hotkeys.CaptureField(0)->keySequence(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(hotkeys.CaptureField(1)->keySequence(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X));
}

TEST_F(ShellTest, SettingsFileCannotSetACombinationThatTakesTyping) {
    const QString ini = dir_.filePath(QStringLiteral("softset.ini"));
    // A bare letter, another action's classic key, a duplicate: each falls
    // back to its default. The classic key of its own action is kept.
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "hotkey_show_hide", "hotkey_show_hide", "Z"));
    ASSERT_TRUE(
        files::IniFile::WriteKey(ini, "hotkey_query_window", "hotkey_query_window", "Shift+X"));
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "hotkey_settings", "hotkey_settings", "Shift+X"));
    shell_->Start();
    const HotkeyBindings& hotkeys = *shell_->Hotkeys();
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(0)), QStringLiteral("Ctrl+Alt+Z"));
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(1)), QStringLiteral("Shift+X"));
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(2)), QStringLiteral("Ctrl+Alt+C"));
}

TEST_F(ShellTest, RebindingRefusesTypingKeysAndDuplicatesAndStoresTheRest) {
    shell_->Start();
    HotkeyBindings& hotkeys = *shell_->Hotkeys();
    const QString ini = dir_.filePath(QStringLiteral("softset.ini"));
    struct Case {
        HotkeyCombination combination;
        bool taken;
    };
    using toolkit::kModAlt;
    using toolkit::kModControl;
    using toolkit::kModShift;
    using toolkit::kModWin;
    for (const Case& c : {
             Case{{kModShift, 'Q'}, false},               // a capital letter
             Case{{0, '7'}, false},                       // a digit
             Case{{kModShift, ' '}, false},               // Shift+Space
             Case{{kModControl | kModAlt, 'X'}, false},   // the next action's
             Case{{0, 0x70 + 4}, true},                   // F5 alone types nothing
             Case{{kModWin, 'Q'}, true},                  // Super+Q
             Case{{kModControl | kModShift, '1'}, true},  // Ctrl+Shift+1
         }) {
        const QString refused = hotkeys.Rebind(0, c.combination);
        EXPECT_EQ(refused.isEmpty(), c.taken)
            << HotkeyBindings::Describe(c.combination).toStdString();
        if (c.taken) {
            EXPECT_EQ(hotkeys.Combination(0), c.combination);
            EXPECT_EQ(files::IniFile::ReadKey(ini, "hotkey_show_hide", "hotkey_show_hide"),
                      HotkeyBindings::Describe(c.combination).toStdString());
        } else {
            EXPECT_NE(hotkeys.Combination(0), c.combination);
        }
    }
    // A combination from the capture field: a key that cannot be a hotkey.
    EXPECT_FALSE(HotkeyBindings::FromKeySequence(QKeySequence(Qt::CTRL | Qt::Key_Tab)));
    EXPECT_EQ(HotkeyBindings::FromKeySequence(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q)),
              (HotkeyCombination{kModControl | kModAlt, 'Q'}));

    // The classic keys are one click away, and the defaults another.
    hotkeys.ClassicButton()->click();
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(2)), QStringLiteral("Shift+C"));
    EXPECT_EQ(files::IniFile::ReadKey(ini, "hotkey_settings", "hotkey_settings"), "Shift+C");
    hotkeys.DefaultButton()->click();
    EXPECT_EQ(HotkeyBindings::Describe(hotkeys.Combination(0)), QStringLiteral("Ctrl+Alt+Z"));
}

TEST(HotkeyParseTest, CombinationTexts) {
    struct Case {
        const char* text;
        const char* described;  // nullptr: not a combination
    };
    for (const Case& c :
         {Case{"Shift+Z", "Shift+Z"}, Case{" ctrl + shift + z ", "Ctrl+Shift+Z"},
          Case{"Alt+F5", "Alt+F5"}, Case{"Win+Space", "Win+Space"}, Case{"Control+7", "Ctrl+7"},
          Case{"Shift+F13", nullptr}, Case{"Hyper+Z", nullptr}, Case{"Shift+", nullptr},
          Case{"", nullptr}, Case{"Shift+ZZ", nullptr}}) {
        const auto parsed = HotkeyBindings::Parse(c.text);
        if (c.described == nullptr) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        } else {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(HotkeyBindings::Describe(*parsed), QString::fromLatin1(c.described))
                << c.text;
        }
    }
}

}  // namespace
}  // namespace quillo::ui

namespace quillo::ui {
namespace {

// Each tick box and radio button of the window and its settings panel takes
// effect however it changes state; here through the actions a screen reader
// uses: "toggle" (which emits no clicked()) and "press".
TEST_F(ShellTest, EveryControlAScreenReaderReachesHasAChineseName) {
    shell_->Start();
    QueryWindow& window = shell_->Window();
    window.SettingsPanel()->show();
    QCoreApplication::processEvents();
    const auto hasChinese = [](const QString& text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    };
    int named = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr ||
                             qobject_cast<QLineEdit*>(widget) != nullptr ||
                             qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
                             qobject_cast<QComboBox*>(widget) != nullptr ||
                             qobject_cast<QAbstractItemView*>(widget) != nullptr ||
                             qobject_cast<QProgressBar*>(widget) != nullptr;
        // Parts of other controls (a combo box's own list, a list's column
        // titles) speak through their owner.
        if (!control || !widget->isVisibleTo(&window) ||
            qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr ||
            qobject_cast<QHeaderView*>(widget) != nullptr ||
            widget->objectName().startsWith(QStringLiteral("qt_"))) {
            continue;
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        const QString name = accessible->text(QAccessible::Name);
        EXPECT_TRUE(hasChinese(name))
            << widget->metaObject()->className() << " " << widget->objectName().toStdString()
            << " \"" << name.toStdString() << "\"";
        ++named;
    }
    EXPECT_GT(named, 20);
}

TEST_F(ShellTest, EveryTickBoxAndRadioButtonTakesEffectThroughTheAccessibilityActions) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restoreConfig = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldConfig); });
    shell_->Start();
    QueryWindow& window = shell_->Window();
    window.SettingsPanel()->show();
    window.AutoQueryMinutesBox()->setText(QStringLiteral("5"));
    const QString ini = window.SettingsPath();
    const auto stored = [&ini](const std::string& key) {
        return files::IniFile::ReadKey(ini, key, key);
    };
    const toolkit::AutostartEntry autostart(config.path());

    // What each tick box's state must have done, besides being shown.
    const std::map<QString, std::function<void(bool on)>> tickBoxEffects = {
        {QStringLiteral("选择框_自动查询"),
         [&](bool on) {
             EXPECT_EQ(stored("zdcx"), on ? "1" : "0");
             EXPECT_EQ(window.AutoQueryTimer()->isActive(), on);
         }},
        {QStringLiteral("选择框_派件提示"),
         [&](bool on) { EXPECT_EQ(stored("pjtx"), on ? "1" : "0"); }},
        {QStringLiteral("选择框_总在最前开关"),
         [&](bool on) {
             EXPECT_EQ(stored("zzzq"), on ? "1" : "0");
             EXPECT_EQ(toolkit::StaysOnTop(window), on);
         }},
        {QStringLiteral("extra_autostart"),
         [&](bool on) { EXPECT_EQ(QFile::exists(autostart.Path()), on); }},
    };
    const auto doAction = [](QWidget* widget, const QString& action) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        // Tick boxes and radio buttons offer "toggle"; "press" clicks them.
        if (action == QAccessibleActionInterface::toggleAction()) {
            ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(action));
        }
        accessible->actionInterface()->doAction(action);
    };
    int tickBoxes = 0;
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
        const QString name = box->objectName();
        SCOPED_TRACE(name.toStdString());
        std::function<void(bool)> effect;
        if (const auto it = tickBoxEffects.find(name); it != tickBoxEffects.end()) {
            effect = it->second;
        } else if (name.startsWith(QStringLiteral("extra_"))) {
            // A switch of the panel: kept in softset.ini under its key.
            const std::string key = name.mid(6).toStdString();
            effect = [&stored, key](bool on) { EXPECT_EQ(stored(key), on ? "1" : "0"); };
        } else {
            ADD_FAILURE() << "no known effect for this tick box";
            continue;
        }
        ++tickBoxes;
        for (const QString& action : {QAccessibleActionInterface::toggleAction(),
                                      QAccessibleActionInterface::pressAction()}) {
            SCOPED_TRACE(action.toStdString());
            for (int i = 0; i < 2; ++i) {
                const bool before = box->isChecked();
                doAction(box, action);
                ASSERT_TRUE(QTest::qWaitFor([&] { return box->isChecked() != before; }));
                effect(box->isChecked());
            }
        }
    }
    EXPECT_GE(tickBoxes, 9);

    // The filter radios: each shows the filtered list, "显示全部" the whole table.
    QRadioButton* showAll = window.ShowAllRadio();
    const auto filteredShown = [&window] {
        return window.FilteredList()->isVisibleTo(&window) &&
               !window.MainList()->isVisibleTo(&window);
    };
    int radios = 0;
    for (QRadioButton* radio : window.findChildren<QRadioButton*>()) {
        if (radio == showAll) continue;
        SCOPED_TRACE(radio->objectName().toStdString());
        ++radios;
        for (const QString& action : {QAccessibleActionInterface::toggleAction(),
                                      QAccessibleActionInterface::pressAction()}) {
            SCOPED_TRACE(action.toStdString());
            doAction(radio, action);
            EXPECT_TRUE(QTest::qWaitFor(filteredShown));
            doAction(showAll, QAccessibleActionInterface::toggleAction());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !filteredShown(); }));
        }
    }
    EXPECT_GE(radios, 5);
    // The keyboard: Space on the radio that has the focus.
    window.ShowSignedRadio()->setFocus();
    QTest::keyClick(window.ShowSignedRadio(), Qt::Key_Space);
    EXPECT_TRUE(filteredShown());
    // A click on the radio already chosen applies it again.
    window.ShowAllRadio()->click();
    window.ShowAllRadio()->click();
    EXPECT_FALSE(filteredShown());
    window.SettingsPanel()->hide();
}

// Settings read at start-up (and on top restored when a route window closes)
// set the boxes without writing the file back.
TEST_F(ShellTest, SettingTheBoxesFromTheFileWritesNothing) {
    const QString ini = dir_.filePath(QStringLiteral("softset.ini"));
    ASSERT_TRUE(files::WriteFileAtomically(ini, "[pjtx]\r\npjtx = 1\r\n[zzzq]\r\nzzzq = 1\r\n"));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &before), 0);
    shell_->Start();
    QueryWindow& window = shell_->Window();
    EXPECT_TRUE(window.ArrivalCheck()->isChecked());
    window.Settings()->RestoreOnTopFromSettings();
    EXPECT_TRUE(window.OnTopCheck()->isChecked());
    EXPECT_TRUE(toolkit::StaysOnTop(window));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(files::ReadFileBytes(ini), "[pjtx]\r\npjtx = 1\r\n[zzzq]\r\nzzzq = 1\r\n");
}

}  // namespace
}  // namespace quillo::ui
