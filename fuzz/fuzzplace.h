#pragma once

#include "UUpdateManager.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

using namespace fetchwick;

// One private folder per fuzz process, playing the updater's program directory and XDG folders. It
// lies in memory where the system offers that: the updater's writes are synced to disk, which on a
// real disk costs milliseconds per input.
struct FuzzPlace
{
    FuzzPlace()
        : dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                  ? QStringLiteral("/dev/shm/fuzzplace-XXXXXX")
                  : QDir::tempPath() + QStringLiteral("/fuzzplace-XXXXXX"))
    {
        QDir().mkpath(at(QString()));
        qputenv("HOME", QFile::encodeName(at(QString())));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(at(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(at(QStringLiteral("data"))));
        qunsetenv("TEMP");
        qunsetenv("TMP");
        qputenv("TMPDIR", QFile::encodeName(at(QString())));
        exeDir = at(QStringLiteral("bin"));
        QDir().mkpath(exeDir);
    }

    // A manager's services as if it ran from exeDir. quietLog: the log is written line by line, each
    // line opening the file; where only its text is of interest, it goes nowhere.
    UpdaterServices services(bool quietLog = false) const
    {
        UpdaterServices s;
        s.executablePath = exeDir + QStringLiteral("/fetchwick");
        if (quietLog) s.logFile = QStringLiteral("/dev/null");
        return s;
    }

    // Removes what the last input left, so every input starts from the same place.
    void reset()
    {
        for (const char *sub : {"config", "data", "bin"}) QDir(at(QLatin1String(sub))).removeRecursively();
        QDir().mkpath(exeDir);
    }

    static void write(const QString &path, const uint8_t *data, size_t size)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    // Default configuration file of a manager that serves "fetchwick".
    QString configPath() const { return at(QStringLiteral("data/fetchwick/fetchwick_config.json")); }

    // A few levels down, so that the relative folder names a bootstrap input gives ("../../x") stay
    // inside the temporary folder.
    QString at(const QString &relative) const { return dir.filePath(QStringLiteral("in/side/the/place/") + relative); }

    QTemporaryDir dir;
    QString exeDir;
};

// Whether path names a file directly inside the manager's run folder.
inline bool directlyInRunFolder(TUpdateManager &manager, const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(manager.RunDirectory().path);
}

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
