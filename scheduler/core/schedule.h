#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace quorvane {

// The armed job's state; one instance lives for the whole run.
struct Schedule
{
    quint8 action = 0;
    QString dialogText;
    QTime dueTime;
    // A one-time job's day; none: the next time the clock shows dueTime.
    QDate dueDate;
    QString scheduleType;
    qint32 minuteCount = 0;
    QString warnTimeOut;
    quint8 selectedAction = 0;
    QString lastHour;
    QString lastMinute;
    QString lastCountDown;
    QString lastIdle;
};

namespace scheduletype {
inline const QString oneTime = QStringLiteral("one time");
inline const QString countDown = QStringLiteral("countdown");
inline const QString idle = QStringLiteral("idle");
inline const QString programEnds = QStringLiteral("program ends");
} // namespace scheduletype

} // namespace quorvane
