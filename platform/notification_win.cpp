#include "notification.h"

namespace platform {

// Windows notices are the tray icon's balloons, which the window shows.
void sendNotification(const Notice &) {}

// A balloon goes by itself after a few seconds.
void withdrawNotifications() {}

bool desktopNotices() { return false; }

} // namespace platform
