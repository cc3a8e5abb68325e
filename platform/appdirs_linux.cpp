#include "appdirs.h"

#include <QDir>
#include <QStandardPaths>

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

QString instanceServerName(const QString &program)
{
    // XDG_RUNTIME_DIR, or a folder Qt makes for it, is the user's alone (checked 0700): no other user
    // can put a socket of this name there first, as one could in /tmp.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return {};
    return runtime + QLatin1Char('/') + program + QStringLiteral(".instance");
}

} // namespace platform
