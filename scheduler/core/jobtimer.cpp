#include "jobtimer.h"

#include "clock.h"

#include <QCoreApplication>
#include <QEvent>

namespace quorvane {

JobTimer::JobTimer(QObject *parent) : QObject(parent) { connect(&m_timer, &QTimer::timeout, this, &JobTimer::timeout); }

void JobTimer::setEnabled(bool enabled)
{
    if (enabled) {
        m_timer.start();
    } else if (m_timer.isActive()) {
        m_timer.stop();
        Q_EMIT stopped();
    }
}

IdleTimer::IdleTimer(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, &IdleTimer::check);
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

void IdleTimer::setAutoEnabled(bool on)
{
    m_autoEnabled = on;
    setEnabled(on);
}

void IdleTimer::setEnabled(bool enabled)
{
    if (enabled && m_autoEnabled) {
        m_countStart = m_clock.steadyMs();
        m_poll.start();
    } else if (m_poll.isActive()) {
        m_poll.stop();
        Q_EMIT stopped();
    }
}

qint64 IdleTimer::idleSoFarMs() const { return isEnabled() ? m_clock.steadyMs() - m_countStart : 0; }

void IdleTimer::check()
{
    if (!isEnabled()) return;
    const qint64 now = m_clock.steadyMs();
    if (now - m_countStart < m_intervalMs) return;
    // Input to another program since: count on from that input, for the minutes still missing.
    if (m_sessionIdle) {
        if (const std::optional<qint64> sessionIdle = m_sessionIdle(); sessionIdle && *sessionIdle < m_intervalMs) {
            m_countStart = now - std::max<qint64>(0, *sessionIdle);
            return;
        }
    }
    Q_EMIT timeout();
}

bool IdleTimer::eventFilter(QObject *watched, QEvent *event)
{
    if (m_autoEnabled) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            // Input restarts the count; the application delivers it to every window of ours.
            m_countStart = m_clock.steadyMs();
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorvane
