#include "appicon.h"
#include "commandline.h"
#include "config.h"
#include "options.h"
#include "termination.h"

#include <QApplication>

using namespace quorvane;

int main(int argc, char *argv[])
{
    if (const auto ended = platform::handleCommandLine(
            argc, argv,
            QStringLiteral("Carries out one action (run a program, log off, standby, reboot, shut down) at a "
                           "clock time, after a countdown or after minutes without input.\n"
                           "Settings: $XDG_CONFIG_HOME/quorvane/settings.xml. Started without arguments, it "
                           "opens its window."),
            QStringLiteral(QUORVANE_VERSION_TEXT)))
        return *ended;
    // The title also names the settings directory.
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QApplication app(argc, argv);
    QApplication::setWindowIcon(appIcon());
    // The program ends through the main window's close, not when the last window hides.
    app.setQuitOnLastWindowClosed(false);
    bool ended = false;
    Services services = Services::system();
    services.endProgram = [&ended] {
        ended = true;
        QCoreApplication::exit(0);
    };
    Options options(std::move(services));
    // A stop request (an update, the session's end, kill) closes the window the normal way, so the
    // settings written at close are kept.
    platform::onTerminationRequest(&options, [&options] { options.EndRequested(); });
    if (const int startUpError = options.StartUp(); startUpError != 0) return startUpError;
    // Ended during start-up already (a stop request then).
    if (ended) return 0;
    return app.exec();
}
