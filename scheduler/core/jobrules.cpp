#include "jobrules.h"

#include "textfill.h"

#include <QLocale>

namespace jobrules {

QString formatTwoDigits(const QString &text)
{
    if (text.isEmpty()) return QStringLiteral("00");
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok) return text;
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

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
    const QString value = text.isEmpty() ? last : text;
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

QString fillTemplate(QString templ, const QString &first, const QString &second)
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
        if (c != QLatin1Char('h') && c != QLatin1Char('H') && !c.isLetter() && !c.isSpace() && c != QLatin1Char('\'') && i > 0) {
            separator = c;
            break;
        }
    }
    return formatTwoDigits(QString::number(time.hour())) + separator + formatTwoDigits(QString::number(time.minute()));
}

bool oneTimeDue(QTime now, QTime due)
{
    return now.isValid() && due.isValid() && now.hour() == due.hour() && now.minute() == due.minute();
}

bool isSeparator(int index) { return index == 1 || index == 6; }

quint32 exitFlagsFor(int index)
{
    switch (index) {
    case 2: return EWX_LOGOFF | EWX_FORCEIFHUNG;
    case 3: return EWX_SUSPEND_REQUEST | EWX_FORCEIFHUNG;
    case 4: return EWX_REBOOT;
    case 5: return EWX_SHUTDOWN;
    case 7: return EWX_LOGOFF | EWX_FORCE;
    case 8: return EWX_SUSPEND_REQUEST | EWX_FORCE;
    case 9: return EWX_REBOOT | EWX_FORCE;
    case 10: return EWX_SHUTDOWN | EWX_FORCE;
    default: return 0;
    }
}

} // namespace jobrules
