#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "codesign.h"
#include "result.h"

class QObject;

namespace platform {
class HeldFile;
class StartedProgram;
} // namespace platform

namespace fetchwick {

// Stops the program being updated and starts its verified installer.
class TInstaller
{
public:
    using CompleteEvent = std::function<void(TInstaller *sender, bool success, const QString &message)>;
    using StartEvent = std::function<void(TInstaller *sender)>;

    TInstaller();
    ~TInstaller();

    std::unique_ptr<platform::StartedProgram> Process;
    CompleteEvent OnComplete;
    StartEvent OnStart;
    // Who may sign an installer.
    platform::SignerTrust Trust;
    // Asked right before the start: the folder the installer lies in is still the one it was
    // downloaded and checked in.
    std::function<platform::Result()> FolderCheck;

    // What the channel states of the installer; checked before its signature. 0 / empty: not stated.
    qint64 ExpectedSize = 0;
    QString ExpectedSha256;
    // The SHA-256 of the bytes as they arrived, and how many, where the download hashed them: the
    // file is then not read again for it.
    QString ArrivedSha256;
    qint64 ArrivedSize = -1;

    // Ends every process of this user with exactly that executable name; done hears once they are
    // gone (dropped with a later Verify or Stop, like a verdict).
    void KillProcess(const QString &imageName, platform::ResultReceiver done);
    // Opens the installer and keeps it open, then checks the stated size and SHA-256 and the
    // signature through that opening; done gets the verdict from the event loop. Nothing may be
    // stopped before it has succeeded. A later Verify or Stop drops a verdict still to come.
    void Verify(const QString &installerPath, const platform::ResultReceiver &done);
    // Starts the installer Verify held (verifying it first if it has not been), once its folder and
    // its name still lead to what was checked. OnStart comes right before the start, so a start that
    // fails raises OnStart and then OnComplete (false).
    void Install(const QString &installerPath, const QString &workingDirectory);
    // How a refusal of the installer is reported.
    static QString refusal(const QString &installerPath, const QString &why);
    void Stop();

private:
    void complete(bool success, const QString &message);
    void start(const QString &installerPath, const QString &workingDirectory);
    platform::Result checkStatedDigest(const QString &contentPath) const;

    // The checked installer, held open until it has started, so that what starts is what was checked.
    std::unique_ptr<platform::HeldFile> m_held;
    QString m_heldPath;
    // What a pending verdict or stop is delivered to: gone with a later Verify, Stop or this installer.
    std::unique_ptr<QObject> m_checking;
};

} // namespace fetchwick
