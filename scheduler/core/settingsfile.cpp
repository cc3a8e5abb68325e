/*
 * Keeps the settings as an XML tree whose values are found by counting the root's child elements,
 * so the order of the elements carries their meaning. Loading goes from a size-limited read
 * through a depth check and the parser into the tree, and from there over the caller's
 * preferences. Saving reads the file again first, changes just the positions it owns and writes
 * the whole tree back, which is why preferences and inputs can be saved separately. When that read
 * fails, the tree is rebuilt from creation values and the preferences in hand.
 */
#include "settingsfile.h"

#include "atomicfile.h"
#include "inputfields.h"
#include "moments.h"
#include "smallfile.h"

#include <QFile>
#include <QXmlStreamReader>

namespace quorvane {

namespace settingsfile {
namespace {

struct Element
{
    const char *name;
    const char *creationValue;
};

// The row index is the Position value: LaterMin is 16 and row 16 is "laterMinutes". A new setting
// goes at the end of both lists, since a row put in between would shift what the children of
// existing files mean.
constexpr Element kElements[ChildCount] = {
    {"updates", "-1"},
    {"rememberInputs", "0"},
    {"warn", "0"},
    {"action", "0"},
    {"file", ""},
    {"parameters", ""},
    {"scheduleType", "one time"},
    {"oneTimeHour", "01"},
    {"oneTimeMin", "00"},
    {"countDownMin", "10"},
    {"idleMin", "10"},
    {"warnTimeOut", kWarnTimeOutText},
    {"language", "en"},
    {"oneTimeDate", ""},
    {"programEnds", ""},
    {"every", ""},
    {"laterMinutes", "5"},
    {"quietKind", "network"},
    {"quietBelow", "50"},
    {"quietMinutes", "5"},
};

const QString kDeclaration = QStringLiteral("version=\"1.0\" encoding=\"utf-8\"");

// Root and its children: anything deeper is not this program's file. Checked with the streaming
// reader before a tree is built, since building, copying and writing a tree recurse per level.
constexpr int kDeepestElement = 2;

bool nestsTooDeep(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    // atEnd() also turns true on a parse error, so malformed text leaves the loop and is reported
    // as not too deep; setContent() in read() then rejects it.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The root brings depth to 1 and its children to 2; a grandchild makes it 3 and ends the
        // scan at once.
        if (token == QXmlStreamReader::StartElement && ++depth > kDeepestElement) return true;
        if (token == QXmlStreamReader::EndElement) --depth;
    }
    return false;
}

// XML 1.0 cannot carry C0 controls other than tab, line feed and carriage return, nor U+FFFE/U+FFFF
// or a lone surrogate; written as they are, the next start would find the file damaged.
QString withoutUnwritable(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A valid pair is copied whole and ++i steps over its second half; a surrogate without its
        // partner falls through to the test below and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += text.at(++i);
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) continue;
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') continue;
        kept += c;
    }
    return kept;
}

} // namespace

std::optional<int> laterMinutesValue(const QString &text)
{
    bool whole = false;
    // toInt() clears whole for empty text, "5.5" or a number too large for int. So " 15 " gives 15
    // and "1440" passes, while "0" and "1441" have no value.
    const int minutes = text.trimmed().toInt(&whole);
    if (!whole || minutes < 1 || minutes > kMaxLaterMinutes) return std::nullopt;
    return minutes;
}

// The index is not checked: position must lie from 0 to ChildCount - 1.
QString elementName(int position) { return QString::fromLatin1(kElements[position].name); }
QString creationValue(int position) { return QString::fromLatin1(kElements[position].creationValue); }

std::optional<bool> stringToBoolean(const QString &text)
{
    QString upper;
    // Only a to z are raised, by their ASCII distance of 32 ('t' 116 becomes 'T' 84), so the
    // result does not depend on a locale. Spaces are kept, so " true" has no value.
    for (QChar c : text) upper += (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("-1")) return true;
    if (upper == QLatin1String("FALSE") || upper == QLatin1String("0")) return false;
    return std::nullopt;
}

QString booleanToString(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }

SettingsDocument SettingsDocument::created()
{
    SettingsDocument d;
    d.m_doc.appendChild(d.m_doc.createProcessingInstruction(QStringLiteral("xml"), kDeclaration));
    // The root must exist before completeUpTo() runs, as that appends to documentElement().
    d.m_doc.appendChild(d.m_doc.createElement(QStringLiteral("channel")));
    d.completeUpTo(ChildCount - 1);
    return d;
}

SettingsDocument::ReadStatus SettingsDocument::read(const QString &path)
{
    // Everything from an earlier read is cleared first, so after a failed one has() is false for
    // each position and value() is empty.
    m_doc = QDomDocument();
    m_raw.clear();
    m_refused = false;
    platform::SmallFile file = platform::readSmallFile(path, kMaxFileBytes);
    switch (file.status) {
    case platform::SmallFile::Status::Missing: return ReadStatus::Missing;
    case platform::SmallFile::Status::Unreadable: return ReadStatus::Unreadable;
    case platform::SmallFile::Status::Refused: m_refused = true; return ReadStatus::Damaged;
    case platform::SmallFile::Status::Ok: break;
    }
    // Stored before parsing, so that openForWrite() can still save the bytes when the parser
    // rejects them.
    m_raw = std::move(file.bytes);
    // The order matters: the depth check has to come before setContent() builds the tree.
    if (nestsTooDeep(m_raw) || !m_doc.setContent(m_raw) || !hasRoot()) {
        m_doc = QDomDocument();
        return ReadStatus::Damaged;
    }
    return ReadStatus::Ok;
}

QDomElement SettingsDocument::child(int position) const
{
    // Element steps skip comments and white space between the children, so these do not shift
    // positions. A root with too few children ends in a null element, whose text is empty; has()
    // tells that apart from an element that is there but empty.
    QDomElement e = m_doc.documentElement().firstChildElement();
    for (int i = 0; i < position && !e.isNull(); ++i) e = e.nextSiblingElement();
    return e;
}

void SettingsDocument::completeUpTo(int position)
{
    QDomElement root = m_doc.documentElement();
    int count = 0;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) ++count;
    // Adds just what is missing: with 13 children and position 16, elements 13 to 16 are appended.
    // Stopping short of a gap would put the next value at the wrong position.
    for (int p = count; p <= position; ++p) {
        QDomElement e = m_doc.createElement(elementName(p));
        if (!creationValue(p).isEmpty()) e.appendChild(m_doc.createTextNode(creationValue(p)));
        root.appendChild(e);
    }
}

void SettingsDocument::setValue(int position, const QString &text)
{
    completeUpTo(position);
    QDomElement e = child(position);
    while (!e.firstChild().isNull()) e.removeChild(e.firstChild());
    const QString kept = withoutUnwritable(text);
    if (!kept.isEmpty()) e.appendChild(m_doc.createTextNode(kept));
}

std::optional<QString> SettingsDocument::firstLanguage() const
{
    // Searches by tag name in document order, so the language is found even where it stands at
    // another position.
    const QDomNodeList found = m_doc.elementsByTagName(QStringLiteral("language"));
    if (found.isEmpty()) return std::nullopt;
    return found.at(0).toElement().text();
}

QByteArray SettingsDocument::toXml() const
{
    // Copying a QDomDocument shares its nodes; the deep clone keeps the exchange of the
    // declaration below out of m_doc.
    QDomDocument copy = m_doc.cloneNode(true).toDocument();
    // The bytes are always UTF-8: a file's own declaration (another encoding, single quotes) would
    // misname them, so ours always replaces it.
    if (copy.firstChild().isProcessingInstruction()
        && copy.firstChild().toProcessingInstruction().target() == QLatin1String("xml"))
        copy.removeChild(copy.firstChild());
    copy.insertBefore(copy.createProcessingInstruction(QStringLiteral("xml"), kDeclaration), copy.firstChild());
    return copy.toByteArray(2);
}

Inputs forgottenInputs()
{
    // Fields not set here keep their defaults: action 0 and empty file, parameters, date, program
    // and repeat.
    Inputs inputs;
    inputs.scheduleType = QString::fromLatin1(jobrules::momentRow(jobrules::Mode::OneTime).scheduleType);
    inputs.hour = QStringLiteral("1");
    inputs.minute = QStringLiteral("0");
    inputs.countDown = QStringLiteral("10");
    inputs.idle = QStringLiteral("10");
    inputs.quietKind = creationValue(QuietKind);
    inputs.quietBelow = creationValue(QuietBelow);
    inputs.quietMinutes = creationValue(QuietMin);
    return inputs;
}

Loaded loadSettings(const QString &path, const Preferences &current)
{
    Loaded loaded;
    // The language stays the caller's, as it is not taken from the file here; firstLanguage()
    // reads it.
    loaded.preferences = current;
    SettingsDocument doc;
    if (doc.read(path) != SettingsDocument::ReadStatus::Ok) return loaded;
    loaded.read = true;
    Preferences &p = loaded.preferences;
    // Returns whether the element is there, not whether it could be read: "maybe" is counted in
    // unreadableBooleans, leaves the old value and still returns true.
    const auto loadBoolean = [&](int position, bool &into) {
        if (!doc.has(position)) return false;
        if (const std::optional<bool> value = stringToBoolean(doc.value(position))) into = *value;
        else ++loaded.unreadableBooleans;
        return true;
    };
    loaded.updatesChosen = loadBoolean(Updates, p.checkForUpdates);
    loadBoolean(Warn, p.warn);
    if (doc.has(WarnTimeOut)) p.warnTimeOut = doc.value(WarnTimeOut);
    // A missing element gives empty text, which has no value, so the previous minutes stay.
    if (const std::optional<int> later = laterMinutesValue(doc.value(LaterMin))) p.laterMinutes = *later;
    // Positions are counted, so a file without child 1 has no later ones either and there is
    // nothing more to load.
    if (!loadBoolean(RememberInputs, p.rememberInputs)) return loaded;
    if (doc.has(ScheduleType)) loaded.scheduleType = doc.value(ScheduleType);
    // The schedule type is handed over even when the inputs are not remembered; inputs then stays
    // unset.
    if (!p.rememberInputs) return loaded;

    Inputs in;
    if (doc.has(Action)) {
        bool ok = false;
        const int action = doc.value(Action).toInt(&ok);
        in.action = (ok && action >= 0 && action < jobrules::kActionCount) ? action : 0;
    }
    in.file = doc.value(File);
    in.parameters = doc.value(Parameters);
    in.scheduleType = loaded.scheduleType.value_or(QString());
    // The creation value stands in for a missing element only; one that is present but empty stays
    // empty.
    const auto number = [&doc](int position) {
        return doc.has(position) ? doc.value(position) : creationValue(position);
    };
    in.hour = number(OneTimeHour);
    in.minute = number(OneTimeMin);
    in.countDown = number(CountDownMin);
    in.idle = number(IdleMin);
    in.date = doc.value(OneTimeDate);
    in.program = doc.value(ProgramEnds);
    in.every = doc.value(Every);
    in.quietKind = number(QuietKind);
    in.quietBelow = number(QuietBelow);
    in.quietMinutes = number(QuietMin);
    loaded.inputs = in;
    return loaded;
}

namespace {

void putPreferences(SettingsDocument &doc, const Preferences &p)
{
    doc.setValue(Updates, booleanToString(p.checkForUpdates));
    doc.setValue(RememberInputs, booleanToString(p.rememberInputs));
    doc.setValue(Warn, booleanToString(p.warn));
    doc.setValue(WarnTimeOut, p.warnTimeOut);
    doc.setValue(Language, p.language);
    doc.setValue(LaterMin, QString::number(p.laterMinutes));
}

// A file that cannot be read must not trap the user: the damaged bytes are kept for inspection and
// the file is rebuilt from what this run holds.
SettingsDocument::ReadStatus openForWrite(const QString &path, SettingsDocument &doc, const Preferences &p)
{
    const SettingsDocument::ReadStatus status = doc.read(path);
    // The parsed tree is kept, so positions the caller does not set go back to the file with their
    // old values.
    if (status == SettingsDocument::ReadStatus::Ok) return status;
    if (status == SettingsDocument::ReadStatus::Damaged && doc.refused()) {
        // Not read at all (too large, a FIFO, a device): what stands there is moved aside as it is.
        const QString kept = path + QStringLiteral(".damaged");
        // QFile::rename() does not overwrite, so an earlier .damaged file has to go first.
        QFile::remove(kept);
        if (!QFile::rename(path, kept)) qWarning("could not keep the damaged settings file as %s", qPrintable(kept));
    } else if (status == SettingsDocument::ReadStatus::Damaged) {
        if (const platform::Result kept =
                platform::writeFileAtomically(path + QStringLiteral(".damaged"), doc.rawBytes());
            !kept.ok())
            qWarning("could not keep the damaged settings file: %s", qPrintable(kept.error));
    }
    doc = SettingsDocument::created();
    putPreferences(doc, p);
    return status;
}

} // namespace

WriteResult writePreferences(const QString &path, const Preferences &p)
{
    WriteResult result;
    SettingsDocument doc;
    result.read = openForWrite(path, doc, p);
    // Needed after a successful read; after a rebuild it sets the same values again.
    putPreferences(doc, p);
    result.error = platform::writeFileAtomically(path, doc.toXml()).error;
    return result;
}

WriteResult writeInputs(const QString &path, const Inputs &in, const Preferences &p)
{
    WriteResult result;
    SettingsDocument doc;
    // The preferences count only if the file is rebuilt; after a successful read those in the file
    // stay as they are.
    result.read = openForWrite(path, doc, p);
    doc.setValue(Action, QString::number(in.action));
    doc.setValue(File, in.file);
    doc.setValue(Parameters, in.parameters);
    doc.setValue(ScheduleType, in.scheduleType);
    doc.setValue(OneTimeHour, in.hour);
    doc.setValue(OneTimeMin, in.minute);
    doc.setValue(CountDownMin, in.countDown);
    doc.setValue(IdleMin, in.idle);
    doc.setValue(OneTimeDate, in.date);
    doc.setValue(ProgramEnds, in.program);
    doc.setValue(Every, in.every);
    doc.setValue(QuietKind, in.quietKind);
    doc.setValue(QuietBelow, in.quietBelow);
    doc.setValue(QuietMin, in.quietMinutes);
    result.error = platform::writeFileAtomically(path, doc.toXml()).error;
    return result;
}

platform::Result createSettingsFile(const QString &path)
{
    return platform::writeFileAtomically(path, SettingsDocument::created().toXml());
}

} // namespace settingsfile

} // namespace quorvane
