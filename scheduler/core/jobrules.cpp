/*
 * Turns the text of input fields into checked values and those into a job plan, and supplies the
 * due tests, time formats and action lookups around it. planJob() stops at the first refusal, so
 * its caller has to look at refusalId before using the rest of the plan. The due tests and the
 * seconds-until functions share the same cut to the minute, so a job that is due has 0 seconds
 * left. Nothing is remembered between calls; the field checks change only the last accepted text
 * their caller passes in.
 */
#include "jobrules.h"

#include "schedule.h"
#include "textfill.h"

#include <QLocale>

namespace quorvane {

namespace jobrules {

QString formatTwoDigits(const QString &text)
{
    if (text.isEmpty()) return QStringLiteral("00");
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // Text that is not a number is handed back as it came.
    if (!ok) return text;
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// With limit 23 and last "8", both an empty text and "24" show "08". last keeps the text without
// padding; only the returned copy is padded.
QString checkTimeField(const QString &text, QString &last, int limit)
{
    QString value = text.isEmpty() ? last : text;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (ok && number > limit) value = last;
    last = value;
    return formatTwoDigits(value);
}

QString checkFreeField(const QString &text, QString &last)
{
    QString value = text.isEmpty() ? last : text;
    last = value;
    return value;
}

std::optional<int> minutesValue(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // The range test comes before the cast, so the narrowing to int cannot overflow. Zero is
    // accepted; an empty text fails the conversion and gives nothing.
    if (!ok || value < 0 || value > kMaxMinutes) return std::nullopt;
    return static_cast<int>(value);
}

QString fillTemplate(const QString &templ, const QString &first, const QString &second)
{
    return platform::fillPlaceholders(templ, {{QLatin1String("%0:s"), first}, {QLatin1String("%1:s"), second}});
}

QString formatHourMinute(QTime time)
{
    // The separator of the locale's short time format, ":" where it has none.
    const QString shortFormat = QLocale::system().timeFormat(QLocale::ShortFormat);
    QString separator = QStringLiteral(":");
    for (qsizetype i = 0; i < shortFormat.size(); ++i) {
        const QChar c = shortFormat.at(i);
        // Takes the first character after the start that is no letter, space or quote: "H.mm"
        // gives ".". A format such as "HH'h'mm" has none, so ":" stays.
        if (c != QLatin1Char('h') && c != QLatin1Char('H') && !c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')
            && i > 0) {
            separator = c;
            break;
        }
    }
    return formatTwoDigits(QString::number(time.hour())) + separator + formatTwoDigits(QString::number(time.minute()));
}

bool oneTimeDue(QTime now, QTime due)
{
    // Seconds are ignored, so a job is due throughout its minute. The validity tests matter
    // because two invalid times would otherwise compare as equal.
    return now.isValid() && due.isValid() && now.hour() == due.hour() && now.minute() == due.minute();
}

// Both sides lose their seconds: a due time of 23:00:30 counts as reached at 23:00:05. Comparing
// date and time together keeps it due on later days.
bool datedDue(const QDateTime &now, QDate dueDate, QTime due)
{
    const QTime minute(now.time().hour(), now.time().minute());
    return QDateTime(now.date(), minute) >= QDateTime(dueDate, QTime(due.hour(), due.minute()));
}

qint64 secondsUntilDated(const QDateTime &now, QDate dueDate, QTime due)
{
    if (datedDue(now, dueDate, due)) return 0;
    return now.secsTo(QDateTime(dueDate, QTime(due.hour(), due.minute())));
}

QString formatDate(QDate date) { return QLocale::system().toString(date, QLocale::ShortFormat); }

qint64 secondsUntil(QTime now, QTime due)
{
    // Without this, 23:00:20 against a due time of 23:00 would give -20 and be carried over to the
    // next day.
    if (oneTimeDue(now, due)) return 0;
    const qint64 seconds = now.secsTo(QTime(due.hour(), due.minute()));
    // A negative difference means the time has gone by today: from 23:00 to 01:00 is -79200, and a
    // day added makes 7200, two hours.
    return seconds < 0 ? seconds + qint64{24} * 3600 : seconds;
}

QString formatTimeLeft(qint64 seconds)
{
    // A moment already past shows as 00:00:00. Hours are not wrapped at a day: 93784 seconds give
    // "26:03:04".
    seconds = std::max<qint64>(0, seconds);
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60);
}

// Quotes come off only as a pair; the size test keeps a single quote character from counting as
// both ends. With backslash and colon as delimiters, "C:\Tools\a.exe" gives "C:\Tools\" and
// "C:a.exe" gives "C:".
QString workingFolderOf(const QString &file, QStringView delimiters)
{
    QString path = file;
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (delimiters.contains(path.at(i))) return path.left(i + 1);
    }
    return {};
}

std::optional<SessionRequest> sessionRequestFor(quint32 exitFlags)
{
    // "Only if hung" is how a normal request is made, not another action.
    const quint32 asked = exitFlags & ~quint32(EWX_FORCEIFHUNG);
    for (const ActionRow &row : kActions) {
        // The kind has to be tested as well, because a normal log off comes down to 0 here, the
        // same value that running a program and the separators carry. EWX_FORCE stays in the
        // comparison, so forced flags match only forced rows.
        if (row.kind != ActionKind::System || (row.exitFlags & ~quint32(EWX_FORCEIFHUNG)) != asked) continue;
        // Every system row has a session action, which a static_assert beside the table checks, so
        // reading it here needs no test.
        return SessionRequest{*row.session, (exitFlags & EWX_FORCE) != 0, *row.session != SessionAction::Lock};
    }
    return std::nullopt;
}

// Normal and forced rows share a session action, and the second one is skipped. The table gives
// LogOff, Suspend, Reboot, PowerOff, Lock and Hibernate.
QList<platform::SessionAction> sessionActionsInUse()
{
    QList<platform::SessionAction> actions;
    for (const ActionRow &row : kActions) {
        if (row.session && !actions.contains(*row.session)) actions << *row.session;
    }
    return actions;
}

JobPlan planJob(const JobInputs &inputs)
{
    JobPlan plan;
    if (inputs.actionIndex == RunAProgram && inputs.file.isEmpty()) {
        plan.refusalId = "unit1.sselectafilefirst";
        return plan;
    }
    if (isSeparator(inputs.actionIndex)) {
        plan.refusalId = "unit1.sselectanactionfirst";
        return plan;
    }
    // Refusals from here on return a plan that is already partly filled, so only refusalId tells
    // that nothing is to be armed.
    plan.mode = inputs.mode;
    switch (inputs.mode) {
    case Mode::OneTime:
        plan.scheduleType = scheduletype::oneTime;
        // The fields are expected to have been checked already: toInt() gives 0 for text it cannot
        // read, and an hour or minute out of range makes the time invalid.
        plan.dueTime = QTime(inputs.hour.toInt(), inputs.minute.toInt());
        // A tick each second falls well within the single minute in which oneTimeDue() holds.
        plan.jobTimerMs = 1000;
        plan.statusId = "unit1.sactionattimestatus";
        plan.dialogId = "unit1.sactionattimedialog";
        plan.second = formatHourMinute(plan.dueTime);
        if (inputs.date.isValid()) {
            // Within its own minute a moment is still to come, as without a day.
            if (datedDue(inputs.now, inputs.date, plan.dueTime)
                && QDateTime(inputs.date, plan.dueTime).secsTo(inputs.now) >= 60) {
                // A job set for 14:30 and started at 14:30:40 is 40 seconds past and accepted; at
                // 14:31:00 the difference reaches 60 and it is refused.
                plan.refusalId = "unit1.smomentpassed";
                return plan;
            }
            plan.dueDate = inputs.date;
            plan.second = formatDate(inputs.date) + QLatin1Char(' ') + plan.second;
        }
        break;
    case Mode::CountDown:
    case Mode::Idle: {
        const bool countDown = inputs.mode == Mode::CountDown;
        const QString &field = countDown ? inputs.countDownMinutes : inputs.idleMinutes;
        const std::optional<int> minutes = minutesValue(field);
        if (!minutes) {
            plan.refusalId = "unit1.sminutestoolarge";
            return plan;
        }
        plan.scheduleType = countDown ? scheduletype::countDown : scheduletype::idle;
        // The idle interval is widened before multiplying: kMaxMinutes gives 4294920000 ms, more
        // than a signed 32-bit int holds.
        if (countDown) plan.jobTimerMs = 60000;
        else plan.idleMs = qint64(*minutes) * 60000;
        plan.statusId = countDown ? "unit1.sactionaftercountdownstatus" : "unit1.sactionwhenidlestatus";
        plan.dialogId = countDown ? "unit1.sactionaftercountdowndialog" : "unit1.sactionwhenidledialog";
        // The text is shown as entered, not as the number read from it, so "007" stays "007".
        plan.second = field;
        break;
    }
    case Mode::ProgramEnds:
        // Whether it runs is the system's to say, at Start.
        if (inputs.program.trimmed().isEmpty()) {
            plan.refusalId = "unit1.schooseaprogram";
            return plan;
        }
        plan.scheduleType = scheduletype::programEnds;
        plan.statusId = "unit1.sactionwhenprogramendsstatus";
        plan.dialogId = "unit1.sactionwhenprogramendsdialog";
        plan.second = inputs.program.trimmed();
        break;
    }
    return plan;
}

std::optional<qint64> programPid(const QString &program)
{
    bool number = false;
    const qint64 pid = program.trimmed().toLongLong(&number);
    // Zero and negative numbers give nothing, just as a name does. A name made up only of digits
    // is read as a process id.
    if (!number || pid <= 0) return std::nullopt;
    return pid;
}

} // namespace jobrules

} // namespace quorvane
