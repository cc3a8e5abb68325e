#pragma once

#include <functional>

class QObject;

namespace platform {

// Calls ready once, when a tray icon made then will be seen: before it returns where the system's
// tray needs no waiting (Windows; X11, whose tray Qt follows by itself; a StatusNotifierWatcher on the
// session bus already), else from the event loop once the desktop's StatusNotifierWatcher appears. Qt asks for that
// watcher only when its first tray icon is made, so an icon made before the tray host starts (an autostarted program's
// usual race) stays unseen for the whole session. Nothing is called once context is gone.
void whenTrayHostIsReady(QObject *context, std::function<void()> ready);

} // namespace platform
