#pragma once

#include <QString>

namespace quorvane {

// Writes quorvane_version.xml, the description of the running build.
class TGenerateXML
{
public:
    QString versionNum;
    QString url;
    QString alternativeUrl;
    QString fileVersion;
    QString datePublished;

    // Returns an empty text on success, else why the file could not be written.
    QString CreateFile(const QString &path) const;

    static QString primaryVersionUrl();
    static QString alternativeVersionUrl();
};

} // namespace quorvane
