/*
 * Ties a pair of arrow buttons to a line edit and keeps no number of its own: the text in the box
 * is the only state, read afresh by position() at each step. Button clicks, keys pressed on the
 * pair and keys caught in the box by the event filter all end in stepBy, which writes the clamped
 * number back and then emits clicked().
 */
#include "updown.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// A plain widget is announced as a filler; the arrows are a control the user works.
QAccessibleInterface *upDownAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(TUpDown::staticMetaObject.className()) && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Button);
    return nullptr;
}

} // namespace

TUpDown::TUpDown(QLineEdit *buddy, int minimum, int maximum, QWidget *parent)
    : QWidget(parent), m_buddy(buddy), m_minimum(minimum), m_maximum(maximum), m_up(new QToolButton(this)),
      m_down(new QToolButton(this))
{
    // The static runs the lambda once per process, when the first pair is built.
    static const bool accessible = [] {
        QAccessible::installFactory(upDownAccessible);
        return true;
    }();
    Q_UNUSED(accessible)
    setFocusPolicy(Qt::TabFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton *b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    // Lets eventFilter see the box's keys before the box does. The box is used without a null
    // check, so it must exist for as long as the pair is used.
    m_buddy->installEventFilter(this);
}

// Text that is empty or no number counts as the minimum, a number outside the range as the nearer
// limit.
int TUpDown::position() const
{
    bool ok = false;
    const int value = m_buddy->text().toInt(&ok);
    return ok ? std::clamp(value, m_minimum, m_maximum) : m_minimum;
}

void TUpDown::stepBy(int steps)
{
    // With a range of 0 to 59 and 55 in the box, ten steps up make 65, so 59 is written. The
    // signal follows even when the number stays the same.
    m_buddy->setText(QString::number(std::clamp(position() + steps, m_minimum, m_maximum)));
    Q_EMIT clicked();
}

void TUpDown::setAccessibleNames(const QString &pair, const QString &up, const QString &down)
{
    setAccessibleName(pair);
    m_up->setAccessibleName(up);
    m_down->setAccessibleName(down);
}

int TUpDown::stepsFor(int key)
{
    switch (key) {
    case Qt::Key_Up: return 1;
    case Qt::Key_Down: return -1;
    case Qt::Key_PageUp: return 10;
    case Qt::Key_PageDown: return -10;
    default: return 0;
    }
}

void TUpDown::keyPressEvent(QKeyEvent *event)
{
    if (const int steps = stepsFor(event->key()); steps && isEnabled()) {
        stepBy(steps);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TUpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress && m_buddy->isEnabled()) {
        if (const int steps = stepsFor(static_cast<QKeyEvent *>(event)->key())) {
            stepBy(steps);
            m_buddy->setFocus(); // a click's handler gives the arrows the focus; typing goes on here
            // Consumes the key, so the box does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The arrows take no focus themselves; the pair shows it by a frame in the highlight colour.
void TUpDown::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    showFocus(true);
}

void TUpDown::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    showFocus(false);
}

void TUpDown::showFocus(bool focused)
{
    // The empty sheet takes the frame away again.
    setStyleSheet(focused ? QStringLiteral("QToolButton { border: 2px solid palette(highlight); }") : QString());
}

} // namespace quorvane
