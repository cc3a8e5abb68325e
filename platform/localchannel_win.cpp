/*
 * Provides the same channel over named pipes through Qt's local sockets. The client uses the
 * socket's blocking wait calls, so it needs no event loop, while the server wraps each accepted
 * socket in a connection object that forwards calls and signals. Both ends find the peer's process
 * from the pipe and compare the user in its token with their own before the connection is used or
 * announced.
 */
#include "localchannel.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <windows.h>

#include <vector>

namespace platform {

namespace {

// The user a process runs as, as a copy of its token's SID; empty when it cannot be read.
std::vector<BYTE> processUser(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    const std::unique_ptr<void, decltype(&CloseHandle)> closeToken(token, &CloseHandle);
    DWORD size = 0;
    // Called without a buffer, this is expected to fail and only report the size needed; a size
    // still 0 is caught below.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const auto *bytes = static_cast<const BYTE *>(sid);
    // The SID lies inside buffer, which goes at return, so its bytes are copied out.
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// Whether the process at the other end of a connected pipe runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    const auto pipe = reinterpret_cast<HANDLE>(descriptor);
    // One end asks about the other: the server about its client, a client about the server.
    ULONG pid = 0;
    DWORD flags = 0;
    if (!GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr)) return false;
    const bool serverEnd = (flags & PIPE_SERVER_END) != 0;
    if (!(serverEnd ? GetNamedPipeClientProcessId(pipe, &pid) : GetNamedPipeServerProcessId(pipe, &pid))) return false;
    HANDLE peer = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!peer) return false;
    const std::unique_ptr<void, decltype(&CloseHandle)> closePeer(peer, &CloseHandle);
    const std::vector<BYTE> theirs = processUser(peer);
    // Two failed reads would both be empty and compare equal, hence the test for empty first.
    return !theirs.empty() && theirs == processUser(GetCurrentProcess());
}

// Qt's pipes here: QtNetwork costs a start on Windows little of what it costs on Linux.
class PipeConnection final : public LocalConnection
{
public:
    PipeConnection(QLocalSocket *socket, QObject *parent) : LocalConnection(parent), m_socket(socket)
    {
        // Moves the socket from the QLocalServer to this object, so that it lives exactly as long
        // as the connection.
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, &LocalConnection::readyRead);
        connect(socket, &QLocalSocket::disconnected, this, &LocalConnection::disconnected);
    }
    QByteArray readAll() override { return m_socket->readAll(); }
    void write(const QByteArray &bytes) override { m_socket->write(bytes); }
    // Qt delays this disconnect until pending bytes are written.
    void close() override { m_socket->disconnectFromServer(); }
    void abort() override { m_socket->abort(); }

private:
    QLocalSocket *m_socket;
};

} // namespace

struct LocalClient::Private
{
    QLocalSocket socket;
};

LocalClient::LocalClient() : d(std::make_unique<Private>()) {}

LocalClient::~LocalClient() = default;

Result LocalClient::connectTo(const QString &name, int timeoutMs)
{
    d->socket.connectToServer(name);
    if (!d->socket.waitForConnected(timeoutMs)) return Result::failure(d->socket.errorString());
    // The pipe can only be asked about its peer once connected, so the check follows the wait and
    // drops the connection on a mismatch.
    if (!peerIsThisUser(d->socket.socketDescriptor())) {
        d->socket.abort();
        return Result::failure(QStringLiteral("%1 belongs to another user").arg(name));
    }
    return Result::success();
}

Result LocalClient::write(const QByteArray &bytes, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    if (d->socket.write(bytes) != bytes.size()) return Result::failure(d->socket.errorString());
    // The socket's write() only queues, so this loop pushes the bytes out, giving each wait what
    // remains: with 1000 ms allowed and 300 gone, 700.
    while (d->socket.bytesToWrite() > 0) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || !d->socket.waitForBytesWritten(int(left))) return Result::failure(d->socket.errorString());
    }
    return Result::success();
}

QByteArray LocalClient::read(int timeoutMs)
{
    // Waits only when nothing is buffered and more can still come; bytes left by a peer that has
    // closed are returned at once.
    if (!d->socket.bytesAvailable() && d->socket.state() == QLocalSocket::ConnectedState)
        d->socket.waitForReadyRead(timeoutMs);
    return d->socket.readAll();
}

bool LocalClient::isOpen() const
{
    // Unread bytes keep it open after the peer has closed, so a loop on isOpen() does not lose the
    // tail.
    return d->socket.state() == QLocalSocket::ConnectedState || d->socket.bytesAvailable() > 0;
}

struct LocalServer::Private
{
    QLocalServer *server = nullptr;
};

LocalServer::LocalServer(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->server = new QLocalServer(this);
    // The pipe's access list: this user only.
    d->server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(d->server, &QLocalServer::newConnection, this, [this] {
        // One signal may cover several waiting clients, so the queue is emptied until it returns
        // null.
        while (QLocalSocket *socket = d->server->nextPendingConnection()) {
            if (!peerIsThisUser(socket->socketDescriptor())) {
                socket->abort();
                // A refused socket would otherwise stay a child of the server for as long as that
                // lives.
                socket->deleteLater();
                continue;
            }
            Q_EMIT newConnection(new PipeConnection(socket, this));
        }
    });
}

LocalServer::~LocalServer() = default;

Result LocalServer::listen(const QString &name)
{
    QLocalServer::removeServer(name);
    if (!d->server->listen(name)) return Result::failure(d->server->errorString());
    return Result::success();
}

} // namespace platform
