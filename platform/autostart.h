#pragma once

#include "result.h"

#include <QString>

namespace platform {

// Whether the user's session starts a program when it begins: a freedesktop autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop) on Linux, a value of the user's Run key on Windows.
// The entry starts program with arguments.
bool startsWithSession(const QString &name);
Result setStartWithSession(const QString &name, bool on, const QString &program, const QString &arguments);

} // namespace platform
