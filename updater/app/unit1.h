#pragma once

#include "UUpdateManager.h"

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
    // endApplication asks the program to end once the current event has been handled.
    explicit TMainForm(std::function<void()> endApplication = {}, QWidget *parent = nullptr);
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

    // Modal message boxes go through here, so tests can answer them.
    using MessageBox = std::function<void(QWidget *parent, const QString &text)>;
    static void setMessageBox(MessageBox box);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void stateChanged(TUpdateState state);
    void error(const QString &message);
    void updateAvailable(const QString &newVersion);
    void downloadComplete(const QString &filePath);
    void installStarted();
    void end();

    std::function<void()> m_endApplication;
    bool m_ending = false;
};

} // namespace fetchwick
