#include "codesign.h"

#include "win32error.h"

#include <QDir>

// windows.h first: the headers below rely on it.
#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

namespace platform {

// On Windows an installer carries its Authenticode signature: the detached signature and the
// keyring of the OpenPGP check do not apply.
Result verifyDetachedSignature(const QString &file, const QString &, const QString &)
{
    const std::wstring path = QDir::toNativeSeparators(file).toStdWString();
    WINTRUST_FILE_INFO fileInfo = {};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path.c_str();
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    if (status == ERROR_SUCCESS) return Result::success();
    return Result::failure(QStringLiteral("the signature does not verify (") + windowsErrorText(DWORD(status))
                           + QLatin1Char(')'));
}

Result verifyOpenPgpSignature(const QString &, const QString &, const QString &)
{
    return Result::failure(QStringLiteral("OpenPGP signatures are not checked on Windows"));
}

bool installersSignedApart() { return false; }

bool canVerifyInstallers(const QString &) { return true; }

} // namespace platform
