// Hotkeys where the window system offers no key grabs (the offscreen
// platform): every registration fails and the list stays empty.
#include "toolkit/global_hotkeys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace quillo::toolkit {
namespace {

TEST(GlobalHotkeysWithoutX11, RegistrationFailsAndListStaysEmpty) {
    QWidget window;
    int calls = 0;
    EXPECT_FALSE(GlobalHotkeys::RegisterGlobalHotkey(
        &window, kModShift, 'Z', [&] { ++calls; }, 1));
    EXPECT_FALSE(GlobalHotkeys::RegisterGlobalHotkey(
        &window, kModShift, 'X', [&] { ++calls; }, 2));
    EXPECT_FALSE(GlobalHotkeys::RegisterGlobalHotkey(
        &window, kModShift, 'C', [&] { ++calls; }, 0));
    EXPECT_TRUE(GlobalHotkeys::HotkeyList().empty());
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quillo::toolkit
