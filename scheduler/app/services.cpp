/*
 * Builds the set of services that work on the real desktop: clock, session, tray, notifications
 * and program end.
 */
#include "services.h"

#include "jobtray.h"
#include "notification.h"
#include "sessioncontrol.h"
#include "sessionidle.h"

#include <QCoreApplication>

namespace quorvane {

Services Services::system()
{
    Services services;
    services.clock = std::make_unique<SystemClock>();
    services.sessionControl = platform::createSessionControl();
    services.sessionIdle = platform::createSessionIdle();
    services.trayIcon = &createSystemTrayIcon;
    services.notify = [](const QString &summary, const QString &body) {
        platform::sendNotification(QStringLiteral("quorvane"), summary, body);
    };
    // Needs the application object to exist already, as Qt finds the folder through it.
    services.programDir = QCoreApplication::applicationDirPath();
    // Only leaves the event loop; the code after exec() still runs.
    services.endProgram = [] { QCoreApplication::exit(0); };
    return services;
}

} // namespace quorvane
