#include "appdirs.h"

#include <QDir>

// windows.h first: the headers below rely on it.
#include <windows.h>

#include <shlobj.h>

namespace platform {

static QString knownFolder(int csidl)
{
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return QDir::cleanPath(QString::fromWCharArray(path));
}

static QString &localOverride()
{
    static QString dir;
    return dir;
}

static QString &commonOverride()
{
    static QString dir;
    return dir;
}

QString localAppDataDir() { return localOverride().isEmpty() ? knownFolder(CSIDL_LOCAL_APPDATA) : localOverride(); }

// fetchwick's configuration, memory and log: the user's own profile, never %PROGRAMDATA%, where any
// account may create a folder or file first and own it, and so choose the publisher and the channel
// for every other account.
QString commonAppDataDir() { return commonOverride().isEmpty() ? knownFolder(CSIDL_LOCAL_APPDATA) : commonOverride(); }

PathResult instanceServerName(const QString &program)
{
    wchar_t user[256];
    DWORD size = DWORD(std::size(user));
    DWORD session = 0;
    if (!GetUserNameW(user, &size) || !ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return {Result::failure(QStringLiteral("the user or session cannot be named")), {}};
    return {{},
            program + QLatin1Char('-') + QString::fromWCharArray(user) + QLatin1Char('-') + QString::number(session)};
}

void setAppDataDirsForTesting(const QString &local, const QString &common)
{
    localOverride() = QDir::cleanPath(local);
    commonOverride() = QDir::cleanPath(common);
}

} // namespace platform
