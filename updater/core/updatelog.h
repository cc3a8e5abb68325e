#pragma once

#include <QString>

namespace fetchwick {

// update.log: plain lines ended by CR LF, appended one at a time; writing never fails the caller.
namespace updatelog {

// update.log moves to update.log.1 once it reaches this size.
inline constexpr qint64 kRotateBytes = 1024 * 1024;

void setFile(const QString &path);
void LogLine(const QString &text);

} // namespace updatelog

} // namespace fetchwick
