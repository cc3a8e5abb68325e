#pragma once

#include "sessioncontrol.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <iterator>
#include <optional>

namespace quorvane {

namespace jobrules {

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

} // namespace jobrules

} // namespace quorvane
