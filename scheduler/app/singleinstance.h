#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "result.h"

namespace platform {
class LocalConnection;
class LocalServer;
} // namespace platform

namespace quorvane {

// What the running instance answers a later start: its exit code and what it prints.
struct InstanceAnswer
{
    int exitCode = 0;
    QString output;
};

// Hands a later start's command line to the running instance over a local socket only the same
// user can reach; nothing when no instance is there. One that is there but cannot take the line (too
// long) or does not answer gives a refusal, never nothing.
// activationToken: the later start's XDG_ACTIVATION_TOKEN, which lets the running instance raise its
// window on Wayland, where only the start the user made may take the focus.
std::optional<InstanceAnswer> askRunningInstance(const QString &serverName, const QStringList &arguments,
                                                 int timeoutMs = 5000, const QString &activationToken = {});

// The running instance's end: answers each later start through handler. A socket left by a killed
// instance is taken over; a live one is not.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<InstanceAnswer(const QStringList &arguments, const QString &activationToken)>;
    InstanceServer(Handler handler, QObject *parent = nullptr);
    ~InstanceServer() override;

    // Fails when another instance answers on serverName, or the socket cannot be made.
    platform::Result listen(const QString &serverName);

private:
    void serve(platform::LocalConnection *connection);

    Handler m_handler;
    platform::LocalServer *m_server;
};

} // namespace quorvane
