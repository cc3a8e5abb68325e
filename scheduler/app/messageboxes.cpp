#include "messageboxes.h"

#include "texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

namespace quorvane {

void MessageBoxes::dismissAll()
{
    m_dismissed = true;
    if (m_open) m_open->close();
}

void MessageBoxes::show(QWidget *parent, messagebox::Icon icon, const QString &caption, const QString &text)
{
    using messagebox::Icon;
    if (m_dismissed) return;
    if (m_handler) {
        m_handler(parent, {icon, caption, text});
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
    m_open = &box;
    box.exec();
    m_open = nullptr;
}

void MessageBoxes::showPlain(QWidget *parent, const QString &text)
{
    show(parent, messagebox::Icon::None, QApplication::applicationName(), text);
}

void MessageBoxes::showError(QWidget *parent, const QString &text)
{
    show(parent, messagebox::Icon::Error, texts::text("unit1.squorvaneerror"), text);
}

} // namespace quorvane
