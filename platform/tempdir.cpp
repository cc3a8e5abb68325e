#include "tempdir.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

QString temporaryBase()
{
    for (const char *variable : {"TEMP", "TMP", "TMPDIR"}) {
        const QString dir = qEnvironmentVariable(variable);
        if (dir.isEmpty()) continue;
        return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    }
    // The system's own: /tmp, or on Windows the user's temporary folder.
    return QDir::cleanPath(QDir::tempPath());
}

QString PrivateDirectory::lockFileName() { return QStringLiteral(".lock"); }

} // namespace platform
