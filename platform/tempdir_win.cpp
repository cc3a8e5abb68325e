#include "tempdir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <windows.h>

namespace platform {

PathResult makePrivateDirectory(const QString &parent, const QString &prefix)
{
    // The user's temporary folder is private to the user; a new folder with an unpredictable name,
    // never an existing one, is made in it.
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    PathResult result;
    const QString base = QDir::cleanPath(QFileInfo(parent).absoluteFilePath()) + QLatin1Char('/') + prefix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = base;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))]);
        if (CreateDirectoryW(QDir::toNativeSeparators(name).toStdWString().c_str(), nullptr)) {
            result.path = name;
            return result;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    result.error = QStringLiteral("could not create a folder in ") + parent;
    return result;
}

void removeStalePrivateDirectories(const QString &parent, const QString &prefix, qint64 maxAgeSeconds)
{
    const QDir dir(parent);
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - maxAgeSeconds;
    for (const QFileInfo &info :
         dir.entryInfoList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isSymLink() || info.isJunction() || !info.isWritable()) continue;
        if (info.lastModified().toSecsSinceEpoch() > cutoff) continue;
        QDir(info.absoluteFilePath()).removeRecursively();
    }
}

} // namespace platform
