#pragma once

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <optional>

// What both programs share for their languages.
namespace translation {

// A shipped catalogue has a few kilobytes.
inline constexpr qint64 kMaxCatalogueBytes = qint64{1024} * 1024;
inline bool fitsCatalogueLimits(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() <= kMaxCatalogueBytes;
}

// The translations of a GNU gettext PO file by identifier: an entry translates the text whose
// identifier stands in its "#: " reference. Fuzzy, obsolete and untranslated entries are left out.
// Nothing when the file cannot be read or parsed, is not a regular file or is larger than
// kMaxCatalogueBytes. Read with libgettextpo where the build has it, else with readPoPlain.
std::optional<QHash<QString, QString>> readPo(const QString &path);

// Our own reader, built everywhere so that it can be compared with libgettextpo's.
std::optional<QHash<QString, QString>> readPoPlain(const QString &path);

} // namespace translation
