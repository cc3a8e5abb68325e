#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <optional>

// settings.xml: a root with thirteen children addressed by position, never by name; only the
// language is looked up by name.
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

    ReadStatus read(const QString &path);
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
};

} // namespace settingsfile
