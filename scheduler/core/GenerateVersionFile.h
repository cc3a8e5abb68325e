#pragma once

#include <QString>

#include "result.h"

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

    platform::Result CreateFile(const QString &path) const;

    static QString primaryVersionUrl();
    static QString alternativeVersionUrl();
};

} // namespace quorvane
