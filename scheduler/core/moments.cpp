/*
 * Turns the inputs of a job into a plan or a refusal, then tells at each tick whether an armed
 * moment has come and how many seconds remain. What lasts between ticks is kept in the ArmedMoment
 * the caller passes in, and the time comes in as an argument, so nothing here reads a clock. Clock
 * times are compared as whole local minutes, while idle and quiet spells are measured in steady
 * milliseconds. The due tests may change the moment; the functions for the seconds left only read
 * it.
 */
#include "moments.h"

#include "inputfields.h"

#include <QStringList>

#include <algorithm>

namespace quorvane {

namespace jobrules {

bool oneTimeDue(QTime now, QTime due)
{
    // An invalid QTime gives -1 for its hour and minute, so without the validity tests two invalid
    // times would count as equal. Seconds are ignored: 14:30:00 and 14:30:59 both match 14:30.
    return now.isValid() && due.isValid() && now.hour() == due.hour() && now.minute() == due.minute();
}

QDateTime localMinute(QDate date, QTime time)
{
    const QTime minute(time.hour(), time.minute());
    // A minute the clocks skip when summer time begins is invalid, and would compare as long past:
    // the first minute after the gap stands in for it.
    QDateTime moment(date, minute);
    // Where the clocks jump from 02:00 to 03:00, 02:30 is tried again a minute later each time
    // until 03:00 is valid, at the thirtieth step. The one-day bound ends the search for an
    // invalid date, which is returned invalid.
    for (int later = 1; !moment.isValid() && later <= 24 * 60; ++later) {
        // UTC has no gaps, so the minutes are added to the bare clock face; only the result is
        // read as local time again.
        const QDateTime naive = QDateTime(date, minute, Qt::UTC).addSecs(qint64{later} * 60);
        moment = QDateTime(naive.date(), naive.time());
    }
    return moment;
}

bool datedDue(const QDateTime &now, QDate dueDate, QTime due)
{
    return localMinute(now.date(), now.time()) >= localMinute(dueDate, due);
}

qint64 secondsUntilDated(const QDateTime &now, QDate dueDate, QTime due)
{
    if (datedDue(now, dueDate, due)) return 0;
    // Counted from now with its seconds: at 14:29:45 a job due at 14:30 has 15 seconds left.
    return now.secsTo(localMinute(dueDate, due));
}

qint64 secondsUntil(QTime now, QTime due)
{
    // Asked first, since 20 seconds into the due minute the difference is -20 and would wrap to
    // nearly a day.
    if (oneTimeDue(now, due)) return 0;
    const qint64 seconds = now.secsTo(QTime(due.hour(), due.minute()));
    // A negative difference means the time has passed today: from 23:50 to 00:10 it is -85200, and
    // a day more makes it 1200.
    return seconds < 0 ? seconds + qint64{24} * 3600 : seconds;
}

bool clockTimeDueAtTick(ArmedMoment &moment, const MomentNow &now)
{
    // With a day the job stays due once its minute has passed; without one, a minute that no tick
    // fell into is not made up for until the clock shows it again.
    if (moment.dueDate.isValid()) return datedDue(now.wall, moment.dueDate, moment.dueTime);
    return oneTimeDue(now.wall.time(), moment.dueTime);
}

// Asking is what counts the minute, so this must be called exactly once per tick; a second call
// would shorten the countdown.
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
    // At least one minute, to agree with the first tick: a countdown of 0 shows 40 seconds left
    // after 20.
    return qint64{std::max(moment.minutes, 1)} * 60 - (now.steadyMs - moment.armedAtMs) / 1000;
}

qint64 idleSecondsLeft(const ArmedMoment &moment, const MomentNow &now)
{
    return (qint64{moment.minutes} * 60000 - now.idleSoFarMs) / 1000;
}

qint64 unknownSecondsLeft(const ArmedMoment & /*moment*/, const MomentNow & /*now*/) { return kUnknownSecondsLeft; }

void quietReading(ArmedMoment &moment, const platform::QuietReading &reading, qint64 steadyMs)
{
    moment.lastReading = reading;
    bool quiet = false;
    switch (moment.quietKind) {
    case platform::QuietKind::Network:
    // Strictly below the threshold: with 10 set, a reading of 10 is not quiet, whereas the battery
    // counts as low at exactly 10.
    case platform::QuietKind::Processor: quiet = reading.value < moment.below; break;
    case platform::QuietKind::Playback:
        // Playback ends only after it played: a job armed in silence waits for a player first.
        if (reading.value > 0) moment.seenPlaying = true;
        quiet = moment.seenPlaying && reading.value == 0;
        break;
    case platform::QuietKind::Battery: quiet = !reading.charging && reading.value <= moment.below; break;
    }
    // Only the first quiet reading sets the start, so later ones do not push the end away. The
    // mark for no spell is -1 because 0 is a possible clock value.
    if (!quiet) moment.quietSinceMs = -1;
    else if (moment.quietSinceMs < 0) moment.quietSinceMs = steadyMs;
}

bool quietDueAtTick(ArmedMoment &moment, const MomentNow &now)
{
    // Works between readings too, from the last one stored. With 5 minutes the spell must reach
    // 300000 ms; with 0, as for the battery, the first tick after a quiet reading is enough.
    return moment.quietSinceMs >= 0 && now.steadyMs - moment.quietSinceMs >= qint64{moment.minutes} * 60000;
}

qint64 quietSecondsLeft(const ArmedMoment &moment, const MomentNow &now)
{
    // The battery's fall has no clock; the others count down only while quiet.
    if (quietRow(moment.quietKind).defaultMinutes == 0 || moment.quietSinceMs < 0) return kUnknownSecondsLeft;
    return std::max<qint64>(0, qint64{moment.minutes} * 60 - (now.steadyMs - moment.quietSinceMs) / 1000);
}

// The match is exact, case included. The pointer leads into the constant table, so it stays valid
// and must not be deleted.
const QuietRow *quietKindNamed(const QString &name)
{
    for (const QuietRow &row : kQuietKinds)
        if (name == QLatin1String(row.name)) return &row;
    return nullptr;
}

namespace {
// English and fixed, like the command line's other words; Monday first.
constexpr const char *kDayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
} // namespace

// The two group words are tested before the days are spelled out. Monday and Wednesday, bits 0 and
// 2, give "mon,wed"; no bits give an empty text, which weekdaysFromText reads back as once.
QString weekdaysText(Weekdays days)
{
    if (days == kEveryDay) return QStringLiteral("day");
    if (days == kMondayToFriday) return QStringLiteral("weekdays");
    QStringList names;
    for (int day = 1; day <= 7; ++day)
        if (days & weekdayBit(day)) names << QLatin1String(kDayNames[day - 1]);
    return names.join(QLatin1Char(','));
}

std::optional<Weekdays> weekdaysFromText(const QString &text)
{
    const QString words = text.trimmed().toLower();
    // Empty text is a valid answer, once, and must stay distinct from the nullopt for unreadable
    // words.
    if (words.isEmpty()) return kOnce;
    if (words == QLatin1String("day")) return kEveryDay;
    if (words == QLatin1String("weekdays")) return kMondayToFriday;
    Weekdays days = 0;
    for (const QString &word : words.split(QLatin1Char(','))) {
        const auto *found = std::find_if(std::begin(kDayNames), std::end(kDayNames),
                                         [&word](const char *name) { return word.trimmed() == QLatin1String(name); });
        // One unknown word rejects the whole text, also the empty word after a trailing comma.
        // Repeated days do no harm, as their bits are merged.
        if (found == std::end(kDayNames)) return std::nullopt;
        days |= weekdayBit(int(found - std::begin(kDayNames)) + 1);
    }
    return days;
}

// On a Monday at 15:00, a Monday job for 14:00 skips today and is found seven days ahead.
QDateTime nextOccurrence(const QDateTime &from, QTime time, Weekdays days)
{
    const QTime minute(time.hour(), time.minute());
    const QTime fromMinute(from.time().hour(), from.time().minute());
    // Eight days: a week from a day whose own time has passed comes round to that day again.
    for (int ahead = 0; ahead <= 7; ++ahead) {
        const QDate day = from.date().addDays(ahead);
        if (!(days & weekdayBit(day.dayOfWeek()))) continue;
        if (ahead == 0 && minute < fromMinute) continue;
        return localMinute(day, minute);
    }
    // Reached when no weekday is set or from is invalid; callers get an invalid QDateTime.
    return {};
}

const MomentRow *momentStoredAs(const QString &scheduleType)
{
    for (const MomentRow &row : kMoments)
        if (scheduleType == QLatin1String(row.scheduleType)) return &row;
    return nullptr;
}

// Each refusal returns at once with the plan only partly filled, so refusalId must be looked at
// before any other field.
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
    if (inputs.mode == Mode::OneTime) plan.every = inputs.every;
    plan.scheduleType = QString::fromLatin1(momentRow(inputs.mode).scheduleType);
    switch (inputs.mode) {
    case Mode::OneTime:
        plan.dueTime = QTime(inputs.hour.toInt(), inputs.minute.toInt());
        plan.second = formatHourMinute(plan.dueTime);
        // A repeating job's day is its next occurrence's, found when it is armed.
        if (plan.every == kOnce && inputs.date.isValid()) {
            // Within its own minute a moment is still to come, as without a day.
            if (datedDue(inputs.now, inputs.date, plan.dueTime)
                && QDateTime(inputs.date, plan.dueTime).secsTo(inputs.now) >= 60) {
                // For 14:30 today, 14:30:59 is still accepted and 14:31:00 is refused.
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
    case Mode::Quiet: {
        const QuietRow &row = quietRow(inputs.quietKind);
        plan.quietKind = row.kind;
        if (!platform::canWatch(row.kind)) {
            plan.refusalId = "unit1.squietcannotwatch";
            return plan;
        }
        // A 0 in the row switches a check off: playback has no threshold, and the battery no
        // minutes, so its plan keeps 0 and acts without waiting.
        if (row.maxBelow > 0) {
            bool number = false;
            const int below = inputs.quietBelow.trimmed().toInt(&number);
            if (!number || below < 1 || below > row.maxBelow) {
                plan.refusalId = "unit1.squietbelowwrong";
                return plan;
            }
            plan.below = below;
        }
        if (row.defaultMinutes > 0) {
            const std::optional<int> minutes = minutesValue(inputs.quietMinutes.trimmed());
            if (!minutes || *minutes < 1) {
                plan.refusalId = "unit1.sminutestoolarge";
                return plan;
            }
            plan.minutes = *minutes;
        }
        // Its words are the engine's to say, in the language of the moment they are shown.
        break;
    }
    }
    // Without a day, a latest time of 07:00 given at 22:00 means tomorrow morning; with every day
    // allowed, a match is found within the week.
    if (inputs.latest && plan.moment().takesLatest)
        plan.latest = inputs.latestDay.isValid() ? localMinute(inputs.latestDay, *inputs.latest)
                                                 : nextOccurrence(inputs.now, *inputs.latest, kEveryDay);
    return plan;
}

std::optional<qint64> programPid(const QString &program)
{
    bool number = false;
    const qint64 pid = program.trimmed().toLongLong(&number);
    // Zero, negative numbers, mixed text such as "12abc" and numbers too large for 64 bits are all
    // taken as names.
    if (!number || pid <= 0) return std::nullopt;
    return pid;
}

} // namespace jobrules

} // namespace quorvane
