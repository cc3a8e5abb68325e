#include "childprocess.h"

#include <QProcess>

#include <windows.h>

namespace platform {

namespace {

// One job for all such children: the system ends them when the last handle to it, ours, closes,
// which it does when this program ends in any way.
HANDLE killOnCloseJob()
{
    static const HANDLE job = [] {
        const HANDLE h = CreateJobObjectW(nullptr, nullptr);
        if (!h) return h;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return h;
    }();
    return job;
}

} // namespace

void endWithThisProgram(QProcess &process)
{
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        if (const HANDLE job = killOnCloseJob()) {
            const HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
            if (child) {
                AssignProcessToJobObject(job, child);
                CloseHandle(child);
            }
        }
    });
}

} // namespace platform
