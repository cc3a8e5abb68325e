/*
 * Reads the session's idle time from the system's last-input record at each call; no state is
 * kept.
 */
#include "sessionidle.h"

#include <windows.h>

namespace platform {

const char *idleSourceName(IdleSource source)
{
    return source == IdleSource::LastInputInfo ? "GetLastInputInfo" : "none";
}

namespace {

class WindowsSessionIdle : public SessionIdle
{
public:
    IdleSource source() override { return IdleSource::LastInputInfo; }
    std::optional<qint64> idleMs() override
    {
        LASTINPUTINFO info = {};
        info.cbSize = sizeof info;
        if (!GetLastInputInfo(&info)) return std::nullopt;
        // Subtracted as 32-bit unsigned, before widening, so the count survives the tick counter's
        // wrap: 0x100 - 0xFFFFFF00 gives 0x200, 512 ms.
        return qint64(GetTickCount() - info.dwTime);
    }
};

} // namespace

std::unique_ptr<SessionIdle> createSessionIdle() { return std::make_unique<WindowsSessionIdle>(); }

} // namespace platform
