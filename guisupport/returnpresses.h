#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace design {

// In a window that is not a dialog, Return and Enter press the focused push button as Space does
// (a dialog's buttons do this on their own). Made once the window's buttons exist; owned by it.
class ReturnPresses : public QObject
{
public:
    explicit ReturnPresses(QWidget *window) : QObject(window)
    {
        for (QPushButton *button : window->findChildren<QPushButton *>()) button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            auto *button = static_cast<QPushButton *>(watched);
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button->isEnabled()) {
                button->animateClick();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace design
