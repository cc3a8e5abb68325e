#pragma once

#include <QString>

#include "result.h"

namespace platform {

// The system's folder for temporary files: TEMP, else TMP, else TMPDIR, else the system default;
// never the current directory. Absolute, without a trailing delimiter.
QString temporaryBase();

// Creates a new folder "<prefix>XXXXXX" in parent that only this user can enter, under a name no
// one can predict; the result holds its absolute path.
PathResult makePrivateDirectory(const QString &parent, const QString &prefix);

// Removes this user's folders "<prefix>XXXXXX" in parent last changed more than maxAgeSeconds ago.
// Links and other users' folders are left alone.
void removeStalePrivateDirectories(const QString &parent, const QString &prefix, qint64 maxAgeSeconds);

} // namespace platform
