#include "unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The window may never be shown; the program ends when the window asks for it.
    app.setQuitOnLastWindowClosed(false);
    TMainForm form;
    return app.exec();
}
