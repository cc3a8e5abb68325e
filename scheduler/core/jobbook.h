#pragma once

#include "commandline.h"
#include "jobengine.h"
#include "jobtimer.h"
#include "processwatch.h"
#include "quietwatch.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class Clock;

// The inputs planJob checks, from a job as the command line, the kept list or the window orders it.
jobrules::JobInputs jobInputs(const JobOrder &order, const QDateTime &now);

// One armed job: what it does (the order it was armed from), when (its engine), what tells it that
// its moment came (its trigger), and where it stands.
class BookedJob
{
public:
    enum class State {
        Armed,   // waiting for its moment
        Due,     // its moment came; it waits for the job before it to be carried out
        Current, // being carried out: its warning is open, or its action runs
    };

    int id() const { return m_id; }
    const JobOrder &order() const { return m_order; }
    const JobEngine &engine() const { return m_engine; }
    State state() const { return m_state; }
    // "At the latest": when it fires whatever its moment says; invalid for none.
    const QDateTime &latest() const { return m_latest; }
    // The program a when-it-ends job waits for, as the status names it.
    const QString &programShown() const { return m_programShown; }
    // A clock time caught up a minute or more late: it must not run unseen.
    bool late() const { return m_late; }
    // The job timer's tick while it runs; 0 when it does not.
    int tickMs() const;
    IdleTimer *idleTimer() const { return m_idle.get(); }
    // What a quiet job reads; jobs waiting on the same kind share it.
    const platform::QuietSource *quietSource() const { return m_quiet.get(); }
    // Whether it is a session action (ends or suspends the session) rather than a program or a lock.
    bool endsSession() const;

    BookedJob(int id, const JobOrder &order, const Clock &clock);

private:
    friend class JobBook;
    const int m_id;
    JobOrder m_order;
    JobEngine m_engine;
    State m_state = State::Armed;
    QDateTime m_latest;
    QString m_programShown;
    bool m_late = false;
    bool m_toldOneMinute = false;
    std::unique_ptr<JobTimer> m_timer;
    std::unique_ptr<IdleTimer> m_idle;
    std::unique_ptr<platform::ProcessEndWatch> m_watch;
    std::shared_ptr<platform::QuietSource> m_quiet;
    QMetaObject::Connection m_quietReadings;
};

// Every armed job, in the core: the only answer to "is anything armed", the only place a job is
// stopped, and the only writer of the kept list. The command line, the kept list and the window all
// hand it a JobOrder; it arms the trigger the moment's row names, and says when a job is due. Jobs
// due together are carried out one after another, programs and locks before session actions: the
// book hands out one at a time (due) and waits for its answer (answered).
class JobBook : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxJobs = 32;

    struct Services
    {
        const Clock *clock = nullptr;
        // The session's idle time for idle jobs; none: the session tells none.
        IdleTimer::SessionIdleSource sessionIdle;
        // Whether the session tells its idle time at all; none: it does.
        std::function<bool()> sessionTellsIdle;
        int quietSampleMs = jobrules::kQuietSampleMs;
        // Why an action cannot be armed here (the system does not allow it); none where it can.
        std::function<std::optional<QString>(int action)> actionRefused;
        // Where the armed jobs are kept across quorvane's end; empty: nowhere.
        QString keptPath;
    };
    explicit JobBook(Services services, QObject *parent = nullptr);
    ~JobBook() override;

    struct Added
    {
        int id = 0;
        std::optional<QString> refusal; // set: nothing changed, this is why
    };
    // Arms order beside the others. replacing: the job it takes the place of, kept until the new one
    // is armed (a refused one leaves it as it was). resumeFrom: a repeating job's occurrence armed
    // when quorvane last ran.
    Added add(const JobOrder &order, int replacing = 0, const QDateTime &resumeFrom = {});
    // Stops a job; nothing for an id no job has.
    void stop(int id);
    void stopAll();
    // Puts an armed job off by minutes, whatever its moment (a notice's "later").
    void putOff(int id, int minutes);
    // Where the list is kept; set before the first job is armed.
    void setKeptPath(const QString &path) { m_services.keptPath = path; }

    bool isArmed() const { return !m_jobs.empty(); }
    int count() const { return int(m_jobs.size()); }
    // The ids in the order they were armed.
    QList<int> ids() const;
    const BookedJob *find(int id) const;
    // The job being carried out; nothing while none is.
    const BookedJob *current() const;

    // How the job being carried out was answered: done (or its action ran), no (stopped), or put off
    // for laterMinutes. A repeating job comes round again; another is gone.
    enum class Answer { Done, No, Later };
    void answered(int id, Answer answer, int laterMinutes = 0);

    // Arms again what was kept when quorvane last ended. What cannot be (its moment passed meanwhile,
    // it is refused now, the file is damaged) is returned, each as one message to tell.
    struct Resumed
    {
        QStringList told;
        QList<int> runs; // run jobs armed again: what they start is worth saying
    };
    Resumed resume();
    // Writes the kept list now (it is kept after every change; the close calls this once more).
    void keep();

    // What the status, the tray and --status say of a job.
    QString actionShown(const BookedJob &job) const;
    QString momentShown(const BookedJob &job) const;
    QString statusText(const BookedJob &job) const;
    QString dialogText(const BookedJob &job) const;
    // What it does and when, as --status and the tray's stop entries say it: the warning's words, its
    // latest moment, put off.
    QString jobText(const BookedJob &job) const;
    // The same without the action: when it comes ("after 30 minute(s)"), for a list's column.
    QString momentPhrase(const BookedJob &job) const;
    QString timeLeftText(const BookedJob &job) const;
    qint64 secondsLeft(const BookedJob &job) const;
    void setDayLocale(const QLocale &locale) { m_dayLocale = locale; }
    const QLocale &dayLocale() const { return m_dayLocale; }
    // The one-minute notice is told once per approach.
    bool takeOneMinuteNotice(int id);
    // A repeating job's occurrences passed over since last asked.
    QStringList newlyMissed(int id);

    // One tick of every running job timer, and one look of every idle timer: what their timers do,
    // for tests and the window's design-named handlers.
    void tickAll();
    void checkIdle();
    // What its moment's coming does, now.
    void fireNow(int id);

Q_SIGNALS:
    // A job's moment came: warn if it warns, carry out its action, then call answered().
    void due(int id);
    // A job was added, stopped, carried out or put off.
    void changed();

private:
    // wantedId: the id it had when kept, where no job has it now.
    Added place(const JobOrder &order, int replacing, const QDateTime &resumeFrom, int wantedId);
    // Makes the trigger the job's row names; why not, where it cannot.
    std::optional<QString> arm(BookedJob &job, const QDateTime &resumeFrom);
    void disarmTriggers(BookedJob &job);
    void startTimer(BookedJob &job, int ms);
    void momentCame(int id);
    void tick(BookedJob &job);
    void pump();
    void schedulePump();
    BookedJob *entry(int id);
    void remove(int id);
    int nextId() const;
    QString withLatestAndPutOff(const BookedJob &job, QString words) const;
    std::shared_ptr<platform::QuietSource> quietSource(platform::QuietKind kind);

    Services m_services;
    const Clock &m_clock;
    std::vector<std::unique_ptr<BookedJob>> m_jobs;
    QList<int> m_queue; // due, in the order they came
    std::map<platform::QuietKind, std::weak_ptr<platform::QuietSource>> m_quietSources;
    QLocale m_dayLocale;
    bool m_pumpQueued = false;
    bool m_keeping = true; // off while resuming: the file being read is not written under it
    QTimer *m_holdTimer = nullptr;
};

} // namespace quorvane
