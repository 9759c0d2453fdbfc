// The program's icon in the notification area: tooltip, a menu on the right
// button only, an action on a left click, and added again when a tray (re)appears, for instance after
// the panel restarts.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace quillo::toolkit {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // Adds the icon at once; `menu` opens on a right-button press. A tray
    // that is not there yet is watched for.
    TrayIcon(const std::string& tooltipGbk, QMenu* menu, QObject* parent = nullptr);
    ~TrayIcon() override;

    QSystemTrayIcon& Icon() { return *icon_; }
    // Runs on a left click on the icon.
    void SetLeftClickAction(std::function<void()> action) { leftClick_ = std::move(action); }
    // True while a notification area is there and the icon is in it.
    bool InTray() const;

private:
    void CheckTray();

    QSystemTrayIcon* icon_;
    QTimer* watch_;
    bool trayAvailable_ = false;
    std::function<void()> leftClick_;
};

}  // namespace quillo::toolkit
