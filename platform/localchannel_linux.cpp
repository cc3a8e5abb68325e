/*
 * Carries a byte stream over Unix domain sockets, with a blocking client and an event-loop server
 * that both use non-blocking descriptors. The client tries each transfer first and waits in poll()
 * only when the kernel has no room or no data, measured against a clock started per call. The
 * server's notifier accepts connections and wraps each in an object that buffers both directions
 * and has notifiers of its own. Each end compares the peer's user with its own before the
 * connection is used or announced.
 */
#include "localchannel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

// What one turn of the event loop reads from a connection at most.
constexpr qsizetype kReadTurnBytes = qsizetype(64) * 1024;

// Reads errno, so it must run before any other call that could change it.
Result systemFailure(const char *what)
{
    return Result::failure(
        QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))));
}

// A socket's address. A path longer than an address holds (a deep run folder) is reached through
// the folder's descriptor instead, so that any folder the user owns will do.
class SocketAddress
{
public:
    explicit SocketAddress(const QByteArray &path)
    {
        m_address.sun_family = AF_UNIX;
        if (path.isEmpty()) return;
        QByteArray usable = path;
        // Equal length is already too long, because a terminating zero must fit: with Linux's
        // 108-byte sun_path, 107 bytes go in directly and 108 take the detour.
        if (size_t(path.size()) >= sizeof m_address.sun_path) {
            const qsizetype slash = path.lastIndexOf('/');
            if (slash < 0) return;
            m_folder = ::open(slash == 0 ? "/" : path.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_folder < 0) return;
            // With folder descriptor 7, a long path ending in /s becomes /proc/self/fd/7/s;
            // mid(slash) keeps the slash. A file name that is itself too long still fails the next
            // test.
            usable = "/proc/self/fd/" + QByteArray::number(m_folder) + path.mid(slash);
            if (size_t(usable.size()) >= sizeof m_address.sun_path) return;
        }
        // The terminating zero comes from m_address having been zeroed.
        std::memcpy(m_address.sun_path, usable.constData(), size_t(usable.size()));
        m_valid = true;
    }
    // The address may name the folder by descriptor number, so this object must live until
    // connect() or bind() has used it.
    ~SocketAddress()
    {
        if (m_folder >= 0) ::close(m_folder);
    }
    SocketAddress(const SocketAddress &) = delete;
    SocketAddress &operator=(const SocketAddress &) = delete;

    bool isValid() const { return m_valid; }
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&m_address); }
    static socklen_t size() { return sizeof(sockaddr_un); }

private:
    sockaddr_un m_address = {};
    int m_folder = -1;
    bool m_valid = false;
};

// The kernel supplies these credentials, not the peer: for a client they are those of the process
// that called listen(), for the server those of the one that connected.
bool peerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
    return peer.uid == geteuid();
}

// Waits for events on fd until the deadline; false on time-out.
bool waitFor(int fd, short events, const QElapsedTimer &clock, int timeoutMs)
{
    for (;;) {
        // Recomputed on each turn, so a poll() interrupted by signals does not extend the
        // deadline.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, int(left));
        // This also covers an error or hang-up on fd, which the caller's next send or recv then
        // reports.
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Bytes wait in m_in until readAll() takes them and in m_out until the kernel accepts them. An
// m_fd of -1 means closed, and shut() is the one place that closes it.
class LinuxConnection final : public LocalConnection
{
public:
    LinuxConnection(int fd, QObject *parent)
        : LocalConnection(parent), m_fd(fd), m_readable(fd, QSocketNotifier::Read, this),
          m_writable(fd, QSocketNotifier::Write, this)
    {
        // An idle socket is almost always writable, so this notifier would fire without pause;
        // send() enables it only while the kernel's buffer is full.
        m_writable.setEnabled(false);
        connect(&m_readable, &QSocketNotifier::activated, this, &LinuxConnection::receive);
        connect(&m_writable, &QSocketNotifier::activated, this, &LinuxConnection::send);
    }
    // No signal is emitted from a connection that is being destroyed.
    ~LinuxConnection() override { shut(false); }

    QByteArray readAll() override { return std::exchange(m_in, {}); }
    void write(const QByteArray &bytes) override
    {
        if (m_fd < 0) return;
        m_out += bytes;
        send();
    }
    void close() override
    {
        m_closing = true;
        // With output still queued, send() does the closing once m_out has drained.
        if (m_out.isEmpty()) shut(true);
    }
    void abort() override { shut(true); }

private:
    void receive()
    {
        char chunk[4096];
        // A peer that keeps sending is read in turns with the rest of the event loop.
        for (qsizetype taken = 0; taken < kReadTurnBytes;) {
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (got > 0) {
                m_in.append(chunk, got);
                taken += got;
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            // EAGAIN only means that everything available was read; zero bytes or another error
            // ends the connection, after the data already read has been announced.
            const bool ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            if (!m_in.isEmpty()) Q_EMIT readyRead();
            // The handler may have closed it already.
            if (ended) shut(true);
            return;
        }
        // Reached once the turn's share is used up, for example after 16 full chunks of 4096
        // bytes. The notifier stays enabled and fires again for the rest.
        Q_EMIT readyRead();
    }
    void send()
    {
        while (m_fd >= 0 && !m_out.isEmpty()) {
            const ssize_t sent = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
            if (sent > 0) {
                m_out.remove(0, sent);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                m_writable.setEnabled(true);
                return;
            } else {
                return shut(true);
            }
        }
        m_writable.setEnabled(false);
        if (m_closing && m_out.isEmpty()) shut(true);
    }
    void shut(bool announce)
    {
        // Makes repeated calls harmless, so disconnected is emitted at most once.
        if (m_fd < 0) return;
        // The notifiers go quiet before the descriptor is closed, since its number may be reused
        // at once.
        m_readable.setEnabled(false);
        m_writable.setEnabled(false);
        ::close(std::exchange(m_fd, -1));
        m_out.clear();
        // Emitted last, when the state is final; m_in is kept, so a handler can still read what
        // arrived.
        if (announce) Q_EMIT disconnected();
    }

    int m_fd;
    QSocketNotifier m_readable, m_writable;
    QByteArray m_in, m_out;
    bool m_closing = false;
};

} // namespace

// The client.

struct LocalClient::Private
{
    int fd = -1;
    // Set once the peer has passed the user check and cleared by read() at the end of the stream;
    // fd itself stays until destruction.
    bool open = false;
};

LocalClient::LocalClient() : d(std::make_unique<Private>()) {}

LocalClient::~LocalClient()
{
    if (d->fd >= 0) ::close(d->fd);
}

Result LocalClient::connectTo(const QString &name, int timeoutMs)
{
    const SocketAddress address(QFile::encodeName(name));
    if (!address.isValid()) return Result::failure(QStringLiteral("no socket can be named %1").arg(name));
    d->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (d->fd < 0) return systemFailure("socket");
    QElapsedTimer clock;
    clock.start();
    // A full backlog (EAGAIN) clears as the server accepts; no answer at all does not.
    while (::connect(d->fd, address.get(), SocketAddress::size()) != 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN || clock.elapsed() >= timeoutMs) return systemFailure("connect");
        // Ten milliseconds between attempts while the backlog is full.
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    if (!peerIsThisUser(d->fd)) return Result::failure(QStringLiteral("%1 belongs to another user").arg(name));
    d->open = true;
    return Result::success();
}

// The deadline counts only when the socket would block, so bytes the kernel takes at once go out
// even with a timeout of 0. After a time-out, part of the bytes may already have been sent.
Result LocalClient::write(const QByteArray &bytes, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    while (d->open && done < bytes.size()) {
        const ssize_t sent = ::send(d->fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(d->fd, POLLOUT, clock, timeoutMs)) return Result::failure(QStringLiteral("timed out"));
        } else {
            return systemFailure("send");
        }
    }
    return d->open ? Result::success() : Result::failure(QStringLiteral("not connected"));
}

QByteArray LocalClient::read(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Receiving comes before waiting, so data already there is returned even with a timeout of 0.
    // One call returns at most one chunk of 4096 bytes, so a longer message takes several.
    while (d->open) {
        char chunk[4096];
        const ssize_t got = ::recv(d->fd, chunk, sizeof chunk, 0);
        if (got > 0) return QByteArray(chunk, got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(d->fd, POLLIN, clock, timeoutMs)) return {};
            continue;
        }
        d->open = false;
    }
    return {};
}

bool LocalClient::isOpen() const { return d->open; }

// The server.

struct LocalServer::Private
{
    int fd = -1;
    QByteArray path;
    struct stat made = {}; // the socket file this server made, so that only that one is removed
};

LocalServer::LocalServer(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}

LocalServer::~LocalServer()
{
    if (d->fd < 0) return;
    ::close(d->fd);
    // A later instance may have replaced the file since; that one stays.
    struct stat now = {};
    // Device and inode together identify the file; the same path alone would not show that it is
    // still this server's.
    if (::lstat(d->path.constData(), &now) == 0 && now.st_dev == d->made.st_dev && now.st_ino == d->made.st_ino)
        ::unlink(d->path.constData());
}

Result LocalServer::listen(const QString &name)
{
    if (d->fd >= 0) return Result::failure(QStringLiteral("already listening"));
    const QByteArray path = QFile::encodeName(name);
    const SocketAddress address(path);
    if (!address.isValid()) return Result::failure(QStringLiteral("no socket can be named %1").arg(name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return systemFailure("socket");
    // What a killed server left; only a socket is ever removed under the name.
    struct stat left = {};
    if (::lstat(path.constData(), &left) == 0 && S_ISSOCK(left.st_mode)) ::unlink(path.constData());
    // The mode is narrowed between bind() and listen(), so no connection can be made before it
    // applies. The final lstat() records the file's identity for the destructor.
    if (::bind(fd, address.get(), SocketAddress::size()) != 0 || ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0
        || ::listen(fd, 16) != 0 || ::lstat(path.constData(), &d->made) != 0) {
        // Built before the descriptor is closed, which could overwrite errno.
        Result failed = systemFailure("listen");
        ::close(fd);
        return failed;
    }
    // Set only after every step succeeded, so the destructor touches the path only for a server
    // that really listened.
    d->fd = fd;
    d->path = path;
    auto *incoming = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(incoming, &QSocketNotifier::activated, this, [this] {
        // One activation may stand for several waiting connections, so they are accepted until
        // none is left; this relies on the listening socket being non-blocking.
        for (;;) {
            const int connection = ::accept4(d->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            if (!peerIsThisUser(connection)) {
                ::close(connection);
                continue;
            }
            Q_EMIT newConnection(new LinuxConnection(connection, this));
        }
    });
    return Result::success();
}

} // namespace platform
