// Options: the main window's settings holders, start-up and the settings file.
#include "unit1.h"

#include "GenerateVersionFile.h"
#include "appdirs.h"
#include "atomicfile.h"
#include "catalogue.h"
#include "countdown_dialog.h"
#include "jobrules.h"
#include "jobtimer.h"
#include "messageboxes.h"
#include "settings.h"
#include "settingsfile.h"
#include "shellopen.h"
#include "texts.h"
#include "vinfo.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTimer>
#include <QValidator>

using namespace settingsfile;

Options::Options(const Clock &clock, QWidget *parent) : TForm1(clock, parent) {}

Options::~Options() = default;

QString Options::settingsDir() const
{
    return platform::localAppDataDir() + QLatin1Char('/') + QCoreApplication::applicationName() + QLatin1Char('/');
}

QString Options::languagesDir() const { return catalogue::languagesDirIn(programDir); }

int Options::StartUp()
{
    settingsFilePath = settingsDir() + QStringLiteral("settings.xml");
    programDir = m_programDirOverride.isEmpty() ? QCoreApplication::applicationDirPath() : m_programDirOverride;

    // Parents too: on a fresh account even the base folder may be missing.
    QDir().mkpath(settingsDir());
    for (const char *name : {"settings.xml", "quorvane_version.xml"})
        platform::removeStaleTemporaries(settingsDir() + QLatin1String(name));
    catalogue::deleteCompiledCatalogues(languagesDir());
    if (!QDir(settingsDir()).exists()) {
        messagebox::showPlain(this, text("unit1.ssettingsfilenotfound"));
        if (!QDir().mkpath(settingsDir())) {
            messagebox::showError(this, text("unit1.serrorcreatingsettingsdirectory"));
            return 5;
        }
    }
    if (!QFile::exists(settingsFilePath)) {
        messagebox::showPlain(this, text("unit1.ssettingsfilenotfound"));
        if (!CreateSettingsFile()) return 9;
    }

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
    if (const QString error = generator.CreateFile(settingsDir() + QStringLiteral("quorvane_version.xml"));
        !error.isEmpty()) {
        messagebox::showError(this, error);
        return 1;
    }

    SettingsDocument doc;
    doc.read(settingsFilePath);
    language = doc.firstLanguage().value_or(QStringLiteral("en"));
    catalogue::activate(languagesDir(), language);

    m_settings = std::make_unique<TSettings_Frm>();
    m_countDown = std::make_unique<TCountDownDialog_Frm>();
    m_settings->language = language;

    ApplyMainWindowTexts();
    CheckHour();
    CheckMinute();
    CheckCountDown();
    CheckIdle();
    show();
    m_startedUp = true;
    if (m_endRequested) {
        close();
        return 0;
    }
    // Queued only now: had it been queued while loading, a box of start-up's own would have run it
    // in its event loop, under that box.
    if (m_launchUpdater) QTimer::singleShot(0, this, &Options::LaunchUpdater);
    return 0;
}

void Options::EndRequested()
{
    m_endRequested = true;
    if (m_startedUp) {
        close();
        return;
    }
    // Start-up may wait on one of its boxes: let it go on, so that the settings are loaded before the
    // close writes them.
    messagebox::dismissAll();
}

bool Options::CreateSettingsFile()
{
    if (const QString error = platform::writeFileAtomically(settingsFilePath, SettingsDocument::created().toXml());
        !error.isEmpty()) {
        messagebox::showError(this, text("unit1.serrorcreatingxml") + QStringLiteral("\n\n") + error);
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
    Job_Tmr->setEnabled(false);
    IdleTimer_Itmr->setEnabled(false);
    IdleTimer_Itmr->setAutoEnabled(false);
    LoadSettings();
}

bool Options::wouldAcceptTyped(const QLineEdit *field, const QString &text)
{
    if (text.size() > field->maxLength()) return false;
    const QValidator *validator = field->validator();
    if (!validator) return true;
    QString candidate = text;
    int position = 0;
    return validator->validate(candidate, position) == QValidator::Acceptable;
}

bool Options::loadBoolean(const QString &value, bool current)
{
    const std::optional<bool> parsed = stringToBoolean(value);
    if (!parsed) {
        messagebox::showError(this, text("unit1.sstringtobooleanerror"));
        return current;
    }
    return *parsed;
}

void Options::LoadSettings()
{
    SettingsDocument doc;
    if (doc.read(settingsFilePath) != SettingsDocument::ReadStatus::Ok) return;

    if (doc.has(Updates)) {
        m_settings->checkForUpdates = loadBoolean(doc.value(Updates), m_settings->checkForUpdates);
        m_launchUpdater = m_settings->checkForUpdates;
    }
    if (doc.has(Warn)) m_settings->warn = loadBoolean(doc.value(Warn), m_settings->warn);
    if (doc.has(WarnTimeOut)) {
        schedule.warnTimeOut = doc.value(WarnTimeOut);
        m_settings->warnTimeOut = schedule.warnTimeOut;
    }
    if (!doc.has(RememberInputs)) return;
    m_settings->rememberInputs = loadBoolean(doc.value(RememberInputs), m_settings->rememberInputs);
    if (doc.has(ScheduleType)) schedule.scheduleType = doc.value(ScheduleType);

    if (m_settings->rememberInputs) {
        if (doc.has(Action)) {
            bool ok = false;
            const int action = doc.value(Action).toInt(&ok);
            schedule.action = (ok && action >= 0 && action < jobrules::kActionCount) ? action : 0;
        }
        if (schedule.action != 0) {
            selectAction(schedule.action);
            SetFileInputsEnabled(false);
        } else {
            File_Edt->setText(doc.value(File));
            Parameters_Edt->setText(doc.value(Parameters));
        }
        // A value edited by hand passes the checks a typed one does; one that fails keeps the field's
        // value, so every job armed from the inputs can come due.
        const auto load = [&doc](QLineEdit *field, int position) {
            const QString value = doc.has(position) ? doc.value(position) : creationValue(position);
            if (wouldAcceptTyped(field, value)) field->setText(value);
        };
        load(Hour_Edt, OneTimeHour);
        CheckHour();
        load(Min_Edt, OneTimeMin);
        CheckMinute();
        load(CountDown_Edt, CountDownMin);
        CheckCountDown();
        load(Idle_Edt, IdleMin);
        CheckIdle();
    }

    QRadioButton *mode = schedule.scheduleType == scheduletype::oneTime     ? OneTime_Rbtn
                         : schedule.scheduleType == scheduletype::countDown ? CountDown_Rbtn
                         : schedule.scheduleType == scheduletype::idle      ? Idle_Rbtn
                                                                            : nullptr;
    if (mode) {
        mode->setChecked(true);
        RefreshInputs();
    }
}

void Options::readForWrite(SettingsDocument &doc, const char *errorId)
{
    const SettingsDocument::ReadStatus status = doc.read(settingsFilePath);
    if (status == SettingsDocument::ReadStatus::Ok) return;
    // A file that cannot be read must not trap the user: say so once, keep the damaged bytes for
    // inspection and rebuild the file from what this run holds.
    messagebox::showError(this, text(errorId));
    if (status == SettingsDocument::ReadStatus::Damaged) {
        const QString damaged = settingsFilePath + QStringLiteral(".damaged");
        if (const QString error = platform::writeFileAtomically(damaged, doc.rawBytes()); !error.isEmpty())
            qWarning("could not keep the damaged settings file: %s", qPrintable(error));
    }
    doc = SettingsDocument::created();
    doc.setValue(Updates, booleanToString(m_settings->checkForUpdates));
    doc.setValue(RememberInputs, booleanToString(m_settings->rememberInputs));
    doc.setValue(Warn, booleanToString(m_settings->warn));
    doc.setValue(WarnTimeOut, m_settings->warnTimeOut);
    doc.setValue(Language, m_settings->language);
}

bool Options::writeSettings(const QByteArray &xml)
{
    const QString error = platform::writeFileAtomically(settingsFilePath, xml);
    if (error.isEmpty()) return true;
    if (!m_writeFailureReported)
        messagebox::showError(this, text("unit1.serrorwritingxml") + QStringLiteral("\n\n") + error);
    return false;
}

void Options::SaveXML()
{
    QString file, parameters, type, hour, minute, countDown, idle;
    if (m_settings->rememberInputs) {
        schedule.action = static_cast<quint8>(std::max(0, Action_Cmbx->currentIndex()));
        file = File_Edt->text();
        parameters = Parameters_Edt->text();
        type = OneTime_Rbtn->isChecked()     ? scheduletype::oneTime
               : CountDown_Rbtn->isChecked() ? scheduletype::countDown
               : Idle_Rbtn->isChecked()      ? scheduletype::idle
                                             : QString();
        hour = Hour_Edt->text();
        minute = Min_Edt->text();
        countDown = CountDown_Edt->text();
        idle = Idle_Edt->text();
    } else {
        schedule.action = 0;
        type = scheduletype::oneTime;
        hour = QStringLiteral("1");
        minute = QStringLiteral("0");
        countDown = QStringLiteral("10");
        idle = QStringLiteral("10");
    }
    SettingsDocument doc;
    readForWrite(doc, "unit1.serrorreadingxml");
    doc.setValue(Action, QString::number(schedule.action));
    doc.setValue(File, file);
    doc.setValue(Parameters, parameters);
    doc.setValue(ScheduleType, type);
    doc.setValue(OneTimeHour, hour);
    doc.setValue(OneTimeMin, minute);
    doc.setValue(CountDownMin, countDown);
    doc.setValue(IdleMin, idle);
    writeSettings(doc.toXml());
}

void Options::CloseHandler()
{
    SettingsDocument doc;
    readForWrite(doc, "unit1.serrorreadingxml2");
    language = m_settings->language;
    doc.setValue(Language, language);
    doc.setValue(Updates, booleanToString(m_settings->checkForUpdates));
    doc.setValue(RememberInputs, booleanToString(m_settings->rememberInputs));
    doc.setValue(Warn, booleanToString(m_settings->warn));
    schedule.warnTimeOut = m_settings->warnTimeOut.isEmpty() ? QStringLiteral("45") : m_settings->warnTimeOut;
    doc.setValue(WarnTimeOut, m_settings->warnTimeOut);
    const bool written = writeSettings(doc.toXml());
    m_writeFailureReported = !written;
    SaveXML();
    m_writeFailureReported = false;
}

void Options::Settings_BtnClick()
{
    m_settings->language = language;
    m_settings->versionText = versionText;
    m_settings->programDir = programDir;
    m_settings->exec();
    schedule.warnTimeOut = m_settings->warnTimeOut;
    language = m_settings->language;
    const bool armed = isArmed();
    const QString status = Status_Lbl->text();
    ApplyMainWindowTexts();
    if (armed) Status_Lbl->setText(status);
    selectAction(schedule.selectedAction);
}

void Options::LaunchUpdater()
{
    // By full path, never through the search path: only the copy beside us may run.
    const QString updater = programDir + QStringLiteral("/fetchwick");
    if (const QString error = platform::startDetached(updater, {}, programDir); !error.isEmpty())
        messagebox::showError(this, text("unit1.sfetchwickerror") + QStringLiteral("\n\n") + error);
}
