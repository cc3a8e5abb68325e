#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace translation {

// The languages the environment asks for, most wanted first, read as gettext reads them: the entries
// of LANGUAGE (a colon-separated list) when it is set, else the first of LC_ALL, LC_MESSAGES and LANG
// that is set. "de_DE.UTF-8@euro" asks for "de_DE", then "de"; "C" and "POSIX" ask for English, which
// is no entry at all. Unlike gettext, LANGUAGE holds in the "C" locale too: it is how quorvane hands
// its own language to fetchwick, and both must speak the same one. Where the environment names none,
// the languages the system reports (platform::systemUiLanguages) count.
QStringList requestedLanguages(const QProcessEnvironment &environment, const QStringList &systemLanguages = {});

// The catalogue "<stem>.<code>.po" in languagesDir for the first of codes that has one; empty when
// none has.
QString findCatalogue(const QString &languagesDir, const QString &stem, const QStringList &codes);

} // namespace translation
