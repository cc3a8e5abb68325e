/*
 * Runs the callback at once or hands it to a bus watcher that fires on the first registration.
 */
#include "trayhost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

namespace platform {

void whenTrayHostIsReady(QObject *context, std::function<void()> ready)
{
    const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection session = QDBusConnection::sessionBus();
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    // Without a session bus no registration could ever be seen, so waiting would never end.
    if (x11 || !session.isConnected() || !session.interface()
        || session.interface()->isServiceRegistered(watcherName)) {
        ready();
        return;
    }
    auto *watcher = new QDBusServiceWatcher(watcherName, session, QDBusServiceWatcher::WatchForRegistration, context);
    QObject::connect(
        watcher, &QDBusServiceWatcher::serviceRegistered, watcher,
        [watcher, ready = std::move(ready)] {
            // Deferred, because the watcher is still emitting the signal that runs this lambda.
            watcher->deleteLater();
            ready();
        },
        Qt::SingleShotConnection);
}

} // namespace platform
