#pragma once

#include "moments.h"

#include <QLocale>
#include <QString>
#include <optional>

namespace quorvane {

class Clock;

// The armed job's timing without a window: when it is due, how long is left, what the status says,
// and what follows once it fired. The window's timers and watches tell it what happened; it reads
// no input.
class JobEngine
{
public:
    explicit JobEngine(const Clock &clock) : m_clock(clock) {}

    // A plan planJob accepted; whatever was armed before is replaced.
    // resumeFrom: a repeating job's occurrence that was armed when quorvane last ran, which the first
    // tick then runs or passes over as one missed.
    void arm(const jobrules::JobPlan &plan, const QDateTime &resumeFrom = {});
    void disarm() { m_plan.reset(); }
    bool isArmed() const { return m_plan.has_value(); }
    // The armed plan and its row; only while armed.
    const jobrules::JobPlan &plan() const { return *m_plan; }
    const jobrules::MomentRow &moment() const { return m_plan->moment(); }

    // One tick of the job timer: whether the armed job is due now. A repeating job's occurrences missed
    // by kCatchUpSeconds or more (the computer slept, or quorvane was not running) are passed over:
    // the next one is armed, and the status and newlyMissed() name them.
    bool tick();
    // The job just due is a clock time caught up late (a minute or more: the computer slept, or
    // quorvane started after it): it must not run unseen.
    bool late() const { return m_late; }
    // The occurrences passed over since last asked, as "Sat 23:00" in locale's day names; each is
    // told once.
    QStringList newlyMissed(const QLocale &locale = QLocale());
    // Seconds until it is due; idleSoFarMs is the idle timer's count. kUnknownSecondsLeft where no
    // clock tells.
    qint64 secondsLeft(qint64 idleSoFarMs = 0) const;
    // Once it fired, or its warning was answered No: true when it stays armed for its next time.
    bool fired();
    // Its warning was answered "later": due again that many minutes from now, whatever its moment;
    // a repeating job's next occurrence still follows from the one put off.
    void putOff(int minutes);
    // When a job put off is due; none otherwise.
    QDateTime putOffUntil() const { return m_putOffUntil; }

    // The moment as the status names it: the plan's own, for a repeating job with its next occurrence
    // ("every weekday at 23:00, next: Mon 23:00").
    // Day names in locale's language.
    QString momentText(const QLocale &locale = QLocale()) const;
    // A repeating job's days and time alone ("every weekday at 23:00"); empty for any other.
    QString repeatText(const QLocale &locale = QLocale()) const;
    bool repeats() const { return m_plan && m_plan->every != jobrules::kOnce; }
    // The status line and the warning's text: the action's name and the moment as shown
    // (shownMoment replaces momentText(), e.g. the program's name with its id).
    QString statusText(const QString &actionName, const QString &shownMoment) const;
    QString dialogText(const QString &actionName, const QString &shownMoment) const;
    // What is left: the time, the idle count, the program waited for, or the quiet reading and how
    // long it has held.
    QString timeLeftText(qint64 idleSoFarMs, const QString &shownMoment) const;
    // A reading of the quiet source an armed quiet job waits on.
    void quietReading(const platform::QuietReading &reading);

private:
    jobrules::MomentNow now(qint64 idleSoFarMs) const;
    QString quietText() const;
    // A repeating job's next occurrence from from on.
    void armOccurrence(const QDateTime &from);
    // Passes over the occurrences missed by kCatchUpSeconds or more at wall, keeping them.
    void passOverMissed(const QDateTime &wall);
    QString occurrenceText(const QDateTime &at, const QLocale &locale) const;

    const Clock &m_clock;
    std::optional<jobrules::JobPlan> m_plan;
    jobrules::ArmedMoment m_moment;
    QList<QDateTime> m_missed; // passed over since the last occurrence ran
    qsizetype m_missedTold = 0;
    bool m_late = false;
    QDateTime m_putOffUntil;
};

} // namespace quorvane
