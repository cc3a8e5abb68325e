// The local side of the updater: bootstrap, configuration folder, JSON loading, migration, skeleton.
#include "localconfig.h"

#include "atomicfile.h"
#include "inputtext.h"
#include "jsonwriter.h"
#include "updatelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace fetchwick {

namespace localconfig {

using inputtext::jsonString;
using inputtext::trimmed;

QString withDelimiter(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')) ? dir : dir + QLatin1Char('/');
}

namespace {

// The pattern comes first because toInt alone would also accept blanks around the digits. toInt
// then catches what does not fit 32 bits: "+7" gives 7, "2147483648" gives none.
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

// A missing file gives none without a log line; every other failure logs its reason first.
std::optional<QJsonObject> loadJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        updatelog::LogLine(QStringLiteral("[Manager] JSON parse error in ") + path + QStringLiteral(": ")
                           + file.errorString());
        return std::nullopt;
    }
    // Checked before reading: a server could send a file of any size.
    if (file.size() > kMaxJsonBytes) {
        updatelog::LogLine(QStringLiteral("[Manager] JSON file refused, larger than %1 bytes: %2")
                               .arg(QString::number(kMaxJsonBytes), path));
        return std::nullopt;
    }
    // Exactly what was checked (not a buffer of the whole limit, allocated and cleared at every load);
    // a file grown since reads cut short and fails to parse.
    QByteArray bytes = file.read(file.size());
    // The check of the first character below looks at raw bytes, so a byte order mark left in
    // place would get a valid file refused as not JSON.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    qsizetype start = 0;
    while (start < bytes.size() && static_cast<unsigned char>(bytes.at(start)) <= 32) ++start;
    // The size test comes first, as an empty or blank file has no byte at start. A "[" passes here
    // although only an object is accepted, so that an array is reported as a wrong root further
    // down.
    if (start == bytes.size() || (bytes.at(start) != '{' && bytes.at(start) != '[')) {
        // A server's page: its controls must not start a line of their own or reach a terminal.
        updatelog::LogLine(QStringLiteral("[Manager] Not a JSON file (starts with: ")
                           + inputtext::forLog(QString::fromUtf8(bytes.mid(start, 60))) + QLatin1Char(')'));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        updatelog::LogLine(QStringLiteral("[Manager] JSON parse error in ") + path + QStringLiteral(": ")
                           + error.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        updatelog::LogLine(QStringLiteral("[Manager] JSON root is not an object: ") + path);
        return std::nullopt;
    }
    return doc.object();
}

// Takes the optional as loadJsonFile returns it, so a failed load needs no check by the caller.
// None means no array under "channels"; an array without elements is returned as such, and
// hasChannels tests for that itself.
std::optional<QJsonArray> channelsArray(const std::optional<QJsonObject> &root)
{
    if (!root) return std::nullopt;
    const QJsonValue v = root->value(QStringLiteral("channels"));
    if (!v.isArray()) return std::nullopt;
    return v.toArray();
}

bool hasChannels(const QString &path)
{
    const auto channels = channelsArray(loadJsonFile(path));
    return channels && !channels->isEmpty();
}

bool isAbsolutePath(const QString &path)
{
    // Only the second character is tested, so "D:tools" counts as absolute without any slash.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':')) return true;
    return !path.isEmpty() && (path.at(0) == QLatin1Char('\\') || path.at(0) == QLatin1Char('/'));
}

QString expandEnvVars(const QString &text)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The exact spelling wins over one that differs in case. A variable set to an empty value
    // counts as unknown, so its reference stays in the text.
    const auto lookup = [&env](const QString &name) -> QString {
        QString exact = env.value(name);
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
        // A "%" with no partner is copied as an ordinary character.
        const qsizetype close = text.indexOf(QLatin1Char('%'), i + 1);
        if (close < 0) {
            result += c;
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, close - i - 1);
        const QString value = name.isEmpty() ? QString() : lookup(name);
        // An unknown name is copied with both its percent signs, and the scan goes on behind the
        // closing one, which therefore cannot open another name. With A unset, "%A%B%" stays whole
        // and B is never looked up. Inserted values are not expanded again.
        result += value.isEmpty() ? text.mid(i, close - i + 1) : value;
        i = close + 1;
    }
    return result;
}

QString programStem(const QString &name)
{
    QString stem;
    // Only A to Z are lowered, so the result does not depend on the locale: "Über Tool" gives
    // "Über_tool".
    for (QChar c : name) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) stem += QChar(c.unicode() + 32);
        else if (c == QLatin1Char(' ')) stem += QLatin1Char('_');
        else stem += c;
    }
    return stem;
}

QString nameFromExecutable(const QString &exeFileName)
{
    QString name = QFileInfo(exeFileName).completeBaseName();
    // The order matters: with "_update" taken out before "_updater", "my_tool_updater" would end
    // up as "my toolr". The parts have to go before the underscores turn into blanks, and they are
    // removed wherever they stand in the name.
    for (const char *part : {"_fetchwick", "_updater", "_update", "_check"})
        name.remove(QLatin1String(part), Qt::CaseInsensitive);
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return trimmed(name);
}

// Takes what lies between the second and third slash, so a host a.b.c gives "a_b_c". A URL without
// a third slash gives an empty name, and a port stays part of the result.
QString channelNameFromUrl(const QString &url)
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

// Existence alone decides. A generic file hides the program's own even when it later fails to
// load.
QString bootstrapSearch(const QString &exeDir, const QString &programNameArgument)
{
    QString generic = exeDir + QStringLiteral("/fetchwick_bootstrap.json");
    if (QFileInfo::exists(generic)) {
        updatelog::LogLine(QStringLiteral("[Manager] Found generic bootstrap: ") + generic);
        return generic;
    }
    if (!programNameArgument.isEmpty()) {
        QString specific =
            exeDir + QLatin1Char('/') + programStem(programNameArgument) + QStringLiteral("_bootstrap.json");
        if (QFileInfo::exists(specific)) {
            updatelog::LogLine(QStringLiteral("[Manager] Found program-specific bootstrap: ") + specific);
            return specific;
        }
    }
    updatelog::LogLine(QStringLiteral("[Manager] No bootstrap file found in: ") + exeDir);
    return {};
}

QString configDirectory(const std::optional<QJsonObject> &bootstrap, const QString &exeDir, const QString &allUsersDir)
{
    QString fallback = allUsersDir;
    if (fallback.isEmpty()) fallback = exeDir;
    if (!bootstrap) {
        updatelog::LogLine(QStringLiteral("[Manager] No bootstrap, using default: ") + fallback);
        return fallback;
    }
    // Variables are expanded before the test for an absolute path; otherwise a value starting with
    // %NAME% would be taken as relative and put under exeDir. If both keys are set, config_dir
    // wins and the folder name is ignored.
    QString dir = trimmed(expandEnvVars(jsonString(*bootstrap, QStringLiteral("config_dir"))));
    const QString folder = trimmed(jsonString(*bootstrap, QStringLiteral("config_folder_name")));
    if (!dir.isEmpty()) {
        if (!isAbsolutePath(dir)) dir = withDelimiter(exeDir) + dir;
        updatelog::LogLine(QStringLiteral("[Manager] config_dir from bootstrap: ") + dir);
        return dir;
    }
    if (!folder.isEmpty()) {
        // The named folder becomes a sibling of the default one. Trailing slashes have to go
        // first, or path() would return the folder itself instead of its parent: "C:/Data/Tool/"
        // with the name "Other" gives "C:/Data/Other".
        QString parent = fallback;
        while (parent.endsWith(QLatin1Char('/')) || parent.endsWith(QLatin1Char('\\'))) parent.chop(1);
        parent = QFileInfo(parent).path();
        QString result = withDelimiter(parent) + folder;
        updatelog::LogLine(QStringLiteral("[Manager] config_folder_name from bootstrap: ") + result);
        return result;
    }
    updatelog::LogLine(QStringLiteral("[Manager] Bootstrap empty, using default: ") + fallback);
    return fallback;
}

bool copyConfig(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return false;
    return platform::writeFileAtomically(to, source.readAll()).ok();
}

// Builds the whole configuration in memory and writes it only when no key was refused, so a failed
// conversion leaves configPath untouched by this code. The legacy file is only read and stays
// where it is.
bool migrateLegacy(const QString &legacyPath, const QString &configPath)
{
    QFile file(legacyPath);
    if (!file.exists()) return false;
    if (!file.open(QIODevice::ReadOnly)) {
        updatelog::LogLine(
            QStringLiteral("[Manager] Error: cannot convert %1: %2").arg(legacyPath, file.errorString()));
        return false;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // Split at LF alone; the CR of a CR LF line is taken off by trimmed below.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));

    JsonValue root = JsonValue::object();
    QList<std::pair<QString, QString>> pending;
    JsonValue channels = JsonValue::array();
    QString duplicate;
    // add refuses a repeated name, which would lose a value. The first such key is remembered and
    // the loop runs on; the check after it then rejects the conversion as a whole.
    const auto addTo = [&duplicate](JsonValue &object, const QString &key, const JsonValue &value) {
        if (!object.add(key, value) && duplicate.isEmpty()) duplicate = key;
    };
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = trimmed(lines.at(index));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        // Only the very first line can be the short version. Behind a comment or an empty line a
        // bare number has no "=" and is skipped.
        if (index == 0) {
            if (const auto shortVersion = wholeNumber(line)) {
                addTo(root, QStringLiteral("short_version"), JsonValue::number(*shortVersion));
                continue;
            }
        }
        // The first "=" separates, so a value may contain more of them. Blanks around it are kept:
        // "cfg_file = x" has the key "cfg_file " and does not open a channel.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        // Each cfg_file opens a channel, and the download_link and file_name lines after it belong
        // to that channel. Before the first cfg_file they go to the root: file_name=a, cfg_file=u,
        // file_name=b puts "a" in the root and "b" in the channel.
        if (key == QLatin1String("cfg_file")) {
            JsonValue channel = JsonValue::object();
            channel.add(QStringLiteral("cfg_file"), JsonValue::string(value));
            channel.add(QStringLiteral("name"), JsonValue::string(channelNameFromUrl(value)));
            channels.append(channel);
        } else if ((key == QLatin1String("download_link") || key == QLatin1String("file_name"))
                   && !channels.isEmptyArray()) {
            // The array holds its own copy of the channel, so later keys must be added through
            // lastElement.
            addTo(channels.lastElement(), key, JsonValue::string(value));
        } else {
            pending.append({key, value});
        }
    }
    for (const auto &[key, value] : std::as_const(pending)) addTo(root, key, JsonValue::string(value));
    // Added last and even when empty. A legacy line with the key "channels" has taken the name by
    // now, which makes this a duplicate and stops the conversion.
    addTo(root, QStringLiteral("channels"), channels);
    if (!duplicate.isEmpty()) {
        updatelog::LogLine(
            QStringLiteral("[Manager] Error: cannot convert %1: the key \"%2\" occurs twice in one object")
                .arg(legacyPath, duplicate));
        return false;
    }
    if (const platform::Result written = platform::writeFileAtomically(configPath, root.toText()); !written.ok()) {
        updatelog::LogLine(QStringLiteral("[Manager] Error: cannot write %1: %2").arg(configPath, written.error));
        return false;
    }
    updatelog::LogLine(QStringLiteral("[Manager] Migrated ") + legacyPath + QStringLiteral(" -> ") + configPath);
    return true;
}

bool createSkeleton(const QString &path, const QString &programName)
{
    JsonValue root = JsonValue::object();
    // The results of add can be ignored here, as the names are fixed and all different.
    root.add(QStringLiteral("program_name"), JsonValue::string(programName));
    root.add(QStringLiteral("language"), JsonValue::string(QStringLiteral("en")));
    root.add(QStringLiteral("full_version"), JsonValue::string(QStringLiteral("0.0.0.0")));
    root.add(QStringLiteral("taskkill"), JsonValue::string(QString()));
    root.add(QStringLiteral("file_name"), JsonValue::string(QString()));
    root.add(QStringLiteral("download_link"), JsonValue::string(QString()));
    // With this empty array hasChannels answers false for the new file until a channel is entered.
    root.add(QStringLiteral("channels"), JsonValue::array());
    if (const platform::Result written = platform::writeFileAtomically(path, root.toText()); !written.ok()) {
        updatelog::LogLine(QStringLiteral("[Manager] Error: cannot write %1: %2").arg(path, written.error));
        return false;
    }
    updatelog::LogLine(QStringLiteral("[Manager] Created empty skeleton config: ") + path);
    updatelog::LogLine(
        QStringLiteral("[Manager] WARNING: Add at least one channel to this file before running CheckForUpdates"));
    return true;
}

} // namespace localconfig

} // namespace fetchwick
