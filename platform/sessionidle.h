#pragma once

#include <QtGlobal>
#include <memory>
#include <optional>

namespace platform {

// How long the whole desktop session has seen no input, where the session tells.
class SessionIdle
{
public:
    virtual ~SessionIdle() = default;
    // Milliseconds since the session's last input; nothing when no source answers.
    virtual std::optional<qint64> idleMs() = 0;
};

std::unique_ptr<SessionIdle> createSessionIdle();

} // namespace platform
