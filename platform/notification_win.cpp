#include "notification.h"

namespace platform {

// Windows notices are the tray icon's balloons, which the window shows.
void sendNotification(const Notice &) {}

bool desktopNotices() { return false; }

} // namespace platform
