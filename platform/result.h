#pragma once

#include <QString>
#include <functional>

class QObject;

namespace platform {

// What a platform call that can fail returns: ok, or why not in the system's words. One call whose
// callers' contract is to raise throws instead (SessionControl::request, the session services out
// of reach); nothing else in this folder throws.
struct [[nodiscard]] Result
{
    QString error;

    bool ok() const { return error.isEmpty(); }
    static Result success() { return {}; }
    static Result failure(const QString &why) { return {why}; }
};

// A Result that, on success, names what the call made.
struct [[nodiscard]] PathResult : Result
{
    QString path;
};

// Where the outcome of work done beside the event loop goes. It comes once, from the event loop,
// never from inside the call that began the work, and not at all once the QObject given with it
// (its context) has gone, which also stops the work where it can be stopped.
using ResultReceiver = std::function<void(Result)>;

} // namespace platform
