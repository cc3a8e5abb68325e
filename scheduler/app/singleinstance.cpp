#include "singleinstance.h"

#include "localpeer.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

namespace quorvane {

namespace {

// A command line is short; anything larger is not a later start of ours.
constexpr quint32 kMaxMessageBytes = 64 * 1024;
constexpr int kServeTimeoutMs = 5000;

// Each message is its length, then a QDataStream of its fields.
QByteArray framed(const QByteArray &payload)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << quint32(payload.size());
    return out + payload;
}

// A whole message from buffer, consumed; nothing while it is incomplete, or with *tooLarge set when it
// can never be whole.
std::optional<QByteArray> takeMessage(QByteArray &buffer, bool *tooLarge)
{
    if (buffer.size() < 4) return std::nullopt;
    quint32 size = 0;
    QDataStream sizeStream(buffer.left(4));
    sizeStream >> size;
    if (size > kMaxMessageBytes) {
        *tooLarge = true;
        return std::nullopt;
    }
    if (quint32(buffer.size()) < 4 + size) return std::nullopt;
    QByteArray payload = buffer.mid(4, size);
    buffer.remove(0, 4 + size);
    return payload;
}

} // namespace

std::optional<InstanceAnswer> askRunningInstance(const QString &serverName, const QStringList &arguments, int timeoutMs)
{
    if (serverName.isEmpty()) return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs)) return std::nullopt;
    // Someone else's socket under the name is not the user's instance: the command line stays here.
    if (!platform::localPeerIsThisUser(socket.socketDescriptor())) return std::nullopt;
    QByteArray request;
    QDataStream requestStream(&request, QIODevice::WriteOnly);
    requestStream << arguments;
    socket.write(framed(request));
    QElapsedTimer clock;
    clock.start();
    QByteArray buffer;
    bool tooLarge = false;
    while (clock.elapsed() < timeoutMs) {
        if (const auto message = takeMessage(buffer, &tooLarge)) {
            InstanceAnswer answer;
            QDataStream stream(*message);
            stream >> answer.exitCode >> answer.output;
            if (stream.status() != QDataStream::Ok) return std::nullopt;
            return answer;
        }
        if (tooLarge || (socket.state() != QLocalSocket::ConnectedState && !socket.bytesAvailable())) break;
        socket.waitForReadyRead(int(timeoutMs - clock.elapsed()));
        buffer += socket.readAll();
    }
    return std::nullopt;
}

InstanceServer::InstanceServer(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) serve(socket);
    });
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString &serverName)
{
    if (serverName.isEmpty()) return false;
    // Listening replaces any socket or adds a pipe instance, live or not: whether one answers is asked
    // first, and under a lock, so that of two starts at once only one listens.
    const QString lockPath = QFileInfo(serverName).isAbsolute()
                                 ? serverName + QStringLiteral(".lock")
                                 : QDir::temp().filePath(serverName + QStringLiteral(".lock"));
    QLockFile lock(lockPath);
    if (!lock.tryLock(5000)) return false;
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(1000)) return false;
    // No one answers: a killed instance's socket, if anything.
    QLocalServer::removeServer(serverName);
    return m_server->listen(serverName);
}

void InstanceServer::serve(QLocalSocket *socket)
{
    if (!platform::localPeerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A client that never finishes its message does not hold a socket for ever.
    QTimer::singleShot(kServeTimeoutMs, socket, &QLocalSocket::abort);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        bool tooLarge = false;
        const std::optional<QByteArray> message = takeMessage(*buffer, &tooLarge);
        if (tooLarge) return socket->abort();
        if (!message) return;
        QStringList arguments;
        QDataStream stream(*message);
        stream >> arguments;
        if (stream.status() != QDataStream::Ok) return socket->abort();
        const InstanceAnswer answer = m_handler(arguments);
        QByteArray reply;
        QDataStream replyStream(&reply, QIODevice::WriteOnly);
        replyStream << answer.exitCode << answer.output;
        socket->write(framed(reply));
        socket->disconnectFromServer();
    });
}

} // namespace quorvane
