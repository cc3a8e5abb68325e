#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <algorithm>

namespace fetchwick {

// Rules for the text the updater reads from files and servers: trimming, JSON values, names fit to
// show, values fit for a log line.
namespace inputtext {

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

// Bidirectional controls reorder what a name shows ("setup\u202Etxt.exe" reads as an .exe named
// otherwise); controls break lines and terminals.
inline bool isControlOrBidi(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || c == 0x200E || c == 0x200F
           || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// A file name as a server may give it: none of the characters above.
inline bool isDisplaySafe(const QString &name)
{
    const QList<uint> codes = name.toUcs4();
    return std::none_of(codes.cbegin(), codes.cend(), [](uint c) { return isControlOrBidi(c); });
}

// What came from the network, fit for one log line: controls escaped, so no value can start a line
// of its own, and cut at kLogValueLength characters with a mark.
inline constexpr qsizetype kLogValueLength = 200;
inline QString forLog(const QString &value)
{
    QString out;
    const QList<uint> codes = value.toUcs4();
    qsizetype shown = 0;
    for (const uint c : codes) {
        if (shown == kLogValueLength) return out + QStringLiteral("\u2026[cut]");
        ++shown;
        if (c == '\n') out += QStringLiteral("\\n");
        else if (c == '\r') out += QStringLiteral("\\r");
        else if (c == '\t') out += QStringLiteral("\\t");
        else if (isControlOrBidi(c)) out += QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
        else out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
    }
    return out;
}

} // namespace inputtext

} // namespace fetchwick
