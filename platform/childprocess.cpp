#include "childprocess.h"

#include <QProcess>

namespace platform {

void killAndLetGo(std::unique_ptr<QProcess> process)
{
    if (!process) return;
    process->disconnect();
    QProcess *gone = process.release();
    if (gone->state() == QProcess::NotRunning) {
        gone->deleteLater();
        return;
    }
    // Freed once the system has reported its end; nothing waits for that.
    QObject::connect(gone, &QProcess::finished, gone, &QObject::deleteLater);
    gone->kill();
}

} // namespace platform
