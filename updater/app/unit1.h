/*
 * Declares the window that turns the update manager's callbacks into labels, progress and buttons.
 * The constructor builds the widgets and FormCreate connects the manager; AppIdle then starts the
 * check once the event loop runs. Finishing, failing and closing all lead to end().
 */
#pragma once

#include "UUpdateManager.h"
#include "transferrate.h"

#include <QElapsedTimer>

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace fetchwick {

// fetchwick's only window: hidden while it checks, shown only when a newer version exists.
class TMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainForm(UpdaterServices services, QWidget *parent = nullptr);
    ~TMainForm() override;

    QLabel *Info_Lbl;
    QPushButton *Download_Btn;
    QPushButton *Close_Btn;
    QProgressBar *ProgressBar1;
    QLabel *Status_Lbl;

    TUpdateManager *UpdateManager = nullptr;
    bool CheckStarted = false;

    void AppIdle();
    void Download_BtnClick();
    void Close_BtnClick() { close(); }
    void UpdateStatus(TUpdateState state);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void stateChanged(TUpdateState state);
    void error(const QString &message);
    void updateAvailable(const QString &newVersion);
    void downloadComplete(const QString &filePath);
    void downloadProgress(qint64 received, qint64 total);
    void installStarted();
    void useUsersLanguage();
    void end();

    UpdaterServices m_services;
    // Lets end() act once, although several paths reach it.
    bool m_ending = false;
    QElapsedTimer m_transferClock;
    TransferRate m_rate;
    // Milliseconds on m_transferClock; -1 means no rate shown yet, so the first one known skips
    // the 500 ms wait.
    qint64 m_shownAtMs = -1;
};

} // namespace fetchwick
