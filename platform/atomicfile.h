#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

#include "result.h"

namespace platform {

// How far a write may go for the file it replaces.
enum class WriteTrust {
    // Settings and the like: where the folder takes no new file but the file itself is writable, it is
    // written in place; a link is followed into a regular file of this user.
    Ordinary,
    // A file that carries trust (what was accepted, a stored root): replaced whole or not at all, and
    // never through a link, so no link planted in its place sends the write elsewhere.
    Trusted,
};

// Writes through a temporary file in the same folder and a rename, so the old file stays whole until
// the new one is complete. Never replaces a device, FIFO, socket, folder or another user's file.
// permissions, where given, are the new file's from its creation on.
Result writeFileAtomically(const QString &path, const QByteArray &data, WriteTrust trust = WriteTrust::Ordinary,
                           std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Removes what a write killed between the temporary file and the rename left beside path
// ("<name>.XXXXXX"), once older than minAgeSeconds, so a write still in progress is never touched.
void removeStaleTemporaries(const QString &path, qint64 minAgeSeconds = 60);

} // namespace platform
