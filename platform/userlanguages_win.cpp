/*
 * Passes on the language list of Qt's system locale unchanged.
 */
#include "userlanguages.h"

#include <QLocale>

namespace platform {

QStringList systemUiLanguages() { return QLocale::system().uiLanguages(); }

} // namespace platform
