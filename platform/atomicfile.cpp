#include "atomicfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace platform {

Result writeFileAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    // A folder that refuses new files (read-only, files writable) is written in place: less safe
    // against a crash mid-write, but the program keeps working.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) return Result::failure(file.errorString());
    // Flushed here: a failure at the final flush inside commit() is not reliably reported.
    if (file.write(data) != data.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        file.cancelWriting();
        return Result::failure(why);
    }
    if (!file.commit()) return Result::failure(file.errorString());
    return Result::success();
}

void removeStaleTemporaries(const QString &path, qint64 minAgeSeconds)
{
    const QFileInfo target(path);
    const QRegularExpression ownPattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-minAgeSeconds);
    const QFileInfoList candidates = target.dir().entryInfoList({target.fileName() + QStringLiteral(".*")},
                                                                QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &leftover : candidates) {
        if (leftover.isSymLink() || !ownPattern.match(leftover.fileName()).hasMatch()) continue;
        if (leftover.lastModified().toUTC() < cutoff) QFile::remove(leftover.filePath());
    }
}

} // namespace platform
