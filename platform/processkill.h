#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

class ProcessKillError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Stops every process of the current user whose executable file name is exactly imageName (no
// pattern): asks them to end (SIGTERM), gives them up to five seconds, then kills what remains, and
// returns once they are gone. Matching nothing is not an error; not being able to
// look at the process list at all throws ProcessKillError.
void killProcessesByImageName(const QString &imageName);

} // namespace platform
