/*
 * Makes, holds and clears away private temporary folders on Linux. Creating one records its device
 * and inode and takes an flock on a lock file inside, whose descriptor stays open until the folder
 * is released. The clean-up of stale folders tries the same lock and passes over a folder where it
 * is taken. The kernel drops the lock when the holding process ends, even by a crash, so a folder
 * left behind can be removed once it is old enough.
 */
#include "tempdir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

PathResult makePrivateDirectory(const QString &parent, const QString &prefix)
{
    QByteArray name =
        QFile::encodeName(QDir::cleanPath(QFileInfo(parent).absoluteFilePath()) + QLatin1Char('/') + prefix) + "XXXXXX";
    // mkdtemp: a new folder, mode 0700, never an existing one or a link.
    PathResult result;
    // The X's are overwritten in place, so name holds the real path after success.
    if (!::mkdtemp(name.data())) result.error = QString::fromLocal8Bit(std::strerror(errno));
    else result.path = QFile::decodeName(name);
    return result;
}

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Another run holds the folder while its lock file is locked; the lock taken here is kept until the
// descriptor closes, so the folder cannot be taken up again while it is removed.
bool heldByAnotherRun(const QString &folder, int *lockFd)
{
    // O_NOFOLLOW refuses a link under the lock's name, and O_NONBLOCK keeps a FIFO there from
    // hanging the clean-up.
    const QByteArray lock = QFile::encodeName(folder + QLatin1Char('/') + PrivateDirectory::lockFileName());
    *lockFd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (*lockFd < 0) return false; // a run from before locks, or one that died before locking
    // An flock belongs to the open file, not the process, so a folder held by a PrivateDirectory
    // of this same process is also seen as held.
    return ::flock(*lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

} // namespace

void removeStalePrivateDirectories(const QString &parent, const QString &prefix, qint64 maxAgeSeconds)
{
    const QDir dir(parent);
    // The six question marks match the six characters mkdtemp fills in.
    const QStringList names =
        dir.entryList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - maxAgeSeconds;
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        struct stat st;
        // lstat, so that a link is seen as a link and fails the folder test below.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        // With a maximum age of 3600 at time 10000 the cutoff is 6400: a folder changed at 6400
        // may go, one changed at 6401 stays. Writing into an existing file does not renew its
        // folder's time, which is why a long run needs the lock.
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || st.st_mtime > cutoff) continue;
        int lockFd = -1;
        if (!heldByAnotherRun(path, &lockFd)) QDir(path).removeRecursively();
        if (lockFd >= 0) ::close(lockFd);
    }
}

struct PrivateDirectory::Held
{
    int lockFd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

PrivateDirectory::PrivateDirectory() = default;

PrivateDirectory::~PrivateDirectory() { release(); }

// The members are set only at the end, so after a failure isCreated() is false and nothing is
// held. A folder held before is let go first, not removed.
Result PrivateDirectory::create(const QString &parent, const QString &prefix)
{
    release();
    const PathResult made = makePrivateDirectory(parent, prefix);
    if (!made.ok()) return Result::failure(made.error);
    auto held = std::make_unique<Held>();
    const QByteArray name = QFile::encodeName(made.path);
    // The identity is read and the lock file made through this one descriptor, so both concern the
    // same folder even if the path is switched in between.
    const int dirFd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (dirFd < 0 || ::fstat(dirFd, &st) != 0) {
        const QString why = systemError();
        if (dirFd >= 0) ::close(dirFd);
        ::rmdir(name.constData());
        return Result::failure(why);
    }
    held->device = st.st_dev;
    held->inode = st.st_ino;
    const QByteArray lock = QFile::encodeName(lockFileName());
    held->lockFd = ::openat(dirFd, lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(dirFd);
    if (held->lockFd < 0 || ::flock(held->lockFd, LOCK_EX | LOCK_NB) != 0) {
        // Read before the clean-up calls, which may overwrite errno.
        const QString why = systemError();
        if (held->lockFd >= 0) ::close(held->lockFd);
        QDir(made.path).removeRecursively();
        return Result::failure(why);
    }
    m_held = std::move(held);
    m_path = made.path;
    return Result::success();
}

Result PrivateDirectory::check() const
{
    if (!m_held) return Result::failure(QStringLiteral("no run folder was made"));
    struct stat st;
    if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0)
        return Result::failure(QStringLiteral("the run folder %1 is gone (%2)").arg(m_path, systemError()));
    // An inode number is unique only within its file system, so the device is compared too. The
    // lock's open descriptor does not prevent a rename, hence this test by path.
    if (!S_ISDIR(st.st_mode) || st.st_dev != m_held->device || st.st_ino != m_held->inode)
        return Result::failure(QStringLiteral("the run folder %1 was replaced by another one").arg(m_path));
    // The mask takes in the setuid, setgid and sticky bits as well, so any of them also fails the
    // check. The mode is printed in octal.
    if (st.st_uid != ::getuid() || (st.st_mode & 07777) != 0700)
        return Result::failure(QStringLiteral("the run folder %1 is no longer private (owner %2, mode %3)")
                                   .arg(m_path, QString::number(st.st_uid), QString::number(st.st_mode & 07777, 8)));
    return Result::success();
}

void PrivateDirectory::release()
{
    // Closing the descriptor drops the lock; the lock file stays, and from here on the folder's
    // age alone decides whether a clean-up may take it.
    if (m_held && m_held->lockFd >= 0) ::close(m_held->lockFd);
    m_held.reset();
    m_path.clear();
}

void PrivateDirectory::remove()
{
    // Only the folder that was made: a stranger's folder under the same name stays.
    if (isCreated() && check().ok()) QDir(m_path).removeRecursively();
    // Comes after the removal, so the lock is held while the contents go.
    release();
}

} // namespace platform
