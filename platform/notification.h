#pragma once

#include <QString>

namespace platform {

// Shows a short desktop notification, without waiting for it; where the desktop has no notification
// service, nothing happens.
void sendNotification(const QString &appName, const QString &summary, const QString &body);

} // namespace platform
