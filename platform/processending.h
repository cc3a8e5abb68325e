#pragma once

#include "result.h"

#include <QObject>

namespace platform {

// Processes on their way out, each watched until it has ended (a pidfd, a process handle): the
// platform files' common part of HeldProcesses::stop. done hears once, from the event loop, and
// not at all once context has gone.
class EndingProcesses : public QObject
{
public:
    EndingProcesses(QObject *context, ResultReceiver done);

protected:
    // One more to wait for, and that one has ended.
    void waitFor() { ++m_running; }
    void ended();
    // After the last waitFor: done at once when none is to be waited for.
    void waitedForAll();
    void finish(const Result &result);

private:
    ResultReceiver m_done;
    int m_running = 0;
    bool m_finished = false;
};

} // namespace platform
