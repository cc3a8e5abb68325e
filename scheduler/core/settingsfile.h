#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <optional>

#include "result.h"
#include "schedule.h"

namespace quorvane {

// settings.xml: a root with its children addressed by position, never by name; only the language is
// looked up by name. Positions 0 to 12 are the original thirteen; newer ones are appended after them,
// so that an older file reads unchanged.
namespace settingsfile {

enum Position {
    Updates,
    RememberInputs,
    Warn,
    Action,
    File,
    Parameters,
    ScheduleType,
    OneTimeHour,
    OneTimeMin,
    CountDownMin,
    IdleMin,
    WarnTimeOut,
    Language,
    OneTimeDate, // a one-time job's day as yyyy-MM-dd; empty: none
    ProgramEnds, // "when a program ends": the executable name or process id
    Every,       // a clock-time job's repeat: empty (once), "day", "weekdays" or days as "mon,wed"
    LaterMin,    // the minutes the warning's "later" puts a job off by
    QuietKind,   // "when quiet": "network", "processor", "playback" or "battery"
    QuietBelow,  // "when quiet": the threshold, KiB/s or percent
    QuietMin,    // "when quiet": how many minutes it must stay quiet
    ChildCount
};

QString elementName(int position);
QString creationValue(int position);

// "TRUE"/"-1" and "FALSE"/"0", ASCII letters in any case; anything else has no value.
std::optional<bool> stringToBoolean(const QString &text);
QString booleanToString(bool value);

class SettingsDocument
{
public:
    enum class ReadStatus { Ok, Missing, Unreadable, Damaged };

    // A new document holding the creation values.
    static SettingsDocument created();

    // Larger files, and anything but a regular file, are Damaged without being read.
    static constexpr qint64 kMaxFileBytes = qint64{1024} * 1024;
    ReadStatus read(const QString &path);
    // The last read found Damaged without reading (size, kind of file).
    bool refused() const { return m_refused; }
    // Damaged covers text that is not XML and a document without a root element.
    bool hasRoot() const { return !m_doc.documentElement().isNull(); }
    QByteArray rawBytes() const { return m_raw; }

    bool has(int position) const { return !child(position).isNull(); }
    QString value(int position) const { return child(position).text(); }
    // Missing positions up to this one are added first, with their names and creation values.
    void setValue(int position, const QString &text);
    // The first element named "language" anywhere in the document, if any.
    std::optional<QString> firstLanguage() const;

    QByteArray toXml() const;

private:
    QDomElement child(int position) const;
    void completeUpTo(int position);

    QDomDocument m_doc;
    QByteArray m_raw;
    bool m_refused = false;
};

// The warning's time-out of a new file, and the one the settings dialog puts in for an empty field.
inline constexpr char kWarnTimeOutText[] = "45";
inline const QString kWarnTimeOut = QString::fromLatin1(kWarnTimeOutText);
inline const QString kWarnTimeOutWhenEmpty = QStringLiteral("30");

// What the file holds beside the inputs; also what a damaged file is rebuilt from.
// What the warning's "later" puts a job off by, in minutes, and the most it may be.
constexpr int kLaterMinutes = 5;
constexpr int kMaxLaterMinutes = 1440;
// The minutes of a "later" text; nothing when it is not a whole number from 1 to kMaxLaterMinutes.
std::optional<int> laterMinutesValue(const QString &text);

struct Preferences
{
    bool checkForUpdates = true;
    bool rememberInputs = false;
    bool warn = false;
    QString warnTimeOut = kWarnTimeOut;
    QString language = QStringLiteral("en");
    int laterMinutes = kLaterMinutes;
};

// The job's inputs as the window shows them, as text.
struct Inputs
{
    int action = 0;
    QString file;
    QString parameters;
    QString scheduleType;
    QString hour;
    QString minute;
    QString countDown;
    QString idle;
    QString date;
    QString program;
    QString every;
    QString quietKind, quietBelow, quietMinutes;
};

// What is written when the user asked not to remember the inputs.
Inputs forgottenInputs();

struct Loaded
{
    bool read = false;
    // The preferences passed in, with what the file holds over them.
    Preferences preferences;
    // Booleans the file holds that are neither true nor false; each kept its previous value.
    int unreadableBooleans = 0;
    // The file holds a choice about update checks, so it applies to this start.
    bool updatesChosen = false;
    std::optional<QString> scheduleType;
    // Only when the inputs are remembered. A missing number holds its creation value, an action out
    // of range the first entry.
    std::optional<Inputs> inputs;
};
Loaded loadSettings(const QString &path, const Preferences &current);

// ok(): written; else error says why the write failed.
struct [[nodiscard]] WriteResult : platform::Result
{
    // Anything but Ok: the file was rebuilt from the preferences (a damaged one kept as .damaged).
    SettingsDocument::ReadStatus read = SettingsDocument::ReadStatus::Ok;
};
WriteResult writePreferences(const QString &path, const Preferences &preferences);
// The preferences are what a file that cannot be read is rebuilt from.
WriteResult writeInputs(const QString &path, const Inputs &inputs, const Preferences &preferences);
// A new file with the creation values.
platform::Result createSettingsFile(const QString &path);

} // namespace settingsfile

} // namespace quorvane
