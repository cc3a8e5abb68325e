#include "sessioncontrol.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <QDBusError>

#include <optional>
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

bool callSucceeded(QDBusConnection &bus, QDBusMessage call, int timeoutMs = -1)
{
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

struct SessionManager
{
    const char *service;
    const char *path;
    const char *interface;
};

// Desktop session managers that can log the user out, asked in this order.
const SessionManager kSessionManagers[] = {
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager"},
    {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown"},
    {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager"},
};

class LogindSessionControl : public SessionControl
{
public:
    bool request(SessionAction action, bool force) override
    {
        if (action == SessionAction::LogOff) {
            if (const auto answered = logOffThroughSessionManager(force)) return *answered;
        }
        QDBusConnection system = QDBusConnection::systemBus();
        if (!system.isConnected())
            throw SessionError(QString(QStringLiteral("system bus: ") + system.lastError().message()).toStdString());

        switch (action) {
        case SessionAction::LogOff: return terminateOwnSession(system);
        case SessionAction::PowerOff: return systemRequest(system, QStringLiteral("PowerOff"), force);
        case SessionAction::Reboot: return systemRequest(system, QStringLiteral("Reboot"), force);
        case SessionAction::Suspend: return systemRequest(system, QStringLiteral("Suspend"), force);
        }
        return false;
    }

private:
    static QDBusMessage managerCall(const QString &method)
    {
        return QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager, method);
    }

    // Normal requests respect inhibitors; forced ones ask interactively, so that polkit can let the
    // user override an inhibitor.
    static bool systemRequest(QDBusConnection &system, const QString &method, bool force)
    {
        if (force) {
            QDBusMessage call = managerCall(method);
            call << true;
            return callSucceeded(system, call, kInteractiveTimeoutMs);
        }
        QDBusMessage call = managerCall(method + QStringLiteral("WithFlags"));
        call << QVariant::fromValue<quint64>(kRootCheckInhibitors);
        return callSucceeded(system, call);
    }

    static QString ownSessionId(QDBusConnection &system)
    {
        const QString fromEnv = qEnvironmentVariable("XDG_SESSION_ID");
        if (!fromEnv.isEmpty()) return fromEnv;
        QDBusMessage byPid = managerCall(QStringLiteral("GetSessionByPID"));
        byPid << static_cast<quint32>(::getpid());
        const QDBusMessage reply = system.call(byPid);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        QDBusMessage get = QDBusMessage::createMethodCall(kLogin1Service, path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("Id");
        const QDBusMessage id = system.call(get);
        if (id.type() != QDBusMessage::ReplyMessage || id.arguments().isEmpty()) return {};
        return id.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    static bool terminateOwnSession(QDBusConnection &system)
    {
        const QString id = ownSessionId(system);
        if (id.isEmpty()) return false;
        QDBusMessage call = managerCall(QStringLiteral("TerminateSession"));
        call << id;
        return callSucceeded(system, call);
    }

    // The desktop's own logout lets applications save; empty when no session manager answers.
    static std::optional<bool> logOffThroughSessionManager(bool force)
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected() || !session.interface()) return std::nullopt;
        for (const SessionManager &sm : kSessionManagers) {
            const QString service = QLatin1String(sm.service);
            if (!session.interface()->isServiceRegistered(service)) continue;
            QDBusMessage call;
            if (service == QLatin1String("org.gnome.SessionManager")) {
                call = QDBusMessage::createMethodCall(service, QLatin1String(sm.path),
                                                      QLatin1String(sm.interface), QStringLiteral("Logout"));
                // 1: no confirmation dialog, 2: do not wait for applications that block.
                call << static_cast<quint32>(force ? 2 : 1);
            } else if (service == QLatin1String("org.kde.Shutdown")) {
                call = QDBusMessage::createMethodCall(service, QLatin1String(sm.path),
                                                      QLatin1String(sm.interface), QStringLiteral("logout"));
            } else {
                call = QDBusMessage::createMethodCall(service, QLatin1String(sm.path),
                                                      QLatin1String(sm.interface), QStringLiteral("Logout"));
                call << false << !force; // no dialog; let applications save unless forced
            }
            return callSucceeded(session, call);
        }
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<SessionControl> createSessionControl() { return std::make_unique<LogindSessionControl>(); }

} // namespace platform
