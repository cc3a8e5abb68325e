#pragma once

#include <QString>

#include "result.h"

namespace platform {

// Per-user application data (the settings of quorvane, fetchwick's per-user candidates).
// Empty when the system cannot name it.
QString localAppDataDir();

// Application data of the programs' installation (fetchwick's log, memory and default configuration).
// Always a folder of the user's own ($XDG_DATA_HOME; on Windows %LOCALAPPDATA%, not the machine-wide
// %PROGRAMDATA%, which any account can fill first). Empty when the system cannot name it.
QString commonAppDataDir();

// The local-socket name on which a running program answers its user's later starts: a socket in a
// folder only the user can enter on Linux (the run folder, else a private "run" folder in the program's
// settings folder, else, where that cannot be written, one of the user's own in the temporary folder),
// a pipe named after the user and session on Windows. Fails when no such name can be had.
PathResult instanceServerName(const QString &program);

#ifdef Q_OS_WIN
// Tests give each case folders of its own; the system's known folders cannot be redirected from
// outside the process as XDG's can. Empty strings return to the system's folders.
void setAppDataDirsForTesting(const QString &local, const QString &common);
#endif

} // namespace platform
