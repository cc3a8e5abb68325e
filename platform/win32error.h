/*
 * Turns an error code into text, falling back to the number.
 */
#pragma once

#include <QString>

#include <windows.h>

namespace platform {

// The system's own description of a Win32 error code.
inline QString windowsErrorText(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD size =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // Trimming drops the line break that system messages end with. Without a message, code 5 gives
    // "error 5".
    QString text = size ? QString::fromWCharArray(buffer, int(size)).trimmed() : QStringLiteral("error %1").arg(code);
    // Accepts the null left by a failed call.
    LocalFree(buffer);
    return text;
}

} // namespace platform
