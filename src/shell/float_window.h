// FloatWindow: a small picture window in the top right corner of the screen
// with the shell menu on its right button. It is created hidden; it is shown
// only where the desktop has no tray, and then stands in for the tray icon
// (the tooltip and the same menu).
#pragma once

#include <QWidget>

#include "shell/start_window.h"

class QLabel;
class QMenu;

namespace quillo::ui {

class FloatWindow : public QWidget {
    Q_OBJECT
public:
    // The menu "菜单" has the tray menu's four items with the same actions.
    explicit FloatWindow(const TrayMenuActions& actions, QWidget* parent = nullptr);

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
