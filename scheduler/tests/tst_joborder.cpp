/*
 * Turns command lines into job orders, hands them to a real window and checks what the window then
 * shows. One test applies a single order per data row and compares the action, the fields, the
 * armed state and any message box. Another puts a sample order for each row of the moment table
 * into the inputs and reads it back out, and a third applies two orders in turn to the same
 * window. Each order comes from parseCommandLine, and each test builds its Quorvane on the shared
 * home.
 */
#include "commandline.h"
#include "fetched.h"
#include "momentsamples.h"
#include "quorvanefixture.h"
#include "settings.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QTest>

// A job from the command line goes through the window's inputs as a user's would: the same fields,
// the same refusals at Start.
class TestJobOrder : public QObject
{
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    void fillsTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The row number expected in the action box; a forced action has its own row, so reboot is
        // 4 but with --force it is 9.
        QTest::addColumn<int>("action");
        // What jobFields must read back from the window, in its own wording: 2h goes in and "in
        // 120" comes out.
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("armed");
        // How the one expected message box begins; empty means that no box may appear.
        QTest::addColumn<QString>("box");
        // The clock shows 2026-12-16 12:00.
        QTest::newRow("started countdown")
            << QStringList{"--action", "shutdown", "--in", "90", "--start"} << 5 << "in 90" << true << "";
        // Times as people type them.
        QTest::newRow("minutes with a unit")
            << QStringList{"--action", "shutdown", "--in", "90m"} << 5 << "in 90" << false << "";
        QTest::newRow("hours") << QStringList{"--action", "shutdown", "--in", "2h"} << 5 << "in 120" << false << "";
        QTest::newRow("hours and minutes")
            << QStringList{"--action", "shutdown", "--in", "1h30m"} << 5 << "in 90" << false << "";
        QTest::newRow("9pm") << QStringList{"--action", "shutdown", "--at", "9pm"} << 5 << "at 21:00" << false << "";
        // The hour 12 with am is hour 0, so this is a quarter past midnight and not past noon.
        QTest::newRow("12:15am") << QStringList{"--action", "shutdown", "--at", "12:15am"} << 5 << "at 00:15" << false
                                 << "";
        QTest::newRow("idle an hour") << QStringList{"--action", "lock", "--idle", "1h"} << 12 << "idle 60" << false
                                      << "";
        QTest::newRow("forced, shown ready")
            << QStringList{"--action", "reboot", "--force", "--at", "7:05"} << 9 << "at 07:05" << false << "";
        QTest::newRow("on a day") << QStringList{"--action=hibernate", "--at=23:30", "--date=2026-12-24", "--start"}
                                  << 13 << "at 23:30 2026-12-24" << true << "";
        // An hour before the clock's 12:00 on the same day. The refusal leaves the fields filled
        // in and the job unarmed.
        QTest::newRow("a day already past")
            << QStringList{"--action", "shutdown", "--at", "11:00", "--date", "2026-12-16", "--start"} << 5
            << "at 11:00 2026-12-16" << false << "this moment has already passed: choose a later day or time";
        QTest::newRow("every weekday") << QStringList{"--action", "shutdown", "--at",   "23:00",
                                                      "--every",  "weekdays", "--start"}
                                       << 5 << "at 23:00 every weekdays" << true << "";
        // Days are read in any case and order but come back in week order, so "Sun,wed" reads
        // "wed,sun"; 7:30 gains its leading zero.
        QTest::newRow("chosen days, shown ready")
            << QStringList{"--action", "standby", "--at", "7:30", "--every", "Sun,wed"} << 3 << "at 07:30 every wed,sun"
            << false << "";
        QTest::newRow("lock when idle") << QStringList{"--action", "lock", "--idle", "15", "--start"} << 12 << "idle 15"
                                        << true << "";
        QTest::newRow("program gone") << QStringList{"--action", "standby", "--when-ends", "qv-no-such-program",
                                                     "--start"}
                                      << 3 << "when qv-no-such-program ends" << false
                                      << "qv-no-such-program is not running";
        // Action 0 makes the test body check the file and parameters fields too. The parameters
        // are one argument, and the inner quotes must survive.
        QTest::newRow("run, shown ready")
            << QStringList{"--action", "run", "--file", "/opt/tool", "--parameters", "-x 'two words'", "--in", "5"} << 0
            << "in 5" << false << "";
    }
    void fillsTheWindow()
    {
        // The program's name goes first, as in a real argument list, so the row's own arguments
        // start at the second place.
        const CommandLine line =
            parseCommandLine(QStringList{QStringLiteral("quorvane")} + FETCHED(QStringList, arguments));
        // Must hold before the order is dereferenced below; a failure leaves the test here and
        // prints the parser's error.
        QVERIFY2(line.request == CommandLine::Request::Window && line.job, qPrintable(line.error));
        Quorvane q(home);
        q.window->applyJobOrder(*line.job);
        QCOMPARE(q.window->Action_Cmbx->currentIndex(), FETCHED(int, action));
        QCOMPARE(jobFields(*q.window), FETCHED(QString, fields));
        QCOMPARE(q.window->isArmed(), FETCHED(bool, armed));
        const QString box = FETCHED(QString, box);
        if (box.isEmpty()) {
            QVERIFY2(q.boxes.texts.isEmpty(), qPrintable(q.boxes.texts.join(QLatin1Char('|'))));
        } else {
            // The count comes first because first() needs a list that is not empty; it also
            // catches a second box.
            QCOMPARE(q.boxes.texts.size(), 1);
            QVERIFY2(q.boxes.texts.first().startsWith(box), qPrintable(q.boxes.texts.first()));
        }
        if (FETCHED(int, action) == 0) {
            QCOMPARE(q.window->File_Edt->text(), QStringLiteral("/opt/tool"));
            QCOMPARE(q.window->Parameters_Edt->text(), QStringLiteral("-x 'two words'"));
        }
    }

    // Every moment has its own radio button, and a job of it goes into the inputs and comes back out
    // as the same job: what Start arms is what was ordered.
    void everyMomentGoesThroughTheInputs()
    {
        Quorvane q(home);
        // A set, so two moments sharing a button would count once and the size at the end would
        // fall short of the table's.
        QSet<QRadioButton *> buttons;
        for (const jobrules::MomentRow &row : jobrules::kMoments) {
            const CommandLine line = parseCommandLine(
                QStringList{QStringLiteral("quorvane"), QStringLiteral("--action"), QStringLiteral("lock")}
                + momentSampleWithLatest(row, QStringLiteral("backup")));
            QVERIFY2(line.job, qPrintable(line.error));
            q.window->showOrder(*line.job);
            QRadioButton *button = q.window->modeButton(row.mode);
            QVERIFY(button->isChecked());
            QVERIFY(!button->text().isEmpty());
            buttons << button;
            const JobOrder back = q.window->orderFromInputs();
            const JobOrder &sent = *line.job;
            QCOMPARE(back.mode, sent.mode);
            QCOMPARE(back.latest, sent.latest);
            // Both orders are planned against the same clock, so a difference can only come from
            // the trip through the inputs.
            QCOMPARE(jobrules::planJob(jobInputs(back, QDateTime(q.clock.day, q.clock.time))).second,
                     jobrules::planJob(jobInputs(sent, QDateTime(q.clock.day, q.clock.time))).second);
            // Flattens a plan to strings, so that one comparison covers these values together and
            // a mismatch names the index and both texts.
            const auto plan = [&q](const JobOrder &job) {
                const jobrules::JobPlan p = jobrules::planJob(jobInputs(job, QDateTime(q.clock.day, q.clock.time)));
                return QStringList{QString::number(int(p.mode)),  p.second,
                                   QString::number(p.minutes),    QString::number(int(p.quietKind)),
                                   QString::number(p.below),      p.dueTime.toString(),
                                   p.latest.toString(Qt::ISODate)};
            };
            QCOMPARE(plan(back), plan(sent));
        }
        QCOMPARE(buttons.size(), int(std::size(jobrules::kMoments)));
    }

    // A later order replaces an armed job. The warning options are the job's own: they never change
    // the preference, and the next job warns as the preferences say.
    void laterOrderWinsAndItsWarningIsItsOwn()
    {
        Quorvane q(home);
        // Only for arguments that parse to a job, as the result is dereferenced at once. It
        // returns a copy, because the parsed line is gone when the call ends.
        const auto order = [](const QStringList &arguments) {
            return *parseCommandLine(QStringList{QStringLiteral("quorvane")} + arguments).job;
        };
        // A reference to the live form, while the two values below are copies taken before any
        // order; comparing them later shows whether an order wrote to the preferences.
        const TSettings_Frm &settings = *q.window->settingsForm();
        const bool warn = settings.preferences.warn;
        const QString timeOut = settings.preferences.warnTimeOut;
        q.window->applyJobOrder(order({"--action", "shutdown", "--in", "90", "--start", "--no-warn"}));
        QVERIFY(q.window->isArmed());
        QVERIFY(!q.window->jobWarns());
        // Applied while the first job is still armed, with no stop between. Its --warn 10 must
        // also replace the --no-warn of the job before.
        q.window->applyJobOrder(order({"--action", "reboot", "--in", "5", "--start", "--warn", "10"}));
        QVERIFY(q.window->isArmed());
        QCOMPARE(q.window->Action_Cmbx->currentIndex(), 4);
        QCOMPARE(q.window->CountDown_Edt->text(), QStringLiteral("5"));
        QVERIFY(q.window->jobWarns());
        QCOMPARE(q.window->jobWarnTimeOut(), QStringLiteral("10"));
        QCOMPARE(settings.preferences.warn, warn);
        QCOMPARE(settings.preferences.warnTimeOut, timeOut);
        // Stopped and started by hand: the preferences' warning again.
        q.window->Start_BtnClick();
        // The click before stopped the armed job; this one starts a job by hand, with no order
        // behind it to bring warning options.
        q.window->Start_BtnClick();
        QVERIFY(q.window->isArmed());
        QCOMPARE(q.window->jobWarns(), warn);
        QCOMPARE(q.window->jobWarnTimeOut(), q.window->schedule.warnTimeOut);
    }
};

// The tests create widgets, which need a QApplication; the main without a GUI would not do here.
QTEST_MAIN(TestJobOrder)
#include "tst_joborder.moc"
