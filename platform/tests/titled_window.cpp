// Shows one window titled as its argument says, until it is killed.
#include <QGuiApplication>
#include <QRasterWindow>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2) return 2;
    QRasterWindow window;
    window.setTitle(QString::fromUtf8(argv[1]));
    window.resize(200, 100);
    window.show();
    return app.exec();
}
