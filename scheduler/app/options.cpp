// Options: the main window's settings holders, start-up and the settings file.
#include "options.h"

#include "GenerateVersionFile.h"
#include "appdirs.h"
#include "atomicfile.h"
#include "catalogue.h"
#include "countdown_dialog.h"
#include "inputfields.h"
#include "jobtimer.h"
#include "messageboxes.h"
#include "moments.h"
#include "settings.h"
#include "settingsfile.h"
#include "shellopen.h"
#include "startuptrace.h"
#include "texts.h"
#include "vinfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTimer>
#include <QValidator>

namespace quorvane {

using texts::text;

using namespace settingsfile;

Options::Options(WindowServices services, QWidget *parent) : TForm1(std::move(services), parent)
{
    book().setKeptPath(armedJobPath());
}

Options::~Options() = default;

QString Options::settingsDir() const
{
    return platform::localAppDataDir() + QLatin1Char('/') + QCoreApplication::applicationName() + QLatin1Char('/');
}

QString Options::languagesDir() const { return catalogue::languagesDirIn(programDir); }

int Options::StartUp(bool hidden, bool jobStarts)
{
    // A start that arms a job or stays hidden must not wait on a box nobody may be looking at.
    const auto tellFirstStart = [this, quiet = hidden || jobStarts] {
        const QString message = text("unit1.ssettingsfilenotfound");
        if (quiet) tellInPassing(message);
        else m_boxes.showPlain(this, message);
    };
    settingsFilePath = settingsDir() + QStringLiteral("settings.xml");
    programDir = m_services.programDir;

    // Parents too: on a fresh account even the base folder may be missing.
    QDir().mkpath(settingsDir());
    for (const char *name : {"settings.xml", "quorvane_version.xml"})
        platform::removeStaleTemporaries(settingsDir() + QLatin1String(name));
    catalogue::deleteCompiledCatalogues(languagesDir());
    if (!QDir(settingsDir()).exists()) {
        tellFirstStart();
        if (!QDir().mkpath(settingsDir())) {
            m_boxes.showError(this, text("unit1.serrorcreatingsettingsdirectory"));
            return 5;
        }
    }
    if (!QFile::exists(settingsFilePath)) {
        tellFirstStart();
        if (!CreateSettingsFile()) return 9;
    }

    startupMark("settings folder");
    const TVersionInfo version;
    versionText = version.longText();
    versionNum = version.versionNum();
    TGenerateXML generator;
    generator.versionNum = QString::number(versionNum);
    generator.url = TGenerateXML::primaryVersionUrl();
    generator.alternativeUrl = TGenerateXML::alternativeVersionUrl();
    generator.fileVersion = versionText;
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    generator.datePublished = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                              + locale.toString(now.time(), QLocale::LongFormat);
    if (const platform::Result written = generator.CreateFile(settingsDir() + QStringLiteral("quorvane_version.xml"));
        !written.ok()) {
        m_boxes.showError(this, written.error);
        return 1;
    }

    startupMark("version file");
    SettingsDocument doc;
    doc.read(settingsFilePath);
    language = doc.firstLanguage().value_or(QStringLiteral("en"));
    catalogue::activate(languagesDir(), language);
    startupMark("settings read, catalogue");

    m_settings = std::make_unique<TSettings_Frm>();
    m_countDown = std::make_unique<TCountDownDialog_Frm>();
    m_settings->preferences.language = language;

    ApplyMainWindowTexts();
    applyLanguageLocale();
    CheckHour();
    CheckMinute();
    CheckCountDown();
    CheckIdle();
    startupMark("dialogs, texts");
    if (hidden) {
        // The settings load at the first show; a hidden start loads them now.
        m_shown = true;
        FormShow();
    }
    if (!hidden || !hideToTray()) show();
    startupMark("shown");
    showUnreportedErrors();
    m_startedUp = true;
    if (m_endRequested) {
        close();
        return 0;
    }
    // Queued only now: had it been queued while loading, a box of start-up's own would have run it
    // in its event loop, under that box. The system is asked only once the window is up.
    if (m_launchUpdater) QTimer::singleShot(0, this, &Options::LaunchUpdater);
    QTimer::singleShot(0, this, &TForm1::askAvailability);
    return 0;
}

InstanceAnswer Options::answerLaterStart(const QStringList &arguments, const QString &activationToken)
{
    if (!activationToken.isEmpty()) m_activationToken = activationToken;
    const CommandLine line = parseCommandLine(arguments);
    switch (line.request) {
    case CommandLine::Request::Status: return {isArmed() ? 0 : 1, statusReport(line.json)};
    case CommandLine::Request::Cancel:
        if (line.jobId != 0) {
            if (!book().find(line.jobId)) return {1, QStringLiteral("no job has the id %1").arg(line.jobId)};
            stopJob(line.jobId);
            return {0, {}};
        }
        if (!isArmed()) return {1, QStringLiteral("no job is armed")};
        stopAllJobs();
        return {0, {}};
    case CommandLine::Request::Window: {
        const bool arms = line.job && (line.job->start || line.job->beside);
        // The inputs show the job whose warning is open: they are not changed under it.
        if (line.job && !line.job->beside && warningOpen() && book().current() && book().current()->id() == windowJob())
            return {1, QStringLiteral("the armed job's warning is open: answer it, then hand over the new job")};
        // A job to start now is answered with its outcome: the later start prints a refusal, and no box
        // waits here for it.
        if (m_startedUp && arms && m_laterStarts.empty()) {
            // What an accepted job takes the place of is said: a script should not drop it unknowingly.
            const BookedJob *shown = book().find(windowJob());
            const QString replaced = line.job->start && shown ? book().dialogText(*shown) : QString();
            const QList<int> before = book().ids();
            if (const std::optional<QString> refused = applyJobOrder(*line.job, RefusalTo::Caller))
                return {1, *refused};
            if (line.job->beside) {
                // The new job's line, as --status prints it: its id first, for the script's --cancel.
                for (const int id : book().ids())
                    if (!before.contains(id)) return {0, statusLine(*book().find(id))};
            }
            return {0, replaced.isEmpty() ? QString() : QStringLiteral("replaced: ") + replaced};
        }
        // After the answer: the job may show a box, and the later start should not wait for it.
        m_laterStarts.push_back(line);
        QTimer::singleShot(0, this, &Options::applyLaterStarts);
        return {0, {}};
    }
    case CommandLine::Request::Help:
    case CommandLine::Request::Version:
    case CommandLine::Request::Invalid: break;
    }
    // The later start answers these itself.
    return {2, line.error};
}

void Options::applyLaterStarts()
{
    // Start-up's own boxes run the event loop: what came meanwhile waits for the settings.
    if (!m_startedUp) return;
    for (const CommandLine &later : std::exchange(m_laterStarts, {})) {
        if (later.job) applyJobOrder(*later.job);
        if ((later.job && (later.job->start || later.job->beside)) || later.hidden) continue;
        // The question in the way is what the user is shown, not the window under it.
        useActivationToken();
        if (warningOpen()) {
            countDownForm()->raise();
            countDownForm()->activateWindow();
            continue;
        }
        showFromTray();
    }
}

QString Options::statusLine(const BookedJob &job) const
{
    return QString::number(job.id()) + QLatin1Char('\t') + book().jobText(job) + QLatin1Char('\t') + jobTimeLeft(job);
}

QString Options::statusReport(bool json) const
{
    QStringList lines;
    QJsonArray jobs;
    for (const int id : book().ids()) {
        const BookedJob &job = *book().find(id);
        lines << statusLine(job);
        const jobrules::ActionRow *action = jobrules::actionRow(job.order().actionIndex);
        QJsonObject entry{{QStringLiteral("id"), id},
                          {QStringLiteral("action"), QString::fromLatin1(action->commandName)},
                          {QStringLiteral("forced"), (action->exitFlags & jobrules::EWX_FORCE) != 0},
                          {QStringLiteral("text"), book().jobText(job)},
                          {QStringLiteral("timeLeft"), jobTimeLeft(job)},
                          {QStringLiteral("repeats"), job.engine().repeats()}};
        const qint64 seconds =
            warningOpen() && book().current() == &job ? countDownForm()->secondsLeft : book().secondsLeft(job);
        entry.insert(QStringLiteral("secondsLeft"),
                     seconds == jobrules::kUnknownSecondsLeft ? QJsonValue() : QJsonValue(seconds));
        const bool warned = warningOpen() && book().current() == &job;
        entry.insert(QStringLiteral("state"), warned                                   ? QStringLiteral("warning")
                                              : job.state() == BookedJob::State::Armed ? QStringLiteral("armed")
                                                                                       : QStringLiteral("due"));
        if (job.latest().isValid()) entry.insert(QStringLiteral("latest"), job.latest().toString(Qt::ISODate));
        jobs.append(entry);
    }
    // An action held back by other programs' locks is no job, but it is what quorvane waits for.
    const bool held = isArmed() && !book().isArmed();
    if (json) {
        QJsonObject report{{QStringLiteral("jobs"), jobs}};
        if (held) report.insert(QStringLiteral("heldBack"), timeLeftLine());
        return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact));
    }
    if (held) lines << Status_Lbl->text() + QLatin1Char('\t') + timeLeftLine();
    return lines.isEmpty() ? Status_Lbl->text() : lines.join(QLatin1Char('\n'));
}

void Options::useActivationToken()
{
    // Qt's Wayland plugin activates with the token in this variable at the next activateWindow() and
    // then clears it: the raise counts as the later start's, which the user just made.
    if (!m_activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", std::exchange(m_activationToken, {}).toUtf8());
}

void Options::EndRequested()
{
    m_endRequested = true;
    m_closeAtOnce = true;
    if (m_startedUp) {
        // A box or question open (the close's own question too) is withdrawn; whoever asked goes on
        // and the close follows, at once whatever the answer would have been.
        if (m_boxes.isOpen()) {
            m_boxes.dismissAll();
            if (!m_closing) QTimer::singleShot(0, this, [this] { close(); });
            return;
        }
        close();
        return;
    }
    // Start-up may wait on one of its boxes: let it go on, so that the settings are loaded before the
    // close writes them.
    m_boxes.dismissAll();
}

bool Options::CreateSettingsFile()
{
    if (const platform::Result created = createSettingsFile(settingsFilePath); !created.ok()) {
        m_boxes.showError(this, texts::errorMessage("unit1.serrorcreatingxml", created.error));
        return false;
    }
    return true;
}

void Options::showEvent(QShowEvent *event)
{
    TForm1::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Options::FormShow()
{
    versionText = TVersionInfo().shortText();
    setWindowTitle(QStringLiteral("Quorvane ") + versionText);
    selectAction(0);
    schedule.action = 0;
    LoadSettings();
}

bool Options::wouldAcceptTyped(const QLineEdit *field, const QString &text, bool withinLength)
{
    if (withinLength && text.size() > field->maxLength()) return false;
    const QValidator *validator = field->validator();
    if (!validator) return true;
    QString candidate = text;
    int position = 0;
    return validator->validate(candidate, position) == QValidator::Acceptable;
}

void Options::LoadSettings()
{
    const Loaded loaded = loadSettings(settingsFilePath, m_settings->preferences);
    if (!loaded.read) return;
    for (int i = 0; i < loaded.unreadableBooleans; ++i) m_boxes.showError(this, text("unit1.sstringtobooleanerror"));
    m_settings->preferences = loaded.preferences;
    if (loaded.updatesChosen) m_launchUpdater = m_settings->preferences.checkForUpdates;
    schedule.warnTimeOut = m_settings->preferences.warnTimeOut;
    if (loaded.scheduleType) schedule.scheduleType = *loaded.scheduleType;

    if (const std::optional<Inputs> &in = loaded.inputs) {
        schedule.action = static_cast<quint8>(in->action);
        if (schedule.action != 0) {
            selectAction(schedule.action);
            SetFileInputsEnabled(false);
        } else {
            File_Edt->setText(in->file);
            Parameters_Edt->setText(in->parameters);
        }
        // A value edited by hand passes the checks a typed one does; one that fails keeps the field's
        // value, so every job armed from the inputs can come due.
        const auto load = [](QLineEdit *field, const QString &value) {
            if (wouldAcceptTyped(field, value)) field->setText(value);
        };
        // The time check reads the stored text whole, "007" as 07, where typing stops at two digits.
        const auto loadTime = [](QLineEdit *field, const QString &value, int limit) {
            bool ok = false;
            const qlonglong number = value.toLongLong(&ok);
            if (ok && number <= limit && wouldAcceptTyped(field, value, false))
                field->setText(jobrules::formatTwoDigits(value));
        };
        loadTime(Hour_Edt, in->hour, 23);
        CheckHour();
        loadTime(Min_Edt, in->minute, 59);
        CheckMinute();
        load(CountDown_Edt, in->countDown);
        CheckCountDown();
        load(Idle_Edt, in->idle);
        CheckIdle();
        Program_Edt->setText(in->program);
        // A kind no row has leaves the quiet row as it is.
        if (const jobrules::QuietRow *quiet = jobrules::quietKindNamed(in->quietKind)) {
            showQuietKind(quiet->kind);
            if (quiet->maxBelow > 0) load(QuietBelow_Edt, in->quietBelow);
            if (quiet->defaultMinutes > 0) load(QuietFor_Edt, in->quietMinutes);
        }
        // Days that are not ones read as once.
        showEvery(jobrules::weekdaysFromText(in->every).value_or(jobrules::kOnce));
        // A day that is not one leaves the row without a day.
        if (const QDate day = QDate::fromString(in->date, Qt::ISODate); day.isValid()) {
            Date_Edt->setDate(day);
            Date_Chbx->setChecked(true);
        }
    }

    // A stored text no moment has leaves the group as it is.
    const jobrules::MomentRow *stored = jobrules::momentStoredAs(schedule.scheduleType);
    QRadioButton *mode = stored ? modeButton(stored->mode) : nullptr;
    if (mode) {
        mode->setChecked(true);
        RefreshInputs();
    }
}

QString Options::unreportedPath() const { return settingsDir() + QStringLiteral("unreported-errors.txt"); }

// A close the system asked for (logout, an update, kill) must end at once: a box would wait for an
// answer nobody gives. What it would have said goes to standard error and waits for the next start.
void Options::reportError(const char *id, const QString &detail)
{
    if (!m_endRequested) {
        m_boxes.showError(this, texts::errorMessage(id, detail));
        return;
    }
    qWarning("quorvane: %s%s%s", text(id).toLocal8Bit().constData(), detail.isEmpty() ? "" : ": ",
             detail.toLocal8Bit().constData());
    QFile unreported(unreportedPath());
    if (unreported.open(QIODevice::WriteOnly | QIODevice::Append))
        unreported.write(QByteArray(id) + '\t' + detail.simplified().toUtf8() + '\n');
}

void Options::showUnreportedErrors()
{
    QFile unreported(unreportedPath());
    if (!unreported.exists()) return;
    QByteArray lines;
    // At most a few lines' worth: the file is ours, but a damaged one must not hold start-up up.
    if (unreported.open(QIODevice::ReadOnly)) lines = unreported.read(qint64{16} * 1024);
    unreported.close();
    unreported.remove();
    for (const QByteArray &line : lines.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0) continue;
        const QByteArray id = line.left(tab);
        // Only the ids written above; text() of anything else would show its raw id.
        if (id != "unit1.serrorreadingxml" && id != "unit1.serrorreadingxml2" && id != "unit1.serrorwritingxml")
            continue;
        const QString detail = QString::fromUtf8(line.mid(tab + 1));
        m_boxes.showError(this, texts::errorMessage(id.constData(), detail));
    }
}

bool Options::reportWrite(const WriteResult &result, const char *readErrorId)
{
    if (result.read != SettingsDocument::ReadStatus::Ok) reportError(readErrorId);
    if (result.ok()) return true;
    if (!m_writeFailureReported) reportError("unit1.serrorwritingxml", result.error);
    return false;
}

void Options::SaveXML()
{
    Inputs inputs = forgottenInputs();
    if (m_settings->preferences.rememberInputs) {
        inputs.action = std::max(0, Action_Cmbx->currentIndex());
        inputs.file = File_Edt->text();
        inputs.parameters = Parameters_Edt->text();
        inputs.scheduleType = QString::fromLatin1(jobrules::momentRow(checkedMode()).scheduleType);
        inputs.program = Program_Edt->text();
        inputs.hour = Hour_Edt->text();
        inputs.minute = Min_Edt->text();
        inputs.countDown = CountDown_Edt->text();
        inputs.idle = Idle_Edt->text();
        if (Date_Chbx->isChecked()) inputs.date = Date_Edt->date().toString(Qt::ISODate);
        inputs.every = jobrules::weekdaysText(chosenEvery());
        inputs.quietKind = QLatin1String(jobrules::kQuietKinds[QuietKind_Cmbx->currentIndex()].name);
        inputs.quietBelow = QuietBelow_Edt->text();
        inputs.quietMinutes = QuietFor_Edt->text();
    }
    schedule.action = static_cast<quint8>(inputs.action);
    reportWrite(writeInputs(settingsFilePath, inputs, m_settings->preferences), "unit1.serrorreadingxml");
}

void Options::CloseHandler()
{
    language = m_settings->preferences.language;
    schedule.warnTimeOut =
        m_settings->preferences.warnTimeOut.isEmpty() ? kWarnTimeOut : m_settings->preferences.warnTimeOut;
    m_writeFailureReported =
        !reportWrite(writePreferences(settingsFilePath, m_settings->preferences), "unit1.serrorreadingxml2");
    SaveXML();
    m_writeFailureReported = false;
}

void Options::Settings_BtnClick()
{
    m_settings->preferences.language = language;
    m_settings->versionText = versionText;
    m_settings->programDir = programDir;
    m_settings->exec();
    schedule.warnTimeOut = m_settings->preferences.warnTimeOut;
    language = m_settings->preferences.language;
    ApplyMainWindowTexts();
    applyLanguageLocale();
    showBook();
    selectAction(schedule.selectedAction);
}

void Options::applyLanguageLocale()
{
    // The system's own where it speaks the chosen language (its regional forms included).
    const QLocale system = QLocale::system();
    const QLocale locale = QLocale(language).language() == system.language() ? system : QLocale(language);
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A whole year: a two-digit one is ambiguous in a field that may look years ahead.
    if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    Date_Edt->setLocale(locale);
    Date_Edt->setDisplayFormat(format);
    setDayNames(locale);
}

void Options::LaunchUpdater()
{
    // By full path, never through the search path: only the copy beside us may run.
    const QString updater = programDir + QStringLiteral("/fetchwick");
    // It reads its language as gettext does: LANGUAGE first, so it speaks ours.
    if (const platform::Result started =
            platform::startDetached(updater, {}, programDir, {QStringLiteral("LANGUAGE=") + language});
        !started.ok())
        m_boxes.showError(this, texts::errorMessage("unit1.sfetchwickerror", started.error));
}

} // namespace quorvane
