#pragma once

#include "channelmemory.h"
#include "downloader.h"
#include "installer.h"
#include "localconfig.h"
#include "tempdir.h"
#include "updatelog.h"
#include "updaterservices.h"
#include "versionparser.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QJsonArray;

namespace fetchwick {

class TUpdateChannel
{
public:
    QString Name;
    QString FileName;
    QString CfgFile;
    QString DownloadLink;
};

enum TUpdateState {
    usIdle,
    usChecking,
    usUpdateAvailable,
    usDownloading,
    usDownloaded,
    usInstalling,
    usInstalled,
    usError
};

// The updater's central object: settles which program it serves and where its files live, then
// checks the update channels, downloads the installer and hands it over.
class TUpdateManager
{
public:
    explicit TUpdateManager(const UpdaterServices &services, const QString &programName = {},
                            const QString &templatePath = {});
    ~TUpdateManager();

    QString ProgramName;
    QString ExeDir;
    QString ConfigDir;
    QString FullVersion;
    QString TaskKill;
    QString FileName;
    QString ConfigFileName;
    QString TemplatePath;
    QString DownloadLink;
    qint32 ShortVersion = 0;
    std::vector<std::unique_ptr<TUpdateChannel>> Channels;
    TVersionInfo LocalVersion;
    TUpdateState State = usIdle;
    QString NewVersion;
    TUpdateChannel *CurrentChannel = nullptr;
    std::unique_ptr<TVersionParser> VersionParser;
    std::unique_ptr<TDownloader> Downloader;
    std::unique_ptr<TInstaller> Installer;
    qint32 ChannelIndex = 0;

    std::function<void(TUpdateManager *, TUpdateState)> OnStateChange;
    std::function<void(TUpdateManager *, const QString &)> OnError;
    std::function<void(TUpdateManager *, const QString &)> OnUpdateAvailable;
    std::function<void(TUpdateManager *, const QString &)> OnDownloadComplete;
    // The installer's bytes so far, and its size where the channel states one (else 0).
    std::function<void(TUpdateManager *, qint64 received, qint64 total)> OnDownloadProgress;
    std::function<void(TUpdateManager *)> OnInstallStarted;

    QString GetConfigFileName() const { return ConfigFileName; }
    QString GetConfigFilePath() const;
    QString GetLegacyFilePath() const;
    static void LogLine(const QString &text);
    // The local side lives in localconfig; these keep the manager's own names for it.
    static std::optional<QJsonObject> LoadJSONFile(const QString &path) { return localconfig::loadJsonFile(path); }
    static bool IsAbsolutePath(const QString &path) { return localconfig::isAbsolutePath(path); }
    static QString ExpandEnvVars(const QString &text) { return localconfig::expandEnvVars(text); }
    static QString ProgramStem(const QString &name) { return localconfig::programStem(name); }
    static QString NameFromExecutable(const QString &exeFileName)
    {
        return localconfig::nameFromExecutable(exeFileName);
    }
    static bool HasChannels(const QString &path) { return localconfig::hasChannels(path); }
    static std::optional<QJsonArray> GetChannelsArray(const std::optional<QJsonObject> &root)
    {
        return localconfig::channelsArray(root);
    }
    static QString ChannelNameFromURL(const QString &url) { return localconfig::channelNameFromUrl(url); }
    bool MigrateLegacyConfig(const QString &legacyPath, const QString &configPath)
    {
        return localconfig::migrateLegacy(legacyPath, configPath);
    }
    bool CreateSkeletonConfig() { return localconfig::createSkeleton(GetConfigFilePath(), ProgramName); }

    void EnsureLocalConfig();
    // Reads the local configuration: its versions and names now, its channels for ParseLocalConfig.
    void LoadLocalConfig();
    // The channels of the configuration LoadLocalConfig read (read here if it has not been).
    void ParseLocalConfig();

    void CheckForUpdates();
    void StartDownload();
    void StartInstall();
    void SetState(TUpdateState s);
    void ReportError(const QString &message);
    // A headline from the text table and what the system said: the user reads it in their language,
    // the log in English.
    void ReportError(const char *textId, const QString &detail);
    // The catalogues beside the program.
    QString LanguagesDir() const { return ExeDir + QStringLiteral("/languages"); }
    // The system's temporary folder, with a trailing delimiter.
    static QString TemporaryDirectory();
    // This run's private folder inside it, created on first use, with a trailing delimiter.
    platform::PathResult RunDirectory();
    // The run's folder is still the one made for it and private, or why not.
    platform::Result CheckRunDirectory() const;
    // Removes the run's folder, unless an installer was started from it.
    void EndRun();
    // Names in the run's folder; empty when the folder cannot be made.
    QString GetRemoteConfigPath(int index);
    QString GetInstallerPath();
    void ProcessRemoteConfig(const QString &filePath);
    static constexpr qint64 kMaxJsonFileSize = localconfig::kMaxJsonBytes;
    // A detached signature is a few hundred bytes; more is refused.
    static constexpr qint64 kMaxSignatureBytes = qint64{64} * 1024;
    // A signed channel has no first-element fallback: only the element that names it counts.
    static QString FindChannelValue(const QJsonObject &remote, const QString &channelName, const QString &key,
                                    bool signedChannel = false);
    // The installer's size in bytes as the channel states it ("size", at the root or in the
    // channel's element); 0 when it states none or no whole positive number.
    static qint64 FindInstallerSize(const QJsonObject &remote, const QString &channelName, bool signedChannel = false);
    // The installer's SHA-256 as the channel states it ("sha256", at the root or in the channel's
    // element), lower-case hex; empty when it states none. Anything but 64 hex digits is returned as
    // it stands, so that it matches no file.
    static QString FindInstallerSha256(const QJsonObject &remote, const QString &channelName,
                                       bool signedChannel = false);
    // The stated size of the offered installer: its download is cut off past it, and the file must
    // have exactly that size.
    qint64 InstallerSize = 0;
    // The stated SHA-256 of the offered installer, which the file must have.
    QString InstallerSha256;
    // Where a user can fetch the offered version by hand: the channel's "web_page", else the folder
    // of its download link.
    QString WebPage;
    // Installers can be checked on this system (a keyring; on Windows a pinned publisher); without
    // that, nothing is downloaded or stopped.
    bool CanVerifyInstaller() const;
    // The offer came from a channel whose signature verified and that passed every check of a signed
    // channel, and its installer can be checked here: only such an offer is downloaded. Otherwise the
    // window offers WebPage instead.
    bool CanInstallOffer() const { return m_offerSigned && CanVerifyInstaller(); }
    // A channel's signature lies at its address plus this.
    static constexpr const char *kSignatureSuffix = ".sig";
    // What fetchwick remembers of each channel of this program (serials, started versions).
    ChannelMemoryFile Memory;

private:
    // A text of the table by identifier: texts::english for the log, texts::text for the user.
    using TextOf = QString (*)(const char *);
    // compose builds the message once with each.
    void reportComposed(const std::function<QString(TextOf)> &compose);
    // A refusal whose reasons are the system's or a channel's words: they go to the log, the user
    // reads headline and sentence in their language.
    void reportRefusal(const char *headlineId, const char *sentenceId, const QString &details);
    QString allUsersConfigDir() const;
    QString perUserConfigDir() const;
    QString applicationFolderName() const;

    void CheckNextChannel();
    void discardInstaller();
    void advance();
    void remoteConfigDownloaded(bool success, const QString &filePath, const QString &error);
    void channelSignatureDownloaded(bool success, const QString &filePath, const QString &error);
    void channelSignatureJudged(const QString &filePath, const platform::HeldFile &held, platform::Result verdict);
    void installerVerified(const QString &installer, const platform::Result &verdict);
    void installerMayStart(const QString &installer);
    // Skips the channel being checked: its file goes, the next channel follows.
    void skipChannel(const QString &filePath, const QString &why);
    // The same for a channel that breaks a rule of updates (rollback, expired, malformed): the
    // reason is kept, and shown if no channel offers an update.
    void refuseChannel(const QString &filePath, const QString &why);
    // Why a channel with a valid signature may not offer anything; empty when it may.
    QString signedChannelFault(const QJsonObject &remote) const;
    // Publishers and keys from the local configuration (else the one shipped beside the program).
    void readTrust();
    void installerDownloaded(bool success, const QString &filePath, const QString &error);
    // Makes the run's folder if need be; false (and reported) when it cannot be made.
    bool haveRunDirectory();
    void signatureDownloaded(bool success, const QString &error);
    void installerStarting(TInstaller *);
    void installerFinished(TInstaller *, bool success, const QString &message);
    bool runDirectoryIntact();

    QString m_exePath;
    // Whether the channel being checked carried a valid signature.
    bool m_channelSigned = false;
    // Whether the offer came from a signed channel that passed every check.
    bool m_offerSigned = false;
    // Why channels of this pass were refused.
    QStringList m_refusals;
    std::unique_ptr<updatelog::Destination> m_log;
    std::optional<QJsonObject> m_localConfig;
    platform::PrivateDirectory m_run;
    bool m_installerStarted = false;
    // What a pending signature check reports to: gone with this manager.
    std::unique_ptr<QObject> m_checking = std::make_unique<QObject>();
};

} // namespace fetchwick
