#pragma once

#include <QString>
#include <QStringList>

namespace quorvane {

// Translation catalogues: quorvane.<code>.po files in the languages folder, read at run time
// (translation::readPo).
namespace catalogue {

// The two characters before the final ".po": quorvane.de.po gives "de", quorvane.pt_BR.po "BR".
QString codeOf(const QString &fileName);

// The languages folder beside the program in programDir.
QString languagesDirIn(const QString &programDir);

// The catalogue files of the languages folder, sorted by name regardless of case.
QStringList catalogueFiles(const QString &languagesDir);

// Makes the catalogue of code the active one. Without a readable catalogue nothing changes.
bool activate(const QString &languagesDir, const QString &code);

// Compiled catalogues never serve; they are removed directly in the folder, not below it.
void deleteCompiledCatalogues(const QString &languagesDir);

} // namespace catalogue

} // namespace quorvane
