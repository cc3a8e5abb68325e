/*
 * Turns locale settings into an ordered list of catalogue codes, and finds the file for the first
 * code that has one. Each raw value, whether from a variable or from the system, goes through
 * candidates(), which drops encoding and modifier and adds the bare language after a regional
 * form. The functions share no state, and their results depend on their arguments and, for
 * findCatalogue(), the disk.
 */
#include "language.h"

#include <QDir>
#include <QFileInfo>

namespace translation {

namespace {

// "de_DE.UTF-8@euro" → "de_DE", "de". Nothing for the C locale or what is no language name.
QStringList candidates(const QString &value)
{
    QString name = value.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")) return {};
    // A name that could step out of the languages folder is no language.
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-')) return {};
    }
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    QStringList out{name};
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    if (language != name) out << language;
    return out;
}

} // namespace

QStringList requestedLanguages(const QProcessEnvironment &environment, const QStringList &systemLanguages)
{
    QStringList out;
    const auto add = [&out](const QString &value) {
        for (const QString &code : candidates(value)) {
            // The first mention keeps its place: "pt_BR:pt:en" gives pt_BR and pt from its first
            // entry, so the second adds nothing.
            if (!out.contains(code)) out << code;
        }
    };
    if (const QString list = environment.value(QStringLiteral("LANGUAGE")); !list.isEmpty()) {
        for (const QString &entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) add(entry);
        return out;
    }
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment.value(QLatin1String(variable));
        // An empty variable counts as unset, but the first one with a value decides alone, even
        // when it yields no code.
        if (value.isEmpty()) continue;
        add(value);
        return out;
    }
    for (const QString &language : systemLanguages) add(language);
    return out;
}

QString findCatalogue(const QString &languagesDir, const QString &stem, const QStringList &codes)
{
    const QDir dir(languagesDir);
    for (const QString &code : codes) {
        QString path = dir.filePath(stem + QLatin1Char('.') + code + QStringLiteral(".po"));
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

} // namespace translation
