/*
 * Starts the updater's window and event loop, unless the command line has already been answered.
 * Control then passes to the form, which starts the check from the event loop and asks for the
 * program's end.
 */
#include "appicon.h"
#include "arguments.h"
#include "config.h"
#include "unit1.h"
#include "updatelog.h"

#include <QApplication>

using namespace fetchwick;

int main(int argc, char *argv[])
{
    const fetchwick::CommandLineAnswer line = fetchwick::handleCommandLine(
        argc, argv,
        QStringLiteral("Checks the update channels of the program it serves and offers a newer version.\n"
                       "Log: $XDG_DATA_HOME/<its name>/update.log. It reads no other arguments; it checks, and "
                       "a window appears only when an update is available."),
        QStringLiteral(QUORVANE_VERSION_TEXT));
    if (line.ended) return *line.ended;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(appIcon());
    // The window may never be shown; the program ends when the window asks for it.
    app.setQuitOnLastWindowClosed(false);
    TMainForm form(UpdaterServices::system());
    // Logged only after the form exists, because its constructor creates the manager that sets the
    // log's destination.
    if (!line.ignored.isEmpty())
        updatelog::LogLine(QStringLiteral("[Manager] Arguments ignored: ") + line.ignored.join(QLatin1Char(' ')));
    return app.exec();
}
