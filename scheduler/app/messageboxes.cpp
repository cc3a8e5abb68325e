#include "messageboxes.h"

#include "texts.h"

#include <QApplication>
#include <QMessageBox>

namespace messagebox {
namespace {
Handler &handler()
{
    static Handler h;
    return h;
}
} // namespace

void setHandler(Handler h) { handler() = std::move(h); }

void show(QWidget *parent, Icon icon, const QString &caption, const QString &text)
{
    if (handler()) {
        handler()(parent, {icon, caption, text});
        return;
    }
    QMessageBox box(icon == Icon::Error         ? QMessageBox::Critical
                    : icon == Icon::Information ? QMessageBox::Information
                                                : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, parent);
    box.exec();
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
