#pragma once

#include "result.h"

#include <QObject>
#include <QString>
#include <memory>

namespace platform {

// The current user's processes of one executable name, each held (a pidfd on Linux, a process
// handle on Windows) from the moment it is found: nothing done through it can reach a later process
// that was given the same number.
class HeldProcesses
{
public:
    HeldProcesses();
    ~HeldProcesses();
    HeldProcesses(const HeldProcesses &) = delete;
    HeldProcesses &operator=(const HeldProcesses &) = delete;

    // Finds and holds every process of this user whose executable file name is exactly imageName (no
    // pattern; Windows compares as it compares file names). Finding none is not an error; failing
    // to read the process list is.
    Result find(const QString &imageName);
    qsizetype count() const;
    // Asks each held process to end (SIGTERM; on Windows it is ended at once), gives them up to five
    // seconds, then kills what remains; done hears once all have ended (see ResultReceiver). What is
    // held goes with the call: this finds anew.
    void stop(QObject *context, ResultReceiver done);

private:
    struct Held;
    std::unique_ptr<Held> m_held;
};

// find, then stop.
inline void killProcessesByImageName(const QString &imageName, QObject *context, ResultReceiver done)
{
    HeldProcesses processes;
    if (Result found = processes.find(imageName); !found.ok()) {
        QMetaObject::invokeMethod(
            context, [done, found] { done(found); }, Qt::QueuedConnection);
        return;
    }
    processes.stop(context, std::move(done));
}

} // namespace platform
