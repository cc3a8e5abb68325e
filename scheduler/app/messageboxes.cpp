#include "messageboxes.h"

#include "texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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
    exec(parent, {icon, caption, text});
}

bool MessageBoxes::askError(QWidget *parent, const QString &text, const QString &accept, const QString &reject)
{
    return exec(parent, {messagebox::Icon::Error, texts::text("unit1.squorvaneerror"), text, accept, reject});
}

bool MessageBoxes::askQuestion(QWidget *parent, const QString &text, const QString &accept, const QString &reject)
{
    return exec(parent, {messagebox::Icon::Question, QApplication::applicationName(), text, accept, reject});
}

bool MessageBoxes::exec(QWidget *parent, const messagebox::Request &request)
{
    using messagebox::Icon;
    if (m_dismissed) return false;
    if (m_handler) return m_handler(parent, request);
    const Icon icon = request.icon;
    QMessageBox box(icon == Icon::Error         ? QMessageBox::Critical
                    : icon == Icon::Information ? QMessageBox::Information
                    : icon == Icon::Question    ? QMessageBox::Question
                                                : QMessageBox::NoIcon,
                    request.caption, request.text, QMessageBox::NoButton, parent);
    QAbstractButton *accept = nullptr;
    if (request.accept.isEmpty()) {
        box.setStandardButtons(QMessageBox::Ok);
    } else {
        accept = box.addButton(request.accept, QMessageBox::AcceptRole);
        box.setEscapeButton(box.addButton(request.reject, QMessageBox::RejectRole));
    }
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
    return accept && box.clickedButton() == accept;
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
