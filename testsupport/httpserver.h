#pragma once

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// A tiny HTTP/1.0 server on 127.0.0.1 for tests: fixed answers by path, a redirect, a slow answer.
class HttpServer : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray location; // for a redirect
        int delayMs = 0;
        // Without a length the body simply runs until the connection closes, as a chunked or
        // streamed answer does: nothing tells the client its size beforehand.
        bool announceLength = true;
        // After the body, this many more bytes, sent as the client takes them (an endless stream as
        // far as any cap is concerned); the connection is closed when they are sent or the client goes.
        qint64 streamBytes = 0;
        // The body at this many bytes a second (0: as fast as the client takes it), and after
        // stallAfter bytes of it (>= 0) nothing more, the connection left open: a stalled transfer.
        int bytesPerSecond = 0;
        qint64 stallAfter = -1;
    };

    HttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void set(const QString &path, const QByteArray &body) { m_answers[path] = Answer{200, body, {}, 0}; }
    void set(const QString &path, const Answer &answer) { m_answers[path] = answer; }
    void remove(const QString &path) { m_answers.remove(path); }
    QStringList requests() const { return m_requests; }
    // How many bytes of streamed answers were handed to the network.
    qint64 streamed() const { return m_streamed; }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QString path = first.size() > 1 ? QString::fromUtf8(first.at(1)) : QString();
        m_requests << path;
        m_buffers.remove(socket);
        const Answer answer = m_answers.value(path, Answer{404, "not found", {}, 0});
        QByteArray response = "HTTP/1.0 " + QByteArray::number(answer.status) + " X\r\n";
        if (answer.announceLength) response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        response += "Connection: close\r\n";
        if (!answer.location.isEmpty()) response += "Location: " + answer.location + "\r\n";
        response += "\r\n";
        QPointer<QTcpSocket> guarded(socket);
        if (answer.bytesPerSecond > 0 || answer.stallAfter >= 0) return trickle(guarded, response, answer);
        response += answer.body;
        const qint64 stream = answer.streamBytes;
        QTimer::singleShot(answer.delayMs, this, [this, guarded, response, stream] {
            if (!guarded) return;
            guarded->write(response);
            if (stream <= 0) {
                guarded->disconnectFromHost();
                return;
            }
            auto left = std::make_shared<qint64>(stream);
            const auto more = [this, guarded, left] {
                static const QByteArray chunk(qsizetype{1} << 20, 'z');
                while (guarded && *left > 0 && guarded->bytesToWrite() < 4 * chunk.size()) {
                    const qint64 n = std::min<qint64>(*left, chunk.size());
                    guarded->write(chunk.constData(), n);
                    *left -= n;
                    m_streamed += n;
                }
                if (guarded && *left == 0) guarded->disconnectFromHost();
            };
            QObject::connect(guarded.data(), &QTcpSocket::bytesWritten, this, more);
            more();
        });
    }

    // The body a tenth of the rate every 100 ms, up to where it stalls.
    void trickle(const QPointer<QTcpSocket> &socket, const QByteArray &head, const Answer &answer)
    {
        socket->write(head);
        const QByteArray body = answer.stallAfter >= 0 ? answer.body.left(answer.stallAfter) : answer.body;
        const bool stalls = answer.stallAfter >= 0;
        const qint64 step = answer.bytesPerSecond > 0 ? std::max(1, answer.bytesPerSecond / 10) : body.size();
        auto *timer = new QTimer(socket.data());
        auto sent = std::make_shared<qint64>(0);
        QObject::connect(timer, &QTimer::timeout, socket.data(), [socket, body, step, sent, stalls, timer] {
            const qint64 n = std::min(step, body.size() - *sent);
            if (n > 0) socket->write(body.constData() + *sent, n);
            *sent += n;
            if (*sent < body.size()) return;
            timer->stop();
            if (!stalls) socket->disconnectFromHost();
        });
        timer->start(100);
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QStringList m_requests;
    qint64 m_streamed = 0;
};
