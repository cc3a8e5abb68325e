#pragma once

#include <QByteArray>
#include <QString>

#include "result.h"

namespace platform {

// Writes through a temporary file in the same folder and a rename, so the old file stays whole until
// the new one is complete; where the folder takes no new file but the file itself is writable, the
// file is written in place.
Result writeFileAtomically(const QString &path, const QByteArray &data);

// Removes what a write killed between the temporary file and the rename left beside path
// ("<name>.XXXXXX"), once older than minAgeSeconds, so a write still in progress is never touched.
void removeStaleTemporaries(const QString &path, qint64 minAgeSeconds = 60);

} // namespace platform
