#include "installer.h"

#include "childprocess.h"
#include "codesign.h"
#include "heldfile.h"
#include "processkill.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace fetchwick {

TInstaller::TInstaller() = default;

TInstaller::~TInstaller() { Stop(); }

void TInstaller::KillProcess(const QString &imageName)
{
    if (imageName.isEmpty()) return;
    platform::killProcessesByImageName(imageName);
}

void TInstaller::complete(bool success, const QString &message)
{
    if (OnComplete) OnComplete(this, success, message);
}

void TInstaller::Install(const QString &installerPath, const QString &workingDirectory)
{
    Stop();
    platform::killAndLetGo(std::move(Process));
    if (!QFileInfo::exists(installerPath)) {
        complete(false, QStringLiteral("Installer not found: ") + installerPath);
        return;
    }
    // Checked and started is one and the same file: it is opened once, its content checked through
    // that opening, and its name must still lead to it when it starts.
    m_held = std::make_unique<platform::HeldFile>();
    platform::Result verdict = m_held->open(installerPath);
    if (verdict.ok())
        verdict = platform::verifyDetachedSignature(m_held->contentPath(), installerPath + QStringLiteral(".sig"),
                                                    KeyringPath);
    if (verdict.ok() && FolderCheck) verdict = FolderCheck();
    if (verdict.ok()) verdict = m_held->sameAsPath();
    if (!verdict.ok()) {
        // Let go first: a refused installer is deleted, which Windows denies while it is held.
        m_held.reset();
        complete(false, QStringLiteral("Installer %1 refused: %2").arg(installerPath, verdict.error));
        return;
    }
    // Runnable by the user, writable by nobody else.
    QFile::setPermissions(installerPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

    Process = std::make_unique<QProcess>();
    Process->setProgram(QFileInfo(installerPath).absoluteFilePath());
    Process->setWorkingDirectory(workingDirectory);
    // No pipes: the installer must go on writing after the updater has ended.
    Process->setStandardInputFile(QProcess::nullDevice());
    Process->setStandardOutputFile(QProcess::nullDevice());
    Process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(Process.get(), &QProcess::started, Process.get(), [this] {
        m_held.reset();
        if (OnStart) OnStart(this);
    });
    QObject::connect(Process.get(), &QProcess::finished, Process.get(), [this] { complete(true, QString()); });
    QObject::connect(Process.get(), &QProcess::errorOccurred, Process.get(), [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) notStarted(Process->errorString());
    });
    Process->start();
}

void TInstaller::notStarted(const QString &why)
{
    platform::killAndLetGo(std::move(Process));
    m_held.reset();
    complete(false, why);
}

void TInstaller::Stop()
{
    m_held.reset();
    if (!Process || Process->state() == QProcess::NotRunning) return;
    platform::killAndLetGo(std::move(Process));
}

} // namespace fetchwick
