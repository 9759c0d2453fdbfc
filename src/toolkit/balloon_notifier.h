// Balloon notices ("软件提示："): on the tray icon when there is a tray; else
// a desktop notification over D-Bus (org.freedesktop.Notifications); else a
// small popup of our own in the screen corner that never takes the focus.
// A new notice replaces the one on screen.
#pragma once

#include <QObject>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

namespace quillo::toolkit {

class NoticePopup;
class TrayIcon;

struct BalloonNotice {
    std::string title;  // GBK
    std::string text;   // GBK
    int kind = 1;       // 1 information, 3 error
};

class BalloonNotifier : public QObject {
    Q_OBJECT
public:
    enum class Route { None, Tray, DesktopNotification, OwnPopup };

    static BalloonNotifier& Instance();

    // Any thread: a notice raised off the GUI thread is handed to it.
    void Show(const std::string& titleGbk, const std::string& textGbk, int kind);

    // GUI thread.
    void SetTrayIcon(TrayIcon* tray);
    Route LastRoute() const { return lastRoute_; }
    // Where the tray icon is on the screen (global), with a margin of one
    // icon around it, so a popup keeps clear of the tray; empty without an
    // icon in a tray or when the tray does not say.
    QRect TrayArea() const;
    // Our own popup stays clear of the areas this returns (another corner
    // popup while it is shown, the status line of a window).
    void SetKeepClearAreas(std::function<std::vector<QRect>()> areas) {
        keepClear_ = std::move(areas);
    }
    NoticePopup* OwnPopup() const { return popup_; }
    // Tests: sees every notice on the GUI thread before it is shown.
    void SetObserverForTesting(std::function<void(const BalloonNotice&)> observer);
    // Tests: skip the D-Bus route (so the run does not depend on a desktop).
    void SetDesktopNotificationsEnabled(bool enabled) { desktopEnabled_ = enabled; }

private:
    BalloonNotifier() = default;
    void ShowOnGuiThread(const BalloonNotice& notice);
    bool ShowDesktopNotification(const QString& title, const QString& text, bool error);

    TrayIcon* tray_ = nullptr;
    NoticePopup* popup_ = nullptr;
    std::function<void(const BalloonNotice&)> observer_;
    std::function<std::vector<QRect>()> keepClear_;
    Route lastRoute_ = Route::None;
    bool desktopEnabled_ = true;
    unsigned int lastDesktopId_ = 0;
};

// Shorthand for BalloonNotifier::Instance().Show.
inline void ShowBalloon(const std::string& titleGbk, const std::string& textGbk, int kind) {
    BalloonNotifier::Instance().Show(titleGbk, textGbk, kind);
}

}  // namespace quillo::toolkit
