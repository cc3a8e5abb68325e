#pragma once

#include "commandline.h"
#include "moments.h"
#include "result.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace quorvane {

// The armed job as it survives quorvane's end (a crash, a logout, a reboot) in "armed.xml" beside the
// settings: what it does and when it is due, so that the next start arms it again. It is gone once the
// job ran, was stopped or the user quit with it.
struct ArmedJob
{
    int id = 0; // as --status and --cancel name it; 0 in a file kept before there were several
    int action = 0;
    QString file, parameters;
    jobrules::Mode mode = jobrules::Mode::OneTime;
    QDateTime due;                              // clock time and countdown: the moment it is due
    jobrules::Weekdays every = jobrules::kOnce; // clock time: the days it comes round on
    int minutes = 0;                            // idle, when quiet
    QString program;                            // when a program ends: its name (an id dies with a reboot)
    platform::QuietKind quietKind = platform::QuietKind::Network; // when quiet: what it waits on
    int below = 0;                                                // when quiet: the threshold; minutes: how long
    // A program to run: a keyed digest of the file and parameters, made when they were armed here, so
    // that a file planted in the settings folder runs nothing (the key is in "armed.key" beside it).
    QString digest;
    // The job's own warning (--warn, --no-warn), where it has one; else the settings' applies.
    std::optional<bool> warn;
    std::optional<int> warnSeconds;
    QDateTime latest; // "at the latest": when it fires whatever its moment says; invalid for none

    bool operator==(const ArmedJob &) const = default;
};

// The most jobs a kept list holds, and the most bytes it takes: room for as many jobs with the
// longest command line a later start can hand over.
inline constexpr int kMaxKeptJobs = 32;
inline constexpr qint64 kMaxKeptBytes = qint64{kMaxKeptJobs + 4} * 256 * 1024;

QByteArray armedJobsXml(const QList<ArmedJob> &jobs);
// Nothing for a file that is not a list of these (or the single job a quorvane before lists kept),
// or names an action or moment no row has.
std::optional<QList<ArmedJob>> armedJobsFromXml(const QByteArray &xml);
// A single job as quorvane kept it before lists; reading takes only a file of one job.
QByteArray armedJobXml(const ArmedJob &job);
std::optional<ArmedJob> armedJobFromXml(const QByteArray &xml);

// How a kept job is armed again at now: the job order that arms it, with a repeating job's occurrence
// to resume from; no order when a countdown's or a one-time job's moment passed meanwhile.
struct Resumption
{
    std::optional<JobOrder> order;
    QDateTime resumeFrom;
};
Resumption resumeOrder(const ArmedJob &job, const QDateTime &now);

// Keeps jobs at path (an empty list: none); a program to run is signed with the key beside it, made
// at the first such job.
platform::Result storeArmedJobs(const QString &path, QList<ArmedJob> jobs);
platform::Result storeArmedJob(const QString &path, const ArmedJob &job);
// The kept job; none (and ok) where no file is kept. A file that is there but is no kept job (cut
// short, too large, nested past any job, not a regular file) fails, saying why; so does one that no
// quorvane kept: a due time that cannot be read, a process id (another program after a restart), a
// program to run whose digest is not the one made when it was armed.
struct StoredJobs : platform::Result
{
    QList<ArmedJob> jobs;
};
StoredJobs storedArmedJobs(const QString &path);
// The first kept job, for a list of one.
struct StoredJob : platform::Result
{
    std::optional<ArmedJob> job;
};
StoredJob storedArmedJob(const QString &path);
// Moves an unreadable kept job aside to "<path>.damaged" for whoever looks; false when it cannot.
bool keepDamagedArmedJob(const QString &path);
void forgetArmedJob(const QString &path);

} // namespace quorvane
