#include "startedprogram.h"

#include "childprocess.h"

#include <QFileInfo>
#include <QProcess>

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

ProgramStart openAsProgram(const QString &path, const QString &workingDirectory)
{
    auto impl = std::make_unique<StartedProgram::Impl>();
    impl->process = std::make_unique<QProcess>();
    QProcess &process = *impl->process;
    process.setProgram(QFileInfo(path).absoluteFilePath());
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
