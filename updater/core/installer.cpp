#include "installer.h"

#include "heldfile.h"
#include "processkill.h"
#include "sha256.h"
#include "startedprogram.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

namespace fetchwick {

TInstaller::TInstaller() = default;

TInstaller::~TInstaller() { Stop(); }

void TInstaller::KillProcess(const QString &imageName, platform::ResultReceiver done)
{
    if (!m_checking) m_checking = std::make_unique<QObject>();
    platform::killProcessesByImageName(imageName, m_checking.get(), std::move(done));
}

void TInstaller::complete(bool success, const QString &message)
{
    if (OnComplete) OnComplete(this, success, message);
}

QString TInstaller::refusal(const QString &installerPath, const QString &why)
{
    return QStringLiteral("Installer %1 refused: %2").arg(installerPath, why);
}

// The stated size and SHA-256 bind the file to the channel that offered it.
platform::Result TInstaller::checkStatedDigest(const QString &contentPath) const
{
    QFile content(contentPath);
    if (!content.open(QIODevice::ReadOnly)) return platform::Result::failure(content.errorString());
    if (ExpectedSize > 0 && content.size() != ExpectedSize)
        return platform::Result::failure(QStringLiteral("it is %1 bytes, the channel states %2")
                                             .arg(QString::number(content.size()), QString::number(ExpectedSize)));
    if (ExpectedSha256.isEmpty()) return platform::Result::success();
    QString actual = ArrivedSha256;
    // Hashed as it arrived, unless what is held is not all of that, or is a copy made since (what was
    // written into the file in between would not be in the arrived hash).
    if (actual.isEmpty() || content.size() != ArrivedSize || (m_held && m_held->sealedDescriptor() >= 0)) {
        platform::Sha256 hash;
        for (QByteArray block = content.read(qint64{1} << 20); !block.isEmpty(); block = content.read(qint64{1} << 20))
            hash.addData(block);
        if (content.error() != QFileDevice::NoError) return platform::Result::failure(content.errorString());
        actual = QString::fromLatin1(hash.result().toHex());
    }
    if (actual.compare(ExpectedSha256, Qt::CaseInsensitive) != 0)
        return platform::Result::failure(
            QStringLiteral("its SHA-256 is %1, the channel states %2").arg(actual, ExpectedSha256));
    return platform::Result::success();
}

void TInstaller::Verify(const QString &installerPath, const platform::ResultReceiver &done)
{
    m_checking = std::make_unique<QObject>();
    m_held = std::make_unique<platform::HeldFile>();
    m_heldPath = installerPath;
    const auto judged = [this, done](const platform::Result &verdict) {
        // Let go of a refused one: it is deleted, which Windows denies while it is held.
        if (!verdict.ok()) m_held.reset();
        done(verdict);
    };
    platform::Result verdict = m_held->open(installerPath);
    if (verdict.ok()) verdict = checkStatedDigest(m_held->contentPath());
    if (!verdict.ok()) {
        QMetaObject::invokeMethod(
            m_checking.get(), [judged, verdict] { judged(verdict); }, Qt::QueuedConnection);
        return;
    }
    platform::verifyInstaller(m_held->contentPath(), installerPath + QStringLiteral(".sig"), Trust, m_checking.get(),
                              judged);
}

void TInstaller::Install(const QString &installerPath, const QString &workingDirectory)
{
    // An earlier start is not this one's business any more.
    Process.reset();
    if (!QFileInfo::exists(installerPath)) {
        m_held.reset();
        complete(false, QStringLiteral("Installer not found: ") + installerPath);
        return;
    }
    if (m_held && m_heldPath == installerPath) return start(installerPath, workingDirectory);
    Verify(installerPath, [this, installerPath, workingDirectory](const platform::Result &verdict) {
        if (!verdict.ok()) return complete(false, refusal(installerPath, verdict.error));
        start(installerPath, workingDirectory);
    });
}

void TInstaller::start(const QString &installerPath, const QString &workingDirectory)
{
    // Checked and started is one and the same file: it is opened once, its content checked through
    // that opening, and its name must still lead to it when it starts.
    platform::Result verdict = FolderCheck ? FolderCheck() : platform::Result::success();
    if (verdict.ok()) verdict = m_held->sameAsPath();
    if (!verdict.ok()) {
        m_held.reset();
        complete(false, refusal(installerPath, verdict.error));
        return;
    }
    // Runnable by the user, writable by nobody else.
    QFile::setPermissions(installerPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (OnStart) OnStart(this);
    // Still held while it starts: nobody can change or replace it until it runs.
    platform::ProgramStart started = platform::openAsProgram(installerPath, workingDirectory, m_held.get());
    m_held.reset();
    if (!started.ok()) {
        complete(false, started.error);
        return;
    }
    Process = std::move(started.program);
    QObject::connect(Process.get(), &platform::StartedProgram::ended, Process.get(), [this] { complete(true, {}); });
}

void TInstaller::Stop()
{
    m_checking.reset();
    m_held.reset();
    Process.reset();
}

} // namespace fetchwick
