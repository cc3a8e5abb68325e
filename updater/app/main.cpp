#include "appicon.h"
#include "commandline.h"
#include "config.h"
#include "unit1.h"

#include <QApplication>

using namespace fetchwick;

int main(int argc, char *argv[])
{
    if (const auto ended = platform::handleCommandLine(
            argc, argv,
            QStringLiteral("Checks the update channels of the program it serves and offers a newer version.\n"
                           "Log: $XDG_DATA_HOME/<its name>/update.log. Started without arguments, it checks; "
                           "a window appears only when an update is available."),
            QStringLiteral(QUORVANE_VERSION_TEXT)))
        return *ended;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(appIcon());
    // The window may never be shown; the program ends when the window asks for it.
    app.setQuitOnLastWindowClosed(false);
    TMainForm form(Services::system());
    return app.exec();
}
