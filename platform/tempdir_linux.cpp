#include "tempdir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

PathResult makePrivateDirectory(const QString &parent, const QString &prefix)
{
    QByteArray name =
        QFile::encodeName(QDir::cleanPath(QFileInfo(parent).absoluteFilePath()) + QLatin1Char('/') + prefix) + "XXXXXX";
    // mkdtemp: a new folder, mode 0700, never an existing one or a link.
    PathResult result;
    if (!::mkdtemp(name.data())) result.error = QString::fromLocal8Bit(std::strerror(errno));
    else result.path = QFile::decodeName(name);
    return result;
}

void removeStalePrivateDirectories(const QString &parent, const QString &prefix, qint64 maxAgeSeconds)
{
    const QDir dir(parent);
    const QStringList names =
        dir.entryList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - maxAgeSeconds;
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || st.st_mtime > cutoff) continue;
        QDir(path).removeRecursively();
    }
}

} // namespace platform
