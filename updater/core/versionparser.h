#pragma once

#include <QString>

namespace fetchwick {

// A version of up to four dot-separated numbers, as the text it was parsed from.
struct TVersionInfo
{
    qint32 Major = 0;
    qint32 Minor = 0;
    qint32 Release = 0;
    qint32 Build = 0;
    QString Text;
};

// Parses and compares versions; never fails: any text yields a version.
class TVersionParser
{
public:
    TVersionInfo Parse(const QString &text) const;
    // 1 when a is greater, -1 when smaller, 0 when equal; component by component, numerically.
    int Compare(const TVersionInfo &a, const TVersionInfo &b) const;
    bool IsNewer(const TVersionInfo &current, const TVersionInfo &candidate) const
    {
        return Compare(current, candidate) < 0;
    }
};

} // namespace fetchwick
