#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace quorvane {

// A periodic timer that tells when a running count is stopped, whoever stops it.
class JobTimer : public QObject
{
    Q_OBJECT
public:
    explicit JobTimer(QObject *parent = nullptr);

    void setInterval(int ms) { m_timer.setInterval(ms); }
    int interval() const { return m_timer.interval(); }
    bool isEnabled() const { return m_timer.isActive(); }
    // Disabling a running timer emits stopped().
    void setEnabled(bool enabled);

Q_SIGNALS:
    void timeout();
    void stopped();

private:
    QTimer m_timer;
};

class Clock;

// Fires after an interval without user input to the whole session. Auto-enabled, it counts only
// uninterrupted idleness: input to our own windows restarts the count, and the session's idle time,
// asked at every check, moves its start on to the session's last input.
class IdleTimer : public QObject
{
    Q_OBJECT
public:
    IdleTimer(const Clock &clock, QObject *parent = nullptr);

    void setInterval(qint64 ms) { m_intervalMs = ms; }
    qint64 interval() const { return m_intervalMs; }
    bool autoEnabled() const { return m_autoEnabled; }
    // Switching it on starts the count from now; switching it off stops it.
    void setAutoEnabled(bool on);
    bool isEnabled() const { return m_autoEnabled && m_poll.isActive(); }
    // How long the current count has run; 0 while it is off.
    qint64 idleSoFarMs() const;
    void setEnabled(bool enabled);

    // One look at the clock; the poll timer calls it every second, tests call it directly.
    void check();

    // The session's idle time in milliseconds, nothing while it has no answer; asked at every check,
    // so it must not block.
    using SessionIdleSource = std::function<std::optional<qint64>()>;
    void setSessionIdleSource(SessionIdleSource source) { m_sessionIdle = std::move(source); }

Q_SIGNALS:
    void timeout();
    void stopped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const Clock &m_clock;
    QTimer m_poll;
    qint64 m_intervalMs = 60000;
    qint64 m_countStart = 0;
    bool m_autoEnabled = false;
    SessionIdleSource m_sessionIdle;
};

} // namespace quorvane
