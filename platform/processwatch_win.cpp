/*
 * Lists the running processes from system snapshots and watches single ones for their end through
 * open handles. Both list functions filter one walk over a snapshot down to this session, and
 * window titles are joined on afterwards by process id. A watch owns its process handle and a
 * notifier waiting on it, whose activation becomes the ended() signal.
 */
#include "processwatch.h"

#include "win32error.h"

#include <QHash>
#include <QWinEventNotifier>

// windows.h first: the headers below rely on it.
#include <windows.h>

#include <tlhelp32.h>

namespace platform {

namespace {

// The processes of this user's session: other sessions' processes are other users'.
bool inMySession(DWORD pid)
{
    DWORD mine = 0, theirs = 0;
    // Both calls must succeed: the ids start as 0, so two failed look-ups would otherwise compare
    // as equal.
    return ProcessIdToSessionId(GetCurrentProcessId(), &mine) && ProcessIdToSessionId(pid, &theirs) && mine == theirs;
}

// The titles of visible top-level windows by the owner's process id (the first one each).
BOOL CALLBACK collectTitle(HWND window, LPARAM titles)
{
    wchar_t title[256];
    DWORD pid = 0;
    // Owned windows such as dialogs are passed over, and an untitled window leaves the place free
    // for a later one of the same process.
    if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr && GetWindowThreadProcessId(window, &pid)
        && GetWindowTextW(window, title, int(std::size(title))) > 0) {
        auto *byPid = reinterpret_cast<QHash<qint64, QString> *>(titles);
        if (!byPid->contains(pid)) byPid->insert(pid, QString::fromWCharArray(title));
    }
    return TRUE;
}

// Each process of a snapshot with its executable's name, the idle process and this one left out.
template <typename Visit> void forEachProcess(Visit &&visit)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == 0 || entry.th32ProcessID == GetCurrentProcessId()) continue;
        visit(entry.th32ProcessID, QString::fromWCharArray(entry.szExeFile));
    }
    CloseHandle(snapshot);
}

} // namespace

QList<RunningProgram> userPrograms()
{
    QList<RunningProgram> out = userProcesses();
    QHash<qint64, QString> titles;
    EnumWindows(collectTitle, reinterpret_cast<LPARAM>(&titles));
    for (RunningProgram &program : out) program.title = titles.value(program.pid);
    return out;
}

// Walks a whole snapshot for each call; the answer is empty for this process too, since the list
// leaves it out.
QString userProcessName(qint64 pid)
{
    for (const RunningProgram &program : userProcesses()) {
        if (program.pid == pid) return program.name;
    }
    return {};
}

QList<RunningProgram> userProcesses()
{
    QList<RunningProgram> out;
    forEachProcess([&out](DWORD pid, const QString &name) {
        if (inMySession(pid)) out.append({qint64(pid), name, {}});
    });
    return out;
}

QList<qint64> userProcessIds(const QString &name)
{
    QList<qint64> ids;
    // The name first: the session is asked only of the few that have it.
    forEachProcess([&ids, &name](DWORD pid, const QString &found) {
        if (sameProgramName(found, name) && inMySession(pid)) ids << qint64(pid);
    });
    return ids;
}

// "Notepad.EXE" and "notepad.exe" are the same program.
bool sameProgramName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

struct ProcessEndWatch::Pid
{
    HANDLE process = nullptr;
    std::unique_ptr<QWinEventNotifier> notifier;
    ~Pid()
    {
        // The notifier waits on the handle, so it has to go before the handle is closed.
        notifier.reset();
        if (process) CloseHandle(process);
    }
};

ProcessEndWatch::ProcessEndWatch() = default;
ProcessEndWatch::~ProcessEndWatch() = default;

WatchResult ProcessEndWatch::forPid(qint64 pid)
{
    const auto fail = [](const QString &why) { return WatchResult{Result::failure(why), nullptr}; };
    const DWORD id = static_cast<DWORD>(pid);
    if (pid <= 0 || id == GetCurrentProcessId() || !inMySession(id))
        return fail(QStringLiteral("no program of yours has the process id %1").arg(pid));
    // SYNCHRONIZE lets the notifier wait on the handle; the query right lets the exit code be
    // read.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) return fail(windowsErrorText(GetLastError()));
    DWORD code = 0;
    // An ended process can still be opened while somebody holds a handle to it, so opening alone
    // does not prove that it runs.
    if (GetExitCodeProcess(process, &code) && code != STILL_ACTIVE) {
        CloseHandle(process);
        return fail(QStringLiteral("no program of yours has the process id %1").arg(pid));
    }
    std::unique_ptr<ProcessEndWatch> watch(new ProcessEndWatch);
    watch->m_pid = std::make_unique<Pid>();
    watch->m_pid->process = process;
    watch->m_pid->notifier = std::make_unique<QWinEventNotifier>(process);
    QObject::connect(watch->m_pid->notifier.get(), &QWinEventNotifier::activated, watch.get(), [w = watch.get()] {
        // The handle stays signalled after the end, so the notifier is switched off before ended()
        // is told.
        w->m_pid->notifier->setEnabled(false);
        Q_EMIT w->ended();
    });
    return {Result::success(), std::move(watch)};
}

} // namespace platform
