#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace fetchwick {

// The updater's local side as free functions: where its configuration lives, how JSON files are
// read, and how a configuration is made from a legacy file or from nothing. Everything is logged.
namespace localconfig {

// Local and remote JSON files above this size are refused unread.
inline constexpr qint64 kMaxJsonBytes = qint64{1024} * 1024;

// An object at the root, or none (missing, unreadable, too large, not JSON, not an object).
std::optional<QJsonObject> loadJsonFile(const QString &path);
std::optional<QJsonArray> channelsArray(const std::optional<QJsonObject> &root);
bool hasChannels(const QString &path);

// dir with a trailing "/" (or the "\" it has).
QString withDelimiter(const QString &dir);
// Windows-style too: "C:…", "\…", "/…".
bool isAbsolutePath(const QString &path);
// %NAME% from the environment (names case-insensitive); unknown ones stay as written.
QString expandEnvVars(const QString &text);
// "My Tool" → "my_tool", the stem of the program's file names.
QString programStem(const QString &name);
// The program an updater executable serves: "my_tool_updater.exe" → "my tool".
QString nameFromExecutable(const QString &exeFileName);
// A channel's default name: the host of its URL with "." and " " as "_".
QString channelNameFromUrl(const QString &url);

// The bootstrap file beside the executable: the generic one, else the program's own; empty if none.
QString bootstrapSearch(const QString &exeDir, const QString &programNameArgument);
// The configuration folder the bootstrap names, else allUsersDir.
QString configDirectory(const std::optional<QJsonObject> &bootstrap, const QString &exeDir, const QString &allUsersDir);

bool copyConfig(const QString &from, const QString &to);
// "key=value" lines (a first line of digits: the short version) into the JSON configuration.
bool migrateLegacy(const QString &legacyPath, const QString &configPath);
// A configuration with every key and no channels.
bool createSkeleton(const QString &path, const QString &programName);

} // namespace localconfig

} // namespace fetchwick
