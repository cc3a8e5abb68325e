#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

#include "result.h"

namespace platform {

// A byte stream between two processes of this user on this machine: a Unix socket (a path in the
// user's private run folder) on Linux, a named pipe on Windows. Both ends check that the other runs
// as this user; a socket or pipe someone else made under the name is no peer. On Linux this is a
// plain socket rather than QtNetwork's, whose loading alone cost every start more than the rest of
// the single-instance check.

// The connecting end, blocking: for a start that has no event loop yet.
class LocalClient
{
public:
    LocalClient();
    ~LocalClient();
    LocalClient(const LocalClient &) = delete;
    LocalClient &operator=(const LocalClient &) = delete;

    // Fails when nothing answers under name within timeoutMs, or what answers is not this user's.
    Result connectTo(const QString &name, int timeoutMs);
    Result write(const QByteArray &bytes, int timeoutMs);
    // What arrives within timeoutMs; empty when the time ran out or the other end closed.
    QByteArray read(int timeoutMs);
    // Until the other end closed and everything it sent was read.
    bool isOpen() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// One accepted connection, served from the event loop. Owned by its LocalServer until taken.
class LocalConnection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QByteArray readAll() = 0;
    virtual void write(const QByteArray &bytes) = 0;
    // Closes once everything written has gone out.
    virtual void close() = 0;
    // Closes at once, dropping what was not sent.
    virtual void abort() = 0;

Q_SIGNALS:
    void readyRead();
    // Emitted once, however it closed.
    void disconnected();
};

// The listening end. Connections from other users are dropped before they are announced.
class LocalServer : public QObject
{
    Q_OBJECT
public:
    explicit LocalServer(QObject *parent = nullptr);
    ~LocalServer() override;

    // Replaces whatever is left under name (the caller makes sure no live server answers there).
    Result listen(const QString &name);

Q_SIGNALS:
    void newConnection(platform::LocalConnection *connection);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
