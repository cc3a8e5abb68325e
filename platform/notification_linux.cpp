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
// A button's key is its place among the notice's buttons.
const QString kActionKey = QStringLiteral("action%1");

// The notifications sent and maybe still open, by the id the service gave them, with their button's
// action where they have one.
class SentNotices : public QObject
{
    Q_OBJECT
public:
    static SentNotices &instance()
    {
        static SentNotices notices;
        return notices;
    }

    // A reply to a Notify sent in generation: a notice sent before the last withdrawal goes at once.
    void sent(quint32 id, quint64 generation, const QList<NoticeAction> &actions)
    {
        if (generation != m_generation) return close(id);
        if (!m_connected) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
            bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                        SLOT(closed(uint, uint)));
            m_connected = true;
        }
        m_open.insert(id, actions);
    }
    quint64 generation() const { return m_generation; }
    void withdrawAll()
    {
        ++m_generation;
        for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) close(it.key());
        m_open.clear();
    }

private Q_SLOTS:
    void actionInvoked(uint id, const QString &key)
    {
        const QList<NoticeAction> actions = m_open.value(id);
        for (qsizetype i = 0; i < actions.size(); ++i)
            if (key == kActionKey.arg(i) && actions.at(i).run) return actions.at(i).run();
    }
    void closed(uint id, uint) { m_open.remove(id); }

private:
    static void close(quint32 id)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
        call.setAutoStartService(false);
        call << id;
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    }

    QHash<quint32, QList<NoticeAction>> m_open;
    quint64 m_generation = 0;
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
    for (qsizetype i = 0; i < notice.actions.size(); ++i)
        if (!notice.actions.at(i).label.isEmpty()) actions << kActionKey.arg(i) << notice.actions.at(i).label;
    call << notice.appName << quint32(0) << notice.iconName << notice.summary << notice.body << actions << QVariantMap()
         << qint32(-1);
    // The id in the reply ties the button to the notice, and lets it be withdrawn.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher,
        [buttons = notice.actions, generation = SentNotices::instance().generation()](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<quint32> reply = *w;
            if (!reply.isError()) SentNotices::instance().sent(reply.value(), generation, buttons);
        });
}

void withdrawNotifications() { SentNotices::instance().withdrawAll(); }

bool desktopNotices() { return true; }

} // namespace platform

#include "notification_linux.moc"
