#pragma once

#include "sessioncontrol.h"

#include <QList>
#include <QString>

namespace quorvane {

// What quorvane says of a session request: the action's name, the system's refusal in words a person
// understands (error 06), and the programs that hold it back.
QString actionNameFor(quint32 exitFlags);
// Error 06 with a sentence naming the refused action and why, where the system's own words are a
// name from its inside; those words stay, as the detail, on a line of their own.
QString refusedActionMessage(quint32 exitFlags, QString why);
// A handful of locks, each cut short, and how many more there are: a flood must not make a box taller
// than the screen nor a tooltip wider. Who: the programs' names; Whole: who, why and the lock's mode.
enum class LockWords { Who, Whole };
QString locksText(const QList<platform::Inhibitor> &blocking, const QString &separator, LockWords words);

} // namespace quorvane
