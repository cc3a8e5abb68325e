/*
 * Finds one source that can tell how long the desktop session has had no input, then reads the
 * idle time from it. The first call to source() or idleMs() probes in order: the Wayland
 * compositor or the X server, as the environment says, then two services on the session bus. The
 * first that works is kept, even if it later falls silent. X11 is queried directly at each call,
 * Wayland turns idle and resumed events into a count, and D-Bus answers from its previous reply.
 * Those two rely on the Qt event loop for fresh events and replies.
 */
#include "sessionidle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>

#ifdef QUORVANE_HAVE_XSS
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

#ifdef QUORVANE_HAVE_WAYLAND
#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"
#include <wayland-client.h>
#endif

#include <cstring>

namespace platform {

const char *idleSourceName(IdleSource source)
{
    switch (source) {
    case IdleSource::Unavailable: return "none";
    case IdleSource::X11: return "X11 screen saver";
    case IdleSource::IdleNotify: return "ext-idle-notify-v1";
    case IdleSource::InputIdle: return "ext-idle-notify-v1 input idle";
    case IdleSource::KdeIdle: return "org_kde_kwin_idle";
    case IdleSource::Mutter: return "org.gnome.Mutter.IdleMonitor";
    case IdleSource::ScreenSaver: return "org.freedesktop.ScreenSaver";
    case IdleSource::LastInputInfo: return "GetLastInputInfo";
    }
    return "none";
}

namespace {

// Only the probe waits, once; a source that takes longer than this is none.
constexpr int kProbeTimeoutMs = 500;

#ifdef QUORVANE_HAVE_XSS
// The X server's own count. Qt's connection where Qt draws on X11, else one of our own: the count is
// the session's, whichever plugin Qt runs.
class X11Idle
{
public:
    static std::unique_ptr<X11Idle> open()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        Display *display = x11 ? x11->display() : nullptr;
        // Tells the destructor whether to close the display: Qt's connection belongs to Qt, and
        // closing it would break Qt's windows.
        bool own = false;
        if (!display) {
            display = XOpenDisplay(nullptr);
            own = display != nullptr;
        }
        if (!display) return nullptr;
        int eventBase = 0, errorBase = 0;
        // Wrapped before the checks so that a failed one still closes a connection opened here,
        // through the destructor.
        auto idle = std::unique_ptr<X11Idle>(new X11Idle(display, own));
        if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase) || !idle->idleMs()) return nullptr;
        return idle;
    }
    ~X11Idle()
    {
        if (m_own) XCloseDisplay(m_display);
    }
    X11Idle(const X11Idle &) = delete;
    X11Idle &operator=(const X11Idle &) = delete;

    std::optional<qint64> idleMs()
    {
        XScreenSaverInfo *info = XScreenSaverAllocInfo();
        if (!info) return std::nullopt;
        std::optional<qint64> idle;
        if (XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), info)) idle = qint64(info->idle);
        XFree(info);
        return idle;
    }

private:
    X11Idle(Display *display, bool own) : m_display(display), m_own(own) {}
    Display *m_display;
    bool m_own;
};
#endif

#ifdef QUORVANE_HAVE_WAYLAND
// The compositor's idle notifications over a connection of our own. They say "idle after N" and
// "resumed" rather than a count, so one notification a short threshold long makes the count: while it
// is idle, the last input was the threshold before it said so.
class WaylandIdle : public QObject
{
public:
    // Idle times below this cannot be told apart: 1500 ms after the last input idleMs() still
    // gives 0, and at the threshold it jumps to 2000. A larger value would hide longer pauses.
    static constexpr quint32 kThresholdMs = 2000;

    static std::unique_ptr<WaylandIdle> connect()
    {
        wl_display *display = wl_display_connect(nullptr);
        if (!display) return nullptr;
        auto idle = std::unique_ptr<WaylandIdle>(new WaylandIdle(display));
        if (!idle->start()) return nullptr;
        return idle;
    }
    ~WaylandIdle() override
    {
        // The notifier goes first because it watches the display's socket, which the disconnect
        // closes; the proxies go before the connection they belong to.
        m_reader.reset();
        if (m_notification) ext_idle_notification_v1_destroy(m_notification);
        if (m_kdeTimeout) org_kde_kwin_idle_timeout_release(m_kdeTimeout);
        if (m_notifier) ext_idle_notifier_v1_destroy(m_notifier);
        if (m_kdeIdle) org_kde_kwin_idle_destroy(m_kdeIdle);
        if (m_seat) wl_seat_destroy(m_seat);
        if (m_registry) wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
    }
    WaylandIdle(const WaylandIdle &) = delete;
    WaylandIdle &operator=(const WaylandIdle &) = delete;

    IdleSource source() const { return m_source; }

    // Takes in waiting events first, so that input since the last turn of the event loop counts.
    // With the idled event taken in 3000 ms ago the result is 2000 + 3000 = 5000; after a resumed
    // event it is 0. Once the connection is lost there is no figure again.
    std::optional<qint64> idleMs()
    {
        read();
        if (m_lost) return std::nullopt;
        return m_idled ? kThresholdMs + m_sinceIdled.elapsed() : 0;
    }

private:
    explicit WaylandIdle(wl_display *display) : m_display(display) {}

    // Makes two round trips: the first brings in the globals, the second sends the request for a
    // notification and shows whether the connection survived it. On false, the destructor releases
    // what was bound so far and skips the null pointers.
    bool start()
    {
        // libwayland keeps the listener's address, not a copy, so the listener has to outlive this
        // function; hence static, here and below. The object itself comes in through data.
        static const wl_registry_listener registryListener = {
            [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
                auto *self = static_cast<WaylandIdle *>(data);
                // The first seat announced is the one watched; input on another seat does not
                // count.
                if (!self->m_seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
                    self->m_seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
                } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
                    // Binding a version above the offered one is a protocol error, so an offer of
                    // 1 binds 1; an offer of 3 binds 2, the highest this code handles.
                    self->m_notifierVersion = std::min<uint32_t>(version, 2);
                    self->m_notifier = static_cast<ext_idle_notifier_v1 *>(
                        wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, self->m_notifierVersion));
                } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
                    self->m_kdeIdle = static_cast<org_kde_kwin_idle *>(
                        wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
                }
            },
            [](void *, wl_registry *, uint32_t) {},
        };
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &registryListener, this);
        if (wl_display_roundtrip(m_display) < 0 || !m_seat) return false;
        if (m_notifier) {
            static const ext_idle_notification_v1_listener listener = {
                [](void *data, ext_idle_notification_v1 *) { static_cast<WaylandIdle *>(data)->idled(); },
                [](void *data, ext_idle_notification_v1 *) { static_cast<WaylandIdle *>(data)->resumed(); },
            };
            // Version 2 counts input alone: a playing video's idle inhibitor does not hold the job.
            if (m_notifierVersion >= 2) {
                m_notification = ext_idle_notifier_v1_get_input_idle_notification(m_notifier, kThresholdMs, m_seat);
                m_source = IdleSource::InputIdle;
            } else {
                m_notification = ext_idle_notifier_v1_get_idle_notification(m_notifier, kThresholdMs, m_seat);
                m_source = IdleSource::IdleNotify;
            }
            // The listener has to be in place before the next round trip dispatches events, or an
            // early idled event would be dropped.
            ext_idle_notification_v1_add_listener(m_notification, &listener, this);
        } else if (m_kdeIdle) {
            static const org_kde_kwin_idle_timeout_listener listener = {
                [](void *data, org_kde_kwin_idle_timeout *) { static_cast<WaylandIdle *>(data)->idled(); },
                [](void *data, org_kde_kwin_idle_timeout *) { static_cast<WaylandIdle *>(data)->resumed(); },
            };
            m_kdeTimeout = org_kde_kwin_idle_get_idle_timeout(m_kdeIdle, m_seat, kThresholdMs);
            org_kde_kwin_idle_timeout_add_listener(m_kdeTimeout, &listener, this);
            m_source = IdleSource::KdeIdle;
        } else {
            return false;
        }
        if (wl_display_roundtrip(m_display) < 0) return false;
        // Without the notifier, events would be read only when idleMs() is called, and
        // m_sinceIdled would start that late: a first query 60 s after the idled event would give
        // 2000 instead of 62000.
        m_reader = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
        QObject::connect(m_reader.get(), &QSocketNotifier::activated, this, [this] { read(); });
        return true;
    }

    void idled()
    {
        m_idled = true;
        m_sinceIdled.start();
    }
    void resumed() { m_idled = false; }

    // Whatever the compositor has sent, without waiting for more.
    void read()
    {
        if (m_lost) return;
        while (wl_display_prepare_read(m_display) != 0) wl_display_dispatch_pending(m_display);
        // A successful prepare has to be followed by a read or a cancel, so nothing may return
        // between here and the read below. The loop above empties the queue first, since prepare
        // refuses while events wait in it.
        wl_display_flush(m_display);
        // The socket never blocks here: libwayland reads what is there.
        if (wl_display_read_events(m_display) < 0 || wl_display_dispatch_pending(m_display) < 0) {
            // The compositor went away: no count to give from now on.
            m_lost = true;
            m_reader.reset();
        }
    }

    wl_display *m_display;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    ext_idle_notifier_v1 *m_notifier = nullptr;
    uint32_t m_notifierVersion = 0;
    org_kde_kwin_idle *m_kdeIdle = nullptr;
    ext_idle_notification_v1 *m_notification = nullptr;
    org_kde_kwin_idle_timeout *m_kdeTimeout = nullptr;
    IdleSource m_source = IdleSource::Unavailable;
    std::unique_ptr<QSocketNotifier> m_reader;
    QElapsedTimer m_sinceIdled;
    bool m_idled = false;
    // Set once and never cleared: source() keeps its value, idleMs() gives nothing and no
    // reconnection is tried.
    bool m_lost = false;
};
#endif

// A service on the session bus that tells a count when asked. The probe waits for one answer; after it
// each question is sent without waiting and its answer serves the next call, aged by the time since.
class DBusIdle : public QObject
{
public:
    DBusIdle(const char *service, const char *path, const char *interface, const char *method, bool zeroIsAFigure)
        : m_zeroIsAFigure(zeroIsAFigure),
          m_call(QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                                                QLatin1String(method)))
    {
    }

    // Whether the service answers with a figure: KDE Plasma on Wayland answers "NotSupported" (5.27
    // on) or 0 (before), which is no count of the session.
    bool probe()
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected()) return false;
        // Each service may hold the caller this long, so a session where both stay silent delays
        // the first call by about 2 x 500 = 1000 ms.
        const QDBusMessage reply = session.call(m_call, QDBus::Block, kProbeTimeoutMs);
        const std::optional<qint64> value = figure(reply);
        if (!value || (*value == 0 && !m_zeroIsAFigure)) return false;
        // The probe's own answer is kept, so the first idleMs() already has a figure to give while
        // its question is on the way.
        remember(*value);
        return true;
    }

    std::optional<qint64> idleMs()
    {
        // One question at a time: calls made faster than the service answers would otherwise pile
        // up requests.
        if (!m_pending) {
            m_pending = true;
            auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m_call), this);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                m_pending = false;
                // A failed answer drops the old figure, or it would go on ageing as though the
                // session were idle.
                if (const std::optional<qint64> value = figure(w->reply())) remember(*value);
                else m_last.reset();
            });
        }
        if (!m_last) return std::nullopt;
        // An answer of 4000 that came 1500 ms ago gives 5500. Input since then shows only when a
        // later answer is in.
        return *m_last + m_since.elapsed();
    }

private:
    // Error replies, replies without arguments, values that do not convert to a number and
    // negative ones give nothing.
    static std::optional<qint64> figure(const QDBusMessage &reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
        bool ok = false;
        const qint64 value = reply.arguments().constFirst().toLongLong(&ok);
        return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
    }
    void remember(qint64 value)
    {
        m_last = value;
        m_since.start();
    }

    // Matters in probe() alone: once a service is chosen, a later answer of 0 is accepted from
    // either.
    bool m_zeroIsAFigure;
    QDBusMessage m_call;
    std::optional<qint64> m_last;
    QElapsedTimer m_since;
    bool m_pending = false;
};

class LinuxSessionIdle : public SessionIdle
{
public:
    IdleSource source() override
    {
        if (!m_probed) probe();
        return m_source;
    }

    std::optional<qint64> idleMs() override
    {
        switch (source()) {
#ifdef QUORVANE_HAVE_XSS
        case IdleSource::X11: return m_x11->idleMs();
#endif
#ifdef QUORVANE_HAVE_WAYLAND
        case IdleSource::IdleNotify:
        case IdleSource::InputIdle:
        case IdleSource::KdeIdle: return m_wayland->idleMs();
#endif
        case IdleSource::Mutter:
        case IdleSource::ScreenSaver: return m_dbus->idleMs();
#ifndef QUORVANE_HAVE_XSS
        case IdleSource::X11:
#endif
#ifndef QUORVANE_HAVE_WAYLAND
        case IdleSource::IdleNotify:
        case IdleSource::InputIdle:
        case IdleSource::KdeIdle:
#endif
        case IdleSource::Unavailable:
        case IdleSource::LastInputInfo: break;
        }
        return std::nullopt;
    }

private:
    void probe()
    {
        // Set before the outcome is known, so that a probe that finds nothing is not repeated: the
        // source then stays Unavailable for good.
        m_probed = true;
        // The session decides, not Qt's plugin: under Xwayland the X server counts only input to
        // X11 windows, and grows while the user types into Wayland ones.
        const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        // A Wayland session whose compositor gives no notification goes on to the bus services,
        // without a try at X11 even if DISPLAY is set.
        if (wayland) {
#ifdef QUORVANE_HAVE_WAYLAND
            if ((m_wayland = WaylandIdle::connect())) {
                m_source = m_wayland->source();
                return;
            }
#endif
        } else if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
#ifdef QUORVANE_HAVE_XSS
            if ((m_x11 = X11Idle::open())) {
                m_source = IdleSource::X11;
                return;
            }
#endif
        }
        auto mutter = std::make_unique<DBusIdle>("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                                 "org.gnome.Mutter.IdleMonitor", "GetIdletime", true);
        if (mutter->probe()) {
            m_dbus = std::move(mutter);
            m_source = IdleSource::Mutter;
            return;
        }
        auto screenSaver = std::make_unique<DBusIdle>("org.freedesktop.ScreenSaver", "/ScreenSaver",
                                                      "org.freedesktop.ScreenSaver", "GetSessionIdleTime", false);
        if (screenSaver->probe()) {
            m_dbus = std::move(screenSaver);
            m_source = IdleSource::ScreenSaver;
        }
    }

    bool m_probed = false;
    // Names which of the pointers below is set. probe() changes it only after the pointer, and
    // idleMs() dereferences on its word.
    IdleSource m_source = IdleSource::Unavailable;
#ifdef QUORVANE_HAVE_XSS
    std::unique_ptr<X11Idle> m_x11;
#endif
#ifdef QUORVANE_HAVE_WAYLAND
    std::unique_ptr<WaylandIdle> m_wayland;
#endif
    std::unique_ptr<DBusIdle> m_dbus;
};

} // namespace

std::unique_ptr<SessionIdle> createSessionIdle() { return std::make_unique<LinuxSessionIdle>(); }

} // namespace platform
