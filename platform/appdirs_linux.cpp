#include "appdirs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

static QString xdgDir(const char *variable, const char *fallbackBelowHome)
{
    const QString fromEnv = qEnvironmentVariable(variable);
    // Relative values are invalid by the XDG rules and ignored.
    if (!fromEnv.isEmpty() && QDir::isAbsolutePath(fromEnv)) return QDir::cleanPath(fromEnv);
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) return {};
    return QDir::cleanPath(home + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

QString localAppDataDir() { return xdgDir("XDG_CONFIG_HOME", ".config"); }

QString commonAppDataDir() { return xdgDir("XDG_DATA_HOME", ".local/share"); }

// Only a folder that no one else can enter keeps another user from putting a socket of the name
// there first, as one could in /tmp.
static Result privateFolder(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Result::failure(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return Result::failure(QStringLiteral("%1 is not a folder only this user can enter").arg(path));
    return Result::success();
}

PathResult instanceServerName(const QString &program)
{
    const QString socket = QLatin1Char('/') + program + QStringLiteral(".instance");
    QStringList refused;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        const Result usable = privateFolder(runtime);
        if (usable.ok()) return {{}, QDir::cleanPath(runtime) + socket};
        refused << usable.error;
    }
    // Without a usable run folder: one in the program's own settings folder, made private here. A name
    // in the temporary folder could be made first by any other user, and block every later start.
    const QString settings = localAppDataDir();
    if (settings.isEmpty()) {
        refused << QStringLiteral("no settings folder");
    } else {
        const QString own = settings + QLatin1Char('/') + program + QStringLiteral("/run");
        QDir().mkpath(settings + QLatin1Char('/') + program);
        ::mkdir(QFile::encodeName(own).constData(), S_IRWXU);
        const Result usable = privateFolder(own);
        if (usable.ok()) return {{}, own + socket};
        refused << usable.error;
    }
    // Last (a settings folder that cannot be written): one of the user's own in the temporary folder.
    const QString temporary =
        QDir::tempPath() + QLatin1Char('/') + program + QLatin1Char('-') + QString::number(::geteuid());
    ::mkdir(QFile::encodeName(temporary).constData(), S_IRWXU);
    const Result usable = privateFolder(temporary);
    if (usable.ok()) return {{}, temporary + socket};
    refused << usable.error;
    return {Result::failure(refused.join(QStringLiteral("; "))), {}};
}

} // namespace platform
