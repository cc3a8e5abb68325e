#include "processending.h"

#include <QTimer>

namespace platform {

EndingProcesses::EndingProcesses(QObject *context, ResultReceiver done) : QObject(context), m_done(std::move(done)) {}

void EndingProcesses::ended()
{
    if (--m_running == 0) finish(Result::success());
}

void EndingProcesses::waitedForAll()
{
    if (m_running == 0) QTimer::singleShot(0, this, [this] { finish(Result::success()); });
}

void EndingProcesses::finish(const Result &result)
{
    if (m_finished) return;
    m_finished = true;
    // Gone later, and no longer with its context, which done may end.
    setParent(nullptr);
    deleteLater();
    m_done(result);
}

} // namespace platform
