#include "UUpdateManager.h"

#include "appdirs.h"
#include "atomicfile.h"
#include "jsonwriter.h"
#include "textrules.h"
#include "updatelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace fetchwick {

using textrules::jsonString;
using textrules::trimmed;

namespace {

QString withDelimiter(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')) ? dir : dir + QLatin1Char('/');
}

std::optional<qint32> wholeNumber(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint32 value = text.toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

void TUpdateManager::LogLine(const QString &text) { updatelog::LogLine(text); }

TUpdateManager::TUpdateManager(const Services &services, const QString &programName, const QString &templatePath)
{
    m_exePath = services.executablePath;
    ExeDir = QFileInfo(m_exePath).absolutePath();
    TemplatePath = templatePath;
    if (!TemplatePath.isEmpty() && !IsAbsolutePath(TemplatePath))
        TemplatePath = ExeDir + QLatin1Char('/') + TemplatePath;

    // The log is set first, so the bootstrap search and its loading reach it too.
    QString logFile = services.logFile;
    if (logFile.isEmpty()) {
        QString logDir = allUsersConfigDir();
        if (logDir.isEmpty()) logDir = ExeDir;
        QDir().mkpath(logDir);
        logFile = withDelimiter(logDir) + QStringLiteral("update.log");
    }
    m_log = std::make_unique<updatelog::Destination>(logFile);

    const QString bootstrapPath = bootstrapSearch(programName);
    std::optional<QJsonObject> bootstrap;
    if (!bootstrapPath.isEmpty()) bootstrap = LoadJSONFile(bootstrapPath);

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

    ConfigDir = configDirectory(bootstrap);
    QDir().mkpath(ConfigDir);
    LogLine(QStringLiteral("[Manager] Config dir: ") + ConfigDir);
    LogLine(QStringLiteral("[Manager] Config file: ") + GetConfigFilePath());

    State = usIdle;
    VersionParser = std::make_unique<TVersionParser>();
    Downloader = std::make_unique<TDownloader>();
    Installer = std::make_unique<TInstaller>();
    Installer->KeyringPath = ExeDir + QStringLiteral("/fetchwick_keyring.gpg");
    Installer->FolderCheck = [this] { return m_run.check(); };
    Installer->OnComplete = [this](TInstaller *s, bool ok, const QString &m) { installerFinished(s, ok, m); };
    Installer->OnStart = [this](TInstaller *s) { installerStarting(s); };

    EnsureLocalConfig();
    LoadLocalConfig();
    SetState(usIdle);
}

TUpdateManager::~TUpdateManager()
{
    if (Downloader) Downloader->Stop();
    if (Installer) Installer->Stop();
}

QString TUpdateManager::applicationFolderName() const { return QFileInfo(m_exePath).completeBaseName(); }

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

QString TUpdateManager::ProgramStem(const QString &name)
{
    QString stem;
    for (QChar c : name) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) stem += QChar(c.unicode() + 32);
        else if (c == QLatin1Char(' ')) stem += QLatin1Char('_');
        else stem += c;
    }
    return stem;
}

QString TUpdateManager::NameFromExecutable(const QString &exeFileName)
{
    QString name = QFileInfo(exeFileName).completeBaseName();
    for (const char *part : {"_fetchwick", "_updater", "_update", "_check"})
        name.remove(QLatin1String(part), Qt::CaseInsensitive);
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return trimmed(name);
}

bool TUpdateManager::IsAbsolutePath(const QString &path)
{
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':')) return true;
    return !path.isEmpty() && (path.at(0) == QLatin1Char('\\') || path.at(0) == QLatin1Char('/'));
}

QString TUpdateManager::ExpandEnvVars(const QString &text)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto lookup = [&env](const QString &name) -> QString {
        const QString exact = env.value(name);
        if (!exact.isEmpty()) return exact;
        const QStringList keys = env.keys();
        for (const QString &key : keys) {
            if (key.compare(name, Qt::CaseInsensitive) == 0 && !env.value(key).isEmpty()) return env.value(key);
        }
        return {};
    };
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('%') || i == text.size() - 1) {
            result += c;
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char('%'), i + 1);
        if (close < 0) {
            result += c;
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, close - i - 1);
        const QString value = name.isEmpty() ? QString() : lookup(name);
        result += value.isEmpty() ? text.mid(i, close - i + 1) : value;
        i = close + 1;
    }
    return result;
}

QString TUpdateManager::bootstrapSearch(const QString &programNameArgument) const
{
    const QString generic = ExeDir + QStringLiteral("/fetchwick_bootstrap.json");
    if (QFileInfo::exists(generic)) {
        LogLine(QStringLiteral("[Manager] Found generic bootstrap: ") + generic);
        return generic;
    }
    if (!programNameArgument.isEmpty()) {
        const QString specific =
            ExeDir + QLatin1Char('/') + ProgramStem(programNameArgument) + QStringLiteral("_bootstrap.json");
        if (QFileInfo::exists(specific)) {
            LogLine(QStringLiteral("[Manager] Found program-specific bootstrap: ") + specific);
            return specific;
        }
    }
    LogLine(QStringLiteral("[Manager] No bootstrap file found in: ") + ExeDir);
    return {};
}

QString TUpdateManager::configDirectory(const std::optional<QJsonObject> &bootstrap) const
{
    QString fallback = allUsersConfigDir();
    if (fallback.isEmpty()) fallback = ExeDir;
    if (!bootstrap) {
        LogLine(QStringLiteral("[Manager] No bootstrap, using default: ") + fallback);
        return fallback;
    }
    QString dir = trimmed(ExpandEnvVars(jsonString(*bootstrap, QStringLiteral("config_dir"))));
    const QString folder = trimmed(jsonString(*bootstrap, QStringLiteral("config_folder_name")));
    if (!dir.isEmpty()) {
        if (!IsAbsolutePath(dir)) dir = withDelimiter(ExeDir) + dir;
        LogLine(QStringLiteral("[Manager] config_dir from bootstrap: ") + dir);
        return dir;
    }
    if (!folder.isEmpty()) {
        QString parent = fallback;
        while (parent.endsWith(QLatin1Char('/')) || parent.endsWith(QLatin1Char('\\'))) parent.chop(1);
        parent = QFileInfo(parent).path();
        const QString result = withDelimiter(parent) + folder;
        LogLine(QStringLiteral("[Manager] config_folder_name from bootstrap: ") + result);
        return result;
    }
    LogLine(QStringLiteral("[Manager] Bootstrap empty, using default: ") + fallback);
    return fallback;
}

QString TUpdateManager::GetConfigFilePath() const { return withDelimiter(ConfigDir) + ConfigFileName; }

QString TUpdateManager::GetLegacyFilePath() const
{
    QString stem = ProgramStem(ProgramName);
    if (stem.isEmpty()) stem = QStringLiteral("application");
    return ExeDir + QLatin1Char('/') + stem + QStringLiteral("_version.txt");
}

std::optional<QJsonObject> TUpdateManager::LoadJSONFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        LogLine(QStringLiteral("[Manager] JSON parse error in ") + path + QStringLiteral(": ") + file.errorString());
        return std::nullopt;
    }
    // Checked before reading: a server could send a file of any size.
    if (file.size() > kMaxJsonFileSize) {
        LogLine(QStringLiteral("[Manager] JSON file refused, larger than %1 bytes: %2")
                    .arg(QString::number(kMaxJsonFileSize), path));
        return std::nullopt;
    }
    // Exactly what was checked (not a buffer of the whole limit, allocated and cleared at every load);
    // a file grown since reads cut short and fails to parse.
    QByteArray bytes = file.read(file.size());
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    qsizetype start = 0;
    while (start < bytes.size() && static_cast<unsigned char>(bytes.at(start)) <= 32) ++start;
    if (start == bytes.size() || (bytes.at(start) != '{' && bytes.at(start) != '[')) {
        QByteArray head = bytes.mid(start, 60);
        head.replace('\n', ' ');
        LogLine(QStringLiteral("[Manager] Not a JSON file (starts with: ") + QString::fromUtf8(head)
                + QLatin1Char(')'));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        LogLine(QStringLiteral("[Manager] JSON parse error in ") + path + QStringLiteral(": ") + error.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        LogLine(QStringLiteral("[Manager] JSON root is not an object: ") + path);
        return std::nullopt;
    }
    return doc.object();
}

bool TUpdateManager::HasChannels(const QString &path)
{
    const auto channels = GetChannelsArray(LoadJSONFile(path));
    return channels && !channels->isEmpty();
}

std::optional<QJsonArray> TUpdateManager::GetChannelsArray(const std::optional<QJsonObject> &root)
{
    if (!root) return std::nullopt;
    const QJsonValue v = root->value(QStringLiteral("channels"));
    if (!v.isArray()) return std::nullopt;
    return v.toArray();
}

QString TUpdateManager::ChannelNameFromURL(const QString &url)
{
    const qsizetype first = url.indexOf(QLatin1Char('/'));
    const qsizetype second = first < 0 ? -1 : url.indexOf(QLatin1Char('/'), first + 1);
    const qsizetype third = second < 0 ? -1 : url.indexOf(QLatin1Char('/'), second + 1);
    if (third < 0) return {};
    QString host = url.mid(second + 1, third - second - 1);
    host.replace(QLatin1Char('.'), QLatin1Char('_'));
    host.replace(QLatin1Char(' '), QLatin1Char('_'));
    return host;
}

bool TUpdateManager::copyConfig(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return false;
    return platform::writeFileAtomically(to, source.readAll()).ok();
}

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
    const QString backup = legacy + QStringLiteral(".bak");
    if (QFileInfo::exists(backup)) {
        LogLine(QStringLiteral("[Manager] Migrating from .txt.bak: ") + backup);
        MigrateLegacyConfig(backup, configPath);
        return;
    }
    if (!TemplatePath.isEmpty() && QFileInfo::exists(TemplatePath)) {
        LogLine(QStringLiteral("[Manager] Copying config from template: ") + TemplatePath);
        if (copyConfig(TemplatePath, configPath)) {
            LogLine(QStringLiteral("[Manager] Template copy succeeded"));
            return;
        }
        LogLine(QStringLiteral("[Manager] Template copy failed"));
    }
    const QStringList candidates = {perUserConfigDir() + ConfigFileName, ExeDir + QLatin1Char('/') + ConfigFileName};
    for (const QString &candidate : candidates) {
        if (candidate.compare(configPath, Qt::CaseInsensitive) == 0 || !QFileInfo::exists(candidate)) continue;
        if (!HasChannels(candidate)) {
            LogLine(QStringLiteral("[Manager] Skipping empty config: ") + candidate);
            continue;
        }
        LogLine(QStringLiteral("[Manager] Copying non-empty config from: ") + candidate);
        if (copyConfig(candidate, configPath)) {
            LogLine(QStringLiteral("[Manager] Copy succeeded"));
            return;
        }
        LogLine(QStringLiteral("[Manager] Copy failed, will try next fallback"));
    }
    LogLine(QStringLiteral("[Manager] WARNING: No config found, creating empty skeleton at ") + configPath);
    CreateSkeletonConfig();
}

bool TUpdateManager::MigrateLegacyConfig(const QString &legacyPath, const QString &configPath)
{
    QFile file(legacyPath);
    if (!file.exists()) return false;
    if (!file.open(QIODevice::ReadOnly)) {
        LogLine(QStringLiteral("[Manager] Error: cannot convert %1: %2").arg(legacyPath, file.errorString()));
        return false;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));

    JsonValue root = JsonValue::object();
    QList<std::pair<QString, QString>> pending;
    JsonValue channels = JsonValue::array();
    QString duplicate;
    const auto addTo = [&duplicate](JsonValue &object, const QString &key, const JsonValue &value) {
        if (!object.add(key, value) && duplicate.isEmpty()) duplicate = key;
    };
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = trimmed(lines.at(index));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (index == 0) {
            if (const auto shortVersion = wholeNumber(line)) {
                addTo(root, QStringLiteral("short_version"), JsonValue::number(*shortVersion));
                continue;
            }
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("cfg_file")) {
            JsonValue channel = JsonValue::object();
            channel.add(QStringLiteral("cfg_file"), JsonValue::string(value));
            channel.add(QStringLiteral("name"), JsonValue::string(ChannelNameFromURL(value)));
            channels.append(channel);
        } else if ((key == QLatin1String("download_link") || key == QLatin1String("file_name"))
                   && !channels.isEmptyArray()) {
            addTo(channels.lastElement(), key, JsonValue::string(value));
        } else {
            pending.append({key, value});
        }
    }
    for (const auto &[key, value] : std::as_const(pending)) addTo(root, key, JsonValue::string(value));
    addTo(root, QStringLiteral("channels"), channels);
    if (!duplicate.isEmpty()) {
        LogLine(QStringLiteral("[Manager] Error: cannot convert %1: the key \"%2\" occurs twice in one object")
                    .arg(legacyPath, duplicate));
        return false;
    }
    if (const platform::Result written = platform::writeFileAtomically(configPath, root.toText()); !written.ok()) {
        LogLine(QStringLiteral("[Manager] Error: cannot write %1: %2").arg(configPath, written.error));
        return false;
    }
    LogLine(QStringLiteral("[Manager] Migrated ") + legacyPath + QStringLiteral(" -> ") + configPath);
    return true;
}

bool TUpdateManager::CreateSkeletonConfig()
{
    JsonValue root = JsonValue::object();
    root.add(QStringLiteral("program_name"), JsonValue::string(ProgramName));
    root.add(QStringLiteral("language"), JsonValue::string(QStringLiteral("en")));
    root.add(QStringLiteral("full_version"), JsonValue::string(QStringLiteral("0.0.0.0")));
    root.add(QStringLiteral("taskkill"), JsonValue::string(QString()));
    root.add(QStringLiteral("file_name"), JsonValue::string(QString()));
    root.add(QStringLiteral("download_link"), JsonValue::string(QString()));
    root.add(QStringLiteral("channels"), JsonValue::array());
    const QString path = GetConfigFilePath();
    if (const platform::Result written = platform::writeFileAtomically(path, root.toText()); !written.ok()) {
        LogLine(QStringLiteral("[Manager] Error: cannot write %1: %2").arg(path, written.error));
        return false;
    }
    LogLine(QStringLiteral("[Manager] Created empty skeleton config: ") + path);
    LogLine(QStringLiteral("[Manager] WARNING: Add at least one channel to this file before running CheckForUpdates"));
    return true;
}

void TUpdateManager::LoadLocalConfig()
{
    const auto root = LoadJSONFile(GetConfigFilePath());
    if (!root) {
        LogLine(QStringLiteral("[Manager] Could not load local config, using defaults"));
        return;
    }
    const QJsonValue shortVersion = root->value(QStringLiteral("short_version"));
    ShortVersion = shortVersion.isDouble() ? static_cast<qint32>(qRound64(shortVersion.toDouble())) : 0;
    FullVersion = jsonString(*root, QStringLiteral("full_version"), QStringLiteral("1.0.0.0"));
    TaskKill = jsonString(*root, QStringLiteral("taskkill"));
    FileName = jsonString(*root, QStringLiteral("file_name"));
    DownloadLink = jsonString(*root, QStringLiteral("download_link"));
    LocalVersion = VersionParser->Parse(FullVersion);
    LogLine(QStringLiteral("[Manager] Local version: %1 (%2)").arg(FullVersion, QString::number(ShortVersion)));
}

void TUpdateManager::ParseLocalConfig()
{
    CurrentChannel = nullptr;
    Channels.clear();
    const auto root = LoadJSONFile(GetConfigFilePath());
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
        if (channel->CfgFile.isEmpty()) continue;
        channel->Name = jsonString(o, QStringLiteral("name"));
        channel->DownloadLink = jsonString(o, QStringLiteral("download_link"));
        channel->FileName = jsonString(o, QStringLiteral("file_name"));
        if (channel->Name.isEmpty()) channel->Name = ChannelNameFromURL(channel->CfgFile);
        LogLine(
            QStringLiteral("[Manager] Channel %1: %2 -> %3").arg(QString::number(i), channel->Name, channel->CfgFile));
        Channels.push_back(std::move(channel));
    }
    if (Channels.empty()) LogLine(QStringLiteral("[Manager] WARNING: ParseLocalConfig loaded 0 channels"));
}

} // namespace fetchwick
