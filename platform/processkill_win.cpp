#include "processending.h"
#include "processkill.h"
#include "processwatch.h"

#include "win32error.h"

#include <QTimer>
#include <QWinEventNotifier>

#include <vector>

namespace platform {

// How long an ended program may take to be gone.
static constexpr DWORD kEndedMs = 10000;

struct HeldProcesses::Held
{
    std::vector<HANDLE> processes;
    ~Held()
    {
        for (HANDLE h : processes) CloseHandle(h);
    }
};

HeldProcesses::HeldProcesses() : m_held(std::make_unique<Held>()) {}
HeldProcesses::~HeldProcesses() = default;

qsizetype HeldProcesses::count() const { return qsizetype(m_held->processes.size()); }

Result HeldProcesses::find(const QString &imageName)
{
    m_held = std::make_unique<Held>();
    if (imageName.isEmpty()) return Result::success();
    for (const RunningProgram &program : userProcesses()) {
        if (!sameProgramName(program.name, imageName)) continue;
        const HANDLE h =
            OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(program.pid));
        if (!h) continue; // ended meanwhile, or not ours to end
        // The number may have gone to another process between the list and the opening.
        if (!sameProgramName(userProcessName(program.pid), imageName)) {
            CloseHandle(h);
            continue;
        }
        m_held->processes.push_back(h);
    }
    return Result::success();
}

namespace {

// Ended processes on their way out, watched through their handles from the event loop.
class Stopping : public EndingProcesses
{
public:
    Stopping(std::vector<HANDLE> processes, QObject *context, ResultReceiver done)
        : EndingProcesses(context, std::move(done)), m_processes(std::move(processes))
    {
    }
    ~Stopping() override
    {
        // The watches first: each waits on a handle.
        qDeleteAll(findChildren<QWinEventNotifier *>());
        for (HANDLE h : m_processes) CloseHandle(h);
    }
    Stopping(const Stopping &) = delete;
    Stopping &operator=(const Stopping &) = delete;

    // Windows has no request a program could catch here: like taskkill /f, each is ended at once.
    void start()
    {
        for (HANDLE h : m_processes) {
            if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0) continue;
            if (!TerminateProcess(h, 1) && WaitForSingleObject(h, 0) != WAIT_OBJECT_0) {
                const QString why = QStringLiteral("cannot end a process: ") + windowsErrorText(GetLastError());
                QTimer::singleShot(0, this, [this, why] { finish(Result::failure(why)); });
                return;
            }
            auto *watch = new QWinEventNotifier(h, this);
            waitFor();
            connect(watch, &QWinEventNotifier::activated, this, [this, watch] {
                watch->setEnabled(false);
                ended();
            });
        }
        waitedForAll();
        QTimer::singleShot(kEndedMs, this,
                           [this] { finish(Result::failure(QStringLiteral("an ended process did not go"))); });
    }

private:
    std::vector<HANDLE> m_processes;
};

} // namespace

void HeldProcesses::stop(QObject *context, ResultReceiver done)
{
    std::vector<HANDLE> processes;
    processes.swap(m_held->processes);
    (new Stopping(std::move(processes), context, std::move(done)))->start();
}

} // namespace platform
