/*
 * Takes the version numbers from build-time macros and formats them as a long and a short text.
 */
#include "vinfo.h"
#include "config.h"

#include <QString>

namespace quorvane {

TVersionInfo::TVersionInfo()
    : m_numbers{QUORVANE_VERSION_MAJOR, QUORVANE_VERSION_MINOR, QUORVANE_VERSION_RELEASE, QUORVANE_VERSION_BUILD}
{
}

QString TVersionInfo::longText() const
{
    return QStringLiteral("%1.%2 Build %3")
        .arg(QString::number(m_numbers.major), QString::number(m_numbers.minor), QString::number(m_numbers.build));
}

QString TVersionInfo::shortText() const
{
    return QStringLiteral("%1.%2").arg(QString::number(m_numbers.major), QString::number(m_numbers.minor));
}

} // namespace quorvane
