#include "startedprogram.h"

#include "win32error.h"

#include <QDir>
#include <QWinEventNotifier>

// windows.h first: the headers below rely on it.
#include <windows.h>

#include <shellapi.h>

namespace platform {

struct StartedProgram::Impl
{
    HANDLE process = nullptr;
    std::unique_ptr<QWinEventNotifier> notifier;
    ~Impl()
    {
        notifier.reset();
        if (process) CloseHandle(process);
    }
};

StartedProgram::StartedProgram(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
    m_impl->notifier = std::make_unique<QWinEventNotifier>(m_impl->process);
    connect(m_impl->notifier.get(), &QWinEventNotifier::activated, this, [this] {
        m_impl->notifier->setEnabled(false);
        Q_EMIT ended();
    });
}

StartedProgram::~StartedProgram() { stop(); }

bool StartedProgram::running() const
{
    return m_impl->process && WaitForSingleObject(m_impl->process, 0) == WAIT_TIMEOUT;
}

void StartedProgram::stop()
{
    if (!running()) return;
    m_impl->notifier->setEnabled(false);
    TerminateProcess(m_impl->process, 0);
}

ProgramStart ProgramStart::started(std::unique_ptr<StartedProgram::Impl> impl)
{
    ProgramStart start;
    start.program.reset(new StartedProgram(std::move(impl)));
    return start;
}

// The held handle denies writing and deleting until the start: the file started is the one checked.
ProgramStart openAsProgram(const QString &path, const QString &workingDirectory, const HeldFile *)
{
    const std::wstring file = QDir::toNativeSeparators(QDir(path).absolutePath()).toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(workingDirectory).toStdWString();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // A handle on the process, no error box of the shell's own, and done before this returns.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    ProgramStart failed;
    if (!ShellExecuteExW(&info)) {
        failed.error = windowsErrorText(GetLastError());
        return failed;
    }
    // Opened by a program that was already running (a document handler, say): nothing to watch.
    if (!info.hProcess) {
        failed.error = QStringLiteral("the system started no process of its own for it");
        return failed;
    }
    auto impl = std::make_unique<StartedProgram::Impl>();
    impl->process = info.hProcess;
    return ProgramStart::started(std::move(impl));
}

} // namespace platform
