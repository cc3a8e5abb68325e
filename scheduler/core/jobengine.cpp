#include "jobengine.h"

#include "clock.h"
#include "inputfields.h"
#include "texts.h"

namespace quorvane {

using namespace jobrules;
using texts::text;

void JobEngine::arm(const JobPlan &plan)
{
    m_plan = plan;
    m_moment = {};
    m_moment.dueTime = plan.dueTime;
    m_moment.dueDate = plan.dueDate;
    m_moment.minutes = plan.minutes;
    m_moment.armedAtMs = m_clock.steadyMs();
}

MomentNow JobEngine::now(qint64 idleSoFarMs) const
{
    return {QDateTime(m_clock.date(), m_clock.timeOfDay()), m_clock.steadyMs(), idleSoFarMs};
}

bool JobEngine::tick()
{
    if (!m_plan || !moment().dueAtTick) return false;
    return moment().dueAtTick(m_moment, now(0));
}

qint64 JobEngine::secondsLeft(qint64 idleSoFarMs) const
{
    if (!m_plan) return kUnknownSecondsLeft;
    return moment().secondsLeft(m_moment, now(idleSoFarMs));
}

bool JobEngine::fired()
{
    if (m_plan && moment().rearms) return true;
    disarm();
    return false;
}

QString JobEngine::statusText(const QString &actionName, const QString &shownMoment) const
{
    return fillTemplate(text(moment().statusId), actionName, shownMoment);
}

QString JobEngine::dialogText(const QString &actionName, const QString &shownMoment) const
{
    return fillTemplate(text(moment().dialogId), actionName, shownMoment);
}

QString JobEngine::timeLeftText(qint64 idleSoFarMs, const QString &shownMoment) const
{
    switch (m_plan->mode) {
    case Mode::ProgramEnds: return fillTemplate(text("unit1.swaitingfor"), shownMoment, QString());
    case Mode::Idle:
        return fillTemplate(text("unit1.sidleleft"), QString::number(idleSoFarMs / 60000),
                            QString::number(m_plan->minutes));
    case Mode::OneTime:
    case Mode::CountDown: break;
    }
    return fillTemplate(text("unit1.stimeleft"), formatTimeLeft(secondsLeft(idleSoFarMs)), QString());
}

} // namespace quorvane
