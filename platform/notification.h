#pragma once

#include <QString>
#include <functional>

namespace platform {

// A short desktop notification, sent without waiting; where the desktop has no notification service,
// nothing happens.
struct Notice
{
    QString appName;
    QString iconName; // a themed icon's name
    QString summary;
    QString body;
    // A button on the notification; chosen, onAction is called from the event loop.
    QString actionLabel = {};
    std::function<void()> onAction = {};
};
void sendNotification(const Notice &notice);
// Closes every notification this program sent that may still show (its job ran, stopped or changed).
void withdrawNotifications();
// Whether the desktop shows notices itself; where it does not (Windows), the tray icon's balloon
// carries them.
bool desktopNotices();

} // namespace platform
