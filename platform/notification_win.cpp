#include "notification.h"

namespace platform {

// Not sent on Windows yet: as on a desktop without a notification service, nothing happens.
void sendNotification(const Notice &) {}

} // namespace platform
