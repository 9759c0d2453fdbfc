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
#include "x11_test_support.h"

namespace quillo::toolkit {
namespace {

constexpr int kWaitMs = 20000;

using x11_test::OtherClient;
using x11_test::Type;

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
