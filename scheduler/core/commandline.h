#pragma once

#include "moments.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvane {

// The longest program name "when a program ends" takes, in the window and on the command line.
inline constexpr int kMaxProgramName = 255;

// A job as the command line gives it: what the window's inputs are to show.
struct JobOrder
{
    int actionIndex = jobrules::RunAProgram;
    jobrules::Mode mode = jobrules::Mode::OneTime;
    QString hour, minute; // one time, two digits each
    std::optional<QDate> date;
    jobrules::Weekdays every = jobrules::kOnce;                   // with --at: the days it comes round on
    QString minutes;                                              // countdown or idle
    QString program;                                              // when a program ends: a name or a process id
    platform::QuietKind quietKind = platform::QuietKind::Network; // when quiet: what it waits on
    QString quietBelow, quietMinutes;                             // when quiet: empty for the kind's default
    std::optional<QString> file, parameters;
    std::optional<bool> warn;
    std::optional<int> warnSeconds;
    // With idle, a program's end or quiet: at this clock time at the latest, whichever comes first;
    // on latestDay, else the next time the clock shows it.
    std::optional<QTime> latest;
    QDate latestDay;
    bool start = false;  // armed at once in the place of the armed job, else shown ready to start
    bool beside = false; // armed at once beside the armed jobs
};

// What quorvane's command line asks for. Parsing touches nothing: no window, file or bus.
struct CommandLine
{
    // Window: open it (or the running one), with job if given. Cancel, Status: ask the running one.
    enum class Request { Window, Help, Version, Cancel, Status, Invalid };
    Request request = Request::Window;
    QString error; // Invalid: one line naming the option or value
    std::optional<JobOrder> job;
    bool hidden = false; // Window: kept hidden, the tray icon shown
    int jobId = 0;       // Cancel: the one job to stop; 0 for all
    bool json = false;   // Status: for scripts
};

// arguments as the program got them, its own name first.
CommandLine parseCommandLine(const QStringList &arguments);

// The arguments with --file's value made absolute against workingDirectory (the caller's own), so a
// running instance elsewhere never resolves it in its folder. A bare name that names no file there
// stays as it is: a program found on the search path.
QStringList absoluteFileArguments(QStringList arguments, const QString &workingDirectory);

// --help's text for the program named program.
QString commandLineHelp(const QString &program);

} // namespace quorvane
