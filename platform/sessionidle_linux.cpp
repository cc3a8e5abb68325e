#include "sessionidle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>

#ifdef QUORVANE_HAVE_XSS
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace platform {
namespace {

// A short wait: the answer is asked for only when a when-idle job is about to come due.
constexpr int kDBusTimeoutMs = 1000;

#ifdef QUORVANE_HAVE_XSS
std::optional<qint64> x11IdleMs()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display) return std::nullopt;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) return std::nullopt;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info) return std::nullopt;
    std::optional<qint64> idle;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) idle = qint64(info->idle);
    XFree(info);
    return idle;
}
#endif

std::optional<qint64> dbusIdleMs(const char *service, const char *path, const char *interface, const char *method)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                             QLatin1String(interface), QLatin1String(method));
    const QDBusMessage reply = session.call(call, QDBus::Block, kDBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 value = reply.arguments().constFirst().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

class LinuxSessionIdle : public SessionIdle
{
public:
    std::optional<qint64> idleMs() override
    {
#ifdef QUORVANE_HAVE_XSS
        if (const auto x11 = x11IdleMs()) return x11;
#endif
        // Wayland desktops: GNOME's idle monitor, else the screen saver service (KDE answers in
        // milliseconds).
        if (const auto mutter = dbusIdleMs("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                           "org.gnome.Mutter.IdleMonitor", "GetIdletime"))
            return mutter;
        return dbusIdleMs("org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver",
                          "GetSessionIdleTime");
    }
};

} // namespace

std::unique_ptr<SessionIdle> createSessionIdle() { return std::make_unique<LinuxSessionIdle>(); }

} // namespace platform
