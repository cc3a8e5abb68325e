#include "processkill.h"

#include <QProcess>

namespace platform {

void killProcessesByImageName(const QString &imageName)
{
    // taskkill ends with 128 when no process has that name: not an error.
    QProcess taskkill;
    taskkill.start(QStringLiteral("taskkill"), {QStringLiteral("/f"), QStringLiteral("/im"), imageName});
    if (!taskkill.waitForStarted(10000)) throw ProcessKillError("taskkill could not be started");
    if (!taskkill.waitForFinished(30000)) {
        taskkill.kill();
        throw ProcessKillError("taskkill did not finish");
    }
}

} // namespace platform
