#include "notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kActionKey = QStringLiteral("action");

// The notifications with a button still open, by the id the service gave them.
class ActionListener : public QObject
{
    Q_OBJECT
public:
    static ActionListener &instance()
    {
        static ActionListener listener;
        return listener;
    }

    void expect(quint32 id, const std::function<void()> &onAction)
    {
        if (!m_connected) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
            bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                        SLOT(closed(uint, uint)));
            m_connected = true;
        }
        m_waiting.insert(id, onAction);
    }

private Q_SLOTS:
    void actionInvoked(uint id, const QString &key)
    {
        if (key != kActionKey) return;
        const std::function<void()> onAction = m_waiting.take(id);
        if (onAction) onAction();
    }
    void closed(uint id, uint) { m_waiting.remove(id); }

private:
    QHash<quint32, std::function<void()>> m_waiting;
    bool m_connected = false;
};

} // namespace

void sendNotification(const Notice &notice)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // A missing service costs nothing and reports nothing.
    call.setAutoStartService(false);
    QStringList actions;
    if (!notice.actionLabel.isEmpty()) actions << kActionKey << notice.actionLabel;
    call << notice.appName << quint32(0) << notice.iconName << notice.summary << notice.body << actions << QVariantMap()
         << qint32(-1);
    if (!notice.onAction || actions.isEmpty()) {
        bus.call(call, QDBus::NoBlock);
        return;
    }
    // The button is tied to the id in the reply.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [onAction = notice.onAction](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         const QDBusPendingReply<quint32> reply = *w;
                         if (!reply.isError()) ActionListener::instance().expect(reply.value(), onAction);
                     });
}

bool desktopNotices() { return true; }

} // namespace platform

#include "notification_linux.moc"
