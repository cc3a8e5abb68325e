#pragma once

#include <QString>

namespace platform {

// Per-user application data (the settings of quorvane, fetchwick's per-user candidates).
// Empty when the system cannot name it.
QString localAppDataDir();

// Application data of the programs' installation (fetchwick's log and default configuration).
// Empty when the system cannot name it.
QString commonAppDataDir();

} // namespace platform
