#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace quorvane {

// Asks before a due job's action runs, counting the time-out down on its Yes button.
class TCountDownDialog_Frm : public QDialog
{
    Q_OBJECT
public:
    // mrRetry: "later", the job put off.
    enum ModalResult { mrCancel = 2, mrRetry = 4, mrYes = 6, mrNo = 7 };

    explicit TCountDownDialog_Frm(QWidget *parent = nullptr);

    QString descriptionText;
    QString timeOutText;
    QString actionText;
    QString yesCaption;
    QString noCaption;
    QString laterCaption;
    qint32 secondsLeft = 0;

    QLabel *Description_Lbl;
    QLabel *Action_Lbl;
    QPushButton *Yes_Btn;
    QPushButton *No_Btn;
    QPushButton *Later_Btn;
    QTimer *Warning_Tmr;

    void Warning_TmrTimer();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void FormShow();
};

} // namespace quorvane
