/*
 * Sets up the update manager and reads its configuration. The constructor settles the paths, the
 * log and the program's name, then creates the parser, downloader and installer, and last finds or
 * creates the local configuration and loads it. LoadLocalConfig reads the installed version and
 * ParseLocalConfig the channels; both also refresh the certificate pins handed to the installer.
 * The steps depend on their order, since file names come from the program's name and loading uses
 * the objects made before it.
 */
#include "UUpdateManager.h"

#include "appdirs.h"
#include "inputtext.h"
#include "updatelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace fetchwick {

using inputtext::jsonString;
using inputtext::trimmed;

using localconfig::withDelimiter;

void TUpdateManager::LogLine(const QString &text) { updatelog::LogLine(text); }

TUpdateManager::TUpdateManager(const UpdaterServices &services, const QString &programName, const QString &templatePath)
{
    m_exePath = services.executablePath;
    ExeDir = QFileInfo(m_exePath).absolutePath();
    TemplatePath = templatePath;
    // A relative template is taken from the program's folder, not from the working directory:
    // "default.json" with the program in /opt/tool becomes /opt/tool/default.json.
    if (!TemplatePath.isEmpty() && !IsAbsolutePath(TemplatePath))
        TemplatePath = ExeDir + QLatin1Char('/') + TemplatePath;

    // The log is set first, so the bootstrap search and its loading reach it too.
    QString logFile = services.logFile;
    // A log file named by the services wins. Otherwise the log goes to the all-users folder, whose
    // name needs m_exePath and ExeDir, so those are set above.
    if (logFile.isEmpty()) {
        QString logDir = allUsersConfigDir();
        if (logDir.isEmpty()) logDir = ExeDir;
        QDir().mkpath(logDir);
        logFile = withDelimiter(logDir) + QStringLiteral("update.log");
    }
    m_log = std::make_unique<updatelog::Destination>(logFile);

    const QString bootstrapPath = localconfig::bootstrapSearch(ExeDir, programName);
    std::optional<QJsonObject> bootstrap;
    if (!bootstrapPath.isEmpty()) bootstrap = LoadJSONFile(bootstrapPath);

    // The first name that is not empty counts: the caller's, the bootstrap's program_name, one
    // derived from the executable, then "application". Its stem also names the configuration,
    // state and legacy files, so a changed name makes the manager look for other files.
    ProgramName = programName;
    if (ProgramName.isEmpty() && bootstrap)
        ProgramName = trimmed(jsonString(*bootstrap, QStringLiteral("program_name")));
    if (ProgramName.isEmpty()) ProgramName = NameFromExecutable(QFileInfo(m_exePath).fileName());
    if (ProgramName.isEmpty()) ProgramName = QStringLiteral("application");
    ConfigFileName = ProgramStem(ProgramName) + QStringLiteral("_config.json");

    LogLine(QStringLiteral("[Manager] === TUpdateManager.Create ==="));
    LogLine(QStringLiteral("[Manager] Bootstrap: ")
            + (bootstrapPath.isEmpty() ? QStringLiteral("(none)") : bootstrapPath));
    LogLine(QStringLiteral("[Manager] Program: ") + ProgramName);
    LogLine(QStringLiteral("[Manager] Exe dir: ") + ExeDir);
    LogLine(QStringLiteral("[Manager] Template: ")
            + (TemplatePath.isEmpty() ? QStringLiteral("(none)") : TemplatePath));

    ConfigDir = localconfig::configDirectory(bootstrap, ExeDir, allUsersConfigDir());
    QDir().mkpath(ConfigDir);
    LogLine(QStringLiteral("[Manager] Config dir: ") + ConfigDir);
    LogLine(QStringLiteral("[Manager] Config file: ") + GetConfigFilePath());

    State = usIdle;
    VersionParser = std::make_unique<TVersionParser>();
    Downloader = std::make_unique<TDownloader>();
    Installer = std::make_unique<TInstaller>();
    // The keyring is looked for beside the program, not in ConfigDir, as are the pins that
    // readTrust prefers.
    Installer->Trust.keyring = ExeDir + QStringLiteral("/fetchwick_keyring.gpg");
    Memory = ChannelMemoryFile(withDelimiter(ConfigDir) + ProgramStem(ProgramName) + QStringLiteral("_state.json"));
    Installer->FolderCheck = [this] { return m_run.check(); };
    Installer->OnComplete = [this](TInstaller *s, bool ok, const QString &m) { installerFinished(s, ok, m); };
    Installer->OnStart = [this](TInstaller *s) { installerStarting(s); };

    // VersionParser and Installer must exist by now: loading parses the version and, through
    // readTrust, writes into Installer->Trust. Ensuring comes first so that there is normally a
    // file to load.
    EnsureLocalConfig();
    LoadLocalConfig();
    SetState(usIdle);
}

// Both are stopped while the members their callbacks reach through this still exist. Deleting a
// manager therefore also stops its installer, which is why the window leaves its manager
// undeleted.
TUpdateManager::~TUpdateManager()
{
    if (Downloader) Downloader->Stop();
    if (Installer) Installer->Stop();
}

// Only the last suffix is dropped: "tool.v2.exe" gives "tool.v2".
QString TUpdateManager::applicationFolderName() const { return QFileInfo(m_exePath).completeBaseName(); }

// The result ends with a separator in both branches, and so does perUserConfigDir's;
// EnsureLocalConfig appends a file name to the latter directly. With base /srv/data and the
// executable fetchwick it is /srv/data/fetchwick/.
QString TUpdateManager::allUsersConfigDir() const
{
    const QString base = platform::commonAppDataDir();
    if (base.isEmpty()) return withDelimiter(ExeDir);
    return base + QLatin1Char('/') + applicationFolderName() + QLatin1Char('/');
}

QString TUpdateManager::perUserConfigDir() const
{
    const QString base = platform::localAppDataDir();
    if (base.isEmpty()) return withDelimiter(ExeDir);
    return base + QLatin1Char('/') + applicationFolderName() + QLatin1Char('/');
}

QString TUpdateManager::GetConfigFilePath() const { return withDelimiter(ConfigDir) + ConfigFileName; }

// The legacy file lies beside the program, not in ConfigDir. With an empty stem it is
// application_version.txt.
QString TUpdateManager::GetLegacyFilePath() const
{
    QString stem = ProgramStem(ProgramName);
    if (stem.isEmpty()) stem = QStringLiteral("application");
    return ExeDir + QLatin1Char('/') + stem + QStringLiteral("_version.txt");
}

// Tries the sources in order of preference: the configuration itself, the legacy file, its backup,
// the template, copies in other folders, and last an empty skeleton. An existing configuration
// ends the search untouched. A legacy file ends it even if its conversion fails: a template copied
// instead would count as existing at the next start, and the legacy settings would not be tried
// again.
void TUpdateManager::EnsureLocalConfig()
{
    const QString configPath = GetConfigFilePath();
    if (QFileInfo::exists(configPath)) {
        LogLine(QStringLiteral("[Manager] Config already exists: ") + configPath);
        return;
    }
    const QString legacy = GetLegacyFilePath();
    if (QFileInfo::exists(legacy)) {
        LogLine(QStringLiteral("[Manager] Migrating from legacy .txt: ") + legacy);
        // A failed conversion keeps the legacy file under its name for the next start.
        if (MigrateLegacyConfig(legacy, configPath) && !QFile::rename(legacy, legacy + QStringLiteral(".bak")))
            LogLine(QStringLiteral("[Manager] Rename to .bak failed"));
        return;
    }
    // An earlier migration leaves this backup. If the configuration has since gone, it is rebuilt
    // from here, and the backup keeps its name.
    const QString backup = legacy + QStringLiteral(".bak");
    if (QFileInfo::exists(backup)) {
        LogLine(QStringLiteral("[Manager] Migrating from .txt.bak: ") + backup);
        MigrateLegacyConfig(backup, configPath);
        return;
    }
    if (!TemplatePath.isEmpty() && QFileInfo::exists(TemplatePath)) {
        LogLine(QStringLiteral("[Manager] Copying config from template: ") + TemplatePath);
        if (localconfig::copyConfig(TemplatePath, configPath)) {
            LogLine(QStringLiteral("[Manager] Template copy succeeded"));
            return;
        }
        LogLine(QStringLiteral("[Manager] Template copy failed"));
    }
    const QStringList candidates = {perUserConfigDir() + ConfigFileName, ExeDir + QLatin1Char('/') + ConfigFileName};
    for (const QString &candidate : candidates) {
        // ConfigDir may be one of these folders. The candidate is then the very file found missing
        // above, and copying it onto itself is pointless.
        if (candidate.compare(configPath, Qt::CaseInsensitive) == 0 || !QFileInfo::exists(candidate)) continue;
        // A copy without channels would satisfy the existence test at the next start and so keep a
        // later, fuller source from being used.
        if (!HasChannels(candidate)) {
            LogLine(QStringLiteral("[Manager] Skipping empty config: ") + candidate);
            continue;
        }
        LogLine(QStringLiteral("[Manager] Copying non-empty config from: ") + candidate);
        if (localconfig::copyConfig(candidate, configPath)) {
            LogLine(QStringLiteral("[Manager] Copy succeeded"));
            return;
        }
        LogLine(QStringLiteral("[Manager] Copy failed, will try next fallback"));
    }
    LogLine(QStringLiteral("[Manager] WARNING: No config found, creating empty skeleton at ") + configPath);
    CreateSkeletonConfig();
}

void TUpdateManager::LoadLocalConfig()
{
    // On failure the version members keep the values they had.
    m_localConfig = LoadJSONFile(GetConfigFilePath());
    const auto &root = m_localConfig;
    if (!root) {
        LogLine(QStringLiteral("[Manager] Could not load local config, using defaults"));
        return;
    }
    const QJsonValue shortVersion = root->value(QStringLiteral("short_version"));
    // A number is rounded, so 7.6 becomes 8; text such as "7", or a missing value, counts as 0.
    ShortVersion = shortVersion.isDouble() ? static_cast<qint32>(qRound64(shortVersion.toDouble())) : 0;
    FullVersion = jsonString(*root, QStringLiteral("full_version"), QStringLiteral("1.0.0.0"));
    TaskKill = jsonString(*root, QStringLiteral("taskkill"));
    FileName = jsonString(*root, QStringLiteral("file_name"));
    DownloadLink = jsonString(*root, QStringLiteral("download_link"));
    LocalVersion = VersionParser->Parse(FullVersion);
    LogLine(QStringLiteral("[Manager] Local version: %1 (%2)").arg(FullVersion, QString::number(ShortVersion)));
    readTrust();
}

namespace {

// "signer_sha256": one hex text or an array of them.
QStringList certificatePins(const std::optional<QJsonObject> &root)
{
    if (!root) return {};
    const QJsonValue value = root->value(QStringLiteral("signer_sha256"));
    // A single value is wrapped so that both forms take the same loop. A missing key or an item
    // that is not text yields an empty string, which the length test drops. A fingerprint written
    // as 32 pairs with colons has 95 characters and 64 once the 31 colons are removed.
    const QJsonArray items = value.isArray() ? value.toArray() : QJsonArray{value};
    QStringList pins;
    for (const QJsonValue item : items) {
        const QString pin = trimmed(item.toString()).toLower().remove(QLatin1Char(':'));
        if (pin.size() == 64) pins << pin;
    }
    return pins;
}

} // namespace

void TUpdateManager::readTrust()
{
    // The publisher the installer named, beside the program, wins: a configuration in a folder that
    // is easier to write never adds a pin to it nor replaces it. Only where the installed one names
    // none does the local configuration's count.
    QStringList pins = certificatePins(LoadJSONFile(ExeDir + QLatin1Char('/') + ConfigFileName));
    if (pins.isEmpty()) pins = certificatePins(m_localConfig);
    // Assigned even when empty, so pins from an earlier reading do not linger.
    Installer->Trust.certificateSha256 = pins;
}

// Rebuilds the channel list and the pins from the file. The installed version is not read again
// here; that is LoadLocalConfig's part.
void TUpdateManager::ParseLocalConfig()
{
    // Cleared before loading, so a failed load leaves no channels rather than old ones. The
    // pointer goes first, as Channels owns its entries and destroys them.
    CurrentChannel = nullptr;
    Channels.clear();
    // Read again at every check: a channel changed meanwhile counts from the next check on.
    m_localConfig = LoadJSONFile(GetConfigFilePath());
    // Done before the test for a failed load, because the pins may come from the configuration
    // beside the program.
    readTrust();
    const auto &root = m_localConfig;
    if (!root) {
        LogLine(QStringLiteral("[Manager] ParseLocalConfig: config load failed"));
        return;
    }
    const auto array = GetChannelsArray(root);
    if (!array) {
        LogLine(QStringLiteral("[Manager] ParseLocalConfig: no channels array"));
        return;
    }
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        if (!element.isObject()) continue;
        const QJsonObject o = element.toObject();
        auto channel = std::make_unique<TUpdateChannel>();
        channel->CfgFile = jsonString(o, QStringLiteral("cfg_file"));
        // A channel without cfg_file is skipped, while a missing name is made up from that address
        // below.
        if (channel->CfgFile.isEmpty()) continue;
        channel->Name = jsonString(o, QStringLiteral("name"));
        channel->DownloadLink = jsonString(o, QStringLiteral("download_link"));
        channel->FileName = jsonString(o, QStringLiteral("file_name"));
        if (channel->Name.isEmpty()) channel->Name = ChannelNameFromURL(channel->CfgFile);
        // The number logged is the position in the file's array, skipped entries included: if
        // entry 0 has no cfg_file, the next is logged as channel 1 but stored first in Channels.
        LogLine(
            QStringLiteral("[Manager] Channel %1: %2 -> %3").arg(QString::number(i), channel->Name, channel->CfgFile));
        Channels.push_back(std::move(channel));
    }
    if (Channels.empty()) LogLine(QStringLiteral("[Manager] WARNING: ParseLocalConfig loaded 0 channels"));
}

} // namespace fetchwick
