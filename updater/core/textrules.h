#pragma once

#include <QJsonObject>
#include <QString>

// Small rules shared by the updater's readers.
namespace textrules {

// Blanks and control characters (codes 0 to 32) off both ends.
inline QString trimmed(const QString &s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && s.at(from).unicode() <= 32) ++from;
    while (to > from && s.at(to - 1).unicode() <= 32) --to;
    return s.mid(from, to - from);
}

// A value counts only when present with the asked type; otherwise the caller's default applies.
inline QString jsonString(const QJsonObject &o, const QString &key, const QString &fallback = {})
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : fallback;
}

} // namespace textrules
