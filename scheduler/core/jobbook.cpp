/*
 * Holds the armed jobs and carries each from waiting, through due, to answered. An order becomes a
 * plan, gets the trigger its moment needs and joins the list; when the trigger tells, the job's id
 * enters a queue, from which pump() hands out one job at a time through due() and waits for
 * answered() before the next. Signal handlers hold a job's id, not its pointer, and look it up
 * again, so a signal for a removed job finds nothing. Changes to the list are written to the kept
 * file and then announced with changed().
 */
#include "jobbook.h"

#include "armedjob.h"
#include "autostart.h"
#include "clock.h"
#include "inputfields.h"
#include "texts.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>

namespace quorvane {

using namespace jobrules;
using texts::text;

namespace {

// Read from the book's clock, the one the engines were given, so latest moments and kept due times
// are measured against the same time as theirs.
QDateTime wallNow(const Clock &clock) { return {clock.date(), clock.timeOfDay()}; }

// Empty for an action that has no row or no text.
QString actionName(int action)
{
    const ActionRow *row = actionRow(action);
    return row && row->textId ? text(row->textId) : QString();
}

} // namespace

// Nothing is checked here: texts go on as the order has them and planJob() refuses what does not
// fit. Fields that belong to another moment keep their defaults, even where the order fills them.
JobInputs jobInputs(const JobOrder &order, const QDateTime &now)
{
    JobInputs inputs;
    inputs.actionIndex = order.actionIndex;
    inputs.file = order.file.value_or(QString());
    inputs.mode = order.mode;
    inputs.now = now;
    // Each moment's fields from the order's: a new one must say which it fills.
    switch (order.mode) {
    case Mode::OneTime:
        inputs.every = order.every;
        inputs.hour = order.hour;
        inputs.minute = order.minute;
        if (order.date) inputs.date = *order.date;
        break;
    case Mode::CountDown: inputs.countDownMinutes = order.minutes; break;
    case Mode::Idle: inputs.idleMinutes = order.minutes; break;
    case Mode::ProgramEnds: inputs.program = order.program; break;
    case Mode::Quiet:
        inputs.quietKind = order.quietKind;
        inputs.quietBelow = order.quietBelow;
        inputs.quietMinutes = order.quietMinutes;
        break;
    }
    inputs.latest = order.latest;
    inputs.latestDay = order.latestDay;
    return inputs;
}

BookedJob::BookedJob(int id, const JobOrder &order, const Clock &clock) : m_id(id), m_order(order), m_engine(clock) {}

int BookedJob::tickMs() const { return m_timer && m_timer->isEnabled() ? m_timer->interval() : 0; }

// pump() lets jobs for which this is false go first; an action without a row counts among them.
bool BookedJob::endsSession() const
{
    const ActionRow *row = actionRow(m_order.actionIndex);
    return row && row->kind == ActionKind::System && row->session != platform::SessionAction::Lock;
}

JobBook::JobBook(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_clock(*m_services.clock)
{
    // While a session action is held back for a job about to come, this timer has pump() look
    // again after a second. It is single shot: pump() starts it anew as long as the wait lasts.
    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    m_holdTimer->setInterval(1000);
    connect(m_holdTimer, &QTimer::timeout, this, &JobBook::pump);
}

JobBook::~JobBook() = default;

QList<int> JobBook::ids() const
{
    QList<int> ids;
    for (const auto &job : m_jobs) ids << job->id();
    return ids;
}

const BookedJob *JobBook::find(int id) const
{
    for (const auto &job : m_jobs)
        if (job->id() == id) return job.get();
    return nullptr;
}

// The cast takes away only the const that find() adds: the list owns its jobs as non-const
// objects.
BookedJob *JobBook::entry(int id) { return const_cast<BookedJob *>(find(id)); }

const BookedJob *JobBook::current() const
{
    for (const auto &job : m_jobs)
        if (job->state() == BookedJob::State::Current) return job.get();
    return nullptr;
}

// One above the highest id in use, so gaps are not filled: jobs 1 and 3 give 4. An id can come
// back once the highest job is gone: with 3 stopped, the next is 2.
int JobBook::nextId() const
{
    int highest = 0;
    for (const auto &job : m_jobs) highest = std::max(highest, job->id());
    return highest + 1;
}

JobBook::Added JobBook::add(const JobOrder &order, int replacing, const QDateTime &resumeFrom)
{
    return place(order, replacing, resumeFrom, 0);
}

// The checks and arm() run while the new job is still outside the list, so a refusal at any of
// them leaves the book, and the job to be replaced, as they were.
JobBook::Added JobBook::place(const JobOrder &order, int replacing, const QDateTime &resumeFrom, int wantedId)
{
    Added added;
    // An id no job has counts as a plain addition and falls under the limit. A true replacement
    // passes even in a full book, since the count ends up the same.
    const bool replaces = replacing != 0 && find(replacing);
    if (!replaces && count() >= kMaxJobs) {
        added.refusal = fillTemplate(text("unit1.stoomanyjobs"), QString::number(kMaxJobs), QString());
        return added;
    }
    if (m_services.actionRefused) {
        if (const std::optional<QString> why = m_services.actionRefused(order.actionIndex)) {
            added.refusal = fillTemplate(text("unit1.sactionunavailable"), actionName(order.actionIndex), *why);
            return added;
        }
    }
    // Its id before its trigger is made: the trigger finds the job by it.
    const int id = wantedId > 0 && !find(wantedId) ? wantedId : nextId();
    auto job = std::make_unique<BookedJob>(id, order, m_clock);
    added.refusal = arm(*job, resumeFrom);
    // The refused job is destroyed on return, together with whatever trigger it already had.
    if (added.refusal) return added;
    added.id = job->id();
    // The old job goes only now that the new one is armed. Its id was still taken when the new one
    // was chosen: replacing job 3 of three gives job 4.
    if (replaces) remove(replacing);
    m_jobs.push_back(std::move(job));
    keep();
    Q_EMIT changed();
    return added;
}

// Refusals come first: those of the plan, then those that depend on the session or the hardware,
// then a program that cannot be watched. The engine is armed last, once nothing can refuse the job
// any more.
std::optional<QString> JobBook::arm(BookedJob &job, const QDateTime &resumeFrom)
{
    const JobPlan plan = planJob(jobInputs(job.m_order, wallNow(m_clock)));
    if (plan.refusalId) return {text(plan.refusalId)};
    if (plan.mode == Mode::Idle && m_services.sessionTellsIdle && !m_services.sessionTellsIdle())
        return {fillTemplate(text("unit1.snotavailable"), text("unit1.snoidlesource"), QString())};
    if (plan.mode == Mode::Quiet && plan.quietKind == platform::QuietKind::Battery && !platform::hasBattery())
        return {text("unit1.snobattery")};

    const MomentRow &moment = plan.moment();
    // What tells the moment it came, as its row names it.
    switch (moment.trigger) {
    case Trigger::JobTimer: startTimer(job, moment.tickMs); break;
    case Trigger::IdleTimer:
        job.m_idle = std::make_unique<IdleTimer>(m_clock);
        job.m_idle->setSessionIdleSource(m_services.sessionIdle);
        // Widened before multiplying: the largest accepted value, 71582 minutes, is 4294920000 ms,
        // more than a signed 32-bit int holds.
        job.m_idle->setInterval(qint64{plan.minutes} * 60000);
        connect(job.m_idle.get(), &IdleTimer::timeout, this, [this, id = job.id()] { momentCame(id); });
        job.m_idle->setAutoEnabled(true);
        break;
    case Trigger::ProgramWatch: {
        // A program already gone is refused now rather than firing at once.
        const std::optional<qint64> pid = programPid(plan.second);
        // A text that reads as a process id is watched by that id, any other by program name.
        platform::WatchResult watching =
            pid ? platform::ProcessEndWatch::forPid(*pid) : platform::ProcessEndWatch::forName(plan.second);
        if (!watching.ok()) {
            // By name the system's words would say the same again: once is enough.
            QString told = fillTemplate(text("unit1.sprogramnotrunning"), plan.second, QString());
            if (pid) return {told + watching.error};
            told = told.trimmed();
            if (told.endsWith(QLatin1Char(':'))) told.chop(1);
            return {told.trimmed()};
        }
        job.m_watch = std::move(watching.watch);
        connect(job.m_watch.get(), &platform::ProcessEndWatch::ended, this, [this, id = job.id()] { momentCame(id); });
        // A bare number says little: the program it is, with its number.
        const QString name = pid ? platform::userProcessName(*pid) : QString();
        job.m_programShown =
            name.isEmpty() ? plan.second : name + QStringLiteral(" (") + plan.second + QLatin1Char(')');
        break;
    }
    case Trigger::QuietWatch:
        job.m_quiet = quietSource(plan.quietKind);
        // Readings only feed the engine; it is the tick of the job timer started below that can
        // bring the moment. The source may be shared and outlive this job, so the handler looks
        // the job up by id each time.
        job.m_quietReadings = connect(job.m_quiet.get(), &platform::QuietSource::reading, this,
                                      [this, id = job.id()](const platform::QuietReading &reading) {
                                          if (BookedJob *j = entry(id)) j->m_engine.quietReading(reading);
                                      });
        startTimer(job, moment.tickMs);
        break;
    }
    job.m_engine.arm(plan, resumeFrom);
    job.m_latest = plan.latest;
    // A latest moment is a clock time: the job timer watches it whatever else the moment waits on.
    if (job.m_latest.isValid() && !job.m_timer) startTimer(job, 1000);
    return {};
}

// The map holds weak pointers and the jobs hold the shared ones: when the last job of a kind goes,
// its source goes too, and the next such job makes and starts a new one.
std::shared_ptr<platform::QuietSource> JobBook::quietSource(platform::QuietKind kind)
{
    // Jobs waiting on the same kind share one source: the cost of watching does not grow with them.
    if (std::shared_ptr<platform::QuietSource> shared = m_quietSources[kind].lock()) return shared;
    std::shared_ptr<platform::QuietSource> made = platform::createQuietSource(kind, m_services.quietSampleMs);
    m_quietSources[kind] = made;
    made->start();
    return made;
}

void JobBook::startTimer(BookedJob &job, int ms)
{
    // Created and connected once, then reused when a job is put off or comes round again. A second
    // connection would make every timeout tick the job twice.
    if (!job.m_timer) {
        job.m_timer = std::make_unique<JobTimer>();
        connect(job.m_timer.get(), &JobTimer::timeout, this, [this, id = job.id()] {
            if (BookedJob *j = entry(id)) tick(*j);
        });
    }
    job.m_timer->setInterval(ms);
    job.m_timer->setEnabled(true);
}

// The latest moment is looked at before the engine, but not while the job is put off: a user's
// "later" would otherwise be overrun at the next tick. Neither path touches the job after
// momentCame(), because due() may be answered inside that call and the job removed.
void JobBook::tick(BookedJob &job)
{
    if (job.m_state != BookedJob::State::Armed) return;
    if (job.m_latest.isValid() && !job.m_engine.putOffUntil().isValid() && wallNow(m_clock) >= job.m_latest) {
        job.m_late = false;
        return momentCame(job.id());
    }
    if (!job.m_engine.tick()) return;
    // Set before momentCame(), which can emit due() straight away; whoever handles it may ask
    // late().
    job.m_late = job.m_engine.late();
    momentCame(job.id());
}

void JobBook::tickAll()
{
    // Walks a copy of the ids and looks each one up again, since a tick can carry out and remove
    // jobs, which would upset a loop over the list itself.
    for (const int id : ids()) {
        BookedJob *job = entry(id);
        if (job && job->m_timer && job->m_timer->isEnabled()) tick(*job);
    }
}

void JobBook::checkIdle()
{
    for (const int id : ids()) {
        BookedJob *job = entry(id);
        if (job && job->m_idle) job->m_idle->check();
    }
}

// The job timer is only switched off, because a job put off or coming round again needs it. The
// idle timer and the program watch are given up for good: a job put off after they told is counted
// down by the job timer alone.
void JobBook::disarmTriggers(BookedJob &job)
{
    if (job.m_timer) job.m_timer->setEnabled(false);
    // Both may be the ones telling: they go once their signal has returned.
    if (job.m_idle) {
        job.m_idle->setAutoEnabled(false);
        job.m_idle.release()->deleteLater();
    }
    if (job.m_watch) job.m_watch.release()->deleteLater();
}

void JobBook::momentCame(int id)
{
    BookedJob *job = entry(id);
    // Only an armed job can become due. When its own trigger and its latest moment both tell, the
    // second finds it in another state and does nothing, so it is queued once.
    if (!job || job->m_state != BookedJob::State::Armed) return;
    disarmTriggers(*job);
    job->m_state = BookedJob::State::Due;
    m_queue << id;
    Q_EMIT changed();
    // At once, as the trigger tells: one due at the same tick waits in the queue for this one.
    pump();
}

// Takes the same way as a trigger, so the job still queues behind one being carried out.
void JobBook::fireNow(int id) { momentCame(id); }

void JobBook::schedulePump()
{
    // Several requests before the event loop turns end in a single pump().
    if (std::exchange(m_pumpQueued, true)) return;
    // Jobs due at the same tick all join the queue before one is chosen.
    QTimer::singleShot(0, this, [this] {
        m_pumpQueued = false;
        pump();
    });
}

void JobBook::pump()
{
    // One job at a time: while one is current, the queue waits for answered() or stop() to ask
    // again.
    if (current() || m_queue.isEmpty()) return;
    // Programs and locks first: a session action may end the session under them.
    auto next = std::find_if(m_queue.cbegin(), m_queue.cend(), [this](int id) { return !find(id)->endsSession(); });
    // Nothing but session actions is left in the queue, so the one that came first is the
    // candidate.
    if (next == m_queue.cend()) {
        next = m_queue.cbegin();
        // One still to come within this minute goes before it too.
        const qint64 restOfMinute = 60 - m_clock.timeOfDay().second();
        // At 22:00:15 the minute has 45 seconds left: an armed program or lock with 44 seconds to
        // go holds the session action back, one with 45 or more does not.
        for (const auto &job : m_jobs) {
            if (job->m_state == BookedJob::State::Armed && !job->endsSession() && secondsLeft(*job) < restOfMinute) {
                m_holdTimer->start();
                return;
            }
        }
    }
    // Copied out first, as removing it from the queue invalidates the iterator.
    const int id = *next;
    m_queue.removeOne(id);
    BookedJob *job = entry(id);
    job->m_state = BookedJob::State::Current;
    Q_EMIT changed();
    // Emitted last, with the state set and the id out of the queue, so that a handler may call
    // answered() from within it.
    Q_EMIT due(id);
}

// Only the current job takes an answer; a second answer, or one for a job stopped meanwhile, does
// nothing. Done and No go the same way here: a No to a job that comes round again passes over this
// occurrence and leaves the job armed.
void JobBook::answered(int id, Answer answer, int laterMinutes)
{
    BookedJob *job = entry(id);
    if (!job || job->m_state != BookedJob::State::Current) return;
    // Cleared for the next approach, so a job that stays gets its one-minute notice again.
    job->m_toldOneMinute = false;
    job->m_late = false;
    if (answer == Answer::Later) {
        // putOff() accepts only armed jobs, hence the state first. It also writes the list, tells
        // of the change and schedules the next job, so nothing more is done here.
        job->m_state = BookedJob::State::Armed;
        putOff(id, laterMinutes);
        return;
    } else if (job->m_engine.fired()) {
        job->m_state = BookedJob::State::Armed;
        // The timer was switched off when the moment came, and a put-off may have left it at one
        // second; this brings back the tick of the moment's row.
        startTimer(*job, job->m_engine.moment().tickMs);
    } else {
        remove(id);
    }
    keep();
    Q_EMIT changed();
    schedulePump();
}

void JobBook::putOff(int id, int minutes)
{
    BookedJob *job = entry(id);
    if (!job || job->m_state != BookedJob::State::Armed) return;
    // From here until the engine has no put-off moment, tick() and secondsLeft() leave the job's
    // latest moment out of account.
    job->m_engine.putOff(minutes);
    job->m_toldOneMinute = false;
    // The job timer's second tick watches the new moment, whatever the job waited for.
    startTimer(*job, 1000);
    keep();
    Q_EMIT changed();
    schedulePump();
}

// Also ends the job being carried out. No answer for it will count afterwards, so the pump is
// scheduled here to let the next one in the queue go.
void JobBook::stop(int id)
{
    if (!find(id)) return;
    remove(id);
    keep();
    Q_EMIT changed();
    schedulePump();
}

void JobBook::stopAll()
{
    if (m_jobs.empty()) return;
    m_jobs.clear();
    // Must be emptied along with the jobs: pump() uses what find() returns for a queued id without
    // testing it.
    m_queue.clear();
    keep();
    Q_EMIT changed();
}

// Takes the id out of the queue first, so that the queue never names a job that is gone. Writing
// the list and announcing the change are left to the caller.
void JobBook::remove(int id)
{
    m_queue.removeAll(id);
    const auto at = std::find_if(m_jobs.begin(), m_jobs.end(), [id](const auto &job) { return job->id() == id; });
    if (at == m_jobs.end()) return;
    disarmTriggers(**at);
    // Deleted later, not with the job: this may run inside the timer's own timeout, when a due job
    // is answered at once.
    if ((*at)->m_timer) (*at)->m_timer.release()->deleteLater();
    m_jobs.erase(at);
}

// Writes the whole list anew each time, so a job that was removed drops out of the file without a
// step of its own. An empty list is stored too.
void JobBook::keep()
{
    if (m_services.keptPath.isEmpty() || !m_keeping) return;
    QList<ArmedJob> kept;
    const QDateTime now = wallNow(m_clock);
    for (const auto &booked : m_jobs) {
        const JobOrder &order = booked->order();
        const JobEngine &engine = booked->engine();
        const JobPlan &plan = engine.plan();
        ArmedJob job;
        job.id = booked->id();
        job.action = order.actionIndex;
        if (job.action == RunAProgram) {
            job.file = order.file.value_or(QString());
            job.parameters = order.parameters.value_or(QString());
        }
        job.mode = plan.mode;
        job.warn = order.warn;
        job.warnSeconds = order.warnSeconds;
        job.latest = booked->latest();
        switch (plan.mode) {
        case Mode::OneTime:
        case Mode::CountDown:
            // Kept as the moment it falls due, not as the time left: a 30 minute countdown with 10
            // minutes to go at 14:00 is kept as 14:10.
            job.due = now.addSecs(engine.secondsLeft());
            job.every = plan.every;
            // A clock time is a whole minute; the time left is cut down to the second, and kept as it
            // is the minute before would be read back (a minute earlier at every restart).
            if (plan.mode == Mode::OneTime && !engine.putOffUntil().isValid()) {
                const QTime at = job.due.time();
                // A job for 22:30 may read back as 22:29:59; 59 is at least 30, so it becomes
                // 22:30. Adding seconds to the whole date and time carries past midnight: 23:59:59
                // becomes 00:00 of the next day. A put-off moment need not be a whole minute and
                // is kept to the second.
                job.due = QDateTime(job.due.date(), QTime(at.hour(), at.minute())).addSecs(at.second() >= 30 ? 60 : 0);
            }
            break;
        case Mode::Idle: job.minutes = plan.minutes; break;
        case Mode::ProgramEnds:
            // A process id names another program after a reboot.
            if (programPid(plan.second)) continue;
            job.program = plan.second;
            break;
        case Mode::Quiet:
            job.quietKind = plan.quietKind;
            job.below = plan.below;
            job.minutes = plan.minutes;
            break;
        }
        kept << job;
    }
    // A failed write is only logged: the jobs stay armed for as long as quorvane runs.
    if (const platform::Result stored = storeArmedJobs(m_services.keptPath, kept); !stored.ok())
        qWarning("quorvane: the armed jobs are not kept for the next start: %s", qPrintable(stored.error));
}

// Reads the kept list, arms each job that can still come and collects a message for each that
// cannot. An unreadable list ends it early, with nothing armed and nothing written.
JobBook::Resumed JobBook::resume()
{
    Resumed resumed;
    const QString path = m_services.keptPath;
    const StoredJobs kept = storedArmedJobs(path);
    if (!kept.ok()) {
        // Never dropped without a word: the jobs the user armed may be in there.
        const QString aside = keepDamagedArmedJob(path) ? path + QStringLiteral(".damaged") : path;
        resumed.told << fillTemplate(text("unit1.sarmedunreadable"), kept.error, aside);
        return resumed;
    }
    const QDateTime now = wallNow(m_clock);
    // While this is off, the keep() inside place() returns at once. Otherwise the first of three
    // jobs armed again would write a list of one, and an end of the program just then would lose
    // the other two.
    m_keeping = false;
    for (const ArmedJob &stored : kept.jobs) {
        const Resumption again = resumeOrder(stored, now);
        if (!again.order) {
            // A job without a due moment of its own, such as an idle one, is reported by its
            // latest moment.
            const QDateTime at = stored.due.isValid() ? stored.due : stored.latest;
            const QString moment = formatDate(at.date()) + QLatin1Char(' ') + formatHourMinute(at.time());
            resumed.told << fillTemplate(
                text("unit1.smissedwhilenotrunning"),
                fillTemplate(text("unit1.sactionattimedialog"), actionName(stored.action), moment), QString());
            continue;
        }
        // The id it had, where no job now has it: scripts may hold it.
        const Added added = place(*again.order, 0, again.resumeFrom, stored.id);
        // A refused job is told of and not armed, so the list written below no longer has it.
        if (added.refusal) {
            resumed.told << *added.refusal;
            continue;
        }
        if (stored.action == RunAProgram) resumed.runs << added.id;
    }
    m_keeping = true;
    // One write with the final list: missed and refused jobs are gone from it and are not reported
    // again at the next start.
    keep();
    // Emitted even where no stored job could be armed, as the kept list has changed all the same.
    if (!kept.jobs.isEmpty()) Q_EMIT changed();
    return resumed;
}

QString JobBook::actionShown(const BookedJob &job) const
{
    const JobOrder &order = job.order();
    // "run a program" says little: the program it runs, by its file's name.
    if (order.actionIndex == RunAProgram && order.file && !order.file->trimmed().isEmpty()) {
        QString file = order.file->trimmed();
        // Only a matching pair of quotes is taken off; the size test keeps a lone quote from
        // counting as both ends.
        if (file.size() > 1 && file.startsWith(QLatin1Char('"')) && file.endsWith(QLatin1Char('"')))
            file = file.mid(1, file.size() - 2);
        QString name = QFileInfo(file).fileName();
        // A name longer than a line keeps its start and its end, where names differ.
        constexpr qsizetype kLongest = 40;
        // 19 characters, the ellipsis and the last 20 make exactly 40, so the end with the file's
        // extension stays visible.
        if (name.size() > kLongest) name = name.left(kLongest / 2 - 1) + QChar(0x2026) + name.right(kLongest / 2);
        return fillTemplate(text("unit1.srunnamed"), name, QString());
    }
    return actionName(order.actionIndex);
}

// A watched program is shown by the name noted when the job was armed, since its process may be
// gone by the time this is asked.
QString JobBook::momentShown(const BookedJob &job) const
{
    return job.engine().moment().trigger == Trigger::ProgramWatch ? job.programShown()
                                                                  : job.engine().momentText(m_dayLocale);
}

// Each addition wraps the text built so far, so their order is the order of nesting: the latest
// moment, then the put-off, then the note on running.
QString JobBook::statusText(const BookedJob &job) const
{
    const JobEngine &engine = job.engine();
    QString status = engine.statusText(actionShown(job), momentShown(job));
    if (job.latest().isValid())
        status = fillTemplate(text("unit1.satthelatest"), status, formatHourMinute(job.latest().time()));
    if (const QDateTime until = engine.putOffUntil(); until.isValid())
        status = fillTemplate(text("unit1.sputoff"), status, formatHourMinute(until.time()));
    // It comes round only while quorvane runs, which the session's start does not see to.
    if (engine.repeats() && !platform::startsWithSession(QStringLiteral("quorvane")))
        return fillTemplate(text("unit1.sonlywhilerunning"), status, QString());
    return status;
}

QString JobBook::dialogText(const BookedJob &job) const
{
    return job.engine().dialogText(actionShown(job), momentShown(job));
}

QString JobBook::jobText(const BookedJob &job) const { return withLatestAndPutOff(job, dialogText(job)); }

// Fills the warning's words with an empty action and trims the space that leaves at the ends.
QString JobBook::momentPhrase(const BookedJob &job) const
{
    return withLatestAndPutOff(job, job.engine().dialogText(QString(), momentShown(job)).trimmed());
}

QString JobBook::withLatestAndPutOff(const BookedJob &job, QString words) const
{
    if (job.latest().isValid())
        words = fillTemplate(text("unit1.satthelatest"), words, formatHourMinute(job.latest().time()));
    if (const QDateTime until = job.engine().putOffUntil(); until.isValid())
        words = fillTemplate(text("unit1.sputoff"), words, formatHourMinute(until.time()));
    return words;
}

// A job due or being carried out has nothing left. Otherwise the nearer of its own moment and its
// latest one counts: 1200 seconds to go with the latest in 300 gives 300, and a latest moment
// already past gives 0. pump() and the one-minute notice both rely on this value.
qint64 JobBook::secondsLeft(const BookedJob &job) const
{
    if (job.state() != BookedJob::State::Armed) return 0;
    const qint64 idleSoFar = job.idleTimer() ? job.idleTimer()->idleSoFarMs() : 0;
    qint64 left = job.engine().secondsLeft(idleSoFar);
    if (job.latest().isValid() && !job.engine().putOffUntil().isValid())
        left = std::min(left, std::max<qint64>(0, wallNow(m_clock).secsTo(job.latest())));
    return left;
}

QString JobBook::timeLeftText(const BookedJob &job) const
{
    const qint64 idleSoFar = job.idleTimer() ? job.idleTimer()->idleSoFarMs() : 0;
    QString left = job.engine().timeLeftText(idleSoFar, momentShown(job));
    // Unlike secondsLeft(), which takes the smaller value, this shows both: the time to the latest
    // moment follows the job's own after a semicolon.
    if (job.latest().isValid() && !job.engine().putOffUntil().isValid()) {
        const qint64 toLatest = std::max<qint64>(0, wallNow(m_clock).secsTo(job.latest()));
        left += QStringLiteral("; ") + fillTemplate(text("unit1.stimeleft"), formatTimeLeft(toLatest), QString());
    }
    return left;
}

// True just once as a job comes within 60 seconds: at 61 the mark is cleared, at 60 the first call
// gives true and later ones false, until the time left rises above 60 again.
bool JobBook::takeOneMinuteNotice(int id)
{
    BookedJob *job = entry(id);
    if (!job || job->m_state != BookedJob::State::Armed) return false;
    // An idle count that input restarted may come round again.
    if (secondsLeft(*job) > 60) {
        job->m_toldOneMinute = false;
        return false;
    }
    return !std::exchange(job->m_toldOneMinute, true);
}

// An id no job has gives an empty list, so a caller may ask about a job that has just gone.
QStringList JobBook::newlyMissed(int id)
{
    BookedJob *job = entry(id);
    return job ? job->m_engine.newlyMissed(m_dayLocale) : QStringList();
}

} // namespace quorvane
