#pragma once

#include "UUpdateManager.h"
#include "updatelog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

// One private folder per fuzz process, playing the updater's program directory and XDG folders.
struct FuzzPlace
{
    FuzzPlace()
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qunsetenv("TEMP");
        qunsetenv("TMP");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        exeDir = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(exeDir);
        TUpdateManager::setExecutablePathForTesting(exeDir + QStringLiteral("/fetchwick"));
    }

    // Removes what the last input left, so every input starts from the same place.
    void reset()
    {
        for (const char *sub : {"config", "data", "bin"}) QDir(dir.filePath(QLatin1String(sub))).removeRecursively();
        QDir().mkpath(exeDir);
    }

    static void write(const QString &path, const uint8_t *data, size_t size)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    // Default configuration file of a manager that serves "fetchwick".
    QString configPath() const { return dir.filePath(QStringLiteral("data/fetchwick/fetchwick_config.json")); }

    QTemporaryDir dir;
    QString exeDir;
};

// Whether path names a file directly inside the manager's run folder.
inline bool directlyInRunFolder(TUpdateManager &manager, const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(manager.RunDirectory());
}

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
