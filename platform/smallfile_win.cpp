/*
 * Reads a small file whole on Windows, sorting failures into missing, refused and unreadable
 * before any byte is read, then applying the size limit to what was really read.
 */
#include "smallfile.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

SmallFile readSmallFile(const QString &path, qint64 maxBytes)
{
    SmallFile result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.status = SmallFile::Status::Missing;
        result.error = QStringLiteral("no such file");
        return result;
    }
    if (!info.isFile()) {
        result.status = SmallFile::Status::Refused;
        result.error = QStringLiteral("not a regular file");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = SmallFile::Status::Unreadable;
        result.error = file.errorString();
        return result;
    }
    // One byte more than allowed tells a file that is too large, whatever its size said.
    result.bytes = file.read(maxBytes + 1);
    // With maxBytes 10 the read asks for 11: a file of 10 bytes passes, one of 11 or more is
    // refused, and its cut-off bytes are dropped so that no caller takes them for the whole.
    if (result.bytes.size() > maxBytes) {
        result.status = SmallFile::Status::Refused;
        result.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        result.bytes.clear();
    }
    return result;
}

} // namespace platform
