/*
 * Opens a file once, checks the opened descriptor, and copies its content into a sealed memory
 * file that stands for it from then on. The disk file is closed again; only its device and inode
 * numbers are kept, to tell later whether the path still leads to it.
 */
#include "heldfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Exists only after a complete open; fd is the sealed copy, while device and inode describe the
// file on disk.
struct HeldFile::Held
{
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

HeldFile::HeldFile() = default;

HeldFile::~HeldFile() { close(); }

Result HeldFile::open(const QString &path)
{
    close();
    // O_NOFOLLOW makes a link as the last path component fail, and O_NONBLOCK keeps a FIFO without
    // a writer from hanging the open before fstat can refuse it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Result::failure(
            QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st;
    QString refused;
    if (::fstat(fd, &st) != 0) refused = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st.st_mode)) refused = QStringLiteral("not a regular file");
    else if (st.st_uid != ::getuid()) refused = QStringLiteral("owned by another user");
    else if (st.st_nlink != 1) refused = QStringLiteral("the file has other names");
    if (!refused.isEmpty()) {
        ::close(fd);
        return Result::failure(QStringLiteral("%1 refused: %2").arg(path, refused));
    }
    // Copied into a sealed memory file: what is checked from here on and what is started is this
    // copy, whatever is written into the file on the disk meanwhile.
    const int copy = ::memfd_create("held", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    QString failed;
    if (copy < 0) failed = QString::fromLocal8Bit(std::strerror(errno));
    // With no offset given, sendfile advances both descriptors itself. A file of 2.5 GiB takes at
    // least three passes (1, 1 and 0.5); an empty one takes none and is held as an empty copy.
    for (off_t left = st.st_size; failed.isEmpty() && left > 0;) {
        const ssize_t sent = ::sendfile(copy, fd, nullptr, size_t(std::min<off_t>(left, off_t{1} << 30)));
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0) failed = QString::fromLocal8Bit(std::strerror(errno));
        else if (sent == 0) break; // cut short meanwhile: the copy is what is checked
        else left -= sent;
    }
    // Sealed only after copying, since F_SEAL_WRITE would refuse the writes; F_SEAL_SEAL then
    // fixes the set of seals.
    if (failed.isEmpty() && ::fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        failed = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    if (!failed.isEmpty()) {
        if (copy >= 0) ::close(copy);
        return Result::failure(QStringLiteral("%1 cannot be held: %2").arg(path, failed));
    }
    m_held = std::make_unique<Held>(Held{copy, st.st_dev, st.st_ino});
    m_path = path;
    return Result::success();
}

int HeldFile::sealedDescriptor() const { return m_held ? m_held->fd : -1; }

void HeldFile::close()
{
    if (m_held) ::close(m_held->fd);
    m_held.reset();
    m_path.clear();
}

// Opening the descriptor's entry opens the held file itself, even if its name has changed since.
QString HeldFile::contentPath() const
{
    // Opening this name starts at offset 0, whereas the descriptor's own offset stands at the end
    // after copying. "self" is whichever process opens it.
    return m_held ? QStringLiteral("/proc/self/fd/%1").arg(m_held->fd) : QString();
}

Result HeldFile::sameAsPath() const
{
    if (!m_held) return Result::failure(QStringLiteral("no file is held"));
    struct stat st;
    // lstat, so a link put at the path fails the regular-file test even if it leads to the same
    // inode. A rewrite in place passes, but leaves the copy unchanged.
    if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m_held->device
        || st.st_ino != m_held->inode)
        return Result::failure(QStringLiteral("%1 was replaced after it was checked").arg(m_path));
    return Result::success();
}

} // namespace platform
