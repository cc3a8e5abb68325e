#pragma once

#include <QString>

namespace fetchwick {

// update.log: plain lines ended by CR LF, appended one at a time; writing never fails the caller.
namespace updatelog {

// update.log moves to update.log.1 once it reaches this size.
inline constexpr qint64 kRotateBytes = qint64{1024} * 1024;

// Where LogLine writes while it lives; the one before applies again once it goes. The log is one
// per process: the manager's static helpers write to it too.
class Destination
{
public:
    explicit Destination(const QString &path);
    ~Destination();
    Destination(const Destination &) = delete;
    Destination &operator=(const Destination &) = delete;

private:
    QString m_previous;
};

void LogLine(const QString &text);

} // namespace updatelog

} // namespace fetchwick
