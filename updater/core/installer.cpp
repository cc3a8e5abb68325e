#include "installer.h"

#include "childprocess.h"
#include "codesign.h"
#include "heldfile.h"
#include "processkill.h"

#include <QCryptographicHash>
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

QString TInstaller::refusal(const QString &installerPath, const QString &why)
{
    return QStringLiteral("Installer %1 refused: %2").arg(installerPath, why);
}

namespace {

// The stated size and SHA-256 bind the file to the channel that offered it.
platform::Result checkStatedDigest(const QString &contentPath, qint64 expectedSize, const QString &expectedSha256)
{
    QFile content(contentPath);
    if (!content.open(QIODevice::ReadOnly)) return platform::Result::failure(content.errorString());
    if (expectedSize > 0 && content.size() != expectedSize)
        return platform::Result::failure(QStringLiteral("it is %1 bytes, the channel states %2")
                                             .arg(QString::number(content.size()), QString::number(expectedSize)));
    if (expectedSha256.isEmpty()) return platform::Result::success();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&content)) return platform::Result::failure(content.errorString());
    const QString actual = QString::fromLatin1(hash.result().toHex());
    if (actual.compare(expectedSha256, Qt::CaseInsensitive) != 0)
        return platform::Result::failure(
            QStringLiteral("its SHA-256 is %1, the channel states %2").arg(actual, expectedSha256));
    return platform::Result::success();
}

} // namespace

platform::Result TInstaller::Verify(const QString &installerPath)
{
    m_held = std::make_unique<platform::HeldFile>();
    m_heldPath = installerPath;
    platform::Result verdict = m_held->open(installerPath);
    if (verdict.ok()) verdict = checkStatedDigest(m_held->contentPath(), ExpectedSize, ExpectedSha256);
    if (verdict.ok())
        verdict = platform::verifyDetachedSignature(m_held->contentPath(), installerPath + QStringLiteral(".sig"),
                                                    KeyringPath);
    // Let go of a refused one: it is deleted, which Windows denies while it is held.
    if (!verdict.ok()) m_held.reset();
    return verdict;
}

void TInstaller::Install(const QString &installerPath, const QString &workingDirectory)
{
    // An earlier start is not this one's business any more.
    platform::killAndLetGo(std::move(Process));
    if (!QFileInfo::exists(installerPath)) {
        m_held.reset();
        complete(false, QStringLiteral("Installer not found: ") + installerPath);
        return;
    }
    // Checked and started is one and the same file: it is opened once, its content checked through
    // that opening, and its name must still lead to it when it starts.
    platform::Result verdict =
        m_held && m_heldPath == installerPath ? platform::Result::success() : Verify(installerPath);
    if (verdict.ok() && FolderCheck) verdict = FolderCheck();
    if (verdict.ok()) verdict = m_held->sameAsPath();
    if (!verdict.ok()) {
        m_held.reset();
        complete(false, refusal(installerPath, verdict.error));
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
