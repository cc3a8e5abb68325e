#pragma once

#include "result.h"

#include <QString>
#include <memory>

namespace platform {

// The current user's processes of one executable name, each held (a pidfd on Linux, a process
// handle on Windows) from the moment it is found: nothing done through it can reach a later process
// that was given the same number.
class HeldProcesses
{
public:
    HeldProcesses();
    ~HeldProcesses();
    HeldProcesses(const HeldProcesses &) = delete;
    HeldProcesses &operator=(const HeldProcesses &) = delete;

    // Finds and holds every process of this user whose executable file name is exactly imageName (no
    // pattern; Windows compares as it compares file names). Finding none is not an error; failing
    // to read the process list is.
    Result find(const QString &imageName);
    qsizetype count() const;
    // Asks each held process to end (SIGTERM; on Windows it is ended at once), gives them up to five
    // seconds, then kills what remains, and returns once all have ended.
    Result stop();

private:
    struct Held;
    std::unique_ptr<Held> m_held;
};

// find, then stop.
inline Result killProcessesByImageName(const QString &imageName)
{
    HeldProcesses processes;
    if (Result found = processes.find(imageName); !found.ok()) return found;
    return processes.stop();
}

} // namespace platform
