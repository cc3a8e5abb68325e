/*
 * Shows modal message boxes and reduces the way each one ends to Accept, Reject or Cancel. The
 * other methods fill in a request and pass it to exec, which hands it to m_handler if one is set
 * and otherwise builds a QMessageBox. dismissAll closes the open box and makes later requests
 * return Reject at once, without a box.
 */
#include "messageboxes.h"

#include <QScopeGuard>

#include "texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace quorvane {

void MessageBoxes::dismissAll()
{
    // Set before the box closes, so that exec finds it when the box's event loop returns.
    m_dismissed = true;
    if (m_open) m_open->close();
}

void MessageBoxes::show(QWidget *parent, messagebox::Icon icon, const QString &caption, const QString &text)
{
    exec(parent, {icon, caption, text});
}

bool MessageBoxes::askError(QWidget *parent, const QString &text, const QString &accept, const QString &reject)
{
    // With no cancel text, Escape and a dismissal count as Reject, so true means the accept button
    // was pressed.
    return exec(parent, {messagebox::Icon::Error, texts::text("unit1.squorvaneerror"), text, accept, reject})
           == messagebox::Answer::Accept;
}

bool MessageBoxes::askQuestion(QWidget *parent, const QString &text, const QString &accept, const QString &reject)
{
    return exec(parent, {messagebox::Icon::Question, QApplication::applicationName(), text, accept, reject})
           == messagebox::Answer::Accept;
}

messagebox::Answer MessageBoxes::exec(QWidget *parent, const messagebox::Request &request)
{
    using messagebox::Answer;
    using messagebox::Icon;
    if (m_dismissed) return Answer::Reject;
    ++m_asking;
    // Counts down on every way out of exec, the handler's included.
    const auto asked = qScopeGuard([this] { --m_asking; });
    if (m_handler) return m_handler(parent, request);
    const Icon icon = request.icon;
    QMessageBox box(icon == Icon::Error         ? QMessageBox::Critical
                    : icon == Icon::Information ? QMessageBox::Information
                    : icon == Icon::Question    ? QMessageBox::Question
                                                : QMessageBox::NoIcon,
                    request.caption, request.text, QMessageBox::NoButton, parent);
    QAbstractButton *accept = nullptr;
    QAbstractButton *reject = nullptr;
    if (request.accept.isEmpty()) {
        // No accept text means a plain notice: accept and reject stay null, and with no cancel
        // text the answer is Reject.
        box.setStandardButtons(QMessageBox::Ok);
    } else if (request.cancel.isEmpty()) {
        accept = box.addButton(request.accept, QMessageBox::AcceptRole);
        reject = box.addButton(request.reject, QMessageBox::RejectRole);
        box.setEscapeButton(reject);
    } else {
        accept = box.addButton(request.accept, QMessageBox::AcceptRole);
        reject = box.addButton(request.reject, QMessageBox::DestructiveRole);
        // With three choices Escape means Cancel, so the reject answer takes a click on its own
        // button.
        box.setEscapeButton(box.addButton(request.cancel, QMessageBox::RejectRole));
    }
    // Over a window not yet on the screen (a start-up box), a box would open in the screen's corner.
    const QWindow *over = parent ? parent->window()->windowHandle() : nullptr;
    if (!over || !over->isExposed()) {
        if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
            // The box needs its final size before it is centred. On a free area of 1920 by 1040 at
            // 0,0, a 400 by 200 box goes to 959 - 199 = 760 and 519 - 99 = 420.
            box.adjustSize();
            box.move(screen->availableGeometry().center() - box.rect().center());
        }
    }
    // Lets dismissAll reach the box while exec() blocks; cleared afterwards because the box dies
    // with this call.
    m_open = &box;
    box.exec();
    m_open = nullptr;
    if (m_dismissed) return Answer::Reject;
    // The null test matters: a box closed without a clicked button would otherwise match an accept
    // button that was never made.
    if (accept && box.clickedButton() == accept) return Answer::Accept;
    if (request.cancel.isEmpty() || (reject && box.clickedButton() == reject)) return Answer::Reject;
    return Answer::Cancel;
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
