#include "moments.h"

#include "inputfields.h"

#include <algorithm>

namespace quorvane {

namespace jobrules {

bool oneTimeDue(QTime now, QTime due)
{
    return now.isValid() && due.isValid() && now.hour() == due.hour() && now.minute() == due.minute();
}

bool datedDue(const QDateTime &now, QDate dueDate, QTime due)
{
    const QTime minute(now.time().hour(), now.time().minute());
    return QDateTime(now.date(), minute) >= QDateTime(dueDate, QTime(due.hour(), due.minute()));
}

qint64 secondsUntilDated(const QDateTime &now, QDate dueDate, QTime due)
{
    if (datedDue(now, dueDate, due)) return 0;
    return now.secsTo(QDateTime(dueDate, QTime(due.hour(), due.minute())));
}

qint64 secondsUntil(QTime now, QTime due)
{
    if (oneTimeDue(now, due)) return 0;
    const qint64 seconds = now.secsTo(QTime(due.hour(), due.minute()));
    return seconds < 0 ? seconds + qint64{24} * 3600 : seconds;
}

bool clockTimeDueAtTick(ArmedMoment &moment, const MomentNow &now)
{
    if (moment.dueDate.isValid()) return datedDue(now.wall, moment.dueDate, moment.dueTime);
    return oneTimeDue(now.wall.time(), moment.dueTime);
}

bool countDownDueAtTick(ArmedMoment &moment, const MomentNow & /*now*/)
{
    // The ticks are minutes; the first comes a minute after the start, so a countdown of 0 fires then.
    return ++moment.minutesCounted >= moment.minutes;
}

qint64 clockTimeSecondsLeft(const ArmedMoment &moment, const MomentNow &now)
{
    if (moment.dueDate.isValid()) return secondsUntilDated(now.wall, moment.dueDate, moment.dueTime);
    return secondsUntil(now.wall.time(), moment.dueTime);
}

qint64 countDownSecondsLeft(const ArmedMoment &moment, const MomentNow &now)
{
    return qint64{std::max(moment.minutes, 1)} * 60 - (now.steadyMs - moment.armedAtMs) / 1000;
}

qint64 idleSecondsLeft(const ArmedMoment &moment, const MomentNow &now)
{
    return (qint64{moment.minutes} * 60000 - now.idleSoFarMs) / 1000;
}

qint64 unknownSecondsLeft(const ArmedMoment & /*moment*/, const MomentNow & /*now*/) { return kUnknownSecondsLeft; }

const MomentRow *momentStoredAs(const QString &scheduleType)
{
    for (const MomentRow &row : kMoments)
        if (scheduleType == QLatin1String(row.scheduleType)) return &row;
    return nullptr;
}

JobPlan planJob(const JobInputs &inputs)
{
    JobPlan plan;
    if (inputs.actionIndex == RunAProgram && inputs.file.isEmpty()) {
        plan.refusalId = "unit1.sselectafilefirst";
        return plan;
    }
    if (isSeparator(inputs.actionIndex)) {
        plan.refusalId = "unit1.sselectanactionfirst";
        return plan;
    }
    plan.mode = inputs.mode;
    plan.scheduleType = QString::fromLatin1(momentRow(inputs.mode).scheduleType);
    switch (inputs.mode) {
    case Mode::OneTime:
        plan.dueTime = QTime(inputs.hour.toInt(), inputs.minute.toInt());
        plan.second = formatHourMinute(plan.dueTime);
        if (inputs.date.isValid()) {
            // Within its own minute a moment is still to come, as without a day.
            if (datedDue(inputs.now, inputs.date, plan.dueTime)
                && QDateTime(inputs.date, plan.dueTime).secsTo(inputs.now) >= 60) {
                plan.refusalId = "unit1.smomentpassed";
                return plan;
            }
            plan.dueDate = inputs.date;
            plan.second = formatDate(inputs.date) + QLatin1Char(' ') + plan.second;
        }
        break;
    case Mode::CountDown:
    case Mode::Idle: {
        const QString &field = inputs.mode == Mode::CountDown ? inputs.countDownMinutes : inputs.idleMinutes;
        const std::optional<int> minutes = minutesValue(field);
        if (!minutes) {
            plan.refusalId = "unit1.sminutestoolarge";
            return plan;
        }
        plan.minutes = *minutes;
        plan.second = field;
        break;
    }
    case Mode::ProgramEnds:
        // Whether it runs is the system's to say, at Start.
        if (inputs.program.trimmed().isEmpty()) {
            plan.refusalId = "unit1.schooseaprogram";
            return plan;
        }
        plan.second = inputs.program.trimmed();
        break;
    }
    return plan;
}

std::optional<qint64> programPid(const QString &program)
{
    bool number = false;
    const qint64 pid = program.trimmed().toLongLong(&number);
    if (!number || pid <= 0) return std::nullopt;
    return pid;
}

} // namespace jobrules

} // namespace quorvane
