/*
 * Returns an empty list, leaving the choice to the environment.
 */
#include "userlanguages.h"

namespace platform {

QStringList systemUiLanguages() { return {}; }

} // namespace platform
