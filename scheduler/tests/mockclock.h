#pragma once

#include "clock.h"

#include <QDateTime>

// A clock the test moves by hand.
class MockClock : public quorvane::Clock
{
public:
    QTime time = QTime(12, 0);
    QDate day = QDate(2026, 12, 16);
    qint64 steady = 0;
    QTime timeOfDay() const override { return time; }
    QDate date() const override { return day; }
    qint64 steadyMs() const override { return steady; }
    // The wall clock and the steady count move together; the day turns at midnight.
    void advance(qint64 ms)
    {
        const QDateTime moved = QDateTime(day, time, Qt::UTC).addMSecs(ms);
        day = moved.date();
        time = moved.time();
        steady += ms;
    }
};
