/*
 * Holds one armed plan and the changing moment derived from it, and answers whether the job is
 * due, how long is left and what the texts say. arm() fills both, tick() tests them on each timer
 * tick, and fired() then has to be called to arm a repeating job's next occurrence or to disarm. A
 * put-off time goes ahead of the moment's own test until fired() or a new arm() clears it.
 * Occurrences that went by too long ago gather in m_missed, which newlyMissed() and momentText()
 * both read.
 */
#include "jobengine.h"

#include "clock.h"
#include "inputfields.h"
#include "textfill.h"
#include "texts.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace quorvane {

using namespace jobrules;
using texts::text;

void JobEngine::arm(const JobPlan &plan, const QDateTime &resumeFrom)
{
    m_plan = plan;
    m_moment = {};
    m_moment.dueTime = plan.dueTime;
    m_moment.dueDate = plan.dueDate;
    m_moment.minutes = plan.minutes;
    m_moment.quietKind = plan.quietKind;
    m_moment.below = plan.below;
    m_moment.armedAtMs = m_clock.steadyMs();
    m_missed.clear();
    m_missedTold = 0;
    m_late = false;
    m_putOffUntil = {};
    // One reading of the wall clock serves both steps below, so the occurrence chosen and the ones
    // passed over are judged against the same instant.
    const QDateTime wall = now(0).wall;
    if (repeats()) {
        // A resumeFrom in the past starts the search there, so that occurrences since then are
        // found again; an invalid one, or one not yet reached, gives way to the present.
        armOccurrence(resumeFrom.isValid() && resumeFrom < wall ? resumeFrom : wall);
        // What was missed long ago is passed over now, before anything counts down to it.
        passOverMissed(wall);
    }
}

// Moves the armed occurrence forward until it is less than kCatchUpSeconds behind wall. One still
// to come gives a negative difference and ends the loop at once. The cap of 400 steps covers 400
// days of a daily job; a later tick() can carry on from there.
void JobEngine::passOverMissed(const QDateTime &wall)
{
    for (int guard = 0; guard < 400 && repeats(); ++guard) {
        const QDateTime due = localMinute(m_moment.dueDate, m_plan->dueTime);
        if (due.secsTo(wall) < kCatchUpSeconds) return;
        m_missed << due;
        // Searching from the minute after the one just recorded keeps it from being found again:
        // after 23:00 the search starts at 23:01.
        armOccurrence(due.addSecs(60));
    }
}

QString JobEngine::occurrenceText(const QDateTime &at, const QLocale &locale) const
{
    return texts::shortDayName(locale, at.date().dayOfWeek()) + QLatin1Char(' ') + formatHourMinute(at.time());
}

// m_missedTold is an index into m_missed: entries before it have been told. The list itself is not
// emptied here, because momentText() goes on showing all of it.
QStringList JobEngine::newlyMissed(const QLocale &locale)
{
    QStringList told;
    for (qsizetype i = m_missedTold; i < m_missed.size(); ++i) told << occurrenceText(m_missed.at(i), locale);
    m_missedTold = m_missed.size();
    return told;
}

// Only the date is kept; the time of day stays in the plan, so the full moment is rebuilt with
// localMinute() where it is needed. A plan must be armed.
void JobEngine::armOccurrence(const QDateTime &from)
{
    m_moment.dueDate = nextOccurrence(from, m_plan->dueTime, m_plan->every).date();
}

MomentNow JobEngine::now(qint64 idleSoFarMs) const
{
    return {QDateTime(m_clock.date(), m_clock.timeOfDay()), m_clock.steadyMs(), idleSoFarMs};
}

bool JobEngine::tick()
{
    m_late = false;
    // This replaces the moment's own test, so putting off works in modes that have no tick test
    // too.
    if (m_plan && m_putOffUntil.isValid()) return now(0).wall >= m_putOffUntil;
    if (!m_plan || !moment().dueAtTick) return false;
    const MomentNow at = now(0);
    if (!moment().dueAtTick(m_moment, at)) return false;
    if (m_plan->mode != Mode::OneTime) return true;
    // With a day, lateness runs from that day's due minute; without one, only the times of day can
    // be compared.
    const qint64 lateBy = (repeats() || m_moment.dueDate.isValid())
                              ? localMinute(m_moment.dueDate, m_plan->dueTime).secsTo(at.wall)
                              : QTime(m_plan->dueTime).secsTo(at.wall.time());
    // A job that does not repeat runs however late it is, a repeating one only within
    // kCatchUpSeconds. Due at 23:00, a tick at 23:00:59 is on time and one at 23:01:00 is late.
    if (!repeats() || lateBy < kCatchUpSeconds) {
        m_late = lateBy >= 60;
        return true;
    }
    // Only a repeating job too late to run gets here. Even if the occurrence armed now is already
    // due, it waits for the next tick.
    passOverMissed(at.wall);
    return false;
}

qint64 JobEngine::secondsLeft(qint64 idleSoFarMs) const
{
    if (!m_plan) return kUnknownSecondsLeft;
    // Stays at 0 between the put-off time and the call to fired().
    if (m_putOffUntil.isValid()) return std::max<qint64>(0, now(0).wall.secsTo(m_putOffUntil));
    return moment().secondsLeft(m_moment, now(idleSoFarMs));
}

// m_moment is left alone, so fired() can still work from the occurrence put off. Ten minutes asked
// for at 23:00:20 make it due at 23:10:20.
void JobEngine::putOff(int minutes) { m_putOffUntil = now(0).wall.addSecs(qint64{minutes} * 60); }

bool JobEngine::fired()
{
    m_putOffUntil = {};
    if (m_plan && moment().rearms && repeats()) {
        // Never the same minute twice, however soon it was answered.
        const QDateTime due = localMinute(m_moment.dueDate, m_plan->dueTime);
        // Answered at 23:00:20, a 23:00 job searches from 23:01; answered at 23:30, from 23:30. An
        // occurrence that went by while the answer was awaited is skipped without being listed as
        // missed.
        armOccurrence(std::max(now(0).wall, due.addSecs(60)));
        m_missed.clear();
        m_missedTold = 0;
        return true;
    }
    disarm();
    return false;
}

void JobEngine::quietReading(const platform::QuietReading &reading)
{
    // The qualified name is needed, since this method hides the rule of the same name. Readings
    // that arrive in another mode or after disarming are dropped.
    if (m_plan && m_plan->mode == Mode::Quiet) jobrules::quietReading(m_moment, reading, m_clock.steadyMs());
}

QString JobEngine::repeatText(const QLocale &locale) const
{
    if (!repeats()) return {};
    const QString at = m_plan->second;
    const Weekdays every = m_plan->every;
    if (every == kEveryDay) return fillTemplate(text("unit1.severyday"), at, QString());
    if (every == kMondayToFriday) return fillTemplate(text("unit1.severyweekday"), at, QString());
    QStringList days;
    for (int day = 1; day <= 7; ++day)
        if (every & weekdayBit(day)) days << texts::shortDayName(locale, day);
    // Here the days come first and the time second, while the two texts above take the time first.
    return fillTemplate(text("unit1.severychosendays"), days.join(texts::listSeparator(locale)), at);
}

// Reads the plan without a check, so a job must be armed.
QString JobEngine::momentText(const QLocale &locale) const
{
    if (m_plan->mode == Mode::Quiet)
        return fillTemplate(text(quietRow(m_plan->quietKind).planId), QString::number(m_plan->below),
                            QString::number(m_plan->minutes));
    if (!repeats()) return m_plan->second;
    const QString at = m_plan->second;
    const QString repeat = repeatText(locale);
    const QString next = texts::shortDayName(locale, m_moment.dueDate.dayOfWeek()) + QLatin1Char(' ') + at;
    QString shown = fillTemplate(text("unit1.snextoccurrence"), repeat, next);
    // Missed occurrences stay in the text, even once told, until the job fires or is armed anew.
    if (!m_missed.isEmpty()) {
        QStringList missed;
        for (const QDateTime &occurrence : m_missed) missed << occurrenceText(occurrence, locale);
        shown = fillTemplate(text("unit1.soccurrencemissed"), shown, missed.join(texts::listSeparator(locale)));
    }
    return shown;
}

QString JobEngine::statusText(const QString &actionName, const QString &shownMoment) const
{
    return fillTemplate(text(repeats() ? "unit1.sactionrepeatsstatus" : moment().statusId), actionName, shownMoment);
}

QString JobEngine::dialogText(const QString &actionName, const QString &shownMoment) const
{
    return fillTemplate(text(repeats() ? "unit1.sactionrepeatsdialog" : moment().dialogId), actionName, shownMoment);
}

namespace {
// Minutes are not carried into hours: 3725 seconds give "62:05".
QString minutesAndSeconds(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

QString JobEngine::timeLeftText(qint64 idleSoFarMs, const QString &shownMoment) const
{
    // A job put off counts down to a clock time whatever its mode, so this comes before the
    // switch.
    if (m_putOffUntil.isValid())
        return fillTemplate(text("unit1.stimeleft"), formatTimeLeft(secondsLeft(idleSoFarMs)), QString());
    switch (m_plan->mode) {
    case Mode::ProgramEnds: return fillTemplate(text("unit1.swaitingfor"), shownMoment, QString());
    case Mode::Idle:
        // Shows the idle time reached against the time required: 90500 ms of 10 minutes give
        // "1:30" and "10:00".
        return fillTemplate(text("unit1.sidleleft"), minutesAndSeconds(idleSoFarMs / 1000),
                            minutesAndSeconds(qint64{m_plan->minutes} * 60));
    case Mode::Quiet: return quietText();
    case Mode::OneTime:
    case Mode::CountDown: break;
    }
    return fillTemplate(text("unit1.stimeleft"), formatTimeLeft(secondsLeft(idleSoFarMs)), QString());
}

// The checks run from least known to most: no reading yet, a kind that shows its reading alone,
// playback not yet seen playing, nothing counting, and last the time held.
QString JobEngine::quietText() const
{
    const QuietRow &row = quietRow(m_plan->quietKind);
    if (!m_moment.lastReading) return text("unit1.squietnoreading");
    QString reading = fillTemplate(text(row.readingId), QString::number(qRound(m_moment.lastReading->value)), {});
    if (row.defaultMinutes == 0) return reading;
    if (row.kind == platform::QuietKind::Playback && !m_moment.seenPlaying)
        return fillTemplate(text("unit1.squietnotplayed"), reading, {});
    const qint64 whole = qint64{m_plan->minutes} * 60;
    const qint64 left = secondsLeft();
    // Not below the threshold now: nothing is counting.
    if (left == kUnknownSecondsLeft) return fillTemplate(text("unit1.squietnotyet"), reading, {});
    // With 10 minutes required and 450 seconds left, 600 - 450 = 150 seconds have been held, shown
    // as "2:30" of "10:00".
    const qint64 held = whole - left;
    // Three values go in here, one more than fillTemplate() takes.
    return platform::fillPlaceholders(text("unit1.squietheld"), {{QLatin1String("%0:s"), reading},
                                                                 {QLatin1String("%1:s"), minutesAndSeconds(held)},
                                                                 {QLatin1String("%2:s"), minutesAndSeconds(whole)}});
}

} // namespace quorvane
