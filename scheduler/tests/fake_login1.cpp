// Stand-in for logind and a desktop session manager on a private bus: every method call is
// appended to a log file as "Interface.Member arg,arg" and answered (or refused with --refuse).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>

// Puts one Recorder on the bus address and log path given as arguments, so calls to logind and,
// with --gnome, to the session manager land in the same log in order of arrival. The event loop
// then delivers each call to handleMessage, which logs first and answers second. A start that
// fails exits with 2 (too few arguments), 3 (no connection) or 4 (login1 name not obtained).
class Recorder : public QDBusVirtualObject
{
public:
    Recorder(QString logPath, bool refuse) : m_logPath(std::move(logPath)), m_refuse(refuse) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Left to QtDBus to answer, so introspection never shows up in the log.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")) return false;
        QStringList args;
        for (const QVariant &a : message.arguments()) args << a.toString();
        QFile log(m_logPath);
        log.open(QIODevice::Append);
        // The space is written even without arguments, so such a line ends in "Member ".
        log.write((message.interface() + QLatin1Char('.') + message.member() + QLatin1Char(' ')
                   + args.join(QLatin1Char(',')) + QLatin1Char('\n'))
                      .toUtf8());
        // Closing flushes the line before the reply goes out: a caller that has its answer can
        // already read the record.
        log.close();
        if (m_refuse) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.login1.BlockedByInhibitor"),
                                                     QStringLiteral("refused by the test")));
        } else if (message.member() == QLatin1String("GetSessionByPID")) {
            // Wrapped as an object path, since a plain string would give the reply another D-Bus
            // signature.
            connection.send(message.createReply(
                QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/c9")))));
        } else {
            connection.send(message.createReply());
        }
        return true;
    }

private:
    QString m_logPath;
    bool m_refuse;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) return 2;
    const QString address = args.at(1);
    Recorder recorder(args.at(2), args.contains(QStringLiteral("--refuse")));
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake"));
    if (!bus.isConnected()) return 3;
    // Registered for this exact path only, not for paths below it such as session/c9.
    bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &recorder);
    if (args.contains(QStringLiteral("--gnome"))) {
        bus.registerVirtualObject(QStringLiteral("/org/gnome/SessionManager"), &recorder);
        bus.registerService(QStringLiteral("org.gnome.SessionManager"));
    }
    // Registered last: a test waits for this name before it asks anything.
    if (!bus.registerService(QStringLiteral("org.freedesktop.login1"))) return 4;
    return app.exec();
}
