// Stand-in for logind and a desktop session manager on a private bus: every method call but the
// Can* questions, ListInhibitors and the idle questions is appended to a log file as "Interface.Member arg,arg" and
// answered (or refused with --refuse), at once or, with --delay-ms N, after N milliseconds. --refuse-lock refuses only
// LockSession;
// --screensaver adds the desktop's screen saver; --locker makes it turn active after LockSession, as a
// screen locker listening to logind would. logind's Can* questions are answered "yes", or as
// --can CanHibernate=na,CanReboot=challenge says.
// --inhibitors "what|who|why|mode;..." holds locks as logind does: while a block lock on shutdown or
// sleep is held, normal requests for those are refused. The test's ReleaseInhibitors call drops them
// all and announces it as logind does. --inhibitor-flood N adds N block locks on shutdown with
// kilobyte-long reasons; the test's Churn n call announces n changes, 20 ms apart, and answers after
// the last; Listed answers how many times ListInhibitors was asked.
// --mutter-idle MS stands in for GNOME's idle monitor, --screensaver-idle MS|NotSupported for KDE's
// screen saver service (Plasma on Wayland answers NotSupported from 5.27 on, 0 before); each answers
// its idle count with MS plus the time since it started. --tray-watcher-after MS takes the name of a
// StatusNotifierWatcher (with its host registered) MS after the start, and logs each item registered.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTimer>

// One row of ListInhibitors' answer. Its D-Bus signature is (ssssuu), which follows from the order
// in which the operators below stream the fields, so both must keep the same order.
struct InhibitorRow
{
    QString what, who, why, mode;
    quint32 uid = 0, pid = 0;
};
Q_DECLARE_METATYPE(InhibitorRow)

QDBusArgument &operator<<(QDBusArgument &out, const InhibitorRow &row)
{
    out.beginStructure();
    out << row.what << row.who << row.why << row.mode << row.uid << row.pid;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, InhibitorRow &row)
{
    // Reads the fields in the order operator<< writes them; qDBusRegisterMetaType needs both
    // directions, even though this program only sends rows.
    in.beginStructure();
    in >> row.what >> row.who >> row.why >> row.mode >> row.uid >> row.pid;
    in.endStructure();
    return in;
}

class Recorder : public QDBusVirtualObject
{
public:
    Recorder(QString logPath, bool refuse, bool refuseLock, int delayMs, const QString &can, const QString &inhibitors,
             int flood)
        : m_logPath(std::move(logPath)), m_refuse(refuse), m_refuseLock(refuseLock), m_delayMs(delayMs)
    {
        // "CanHibernate=na,CanReboot=challenge" becomes two entries of m_can; a question without
        // an entry is answered "yes".
        for (const QString &pair : can.split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_can.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        // "shutdown:sleep|Updater|busy|block" gives one lock. An entry that does not split into
        // exactly four fields is dropped, but an empty field still counts as one. The uid and pid
        // are the same for every lock.
        for (const QString &lock : inhibitors.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList f = lock.split(QLatin1Char('|'));
            if (f.size() == 4) m_inhibitors << InhibitorRow{f[0], f[1], f[2], f[3], 1000, 4242};
        }
        // These are block locks like any other, so with a flood of 1 or more blocked() also
        // refuses the WithFlags requests that are checked against shutdown. Without the option the
        // count is 0 and nothing is added.
        for (int i = 0; i < flood; ++i)
            m_inhibitors << InhibitorRow{QStringLiteral("shutdown"),
                                         QStringLiteral("Flood %1").arg(i),
                                         QString(1024, QLatin1Char('w')),
                                         QStringLiteral("block"),
                                         1000,
                                         4242};
    }

    QString introspect(const QString &) const override { return {}; }

    // Logs the call unless it is a question, picks one reply from the first branch that fits, and
    // sends it after m_delayMs. The order of the branches matters: m_refuse comes first and so
    // turns down questions and the test's own calls too, which then change nothing. Returning true
    // tells QtDBus that the reply is taken care of here.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false leaves introspection to QtDBus.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")) return false;
        QStringList args;
        // Arguments are logged as QVariant turns them into text: a boolean becomes "true" or
        // "false", and a type without a text form leaves an empty place between the commas.
        for (const QVariant &a : message.arguments()) args << a.toString();
        const QString member = message.member();
        // Questions stay out of the log, so that a test can compare it with just the actions it
        // expects. GetSessionByPID and ReleaseInhibitors are not among them and are logged.
        const bool question = member.startsWith(QLatin1String("Can")) || member == QLatin1String("ListInhibitors")
                              || member == QLatin1String("Listed") || member == QLatin1String("Churn")
                              || member == QLatin1String("GetActive") || member == QLatin1String("GetSession");
        if (!question) {
            // Opened, appended to and closed for each call before its reply goes out, so a test
            // that has its answer finds the line already in the file. Refused calls are logged as
            // well.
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
        } else if (member.endsWith(QLatin1String("WithFlags")) && blocked(member)) {
            // Only members ending in "WithFlags" are held against the locks; the value of the
            // flags plays no part.
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.login1.BlockedByInhibitor"),
                                             QStringLiteral("operation inhibited by the test's lock"));
        } else if (member == QLatin1String("GetActive")) {
            // True only with --locker and after a LockSession that was not refused.
            reply = message.createReply(m_locker && m_locked);
        } else if (member == QLatin1String("ListInhibitors")) {
            // Counts the lists actually handed out, so that through Listed a test can tell how
            // often a client asked again, for instance after a Churn.
            ++m_listed;
            reply = message.createReply(QVariant::fromValue(m_inhibitors));
        } else if (member == QLatin1String("Listed")) {
            reply = message.createReply(m_listed);
        } else if (member == QLatin1String("Churn")) {
            // churn sends this reply itself after its last signal. Returning here keeps the timer
            // below from sending a second one, and means that --delay-ms does not apply.
            const int left = message.arguments().value(0).toInt();
            churn(connection, message.createReply(), left);
            return true;
        } else if (member == QLatin1String("ReleaseInhibitors")) {
            // The locks are gone before the signal goes out, so a client that reacts to it by
            // calling ListInhibitors gets the empty list. The signal is sent at once and the reply
            // only later from the timer, so a caller sees the change first.
            m_inhibitors.clear();
            QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("PropertiesChanged"));
            changed << QStringLiteral("org.freedesktop.login1.Manager")
                    << QVariantMap{{QStringLiteral("BlockInhibited"), QString()}} << QStringList();
            QDBusConnection(connection).send(changed);
            reply = message.createReply();
        } else if (member.startsWith(QLatin1String("Can"))) {
            reply = message.createReply(m_can.value(message.member(), QStringLiteral("yes")));
        } else if (message.member() == QLatin1String("GetSessionByPID")) {
            // Every pid is given the same session path.
            reply = message.createReply(
                QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/c9"))));
        } else {
            // Reached only when LockSession was not refused above, so a refused lock never turns
            // the screen saver active.
            if (member == QLatin1String("LockSession")) m_locked = true;
            reply = message.createReply();
        }
        // Even a delay of 0 goes through the event loop. Each call has its own timer, so delays do
        // not add up: two calls 10 ms apart are answered about 10 ms apart. The lambda holds
        // copies, since both references end with this method.
        QTimer::singleShot(m_delayMs, [connection, reply] { QDBusConnection(connection).send(reply); });
        return true;
    }

private:
    // Sends one signal per step and calls itself through a timer with left reduced by one, so
    // other calls are served in between. With left = 3 the signals go out at about 0, 20 and 40 ms
    // and the reply at 60 ms; with 0 or less the reply goes out at once. The list of locks itself
    // stays as it is.
    static void churn(const QDBusConnection &connection, const QDBusMessage &reply, int left)
    {
        if (left <= 0) {
            QDBusConnection(connection).send(reply);
            return;
        }
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.freedesktop.login1.Manager")
                << QVariantMap{{QStringLiteral("BlockInhibited"), QStringLiteral("shutdown")}} << QStringList();
        QDBusConnection(connection).send(changed);
        QTimer::singleShot(20, [connection, reply, left] { churn(connection, reply, left - 1); });
    }

    // Tells whether a held lock stands against member: SuspendWithFlags looks for "sleep",
    // PowerOffWithFlags for "shutdown". A lock may name several things, so "shutdown:sleep" is
    // split at the colon and stops both. Rows of another mode, such as "delay", stop nothing.
    bool blocked(const QString &member) const
    {
        const bool sleep = member.startsWith(QLatin1String("Suspend")) || member.startsWith(QLatin1String("Hibernate"));
        for (const InhibitorRow &row : m_inhibitors) {
            if (row.mode == QLatin1String("block")
                && row.what.split(QLatin1Char(':'))
                       .contains(sleep ? QLatin1String("sleep") : QLatin1String("shutdown")))
                return true;
        }
        return false;
    }

public:
    bool m_locker = false; // a screen locker answers logind's Lock: the screen saver turns active
private:
    bool m_locked = false;
    QString m_logPath;
    QList<InhibitorRow> m_inhibitors;
    bool m_refuse;
    bool m_refuseLock;
    int m_delayMs;
    int m_listed = 0;
    QHash<QString, QString> m_can;
};

// The idle count of a desktop service: a figure, or the error a service gives that cannot tell.
class IdleAnswer : public QDBusVirtualObject
{
public:
    // The clock starts here, at the program's start, and not with the first question. wide selects
    // the width of the integer in the reply.
    IdleAnswer(QString answer, bool wide) : m_answer(std::move(answer)), m_wide(wide) { m_since.start(); }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("GetIdletime") && message.member() != QLatin1String("GetSessionIdleTime"))
            return false;
        bool figure = false;
        // Text that is no number, such as "NotSupported", leaves figure false and so leads to the
        // error reply.
        const qint64 ms = m_answer.toLongLong(&figure);
        QDBusMessage reply;
        if (!figure) {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                             QStringLiteral("GetSessionIdleTime is not supported on Wayland"));
        } else {
            // 0 stays 0 however long the program runs, as from a service that does not count. Any
            // other figure grows: 5000 asked 300 ms after the start gives 5300.
            const qint64 idle = ms == 0 ? 0 : ms + m_since.elapsed();
            // The two services answer with different D-Bus types, uint64 (t) for GNOME's and
            // uint32 (u) for the screen saver's. A client that expects one of them would reject
            // the other.
            reply = m_wide ? message.createReply(QVariant::fromValue(quint64(idle)))
                           : message.createReply(QVariant::fromValue(quint32(idle)));
        }
        QDBusConnection(connection).send(reply);
        return true;
    }

private:
    QString m_answer;
    bool m_wide;
    QElapsedTimer m_since;
};

// The desktop's StatusNotifierWatcher, as a tray host's panel runs it; Qt reads its properties
// through introspection.
class TrayWatcher : public QDBusVirtualObject
{
public:
    explicit TrayWatcher(QString logPath) : m_logPath(std::move(logPath)) {}
    // The types declared here must agree with the values handleMessage returns: "as" for the
    // items, "b" for the host and "i" for the version.
    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("Get")) {
            // Get carries the interface name first and the property name second. Any name but the
            // two tested below is answered with the list of items.
            const QString property = message.arguments().value(1).toString();
            QVariant value;
            if (property == QLatin1String("IsStatusNotifierHostRegistered")) value = true;
            else if (property == QLatin1String("ProtocolVersion")) value = 0;
            else value = m_items;
            // Get's reply is declared as a variant, so the value is wrapped; bare, it would travel
            // with its own type and not match the call's signature.
            reply = message.createReply(QVariant::fromValue(QDBusVariant(value)));
        } else if (member == QLatin1String("GetAll")) {
            reply = message.createReply(QVariantMap{{QStringLiteral("IsStatusNotifierHostRegistered"), true},
                                                    {QStringLiteral("ProtocolVersion"), 0},
                                                    {QStringLiteral("RegisteredStatusNotifierItems"), m_items}});
        } else if (member == QLatin1String("RegisterStatusNotifierItem")) {
            // Kept just as the caller sent it; items are never removed, and one registered twice
            // is listed twice.
            m_items << message.arguments().value(0).toString();
            QFile log(m_logPath);
            log.open(QIODevice::Append);
            // Goes to the same file and in the same "Interface.Member argument" form as Recorder's
            // lines, so a test reads one log. The file is closed at the end of this branch, before
            // the reply is sent.
            log.write("org.kde.StatusNotifierWatcher.RegisterStatusNotifierItem " + m_items.last().toUtf8() + "\n");
            reply = message.createReply();
        } else if (member == QLatin1String("RegisterStatusNotifierHost")) {
            // Accepted without effect, since a host is reported as registered from the start.
            reply = message.createReply();
        } else {
            return false;
        }
        QDBusConnection(connection).send(reply);
        return true;
    }

private:
    QString m_logPath;
    QStringList m_items;
};

// Takes the bus address, the log file and then the options. Ends with 2 when one of the first two
// is missing, 3 when the bus cannot be reached and 4 when the login1 name cannot be had. The
// objects registered below are locals of main, so they live as long as the event loop runs.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // QtDBus can marshal only types it has been told of, and the list needs a registration besides
    // the row's. Without them ListInhibitors could not be answered.
    qDBusRegisterMetaType<InhibitorRow>();
    qDBusRegisterMetaType<QList<InhibitorRow>>();
    const QStringList args = app.arguments();
    if (args.size() < 3) return 2;
    const QString &address = args.at(1);
    // The word after the option, or an empty string when the option is absent or comes last. toInt
    // turns that into 0, which means no delay and no flood.
    const auto valueOf = [&args](const char *option) {
        const qsizetype at = args.indexOf(QLatin1String(option));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    // contains compares whole words, so "--refuse-lock" does not also switch on "--refuse".
    Recorder recorder(args.at(2), args.contains(QStringLiteral("--refuse")),
                      args.contains(QStringLiteral("--refuse-lock")), valueOf("--delay-ms").toInt(), valueOf("--can"),
                      valueOf("--inhibitors"), valueOf("--inhibitor-flood").toInt());
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake"));
    if (!bus.isConnected()) return 3;
    bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &recorder);
    // The desktops' session managers, each at its own name and path.
    const struct
    {
        const char *option, *path, *service;
    } sessionManagers[] = {{"--gnome", "/org/gnome/SessionManager", "org.gnome.SessionManager"},
                           {"--kde", "/Shutdown", "org.kde.Shutdown"},
                           {"--xfce", "/org/xfce/SessionManager", "org.xfce.SessionManager"}};
    // All chosen desktops share the one recorder; the interface name in each log line tells which
    // was called. Here as below, the object is registered before its name, so whoever sees the
    // name appear finds the object in place.
    for (const auto &manager : sessionManagers) {
        if (!args.contains(QLatin1String(manager.option))) continue;
        bus.registerVirtualObject(QLatin1String(manager.path), &recorder);
        bus.registerService(QLatin1String(manager.service));
    }
    recorder.m_locker = args.contains(QStringLiteral("--locker"));
    // --locker brings the screen saver with it, as its effect shows only through GetActive.
    if (args.contains(QStringLiteral("--screensaver")) || recorder.m_locker) {
        bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &recorder);
        bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }
    IdleAnswer mutter(valueOf("--mutter-idle"), true);
    if (args.contains(QStringLiteral("--mutter-idle"))) {
        bus.registerVirtualObject(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), &mutter);
        bus.registerService(QStringLiteral("org.gnome.Mutter.IdleMonitor"));
    }
    IdleAnswer screenSaverIdle(valueOf("--screensaver-idle"), false);
    if (args.contains(QStringLiteral("--screensaver-idle"))) {
        // The same service name as the recorder's screen saver but another path, so both options
        // can be used together.
        bus.registerVirtualObject(QStringLiteral("/ScreenSaver"), &screenSaverIdle);
        bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }
    TrayWatcher trayWatcher(args.at(2));
    if (args.contains(QStringLiteral("--tray-watcher-after"))) {
        // The object is there at once but its name only later, so a program started in between
        // finds no tray at first and has to notice the watcher when it appears.
        bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &trayWatcher);
        QTimer::singleShot(valueOf("--tray-watcher-after").toInt(),
                           [bus]() mutable { bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")); });
    }
    // Registered last: a test waits for this name before it asks anything.
    if (!bus.registerService(QStringLiteral("org.freedesktop.login1"))) return 4;
    return app.exec();
}
