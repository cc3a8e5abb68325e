#pragma once

#include "actions.h"
#include "quietwatch.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <iterator>
#include <limits>
#include <optional>

namespace quorvane {

namespace jobrules {

// The moments a job can wait for, one per radio button of the schedule group.
enum class Mode { OneTime, CountDown, Idle, ProgramEnds, Quiet };

// What tells an armed moment it may have come.
enum class Trigger {
    JobTimer,     // its tick asks the row's due test
    IdleTimer,    // the idle count ends
    ProgramWatch, // the watched program ends
    QuietWatch    // a quiet source's readings, with the job timer's tick asking whether quiet lasted
};

// The kinds of "the computer is quiet", in the kind list's order: the threshold's default and widest
// value (0: none), the minutes' default (0: none, it acts at once), the word on the command line and
// in settings.xml, its name's text, and how a reading and the plan are told.
struct QuietRow
{
    platform::QuietKind kind;
    int defaultBelow;
    int maxBelow;
    int defaultMinutes;
    const char *name;
    const char *textId;
    const char *readingId; // "%0:s" the reading
    const char *planId;    // "%0:s" the threshold, "%1:s" the minutes
};
// clang-format off
inline constexpr QuietRow kQuietKinds[] = {
    {platform::QuietKind::Network, 50, 1048576, 5, "network", "unit1.squietnetwork", "unit1.sreadnetwork",
     "unit1.splannetwork"},
    {platform::QuietKind::Processor, 10, 100, 5, "processor", "unit1.squietprocessor", "unit1.sreadprocessor",
     "unit1.splanprocessor"},
    {platform::QuietKind::Playback, 0, 0, 1, "playback", "unit1.squietplayback", "unit1.sreadplayback",
     "unit1.splanplayback"},
    {platform::QuietKind::Battery, 10, 100, 0, "battery", "unit1.squietbattery", "unit1.sreadbattery",
     "unit1.splanbattery"},
};
// clang-format on
constexpr bool quietRowsInKindOrder()
{
    for (int i = 0; i < int(std::size(kQuietKinds)); ++i)
        if (int(kQuietKinds[i].kind) != i) return false;
    return true;
}
static_assert(quietRowsInKindOrder(), "a quiet row's place is its kind");
constexpr const QuietRow &quietRow(platform::QuietKind kind) { return kQuietKinds[int(kind)]; }
// The row named so on the command line or in settings.xml; none for another word.
const QuietRow *quietKindNamed(const QString &name);
// How often a sampled quiet source is read: often enough for a minute's notice, seldom enough to cost
// nothing on a quiet desktop.
constexpr int kQuietSampleMs = 5000;

// The weekdays a clock-time job comes round on: bit 0 Monday to bit 6 Sunday; none: it runs once.
using Weekdays = quint8;
constexpr Weekdays kOnce = 0, kEveryDay = 0x7F, kMondayToFriday = 0x1F;
// Qt's day of the week, 1 (Monday) to 7; none for the 0 of a day that is not one.
constexpr Weekdays weekdayBit(int dayOfWeek)
{
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? Weekdays(1U << (dayOfWeek - 1)) : Weekdays(0);
}
// As the command line and settings.xml write it: "day", "weekdays", else the days ("mon,wed"), empty
// for once. Reading takes those and any order or case of the days; nothing for anything else.
QString weekdaysText(Weekdays days);
std::optional<Weekdays> weekdaysFromText(const QString &text);
// The first start of the minute time on one of days at or after from; from's own minute counts.
QDateTime nextOccurrence(const QDateTime &from, QTime time, Weekdays days);
// A missed occurrence still runs when the computer wakes, or quorvane starts, within this.
constexpr qint64 kCatchUpSeconds = 3600;

// What an armed job keeps to know when it is due; filled from its plan at arming.
struct ArmedMoment
{
    QTime dueTime;          // one time
    QDate dueDate;          // one time with a day
    int minutes = 0;        // countdown: its length; idle: the minutes without input
    int minutesCounted = 0; // countdown: the job timer's ticks so far
    qint64 armedAtMs = 0;   // the steady clock when it was armed
    // quiet: what it waits on, and the readings so far
    platform::QuietKind quietKind = platform::QuietKind::Network;
    int below = 0;
    std::optional<platform::QuietReading> lastReading;
    qint64 quietSinceMs = -1; // the steady clock at the first quiet reading of the current quiet spell
    bool seenPlaying = false; // playback: a player played since it was armed
};

// The clock's reading as a moment's rules need it.
struct MomentNow
{
    QDateTime wall;
    qint64 steadyMs = 0;
    qint64 idleSoFarMs = 0; // the idle timer's count
};

// Where no clock says when the moment comes (a program's end): never "a minute before".
constexpr qint64 kUnknownSecondsLeft = std::numeric_limits<qint32>::max();

// The start of time's minute on date in local time; in the gap when summer time begins, the first
// minute after it.
QDateTime localMinute(QDate date, QTime time);
// A one-time job is due when the current time, cut to the minute, is its due time.
bool oneTimeDue(QTime now, QTime due);
// A dated one is due from its minute on, also when the computer slept through it.
bool datedDue(const QDateTime &now, QDate dueDate, QTime due);
// Seconds from now until a one-time job at due fires (the next start of that minute; 0 within it).
qint64 secondsUntil(QTime now, QTime due);
// Seconds from now until a dated job is due; 0 once it is.
qint64 secondsUntilDated(const QDateTime &now, QDate dueDate, QTime due);

// The rows' rules. A due test is asked at each of the job timer's ticks and may count them.
bool clockTimeDueAtTick(ArmedMoment &moment, const MomentNow &now);
bool countDownDueAtTick(ArmedMoment &moment, const MomentNow &now);
qint64 clockTimeSecondsLeft(const ArmedMoment &moment, const MomentNow &now);
qint64 countDownSecondsLeft(const ArmedMoment &moment, const MomentNow &now);
qint64 idleSecondsLeft(const ArmedMoment &moment, const MomentNow &now);
qint64 unknownSecondsLeft(const ArmedMoment &moment, const MomentNow &now);
bool quietDueAtTick(ArmedMoment &moment, const MomentNow &now);
qint64 quietSecondsLeft(const ArmedMoment &moment, const MomentNow &now);
// A quiet source's reading: any that is not quiet starts the quiet time again.
void quietReading(ArmedMoment &moment, const platform::QuietReading &reading, qint64 steadyMs);

// One row per moment, in the schedule group's order: all the program knows of a moment. Adding a
// moment is one row here, its texts in texts.cpp and the catalogues, and the window's and the
// command line's switches the compiler points at.
struct MomentRow
{
    Mode mode;
    Trigger trigger;
    int tickMs;               // the job timer's interval; 0 for another trigger
    bool rearms;              // armed again for its next time once it fired, where its plan repeats
    bool takesLatest;         // may carry a clock time "at the latest" (--at beside its own option)
    const char *scheduleType; // stored in settings.xml; never changes
    const char *option;       // its command-line option, without "--"
    const char *statusId;     // the status line while armed: "%0:s" the action, "%1:s" the moment
    const char *dialogId;     // the same for the warning
    bool (*dueAtTick)(ArmedMoment &, const MomentNow &); // the job timer's only
    qint64 (*secondsLeft)(const ArmedMoment &, const MomentNow &);
};
// clang-format off
inline constexpr MomentRow kMoments[] = {
    {Mode::OneTime, Trigger::JobTimer, 1000, true, false, "one time", "at",
     "unit1.sactionattimestatus", "unit1.sactionattimedialog", clockTimeDueAtTick, clockTimeSecondsLeft},
    {Mode::CountDown, Trigger::JobTimer, 60000, false, false, "countdown", "in",
     "unit1.sactionaftercountdownstatus", "unit1.sactionaftercountdowndialog", countDownDueAtTick,
     countDownSecondsLeft},
    {Mode::Idle, Trigger::IdleTimer, 0, false, true, "idle", "idle",
     "unit1.sactionwhenidlestatus", "unit1.sactionwhenidledialog", nullptr, idleSecondsLeft},
    {Mode::ProgramEnds, Trigger::ProgramWatch, 0, false, true, "program ends", "when-ends",
     "unit1.sactionwhenprogramendsstatus", "unit1.sactionwhenprogramendsdialog", nullptr, unknownSecondsLeft},
    {Mode::Quiet, Trigger::QuietWatch, 1000, false, true, "quiet", "when-quiet",
     "unit1.sactionwhenquietstatus", "unit1.sactionwhenquietdialog", quietDueAtTick, quietSecondsLeft},
};
// clang-format on
constexpr bool momentRowsInModeOrder()
{
    for (int i = 0; i < int(std::size(kMoments)); ++i)
        if (int(kMoments[i].mode) != i) return false;
    return true;
}
static_assert(momentRowsInModeOrder(), "a row's place is its mode");
// Whether the rows with a tick, and only they, have a due test is tst_jobengine's to check: a
// function pointer is no constant expression under the undefined-behaviour sanitizer.
constexpr bool ticksWhereTimed()
{
    for (const MomentRow &row : kMoments) {
        const bool ticks = row.trigger == Trigger::JobTimer || row.trigger == Trigger::QuietWatch;
        if (ticks != (row.tickMs > 0)) return false;
    }
    return true;
}
static_assert(ticksWhereTimed(), "a moment the job timer asks, and only one, has a tick");

constexpr const MomentRow &momentRow(Mode mode) { return kMoments[int(mode)]; }
// The row stored as scheduleType; none for a text no row has.
const MomentRow *momentStoredAs(const QString &scheduleType);

// What Start decides from the inputs: a refusal (its text id), or the job to arm.
struct JobInputs
{
    int actionIndex = RunAProgram;
    QString file;
    Mode mode = Mode::OneTime;
    Weekdays every = kOnce; // one-time: the days it comes round on; the day is then not used
    QString hour, minute, countDownMinutes, idleMinutes;
    QString program; // when a program ends: its executable name or process id
    platform::QuietKind quietKind = platform::QuietKind::Network;
    QString quietBelow, quietMinutes;
    QDate date;                  // one-time: the day; none for the next time the clock shows the time
    QDateTime now;               // what a dated moment must not lie before
    std::optional<QTime> latest; // a moment that takes one: fire at this time at the latest
    QDate latestDay;             // its day; none for the next time the clock shows it
};
struct JobPlan
{
    const char *refusalId = nullptr; // set: nothing is armed, this text is shown
    Mode mode = Mode::OneTime;
    QString scheduleType;
    int minutes = 0; // countdown, idle and quiet
    platform::QuietKind quietKind = platform::QuietKind::Network;
    int below = 0; // quiet: the threshold
    QTime dueTime; // one-time
    QDate dueDate; // one-time with a day, or the next occurrence's
    Weekdays every = kOnce;
    QString second;   // the value filled in for "%1:s" next to the action's name
    QDateTime latest; // fires then, if its moment has not come first; invalid for none
    const MomentRow &moment() const { return momentRow(mode); }
};
JobPlan planJob(const JobInputs &inputs);

// What "when a program ends" watches: a process id when the text is a number, else a name.
std::optional<qint64> programPid(const QString &program);

} // namespace jobrules

} // namespace quorvane
