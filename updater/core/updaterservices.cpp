/*
 * Wires the services to the running Qt application; logFile and messageBox stay empty, which
 * selects their defaults.
 */
#include "updaterservices.h"

#include "shellopen.h"

#include <QCoreApplication>

namespace fetchwick {

UpdaterServices UpdaterServices::system()
{
    UpdaterServices services;
    services.executablePath = QCoreApplication::applicationFilePath();
    services.openWebPage = &platform::openWebPage;
    // Queued, so quit waits for the event loop.
    services.endApplication = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    return services;
}

} // namespace fetchwick
