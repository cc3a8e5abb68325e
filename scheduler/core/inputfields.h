#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

namespace quorvane {

namespace jobrules {

// The inputs' checks and the texts made of their values.
// Countdown and idle minutes above this do not fit the idle timer's 32-bit millisecond interval.
constexpr int kMaxMinutes = 71582;

// At least two digits, a leading zero where needed ("7" and "007" give "07"); empty gives "00".
QString formatTwoDigits(const QString &text);

// Hour and minute fields: an empty or too large text falls back to the last accepted one, which
// then becomes text; returns the two-digit text to show.
QString checkTimeField(const QString &text, QString &last, int limit);

// Countdown and idle fields: an empty text falls back to the last accepted one; no reformatting.
QString checkFreeField(const QString &text, QString &last);

// The minutes of a countdown or idle field, or nothing when it is not a number up to kMaxMinutes.
std::optional<int> minutesValue(const QString &text);

// Fills "%0:s" and "%1:s" in one pass; a value's own placeholder stays as it is.
QString fillTemplate(const QString &templ, const QString &first, const QString &second);

// "hh:nn" of a time of day, with the time separator of the user's locale.
QString formatHourMinute(QTime time);

// A time left as hh:mm:ss; hours go past 24 for long countdowns.
QString formatTimeLeft(qint64 seconds);

// A day in the user's locale's short form.
QString formatDate(QDate date);

} // namespace jobrules

} // namespace quorvane
