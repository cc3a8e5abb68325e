#pragma once

#include "sessioncontrol.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <iterator>
#include <optional>

namespace quorvane {

// The scheduler's rules that need no window: field checks, status texts, due tests, action table.
namespace jobrules {

// Countdown and idle minutes above this do not fit the idle timer's 32-bit millisecond interval.
constexpr int kMaxMinutes = 71582;

// At least two digits, a leading zero where needed ("7" and "007" give "07"); empty gives "00".
QString formatTwoDigits(const QString &text);

// Hour and minute fields: an empty or too large text falls back to the last accepted one, which
// then becomes text; returns the two-digit text to show.
QString checkTimeField(const QString &text, QString &last, int limit);

// Countdown and idle fields: an empty text falls back to the last accepted one; no reformatting.
QString checkFreeField(const QString &text, QString &last);

// The minutes of a countdown or idle field, or nothing when it is not a number up to kMaxMinutes.
std::optional<int> minutesValue(const QString &text);

// Fills "%0:s" and "%1:s" in one pass; a value's own placeholder stays as it is.
QString fillTemplate(const QString &templ, const QString &first, const QString &second);

// "hh:nn" of a time of day, with the time separator of the user's locale.
QString formatHourMinute(QTime time);

// Seconds from now until a one-time job at due fires (the next start of that minute; 0 within it).
qint64 secondsUntil(QTime now, QTime due);
// A time left as hh:mm:ss; hours go past 24 for long countdowns.
QString formatTimeLeft(qint64 seconds);

// A one-time job is due when the current time, cut to the minute, is its due time.
bool oneTimeDue(QTime now, QTime due);
// A dated one is due from its minute on, also when the computer slept through it.
bool datedDue(const QDateTime &now, QDate dueDate, QTime due);
// Seconds from now until a dated job is due; 0 once it is.
qint64 secondsUntilDated(const QDateTime &now, QDate dueDate, QTime due);
// A day in the user's locale's short form.
QString formatDate(QDate date);

// The action list's entries by index: run a program, the session and machine actions, each also
// forced, three separators, and lock screen and hibernate after the last (stored indexes never move).
enum Action : int {
    RunAProgram = 0,
    Separator1 = 1,
    LogOff = 2,
    Standby = 3,
    Reboot = 4,
    ShutDown = 5,
    Separator2 = 6,
    ForceLogOff = 7,
    ForceStandby = 8,
    ForceReboot = 9,
    ForceShutDown = 10,
    Separator3 = 11,
    LockScreen = 12,
    Hibernate = 13,
    ForceHibernate = 14,
};

// The exit-request flags of a system action (0 for "run a program", separators and unknown indexes).
enum ExitFlags : quint32 {
    EWX_LOGOFF = 0x00,
    EWX_SHUTDOWN = 0x01,
    EWX_REBOOT = 0x02,
    EWX_FORCE = 0x04,
    EWX_POWEROFF = 0x08,
    EWX_FORCEIFHUNG = 0x10,
    // Standby, hibernate and lock are requests of their own; the exit call itself has none of them.
    EWX_SUSPEND_REQUEST = 0x100,
    EWX_HIBERNATE_REQUEST = 0x200,
    EWX_LOCK_REQUEST = 0x400,
};

// One row per entry of the action list, in list order: all the program knows of an action. Adding
// an action is one row here, its text in texts.cpp and the catalogues, and, for a new SessionAction,
// the platform switches the compiler points at.
using platform::SessionAction;
enum class ActionKind { RunAProgram, Separator, System };
struct ActionRow
{
    Action index;
    ActionKind kind;
    const char *textId;      // none for a separator, which shows "-----"
    quint32 exitFlags;       // a system action's exit request; what the session is asked follows from it
    const char *commandName; // on the command line (English, fixed; a forced row adds --force)
    std::optional<platform::SessionAction> session; // what a system action asks the session for
};
inline constexpr ActionRow kActions[] = {
    {RunAProgram, ActionKind::RunAProgram, "unit1.srunaprogram", 0, "run", {}},
    {Separator1, ActionKind::Separator, nullptr, 0, nullptr, {}},
    {LogOff, ActionKind::System, "unit1.slogoff", EWX_LOGOFF | EWX_FORCEIFHUNG, "logoff", SessionAction::LogOff},
    {Standby, ActionKind::System, "unit1.sstandby", EWX_SUSPEND_REQUEST | EWX_FORCEIFHUNG, "standby",
     SessionAction::Suspend},
    {Reboot, ActionKind::System, "unit1.sreboot", EWX_REBOOT, "reboot", SessionAction::Reboot},
    {ShutDown, ActionKind::System, "unit1.sshutdown", EWX_SHUTDOWN, "shutdown", SessionAction::PowerOff},
    {Separator2, ActionKind::Separator, nullptr, 0, nullptr, {}},
    {ForceLogOff, ActionKind::System, "unit1.sforcelogoff", EWX_LOGOFF | EWX_FORCE, "logoff", SessionAction::LogOff},
    {ForceStandby, ActionKind::System, "unit1.sforcestandby", EWX_SUSPEND_REQUEST | EWX_FORCE, "standby",
     SessionAction::Suspend},
    {ForceReboot, ActionKind::System, "unit1.sforcereboot", EWX_REBOOT | EWX_FORCE, "reboot", SessionAction::Reboot},
    {ForceShutDown, ActionKind::System, "unit1.sforceshutdown", EWX_SHUTDOWN | EWX_FORCE, "shutdown",
     SessionAction::PowerOff},
    {Separator3, ActionKind::Separator, nullptr, 0, nullptr, {}},
    {LockScreen, ActionKind::System, "unit1.slockscreen", EWX_LOCK_REQUEST, "lock", SessionAction::Lock},
    {Hibernate, ActionKind::System, "unit1.shibernate", EWX_HIBERNATE_REQUEST | EWX_FORCEIFHUNG, "hibernate",
     SessionAction::Hibernate},
    {ForceHibernate, ActionKind::System, "unit1.sforcehibernate", EWX_HIBERNATE_REQUEST | EWX_FORCE, "hibernate",
     SessionAction::Hibernate},
};
constexpr int kActionCount = int(std::size(kActions));
constexpr bool actionRowsInListOrder()
{
    for (int i = 0; i < kActionCount; ++i)
        if (kActions[i].index != i) return false;
    return true;
}
static_assert(actionRowsInListOrder(), "a row's index is its place in the list");
constexpr bool sessionActionsWhereSystem()
{
    for (const ActionRow &row : kActions)
        if (row.session.has_value() != (row.kind == ActionKind::System)) return false;
    return true;
}
static_assert(sessionActionsWhereSystem(), "a system action, and only one, asks the session for something");

// The row of a list index; none for an index outside the list.
constexpr const ActionRow *actionRow(int index)
{
    return index >= 0 && index < kActionCount ? &kActions[index] : nullptr;
}
constexpr bool isSeparator(int index)
{
    const ActionRow *row = actionRow(index);
    return row && row->kind == ActionKind::Separator;
}
constexpr bool isSystemAction(int index)
{
    const ActionRow *row = actionRow(index);
    return row && row->kind == ActionKind::System;
}
constexpr quint32 exitFlagsFor(int index)
{
    const ActionRow *row = actionRow(index);
    return row ? row->exitFlags : 0;
}

// What the session service is asked for the exit flags of an action. Locking the screen leaves the
// session running: the program goes on, and nothing is saved as before an end.
struct SessionRequest
{
    platform::SessionAction action;
    bool force;
    bool endsSession;
};
// A started program's working folder: the file text up to and including its last delimiter (one of
// delimiters), surrounding quotes taken off; empty when it has none.
QString workingFolderOf(const QString &file, QStringView delimiters);

// Nothing for flags no system action has.
std::optional<SessionRequest> sessionRequestFor(quint32 exitFlags);
// Each session action some row asks for, once, in list order: what the system is asked about.
QList<platform::SessionAction> sessionActionsInUse();

// What Start decides from the inputs: a refusal (its text id), or the job to arm.
enum class Mode { OneTime, CountDown, Idle, ProgramEnds };
struct JobInputs
{
    int actionIndex = RunAProgram;
    QString file;
    Mode mode = Mode::OneTime;
    QString hour, minute, countDownMinutes, idleMinutes;
    QString program; // when a program ends: its executable name or process id
    QDate date;      // one-time: the day; none for the next time the clock shows the time
    QDateTime now;   // what a dated moment must not lie before
};
struct JobPlan
{
    const char *refusalId = nullptr; // set: nothing is armed, this text is shown
    Mode mode = Mode::OneTime;
    QString scheduleType;
    int jobTimerMs = 0; // one-time and countdown: the job timer's tick
    qint64 idleMs = 0;  // when idle: the idle interval
    QTime dueTime;      // one-time
    QDate dueDate;      // one-time with a day
    const char *statusId = nullptr;
    const char *dialogId = nullptr;
    QString second; // the value filled in for "%1:s" next to the action's name
};
JobPlan planJob(const JobInputs &inputs);

// What "when a program ends" watches: a process id when the text is a number, else a name.
std::optional<qint64> programPid(const QString &program);

} // namespace jobrules

} // namespace quorvane
