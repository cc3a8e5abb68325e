#pragma once

#include "texttable.h"

#include <QHash>
#include <QString>
#include <span>

namespace fetchwick {

// Every text fetchwick shows, by identifier ("unit1.sbuttondownload") with its English default, and
// the catalogue that translates them: fetchwick.<code>.po in the languages folder beside it. The log
// never goes through it: it stays English.
namespace texts {

std::span<const translation::Entry> table();

// The text in the active language; the English default where there is none.
QString text(const char *id);
QString english(const char *id);

// Translations by identifier; an empty map restores English and lets the next call below read the
// catalogue again.
void setTranslations(QHash<QString, QString> translations);

// Activates the catalogue of the language the environment asks for (translation::requestedLanguages)
// from languagesDir, the first time it is called for that folder and request. Reading it costs a
// few milliseconds, so it waits until something is about to be shown. Without a catalogue the texts
// stay English.
void useRequestedLanguage(const QString &languagesDir);

} // namespace texts

} // namespace fetchwick
