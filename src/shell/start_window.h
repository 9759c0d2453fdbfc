// The StartWindow: never shown; it hosts the tray icon and the tray menu
// "菜单1".
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QAction;
class QMenu;

namespace quillo::toolkit {
class TrayIcon;
}

namespace quillo::ui {

struct TrayMenuActions {
    std::function<void()> toggleQueryWindow;    // 显示隐藏 + its hotkey
    std::function<void()> showQueryWindow;      // 查询窗口 + its hotkey
    std::function<void()> toggleSettingsPanel;  // 程序设置 + its hotkey
    std::function<void()> shutdown;             // 退出软件
    std::function<void()> trayLeftClick;        // a left click on the tray icon
    std::function<void()> showStatistics;  // 统计, before 退出软件 (left out when not given)
};

// Adds the four tray menu items to `menu` (the tray's and the FloatWindow's
// menus have the same items), each running its action. The first three
// carry no key until SetHotkeyCaptions names the bound ones.
void AddTrayMenuItems(QMenu& menu, const TrayMenuActions& actions);
// The captions of the first three items, with the hotkeys actually bound.
void SetHotkeyCaptions(QMenu& menu, const std::array<QString, 3>& captions);

class StartWindow : public QWidget {
    Q_OBJECT
public:
    explicit StartWindow(const TrayMenuActions& actions);
    ~StartWindow() override;

    // Creation step: skin 6, then the tray icon with its tooltip and menu.
    void AddTrayIcon();

    QMenu* TrayMenu() const { return trayMenu_; }  // 菜单1
    toolkit::TrayIcon* Tray() const { return tray_; }

private:
    QMenu* trayMenu_;
    std::function<void()> leftClick_;  // shows or hides the QueryWindow
    toolkit::TrayIcon* tray_ = nullptr;
};

}  // namespace quillo::ui
