#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace platform {

// A short desktop notification, sent without waiting; where the desktop has no notification service,
// nothing happens.
struct NoticeAction
{
    QString label;
    std::function<void()> run;
};

struct Notice
{
    QString appName;
    QString iconName; // a themed icon's name
    QString summary;
    QString body;
    // Its buttons; the one chosen is run from the event loop.
    QList<NoticeAction> actions = {};
};
void sendNotification(const Notice &notice);
// Closes every notification this program sent that may still show (its job ran, stopped or changed).
void withdrawNotifications();
// Whether the desktop shows notices itself; where it does not (Windows), the tray icon's balloon
// carries them.
bool desktopNotices();

} // namespace platform
