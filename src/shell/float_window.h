// FloatWindow: a small picture window in the top right corner of the screen
// with the shell menu on its right button. It is created hidden; it is shown
// only where the desktop has no tray, and then stands in for the tray icon
// (the tooltip and the same menu).
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QMenu;

namespace quillo::ui {

// The actions behind the shell menu (tray and FloatWindow alike).
struct ShellMenuActions {
    std::function<void()> toggleQueryWindow;    // "显示隐藏Shift+Z"
    std::function<void()> showQueryWindow;      // "查询窗口Shift+X"
    std::function<void()> toggleSettingsPanel;  // "程序设置Shift+C"
    std::function<void()> shutdown;             // "退出软件"
};

class FloatWindow : public QWidget {
    Q_OBJECT
public:
    explicit FloatWindow(ShellMenuActions actions, QWidget* parent = nullptr);

    // Fills `menu` with the four shell menu items, top to bottom.
    static void AddShellMenuItems(QMenu& menu, const ShellMenuActions& actions);

    // No tray on this desktop: show the window with the tray's tooltip.
    void StandInForTray(const QString& tooltip);

    QMenu& Menu() { return *menu_; }
    QLabel& Picture() { return *picture_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* picture_;  // 图片框1
    QMenu* menu_;      // 菜单
};

}  // namespace quillo::ui
