#include "messageboxes.h"

#include "texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

namespace quorvane {

namespace messagebox {
namespace {
Handler &handler()
{
    static Handler h;
    return h;
}
bool dismissed = false;
QMessageBox *openBox = nullptr;
} // namespace

void dismissAll()
{
    dismissed = true;
    if (openBox) openBox->close();
}

void setHandler(Handler h) { handler() = std::move(h); }

void show(QWidget *parent, Icon icon, const QString &caption, const QString &text)
{
    if (dismissed) return;
    if (handler()) {
        handler()(parent, {icon, caption, text});
        return;
    }
    QMessageBox box(icon == Icon::Error         ? QMessageBox::Critical
                    : icon == Icon::Information ? QMessageBox::Information
                                                : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, parent);
    // Over a window not yet on the screen (a start-up box), a box would open in the screen's corner.
    const QWindow *over = parent ? parent->window()->windowHandle() : nullptr;
    if (!over || !over->isExposed()) {
        if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
            box.adjustSize();
            box.move(screen->availableGeometry().center() - box.rect().center());
        }
    }
    openBox = &box;
    box.exec();
    openBox = nullptr;
}

void showPlain(QWidget *parent, const QString &text)
{
    show(parent, Icon::None, QApplication::applicationName(), text);
}

void showError(QWidget *parent, const QString &text)
{
    show(parent, Icon::Error, texts::text("unit1.squorvaneerror"), text);
}

} // namespace messagebox

} // namespace quorvane
