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

QString localAppDataDir() { return knownFolder(CSIDL_LOCAL_APPDATA); }

QString commonAppDataDir() { return knownFolder(CSIDL_COMMON_APPDATA); }

} // namespace platform
