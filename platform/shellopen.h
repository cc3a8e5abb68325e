#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Opens a file the way a user's double-click would: an executable file is started directly, with
// the parameters split into words and the given working directory; any other file goes to the
// desktop's opener. Returns an empty text on success, else the system's description of the error.
QString shellOpen(const QString &file, const QString &parameters, const QString &workingDir);

// Starts a program detached (it outlives the caller), without a shell. Returns an empty text on
// success, else the system's description of the error.
QString startDetached(const QString &program, const QStringList &arguments, const QString &workingDir);

} // namespace platform
