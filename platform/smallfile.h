#pragma once

#include <QByteArray>
#include <QString>

#include "result.h"

namespace platform {

// What readSmallFile found.
struct [[nodiscard]] SmallFile : Result
{
    enum class Status { Ok, Missing, Unreadable, Refused };
    Status status = Status::Ok;
    QByteArray bytes;
};

// Reads a regular file of at most maxBytes whole. It is opened without waiting, so a FIFO or a
// device in its place never blocks the caller or floods its memory: those, and larger files, are
// Refused (error says why); a file that exists but cannot be opened is Unreadable.
SmallFile readSmallFile(const QString &path, qint64 maxBytes);

} // namespace platform
