/*
 * Gives the defaults for systems without inhibitor locks, where a taken lock request counts as
 * done; zero timers keep answers out of the caller's own call.
 */
#include "sessioncontrol.h"

#include <QTimer>

namespace platform {

void SessionControl::blockingInhibitors(SessionAction, InhibitorsAnswer answer)
{
    QTimer::singleShot(0, [answer = std::move(answer)] { answer({}); });
}

std::unique_ptr<InhibitorWatch> SessionControl::watchInhibitors(SessionAction)
{
    return std::make_unique<InhibitorWatch>();
}

void SessionControl::confirmLocked(LockedAnswer answer)
{
    QTimer::singleShot(0, [answer = std::move(answer)] { answer(true); });
}

} // namespace platform
