#pragma once

#include <QDialog>
#include <QTimer>

#include "settingsfile.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace quorvane {

// The settings dialog; besides being a window it holds the live preferences.
class TSettings_Frm : public QDialog
{
    Q_OBJECT
public:
    explicit TSettings_Frm(QWidget *parent = nullptr);

    // What the dialog edits and the program goes by.
    settingsfile::Preferences preferences;
    QString versionText;
    QString aboutText;
    QString contactAddress;
    QString programDir;
    bool marqueeRunning = false;

    QTabWidget *Control_Pctrl;
    QWidget *Settings_Tsh;
    QWidget *About_Tsh;
    QLabel *Language_Lbl;
    QComboBox *Language_Cmbx;
    QCheckBox *CheckForUpdates_Chbx;
    QCheckBox *RememberInputs_Chbx;
    QCheckBox *Warn_Chbx;
    // Whether the session starts quorvane, hidden; the system's autostart entry is the setting.
    QCheckBox *StartWithSession_Chbx;
    QLabel *TimeOut_Lbl;
    QLineEdit *TimeOut_Edt;
    QLabel *TimeOutSecs_Lbl;
    // The minutes the warning's "later" puts a job off by.
    QLabel *Later_Lbl;
    QLineEdit *Later_Edt;
    QLabel *LaterMins_Lbl;
    QLabel *Sources_Lbl;
    QFrame *Panel1;
    QLabel *Image1;
    QLabel *Desc_Lbl;
    QLabel *Info_Lbl;
    QLabel *Image2;
    QPushButton *Close_Btn;

    void FillLanguageList();
    void Language_CmbxChange();
    void CheckForUpdates_ChbxChange();
    void RememberInputs_ChbxChange();
    void Warn_ChbxChange();
    void StartWithSession_ChbxChange();
    void TimeOut_EdtEditingDone();
    void Close_BtnClick() { close(); }
    void Sources_LblMouseEnter();
    void Sources_LblMouseLeave();
    // One step of the credits line; its timer calls it every 5 ms while it scrolls.
    void marqueeStep();
    QTimer *marqueeTimer() { return &m_marquee; }

    QString languagesDir() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void FormCloseQuery();
    void setTimeOutRowEnabled(bool enabled);
    int scaled(int designPixels) const;

    QTimer m_marquee;
    int m_marqueeSteps = 0;
};

} // namespace quorvane
