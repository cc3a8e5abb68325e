#include "appdirs.h"

#include <QDir>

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

} // namespace platform
