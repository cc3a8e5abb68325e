#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Writes through a temporary file in the same folder and a rename, so the old file stays whole until
// the new one is complete. Returns an empty text on success, else why it failed.
QString writeFileAtomically(const QString &path, const QByteArray &data);

} // namespace platform
