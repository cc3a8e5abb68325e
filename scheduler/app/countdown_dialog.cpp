/*
 * Asks a question with Yes, No and an optional Later button, and answers Yes by itself when the
 * seconds run out. The texts and the time-out have to be set before the dialog is shown, because
 * showing it copies them into the widgets and starts the one-second timer. The buttons, the
 * time-out and closing all end in done() with an mr code, and the finished signal then stops the
 * timer.
 */
#include "countdown_dialog.h"

#include "designlayout.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace quorvane {

TCountDownDialog_Frm::TCountDownDialog_Frm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CountDownDialog_Frm"));
    move(design::scaled(this, QPoint(282, 250)));
    auto *layout = new design::DesignLayout(this, QSize(432, 104));
    // As designed, or as large as the texts need; never resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Description_Lbl = layout->add(new QLabel(this), "Description_Lbl", QRect(32, 12, 390, 24));
    Description_Lbl->setWordWrap(true);
    Action_Lbl = layout->add(new QLabel(this), "Action_Lbl", QRect(32, 36, 390, 24));
    design::plainTextLabels(this);
    Yes_Btn = layout->add(new QPushButton(this), "Yes_Btn", QRect(136, 64, 75, 25));
    No_Btn = layout->add(new QPushButton(this), "No_Btn", QRect(216, 64, 75, 25));
    Later_Btn = layout->add(new QPushButton(this), "Later_Btn", QRect(296, 64, 75, 25));
    setTabOrder(Yes_Btn, No_Btn);
    setTabOrder(No_Btn, Later_Btn);

    Warning_Tmr = new QTimer(this);
    Warning_Tmr->setObjectName(QStringLiteral("Warning_Tmr"));
    Warning_Tmr->setInterval(1000);
    connect(Warning_Tmr, &QTimer::timeout, this, &TCountDownDialog_Frm::Warning_TmrTimer);
    connect(Yes_Btn, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(No_Btn, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(Later_Btn, &QPushButton::clicked, this, [this] { done(mrRetry); });
    // Each answer ends this warning's count; the next one starts from the full time-out.
    connect(this, &QDialog::finished, Warning_Tmr, &QTimer::stop);
}

void TCountDownDialog_Frm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TCountDownDialog_Frm::FormShow()
{
    setWindowTitle(QStringLiteral("quorvane warning"));
    // Empty or non-numeric text gives 0, and the first tick then answers Yes after one second.
    secondsLeft = timeOutText.toInt();
    Warning_Tmr->start();
    Action_Lbl->setText(actionText);
    Description_Lbl->setText(descriptionText);
    Yes_Btn->setText(yesCaption);
    No_Btn->setText(noCaption);
    Later_Btn->setText(laterCaption);
    Later_Btn->setVisible(!laterCaption.isEmpty());
    Yes_Btn->setFocus();
}

void TCountDownDialog_Frm::Warning_TmrTimer()
{
    // The number is shown before it is lowered: from 3 the ticks show (3), (2) and (1), and the
    // third one also answers Yes.
    Yes_Btn->setText(yesCaption + QStringLiteral(" (") + QString::number(secondsLeft) + QLatin1Char(')'));
    --secondsLeft;
    if (secondsLeft <= 0) {
        Warning_Tmr->stop();
        done(mrYes);
    }
}

// Neither button is a cancel button: Escape does nothing, and only No or the close box drop the
// action.
void TCountDownDialog_Frm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The close box arrives here through QDialog, so closing gives mrCancel, distinct from the No
// button's mrNo.
void TCountDownDialog_Frm::reject() { done(mrCancel); }

} // namespace quorvane
