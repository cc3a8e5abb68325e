#include "processkill.h"
#include "processwatch.h"

#include "win32error.h"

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

// Windows has no request a program could catch here: like taskkill /f, each is ended at once.
Result HeldProcesses::stop()
{
    for (HANDLE h : m_held->processes) {
        if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0 && !TerminateProcess(h, 1)
            && WaitForSingleObject(h, 0) != WAIT_OBJECT_0)
            return Result::failure(QStringLiteral("cannot end a process: ") + windowsErrorText(GetLastError()));
    }
    for (HANDLE h : m_held->processes) {
        if (WaitForSingleObject(h, kEndedMs) != WAIT_OBJECT_0)
            return Result::failure(QStringLiteral("an ended process did not go"));
    }
    return Result::success();
}

} // namespace platform
