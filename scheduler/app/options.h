#pragma once

#include "singleinstance.h"
#include "unit1.h"

#include <vector>

namespace quorvane {

namespace settingsfile {
struct WriteResult;
}

// The one main window object: adds the holders of the settings and the start-up.
class Options : public TForm1
{
    Q_OBJECT
public:
    explicit Options(WindowServices services, QWidget *parent = nullptr);
    ~Options() override;

    QString versionText;
    QString settingsFilePath;
    QString programDir;
    QString language;
    qint32 versionNum = 0;

    // Prepares the settings and shows the window (hidden: only the tray icon, where there is a tray).
    // jobStarts: the command line arms a job at once. Returns 0, or the exit code of a start-up error.
    int StartUp(bool hidden = false, bool jobStarts = false);
    void LoadSettings();
    bool CreateSettingsFile();
    void SaveXML() override;
    void CloseHandler() override;
    void Settings_BtnClick() override;
    void LaunchUpdater();
    // The system or the user asks the program to end: the window closes the normal way, writing the
    // settings; during start-up, once start-up has finished.
    void EndRequested();
    // What a later start of the program asks of this one (a job, --status, --cancel, the window);
    // jobs and the window come once start-up has finished. activationToken lets the window come up
    // on Wayland.
    InstanceAnswer answerLaterStart(const QStringList &arguments, const QString &activationToken = {});
    void applyLaterStarts();
    // What --status prints: one line per job (id, what it does, time left), or the same as JSON.
    QString statusReport(bool json) const;
    QString statusLine(const BookedJob &job) const;

    QString settingsDir() const;
    QString armedJobPath() const override { return settingsDir() + QStringLiteral("armed.xml"); }
    QString languagesDir() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The newest later start's activation token, handed to the window system at the next raise.
    QString m_activationToken;
    void useActivationToken();
    void FormShow();
    // Dates read as in the chosen language.
    void applyLanguageLocale();
    // Shows what went wrong in a write; true when the file was written.
    bool reportWrite(const settingsfile::WriteResult &result, const char *readErrorId);
    void reportError(const char *id, const QString &detail = {});
    QString unreportedPath() const;
    // What a close at a stop request could not show, shown at this start.
    void showUnreportedErrors();
    static bool wouldAcceptTyped(const QLineEdit *field, const QString &text, bool withinLength = true);
    void writeVersionFile();

    bool m_shown = false;
    bool m_startedUp = false;
    bool m_launchUpdater = false;
    bool m_endRequested = false;
    // Set while a failed write has been reported, so one close reports it once.
    bool m_writeFailureReported = false;
    std::vector<CommandLine> m_laterStarts;
};

} // namespace quorvane
