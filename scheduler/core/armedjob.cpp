/*
 * Keeps armed jobs in an XML file across restarts and turns a kept job back into an order. On
 * storing, each job that runs a program gets a digest made with a key file in the same folder; on
 * loading, the XML is parsed, every job is checked, and the digest is computed again and compared.
 * One bad job refuses the whole list. resumeOrder then decides from the current time whether a job
 * is still due and what remains of it.
 */
#include "armedjob.h"

#include "atomicfile.h"
#include "inputfields.h"
#include "smallfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace quorvane {

using namespace jobrules;

namespace {

void writeJob(QXmlStreamWriter &out, const ArmedJob &job)
{
    out.writeStartElement(QStringLiteral("armed"));
    // readJob refuses an id below 1, so a job without a number must go without the attribute.
    if (job.id > 0) out.writeAttribute(QStringLiteral("id"), QString::number(job.id));
    out.writeTextElement(QStringLiteral("action"), QString::number(job.action));
    out.writeTextElement(QStringLiteral("file"), job.file);
    out.writeTextElement(QStringLiteral("parameters"), job.parameters);
    out.writeTextElement(QStringLiteral("scheduleType"), QLatin1String(momentRow(job.mode).scheduleType));
    out.writeTextElement(QStringLiteral("due"), job.due.toString(Qt::ISODate));
    out.writeTextElement(QStringLiteral("every"), weekdaysText(job.every));
    out.writeTextElement(QStringLiteral("minutes"), QString::number(job.minutes));
    out.writeTextElement(QStringLiteral("program"), job.program);
    out.writeTextElement(QStringLiteral("quiet"), QLatin1String(quietRow(job.quietKind).name));
    out.writeTextElement(QStringLiteral("below"), QString::number(job.below));
    if (job.latest.isValid()) out.writeTextElement(QStringLiteral("latest"), job.latest.toString(Qt::ISODate));
    if (!job.digest.isEmpty()) out.writeTextElement(QStringLiteral("digest"), job.digest);
    // An unset warning is left out rather than written as "0", so that reading can tell "not set"
    // from "off".
    if (job.warn) out.writeTextElement(QStringLiteral("warn"), *job.warn ? QStringLiteral("-1") : QStringLiteral("0"));
    if (job.warnSeconds) out.writeTextElement(QStringLiteral("warnTimeOut"), QString::number(*job.warnSeconds));
    out.writeEndElement();
}

// One job from its "armed" element, the reader standing on it.
std::optional<ArmedJob> readJob(QXmlStreamReader &in)
{
    ArmedJob job;
    if (const QStringView id = in.attributes().value(QLatin1String("id")); !id.isEmpty()) {
        bool number = false;
        job.id = id.toInt(&number);
        if (!number || job.id < 1) return std::nullopt;
    }
    // A file without a "quiet" element reads as the first quiet kind instead of being refused.
    QString type, every, quiet = QLatin1String(kQuietKinds[0].name);
    bool actionKnown = false;
    // Reading the text moves the reader to the element's end, ready for the next sibling. Unknown
    // names are skipped, a repeated one overwrites the earlier value, and an element nested in a
    // value is a reader error, caught after the loop.
    while (in.readNextStartElement()) {
        const QString name = in.name().toString();
        const QString value = in.readElementText();
        // toInt gives 0 for unreadable text, and 0 is "run a program"; actionKnown keeps a missing
        // or garbled action from turning into that one.
        if (name == QLatin1String("action")) job.action = value.toInt(&actionKnown);
        else if (name == QLatin1String("file")) job.file = value;
        else if (name == QLatin1String("parameters")) job.parameters = value;
        else if (name == QLatin1String("scheduleType")) type = value;
        else if (name == QLatin1String("due")) job.due = QDateTime::fromString(value, Qt::ISODate);
        else if (name == QLatin1String("every")) every = value;
        else if (name == QLatin1String("minutes")) job.minutes = value.toInt();
        else if (name == QLatin1String("program")) job.program = value;
        else if (name == QLatin1String("quiet")) quiet = value;
        else if (name == QLatin1String("below")) job.below = value.toInt();
        else if (name == QLatin1String("latest")) job.latest = QDateTime::fromString(value, Qt::ISODate);
        else if (name == QLatin1String("digest")) job.digest = value;
        else if (name == QLatin1String("warn")) job.warn = value == QLatin1String("-1");
        else if (name == QLatin1String("warnTimeOut")) {
            bool number = false;
            const int seconds = value.toInt(&number);
            // A bad number of seconds leaves the value unset and does not refuse the job.
            if (number && seconds >= 0) job.warnSeconds = seconds;
        }
    }
    // The loop ends in the same way at the closing tag and at broken XML; only this check tells
    // them apart.
    if (in.hasError()) return std::nullopt;
    const MomentRow *moment = momentStoredAs(type);
    const std::optional<Weekdays> days = weekdaysFromText(every);
    const ActionRow *action = actionRow(job.action);
    const QuietRow *quietKind = quietKindNamed(quiet);
    // A separator has a row in the action list too, but nothing to carry out, so finding the row
    // is not enough.
    if (!actionKnown || !action || action->kind == ActionKind::Separator || !moment || !days || !quietKind)
        return std::nullopt;
    job.mode = moment->mode;
    job.quietKind = quietKind->kind;
    job.every = *days;
    return job;
}

} // namespace

QByteArray armedJobXml(const ArmedJob &job)
{
    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.writeStartDocument();
    writeJob(out, job);
    out.writeEndDocument();
    return xml;
}

QByteArray armedJobsXml(const QList<ArmedJob> &jobs)
{
    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.writeStartDocument();
    out.writeStartElement(QStringLiteral("jobs"));
    for (const ArmedJob &job : jobs) writeJob(out, job);
    out.writeEndElement();
    out.writeEndDocument();
    return xml;
}

std::optional<QList<ArmedJob>> armedJobsFromXml(const QByteArray &xml)
{
    QXmlStreamReader in(xml);
    if (!in.readNextStartElement()) return std::nullopt;
    QList<ArmedJob> jobs;
    // A single job is how quorvane kept one before it kept several.
    if (in.name() == QLatin1String("armed")) {
        std::optional<ArmedJob> job = readJob(in);
        if (!job) return std::nullopt;
        jobs << *job;
        return jobs;
    }
    if (in.name() != QLatin1String("jobs")) return std::nullopt;
    while (in.readNextStartElement()) {
        // The count is checked before the next job is read, so a list that is too long is refused
        // whole, not cut short.
        if (in.name() != QLatin1String("armed") || jobs.size() >= kMaxKeptJobs) return std::nullopt;
        std::optional<ArmedJob> job = readJob(in);
        if (!job) return std::nullopt;
        jobs << *job;
    }
    // A file that breaks off after a complete job would otherwise pass as a shorter list.
    if (in.hasError()) return std::nullopt;
    return jobs;
}

std::optional<ArmedJob> armedJobFromXml(const QByteArray &xml)
{
    const std::optional<QList<ArmedJob>> jobs = armedJobsFromXml(xml);
    // Several jobs, or an empty list, are refused here rather than reduced to one.
    if (!jobs || jobs->size() != 1) return std::nullopt;
    return jobs->constFirst();
}

// The order is put into the result only at the very end, so each early return hands back a
// Resumption without one: the job is not to be resumed.
Resumption resumeOrder(const ArmedJob &job, const QDateTime &now)
{
    Resumption resumed;
    JobOrder order;
    order.actionIndex = job.action;
    if (job.action == RunAProgram) {
        order.file = job.file;
        order.parameters = job.parameters;
    }
    order.mode = job.mode;
    order.start = true;
    order.warn = job.warn;
    order.warnSeconds = job.warnSeconds;
    if (job.latest.isValid()) {
        // Its latest moment passed while quorvane was not running: it did not run then.
        if (job.latest.secsTo(now) >= 60) return resumed;
        order.latest = job.latest.time();
        order.latestDay = job.latest.date();
    }
    switch (job.mode) {
    case Mode::OneTime:
    case Mode::CountDown:
        // Not carried out late.
        if (job.every == kOnce && job.due.secsTo(now) >= 60) return resumed;
        if (job.mode == Mode::CountDown) {
            // What is left, rounded up: never early.
            order.minutes = QString::number((std::max<qint64>(now.secsTo(job.due), 0) + 59) / 60);
            break;
        }
        order.hour = formatTwoDigits(QString::number(job.due.time().hour()));
        order.minute = formatTwoDigits(QString::number(job.due.time().minute()));
        order.every = job.every;
        // A single run is tied to its date; a repeating one hands on its stored due time instead.
        if (job.every == kOnce) order.date = job.due.date();
        else resumed.resumeFrom = job.due;
        break;
    // The full idle time is asked for again, since no elapsed part of it is kept.
    case Mode::Idle: order.minutes = QString::number(job.minutes); break;
    case Mode::ProgramEnds: order.program = job.program; break;
    case Mode::Quiet:
        // Its quiet time counts again from the start: what came before the break is not known.
        order.quietKind = job.quietKind;
        order.quietBelow = QString::number(job.below);
        order.quietMinutes = QString::number(job.minutes);
        break;
    }
    resumed.order = order;
    return resumed;
}

namespace {

QString keyPath(const QString &armedPath) { return QFileInfo(armedPath).absolutePath() + QStringLiteral("/armed.key"); }

// The key that signs what a kept job runs; made (random, readable by the user alone) when asked to.
QByteArray armedKey(const QString &armedPath, bool make)
{
    const platform::SmallFile kept = platform::readSmallFile(keyPath(armedPath), 1024);
    // Fewer than 32 bytes count as no key. A key made in its place no longer matches digests made
    // with the old one.
    if (kept.ok() && kept.bytes.size() >= 32) return kept.bytes;
    if (!make) return {};
    QByteArray key(32, '\0');
    QRandomGenerator::system()->generate(key.begin(), key.end());
    // A key that could not be written is not handed out, because digests made with it could not be
    // checked after a restart.
    if (!platform::writeFileAtomically(keyPath(armedPath), key, platform::WriteTrust::Trusted,
                                       QFile::ReadOwner | QFile::WriteOwner)
             .ok())
        return {};
    return key;
}

QString runDigest(const QByteArray &key, const ArmedJob &job)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    mac.addData(job.file.toUtf8());
    // The zero byte keeps the two texts apart: without it, "ab" with "c" and "a" with "bc" would
    // give the same digest. The length is passed because a zero byte would otherwise end the
    // string.
    mac.addData("\0", 1);
    mac.addData(job.parameters.toUtf8());
    return QString::fromLatin1(mac.result().toHex());
}

// True for text that is a whole number, such as "1234"; a name such as "editor" or an empty text
// is not one.
bool isProcessId(const QString &program)
{
    bool number = false;
    program.toLongLong(&number);
    return number;
}

} // namespace

// Takes the list by value because the digests are rewritten in it. Whatever digest a job came with
// is dropped, so only program jobs carry one, always made with the current key.
platform::Result storeArmedJobs(const QString &path, QList<ArmedJob> jobs)
{
    if (jobs.isEmpty()) {
        forgetArmedJob(path);
        return {};
    }
    QByteArray key;
    for (ArmedJob &job : jobs) {
        job.digest.clear();
        if (job.action != RunAProgram) continue;
        // The key is fetched at the first program job and reused for the rest; a list without such
        // jobs creates no key file.
        if (key.isEmpty()) key = armedKey(path, true);
        if (key.isEmpty()) return platform::Result::failure(QStringLiteral("no key can be kept beside ") + path);
        job.digest = runDigest(key, job);
    }
    const QByteArray xml = armedJobsXml(jobs);
    // The same limit is used for reading the file. Checking before the write leaves the previously
    // kept file as it was.
    if (xml.size() > kMaxKeptBytes)
        return platform::Result::failure(QStringLiteral("the armed jobs take more than %1 bytes").arg(kMaxKeptBytes));
    return platform::writeFileAtomically(path, xml);
}

platform::Result storeArmedJob(const QString &path, const ArmedJob &job) { return storeArmedJobs(path, {job}); }

StoredJobs storedArmedJobs(const QString &path)
{
    StoredJobs stored;
    const platform::SmallFile file = platform::readSmallFile(path, kMaxKeptBytes);
    // No file simply means that nothing is armed: an empty list and no error.
    if (file.status == platform::SmallFile::Status::Missing) return stored;
    if (!file.ok()) {
        stored.error = file.error;
        return stored;
    }
    const std::optional<QList<ArmedJob>> jobs = armedJobsFromXml(file.bytes);
    if (!jobs) {
        stored.error = QStringLiteral("not a job quorvane keeps");
        return stored;
    }
    // One job no quorvane kept spoils the file: a planted one must not ride in with the others.
    const QByteArray key = armedKey(path, false);
    for (const ArmedJob &job : *jobs) {
        if ((job.mode == Mode::OneTime || job.mode == Mode::CountDown) && !job.due.isValid())
            stored.error = QStringLiteral("its due time cannot be read");
        else if (job.mode == Mode::ProgramEnds && isProcessId(job.program))
            stored.error = QStringLiteral("a process id names another program after a restart");
        else if (job.action == RunAProgram && job.digest != runDigest(key, job))
            stored.error = QStringLiteral("its program was not armed here");
        // The first job at fault ends the loading with its error; the list is handed over only
        // after all jobs have passed, so no partial list comes back.
        if (!stored.ok()) return stored;
    }
    stored.jobs = *jobs;
    return stored;
}

StoredJob storedArmedJob(const QString &path)
{
    StoredJobs all = storedArmedJobs(path);
    StoredJob stored;
    stored.error = all.error;
    // With several jobs kept, only the first is returned; an empty list gives neither a job nor an
    // error.
    if (all.ok() && !all.jobs.isEmpty()) stored.job = all.jobs.constFirst();
    return stored;
}

bool keepDamagedArmedJob(const QString &path)
{
    const QString aside = path + QStringLiteral(".damaged");
    // QFile::rename does not overwrite, so an earlier damaged copy must go first; only the latest
    // one is kept.
    QFile::remove(aside);
    return QFile::rename(path, aside);
}

// Removes the job file alone; the key stays for jobs armed later. A file that is already gone is
// no error.
void forgetArmedJob(const QString &path) { QFile::remove(path); }

} // namespace quorvane
