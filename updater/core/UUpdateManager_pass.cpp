// TUpdateManager at run time: the pass over the channels, the download and the hand-off.
#include "UUpdateManager.h"

#include "codesign.h"
#include "heldfile.h"
#include "inputtext.h"
#include "tempdir.h"
#include "updatertexts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

namespace fetchwick {

using inputtext::forLog;
using inputtext::jsonString;

void TUpdateManager::SetState(TUpdateState s)
{
    State = s;
    if (OnStateChange) OnStateChange(this, s);
}

void TUpdateManager::reportComposed(const std::function<QString(TextOf)> &compose)
{
    LogLine(QStringLiteral("[Manager] Error: ") + compose(&texts::english));
    SetState(usError);
    if (!OnError) return;
    // An error is always shown: now is the time to read the user's language.
    texts::useRequestedLanguage(LanguagesDir());
    OnError(this, compose(&texts::text));
}

void TUpdateManager::reportRefusal(const char *headlineId, const char *sentenceId, const QString &details)
{
    LogLine(QStringLiteral("[Manager] Refused: ") + details);
    reportComposed([&](TextOf text) -> QString { return text(headlineId) + text(sentenceId); });
}

void TUpdateManager::ReportError(const QString &message)
{
    reportComposed([&message](TextOf) { return message; });
}

void TUpdateManager::ReportError(const char *textId, const QString &detail)
{
    reportComposed([&](TextOf text) -> QString { return text(textId) + detail; });
}

QString TUpdateManager::TemporaryDirectory()
{
    const QString dir = platform::temporaryBase();
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

namespace {
const QString kRunFolderPrefix = QStringLiteral("fetchwick-");
constexpr qint64 kStaleRunFolderSeconds = qint64{24} * 60 * 60;
} // namespace

platform::PathResult TUpdateManager::RunDirectory()
{
    const auto made = [this] {
        platform::PathResult result;
        result.path = m_run.path() + QLatin1Char('/');
        return result;
    };
    if (m_run.isCreated()) return made();
    // Every file of a run lives in a folder of its own that no one else can enter or predict, so no
    // planted file or link is ever followed, and concurrent runs never meet. It is held for the whole
    // run, so another run's clean-up never takes it, however long the window stays open.
    const QString base = TemporaryDirectory();
    platform::removeStalePrivateDirectories(base, kRunFolderPrefix, kStaleRunFolderSeconds);
    if (const platform::Result created = m_run.create(base, kRunFolderPrefix); !created.ok())
        return {{QStringLiteral("cannot create a private folder in %1: %2").arg(base, created.error)}, {}};
    LogLine(QStringLiteral("[Manager] Run folder: ") + m_run.path() + QLatin1Char('/'));
    return made();
}

bool TUpdateManager::haveRunDirectory()
{
    const platform::PathResult run = RunDirectory();
    if (!run.ok()) ReportError(run.error);
    return run.ok();
}

platform::Result TUpdateManager::CheckRunDirectory() const { return m_run.check(); }

// Nothing is fetched into, checked in or started from a folder that is no longer the run's own.
bool TUpdateManager::runDirectoryIntact()
{
    const platform::Result intact = m_run.check();
    if (intact.ok()) return true;
    ReportError("fetchwick.stopped", intact.error);
    return false;
}

void TUpdateManager::EndRun()
{
    // A started installer may still read its own folder.
    if (m_installerStarted) m_run.release();
    else m_run.remove();
}

QString TUpdateManager::GetRemoteConfigPath(int index)
{
    const platform::PathResult run = RunDirectory();
    return run.ok() ? run.path + QStringLiteral("remote_config_%1.json").arg(index) : QString();
}

QString TUpdateManager::GetInstallerPath()
{
    QString name;
    if (CurrentChannel) name = CurrentChannel->FileName;
    if (name.isEmpty()) name = FileName;
    if (name.isEmpty()) name = QStringLiteral("installer.exe");
    // Only the last component: a remote name must not place the file anywhere else.
    const qsizetype cut = std::max(
        {name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char(':'))});
    name = name.mid(cut + 1);
    // Nor may it disguise what it is (a right-to-left override) or break lines where it is shown.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || !inputtext::isDisplaySafe(name)
        || name == platform::PrivateDirectory::lockFileName())
        name = QStringLiteral("installer.exe");
    const platform::PathResult run = RunDirectory();
    return run.ok() ? run.path + name : QString();
}

namespace {

// The "channels" element named channelName, else (unless signed) the first element when it is an
// object, else none.
QJsonObject channelElement(const QJsonObject &remote, const QString &channelName, bool signedChannel)
{
    const QJsonValue channels = remote.value(QStringLiteral("channels"));
    if (!channels.isArray()) return {};
    const QJsonArray array = channels.toArray();
    for (const QJsonValue element : array) {
        if (!element.isObject()) continue;
        QJsonObject o = element.toObject();
        const QJsonValue name = o.value(QStringLiteral("name"));
        if (name.isString() && name.toString() == channelName) return o;
    }
    // A file signed for one channel must not serve another one that it does not name.
    if (!signedChannel && !array.isEmpty() && array.first().isObject()) return array.first().toObject();
    return {};
}

bool namesChannel(const QJsonObject &remote, const QString &channelName)
{
    return !channelElement(remote, channelName, true).isEmpty();
}

// 64 hex digits, either case.
const QRegularExpression &sha256Pattern()
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return hex;
}

// A whole number from 0 up to 2^53 (what a JSON double holds exactly); -1 for anything else.
qint64 wholeNumber(const QJsonValue &v)
{
    const double d = v.toDouble(-1);
    return v.isDouble() && d >= 0 && d <= 9.0e15 && d == double(qint64(d)) ? qint64(d) : -1;
}

} // namespace

QString TUpdateManager::FindChannelValue(const QJsonObject &remote, const QString &channelName, const QString &key,
                                         bool signedChannel)
{
    return jsonString(channelElement(remote, channelName, signedChannel), key);
}

qint64 TUpdateManager::FindInstallerSize(const QJsonObject &remote, const QString &channelName, bool signedChannel)
{
    if (const qint64 size = wholeNumber(remote.value(QStringLiteral("size"))); size > 0) return size;
    const qint64 size = wholeNumber(channelElement(remote, channelName, signedChannel).value(QStringLiteral("size")));
    return std::max<qint64>(size, 0);
}

QString TUpdateManager::FindInstallerSha256(const QJsonObject &remote, const QString &channelName, bool signedChannel)
{
    QString stated = jsonString(remote, QStringLiteral("sha256"));
    if (stated.isEmpty())
        stated = jsonString(channelElement(remote, channelName, signedChannel), QStringLiteral("sha256"));
    stated = inputtext::trimmed(stated);
    return sha256Pattern().match(stated).hasMatch() ? stated.toLower() : stated;
}

void TUpdateManager::CheckForUpdates()
{
    SetState(usChecking);
    ChannelIndex = 0;
    CurrentChannel = nullptr;
    m_offerSigned = false;
    m_refusals.clear();
    ParseLocalConfig();
    if (Channels.empty()) {
        const QString configFile = GetConfigFilePath();
        reportComposed([&configFile](TextOf text) -> QString {
            return text("fetchwick.nochannels") + QStringLiteral("\r\n") + text("fetchwick.configfile") + configFile
                   + QStringLiteral("\r\n") + text("fetchwick.addchannel");
        });
        return;
    }
    if (!haveRunDirectory()) return;
    CheckNextChannel();
}

void TUpdateManager::CheckNextChannel()
{
    if (ChannelIndex >= static_cast<qint32>(Channels.size())) {
        // Nothing offered, but something was refused: the user learns why updates do not come.
        if (!m_refusals.isEmpty())
            reportRefusal("fetchwick.refused", "fetchwick.channelrefused", m_refusals.join(QStringLiteral("; ")));
        else SetState(usIdle);
        return;
    }
    if (Downloader->IsBusy()) return;
    const TUpdateChannel &channel = *Channels.at(ChannelIndex);
    if (!runDirectoryIntact()) return;
    LogLine(QStringLiteral("[Manager] Checking channel %1: %2").arg(QString::number(ChannelIndex), channel.CfgFile));
    const auto downloaded = [this](TDownloader *, bool ok, const QString &file, const QString &error) {
        remoteConfigDownloaded(ok, file, error);
    };
    // Where it can be checked, the signature comes in the same run: one process, one connection.
    if (CanVerifyInstaller()) {
        Downloader->DownloadWithSignature(channel.CfgFile, GetRemoteConfigPath(ChannelIndex), kMaxJsonFileSize,
                                          QLatin1String(kSignatureSuffix), kMaxSignatureBytes, downloaded);
        return;
    }
    Downloader->Download(channel.CfgFile, GetRemoteConfigPath(ChannelIndex), kMaxJsonFileSize, downloaded);
}

bool TUpdateManager::CanVerifyInstaller() const { return platform::canVerify(Installer->Trust); }

void TUpdateManager::remoteConfigDownloaded(bool success, const QString &filePath, const QString &error)
{
    m_channelSigned = false;
    if (!success) {
        LogLine(QStringLiteral("[Manager] Remote config download failed: ") + error);
        QFile::remove(filePath + QLatin1String(kSignatureSuffix));
        advance();
        return;
    }
    // Where nothing can be verified no signature is fetched: such a channel can only send the user to
    // a web page anyway.
    if (!CanVerifyInstaller()) return ProcessRemoteConfig(filePath);
    return channelSignatureDownloaded(Downloader->SignatureOk, filePath, Downloader->SignatureError);
}

void TUpdateManager::channelSignatureDownloaded(bool success, const QString &filePath, const QString &error)
{
    const QString signature = filePath + QLatin1String(kSignatureSuffix);
    // Checked through one opening, which must still be what the name leads to when it is read.
    auto held = std::make_shared<platform::HeldFile>();
    platform::Result opened =
        success ? held->open(filePath)
                : platform::Result::failure(QStringLiteral("no signature (") + error + QLatin1Char(')'));
    if (!opened.ok()) return channelSignatureJudged(filePath, *held, opened);
    platform::verifyDetachedData(
        held->contentPath(), signature, Installer->Trust, m_checking.get(),
        [this, filePath, held](const platform::Result &verdict) { channelSignatureJudged(filePath, *held, verdict); });
}

void TUpdateManager::channelSignatureJudged(const QString &filePath, const platform::HeldFile &held,
                                            platform::Result verdict)
{
    if (verdict.ok()) verdict = held.sameAsPath();
    QFile::remove(filePath + QLatin1String(kSignatureSuffix));
    m_channelSigned = verdict.ok();
    // An unsigned channel may still announce a version: the user is then sent to its web page.
    LogLine(QStringLiteral("[Manager] Channel %1 signature: ").arg(ChannelIndex)
            + (m_channelSigned
                   ? QStringLiteral("valid")
                   : QStringLiteral("not valid, it can only point to a web page: ") + forLog(verdict.error)));
    if (!runDirectoryIntact()) return;
    ProcessRemoteConfig(filePath);
}

void TUpdateManager::skipChannel(const QString &filePath, const QString &why)
{
    LogLine(QStringLiteral("[Manager] Channel %1 skipped: %2").arg(QString::number(ChannelIndex), why));
    QFile::remove(filePath);
    advance();
}

void TUpdateManager::refuseChannel(const QString &filePath, const QString &why)
{
    m_refusals << QStringLiteral("channel %1 (%2): %3")
                      .arg(QString::number(ChannelIndex), Channels.at(ChannelIndex)->Name, why);
    skipChannel(filePath, why);
}

QString TUpdateManager::signedChannelFault(const QJsonObject &remote) const
{
    const QString channel = Channels.at(ChannelIndex)->Name;
    const QString program = jsonString(remote, QStringLiteral("program_name"));
    if (program != ProgramName)
        return QStringLiteral("it is for the program \"%1\", not \"%2\"").arg(forLog(program), ProgramName);
    if (!namesChannel(remote, channel))
        return QStringLiteral("it has no element for the channel \"%1\"").arg(forLog(channel));
    if (!sha256Pattern().match(FindInstallerSha256(remote, channel, true)).hasMatch())
        return QStringLiteral("a signed channel must state its installer's sha256");
    if (FindInstallerSize(remote, channel, true) <= 0)
        return QStringLiteral("a signed channel must state its installer's size");
    const qint64 serial = wholeNumber(remote.value(QStringLiteral("serial")));
    if (serial < 0) return QStringLiteral("a signed channel must state its serial as a whole number");
    const RecalledMemory recalled = Memory.recall(channel);
    if (!recalled.ok()) return recalled.error;
    if (const qint64 known = recalled.memory.serial; serial < known)
        return QStringLiteral("rollback: its serial %1 is lower than %2, which was already accepted")
            .arg(QString::number(serial), QString::number(known));
    return {};
}

void TUpdateManager::advance()
{
    ++ChannelIndex;
    CheckNextChannel();
}

void TUpdateManager::ProcessRemoteConfig(const QString &filePath)
{
    if (!QFileInfo::exists(filePath)) return advance();
    const auto remote = LoadJSONFile(filePath);
    if (!remote) {
        LogLine(QStringLiteral("[Manager] Remote JSON load failed"));
        QFile::remove(filePath);
        return advance();
    }
    // A mirror cannot hold users on an old channel forever: past its date it counts for nothing. A
    // signed channel must say when it expires; one that says it in any other way is malformed.
    if (const QJsonValue expires = remote->value(QStringLiteral("expires"));
        m_channelSigned || !expires.isUndefined()) {
        if (!expires.isString())
            return refuseChannel(filePath, QStringLiteral("its expiry must be a date-time text at its root"));
        QDateTime at = QDateTime::fromString(inputtext::trimmed(expires.toString()), Qt::ISODate);
        if (at.isValid() && at.timeSpec() == Qt::LocalTime) at.setTimeSpec(Qt::UTC); // no offset: UTC
        if (!at.isValid())
            return refuseChannel(filePath, QStringLiteral("its expiry is no date: ") + forLog(expires.toString()));
        if (at < QDateTime::currentDateTimeUtc())
            return refuseChannel(filePath, QStringLiteral("it expired at ") + at.toUTC().toString(Qt::ISODate));
    }
    if (m_channelSigned) {
        if (const QString fault = signedChannelFault(*remote); !fault.isEmpty()) return refuseChannel(filePath, fault);
    }
    const QString versionText = jsonString(*remote, QStringLiteral("full_version"));
    const TVersionInfo remoteVersion = VersionParser->Parse(versionText);
    const QJsonValue channels = remote->value(QStringLiteral("channels"));
    const qsizetype count = channels.isArray() ? channels.toArray().size() : 0;
    LogLine(
        QStringLiteral("[Manager] Remote version: %1, channels: %2").arg(forLog(versionText), QString::number(count)));
    const bool newer = VersionParser->IsNewer(LocalVersion, remoteVersion);
    if (m_channelSigned) {
        const QString channel = Channels.at(ChannelIndex)->Name;
        const RecalledMemory recalled = Memory.recall(channel);
        if (!recalled.ok()) return refuseChannel(filePath, recalled.error);
        ChannelMemory memory = recalled.memory;
        // The local version may be stale (a setup that did not update it): what was installed last
        // counts too.
        if (newer && !memory.startedVersion.isEmpty()
            && VersionParser->IsNewer(remoteVersion, VersionParser->Parse(memory.startedVersion)))
            return refuseChannel(filePath, QStringLiteral("rollback: it offers %1, older than %2, which was already "
                                                          "installed")
                                               .arg(forLog(versionText), memory.startedVersion));
        memory.serial = std::max(memory.serial, wholeNumber(remote->value(QStringLiteral("serial"))));
        // Taken without being remembered, a lower serial could be taken next time.
        if (const platform::Result kept = Memory.remember(channel, memory); !kept.ok())
            return refuseChannel(filePath, QStringLiteral("its serial cannot be remembered: ") + kept.error);
    }
    if (!newer) {
        QFile::remove(filePath);
        return advance();
    }

    NewVersion = versionText;
    CurrentChannel = Channels.at(ChannelIndex).get();
    m_offerSigned = m_channelSigned;
    const bool signedChannel = m_channelSigned;
    const auto resolved = [&](const QString &key) {
        const QString value = jsonString(*remote, key);
        return value.isEmpty() ? FindChannelValue(*remote, CurrentChannel->Name, key, signedChannel) : value;
    };
    // Which processes are ended is the local configuration's choice: a channel (unsigned, perhaps
    // over plain http) may only name the same program.
    if (const QString v = resolved(QStringLiteral("taskkill")); !v.isEmpty() && v != TaskKill)
        LogLine(QStringLiteral("[Manager] Remote taskkill ignored (%1), the local one applies: %2")
                    .arg(forLog(v), TaskKill));
    if (const QString v = resolved(QStringLiteral("file_name")); !v.isEmpty()) FileName = v;
    else if (!CurrentChannel->FileName.isEmpty()) FileName = CurrentChannel->FileName;
    if (!inputtext::isDisplaySafe(FileName))
        LogLine(QStringLiteral("[Manager] file_name refused (control or bidirectional characters): ")
                + forLog(FileName));
    if (const QString v = resolved(QStringLiteral("download_link")); !v.isEmpty()) CurrentChannel->DownloadLink = v;
    InstallerSize = FindInstallerSize(*remote, CurrentChannel->Name, signedChannel);
    InstallerSha256 = FindInstallerSha256(*remote, CurrentChannel->Name, signedChannel);
    WebPage = resolved(QStringLiteral("web_page"));
    if (WebPage.isEmpty()) {
        const QString link = CurrentChannel->DownloadLink.isEmpty() ? DownloadLink : CurrentChannel->DownloadLink;
        WebPage = link.left(link.lastIndexOf(QLatin1Char('/')) + 1);
    }
    LogLine(QStringLiteral("[Manager] Resolved: taskkill=%1, file_name=%2, url=%3")
                .arg(TaskKill, forLog(FileName), forLog(CurrentChannel->DownloadLink)));
    QFile::remove(filePath);
    SetState(usUpdateAvailable);
    if (OnUpdateAvailable) OnUpdateAvailable(this, NewVersion);
}

void TUpdateManager::StartDownload()
{
    if (State != usUpdateAvailable) {
        ReportError("fetchwick.noupdate", {});
        return;
    }
    if (!CanVerifyInstaller()) {
        ReportError("fetchwick.nokeyring", Installer->Trust.keyring);
        return;
    }
    // Only a signed channel binds the installer to a version: nothing else is downloaded.
    if (!m_offerSigned) {
        ReportError("fetchwick.refused", QStringLiteral("the channel that offers it is not signed"));
        return;
    }
    SetState(usDownloading);
    QString url = CurrentChannel ? CurrentChannel->DownloadLink : QString();
    if (url.isEmpty()) url = DownloadLink;
    if (url.isEmpty()) {
        ReportError("fetchwick.nolink", {});
        return;
    }
    if (!haveRunDirectory() || !runDirectoryIntact()) return;
    LogLine(QStringLiteral("[Manager] Downloading from: ") + forLog(url));
    Downloader->OnProgress = [this](qint64 received) {
        if (OnDownloadProgress) OnDownloadProgress(this, received, InstallerSize);
    };
    // An installer may take long on a slow line: it ends when it stalls, not after a fixed time.
    Downloader->Download(
        url, GetInstallerPath(), InstallerSize,
        [this](TDownloader *, bool ok, const QString &path, const QString &error) {
            Downloader->OnProgress = nullptr;
            installerDownloaded(ok, path, error);
        },
        TDownloader::Patience::WhileItFlows);
}

void TUpdateManager::discardInstaller()
{
    const QString path = GetInstallerPath();
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".sig"));
}

void TUpdateManager::installerDownloaded(bool success, const QString &filePath, const QString &error)
{
    if (!success) {
        discardInstaller();
        ReportError("fetchwick.downloadfailed", error);
        return;
    }
    // The installer's signature lies beside it under the same name plus ".sig"; without a valid one
    // nothing is started. Where it is inside the installer there is nothing more to fetch.
    if (!runDirectoryIntact()) {
        discardInstaller();
        return;
    }
    Installer->ArrivedSha256 = Downloader->ReceivedSha256();
    Installer->ArrivedSize = Downloader->ReceivedBytes();
    if (!platform::installersSignedApart()) return signatureDownloaded(true, {});
    Downloader->Download(
        Downloader->URL + QStringLiteral(".sig"), filePath + QStringLiteral(".sig"), kMaxSignatureBytes,
        [this](TDownloader *, bool ok, const QString &, const QString &err) { signatureDownloaded(ok, err); });
}

void TUpdateManager::signatureDownloaded(bool success, const QString &error)
{
    // Without a signature the installer is refused like one with a bad signature: the installer runner
    // finds none and says so.
    if (!success) {
        LogLine(QStringLiteral("[Manager] Signature download failed: ") + error);
        QFile::remove(GetInstallerPath() + QStringLiteral(".sig"));
    }
    SetState(usDownloaded);
    if (OnDownloadComplete) OnDownloadComplete(this, GetInstallerPath());
    StartInstall();
}

void TUpdateManager::StartInstall()
{
    if (State != usDownloaded) {
        ReportError("fetchwick.noinstaller", {});
        return;
    }
    SetState(usInstalling);
    if (!runDirectoryIntact()) {
        discardInstaller();
        return;
    }
    // The program is stopped only once the installer is known good: a refusal leaves it running.
    const QString installer = GetInstallerPath();
    Installer->ExpectedSize = InstallerSize;
    Installer->ExpectedSha256 = InstallerSha256;
    Installer->Verify(installer,
                      [this, installer](const platform::Result &verdict) { installerVerified(installer, verdict); });
}

void TUpdateManager::installerVerified(const QString &installer, const platform::Result &verdict)
{
    if (!verdict.ok()) {
        m_installerStarted = false;
        discardInstaller();
        reportRefusal("fetchwick.installfailed", "fetchwick.installerrefused",
                      TInstaller::refusal(installer, verdict.error));
        return;
    }
    if (TaskKill.isEmpty()) return installerMayStart(installer);
    LogLine(QStringLiteral("[Manager] Installer verified, stopping: ") + TaskKill);
    Installer->KillProcess(TaskKill, [this, installer](const platform::Result &stopped) {
        if (!stopped.ok()) {
            discardInstaller();
            ReportError("fetchwick.stopped", stopped.error);
            return;
        }
        installerMayStart(installer);
    });
}

void TUpdateManager::installerMayStart(const QString &installer)
{
    Installer->Install(installer, m_run.path() + QLatin1Char('/'));
    // It runs (a failed start has been reported by now): a later offer of anything older is a rollback.
    if (m_installerStarted && CurrentChannel) {
        ChannelMemory memory = Memory.recall(CurrentChannel->Name).memory;
        memory.startedVersion = NewVersion;
        if (const platform::Result kept = Memory.remember(CurrentChannel->Name, memory); !kept.ok())
            LogLine(QStringLiteral("[Manager] Cannot remember the started version: ") + kept.error);
    }
}

void TUpdateManager::installerStarting(TInstaller *)
{
    m_installerStarted = true;
    if (OnInstallStarted) OnInstallStarted(this);
}

void TUpdateManager::installerFinished(TInstaller *, bool success, const QString &message)
{
    if (success) {
        SetState(usInstalled);
        return;
    }
    // Refused or not startable: nothing of it may be run later.
    m_installerStarted = false;
    discardInstaller();
    ReportError("fetchwick.installfailed", message);
}

} // namespace fetchwick
