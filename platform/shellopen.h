#pragma once

#include <QString>
#include <QStringList>

#include "result.h"

namespace platform {

// What ends a folder in a file's path: a backslash, a slash or a drive's colon on Windows; a slash
// alone on Linux, where the other two are ordinary characters of a name.
#ifdef Q_OS_WIN
inline constexpr char16_t kPathDelimiters[] = u"\\/:";
#else
inline constexpr char16_t kPathDelimiters[] = u"/";
#endif

// Opens a file the way a user's double-click would: an executable file is started directly, with
// the parameters split into words and the given working directory; any other file goes to the
// desktop's opener, or, with parameters, to its type's default application (on Linux the Exec line of
// the desktop entry mimeapps.list names, the file and then the parameters, never through a shell).
// The error is the system's description.
Result shellOpen(const QString &file, const QString &parameters, const QString &workingDir);

// Opens a web address (http or https only) in the user's browser; the error is the system's
// description.
Result openWebPage(const QString &url);

// Starts a program detached (it outlives the caller), without a shell, with our environment and the
// variables of setVariables ("NAME=value") set on top of it. The error is the system's description.
Result startDetached(const QString &program, const QStringList &arguments, const QString &workingDir,
                     const QStringList &setVariables = {});

} // namespace platform
