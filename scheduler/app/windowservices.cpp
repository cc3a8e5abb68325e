/*
 * Fills a WindowServices with the platform's real clock, session, tray and notice services. It
 * needs the QCoreApplication to exist already, because the program folder is asked from it.
 */
#include "windowservices.h"

#include "jobtray.h"
#include "notification.h"
#include "sessioncontrol.h"
#include "sessionidle.h"

#include <QCoreApplication>

namespace quorvane {

WindowServices WindowServices::system()
{
    WindowServices services;
    services.clock = std::make_unique<SystemClock>();
    services.sessionControl = platform::createSessionControl();
    services.sessionIdle = platform::createSessionIdle();
    services.trayIcon = &createSystemTrayIcon;
    // Without desktop notices both callbacks stay empty, and an empty notify is the sign to use
    // the tray balloon.
    if (platform::desktopNotices()) {
        services.notify = [](const QString &summary, const QString &body,
                             const QList<platform::NoticeAction> &buttons) {
            platform::sendNotification(
                {QStringLiteral("quorvane"), QStringLiteral("org.quorvane.Quorvane"), summary, body, buttons});
        };
        services.withdrawNotices = &platform::withdrawNotifications;
    }
    services.programDir = QCoreApplication::applicationDirPath();
    services.endProgram = [] { QCoreApplication::exit(0); };
    return services;
}

} // namespace quorvane
