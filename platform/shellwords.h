#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Splits a parameter text into arguments as a POSIX shell splits words: blanks separate, single
// quotes keep everything, double quotes keep all but \" and \\, a backslash outside quotes escapes
// the next character. Nothing is expanded.
QStringList splitShellWords(const QString &text);

} // namespace platform
