// The baseline for quorvane's start-up: an empty Qt window, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty Qt window"));
    window.resize(320, 371);
    window.show();
    return app.exec();
}
