#pragma once

#include <QtGlobal>
#include <memory>
#include <optional>

namespace platform {

// Where the session's idle time comes from. Chosen by the session (a Wayland session asks its
// compositor whichever Qt plugin draws the windows), never narrowed to input to this program.
enum class IdleSource {
    Unavailable,   // the session tells nothing: a when-idle job cannot be honoured
    X11,           // the X server's screen-saver extension, on an X11 session only
    IdleNotify,    // Wayland ext-idle-notify-v1 (idle inhibitors such as a playing video hold it)
    InputIdle,     // Wayland ext-idle-notify-v1 version 2: input alone counts
    KdeIdle,       // Wayland org_kde_kwin_idle (wlroots 0.15, KWin before 5.27)
    Mutter,        // GNOME's org.gnome.Mutter.IdleMonitor on the session bus
    ScreenSaver,   // org.freedesktop.ScreenSaver.GetSessionIdleTime, where it answers a figure
    LastInputInfo, // Windows' GetLastInputInfo
};

// Its name in logs and notes (not translated): "ext-idle-notify-v1", "X11 screen saver", ...
const char *idleSourceName(IdleSource source);

// How long the whole desktop session has seen no input.
class SessionIdle
{
public:
    virtual ~SessionIdle() = default;
    // The source that counts; asked of the session at the first call, then kept.
    virtual IdleSource source() = 0;
    // Milliseconds since the session's last input; nothing while the source has no answer (yet, or
    // any more). Never blocks: the sources that answer later are asked again at the next call.
    virtual std::optional<qint64> idleMs() = 0;
};

std::unique_ptr<SessionIdle> createSessionIdle();

} // namespace platform
