/*
 * Carries out, checks and watches session and power actions over D-Bus, using logind on the system
 * bus and the desktop's session manager or screen saver on the session bus. A request goes to the
 * desktop first where programs should be asked, otherwise to logind, and a lock that logind
 * refuses falls back to the screen saver. The method calls built here go through callAsync, which
 * turns a reply or a refusal into one callback from the event loop. Those callbacks hold copies
 * instead of the control object, so they can outlive it. A D-Bus refusal travels as text that
 * refusalKind can classify later.
 */
#include "sessioncontrol.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <unistd.h>

namespace platform {
namespace {

const QString kLogin1Service = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
// Makes logind check inhibitors even for a privileged caller.
constexpr quint64 kRootCheckInhibitors = 1;
// A forced request may wait for the user to authorise overriding an inhibitor.
constexpr int kInteractiveTimeoutMs = 120000;
// A screen locker that answers logind's Lock takes a moment to cover the screen.
constexpr int kLockConfirmMs = 5000;
// Pause between the end of one round of questions and the start of the next; the time a round
// takes comes on top.
constexpr int kLockRecheckMs = 250;

using Answer = SessionControl::Answer;

// The name must stay in front of the first colon, because refusalKind cuts it out there. The
// message after it is for people to read.
QString refusalText(const QDBusError &error) { return error.name() + QStringLiteral(": ") + error.message(); }

// Sends call without waiting; onReply gets the reply message from the event loop, a refusal goes to
// answer.
void callAsync(const QDBusConnection &bus, const QDBusMessage &call, int timeoutMs, const Answer &answer,
               std::function<void(const QDBusMessage &)> onReply = {})
{
    // The watcher has no parent, so its own finished handler has to delete it. It reports through
    // the event loop, so connecting after the call was sent misses nothing, even if the call has
    // failed already. A timeoutMs of -1 leaves the limit to the library's default.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer, onReply = std::move(onReply)](QDBusPendingCallWatcher *w) {
                         // Deletion is only queued here, so w can still be read below. Exactly one
                         // of answer and onReply then runs: a caller that passes onReply hears of
                         // success there and gets nothing through answer. An error or a timeout is
                         // not a ReplyMessage, so the type test catches both.
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         if (reply.type() != QDBusMessage::ReplyMessage)
                             answer(Result::failure(refusalText(w->error())));
                         else if (onReply) onReply(reply);
                         else answer(Result::success());
                     });
}

// The inhibitor kind ("what") that holds action back; none for actions logind does not inhibit.
QString inhibitorWhat(SessionAction action)
{
    switch (action) {
    case SessionAction::PowerOff:
    case SessionAction::Reboot: return QStringLiteral("shutdown");
    case SessionAction::Suspend:
    case SessionAction::Hibernate: return QStringLiteral("sleep");
    case SessionAction::LogOff:
    case SessionAction::Lock: break;
    }
    // An empty kind makes listBlocking answer with no locks without asking logind.
    return {};
}

// The block locks on what in a ListInhibitors reply (what, who, why, mode, uid, pid each).
QList<Inhibitor> blockingIn(const QDBusMessage &reply, const QString &what)
{
    QList<Inhibitor> blocking;
    // Tested before anything is unpacked: a match guarantees an argument for constFirst and the
    // field types read below. A reply of any other shape counts as no locks.
    if (reply.signature() != QLatin1String("a(ssssuu)")) return blocking;
    // The const matters: it selects QDBusArgument's reading versions of beginStructure and
    // endStructure, while a non-const object would pick the ones that write.
    const auto list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString kinds;
        Inhibitor lock;
        quint32 uid = 0;
        quint32 pid = 0;
        list.beginStructure();
        // The order must follow the signature: four strings, then two unsigned 32-bit numbers.
        list >> kinds >> lock.who >> lock.why >> lock.mode >> uid >> pid;
        list.endStructure();
        // One lock can cover several kinds, joined by colons. With "shutdown:sleep" the split
        // gives two entries, so the lock is found for powering off and for suspending alike; with
        // "idle" it is found for neither. Whole entries are compared, not parts of them, and a
        // "delay" lock is dropped whatever it covers.
        if (lock.mode == QLatin1String("block") && kinds.split(QLatin1Char(':')).contains(what)) blocking << lock;
    }
    list.endArray();
    return blocking;
}

void listBlocking(SessionAction action, const SessionControl::InhibitorsAnswer &answer)
{
    const QString what = inhibitorWhat(action);
    QDBusConnection system = QDBusConnection::systemBus();
    // Logging off and locking have no inhibitor kind, and without a bus there is nobody to ask.
    // The zero timer keeps even this ready answer out of the caller's own call.
    if (what.isEmpty() || !system.isConnected()) {
        QTimer::singleShot(0, [answer] { answer({}); });
        return;
    }
    callAsync(
        system,
        QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("ListInhibitors")),
        -1, [answer](const Result &) { answer({}); },
        [answer, what](const QDBusMessage &reply) { answer(blockingIn(reply, what)); });
}

// logind announces each lock taken or released as a change of its BlockInhibited property; a slow
// recheck covers a service that does not. However fast locks come and go, logind is asked at most
// once a second, and the last change is always asked about.
class LogindInhibitorWatch : public InhibitorWatch
{
    Q_OBJECT
public:
    // Nothing is asked on construction, so the first report follows the first announced change or
    // the first slow recheck after 30 seconds. The locks held at the start have to come from
    // blockingInhibitors.
    explicit LogindInhibitorWatch(SessionAction action) : m_action(action)
    {
        // The slot's three parameters must match the arguments of PropertiesChanged, since Qt
        // finds the slot by this text at run time. Qt drops the subscription when the watch is
        // destroyed.
        QDBusConnection::systemBus().connect(
            kLogin1Service, kLogin1Path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        m_recheck.setInterval(kRecheckMs);
        connect(&m_recheck, &QTimer::timeout, this, &LogindInhibitorWatch::recheckSoon);
        m_recheck.start();
        // As a single shot, this timer is active only while a question is waiting to be sent,
        // which is what recheckSoon tests.
        m_soon.setSingleShot(true);
        connect(&m_soon, &QTimer::timeout, this, &LogindInhibitorWatch::recheck);
    }

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
    {
        const QString property = QStringLiteral("BlockInhibited");
        // The signal also comes for other interfaces and properties of the same object. The new
        // value may be in changed, or the property may only be named in invalidated; either
        // counts, because the value is not used and the full list is fetched instead.
        if (interface == kLogin1Manager && (changed.contains(property) || invalidated.contains(property)))
            recheckSoon();
    }

private:
    static constexpr int kRecheckMs = 30000;
    static constexpr qint64 kMinGapMs = 1000;

    // Spaces the questions out. If the last one went out 300 ms ago, the timer runs for 700 ms; if
    // it was 5,000 ms ago, the difference is negative and is raised to 0, so the question goes out
    // on the next turn of the event loop.
    void recheckSoon()
    {
        // Changes that arrive while a question is waiting need none of their own: the list is
        // fetched after them and so includes their effect.
        if (m_soon.isActive()) return;
        const qint64 since = m_lastAsked.isValid() ? m_lastAsked.elapsed() : kMinGapMs;
        m_soon.start(int(std::max<qint64>(0, kMinGapMs - since)));
    }

    void recheck()
    {
        // The gap is measured from sending, not from the reply. The single-shot timer has already
        // run out by now, so a change that arrives before the reply can arm it again and gets a
        // question of its own.
        m_lastAsked.start();
        // The watch may be destroyed before logind replies, and the pending call does not stop
        // with it. The guarded pointer is null by then and the reply is dropped. The signal is
        // sent for each reply, even if the list is the same as last time.
        listBlocking(m_action, [self = QPointer<LogindInhibitorWatch>(this)](const QList<Inhibitor> &blocking) {
            if (self) Q_EMIT self->changed(blocking);
        });
    }

    SessionAction m_action;
    QTimer m_recheck;
    QTimer m_soon;
    // Invalid until the first question, which recheckSoon treats as if the full gap had passed.
    QElapsedTimer m_lastAsked;
};

// How to reach one session manager. The interface has a field of its own because it need not equal
// the service name: Xfce's has one more dot.
struct SessionManager
{
    const char *service;
    const char *path;
    const char *interface;
};

// Desktop session managers that end the session so that programs can object and the user can save,
// asked in this order.
const SessionManager kSessionManagers[] = {
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager"},
    {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown"},
    {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager"},
};

// Keeps no state between calls: each method fetches the shared bus connection again, and whatever
// an answer needs later is captured by its callback.
class LogindSessionControl : public SessionControl
{
public:
    void request(SessionAction action, bool force, Answer answer) override
    {
        // Logging off always, shutting down and rebooting unless forced: the desktop asks its programs.
        const bool endsThroughDesktop =
            action == SessionAction::LogOff
            || (!force && (action == SessionAction::PowerOff || action == SessionAction::Reboot));
        // The desktop is tried before the system bus is looked at, so logging off can work without
        // logind. When no session manager is registered, logging off goes on to TerminateSession,
        // and powering off or rebooting to logind's own check of inhibitors.
        if (endsThroughDesktop && endThroughSessionManager(action, force, answer)) return;
        QDBusConnection system = QDBusConnection::systemBus();
        if (!system.isConnected()) {
            // Locking alone has another way without logind. The empty refusal says that logind was
            // not asked, so only the screen saver's error would be reported. For the other actions
            // nothing has been sent, and the exception takes the place of answer.
            if (action == SessionAction::Lock) return lockThroughScreenSaver(answer, {});
            throw SessionError(QString(QStringLiteral("system bus: ") + system.lastError().message()).toStdString());
        }

        switch (action) {
        case SessionAction::LogOff:
            // The id may arrive after request has returned, so the inner function holds its own
            // copies of the connection and of answer.
            return withOwnSession(system, answer, [system, answer](const QString &id) {
                sessionCall(system, QStringLiteral("TerminateSession"), id, answer);
            });
        case SessionAction::Lock: return lockOwnSession(system, answer);
        case SessionAction::PowerOff: return systemRequest(system, QStringLiteral("PowerOff"), force, answer);
        case SessionAction::Reboot: return systemRequest(system, QStringLiteral("Reboot"), force, answer);
        case SessionAction::Suspend: return systemRequest(system, QStringLiteral("Suspend"), force, answer);
        case SessionAction::Hibernate: return systemRequest(system, QStringLiteral("Hibernate"), force, answer);
        }
    }

    // logind's LockedHint of our session, else the desktop's screen saver being active, asked every
    // quarter second until one says locked or the time is up.
    void confirmLocked(LockedAnswer answer) override
    {
        // One clock is shared by all rounds, so the limit covers the whole wait and does not begin
        // anew with each round.
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        askLocked(std::move(answer), since);
    }

    static void askLocked(LockedAnswer answer, const std::shared_ptr<QElapsedTimer> &since)
    {
        // Collects the two answers of one round, logind's and the screen saver's. Each side must
        // call heard exactly once on every path, failures included: a missing call would leave the
        // caller without an answer, and an extra one could answer twice. The callbacks share
        // ownership, which keeps the round alive until the last has run.
        struct Round
        {
            LockedAnswer answer;
            std::shared_ptr<QElapsedTimer> since;
            int waiting = 2;
            bool locked = false;
            void heard(bool isLocked)
            {
                // One yes is enough, but the round still waits for both sides. If logind says no,
                // waiting drops to 1 and nothing happens yet; if the screen saver then says yes,
                // waiting reaches 0 and the answer is true.
                locked = locked || isLocked;
                if (--waiting > 0) return;
                if (locked) return answer(true);
                // The limit is checked only between rounds. A round that ends at 4,900 ms is still
                // under 5,000, so another starts about 250 ms later, and a false answer can come
                // somewhat after the limit. A yes in that last round still counts, because locked
                // is tested first.
                if (since->elapsed() >= kLockConfirmMs) return answer(false);
                QTimer::singleShot(kLockRecheckMs, [a = answer, s = since] { askLocked(a, s); });
            }
        };
        auto round = std::make_shared<Round>(Round{std::move(answer), since});
        // Reads both reply shapes: Properties.Get wraps its value in a D-Bus variant, while
        // GetActive returns a bare boolean. A reply without arguments gives an invalid QVariant,
        // which reads as false.
        const auto boolIn = [](const QDBusMessage &reply) {
            const QVariant value = reply.arguments().value(0);
            return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant().toBool() : value.toBool();
        };
        QDBusConnection system = QDBusConnection::systemBus();
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        QDBusMessage getSession = managerCall(QStringLiteral("GetSession"));
        getSession << id;
        // logind's side takes two calls, first for the session's object path and then for its
        // LockedHint. With a limit of 1,000 ms each, this side can hold a round up for about two
        // seconds.
        callAsync(
            system, getSession, 1000,
            [round](const Result &r) {
                if (!r.ok()) round->heard(false);
            },
            [round, system, boolIn](const QDBusMessage &reply) {
                const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
                // Without a path there is nothing to ask for the hint, yet this side must still
                // report or the round would never finish.
                if (path.isEmpty()) return round->heard(false);
                QDBusMessage get = QDBusMessage::createMethodCall(
                    kLogin1Service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
                callAsync(
                    system, get, 1000,
                    [round](const Result &r) {
                        if (!r.ok()) round->heard(false);
                    },
                    [round, boolIn](const QDBusMessage &hint) { round->heard(boolIn(hint)); });
            });
        const QDBusMessage active = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive"));
        // Sent without waiting for logind's side, so either may report first. A desktop without
        // this service counts as not locked.
        callAsync(
            QDBusConnection::sessionBus(), active, 1000,
            [round](const Result &r) {
                if (!r.ok()) round->heard(false);
            },
            [round, boolIn](const QDBusMessage &reply) { round->heard(boolIn(reply)); });
    }

    void queryAvailability(SessionAction action, AvailabilityAnswer answer) override
    {
        const char *method = nullptr;
        switch (action) {
        case SessionAction::PowerOff: method = "CanPowerOff"; break;
        case SessionAction::Reboot: method = "CanReboot"; break;
        case SessionAction::Suspend: method = "CanSuspend"; break;
        case SessionAction::Hibernate: method = "CanHibernate"; break;
        case SessionAction::LogOff:
        case SessionAction::Lock: break;
        }
        QDBusConnection system = QDBusConnection::systemBus();
        if (!method || !system.isConnected()) {
            // With no method to ask about, logging off and locking give Yes even if the bus is
            // down; powering off in the same state gives Unknown.
            const Availability known = method ? Availability::Unknown : Availability::Yes;
            QTimer::singleShot(0, [answer = std::move(answer), known] { answer(known); });
            return;
        }
        callAsync(
            system, managerCall(QLatin1String(method)), -1, [answer](const Result &) { answer(Availability::Unknown); },
            [answer](const QDBusMessage &reply) {
                const QString value =
                    reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
                // A reply that is empty or holds any other word becomes Unknown, not No, so that
                // an unexpected answer is not shown as a refusal.
                answer(value == QLatin1String("yes")         ? Availability::Yes
                       : value == QLatin1String("challenge") ? Availability::Challenge
                       : value == QLatin1String("no")        ? Availability::No
                       : value == QLatin1String("na")        ? Availability::NotSupported
                                                             : Availability::Unknown);
            });
    }

    void blockingInhibitors(SessionAction action, InhibitorsAnswer answer) override { listBlocking(action, answer); }

    std::unique_ptr<InhibitorWatch> watchInhibitors(SessionAction action) override
    {
        return std::make_unique<LogindInhibitorWatch>(action);
    }

private:
    static QDBusMessage managerCall(const QString &method)
    {
        return QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager, method);
    }

    // Normal requests respect inhibitors; forced ones ask interactively, so that polkit can let the
    // user override an inhibitor.
    static void systemRequest(QDBusConnection &system, const QString &method, bool force, const Answer &answer)
    {
        if (force) {
            // The argument is logind's "interactive" flag, which lets polkit ask the user. The
            // call therefore gets two minutes, since the default limit could run out while someone
            // is still typing a password.
            QDBusMessage call = managerCall(method);
            call << true;
            callAsync(system, call, kInteractiveTimeoutMs, answer);
            return;
        }
        // The WithFlags methods take a flags number in place of the boolean, so the two forms of
        // the call are not interchangeable.
        QDBusMessage call = managerCall(method + QStringLiteral("WithFlags"));
        // The flags argument is an unsigned 64-bit number on the bus, and a plain int would give
        // the call the wrong signature.
        call << QVariant::fromValue<quint64>(kRootCheckInhibitors);
        callAsync(system, call, -1, answer);
    }

    // method (TerminateSession, LockSession) on the session id.
    static void sessionCall(const QDBusConnection &system, const QString &method, const QString &id,
                            const Answer &answer)
    {
        // The id is empty when logind's reply held none. The text has the form of a D-Bus error,
        // name first, so it passes through the same handling as a real refusal; refusalKind has no
        // row for this name and gives Other.
        if (id.isEmpty()) {
            answer(Result::failure(
                QStringLiteral("org.freedesktop.login1.NoSuchSession: this program's session is unknown")));
            return;
        }
        QDBusMessage call = managerCall(method);
        call << id;
        callAsync(system, call, -1, answer);
    }

    // The session is XDG_SESSION_ID, else the one logind names for this process; an error in finding
    // it goes to answer.
    static void withOwnSession(const QDBusConnection &system, const Answer &answer,
                               std::function<void(const QString &id)> then)
    {
        // With the variable set, then runs at once, inside this call; otherwise it runs from the
        // event loop after two replies. Callers must cope with both.
        if (const QString fromEnv = qEnvironmentVariable("XDG_SESSION_ID"); !fromEnv.isEmpty()) return then(fromEnv);
        QDBusMessage byPid = managerCall(QStringLiteral("GetSessionByPID"));
        // The method expects an unsigned 32-bit number, while pid_t is signed, so the cast fixes
        // the type that is sent.
        byPid << static_cast<quint32>(::getpid());
        // logind replies with an object path, not an id, so a second call reads the Id property of
        // that object. A refusal of either call goes to answer, and then does not run.
        callAsync(system, byPid, -1, answer, [system, answer, then = std::move(then)](const QDBusMessage &reply) {
            const QString path = reply.arguments().isEmpty()
                                     ? QString()
                                     : reply.arguments().constFirst().value<QDBusObjectPath>().path();
            QDBusMessage get = QDBusMessage::createMethodCall(
                kLogin1Service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("Id");
            callAsync(system, get, -1, answer, [then](const QDBusMessage &id) {
                then(id.arguments().isEmpty() ? QString()
                                              : id.arguments().constFirst().value<QDBusVariant>().variant().toString());
            });
        });
    }

    // logind asks the session's screen locker; where logind cannot, the desktop's screen saver is
    // asked directly.
    static void lockOwnSession(const QDBusConnection &system, const Answer &answer)
    {
        // Stands in for answer in both steps below, so a session that cannot be found and a
        // refused LockSession both lead to the screen saver, with logind's error passed along.
        // Success means only that logind took the request; whether the screen locked is for
        // confirmLocked to find out.
        const Answer fallBack = [answer](const Result &result) {
            if (result.ok()) answer(result);
            else lockThroughScreenSaver(answer, result.error);
        };
        withOwnSession(system, fallBack, [system, fallBack](const QString &id) {
            sessionCall(system, QStringLiteral("LockSession"), id, fallBack);
        });
    }

    static void lockThroughScreenSaver(const Answer &answer, const QString &logindRefusal)
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected()) {
            // If logind has refused already, its error is the more useful one and is kept; the
            // text about the session bus is used only when there was none.
            answer(Result::failure(logindRefusal.isEmpty() ? QStringLiteral("no session bus") : logindRefusal));
            return;
        }
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Lock"));
        // Both refusals, so that the user learns why neither way worked.
        callAsync(session, call, -1, [answer, logindRefusal](const Result &result) {
            // With two refusals, logind's comes first and the screen saver's follows "; ". The
            // order matters, because refusalKind looks only at the first name.
            if (result.ok() || logindRefusal.isEmpty()) answer(result);
            else answer(Result::failure(logindRefusal + QStringLiteral("; ") + result.error));
        });
    }

    // The desktop's own end of the session lets applications save (or object); false when no session
    // manager is there. Only logging off may be forced through it.
    static bool endThroughSessionManager(SessionAction action, bool force, const Answer &answer)
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        // The bus interface object is needed for the lookup below and is null without a
        // connection. Returning false leaves answer uncalled, so the caller is free to go on to
        // logind.
        if (!session.isConnected() || !session.interface()) return false;
        for (const SessionManager &sm : kSessionManagers) {
            const QString service = QLatin1String(sm.service);
            if (!session.interface()->isServiceRegistered(service)) continue;
            const auto call = [&sm, &service](const char *member) {
                return QDBusMessage::createMethodCall(service, QLatin1String(sm.path), QLatin1String(sm.interface),
                                                      QLatin1String(member));
            };
            // Whatever is neither of these two is treated as Xfce in the branches below, so a new
            // row in kSessionManagers needs its own calls there.
            const bool gnome = service == QLatin1String("org.gnome.SessionManager");
            const bool kde = service == QLatin1String("org.kde.Shutdown");
            QDBusMessage message;
            switch (action) {
            case SessionAction::LogOff:
                if (gnome) {
                    message = call("Logout");
                    // 1: no confirmation dialog, 2: do not wait for applications that block.
                    message << static_cast<quint32>(force ? 2 : 1);
                } else if (kde) {
                    message = call("logout");
                } else {
                    message = call("Logout");
                    message << false << !force; // no dialog; let applications save unless forced
                }
                break;
            // Without a dialog of the desktop's own: quorvane's warning was the question.
            case SessionAction::PowerOff:
                message = gnome ? call("RequestShutdown") : kde ? call("logoutAndShutdown") : call("Shutdown");
                if (!gnome && !kde) message << true; // let applications save
                break;
            case SessionAction::Reboot:
                message = gnome ? call("RequestReboot") : kde ? call("logoutAndReboot") : call("Restart");
                if (!gnome && !kde) message << true;
                break;
            case SessionAction::Suspend:
            case SessionAction::Hibernate:
            // The request method does not come here with these actions; the cases complete the
            // switch and would leave them to logind.
            case SessionAction::Lock: return false;
            }
            // The first registered manager has the last word. If it refuses, the error goes to
            // answer, and neither the later rows nor logind are tried.
            callAsync(session, message, -1, answer);
            return true;
        }
        return false;
    }
};

} // namespace

std::unique_ptr<SessionControl> createSessionControl() { return std::make_unique<LogindSessionControl>(); }

// Classifies by the text before the first colon. "org.freedesktop.login1.BlockedByInhibitor: ..."
// gives HeldBack. For a double refusal such as "org.freedesktop.DBus.Error.AccessDenied: ...;
// org.freedesktop.DBus.Error.ServiceUnknown: ..." the first name gives NotAuthorised. A text
// without a colon, like "no session bus", is compared whole and ends as Other, as does an empty
// one.
Refusal refusalKind(const QString &error)
{
    struct Row
    {
        const char *name;
        Refusal kind;
    };
    // Names must match in full, so a similar or longer error name is not caught by a row here. A
    // missing service or method counts as NotSupported, since nothing there can do the action.
    static constexpr Row kRefusals[] = {
        {"org.freedesktop.DBus.Error.AccessDenied", Refusal::NotAuthorised},
        {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", Refusal::NotAuthorised},
        {"org.freedesktop.PolicyKit1.Error.NotAuthorized", Refusal::NotAuthorised},
        {"org.freedesktop.DBus.Error.NotSupported", Refusal::NotSupported},
        {"org.freedesktop.DBus.Error.ServiceUnknown", Refusal::NotSupported},
        {"org.freedesktop.DBus.Error.UnknownMethod", Refusal::NotSupported},
        {"org.freedesktop.login1.SleepVerbNotSupported", Refusal::NotSupported},
        {"org.freedesktop.login1.BlockedByInhibitor", Refusal::HeldBack},
    };
    // The first service's answer decides; a session manager's may follow after "; ".
    const QString name = error.section(QLatin1Char(':'), 0, 0).trimmed();
    for (const Row &row : kRefusals) {
        if (name == QLatin1String(row.name)) return row.kind;
    }
    return Refusal::Other;
}

} // namespace platform

#include "sessioncontrol_linux.moc"
