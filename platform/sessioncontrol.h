#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

namespace platform {

enum class SessionAction { LogOff, PowerOff, Reboot, Suspend };

// Raised when the session services cannot be reached at all (as opposed to refusing a request).
class SessionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Ends the user's session or the machine's run. A forced request overrides what may block it
// (inhibitors, unsaved-work prompts) as far as the system allows.
class SessionControl
{
public:
    virtual ~SessionControl() = default;
    // True when the request was accepted. Throws SessionError when nothing could be asked.
    virtual bool request(SessionAction action, bool force) = 0;
};

std::unique_ptr<SessionControl> createSessionControl();

} // namespace platform
