// Desktop notifications without a tray: freedesktop org.freedesktop.Notifications over D-Bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "toolkit/balloon_notifier.h"

namespace quillo::toolkit {

namespace {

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
