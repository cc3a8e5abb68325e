#include "smallfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

SmallFile readSmallFile(const QString &path, qint64 maxBytes)
{
    SmallFile result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.status = errno == ENOENT ? SmallFile::Status::Missing : SmallFile::Status::Unreadable;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = SmallFile::Status::Refused;
        result.error = QStringLiteral("not a regular file");
    } else if (st.st_size > maxBytes) {
        result.status = SmallFile::Status::Refused;
        result.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    } else {
        // As large as the file said, growing only if it grew since; one byte past the limit tells it
        // is too large. (A buffer of the whole limit would be allocated and cleared at every read.)
        qint64 got = 0;
        result.bytes.resize(std::min<qint64>(st.st_size, maxBytes) + 1);
        for (;;) {
            const ssize_t n = ::read(fd, result.bytes.data() + got, size_t(result.bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
            if (got == result.bytes.size()) {
                if (got > maxBytes) break;
                result.bytes.resize(std::min<qint64>(got * 2, maxBytes + 1));
            }
        }
        result.bytes.truncate(got);
        if (got > maxBytes) {
            result.status = SmallFile::Status::Refused;
            result.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
            result.bytes.clear();
        }
    }
    ::close(fd);
    return result;
}

} // namespace platform
