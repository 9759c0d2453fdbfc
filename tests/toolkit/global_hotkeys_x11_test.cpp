// Hotkeys on a real X server (the test runs under Xvfb): key grabs on the
// root window, combinations held by another client, lock-key variants and
// delivery of a key press typed with xdotool while no window of ours has the
// focus.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include "toolkit/global_hotkeys.h"

namespace quillo::toolkit {
namespace {

constexpr int kWaitMs = 20000;

// Types a key combination into the X server as a user would.
void Type(const QString& keys) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    ASSERT_TRUE(xdotool.waitForFinished(kWaitMs));
    ASSERT_EQ(xdotool.exitCode(), 0);
}

// A second X client, as another program that holds a combination.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(connection_); }

    bool GrabShift(xcb_keysym_t keysym) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 1, root, XCB_MOD_MASK_SHIFT, code,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return code != 0 && error == nullptr;
    }

private:
    xcb_connection_t* connection_;
};

class GlobalHotkeysX11 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")); }
    void TearDown() override { GlobalHotkeys::UnregisterAll(); }

    QWidget window_;
};

TEST_F(GlobalHotkeysX11, KeyPressRunsTheCallbackOnceWithAnyLockState) {
    int z = 0;
    int x = 0;
    ASSERT_TRUE(GlobalHotkeys::RegisterGlobalHotkey(
        &window_, kModShift, 'Z', [&] { ++z; }, 1));
    ASSERT_TRUE(GlobalHotkeys::RegisterGlobalHotkey(
        &window_, kModShift, 'X', [&] { ++x; }, 2));
    const auto list = GlobalHotkeys::HotkeyList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[0].window, &window_);
    EXPECT_EQ(list[1].id, 2);

    Type(QStringLiteral("shift+z"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return z == 1; }, kWaitMs));

    // NumLock and CapsLock on: the same combination still arrives.
    Type(QStringLiteral("Num_Lock"));
    Type(QStringLiteral("Caps_Lock"));
    Type(QStringLiteral("shift+z"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return z == 2; }, kWaitMs));
    Type(QStringLiteral("Num_Lock"));
    Type(QStringLiteral("Caps_Lock"));

    // Without Shift, or with Control added, it is not the hotkey.
    Type(QStringLiteral("z"));
    Type(QStringLiteral("ctrl+shift+z"));
    Type(QStringLiteral("shift+x"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return x == 1; }, kWaitMs));
    EXPECT_EQ(z, 2);
}

TEST_F(GlobalHotkeysX11, CombinationHeldByAnotherClientFailsAndLeavesTheListAlone) {
    OtherClient other;
    ASSERT_TRUE(other.GrabShift('q'));
    ASSERT_TRUE(GlobalHotkeys::RegisterGlobalHotkey(
        &window_, kModShift, 'W', [] {}, 1));

    EXPECT_FALSE(GlobalHotkeys::RegisterGlobalHotkey(
        &window_, kModShift, 'Q', [] {}, 2));
    const auto list = GlobalHotkeys::HotkeyList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 1);

    // Later registrations still work.
    EXPECT_TRUE(GlobalHotkeys::RegisterGlobalHotkey(
        &window_, kModShift, 'E', [] {}, 3));
    EXPECT_EQ(GlobalHotkeys::HotkeyList().size(), 2u);
}

TEST_F(GlobalHotkeysX11, InvalidIdOrKeyFails) {
    EXPECT_FALSE(GlobalHotkeys::RegisterGlobalHotkey(
        &window_, kModShift, 'Z', [] {}, 0));
    EXPECT_FALSE(GlobalHotkeys::RegisterGlobalHotkey(
        &window_, kModShift, 0xBA, [] {}, 1));
    EXPECT_TRUE(GlobalHotkeys::HotkeyList().empty());
}

TEST_F(GlobalHotkeysX11, ReusingAnIdReleasesTheEarlierCombination) {
    int first = 0;
    int second = 0;
    ASSERT_TRUE(GlobalHotkeys::RegisterGlobalHotkey(
        &window_, kModShift, 'R', [&] { ++first; }, 7));
    ASSERT_TRUE(GlobalHotkeys::RegisterGlobalHotkey(
        &window_, kModShift, 'T', [&] { ++second; }, 7));
    ASSERT_EQ(GlobalHotkeys::HotkeyList().size(), 1u);

    // Shift+R is free again: another client can take it.
    OtherClient other;
    EXPECT_TRUE(other.GrabShift('r'));

    Type(QStringLiteral("shift+t"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second == 1; }, kWaitMs));
    EXPECT_EQ(first, 0);
}

}  // namespace
}  // namespace quillo::toolkit
