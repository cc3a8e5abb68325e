#include "catalogue.h"

#include "pofile.h"
#include "texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace quorvane {

namespace catalogue {

QString codeOf(const QString &fileName)
{
    if (fileName.size() < 4) return {};
    return fileName.mid(fileName.size() - 5, 2);
}

QString languagesDirIn(const QString &programDir) { return programDir + QStringLiteral("/languages/"); }

QStringList catalogueFiles(const QString &languagesDir)
{
    // By name, whatever order the file system keeps them in: the order users know from Windows.
    return QDir(languagesDir).entryList({QStringLiteral("quorvane*.po")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

bool activate(const QString &languagesDir, const QString &code)
{
    const QDir dir(languagesDir);
    QString path = dir.filePath(QStringLiteral("quorvane.%1.po").arg(code));
    // A catalogue with a longer code (quorvane.pt_BR.po) is listed under its last two characters.
    if (!QFile::exists(path)) {
        for (const QString &name : catalogueFiles(languagesDir)) {
            if (codeOf(name) == code) {
                path = dir.filePath(name);
                break;
            }
        }
    }
    auto translations = translation::readPo(path);
    if (!translations) return false;
    texts::setTranslations(std::move(*translations));
    return true;
}

void deleteCompiledCatalogues(const QString &languagesDir)
{
    QDirIterator it(languagesDir, {QStringLiteral("*.mo")}, QDir::Files | QDir::Hidden);
    while (it.hasNext()) QFile::remove(it.next());
}

} // namespace catalogue

} // namespace quorvane
