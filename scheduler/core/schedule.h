#pragma once

#include <QString>

namespace quorvane {

// The armed job's state; one instance lives for the whole run.
struct Schedule
{
    quint8 action = 0;
    QString dialogText;
    QString scheduleType;
    QString warnTimeOut;
    quint8 selectedAction = 0;
    QString lastHour;
    QString lastMinute;
    QString lastCountDown;
    QString lastIdle;
};

} // namespace quorvane
