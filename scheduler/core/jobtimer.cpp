#include "jobtimer.h"

#include "clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <iterator>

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
    // Input anywhere in the session since the count began moves its start on; a source that has no
    // answer this time leaves our own windows' count as it is.
    if (m_sessionIdle) {
        if (const std::optional<qint64> sessionIdle = m_sessionIdle())
            m_countStart = std::max(m_countStart, now - std::max<qint64>(0, *sessionIdle));
    }
    if (now - m_countStart >= m_intervalMs) Q_EMIT timeout();
}

bool IdleTimer::eventFilter(QObject *watched, QEvent *event)
{
    static constexpr QEvent::Type kInput[] = {
        QEvent::MouseMove,   QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
        QEvent::Wheel,       QEvent::KeyPress,         QEvent::KeyRelease,         QEvent::TouchBegin,
        QEvent::TabletPress,
    };
    // Input restarts the count; the application delivers it to every window of ours.
    if (m_autoEnabled && std::find(std::begin(kInput), std::end(kInput), event->type()) != std::end(kInput))
        m_countStart = m_clock.steadyMs();
    return QObject::eventFilter(watched, event);
}

} // namespace quorvane
