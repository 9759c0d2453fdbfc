// The real quillo binary on an X server (the test runs under Xvfb, no window
// manager, no tray): Ctrl+Alt+Z, Ctrl+Alt+X and Ctrl+Alt+C, the default
// combinations, typed with xdotool while a
// window of another client has the focus, and a start-up where another client
// already holds one of the combinations.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "x11_test_support.h"

namespace {

constexpr int kWaitMs = 30000;

using quillo::x11_test::OtherClient;
using quillo::x11_test::RunTool;
using quillo::x11_test::Type;
using quillo::x11_test::Xdotool;

class HotkeysEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(runDir_.isValid());
        // The run directory is the executable's folder: run a copy there.
        binary_ = runDir_.filePath(QStringLiteral("quillo"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLO_BINARY), binary_));
        QFile::setPermissions(binary_, QFile::permissions(binary_) | QFile::ExeUser);
    }

    void TearDown() override {
        quillo_.kill();
        quillo_.waitForFinished(kWaitMs);
    }

    void StartQuillo() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        quillo_.setProcessEnvironment(environment);
        quillo_.setProcessChannelMode(QProcess::ForwardedChannels);
        quillo_.setWorkingDirectory(runDir_.path());
        quillo_.start(binary_, {});
        ASSERT_TRUE(quillo_.waitForStarted(kWaitMs));
        ASSERT_TRUE(WaitFor([&] { return QueryWindowShown(); }));
        queryWindowId_ = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^Quillo")})
                             .split('\n')
                             .value(0);
        ASSERT_FALSE(queryWindowId_.isEmpty());
    }

    static bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, kWaitMs);
    }

    static bool Shown(const QString& namePattern) {
        return !Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), namePattern})
                    .isEmpty();
    }
    static bool QueryWindowShown() { return Shown(QStringLiteral("^Quillo")); }

    // A digest of part of the settings panel's area of the QueryWindow (the
    // panel lies over the paste box at 3, 33, 219 x 495; this part holds the
    // "返回查询窗口" label and no caret of the paste box), once two captures
    // agree.
    QByteArray PanelArea() const {
        QByteArray last;
        for (int attempt = 0; attempt < 50; ++attempt) {
            const QByteArray image =
                RunTool(QStringLiteral("/usr/bin/import"),
                        {QStringLiteral("-window"), QString::fromLatin1(queryWindowId_),
                         QStringLiteral("-crop"), QStringLiteral("180x120+20+280"),
                         QStringLiteral("rgb:-")});
            const QByteArray digest = QCryptographicHash::hash(image, QCryptographicHash::Sha1);
            if (!image.isEmpty() && digest == last) return digest;
            last = digest;
            QTest::qWait(100);
        }
        return {};
    }

    // A window of the test process that holds the keyboard focus.
    void FocusAnotherWindow() {
        other_.setWindowTitle(QStringLiteral("another program"));
        // Clear of the part of the panel's area that PanelArea() reads: a
        // capture takes whatever window lies on top there.
        other_.setGeometry(600, 300, 300, 200);
        other_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other_, kWaitMs));
        const QString id = QString::number(other_.winId());
        Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        ASSERT_EQ(Xdotool({QStringLiteral("getwindowfocus")}), id.toLatin1());
        // Quillo learns of a lost focus a moment later (Qt waits for a focus
        // that may come back); until then a hotkey would type into its box.
        QTest::qWait(3000);
    }

    // Types `text` character by character into the window with the focus.
    static void TypeText(const QString& text) {
        Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
    }
    // A left click at (x, y) inside the QueryWindow.
    void ClickInQueryWindow(int x, int y) {
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
                 QString::fromLatin1(queryWindowId_), QString::number(x), QString::number(y)});
        Xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    QByteArray Dat() const {
        QFile file(runDir_.filePath(QStringLiteral("dat.dat")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir runDir_;
    QString binary_;
    QProcess quillo_;
    QByteArray queryWindowId_;
    QWidget other_;
};

TEST_F(HotkeysEndToEnd, HotkeysActOnTheQueryWindowWhileAnotherWindowHasTheFocus) {
    StartQuillo();
    // Without a tray the FloatWindow stands in for the icon, top right.
    EXPECT_TRUE(WaitFor([] { return Shown(QStringLiteral("^FloatWindow$")); }));
    FocusAnotherWindow();
    const QByteArray panelClosed = PanelArea();
    ASSERT_FALSE(panelClosed.isEmpty());

    // Ctrl+Alt+Z twice: hidden, then back.
    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return !QueryWindowShown(); }));
    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return QueryWindowShown(); }));

    // Ctrl+Alt+X on the shown window keeps it shown and brings it to the front
    // with the keyboard (where Ctrl+Alt+Z would type into the paste box); from
    // another program's window, Ctrl+Alt+Z then hides it.
    Type(QStringLiteral("ctrl+alt+x"));
    EXPECT_TRUE(QueryWindowShown());
    FocusAnotherWindow();
    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return !QueryWindowShown(); }));
    // Ctrl+Alt+X on the hidden window shows it (in front, with the keyboard).
    Type(QStringLiteral("ctrl+alt+x"));
    EXPECT_TRUE(WaitFor([] { return QueryWindowShown(); }));
    FocusAnotherWindow();
    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return !QueryWindowShown(); }));

    // Ctrl+Alt+C on the hidden window: shown with the panel open.
    Type(QStringLiteral("ctrl+alt+c"));
    EXPECT_TRUE(WaitFor([] { return QueryWindowShown(); }));
    EXPECT_TRUE(WaitFor([&] { return PanelArea() != panelClosed; }));
    FocusAnotherWindow();
    // Again: the panel closes, the window stays.
    Type(QStringLiteral("ctrl+alt+c"));
    EXPECT_TRUE(WaitFor([&] { return PanelArea() == panelClosed; }));
    EXPECT_TRUE(QueryWindowShown());

    // Panel open, window hidden: Ctrl+Alt+C closes the panel and the window
    // stays hidden; Ctrl+Alt+Z then shows it without the panel.
    Type(QStringLiteral("ctrl+alt+c"));
    EXPECT_TRUE(WaitFor([&] { return PanelArea() != panelClosed; }));
    FocusAnotherWindow();
    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return !QueryWindowShown(); }));
    Type(QStringLiteral("ctrl+alt+c"));
    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return QueryWindowShown(); }));
    EXPECT_TRUE(WaitFor([&] { return PanelArea() == panelClosed; }));

    EXPECT_EQ(quillo_.state(), QProcess::Running);
}

// Under a window manager the new window gets the keyboard focus, with the
// caret in the paste box: the hotkeys act from the first moment, before any
// click, and a combination that types no character is never typed there.
TEST_F(HotkeysEndToEnd, HotkeysActRightAfterStartUnderAWindowManager) {
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        GTEST_SKIP() << "openbox is not installed";
    }
    QProcess windowManager;
    windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(windowManager.waitForStarted(kWaitMs));
    const auto stopWindowManager = qScopeGuard([&] {
        windowManager.kill();
        windowManager.waitForFinished(kWaitMs);
    });
    QTest::qWait(500);
    StartQuillo();
    // The window manager hands the new window the focus.
    ASSERT_TRUE(
        WaitFor([&] { return Xdotool({QStringLiteral("getwindowfocus")}) == queryWindowId_; }));

    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return !QueryWindowShown(); }));
    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return QueryWindowShown(); }));
    // Shown again, in front and with the focus: the settings panel opens
    // over the paste box and closes again.
    ASSERT_TRUE(
        WaitFor([&] { return Xdotool({QStringLiteral("getwindowfocus")}) == queryWindowId_; }));
    const QByteArray panelClosed = PanelArea();
    ASSERT_FALSE(panelClosed.isEmpty());
    Type(QStringLiteral("ctrl+alt+c"));
    EXPECT_TRUE(WaitFor([&] { return PanelArea() != panelClosed; }));
    Type(QStringLiteral("ctrl+alt+c"));
    EXPECT_TRUE(WaitFor([&] { return PanelArea() == panelClosed; }));
    EXPECT_EQ(quillo_.state(), QProcess::Running);
}

TEST_F(HotkeysEndToEnd, ACombinationHeldByAnotherProgramLeavesStartUpWorking) {
    OtherClient other;
    ASSERT_TRUE(other.Grab('x', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, /*everyLockVariant=*/true));
    StartQuillo();
    EXPECT_EQ(quillo_.state(), QProcess::Running);

    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return !QueryWindowShown(); }));
    // Ctrl+Alt+X belongs to the other program: the window stays hidden, and the
    // Ctrl+Alt+Z after it shows it.
    Type(QStringLiteral("ctrl+alt+x"));
    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return QueryWindowShown(); }));
}

TEST_F(HotkeysEndToEnd, TheHotkeysFollowTheLettersToOtherKeysWhenTheKeyboardMappingChanges) {
    StartQuillo();
    OtherClient layout;
    // Y and Z change keys, as between a QWERTY and a QWERTZ layout; swapped
    // back at the end, the other tests of this X server keep their keys.
    ASSERT_TRUE(layout.SwapKeys('y', 'z'));
    const auto swapBack = qScopeGuard([&] { layout.SwapKeys('y', 'z'); });
    // Ctrl+Alt+Z now comes from what was the Y key.
    QTest::qWait(1000);
    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return !QueryWindowShown(); }));
    Type(QStringLiteral("ctrl+alt+z"));
    EXPECT_TRUE(WaitFor([] { return QueryWindowShown(); }));
    EXPECT_EQ(quillo_.state(), QProcess::Running);
}

TEST_F(HotkeysEndToEnd, ShiftZTypedIntoThePasteBoxIsALetterNotTheHotkey) {
    StartQuillo();
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
             QString::fromLatin1(queryWindowId_)});
    ClickInQueryWindow(100, 200);  // the paste box
    // A capital letter inside a number (a number holds at least one digit).
    TypeText(QStringLiteral("a1Z2b"));
    QTest::qWait(500);
    EXPECT_TRUE(QueryWindowShown());
    // "添加单号到查询列表" saves the paste box's numbers to dat.dat.
    ClickInQueryWindow(100, 545);
    EXPECT_TRUE(WaitFor([&] { return Dat() == QByteArray("a1Z2b&\r\n"); })) << Dat().toStdString();
    EXPECT_TRUE(QueryWindowShown());
}

TEST_F(HotkeysEndToEnd, WithTheSwitchOffAnotherProgramGetsItsCapitalLetters) {
    QFile ini(runDir_.filePath(QStringLiteral("softset.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[global_hotkeys]\r\nglobal_hotkeys=0\r\n");
    ini.close();
    StartQuillo();

    QLineEdit box;
    box.setWindowTitle(QStringLiteral("another program"));
    box.setGeometry(100, 100, 300, 40);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, kWaitMs));
    Xdotool(
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(box.winId())});
    ASSERT_TRUE(WaitFor([&] { return box.hasFocus(); }));
    TypeText(QStringLiteral("Zhang Xu Chen"));
    EXPECT_TRUE(WaitFor([&] { return box.text() == QStringLiteral("Zhang Xu Chen"); }))
        << box.text().toStdString();
    EXPECT_TRUE(QueryWindowShown());
}

}  // namespace
