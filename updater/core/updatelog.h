#pragma once

#include <QString>

// update.log: plain lines ended by CR LF, appended one at a time; writing never fails the caller.
namespace updatelog {

void setFile(const QString &path);
QString file();
void LogLine(const QString &text);

} // namespace updatelog
