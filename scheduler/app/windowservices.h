#pragma once

#include "clock.h"
#include "jobtray.h"
#include "messageboxes.h"
#include "notification.h"
#include "sessioncontrol.h"
#include "sessionidle.h"

#include <QString>
#include <functional>
#include <memory>

class QIcon;

namespace quorvane {

// Everything the window takes from the system. main.cpp fills it with the real ones, tests with
// fakes; the window owns it from its construction on.
struct WindowServices
{
    std::unique_ptr<Clock> clock;
    std::unique_ptr<platform::SessionControl> sessionControl;
    std::unique_ptr<platform::SessionIdle> sessionIdle;
    // Called at the first armed job: a run that never arms one never touches the tray.
    std::function<std::unique_ptr<TrayIcon>(const QIcon &icon)> trayIcon;
    // A short desktop notice with its buttons; it never waits. A chosen button is run from the event
    // loop. Empty: the tray icon's balloon carries the notice.
    std::function<void(const QString &summary, const QString &body, const QList<platform::NoticeAction> &buttons)>
        notify;
    // How often a sampled quiet source (network, processor) is read.
    int quietSampleMs = 5000;
    // How long after an accepted, not forced end of the session quorvane may still run before it
    // says that the end was cancelled (a program objected, or the user chose to stay).
    int sessionEndGraceMs = 60000;
    // Closes the notices sent so far (their job ran, stopped or changed).
    std::function<void()> withdrawNotices;
    // Answers every modal box; empty shows the real ones.
    messagebox::Handler messageBox;
    // Where the program's own files lie (catalogues, fetchwick).
    QString programDir;
    // Ends the program once the window has closed.
    std::function<void()> endProgram;

    // The system's own: real clock, logind (or Windows), the system tray, the executable's folder.
    static WindowServices system();
};

} // namespace quorvane
