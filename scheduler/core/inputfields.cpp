/*
 * Checks the text of input fields and turns times, dates and remaining seconds into text to show.
 * The field checks hold no state of their own: the caller passes in the last accepted text, which
 * a check reads as its fallback and then overwrites. Clock times and checked hour and minute
 * fields share one two-digit formatting, so they look alike.
 */
#include "inputfields.h"

#include "textfill.h"

#include <QLocale>
#include <algorithm>

namespace quorvane {

namespace jobrules {

QString formatTwoDigits(const QString &text)
{
    if (text.isEmpty()) return QStringLiteral("00");
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // Text that is no number comes back as typed, so planning can still judge it.
    if (!ok) return text;
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString checkTimeField(const QString &text, QString &last, int limit)
{
    QString value = text.isEmpty() ? last : text;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // With a limit of 23 and "07" as the last accepted text, "24" falls back to "07".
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
        // The separator follows the first field, so position 0 is passed over: "hh:mm" yields the
        // colon at index 2.
        if (c != QLatin1Char('h') && c != QLatin1Char('H') && !c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')
            && i > 0) {
            separator = c;
            break;
        }
    }
    return formatTwoDigits(QString::number(time.hour())) + separator + formatTwoDigits(QString::number(time.minute()));
}

QString formatDate(QDate date) { return QLocale::system().toString(date, QLocale::ShortFormat); }

QString formatTimeLeft(qint64 seconds)
{
    // A moment already past shows as zero, not as a negative time.
    seconds = std::max<qint64>(0, seconds);
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // Past a day, hours by the hundred read worse than days; the seconds no longer matter.
    if (seconds >= qint64{24} * 3600)
        return QString::number(seconds / 86400) + QStringLiteral(" d ") + two(seconds / 3600 % 24) + QLatin1Char(':')
               + two(seconds / 60 % 60);
    // 3725 seconds give "01:02:05"; 93784 took the branch above and gave "1 d 02:03".
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60);
}

} // namespace jobrules

} // namespace quorvane
