/*
 * Runs the callback before returning and ignores the context.
 */
#include "trayhost.h"

namespace platform {

void whenTrayHostIsReady(QObject *, std::function<void()> ready) { ready(); }

} // namespace platform
