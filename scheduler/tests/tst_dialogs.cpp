/*
 * Tests drive the message box, the settings dialog, the countdown warning and the file dialog
 * through a real window built by the Quorvane fixture. A modal dialog blocks the call that opens
 * it, so a test first queues its reaction with whenOpen and then makes that call; its checks go on
 * once the dialog has closed. Seconds and minutes pass without waiting: tests call the timer
 * handlers themselves and move the fixture's clock by hand. What the job did is then read from the
 * recorded session calls, the labels, the stored settings or the answers given to a later start.
 */
#include "commandline.h"
#include "countdown_dialog.h"
#include "fetched.h"
#include "inputfields.h"
#include "jobtimer.h"
#include "messageboxes.h"
#include "quorvanefixture.h"
#include "settings.h"
#include "singleinstance.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using platform::SessionAction;

// The settings dialog and the warning dialog, with their timers driven directly.
class TestDialogs : public QObject
{
    Q_OBJECT
    TestHome home;

    // Runs f on the modal dialog as soon as it is open.
    template <typename Dialog, typename F> static void whenOpen(F f)
    {
        // A zero timer fires only once an event loop runs, and the first to run is the dialog's
        // own. So whenOpen must come before the call that opens the dialog. f is copied into the
        // timer, but what f itself captures by reference must live until that call returns. f must
        // also end the dialog or leave it ending by itself, or the test stays inside the call.
        QTimer::singleShot(0, [f] {
            // The cast gives null both when nothing modal is open and when the dialog is of
            // another type. The check below then fails the test and f is not run, but it leaves
            // only this lambda: the test function goes on.
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            f(dialog);
        });
    }

private Q_SLOTS:
    // The real box: a question with a cancel button answers Cancel to Escape and to its close box,
    // Reject only to its reject button; one without answers Reject to Escape.
    void questionBoxAnswers_data()
    {
        // Columns are fetched by these names and types in questionBoxAnswers, so both must agree
        // there. The answer travels as an int, which is why the enum values are cast on both
        // sides.
        QTest::addColumn<bool>("withCancel");
        QTest::addColumn<QString>("how"); // escape, close or reject
        QTest::addColumn<int>("answer");
        using A = messagebox::Answer;
        QTest::newRow("cancel button, Escape") << true << "escape" << int(A::Cancel);
        QTest::newRow("cancel button, close box") << true << "close" << int(A::Cancel);
        QTest::newRow("cancel button, reject") << true << "reject" << int(A::Reject);
        QTest::newRow("two buttons, Escape") << false << "escape" << int(A::Reject);
    }
    // Each row opens the box once, ends it in the row's way and compares what ask returned with
    // the expected answer.
    void questionBoxAnswers()
    {
        QFETCH(bool, withCancel);
        QFETCH(QString, how);
        MessageBoxes boxes;
        whenOpen<QMessageBox>([how](QMessageBox *box) {
            // The key goes through the box's own key handling, and close() below through its close
            // event, so the two ways of dismissing the box are tested apart.
            if (how == QLatin1String("escape")) QTest::keyClick(box, Qt::Key_Escape);
            else if (how == QLatin1String("close")) box->close();
            else {
                // The reject button is found by its caption, so the text compared here must stay
                // the one handed to ask below.
                for (QAbstractButton *button : box->buttons())
                    if (button->text() == QLatin1String("no")) button->click();
            }
        });
        // An empty last caption asks for a box without a cancel button, the case of the row with
        // two buttons. ask returns only after the queued reaction has ended the box.
        const messagebox::Answer answer = boxes.ask(
            nullptr, {messagebox::Icon::Question, QStringLiteral("quorvane"), QStringLiteral("question"),
                      QStringLiteral("yes"), QStringLiteral("no"), withCancel ? QStringLiteral("cancel") : QString()});
        QCOMPARE(int(answer), FETCHED(int, answer));
    }

    // The first opening leaves the dialog on the About page; the second must show the Settings
    // page again, whatever page was left open.
    void settingsDialogAlwaysOpensOnSettings()
    {
        Quorvane q(home);
        whenOpen<TSettings_Frm>([](TSettings_Frm *d) {
            QCOMPARE(d->Info_Lbl->text(), QStringLiteral("version 1.4\ncontact: ") + d->contactAddress);
            QCOMPARE(d->Desc_Lbl->text(), QStringLiteral("quorvane"));
            d->Control_Pctrl->setCurrentWidget(d->About_Tsh);
            d->close();
        });
        q.window->Settings_BtnClick();
        whenOpen<TSettings_Frm>([](TSettings_Frm *d) {
            QCOMPARE(d->Control_Pctrl->currentWidget(), d->Settings_Tsh);
            d->close();
        });
        q.window->Settings_BtnClick();
    }

    // The time-out can be edited only while the warning is switched on, yet its stored value of 12
    // is shown in the greyed field too. The form is shown without being modal here, so the test
    // can work on it directly without whenOpen.
    void timeOutRowFollowsWarn()
    {
        Quorvane q(home, settingsXml({{settingsfile::WarnTimeOut, QStringLiteral("12")}}));
        TSettings_Frm *dialog = q.window->settingsForm();
        dialog->show();
        QVERIFY(!dialog->TimeOut_Edt->isEnabled());
        QCOMPARE(dialog->TimeOut_Edt->text(), QStringLiteral("12"));
        dialog->Warn_Chbx->click();
        QVERIFY(dialog->preferences.warn);
        QVERIFY(dialog->TimeOut_Edt->isEnabled());
        QVERIFY(dialog->TimeOut_Lbl->isEnabled());
        dialog->close();
    }

    // An empty time-out would leave the warning nothing to count from, so closing the dialog puts
    // 30 in its place. The value is followed from the field to the schedule and on to the stored
    // settings.
    void emptiedTimeOutBecomes30AndIsStored()
    {
        Quorvane q(home);
        whenOpen<TSettings_Frm>([](TSettings_Frm *d) {
            d->Warn_Chbx->click();
            d->TimeOut_Edt->clear();
            d->Close_Btn->click();
        });
        q.window->Settings_BtnClick();
        QCOMPARE(q.window->settingsForm()->TimeOut_Edt->text(), QStringLiteral("30"));
        QCOMPARE(q.window->schedule.warnTimeOut, QStringLiteral("30"));
        q.window->close();
        // The stored values are looked up after the main window has closed. A ticked box is stored
        // as -1, the same form the other tests hand to settingsXml to switch the warning on.
        QCOMPARE(q.settingsValue(settingsfile::WarnTimeOut), QStringLiteral("30"));
        QCOMPARE(q.settingsValue(settingsfile::Warn), QStringLiteral("-1"));
    }

    // Opening and closing the settings dialog must not rebuild the main window's state: the job
    // stays armed, its status line is unchanged and the action chosen from the stored settings,
    // index 4, is still selected.
    void settingsDialogKeepsAnArmedJobAndTheSelection()
    {
        Quorvane q(home, settingsXml({{settingsfile::RememberInputs, QStringLiteral("-1")},
                                      {settingsfile::Action, QStringLiteral("4")}}));
        q.window->Start_Btn->click();
        const QString status = q.window->Status_Lbl->text();
        QCOMPARE(status, QStringLiteral("status: reboot at 01:00"));
        whenOpen<TSettings_Frm>([](TSettings_Frm *d) { d->close(); });
        q.window->Settings_BtnClick();
        QVERIFY(q.window->isArmed());
        QCOMPARE(q.window->Status_Lbl->text(), status);
        QCOMPARE(q.window->Action_Cmbx->currentIndex(), 4);
    }

    // The line of text moves left while the mouse is over it. Leaving stops it where it is, unless
    // it has gone too far left: then it runs on to its end by itself.
    void marquee()
    {
        Quorvane q(home);
        TSettings_Frm *d = q.window->settingsForm();
        d->show();
        QLabel *line = d->Sources_Lbl;
        const int start = line->x();
        d->Sources_LblMouseEnter();
        QVERIFY(d->marqueeTimer()->isActive());
        // One step moves the line by one pixel, so 50 steps bring it to start - 50. No event loop
        // runs between the steps, so the active timer adds none of its own.
        for (int i = 0; i < 50; ++i) d->marqueeStep();
        QCOMPARE(line->x(), start - 50);
        d->Sources_LblMouseLeave();
        QVERIFY(!d->marqueeRunning);
        QVERIFY(!d->marqueeTimer()->isActive());

        d->Sources_LblMouseEnter(); // continues from where it stopped
        while (line->x() > -1101) d->marqueeStep();
        // The loop above stops with x at -1101, reached pixel by pixel. Leaving there must not
        // stop the run, while leaving at start - 50 did: the two calls check both sides of the
        // rule.
        d->Sources_LblMouseLeave();
        QVERIFY(d->marqueeRunning); // too far left to stop: it runs on
        while (d->marqueeRunning) d->marqueeStep();
        // The loop above ends only because marqueeStep itself clears marqueeRunning, and the step
        // that does so has put the line back at x = 8.
        QCOMPARE(line->x(), 8);
        d->close();
    }

    // The caption carries no number until the first tick, which shows the full time-out. With 30
    // the first tick shows "yes (30)", the second "yes (29)" and the thirtieth "yes (1)"; that
    // last one also closes the dialog with Yes.
    void warningCountsDownOnYes()
    {
        Quorvane q(home);
        TCountDownDialog_Frm *d = q.window->countDownForm();
        // Caption and time-out are set before show(), since the caption checked right after it is
        // already the plain "yes" and the timer is already running.
        d->yesCaption = QStringLiteral("yes");
        d->timeOutText = QStringLiteral("30");
        d->show();
        QCOMPARE(d->windowTitle(), QStringLiteral("quorvane warning"));
        QCOMPARE(d->Yes_Btn->text(), QStringLiteral("yes"));
        QVERIFY(d->Warning_Tmr->isActive());
        for (int shown = 30; shown >= 1; --shown) {
            // Checked before each tick, so a countdown that closes one tick early fails here; the
            // check after the loop catches one that closes late.
            QVERIFY(d->isVisible());
            d->Warning_TmrTimer();
            QCOMPARE(d->Yes_Btn->text(), QStringLiteral("yes (%1)").arg(shown));
        }
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(TCountDownDialog_Frm::mrYes));
    }

    // 0 and 1 are the edge of the countdown: both end at the first tick. A time-out of 0 must not
    // count on below zero and leave the warning open.
    void shortTimeOutsCloseAfterOneTick_data()
    {
        QTest::addColumn<QString>("timeOut");
        QTest::newRow("0") << "0";
        QTest::newRow("1") << "1";
    }
    void shortTimeOutsCloseAfterOneTick()
    {
        Quorvane q(home);
        TCountDownDialog_Frm *d = q.window->countDownForm();
        QFETCH(QString, timeOut);
        d->timeOutText = timeOut;
        d->yesCaption = QStringLiteral("yes");
        d->show();
        d->Warning_TmrTimer();
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(TCountDownDialog_Frm::mrYes));
        // The caption still shows the number that was set, so the row with 0 ends on "yes (0)" and
        // the row with 1 on "yes (1)".
        QCOMPARE(d->Yes_Btn->text(), QStringLiteral("yes (%1)").arg(timeOut));
    }

    // Two warnings in a row on the same window, the first answered No and the second Yes, so that
    // whatever the first leaves behind would show in the second.
    void dueJobAsksFirst()
    {
        Quorvane q(home, settingsXml({{settingsfile::Warn, QStringLiteral("-1")},
                                      {settingsfile::WarnTimeOut, QStringLiteral("5")}}));
        q.chooseAction(5);
        // A countdown of 0 minutes is due at the first tick, so one call of Job_TmrTimer is enough
        // to raise the warning.
        q.window->CountDown_Rbtn->click();
        q.window->CountDown_Edt->setText(QStringLiteral("0"));

        // No drops the action.
        q.window->Start_Btn->click();
        whenOpen<TCountDownDialog_Frm>([](TCountDownDialog_Frm *d) {
            QCOMPARE(d->Description_Lbl->text(), QStringLiteral("do you want to execute the action below"));
            QCOMPARE(d->Action_Lbl->text(), QStringLiteral("shutdown after 0 minute(s)"));
            QCOMPARE(d->No_Btn->text(), QStringLiteral("no"));
            // This tick uses up a second and puts a number on the Yes button. Without it the
            // second warning's checks for 5 seconds and a plain "yes" could not tell a fresh
            // countdown from one carried on.
            d->Warning_TmrTimer();
            d->No_Btn->click();
        });
        q.window->Job_TmrTimer();
        QVERIFY(q.calls.isEmpty());
        QVERIFY(!q.window->isArmed());

        // The next warning counts from the full time-out again, and Enter answers Yes.
        q.window->Start_Btn->click();
        whenOpen<TCountDownDialog_Frm>([](TCountDownDialog_Frm *d) {
            QCOMPARE(d->secondsLeft, 5);
            QCOMPARE(d->Yes_Btn->text(), QStringLiteral("yes"));
            QTest::keyClick(d, Qt::Key_Return);
        });
        q.window->Job_TmrTimer();
        QCOMPARE(q.calls, (QList<SessionCall>{{SessionAction::PowerOff, false}}));
    }

    // A job's own warning (--warn 20, the settings' warning off) holds for every occurrence, after
    // "later", and over a restart.
    void ownWarningHoldsForEveryOccurrence()
    {
        const QByteArray settings = settingsXml({{settingsfile::Warn, QStringLiteral("0")}});
        QString base;
        QStringList warned; // each warning's seconds, as it opened
        // Raises the warning with one job tick, notes its time-out and gives the answer. done()
        // ends the dialog with that result directly, without a button. Both captures of the inner
        // lambda hold, because Job_TmrTimer does not return before the dialog has closed.
        const auto fire = [&warned](Quorvane &q, TCountDownDialog_Frm::ModalResult answer) {
            whenOpen<TCountDownDialog_Frm>([&warned, answer](TCountDownDialog_Frm *d) {
                warned << d->timeOutText;
                d->done(answer);
            });
            q.window->Job_TmrTimer();
        };
        {
            Quorvane q(home, settings);
            // The base is kept beyond this block, so that the next window starts on the same files
            // after the first one is destroyed and finds the job it kept.
            base = q.base;
            JobOrder order;
            order.actionIndex = jobrules::LockScreen;
            order.hour = QStringLiteral("12");
            order.minute = QStringLiteral("30");
            order.every = jobrules::kEveryDay;
            order.warn = true;
            order.warnSeconds = 20;
            order.start = true;
            // A false result means that the order was not refused. The order brings its own 20
            // seconds, while the settings have the warning switched off: each warning that opens
            // below comes from the job alone.
            QVERIFY(!q.window->applyJobOrder(order, TForm1::RefusalTo::Caller));
            q.clock.time = QTime(12, 30);
            fire(q, TCountDownDialog_Frm::mrYes);
            q.clock.advance(qint64{24} * 3600 * 1000); // the next day's occurrence
            fire(q, TCountDownDialog_Frm::mrRetry);    // later: five minutes on
            q.clock.advance(qint64{5} * 60 * 1000);
            fire(q, TCountDownDialog_Frm::mrYes);
            QVERIFY(q.window->isArmed());
        }
        // The new window gets no settings of its own, only the old base. Its clock is a new one
        // too, which is why it is moved on by two whole days rather than from where the first one
        // stood.
        Quorvane again(home, QByteArray(), {}, base);
        again.clock.advance(qint64{48} * 3600 * 1000); // two days on, before the next occurrence
        again.window->resumeArmedJob();
        QVERIFY(again.window->isArmed());
        again.clock.advance(qint64{30} * 60 * 1000);
        fire(again, TCountDownDialog_Frm::mrNo);
        // Checks two things at once: exactly four warnings opened (the first day, the next day,
        // five minutes after "later", and after the restart), and each of them had the job's 20
        // seconds.
        QCOMPARE(warned, QStringList(4, QStringLiteral("20")));
    }

    // A job handed over never silently drops the armed one: refused, the armed job stays as it was;
    // accepted, the later start says what it replaced.
    void handOverKeepsOrSaysWhatItReplaced()
    {
        Quorvane q(home);
        q.chooseAction(jobrules::LockScreen);
        q.window->CountDown_Rbtn->click();
        q.window->CountDown_Edt->setText(QStringLiteral("30"));
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
        const QString armed = q.window->Status_Lbl->text();
        // Builds the argument list of a second start: the program's name first, then the job, then
        // --start. The running window answers it with an exit code and a text.
        const auto later = [&q](const QStringList &job) {
            return q.window->answerLaterStart(QStringList{QStringLiteral("quorvane")} + job
                                              + QStringList{QStringLiteral("--start")});
        };
        // Refused because its date lies in the past. The checks after it cover the inputs as well
        // as the job: a refused order must not leave its "reboot" in the window.
        const InstanceAnswer refused =
            later({QStringLiteral("--action"), QStringLiteral("reboot"), QStringLiteral("--at"),
                   QStringLiteral("09:00"), QStringLiteral("--date"), QStringLiteral("2020-01-01")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(q.window->isArmed());
        QCOMPARE(q.window->Status_Lbl->text(), armed);
        QCOMPARE(q.window->Action_Cmbx->currentIndex(), int(jobrules::LockScreen));

        const InstanceAnswer accepted =
            later({QStringLiteral("--action"), QStringLiteral("reboot"), QStringLiteral("--in"), QStringLiteral("5")});
        QCOMPARE(accepted.exitCode, 0);
        // The text names the job that was dropped, not the new one: the lock screen job armed
        // above with its 30 minutes.
        QCOMPARE(accepted.output, QStringLiteral("replaced: lock screen after 30 minute(s)"));
        QCOMPARE(q.window->Action_Cmbx->currentIndex(), int(jobrules::Reboot));
    }

    // Closing the warning by its close box counts as a refusal, so the action is dropped and not
    // carried out.
    void closeBoxDropsTheAction()
    {
        Quorvane q(home, settingsXml({{settingsfile::Warn, QStringLiteral("-1")}}));
        q.chooseAction(5);
        whenOpen<TCountDownDialog_Frm>([](TCountDownDialog_Frm *d) { d->close(); });
        q.fireInputs();
        QVERIFY(q.calls.isEmpty());
    }

    // A dialog normally closes on Escape. This one must ignore it and keep counting, so a stray
    // key neither drops the action nor hurries it.
    void escapeLeavesTheWarningCounting()
    {
        Quorvane q(home, settingsXml({{settingsfile::Warn, QStringLiteral("-1")},
                                      {settingsfile::WarnTimeOut, QStringLiteral("3")}}));
        q.chooseAction(5);
        whenOpen<TCountDownDialog_Frm>([](TCountDownDialog_Frm *d) {
            QTest::keyClick(d, Qt::Key_Escape);
            // The key is sent to the button as well, since a focused button gets it first and
            // passes on what it does not use; both ways must leave the warning open.
            QTest::keyClick(d->Yes_Btn, Qt::Key_Escape);
            QVERIFY(d->isVisible());
            QVERIFY(d->Warning_Tmr->isActive());
            // Three ticks use up the time-out of 3 and close the warning with Yes, which lets
            // fireInputs return and the shutdown be recorded.
            for (int tick = 0; tick < 3; ++tick) d->Warning_TmrTimer();
        });
        q.fireInputs();
        QCOMPARE(q.calls, (QList<SessionCall>{{SessionAction::PowerOff, false}}));
    }

    // While the warning is open its job is the armed one: --status tells its seconds, a job handed
    // over is refused (Yes would carry out the inputs it was raised for), --cancel answers No.
    void warningIsTheArmedJobUntilAnswered()
    {
        Quorvane q(home, settingsXml({{settingsfile::Warn, QStringLiteral("-1")},
                                      {settingsfile::WarnTimeOut, QStringLiteral("30")}}));
        q.chooseAction(5);
        q.window->CountDown_Rbtn->click();
        q.window->CountDown_Edt->setText(QStringLiteral("0"));
        q.window->Start_Btn->click();
        bool answered = false;
        whenOpen<TCountDownDialog_Frm>([&q, &answered](TCountDownDialog_Frm *d) {
            d->Warning_TmrTimer();
            QVERIFY(q.window->isArmed());
            const InstanceAnswer told =
                q.window->answerLaterStart({QStringLiteral("quorvane"), QStringLiteral("--status")});
            QCOMPARE(told.exitCode, 0);
            // One tick has taken the 30 seconds down to 29. The status tells what is left after
            // the tick, while the Yes button shows the number from before it.
            QCOMPARE(told.output, QStringLiteral("1\tshutdown after 0 minute(s)\ttime left: 00:00:29"));

            // Tried with and without --start. Both must be refused, as the unchanged action and
            // minutes checked below confirm.
            for (const bool start : {true, false}) {
                QStringList later{QStringLiteral("quorvane"), QStringLiteral("--action"), QStringLiteral("reboot"),
                                  QStringLiteral("--in"), QStringLiteral("7")};
                if (start) later << QStringLiteral("--start");
                QCOMPARE(q.window->answerLaterStart(later).exitCode, 1);
            }
            QCOMPARE(q.window->Action_Cmbx->currentIndex(), 5);
            QCOMPARE(q.window->CountDown_Edt->text(), QStringLiteral("0"));

            QCOMPARE(q.window->answerLaterStart({QStringLiteral("quorvane"), QStringLiteral("--cancel")}).exitCode, 0);
            // Set as the last step, because a failed check inside the lambda leaves only the
            // lambda. The test can tell by it that all the steps above were reached.
            answered = true;
        });
        q.window->Job_TmrTimer();
        QVERIFY(answered);
        QVERIFY(q.calls.isEmpty());
        QVERIFY(!q.window->isArmed());
        QVERIFY(!q.window->countDownForm()->isVisible());
        QCOMPARE(q.window->answerLaterStart({QStringLiteral("quorvane"), QStringLiteral("--status")}).exitCode, 1);
    }

    // "later" puts the job off by the settings' minutes, whatever it waited for, then warns again.
    void laterPutsTheJobOff()
    {
        // The job waits for idleness, but once put off it is due at a clock time: the first
        // warning comes from the idle timer's tick, the second from the job timer's.
        Quorvane q(home, settingsXml({{settingsfile::Warn, QStringLiteral("-1")},
                                      {settingsfile::WarnTimeOut, QStringLiteral("5")},
                                      {settingsfile::LaterMin, QStringLiteral("2")}}));
        q.chooseAction(5);
        q.window->Idle_Rbtn->click();
        q.window->Idle_Edt->setText(QStringLiteral("1"));
        q.window->Start_Btn->click();
        whenOpen<TCountDownDialog_Frm>([](TCountDownDialog_Frm *d) {
            QVERIFY(d->Later_Btn->isVisible());
            QCOMPARE(d->Later_Btn->text(), QStringLiteral("later"));
            d->Later_Btn->click();
        });
        q.clock.advance(60000);
        q.window->IdleTimer_ItmrTimer();
        QVERIFY(q.calls.isEmpty());
        QVERIFY(q.window->isArmed());
        // The clock moves only when the test moves it, so it still stands where "later" was
        // clicked. Two minutes from the settings make 120 seconds, and the status line must end
        // with that time.
        const QString until = jobrules::formatHourMinute(q.clock.time.addSecs(120));
        QVERIFY2(q.window->Status_Lbl->text().endsWith(until), qPrintable(q.window->Status_Lbl->text()));

        // 119 of the 120 seconds have passed: this tick must raise no warning and leaves one
        // second to tell. The last 1000 ms below make the job due, and only then is the next
        // answer queued.
        q.clock.advance(119000);
        q.window->Job_TmrTimer();
        QVERIFY(q.window->timeLeftLine().contains(QStringLiteral("00:00:01")));
        whenOpen<TCountDownDialog_Frm>([](TCountDownDialog_Frm *d) { d->Yes_Btn->click(); });
        q.clock.advance(1000);
        q.window->Job_TmrTimer();
        QCOMPARE(q.calls, (QList<SessionCall>{{SessionAction::PowerOff, false}}));
        QVERIFY(!q.window->isArmed());
    }

    // With a time-out that cannot be read the action is not carried out without its warning:
    // nothing runs, and a single message box quotes the value as it was stored.
    void timeOutThatIsNotANumberIsReported()
    {
        Quorvane q(home, settingsXml({{settingsfile::Warn, QStringLiteral("-1")},
                                      {settingsfile::WarnTimeOut, QStringLiteral("4x")}}));
        q.chooseAction(5);
        q.fireInputs();
        QVERIFY(q.calls.isEmpty());
        QCOMPARE(q.boxes.texts.size(), 1);
        QVERIFY(q.boxes.texts.first().contains(QStringLiteral("\"4x\"")));
    }

    // "select" opens where the current file lies (quoted or not), else in the home folder, and its
    // filter speaks the window's language.
    void fileDialogStartsAtTheCurrentFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("inItsFolder");
        // Names with a slash get the temporary folder put in front of them by the test. The last
        // two rows have none and stay as they are, so they name no folder to open.
        QTest::newRow("a file") << "tools/run.sh" << true;
        QTest::newRow("quoted") << "\"tools/run.sh\"" << true;
        QTest::newRow("a missing folder") << "gone/run.sh" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a relative name") << "run.sh" << false;
    }
    void fileDialogStartsAtTheCurrentFile()
    {
        QFETCH(QString, file);
        QFETCH(bool, inItsFolder);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("tools"));
        // Opening for writing creates the empty file, and the temporary object closes it at the
        // end of the statement. The folder "gone" is not created, so its row falls back to the
        // home folder.
        QFile(dir.filePath(QStringLiteral("tools/run.sh"))).open(QIODevice::WriteOnly);
        // Replacing zero characters is an insertion. It goes to index 1 when the name starts with
        // a quote, so the folder lands inside the quotes: "tools/run.sh" in quotes becomes the
        // quoted full path. Otherwise it goes to index 0.
        if (file.contains(QLatin1Char('/')))
            file.replace(file.startsWith(QLatin1Char('"')) ? 1 : 0, 0, dir.path() + QLatin1Char('/'));
        Quorvane q(home);
        q.window->File_Edt->setText(file);
        QString opened;
        QStringList filters;
        whenOpen<QFileDialog>([&](QFileDialog *dialog) {
            // Folder and filters are copied out while the dialog is still open; the comparison
            // waits until the click on File_Btn has returned.
            opened = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            dialog->reject();
        });
        q.window->File_Btn->click();
        QCOMPARE(opened, inItsFolder ? QDir(dir.filePath(QStringLiteral("tools"))).absolutePath()
                                     : QDir::home().absolutePath());
        QCOMPARE(filters, QStringList{QStringLiteral("All File Types (*)")});
    }
};

// Creates the QApplication that widgets need and runs the private slots in the order they are
// declared. A slot whose name ends in _data is not a test itself: it supplies the rows for the
// slot of the same name without that ending.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
