#pragma once

#include "texttable.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <span>

namespace quorvane {

// Every text quorvane shows, apart from a few fixed names, by identifier ("unit1.sready") with its
// English default. Windows read a text at the moment they show it, so a catalogue swapped in at run
// time reaches the next caption that is set.
namespace texts {

using Entry = translation::Entry;

std::span<const Entry> table();

// The text in the active language; the English default where the catalogue has none.
QString text(const char *id);
QString english(const char *id);

// A numbered error's text ("error 02: fetchwick problem") and the underlying reason, joined the way
// that error is joined: error 01's text ends in ": " and runs on, error 06 takes one line feed, the
// others two. Without a reason, the text alone.
QString errorMessage(const char *id, const QString &reason = {});

// A weekday's short name as the language writes it in a list ("Mon", "月曜"), and what parts a list
// of such names ("Mon, Wed", "月曜、水曜").
QString shortDayName(const QLocale &locale, int dayOfWeek);
QString listSeparator(const QLocale &locale);

// Translations by identifier; an empty map restores English.
void setTranslations(QHash<QString, QString> translations);

} // namespace texts

} // namespace quorvane
