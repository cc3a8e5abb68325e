#include "atomicfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace platform {

namespace {

// Whether what stands at path (already) may be replaced: nothing, or a regular file of this user.
Result replaceable(const QString &path, WriteTrust trust)
{
    const QFileInfo link(path);
    if (!link.exists() && !link.isSymLink()) return Result::success();
    if (link.isSymLink() && trust == WriteTrust::Trusted)
        return Result::failure(QStringLiteral("%1 is a link: not written through it").arg(path));
    // QFileInfo follows a link: what the write would reach.
    if (!link.isFile()) return Result::failure(QStringLiteral("%1 is not a regular file: not replaced").arg(path));
#ifdef Q_OS_UNIX
    if (link.ownerId() != ::geteuid())
        return Result::failure(QStringLiteral("%1 belongs to another user: not replaced").arg(path));
#endif
    return Result::success();
}

} // namespace

Result writeFileAtomically(const QString &path, const QByteArray &data, WriteTrust trust,
                           std::optional<QFileDevice::Permissions> permissions)
{
    if (Result allowed = replaceable(path, trust); !allowed.ok()) return allowed;
    QSaveFile file(path);
    // A folder that refuses new files (read-only, files writable) is written in place: less safe
    // against a crash mid-write, but the program keeps working. Never a file that carries trust: a
    // kill mid-write would leave it empty.
    file.setDirectWriteFallback(trust == WriteTrust::Ordinary);
    if (!file.open(QIODevice::WriteOnly)) return Result::failure(file.errorString());
    if (permissions && !file.setPermissions(*permissions)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return Result::failure(why);
    }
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
