#pragma once

#include <QString>

#include "result.h"
#include <functional>
#include <memory>
#include <stdexcept>

namespace platform {

// Lock leaves the session running; the others end it or the machine's run.
enum class SessionAction { LogOff, PowerOff, Reboot, Suspend, Hibernate, Lock };

// What the system says when asked whether an action can be done: yes, yes after the user
// authorises it, not for this user, not on this machine, or no answer.
enum class Availability { Yes, Challenge, No, NotSupported, Unknown };

// Raised when the session services cannot be reached at all (as opposed to refusing a request).
class SessionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Ends the user's session or the machine's run, or locks the screen. A forced request overrides what
// may block it (inhibitors, unsaved-work prompts) as far as the system allows.
class SessionControl
{
public:
    // The service's answer; a refusal's error reads "<error name>: <message>".
    using Answer = std::function<void(const Result &answer)>;

    virtual ~SessionControl() = default;
    // Sends the request and returns at once; answer is called later from the event loop. Throws
    // SessionError when nothing could be asked.
    virtual void request(SessionAction action, bool force, Answer answer) = 0;

    using AvailabilityAnswer = std::function<void(Availability)>;
    // Asks whether action can be done and returns at once; answer is called later from the event
    // loop. Logging off and locking are always possible; an unreachable service answers Unknown.
    virtual void queryAvailability(SessionAction action, AvailabilityAnswer answer) = 0;
};

std::unique_ptr<SessionControl> createSessionControl();

} // namespace platform
