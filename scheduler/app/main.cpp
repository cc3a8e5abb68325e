#include "clock.h"
#include "termination.h"
#include "unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The title also names the settings directory.
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QApplication app(argc, argv);
    // The program ends through the main window's close, not when the last window hides.
    app.setQuitOnLastWindowClosed(false);
    SystemClock clock;
    Options options(clock);
    bool ended = false;
    options.setProgramEnd([&ended] {
        ended = true;
        QCoreApplication::exit(0);
    });
    // A stop request (an update, the session's end, kill) closes the window the normal way, so the
    // settings written at close are kept.
    platform::onTerminationRequest(&options, [&options] { options.EndRequested(); });
    if (const int startUpError = options.StartUp(); startUpError != 0) return startUpError;
    // Ended during start-up already (a stop request then).
    if (ended) return 0;
    return app.exec();
}
