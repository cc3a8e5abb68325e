#include "singleinstance.h"

#include "localchannel.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QTimer>

namespace quorvane {

namespace {

// Room for long parameters (a script's whole list of files); anything larger is not a later start of ours.
constexpr quint32 kMaxMessageBytes = 256 * 1024;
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

std::optional<InstanceAnswer> askRunningInstance(const QString &serverName, const QStringList &arguments, int timeoutMs,
                                                 const QString &activationToken)
{
    if (serverName.isEmpty()) return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    // Someone else's socket under the name is not the user's instance: the command line stays here.
    platform::LocalClient client;
    if (!client.connectTo(serverName, timeoutMs).ok()) return std::nullopt;
    // From here on an instance is there: whatever goes wrong, this start does not become a second one.
    QByteArray request;
    QDataStream requestStream(&request, QIODevice::WriteOnly);
    requestStream << arguments << activationToken;
    if (quint32(request.size()) > kMaxMessageBytes)
        return InstanceAnswer{2, QStringLiteral("the command line is too long to hand over to the running quorvane")};
    const InstanceAnswer silent{1, QStringLiteral("the running quorvane did not answer")};
    if (!client.write(framed(request), int(timeoutMs - clock.elapsed())).ok()) return silent;
    QByteArray buffer;
    bool tooLarge = false;
    while (clock.elapsed() < timeoutMs) {
        if (const auto message = takeMessage(buffer, &tooLarge)) {
            InstanceAnswer answer;
            QDataStream stream(*message);
            stream >> answer.exitCode >> answer.output;
            if (stream.status() != QDataStream::Ok) return silent;
            return answer;
        }
        if (tooLarge || !client.isOpen()) break;
        buffer += client.read(int(timeoutMs - clock.elapsed()));
    }
    return silent;
}

InstanceServer::InstanceServer(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new platform::LocalServer(this))
{
    connect(m_server, &platform::LocalServer::newConnection, this, &InstanceServer::serve);
}

InstanceServer::~InstanceServer() = default;

platform::Result InstanceServer::listen(const QString &serverName)
{
    if (serverName.isEmpty()) return platform::Result::failure(QStringLiteral("no name"));
    // Listening replaces any socket or adds a pipe instance, live or not: whether one answers is asked
    // first, and under a lock, so that of two starts at once only one listens.
    const QString lockPath = QFileInfo(serverName).isAbsolute()
                                 ? serverName + QStringLiteral(".lock")
                                 : QDir::temp().filePath(serverName + QStringLiteral(".lock"));
    QLockFile lock(lockPath);
    if (!lock.tryLock(5000)) return platform::Result::failure(QStringLiteral("%1 stays locked").arg(lockPath));
    platform::LocalClient probe;
    if (probe.connectTo(serverName, 1000).ok())
        return platform::Result::failure(QStringLiteral("another instance answers on %1").arg(serverName));
    // No one answers: a killed instance's socket, if anything, which listening replaces.
    return m_server->listen(serverName);
}

void InstanceServer::serve(platform::LocalConnection *connection)
{
    // A client that never finishes its message does not hold a connection for ever.
    QTimer::singleShot(kServeTimeoutMs, connection, &platform::LocalConnection::abort);
    connect(connection, &platform::LocalConnection::disconnected, connection, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    connect(connection, &platform::LocalConnection::readyRead, this, [this, connection, buffer] {
        *buffer += connection->readAll();
        bool tooLarge = false;
        const std::optional<QByteArray> message = takeMessage(*buffer, &tooLarge);
        if (tooLarge) return connection->abort();
        if (!message) return;
        QStringList arguments;
        QString activationToken;
        QDataStream stream(*message);
        stream >> arguments;
        // An older quorvane's later start sends its arguments alone.
        if (!stream.atEnd()) stream >> activationToken;
        if (stream.status() != QDataStream::Ok) return connection->abort();
        const InstanceAnswer answer = m_handler(arguments, activationToken);
        QByteArray reply;
        QDataStream replyStream(&reply, QIODevice::WriteOnly);
        replyStream << answer.exitCode << answer.output;
        connection->write(framed(reply));
        connection->close();
    });
}

} // namespace quorvane
