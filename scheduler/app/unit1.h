#pragma once

#include "commandline.h"
#include "countdown_dialog.h"
#include "jobbook.h"
#include "messageboxes.h"
#include "processwatch.h"
#include "quietwatch.h"
#include "schedule.h"
#include "sessioncontrol.h"
#include "windowservices.h"

#include <QLocale>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace design {
class DesignLayout;
}

namespace quorvane {

class JobList;
class JobTray;
class TrayIcon;
class TCountDownDialog_Frm;
class TSettings_Frm;
class TUpDown;

// The main window: the job's inputs, the timers and watches that drive the job engine, and the actions.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(WindowServices services, QWidget *parent = nullptr);
    ~TForm1() override;

    // Controls, named as in the design (also their object names).
    QGroupBox *Main_Gbx;
    QLabel *Action_Lbl;
    QComboBox *Action_Cmbx;
    QLabel *File_Lbl;
    QLineEdit *File_Edt;
    QPushButton *File_Btn;
    QLabel *Parameters_Lbl;
    QLineEdit *Parameters_Edt;
    QPushButton *Test_Btn;
    QGroupBox *Schedule_Rgp;
    QRadioButton *OneTime_Rbtn;
    QLineEdit *Hour_Edt;
    TUpDown *Hour_Ud;
    QLineEdit *Min_Edt;
    TUpDown *Min_Ud;
    // A one-time job's optional day.
    QCheckBox *Date_Chbx;
    QDateEdit *Date_Edt;
    // Whether a one-time job comes round again, and on which days (Monday first).
    enum RepeatChoice { RepeatOnce, RepeatEveryDay, RepeatMondayToFriday, RepeatChosenDays };
    QComboBox *Repeat_Cmbx;
    QToolButton *Days_Btn;
    std::array<QAction *, 7> Day_Acts{}; // in Days_Btn's menu
    QRadioButton *CountDown_Rbtn;
    QLineEdit *CountDown_Edt;
    QLabel *CountDown2_Lbl;
    QRadioButton *Idle_Rbtn;
    QLineEdit *Idle_Edt;
    QLabel *Idle2_Lbl;
    QRadioButton *ProgramEnds_Rbtn;
    QLineEdit *Program_Edt; // an executable name or a process id
    QRadioButton *Quiet_Rbtn;
    QComboBox *QuietKind_Cmbx; // one entry per quiet kind, in their table's order
    QLabel *QuietBelow_Lbl;
    QLineEdit *QuietBelow_Edt;
    QLabel *QuietUnit_Lbl;
    QLabel *QuietFor_Lbl;
    QLineEdit *QuietFor_Edt;
    QLabel *QuietMins_Lbl;
    // "At the latest" for the moments that take one.
    QCheckBox *Latest_Chbx;
    QTimeEdit *Latest_Edt;
    QPushButton *Pick_Btn;
    QFrame *Separator_Pnl;
    QLabel *Status_Lbl;
    QPushButton *Start_Btn;
    QPushButton *Settings_Btn;
    QLabel *TimeLeft_Lbl;                  // what the tray's tooltip says beside the status: the time left, the wait
    QFileDialog *SelectFile_Dlg = nullptr; // made when first needed
    // Arms the inputs as another job while one is armed.
    QPushButton *Add_Btn;
    // The armed jobs, each with its stop button; shown while more than the inputs' job is armed. Made
    // when first needed.
    JobList *Jobs_Gbx = nullptr;
    QTreeWidget *Jobs_Lst = nullptr;

    Schedule schedule;

    // The two dialogs live as long as the window; StartUp creates them.
    TSettings_Frm *settingsForm() const { return m_settings.get(); }
    TCountDownDialog_Frm *countDownForm() const { return m_countDown.get(); }

    // A job is armed, or its warning is open, or an action waits for other programs' locks.
    bool isArmed() const;
    bool warningOpen() const { return m_warningOpen; }
    // Every armed job; the window shows what it says.
    JobBook &book() { return *m_book; }
    const JobBook &book() const { return *m_book; }
    // The job the inputs show while it is armed (Start stops it); 0 while they show none.
    int windowJob() const { return m_windowJob; }
    // Stops one job; one whose warning is open is answered No.
    void stopJob(int id);
    // Stops every job, and an action waiting for locks (--cancel, the close's "stop and quit").
    void stopAllJobs();
    // Answers the open warning as its buttons would; nothing when none is open.
    void answerWarning(TCountDownDialog_Frm::ModalResult answer);

    void EnableInputs(bool enabled);
    void RefreshInputs();
    void ResetEditColors();
    void SetFileInputsEnabled(bool enabled);
    void CheckHour();
    void CheckMinute();
    void CheckCountDown();
    void CheckIdle();
    void ApplyMainWindowTexts();
    // Asks the system which actions it allows; the answers come in later.
    void askAvailability();
    void selectAction(int index);
    // The schedule group's radio button of a moment, and the moment checked.
    QRadioButton *modeButton(jobrules::Mode mode) const;
    jobrules::Mode checkedMode() const;
    // The repeat the inputs show (kOnce for once, or chosen days with none ticked), and showing one.
    jobrules::Weekdays chosenEvery() const;
    void showEvery(jobrules::Weekdays every);
    // The quiet row's fields for kind (its unit; the defaults when the kind changed).
    void showQuietKind(platform::QuietKind kind);
    // The day buttons' names in the window's language.
    void setDayNames(const QLocale &locale);
    void showChosenDays();
    // Where a refused job order is told: a box for the window's user, also standard error (a first
    // start from a terminal or a script), or only returned (a later start prints it).
    enum class RefusalTo { Box, BoxAndStandardError, Caller };
    // Fills the inputs as the command line orders and arms the job in the place of the inputs' job
    // when it says so; a job to arm beside the others goes to the book alone. Returns why the start
    // was refused, if it was.
    std::optional<QString> applyJobOrder(const JobOrder &job, RefusalTo refusalTo = RefusalTo::Box);
    // The inputs as a job order, with the warning a job order left for them.
    JobOrder orderFromInputs() const;
    // Shows a job in the inputs.
    void showOrder(const JobOrder &job);
    // Arms again the jobs that were armed when quorvane last ended without stopping them (a crash, a
    // logout, a reboot); one whose moment passed meanwhile is only told as missed.
    void resumeArmedJob();

    // Actions.
    // Fills the warning dialog's texts for the armed job.
    void PrepareWarning();
    // Puts the warning before the user however the desktop allows: over the main window, and as a
    // notice with its buttons, withdrawn once the warning is answered.
    void presentWarning(const QString &dialogText);
    // The warning of a job: the command line's for a job it gave, else the preferences'. Without one,
    // the inputs' job's (or what the inputs would arm).
    bool jobWarns(const JobOrder *job = nullptr) const;
    QString jobWarnTimeOut(const JobOrder *job = nullptr) const;
    // Closes the notices of a job that ran, stopped or changed.
    void withdrawNotices();
    // Carries out the inputs' action now; with a job, that job's.
    void ApplyCommand();
    void ApplyCommand(const JobOrder &job);
    void RunShellExecute(const QString &file, const QString &parameters, int showCommand);
    // Sends the session request and saves the settings; true when the request went out. A refusal
    // arrives later and is shown as error 06; when other programs' locks hold a normal request back,
    // the box offers to wait for them.
    bool ExitWin(quint32 flags);

    // Jobs. The timers are the book's, one per job; these tick every one once.
    void Start_BtnClick();
    void Add_BtnClick();
    void Job_TmrTimer() { m_book->tickAll(); }
    void IdleTimer_ItmrTimer() { m_book->checkIdle(); }
    // The book says a job is due: its warning, then its action.
    void FireJob(int id);

    // Settings file steps; the options object fills them in.
    virtual void SaveXML() = 0;
    virtual void CloseHandler() = 0;
    // Where the armed job is kept across quorvane's end ("armed.xml").
    virtual QString armedJobPath() const = 0;

    void Action_CmbxChange();
    void OneTime_RbtnChange();
    void CountDown_RbtnChange();
    void Idle_RbtnChange();
    // Lists the user's running programs; the one chosen goes into Program_Edt.
    void Pick_BtnClick();
    void Hour_EdtEditingDone() { CheckHour(); }
    void Min_EdtEditingDone() { CheckMinute(); }
    void CountDown_EdtEditingDone() { CheckCountDown(); }
    void CountDown_EdtExit() { CheckCountDown(); }
    void Idle_EdtEditingDone() { CheckIdle(); }
    void Hour_UdClick();
    void Min_UdClick();
    void File_EdtEnter();
    void File_EdtExit();
    void File_EdtMouseEnter();
    void Parameters_EdtEnter();
    void Parameters_EdtExit();
    void Parameters_EdtMouseEnter();
    void File_BtnClick();
    void Test_BtnClick();
    virtual void Settings_BtnClick() = 0;

    // Each second while armed: the tray's tooltip and, a minute before a system action, the notice.
    void Tray_TmrTimer();
    QString trayToolTip() const;
    // The time left of the inputs' job, or what it waits for; empty while it is not armed.
    QString timeLeftLine() const;
    // The status, the inputs and the list as the book says.
    void showBook();
    // The time left of a job, its warning's where that is open.
    QString jobTimeLeft(const BookedJob &job) const;
    JobTray *jobTray() const { return m_tray; }

    // The two edit colours: not in use (button face) and in use (default window colour).
    QColor buttonFaceColor() const;
    QColor defaultEditColor() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    int scaled(int designPixels) const;
    void FormCloseQuery();
    // Hides the window, the tray icon staying as the way back; false, the window left as it is, where
    // the desktop has no tray.
    bool hideToTray();
    void showFromTray();
    // A word to the user that needs no answer: a desktop notice, or the tray's balloon once the tray
    // shows (after the start's job, if any, was armed).
    void tellInPassing(const QString &message);
    // Set when the program is asked to end (a stop request, the tray's quit): no question at close.
    bool m_closeAtOnce = false;
    bool m_closing = false; // the close asks whether the armed job goes on
    bool m_closed = false;  // the close went through: the program ends

    WindowServices m_services;
    const Clock &m_clock;
    MessageBoxes m_boxes;
    std::unique_ptr<TSettings_Frm> m_settings;
    std::unique_ptr<TCountDownDialog_Frm> m_countDown;

private:
    void buildControls();
    void setEditColor(QLineEdit *edit, bool inUse);
    void showLongTextAsHint(QLineEdit *edit);
    void refuseStart(const QString &message);
    // Greys out what the system does not allow, with the reason as tooltip.
    void applyAvailability();
    // Why the system does not allow the action at index; nothing when it may.
    std::optional<QString> unavailableReason(int index) const;
    // Why a when-idle job cannot be honoured: the session tells no idle time. Asks the session once.
    std::optional<QString> idleUnavailableReason();
    // Greys the when-idle row with its reason, once the session has been asked.
    void applyIdleAvailability();
    bool m_idleSourceAsked = false;
    // Shows or hides the tray with the armed state.
    void UpdateTray();
    void ensureTrayIcon();
    // The list's rows for the book's jobs.
    void showJobList();
    void applyJobListTexts();
    design::DesignLayout *m_windowLayout = nullptr;
    void refreshJobListTimes();
    QString listedTimeLeft(const BookedJob &job) const;
    // The inputs' job was armed as id: they lock, showing it.
    void armedFromInputs(int id, jobrules::Mode mode);
    // "At the latest" open for the moments that take it.
    void enableLatest(bool enabled);
    bool m_arming = false;      // the inputs' job is being handed to the book
    bool m_statusIsJob = false; // the status line tells a job, which goes with it
    // Seconds until the inputs' job fires; for a when-idle job, what is left of its count.
    qint64 secondsLeft() const;
    // What the settings say the window job's "later" is.
    int laterMinutes() const;

    JobBook *m_book = nullptr;
    int m_windowJob = 0;
    int m_warningJob = 0;     // the job whose warning is open
    bool m_composing = false; // Add pressed: the inputs make a new job while others are armed
    JobTray *m_tray = nullptr;
    QTimer *Tray_Tmr = nullptr;
    bool m_trayIconSet = false;
    std::map<platform::SessionAction, platform::Availability> m_availability;
    // Set while a "when a program ends" job is armed.
    // A job order's own warning (--warn, --no-warn) for the job it fills in; taken over when that job
    // is armed, and gone once it has fired or stopped. The preferences never change for it.
    struct JobWarning
    {
        std::optional<bool> warn;
        std::optional<QString> timeOut;
    };
    JobWarning m_orderWarning;
    RefusalTo m_refusalTo = RefusalTo::Box;
    std::optional<QString> m_refusal;
    std::optional<bool> m_hasBattery; // asked once the quiet row is chosen
    platform::QuietKind m_quietKindShown = platform::QuietKind::Network;
    void askForBattery();
    void enableQuietFields(bool enabled);
    // A kind this computer cannot tell is greyed in the list, its reason as its tooltip.
    void showBatteryAvailability();
    // Set while a refused action waits for the locks that hold it back; Stop ends the wait.
    std::unique_ptr<platform::InhibitorWatch> m_inhibitorWatch;
    quint32 m_waitingFlags = 0;
    QString m_heldBackBy;
    void requestRefused(quint32 flags, const QString &why);
    void waitForRelease(quint32 flags, const QList<platform::Inhibitor> &blocking);
    void inhibitorsChanged(const QList<platform::Inhibitor> &blocking);
    bool m_keptInTray = false; // hidden by the user's close, the job going on
    bool m_warningOpen = false;
    QLocale m_dayLocale;
};

} // namespace quorvane
