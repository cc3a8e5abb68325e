// Stand-in for logind and a desktop session manager on a private bus: every method call but the
// Can* questions is appended to a log file as "Interface.Member arg,arg" and answered (or refused with --refuse), at
// once or, with --delay-ms N, after N milliseconds. --refuse-lock refuses only LockSession;
// --screensaver adds the desktop's screen saver. logind's Can* questions are answered "yes", or as
// --can CanHibernate=na,CanReboot=challenge says.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTimer>

class Recorder : public QDBusVirtualObject
{
public:
    Recorder(QString logPath, bool refuse, bool refuseLock, int delayMs, const QString &can)
        : m_logPath(std::move(logPath)), m_refuse(refuse), m_refuseLock(refuseLock), m_delayMs(delayMs)
    {
        for (const QString &pair : can.split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_can.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")) return false;
        QStringList args;
        for (const QVariant &a : message.arguments()) args << a.toString();
        if (!message.member().startsWith(QLatin1String("Can"))) {
            QFile log(m_logPath);
            log.open(QIODevice::Append);
            log.write((message.interface() + QLatin1Char('.') + message.member() + QLatin1Char(' ')
                       + args.join(QLatin1Char(',')) + QLatin1Char('\n'))
                          .toUtf8());
            log.close();
        }
        QDBusMessage reply;
        if (m_refuse) {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.login1.BlockedByInhibitor"),
                                             QStringLiteral("refused by the test"));
        } else if (m_refuseLock && message.member() == QLatin1String("LockSession")) {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                             QStringLiteral("lock refused by the test"));
        } else if (message.member().startsWith(QLatin1String("Can"))) {
            reply = message.createReply(m_can.value(message.member(), QStringLiteral("yes")));
        } else if (message.member() == QLatin1String("GetSessionByPID")) {
            reply = message.createReply(
                QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/c9"))));
        } else {
            reply = message.createReply();
        }
        QTimer::singleShot(m_delayMs, [connection, reply] { QDBusConnection(connection).send(reply); });
        return true;
    }

private:
    QString m_logPath;
    bool m_refuse;
    bool m_refuseLock;
    int m_delayMs;
    QHash<QString, QString> m_can;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) return 2;
    const QString &address = args.at(1);
    const qsizetype delayAt = args.indexOf(QStringLiteral("--delay-ms"));
    const int delayMs = delayAt > 0 && delayAt + 1 < args.size() ? args.at(delayAt + 1).toInt() : 0;
    const qsizetype canAt = args.indexOf(QStringLiteral("--can"));
    Recorder recorder(args.at(2), args.contains(QStringLiteral("--refuse")),
                      args.contains(QStringLiteral("--refuse-lock")), delayMs,
                      canAt > 0 && canAt + 1 < args.size() ? args.at(canAt + 1) : QString());
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake"));
    if (!bus.isConnected()) return 3;
    bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &recorder);
    if (args.contains(QStringLiteral("--gnome"))) {
        bus.registerVirtualObject(QStringLiteral("/org/gnome/SessionManager"), &recorder);
        bus.registerService(QStringLiteral("org.gnome.SessionManager"));
    }
    if (args.contains(QStringLiteral("--screensaver"))) {
        bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &recorder);
        bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }
    // Registered last: a test waits for this name before it asks anything.
    if (!bus.registerService(QStringLiteral("org.freedesktop.login1"))) return 4;
    return app.exec();
}
