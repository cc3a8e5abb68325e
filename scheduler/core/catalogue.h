#pragma once

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvane {

// Outside the catalogue namespace: the tests compile the second reader under another namespace name.
namespace catalogfiles {
// A shipped catalogue has a few kilobytes.
inline constexpr qint64 kMaxBytes = qint64{1024} * 1024;
inline bool fitsLimits(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() <= kMaxBytes;
}
} // namespace catalogfiles

// Translation catalogues: quorvane.<code>.po files in the languages folder, read at run time. An
// entry translates the text whose identifier stands in its "#: " reference.
namespace catalogue {

// Translations by identifier; fuzzy, obsolete and untranslated entries are left out. Nothing when
// the file cannot be read or parsed, is not a regular file or is larger than catalogfiles::kMaxBytes.
std::optional<QHash<QString, QString>> readPo(const QString &path);

// The two characters before the final ".po": quorvane.de.po gives "de", quorvane.pt_BR.po "BR".
QString codeOf(const QString &fileName);

// The languages folder beside the program in programDir.
QString languagesDirIn(const QString &programDir);

// The catalogue files of the languages folder, in the order the directory lists them.
QStringList catalogueFiles(const QString &languagesDir);

// Makes the catalogue of code the active one. Without a readable catalogue nothing changes.
bool activate(const QString &languagesDir, const QString &code);

// Compiled catalogues never serve; they are removed directly in the folder, not below it.
void deleteCompiledCatalogues(const QString &languagesDir);

} // namespace catalogue

} // namespace quorvane
