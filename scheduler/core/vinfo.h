#pragma once

#include <QtGlobal>

namespace quorvane {

// The program's own version numbers (major.minor.release.build), compiled in from the build's
// project version; on Windows the same numbers would form the executable's version resource.
class TVersionInfo
{
public:
    struct Numbers
    {
        quint16 major = 0, minor = 0, release = 0, build = 0;
    };

    TVersionInfo();
    // Tests substitute other numbers.
    explicit TVersionInfo(Numbers numbers) : m_numbers(numbers) {}

    Numbers FileVersionNumbers() const { return m_numbers; }

    qint32 versionNum() const { return m_numbers.major * 10000 + m_numbers.minor * 100 + m_numbers.build; }
    QString longText() const;
    QString shortText() const;

private:
    Numbers m_numbers;
};

} // namespace quorvane
