/*
 * Drives the scheduler's main window through its own widgets and checks what a user would see and
 * what the session would be told. Each test builds a fresh Quorvane fixture on the shared test
 * home, picks an action by its index in Action_Cmbx and a moment by radio button, then clicks
 * Start_Btn to arm or stop a job. Results are read back from texts, palette colours and enabled
 * states, from the job book, and from the fixture's records: q.calls for session actions and
 * q.boxes for messages.
 */
#include "countdown_dialog.h"
#include "joblist.h"
#include "jobtimer.h"
#include "quorvanefixture.h"
#include "settings.h"
#include "updown.h"

#include "fetched.h"
#include "testfiles.h"
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include <QTest>

using platform::SessionAction;

class TestMainWindow : public QObject
{
    Q_OBJECT
    TestHome home;

    // Enters text by key events, so that the field's input filter and its end-of-edit handling run
    // as they do for a user; setText would bypass both. An empty text sends no characters but
    // still presses Return, which is how the tests see what an emptied field falls back to.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // The Base role is the background a line edit paints behind its text; the tests compare it
    // with the window's two colours, in use and button face.
    static QColor editColor(QLineEdit *e) { return e->palette().color(QPalette::Base); }

private Q_SLOTS:
    // Labels show text from catalogues, files, the system and the user: as it stands, never as markup.
    void everyLabelIsPlainText()
    {
        Quorvane q(home);
        for (QWidget *window :
             std::initializer_list<QWidget *>{q.window.get(), q.window->settingsForm(), q.window->countDownForm()}) {
            // findChildren searches the whole tree below each window, so a label nested in a group
            // box is checked too, and the failure message names the window and the label.
            for (const QLabel *label : window->findChildren<QLabel *>())
                QVERIFY2(label->textFormat() == Qt::PlainText,
                         qPrintable(window->objectName() + QLatin1Char(' ') + label->objectName()));
        }
        // text() returns the string as it was set, whatever the format, so this shows that the
        // tags are neither stripped nor escaped on the way in; the format itself is what the loop
        // above checks.
        q.window->Status_Lbl->setText(QStringLiteral("<b>bold</b>"));
        QCOMPARE(q.window->Status_Lbl->text(), QStringLiteral("<b>bold</b>"));
    }

    void controlsCarryTheirNames()
    {
        Quorvane q(home);
        QCOMPARE(q.startUpResult, 0);
        // Widgets are found by object name at any depth. The table tests rely on the same names:
        // refusals() and statusTexts() look their radio button up by the name in the "mode"
        // column.
        for (const char *name : {"Main_Gbx", "Action_Cmbx",  "File_Edt",       "File_Btn",      "Parameters_Edt",
                                 "Test_Btn", "Schedule_Rgp", "OneTime_Rbtn",   "Hour_Edt",      "Hour_Ud",
                                 "Min_Edt",  "Min_Ud",       "CountDown_Rbtn", "CountDown_Edt", "Idle_Rbtn",
                                 "Idle_Edt", "Status_Lbl",   "Start_Btn",      "Settings_Btn",  "Separator_Pnl"})
            QVERIFY2(q.window->findChild<QWidget *>(QLatin1String(name)), name);
        // Separators count as entries, so valid indexes run from 0 to 14. The tests use these
        // indexes as action numbers, and an entry added or removed in the middle would shift the
        // numbers in the tables below.
        QCOMPARE(q.window->Action_Cmbx->count(), 15);
        QCOMPARE(q.window->Action_Cmbx->itemText(1), QStringLiteral("-----"));
        QCOMPARE(q.window->Action_Cmbx->itemText(8), QStringLiteral("force standy"));
        QCOMPARE(q.window->Action_Cmbx->itemText(11), QStringLiteral("-----"));
        QCOMPARE(q.window->Action_Cmbx->itemText(12), QStringLiteral("lock screen"));
        QCOMPARE(q.window->Action_Cmbx->itemText(14), QStringLiteral("force hibernate"));
        QVERIFY(q.window->windowTitle().startsWith(QStringLiteral("Quorvane ")));
    }

    // Several days are ticked in one go: the days menu stays open, by mouse and by keyboard, and the
    // button's accessible name says the days chosen.
    void daysMenuStaysOpenWhileTicking()
    {
        Quorvane q(home);
        q.window->show();
        q.window->Repeat_Cmbx->setCurrentIndex(TForm1::RepeatChosenDays);
        QMenu *menu = q.window->Days_Btn->menu();
        QVERIFY(menu);
        // popup() returns at once, where exec() would block the test until the menu closed. The
        // position is the button's lower left corner in screen coordinates.
        menu->popup(q.window->Days_Btn->mapToGlobal(QPoint(0, q.window->Days_Btn->height())));
        QTRY_VERIFY(menu->isVisible());
        QAction *monday = q.window->Day_Acts[0];
        QAction *thursday = q.window->Day_Acts[3];
        // An action is no widget, so the click goes to the menu at the centre of the action's
        // rectangle. A plain QMenu closes once an entry is triggered, which is why visibility is
        // checked again after each tick.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(monday).center());
        QVERIFY(monday->isChecked());
        QVERIFY(menu->isVisible());
        // Space triggers the menu's active entry, so Thursday has to be made active first.
        menu->setActiveAction(thursday);
        QTest::keyClick(menu, Qt::Key_Space);
        QVERIFY(thursday->isChecked());
        QVERIFY(menu->isVisible());
        QVERIFY2(q.window->Days_Btn->accessibleName().contains(monday->text())
                     && q.window->Days_Btn->accessibleName().contains(thursday->text()),
                 qPrintable(q.window->Days_Btn->accessibleName()));
        menu->hide();
    }

    void hourAndMinuteChecks()
    {
        Quorvane q(home);
        QLineEdit *hour = q.window->Hour_Edt;
        type(hour, QStringLiteral("7"));
        QCOMPARE(hour->text(), QStringLiteral("07"));
        // An hour out of range is dropped and the last good one comes back: 24 gives 07 again, and
        // so does an emptied field.
        type(hour, QStringLiteral("24"));
        QCOMPARE(hour->text(), QStringLiteral("07"));
        type(hour, QString());
        QCOMPARE(hour->text(), QStringLiteral("07"));
        QLineEdit *minute = q.window->Min_Edt;
        type(minute, QStringLiteral("42"));
        type(minute, QStringLiteral("75"));
        QCOMPARE(minute->text(), QStringLiteral("42"));
        // Digits only, at most two.
        minute->clear();
        // No Return here, so this is the filter while typing: "a" and "x" are dropped, "1" and "2"
        // are taken, and "3" would be a third digit, which leaves "12".
        QTest::keyClicks(minute, QStringLiteral("a1x23"));
        QCOMPARE(minute->text(), QStringLiteral("12"));
    }

    void countdownAndIdleKeepTheirText()
    {
        Quorvane q(home);
        // Unlike the hour, minutes to wait are not reformatted: "000" stays three digits long. An
        // emptied field goes back to its last text, here "000", and the idle field, not edited
        // before, to its initial "30".
        type(q.window->CountDown_Edt, QStringLiteral("000"));
        QCOMPARE(q.window->CountDown_Edt->text(), QStringLiteral("000"));
        type(q.window->CountDown_Edt, QString());
        QCOMPARE(q.window->CountDown_Edt->text(), QStringLiteral("000"));
        type(q.window->Idle_Edt, QString());
        QCOMPARE(q.window->Idle_Edt->text(), QStringLiteral("30"));
    }

    void arrowsClampAndFormat()
    {
        Quorvane q(home);
        // The two arrows are child tool buttons of the up-down control, named "up" and "down".
        auto click = [](TUpDown *ud, const char *which) {
            QTest::mouseClick(ud->findChild<QToolButton *>(QLatin1String(which)), Qt::LeftButton);
        };
        type(q.window->Hour_Edt, QStringLiteral("23"));
        // The arrows stop at the ends of the range and do not wrap: 23 stays 23 and does not
        // become 00.
        click(q.window->Hour_Ud, "up");
        QCOMPARE(q.window->Hour_Edt->text(), QStringLiteral("23"));
        type(q.window->Hour_Edt, QStringLiteral("01"));
        // One step down from 01 must keep two digits, "00" and not "0"; the next step finds the
        // lower end and changes nothing.
        click(q.window->Hour_Ud, "down");
        QCOMPARE(q.window->Hour_Edt->text(), QStringLiteral("00"));
        click(q.window->Hour_Ud, "down");
        QCOMPARE(q.window->Hour_Edt->text(), QStringLiteral("00"));
        type(q.window->Min_Edt, QStringLiteral("59"));
        click(q.window->Min_Ud, "up");
        QCOMPARE(q.window->Min_Edt->text(), QStringLiteral("59"));
    }

    void coloursAndEnablingFollowModeAndAction()
    {
        Quorvane q(home);
        Options &w = *q.window;
        const QColor face = w.buttonFaceColor(), inUse = w.defaultEditColor();
        // Were the two colours equal, the comparisons below would hold whatever the window did.
        QVERIFY(face != inUse);
        QCOMPARE(editColor(w.Hour_Edt), inUse);
        QCOMPARE(editColor(w.Min_Edt), inUse);
        QCOMPARE(editColor(w.CountDown_Edt), face);
        QCOMPARE(editColor(w.File_Edt), face);

        // Choosing a moment gives its field the in-use colour and takes it from the fields of the
        // others.
        w.CountDown_Rbtn->click();
        QCOMPARE(editColor(w.CountDown_Edt), inUse);
        QCOMPARE(editColor(w.Hour_Edt), face);
        QCOMPARE(editColor(w.Idle_Edt), face);
        w.Idle_Rbtn->click();
        QCOMPARE(editColor(w.Idle_Edt), inUse);
        QCOMPARE(editColor(w.CountDown_Edt), face);

        // Action 2, logoff, takes no file, so the four file controls are disabled; action 0 is the
        // one that needs a file, and going back to it must enable them again.
        q.chooseAction(2);
        for (QWidget *file : std::initializer_list<QWidget *>{w.File_Edt, w.File_Btn, w.Parameters_Edt, w.Test_Btn})
            QVERIFY(!file->isEnabled());
        q.chooseAction(0);
        for (QWidget *file : std::initializer_list<QWidget *>{w.File_Edt, w.File_Btn, w.Parameters_Edt, w.Test_Btn})
            QVERIFY(file->isEnabled());
        QCOMPARE(w.schedule.selectedAction, quint8(0));
    }

    void fileFieldTurnsWhiteWhileFocused()
    {
        Quorvane q(home);
        // The focus events are sent straight to the field, so the test does not depend on the
        // window being activated. sendEvent delivers before it returns and does not take
        // ownership, so events on the stack will do.
        QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
        QApplication::sendEvent(q.window->File_Edt, &in);
        QCOMPARE(editColor(q.window->File_Edt), q.window->defaultEditColor());
        QApplication::sendEvent(q.window->File_Edt, &out);
        QCOMPARE(editColor(q.window->File_Edt), q.window->buttonFaceColor());
    }

    void tooltipForLongTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tip");
        // The limit is a count of characters, not a measured width: 18 get no tooltip, 19 get the
        // whole text as one.
        QTest::newRow("18 characters") << QString(18, QLatin1Char('a')) << false;
        QTest::newRow("19 characters") << QString(19, QLatin1Char('a')) << true;
    }
    void tooltipForLongTexts()
    {
        Quorvane q(home);
        QFETCH(QString, text);
        for (QLineEdit *edit : {q.window->File_Edt, q.window->Parameters_Edt}) {
            edit->setText(text);
            // The tooltip is checked after the pointer enters, with the text already set, for both
            // the file and the parameters field.
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(edit, &enter);
            QCOMPARE(edit->toolTip(), FETCHED(bool, tip) ? text : QString());
        }
    }

    void refusals_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("no file") << 0 << "OneTime_Rbtn" << "" << "please select a file first";
        QTest::newRow("separator 1") << 1 << "OneTime_Rbtn" << "" << "please select an action first";
        QTest::newRow("separator 6") << 6 << "OneTime_Rbtn" << "" << "please select an action first";
        // 71582 minutes are 4294920000 ms, just below 2^32; one minute more makes 4294980000 ms,
        // just above. This row is therefore the first value refused.
        QTest::newRow("countdown too long") << 5 << "CountDown_Rbtn" << "71583" << "please enter at most 71582 minutes";
        // The number itself does not fit 32 bits, so it must be refused as too large and not be
        // cut down to a smaller, acceptable one.
        QTest::newRow("idle beyond 32 bits") << 5 << "Idle_Rbtn" << "99999999999" << "please enter at most 71582 minutes";
        // clang-format on
    }
    void refusals()
    {
        Quorvane q(home);
        Options &w = *q.window;
        q.chooseAction(FETCHED(int, action));
        w.findChild<QRadioButton *>(FETCHED(QString, mode))->click();
        QFETCH(QString, minutes);
        // The same number goes into both fields, so Start meets it whichever of the two moments is
        // chosen by then. Rows without minutes leave the fields at their initial values.
        if (!minutes.isEmpty()) {
            type(w.CountDown_Edt, minutes);
            type(w.Idle_Edt, minutes);
        }
        w.Start_Btn->click();
        // The whole list is compared, so a second message would fail too. A refused start must
        // leave the window as it was: not armed, inputs enabled, status ready.
        QCOMPARE(q.boxes.texts, QStringList{FETCHED(QString, message)});
        QVERIFY(!w.isArmed());
        QVERIFY(w.Start_Btn->isEnabled());
        QVERIFY(w.Action_Cmbx->isEnabled());
        QCOMPARE(w.Status_Lbl->text(), QStringLiteral("status: ready"));
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("dialog");
        // clang-format off
        QTest::newRow("logoff at 01:30") << 2 << "OneTime_Rbtn" << "01:30" << "status: logoff at 01:30"
                                         << "logoff at 01:30";
        // Leading zeros survive into both texts: "015" is shown as typed, not as 15. The dialog
        // text is the status without its "status: " prefix.
        QTest::newRow("countdown as typed") << 5 << "CountDown_Rbtn" << "015"
                                            << "status: shutdown after 015 minute(s)" << "shutdown after 015 minute(s)";
        QTest::newRow("idle as typed") << 4 << "Idle_Rbtn" << "007" << "status: reboot when idle 007 minute(s)"
                                       << "reboot when idle 007 minute(s)";
        // clang-format on
    }
    void statusTexts()
    {
        Quorvane q(home);
        Options &w = *q.window;
        q.chooseAction(FETCHED(int, action));
        w.findChild<QRadioButton *>(FETCHED(QString, mode))->click();
        QFETCH(QString, value);
        // A colon marks a time of day: "01:30" is split into "01" for the hour and "30" for the
        // minute. Other values are minutes for the countdown or idle field.
        if (value.contains(QLatin1Char(':'))) {
            type(w.Hour_Edt, value.left(2));
            type(w.Min_Edt, value.mid(3));
        } else {
            // (typing into a field chooses its moment)
            type(FETCHED(QString, mode) == QLatin1String("Idle_Rbtn") ? w.Idle_Edt : w.CountDown_Edt, value);
        }
        w.Start_Btn->click();
        QVERIFY(w.isArmed());
        QCOMPARE(w.Status_Lbl->text(), FETCHED(QString, status));
        QCOMPARE(w.schedule.dialogText, FETCHED(QString, dialog));
        // Armed: everything grey and disabled but the two buttons.
        QVERIFY(!w.Action_Cmbx->isEnabled());
        QVERIFY(!w.Hour_Edt->isEnabled());
        QVERIFY(!w.Idle_Rbtn->isEnabled());
        QVERIFY(w.Start_Btn->isEnabled());
        QVERIFY(w.Settings_Btn->isEnabled());
        for (QLineEdit *e : {w.Hour_Edt, w.Min_Edt, w.CountDown_Edt, w.Idle_Edt})
            QCOMPARE(editColor(e), w.buttonFaceColor());
    }

    void startThenStop()
    {
        Quorvane q(home);
        Options &w = *q.window;
        q.chooseAction(5);
        w.CountDown_Rbtn->click();
        w.Start_Btn->click();
        QVERIFY(w.book().find(w.windowJob()));
        // A countdown ticks once a minute, 60000 ms.
        QCOMPARE(w.book().find(w.windowJob())->tickMs(), 60000);
        // The same button stops the job while one is armed. Stopping must restore the inputs and
        // their colours and must not carry out the action.
        w.Start_Btn->click();
        QVERIFY(!w.isArmed());
        QCOMPARE(w.Status_Lbl->text(), QStringLiteral("status: ready"));
        QVERIFY(w.CountDown_Edt->isEnabled());
        QCOMPARE(editColor(w.CountDown_Edt), w.defaultEditColor());
        QVERIFY(q.calls.isEmpty());
    }

    // One job looks as the design says, with a way to add another; the list of jobs shows only with
    // more than the inputs' job, and goes again, the window back to its size, when one is left.
    void severalJobsInTheWindow()
    {
        Quorvane q(home);
        Options &w = *q.window;
        w.show();
        // Sizes are compared below, so the designed size is taken only once the window is really
        // on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize designed = w.size();
        q.chooseAction(jobrules::LockScreen);
        w.CountDown_Rbtn->click();
        w.Start_Btn->click();
        const int first = w.windowJob();
        QVERIFY(first != 0);
        QVERIFY(!w.CountDown_Edt->isEnabled());
        QVERIFY(w.Add_Btn->isVisible());
        QVERIFY(!w.Jobs_Gbx); // made only for a second job
        // Layout changes take effect through the event loop, so sizes are polled and not compared
        // at once.
        QTRY_COMPARE(w.size(), designed);

        // Adding frees the inputs for another job while the first keeps running. The list appears
        // now with the first job alone in it, and the window grows to make room.
        w.Add_Btn->click();
        QVERIFY(w.CountDown_Edt->isEnabled());
        QVERIFY(!w.Add_Btn->isVisible());
        QVERIFY(w.Jobs_Gbx->isVisible());
        QCOMPARE(w.Jobs_Lst->topLevelItemCount(), 1);
        QTRY_VERIFY(w.height() > designed.height());
        w.CountDown_Edt->setText(QStringLiteral("45"));
        w.Start_Btn->click();
        const int second = w.windowJob();
        // windowJob() follows the inputs: it now gives the new job's id, and the first job stays
        // in the book under its own.
        QVERIFY(second != 0 && second != first);
        QCOMPARE(w.book().count(), 2);
        QCOMPARE(w.Jobs_Lst->topLevelItemCount(), 2);
        QCOMPARE(w.Jobs_Lst->topLevelItem(1)->text(1), QStringLiteral("after 45 minute(s)"));

        // Each row's stop button carries the job's id in its name, not its row number, so the
        // right job is found whatever its place in the list. The first job still says 30 minutes,
        // untouched by the 45 typed for the second.
        auto *stopFirst = w.Jobs_Lst->findChild<QToolButton *>(QStringLiteral("StopJob_Btn%1").arg(first));
        QVERIFY(stopFirst);
        QCOMPARE(stopFirst->accessibleName(), QStringLiteral("stop: lock screen after 30 minute(s)"));
        stopFirst->click();
        QCOMPARE(w.book().ids(), QList<int>{second});
        QVERIFY(!w.Jobs_Gbx->isVisible());
        QTRY_COMPARE(w.size(), designed);
        // The inputs' job is the one left: Start stops it.
        w.Start_Btn->click();
        QVERIFY(!w.isArmed());
        QVERIFY(q.calls.isEmpty());
    }

    void fireJobWithoutWarningActsAtOnce_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("session");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("saved");
        QTest::newRow("force shutdown") << 10 << int(SessionAction::PowerOff) << true << true;
        QTest::newRow("hibernate") << 13 << int(SessionAction::Hibernate) << false << true;
        QTest::newRow("lock screen") << 12 << int(SessionAction::Lock) << false << false;
    }
    void fireJobWithoutWarningActsAtOnce()
    {
        // With the warning switched off in the settings, a due job acts straight away instead of
        // asking first.
        Quorvane q(home, settingsXml({{settingsfile::Warn, QStringLiteral("0")}}));
        Options &w = *q.window;
        q.chooseAction(FETCHED(int, action));
        w.CountDown_Rbtn->click();
        type(w.CountDown_Edt, QStringLiteral("0"));
        w.Start_Btn->click();
        // A value only a save before the session's end puts back.
        settingsfile::SettingsDocument doc;
        // The file is changed after Start, so that saving on arming could not hide the result. It
        // is read first and written back whole, which keeps its other values. The window still
        // holds 45, so 99 turns into 45 only if the window saves.
        doc.read(q.settingsPath());
        doc.setValue(settingsfile::WarnTimeOut, QStringLiteral("99"));
        testfiles::write(q.settingsPath(), doc.toXml());
        // The timer's handler is called directly, so the test need not wait for a tick; with a
        // countdown of 0 the job is due at the first one.
        w.Job_TmrTimer();
        QCOMPARE(q.calls, (QList<SessionCall>{{SessionAction(FETCHED(int, session)), FETCHED(bool, force)}}));
        QVERIFY(!w.isArmed());
        QCOMPARE(w.Status_Lbl->text(), QStringLiteral("status: ready"));
        // Before an end of the session the settings are saved: the inputs reach the file. A locked
        // screen ends nothing, so nothing is written then.
        QCOMPARE(q.settingsValue(settingsfile::WarnTimeOut),
                 FETCHED(bool, saved) ? QStringLiteral("45") : QStringLiteral("99"));
    }

    void separatorsDoNothing()
    {
        Quorvane q(home);
        // ApplyCommand() is called directly because Start refuses a separator before it gets that
        // far. These are the three separator indexes.
        for (int index : {1, 6, 11}) {
            q.chooseAction(index);
            q.window->ApplyCommand();
        }
        QVERIFY(q.calls.isEmpty());
    }

    void closingDiscardsAnArmedJob()
    {
        Quorvane q(home);
        q.chooseAction(5);
        // No radio button is clicked, so the job is armed for the initial moment, a time of day.
        q.window->Start_Btn->click();
        q.window->close();
        QCOMPARE(q.ended, 1);
        QVERIFY(q.calls.isEmpty());
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
