#include "toolkit/balloon_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include "toolkit/gui_thread_call.h"
#include "toolkit/notice_popup.h"
#include "toolkit/qt_text.h"
#include "toolkit/tray_icon.h"

namespace quillo::toolkit {

namespace {

constexpr int kErrorKind = 3;

const QString& NotificationsService() {
    static const QString name = QStringLiteral("org.freedesktop.Notifications");
    return name;
}

// Registered now, or started by the bus on the first call.
bool NotificationsServiceAvailable(QDBusConnection& bus) {
    QDBusConnectionInterface* bus_interface = bus.interface();
    if (bus_interface == nullptr) return false;
    if (bus_interface->isServiceRegistered(NotificationsService()).value()) return true;
    static const bool activatable = [bus_interface] {
        const QDBusReply<QStringList> names = bus_interface->activatableServiceNames();
        return names.isValid() && names.value().contains(NotificationsService());
    }();
    return activatable;
}

}  // namespace

BalloonNotifier& BalloonNotifier::Instance() {
    // Lives until the process ends; never destroyed under a thread that uses it.
    static BalloonNotifier* notifier = new BalloonNotifier();
    return *notifier;
}

void BalloonNotifier::Show(const std::string& titleGbk, const std::string& textGbk, int kind) {
    PostToGuiThread([this, notice = BalloonNotice{titleGbk, textGbk, kind}] {
        ShowOnGuiThread(notice);
    });
}

QRect BalloonNotifier::TrayArea() const {
    if (tray_ == nullptr || !tray_->InTray()) return {};
    const QRect icon = tray_->Icon().geometry();
    if (!icon.isValid() || icon.isEmpty()) return {};
    return icon.adjusted(-icon.width(), -icon.height(), icon.width(), icon.height());
}

void BalloonNotifier::SetTrayIcon(TrayIcon* tray) { tray_ = tray; }

void BalloonNotifier::SetObserverForTesting(std::function<void(const BalloonNotice&)> observer) {
    observer_ = std::move(observer);
}

void BalloonNotifier::ShowOnGuiThread(const BalloonNotice& notice) {
    if (observer_) observer_(notice);
    const QString title = FromGbk(notice.title);
    const QString text = FromGbk(notice.text);
    const bool error = notice.kind == kErrorKind;
    if (tray_ != nullptr && tray_->InTray() && QSystemTrayIcon::supportsMessages()) {
        tray_->Icon().showMessage(title, text,
                                  error ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
        lastRoute_ = Route::Tray;
        return;
    }
    if (ShowDesktopNotification(title, text, error)) {
        lastRoute_ = Route::DesktopNotification;
        return;
    }
    if (popup_ == nullptr) popup_ = new NoticePopup();
    popup_->ShowNotice(title, text, error, keepClear_ ? keepClear_() : std::vector<QRect>());
    lastRoute_ = Route::OwnPopup;
}

bool BalloonNotifier::ShowDesktopNotification(const QString& title, const QString& text,
                                               bool error) {
    if (!desktopEnabled_) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !NotificationsServiceAvailable(bus)) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        NotificationsService(), QStringLiteral("/org/freedesktop/Notifications"),
        NotificationsService(), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(error ? 2 : 1));
    call << QStringLiteral("Quillo") << lastDesktopId_
         << (error ? QStringLiteral("dialog-error") : QStringLiteral("dialog-information"))
         << title << text << QStringList() << hints
         << static_cast<int>(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                // The next notice replaces this one on screen.
                if (reply.isValid()) lastDesktopId_ = reply.value();
                finished->deleteLater();
            });
    return true;
}

}  // namespace quillo::toolkit
