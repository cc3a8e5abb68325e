#pragma once

#include <QStringList>

namespace platform {

// The languages the user chose in the system's own settings, most wanted first, where the system keeps
// that choice outside the environment (Windows); none where the environment is the choice (Linux,
// whose LANGUAGE and LC_* variables translation::requestedLanguages reads).
QStringList systemUiLanguages();

} // namespace platform
