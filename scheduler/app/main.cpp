#include "clock.h"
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
    if (const int startUpError = options.StartUp(); startUpError != 0) return startUpError;
    return app.exec();
}
