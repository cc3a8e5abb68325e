#include "startedprogram.h"

#include "childprocess.h"

#include "heldfile.h"

#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>

namespace platform {

struct StartedProgram::Impl
{
    std::unique_ptr<QProcess> process;
};

StartedProgram::StartedProgram(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
    connect(m_impl->process.get(), &QProcess::finished, this, &StartedProgram::ended);
}

StartedProgram::~StartedProgram() { stop(); }

bool StartedProgram::running() const { return m_impl->process && m_impl->process->state() != QProcess::NotRunning; }

void StartedProgram::stop() { killAndLetGo(std::move(m_impl->process)); }

ProgramStart ProgramStart::started(std::unique_ptr<StartedProgram::Impl> impl)
{
    ProgramStart start;
    start.program.reset(new StartedProgram(std::move(impl)));
    return start;
}

ProgramStart openAsProgram(const QString &path, const QString &workingDirectory, const HeldFile *held)
{
    auto impl = std::make_unique<StartedProgram::Impl>();
    impl->process = std::make_unique<QProcess>();
    QProcess &process = *impl->process;
    process.setProgram(QFileInfo(path).absoluteFilePath());
    // The sealed copy that was checked, which nobody can change any more: what is on the disk under
    // the name may have been rewritten in place since. The program's own descriptor stays open in it,
    // so an interpreter can read a script through the same name.
    if (const int sealed = held ? held->sealedDescriptor() : -1; sealed >= 0) {
        process.setProgram(QStringLiteral("/proc/self/fd/%1").arg(sealed));
        process.setChildProcessModifier([sealed] { ::fcntl(sealed, F_SETFD, 0); });
    }
    process.setWorkingDirectory(workingDirectory);
    // No pipes: the program must go on writing after this one has ended.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // Only the fork and exec are waited for: whether it started is known at once.
    if (!process.waitForStarted()) {
        ProgramStart failed;
        failed.error = process.errorString();
        return failed;
    }
    return ProgramStart::started(std::move(impl));
}

} // namespace platform
