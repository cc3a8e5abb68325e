#include "notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace platform {

void sendNotification(const QString &appName, const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // No reply is awaited, so a missing service costs nothing and reports nothing.
    call.setAutoStartService(false);
    call << appName << quint32(0) << QString() << summary << body << QStringList() << QVariantMap() << qint32(-1);
    bus.call(call, QDBus::NoBlock);
}

} // namespace platform
