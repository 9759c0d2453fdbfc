#include "toolkit/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "toolkit/app_icon.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/qt_text.h"

namespace quillo::toolkit {

namespace {
constexpr int kTrayWatchMilliseconds = 2000;
}

TrayIcon::TrayIcon(const std::string& tooltipGbk, QMenu* menu, QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(AppIcon(), this)), watch_(new QTimer(this)) {
    icon_->setToolTip(FromGbk(tooltipGbk));
    // The context menu opens on the right button; a left click runs the
    // left-click action.
    icon_->setContextMenu(menu);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && leftClick_) leftClick_();
            });
    trayAvailable_ = QSystemTrayIcon::isSystemTrayAvailable();
    icon_->show();
    connect(watch_, &QTimer::timeout, this, &TrayIcon::CheckTray);
    watch_->start(kTrayWatchMilliseconds);
    BalloonNotifier::Instance().SetTrayIcon(this);
}

TrayIcon::~TrayIcon() { BalloonNotifier::Instance().SetTrayIcon(nullptr); }

bool TrayIcon::InTray() const { return trayAvailable_ && icon_->isVisible(); }

void TrayIcon::CheckTray() {
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available && !trayAvailable_) {
        // A tray came (back): add the icon again with its image and tooltip.
        icon_->hide();
        icon_->show();
    }
    trayAvailable_ = available;
}

}  // namespace quillo::toolkit
