#pragma once

#include <QList>
#include <QObject>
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

// A lock some program holds on an action (logind's inhibitors): who took it, why, and its mode
// ("block" holds the action back, "delay" only postpones it).
struct Inhibitor
{
    QString who;
    QString why;
    QString mode;
    bool operator==(const Inhibitor &) const = default;
};

// Follows the locks that hold one action back; the watch ends when it is destroyed.
class InhibitorWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The locks that hold the action back now, after the system said they changed; empty once none
    // is left.
    void changed(const QList<platform::Inhibitor> &blocking);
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

    using InhibitorsAnswer = std::function<void(const QList<Inhibitor> &blocking)>;
    // Asks which locks hold a normal request for action back and returns at once; answer is called
    // later from the event loop. A system without such locks, or an unreachable service, answers none.
    virtual void blockingInhibitors(SessionAction action, InhibitorsAnswer answer);
    // Starts following those locks; a system without them never reports.
    virtual std::unique_ptr<InhibitorWatch> watchInhibitors(SessionAction action);

    using LockedAnswer = std::function<void(bool locked)>;
    // After a lock request was taken: whether the screen did lock within a few seconds. A service can
    // take the request with nobody to carry it out (logind's Lock with no screen locker listening).
    // Answers from the event loop; where a taken request always locks, at once true.
    virtual void confirmLocked(LockedAnswer answer);
};

std::unique_ptr<SessionControl> createSessionControl();

// What a refusal's error (as an Answer carries it) comes down to, for the common cases a person can
// act on; Other leaves only the system's own words.
enum class Refusal { NotAuthorised, NotSupported, HeldBack, Other };
Refusal refusalKind(const QString &error);

} // namespace platform
