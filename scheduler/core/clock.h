#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QTime>

namespace quorvane {

// Where the scheduler learns the time; tests substitute a clock they move by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QTime timeOfDay() const = 0;
    virtual QDate date() const = 0;
    // Milliseconds on a steady count that never jumps with the wall clock.
    virtual qint64 steadyMs() const = 0;
};

class SystemClock : public Clock
{
public:
    SystemClock() { m_steady.start(); }
    QTime timeOfDay() const override { return QTime::currentTime(); }
    QDate date() const override { return QDate::currentDate(); }
    qint64 steadyMs() const override { return m_steady.elapsed(); }

private:
    QElapsedTimer m_steady;
};

} // namespace quorvane
