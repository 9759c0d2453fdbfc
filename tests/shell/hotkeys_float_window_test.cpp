// The FloatWindow: created hidden in the top right corner, the picture over
// the whole window, the shell menu on the right button, and the stand-in for
// a missing tray.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <string>

#include "shell/float_window.h"

namespace quillo::ui {
namespace {

class FloatWindowTest : public ::testing::Test {
protected:
    FloatWindowTest()
        : window_(TrayMenuActions{[this] { calls_ += "Z"; },
                                  [this] { calls_ += "X"; },
                                  [this] { calls_ += "C"; },
                                  [this] { calls_ += "Q"; },
                                  {},
                                  {}}) {}

    std::string calls_;
    FloatWindow window_;
};

TEST_F(FloatWindowTest, CreatedHiddenInTheTopRightCornerWithItsPicture) {
    EXPECT_FALSE(window_.isVisible());
    EXPECT_EQ(window_.size(), QSize(60, 46));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window_.pos(), QPoint(screen.right() + 1 - 60, screen.top()));
    EXPECT_EQ(window_.Picture().geometry(), QRect(-4, -2, 64, 48));
    EXPECT_FALSE(window_.Picture().pixmap().isNull());
}

TEST_F(FloatWindowTest, RightButtonOpensTheShellMenuWhoseItemsRunTheActions) {
    window_.show();
    QTest::mousePress(&window_.Picture(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(window_.Menu().isVisible());
    QTest::mousePress(&window_.Picture(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(window_.Menu().isVisible());
    window_.Menu().hide();

    const QList<QAction*> items = window_.Menu().actions();
    ASSERT_EQ(items.size(), 4);
    // No hotkey is bound here, so no item names one.
    EXPECT_EQ(items[0]->text(), QStringLiteral("显示隐藏"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("查询窗口"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("程序设置"));
    EXPECT_EQ(items[3]->text(), QStringLiteral("退出软件"));
    for (QAction* item : items) item->trigger();
    EXPECT_EQ(calls_, "ZXCQ");
}

TEST_F(FloatWindowTest, StandsInForAMissingTrayWithTheTooltip) {
    const QString tooltip = QStringLiteral("欢迎使用Quillo批量查询助手，当前版本：v1.1");
    window_.StandInForTray(tooltip);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(window_.Picture().toolTip(), tooltip);
}

}  // namespace
}  // namespace quillo::ui
