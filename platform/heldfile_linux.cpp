#include "heldfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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
    m_held = std::make_unique<Held>(Held{fd, st.st_dev, st.st_ino});
    m_path = path;
    return Result::success();
}

void HeldFile::close()
{
    if (m_held) ::close(m_held->fd);
    m_held.reset();
    m_path.clear();
}

// Opening the descriptor's entry opens the held file itself, even if its name has changed since.
QString HeldFile::contentPath() const
{
    return m_held ? QStringLiteral("/proc/self/fd/%1").arg(m_held->fd) : QString();
}

Result HeldFile::sameAsPath() const
{
    if (!m_held) return Result::failure(QStringLiteral("no file is held"));
    struct stat st;
    if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m_held->device
        || st.st_ino != m_held->inode)
        return Result::failure(QStringLiteral("%1 was replaced after it was checked").arg(m_path));
    return Result::success();
}

} // namespace platform
