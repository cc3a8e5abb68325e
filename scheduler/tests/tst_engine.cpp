#include "armedjob.h"
#include "countdown_dialog.h"
#include "fetched.h"
#include "inputfields.h"
#include "jobtimer.h"
#include "moments.h"
#include "quorvanefixture.h"
#include "texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif
#include <QToolButton>

using platform::SessionAction;

// The job engine with its clock moved by hand and its timer ticks driven directly.
class TestEngine : public QObject
{
    Q_OBJECT
    TestHome home;

    static void arm(Quorvane &q, QRadioButton *mode, QLineEdit *field = nullptr, const QString &value = {})
    {
        q.chooseAction(5); // shutdown
        mode->click();
        if (field) {
            field->setText(value);
            Q_EMIT field->editingFinished();
        }
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
    }
    static const QList<SessionCall> shutdown() { return {{SessionAction::PowerOff, false}}; }

    // A one-time shutdown at hour:minute, armed with the clock at now.
    static void armOneTime(Quorvane &q, QTime now, const QString &hour, const QString &minute)
    {
        q.clock.time = now;
        q.window->Hour_Edt->setText(hour);
        q.window->Min_Edt->setText(minute);
        arm(q, q.window->OneTime_Rbtn);
    }

private Q_SLOTS:
    // On chosen days it fires, stays armed for its next day, and its days are remembered with the
    // inputs and shown again at the next start. 2026-12-16 is a Wednesday.
    void repeatingJobStaysArmedForItsNextDay()
    {
        const QByteArray xml = settingsXml({{settingsfile::RememberInputs, QStringLiteral("-1")}});
        Quorvane q(home, xml);
        q.clock.time = QTime(12, 29, 30);
        q.chooseAction(jobrules::LockScreen);
        q.window->Hour_Edt->setText(QStringLiteral("12"));
        q.window->Min_Edt->setText(QStringLiteral("30"));
        q.window->Repeat_Cmbx->setCurrentIndex(TForm1::RepeatChosenDays);
        Q_EMIT q.window->Repeat_Cmbx->activated(TForm1::RepeatChosenDays);
        QVERIFY(q.window->Days_Btn->isVisibleTo(q.window.get()));
        QVERIFY(!q.window->Date_Chbx->isVisibleTo(q.window.get()));

        // None ticked: nothing comes round.
        q.window->Start_Btn->click();
        QVERIFY(!q.window->isArmed());
        QCOMPARE(q.boxes.texts.size(), 1);
        q.boxes.texts.clear();

        q.window->Day_Acts[2]->trigger(); // Wednesday
        q.window->Day_Acts[6]->trigger(); // Sunday
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
        QCOMPARE(q.settingsValue(settingsfile::Every), QStringLiteral("wed,sun"));
        q.clock.advance(30000);
        q.window->Job_TmrTimer();
        QCOMPARE(q.calls, (QList<SessionCall>{{SessionAction::Lock, false}}));
        QVERIFY(q.window->isArmed());
        QVERIFY(!q.window->Repeat_Cmbx->isEnabled());
        const QString sunday = QLocale().dayName(7, QLocale::ShortFormat);
        QVERIFY2(q.window->Status_Lbl->text().contains(sunday), qPrintable(q.window->Status_Lbl->text()));
        q.clock.advance(1000);
        q.window->Job_TmrTimer();
        QCOMPARE(q.calls.size(), 1);

        Quorvane again(home, QByteArray(), {}, q.base);
        QCOMPARE(again.window->Repeat_Cmbx->currentIndex(), int(TForm1::RepeatChosenDays));
        for (int day = 0; day < 7; ++day) QCOMPARE(again.window->Day_Acts[day]->isChecked(), day == 2 || day == 6);
    }

    // A kept job that cannot be read is never dropped without a word: the status line and a notice say
    // so, and the file is kept aside for whoever looks.
    void unreadableKeptJobIsTold_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        const QByteArray job = armedJobXml(ArmedJob{});
        QTest::newRow("cut short") << job.left(job.size() / 2) << "not a job quorvane keeps";
        // What no quorvane kept: a planted file must not run a program nobody chose.
        ArmedJob planted;
        planted.action = jobrules::RunAProgram;
        planted.file = QStringLiteral("/bin/sh");
        planted.parameters = QStringLiteral("-c 'echo planted'");
        planted.mode = jobrules::Mode::CountDown;
        planted.due = QDateTime(QDate(2026, 12, 16), QTime(12, 30));
        QTest::newRow("a program nobody armed") << armedJobXml(planted) << "its program was not armed here";
        planted.digest = QString(64, QLatin1Char('0'));
        QTest::newRow("a made-up digest") << armedJobXml(planted) << "its program was not armed here";
        ArmedJob byId;
        byId.action = jobrules::LockScreen;
        byId.mode = jobrules::Mode::ProgramEnds;
        byId.program = QStringLiteral("4242");
        QTest::newRow("a process id") << armedJobXml(byId) << "a process id names another program after a restart";
        ArmedJob undated;
        undated.action = jobrules::LockScreen;
        QTest::newRow("no due time") << armedJobXml(undated) << "its due time cannot be read";
        QTest::newRow("too large") << QByteArray(qsizetype{100} * 1024, ' ') + job << "";
        QTest::newRow("nested past any job")
            << QByteArray("<armed>") + QByteArray(5000, 'x').replace('x', "<a>") << "not a job quorvane keeps";
#ifndef Q_OS_WIN
        QTest::newRow("a FIFO") << QByteArray("fifo") << "";
#endif
    }
    void unreadableKeptJobIsTold()
    {
        QStringList notices;
        Quorvane q(home, settingsXml(), {}, {}, [&notices](WindowServices &services) {
            services.notify = [&notices](const QString &, const QString &body, const QList<platform::NoticeAction> &) {
                notices << body;
            };
        });
        const QString path = q.window->armedJobPath();
        const QByteArray content = FETCHED(QByteArray, content);
#ifndef Q_OS_WIN
        if (content == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
#endif
            testfiles::write(path, content);
        q.window->resumeArmedJob();
        QVERIFY(!q.window->isArmed());
        const QString told = q.window->Status_Lbl->text();
        QVERIFY2(told.startsWith(QStringLiteral("the job kept from the last run cannot be read (")), qPrintable(told));
        QVERIFY2(told.contains(FETCHED(QString, why)), qPrintable(told));
        QVERIFY(told.endsWith(QStringLiteral("): kept as ") + path + QStringLiteral(".damaged")));
        QCOMPARE(notices, QStringList{told});
        QVERIFY(!QFileInfo::exists(path));
        const QFileInfo aside(path + QStringLiteral(".damaged"));
        QVERIFY(aside.exists());
    }

    // A clock-time job keeps its exact minute over any number of restarts, armed at any second.
    void clockTimeKeepsItsMinuteOverRestarts()
    {
        QString base;
        {
            Quorvane q(home);
            base = q.base;
            q.clock.time = QTime(12, 0, 40, 300); // a real clock is seldom on a whole second
            q.chooseAction(jobrules::LockScreen);
            q.window->OneTime_Rbtn->click();
            q.window->Hour_Edt->setText(QStringLiteral("23"));
            q.window->Min_Edt->setText(QStringLiteral("00"));
            q.window->showEvery(jobrules::kEveryDay);
            q.window->Start_Btn->click();
            QVERIFY(q.window->isArmed());
        }
        for (int restart = 0; restart < 3; ++restart) {
            Quorvane again(home, QByteArray(), {}, base);
            again.clock.time = QTime(12, 10 + restart, 17 + restart, 900);
            again.window->resumeArmedJob();
            QVERIFY(again.window->isArmed());
            QCOMPARE(jobFields(*again.window), QStringLiteral("at 23:00 every day"));
            const std::optional<ArmedJob> kept = storedArmedJob(again.window->armedJobPath()).job;
            QVERIFY(kept);
            QCOMPARE(kept->due.time(), QTime(23, 0));
        }
    }

    // A program to run that was armed here is armed again after a restart, and named in a notice: it
    // may start while the window stays hidden.
    void keptProgramIsArmedAgainAndNamed()
    {
        QString base;
        {
            Quorvane q(home);
            base = q.base;
            q.chooseAction(jobrules::RunAProgram);
            q.window->File_Edt->setText(QStringLiteral("/bin/true"));
            q.window->Parameters_Edt->setText(QStringLiteral("--backup"));
            q.window->CountDown_Rbtn->click();
            q.window->CountDown_Edt->setText(QStringLiteral("30"));
            q.window->Start_Btn->click();
            QVERIFY(q.window->isArmed());
        }
        QStringList notices;
        Quorvane again(home, QByteArray(), {}, base, [&notices](WindowServices &services) {
            services.notify = [&notices](const QString &, const QString &body, const QList<platform::NoticeAction> &) {
                notices << body;
            };
        });
        again.window->resumeArmedJob();
        QVERIFY(again.window->isArmed());
        QCOMPARE(notices, QStringList{QStringLiteral("armed again from the last run: run /bin/true --backup")});
    }

    // Parameters longer than a line edit holds by default are armed, kept and armed again whole.
    void longParametersSurviveTheKeptJob()
    {
        const QString parameters = QString(65000, QChar(0xE4)) + QStringLiteral(" end");
        QString base;
        {
            Quorvane q(home);
            base = q.base;
            q.chooseAction(jobrules::RunAProgram);
            q.window->File_Edt->setText(QStringLiteral("/bin/true"));
            q.window->Parameters_Edt->setText(parameters);
            q.window->CountDown_Rbtn->click();
            q.window->Start_Btn->click();
            QVERIFY(q.window->isArmed());
        }
        Quorvane again(home, QByteArray(), {}, base);
        again.window->resumeArmedJob();
        QVERIFY(again.window->isArmed());
        QCOMPARE(again.window->Parameters_Edt->text(), parameters);
    }

    // An armed job outlives quorvane's end (a crash, a logout): the next start, at a later time, arms
    // it again, or only tells that its moment passed. 2026-12-16 12:00 when it was armed.
    void armedJobSurvivesARestart_data()
    {
        QTest::addColumn<QString>("job");     // how it was armed
        QTest::addColumn<QTime>("restartAt"); // the same day
        QTest::addColumn<QString>("resumed"); // the inputs armed again; empty: not armed
        QTest::addColumn<bool>("missed");     // the status and a notice say it was missed
        QTest::addColumn<int>("firesAtOnce"); // calls at the first tick after the start
        QTest::newRow("countdown, what is left") << "in 30" << QTime(12, 20, 10) << "in 10" << false << 0;
        QTest::newRow("countdown, passed") << "in 30" << QTime(12, 31) << "" << true << 0;
        QTest::newRow("clock time, to come") << "at 13:00" << QTime(12, 50) << "at 13:00 2026-12-16" << false << 0;
        QTest::newRow("clock time, passed") << "at 13:00" << QTime(13, 1) << "" << true << 0;
        QTest::newRow("every day, missed by 20 minutes")
            << "at 12:30 every day" << QTime(12, 50) << "at 12:30 every day" << false << 1;
        QTest::newRow("every day, missed by two hours")
            << "at 12:30 every day" << QTime(14, 30) << "at 12:30 every day" << false << 0;
        QTest::newRow("idle") << "idle 15" << QTime(18, 0) << "idle 15" << false << 0;
        QTest::newRow("stopped before the end") << "stopped" << QTime(12, 10) << "" << false << 0;
    }
    void armedJobSurvivesARestart()
    {
        const QString job = FETCHED(QString, job);
        QString base;
        {
            Quorvane q(home);
            base = q.base;
            q.chooseAction(jobrules::LockScreen);
            if (job.startsWith(QLatin1String("in ")) || job == QLatin1String("stopped")) {
                q.window->CountDown_Rbtn->click();
                q.window->CountDown_Edt->setText(QStringLiteral("30"));
            } else if (job.startsWith(QLatin1String("idle"))) {
                q.window->Idle_Rbtn->click();
                q.window->Idle_Edt->setText(QStringLiteral("15"));
            } else {
                q.window->OneTime_Rbtn->click();
                q.window->Hour_Edt->setText(job.mid(3, 2));
                q.window->Min_Edt->setText(job.mid(6, 2));
                q.window->showEvery(job.contains(QLatin1String("every day")) ? jobrules::kEveryDay : jobrules::kOnce);
            }
            q.window->Start_Btn->click();
            QVERIFY(q.window->isArmed());
            if (job == QLatin1String("stopped")) q.window->Start_Btn->click();
            // Ended without a word, as by a crash.
        }
        QStringList notices;
        Quorvane again(home, QByteArray(), {}, base, [&notices](WindowServices &services) {
            services.notify = [&notices](const QString &, const QString &body, const QList<platform::NoticeAction> &) {
                notices << body;
            };
        });
        again.clock.time = FETCHED(QTime, restartAt);
        again.window->resumeArmedJob();
        const QString resumed = FETCHED(QString, resumed);
        QCOMPARE(again.window->isArmed(), !resumed.isEmpty());
        if (!resumed.isEmpty()) {
            QCOMPARE(jobFields(*again.window), resumed);
            QCOMPARE(again.window->Action_Cmbx->currentIndex(), int(jobrules::LockScreen));
        }
        const bool missed = FETCHED(bool, missed);
        const QString missedWords = texts::text("unit1.smissedwhilenotrunning").section(QStringLiteral(":"), 0, 0);
        QCOMPARE(again.window->Status_Lbl->text().startsWith(missedWords), missed);
        QCOMPARE(notices.filter(missedWords).size(), missed ? 1 : 0);
        QVERIFY(again.boxes.texts.isEmpty());
        // What is told once is not told again at the start after.
        QCOMPARE(QFile::exists(again.window->armedJobPath()), !resumed.isEmpty());

        // An occurrence passed over raises no "in one minute" for a moment that will not come, and is
        // told once.
        again.window->Tray_TmrTimer();
        again.window->Tray_TmrTimer();
        if (FETCHED(int, firesAtOnce) == 0) QCOMPARE(notices.filter(QStringLiteral("in one minute")), QStringList());
        if (FETCHED(QTime, restartAt) == QTime(14, 30))
            QCOMPARE(notices.filter(QStringLiteral("(missed: Wed 12:30)")).size(), 1);
        // Caught up late, it never runs unseen: its warning opens though the settings warn not.
        bool warned = false;
        // Tied to this case's window: a row where nothing opens leaves no answer behind for the next.
        QTimer::singleShot(0, again.window.get(), [&warned] {
            if (auto *warning = qobject_cast<TCountDownDialog_Frm *>(QApplication::activeModalWidget())) {
                warned = true;
                warning->done(TCountDownDialog_Frm::mrYes);
            }
        });
        if (const BookedJob *kept = again.window->book().find(again.window->windowJob()); kept && kept->tickMs() > 0) {
            again.clock.advance(1000);
            again.window->Job_TmrTimer();
        }
        QCOMPARE(again.calls.size(), FETCHED(int, firesAtOnce));
        QCOMPARE(warned, FETCHED(int, firesAtOnce) > 0);
    }

    void oneTimeJobForTheCurrentMinuteFiresAtTheFirstTick()
    {
        Quorvane q(home);
        armOneTime(q, QTime(10, 15, 30), QStringLiteral("10"), QStringLiteral("15"));
        QCOMPARE(q.window->book().find(q.window->windowJob())->tickMs(), 1000);
        q.clock.advance(1000);
        q.window->Job_TmrTimer();
        QCOMPARE(q.calls, shutdown());
        QVERIFY(!q.window->isArmed());
    }

    void aMinuteJustPassedWaitsForTheClockToComeRound()
    {
        Quorvane q(home);
        armOneTime(q, QTime(10, 16, 5), QStringLiteral("10"), QStringLiteral("15"));
        for (int hour = 0; hour < 23; ++hour) {
            q.clock.advance(qint64{3600} * 1000);
            q.window->Job_TmrTimer();
        }
        QVERIFY(q.calls.isEmpty());
        q.clock.time = QTime(10, 14, 59);
        q.window->Job_TmrTimer();
        QVERIFY(q.calls.isEmpty());
        q.clock.advance(1000);
        q.window->Job_TmrTimer();
        QCOMPARE(q.calls, shutdown());
    }

    // A job with a day is due from its moment on: after the computer slept through it (the wall clock
    // jumps; no tick came meanwhile), it fires at the first tick. The status line names the day.
    void datedJobFiresAfterASleepThroughItsMoment()
    {
        Quorvane q(home);
        q.clock.day = QDate(2026, 12, 16);
        q.window->Date_Chbx->setChecked(true);
        QVERIFY(q.window->Date_Edt->isEnabled());
        q.window->Date_Edt->setDate(QDate(2026, 12, 18));
        armOneTime(q, QTime(22, 0), QStringLiteral("07"), QStringLiteral("30"));
        QVERIFY2(q.window->Status_Lbl->text().contains(quorvane::jobrules::formatDate(QDate(2026, 12, 18))
                                                       + QStringLiteral(" 07")),
                 qPrintable(q.window->Status_Lbl->text()));
        QVERIFY(!q.window->Date_Edt->isEnabled());
        // The next day at the same minute is not the day.
        q.clock.day = QDate(2026, 12, 17);
        q.clock.time = QTime(7, 30);
        q.window->Job_TmrTimer();
        QVERIFY(q.calls.isEmpty());
        q.window->Tray_TmrTimer();
        QVERIFY2(q.tray.toolTips.last().endsWith(QStringLiteral("1 d 00:00")), qPrintable(q.tray.toolTips.last()));
        // Asleep from before the moment until long after it: carried out at waking, never unseen.
        q.clock.day = QDate(2026, 12, 19);
        q.clock.time = QTime(9, 12, 40);
        bool warned = false;
        QTimer::singleShot(0, q.window.get(), [&warned] {
            if (auto *warning = qobject_cast<TCountDownDialog_Frm *>(QApplication::activeModalWidget())) {
                warned = true;
                warning->done(TCountDownDialog_Frm::mrYes);
            }
        });
        q.window->Job_TmrTimer();
        QVERIFY(warned);
        QCOMPARE(q.calls, shutdown());
    }

    // A moment already past is refused at Start; within its own minute it is still to come.
    void datedJobInThePastIsRefused_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("armed");
        QTest::newRow("a minute later") << QTime(7, 31) << false;
        QTest::newRow("within its minute") << QTime(7, 30, 59) << true;
    }
    void datedJobInThePastIsRefused()
    {
        Quorvane q(home);
        q.clock.day = QDate(2026, 12, 16);
        q.clock.time = FETCHED(QTime, now);
        q.window->Date_Chbx->setChecked(true);
        q.window->Date_Edt->setDate(QDate(2026, 12, 16));
        q.window->Hour_Edt->setText(QStringLiteral("07"));
        q.window->Min_Edt->setText(QStringLiteral("30"));
        q.chooseAction(5);
        q.window->Start_Btn->click();
        QCOMPARE(q.window->isArmed(), FETCHED(bool, armed));
        QCOMPARE(q.boxes.texts,
                 FETCHED(bool, armed)
                     ? QStringList()
                     : QStringList{QStringLiteral("this moment has already passed: choose a later day or time")});
    }

    // "When a program ends", by process id or by executable name, on a program the test starts; a
    // process id is shown with the program's name. The window shows what it waits for.
    void programEndsFiresWhenItEnds_data()
    {
        QTest::addColumn<bool>("byName");
        QTest::newRow("process id") << false;
        QTest::newRow("name") << true;
    }
    void programEndsFiresWhenItEnds()
    {
        const QString exe = QStringLiteral(QUORVANE_EXE_SUFFIX);
        QTemporaryDir dir;
        const QString name = QStringLiteral("qv-awaited%1").arg(QCoreApplication::applicationPid()) + exe;
        QVERIFY(
            QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper") + exe, dir.filePath(name)));
        QProcess awaited;
        awaited.start(dir.filePath(name), {QStringLiteral("60")});
        QVERIFY(awaited.waitForStarted());
        const QString program = FETCHED(bool, byName) ? name : QString::number(awaited.processId());
        const QString shown = FETCHED(bool, byName) ? name : QStringLiteral("%1 (%2)").arg(name, program);

        Quorvane q(home);
        q.window->Program_Edt->setText(program);
        arm(q, q.window->ProgramEnds_Rbtn);
        QCOMPARE(q.window->Status_Lbl->text(), QStringLiteral("status: shutdown when %1 ends").arg(shown));
        QVERIFY(!q.window->Program_Edt->isEnabled());
        q.window->Tray_TmrTimer();
        QVERIFY2(q.tray.toolTips.last().endsWith(QStringLiteral("waiting for %1 to end").arg(shown)),
                 qPrintable(q.tray.toolTips.last()));
        QCOMPARE(q.window->TimeLeft_Lbl->text(), QStringLiteral("waiting for %1 to end").arg(shown));
        awaited.kill();
        QTRY_COMPARE_WITH_TIMEOUT(q.calls, shutdown(), 5000);
        QVERIFY(!q.window->isArmed());
        QVERIFY(q.window->Program_Edt->isEnabled());
        QVERIFY(q.window->TimeLeft_Lbl->text().isEmpty());
    }

    // Nothing to wait for: nothing is armed, and the box says why.
    void programEndsRefusesWhatDoesNotRun_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("box");
        QTest::newRow("empty") << "  "
                               << "choose the program to wait for first";
        QTest::newRow("no such name") << "qv-never-ran"
                                      << "qv-never-ran is not running";
        QTest::newRow("no such id") << "999999999"
                                    << "999999999 is not running: no program of yours has the process id 999999999";
    }
    void programEndsRefusesWhatDoesNotRun()
    {
        Quorvane q(home);
        q.chooseAction(5);
        q.window->ProgramEnds_Rbtn->click();
        q.window->Program_Edt->setText(FETCHED(QString, program));
        q.window->Start_Btn->click();
        QVERIFY(!q.window->isArmed());
        QCOMPARE(q.boxes.texts, QStringList{FETCHED(QString, box)});
    }

    // Typing into a moment's field (clicked or tabbed into) chooses that moment: the job armed is the
    // one the user typed, not the moment that was checked before.
    void typingIntoAFieldChoosesItsMoment_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("moment");
        QTest::newRow("countdown") << "CountDown_Edt"
                                   << "CountDown_Rbtn";
        QTest::newRow("idle minutes") << "Idle_Edt"
                                      << "Idle_Rbtn";
        QTest::newRow("hour") << "Hour_Edt"
                              << "OneTime_Rbtn";
        QTest::newRow("minute") << "Min_Edt"
                                << "OneTime_Rbtn";
        QTest::newRow("program") << "Program_Edt"
                                 << "ProgramEnds_Rbtn";
    }
    void typingIntoAFieldChoosesItsMoment()
    {
        Quorvane q(home);
        q.chooseAction(5); // shutdown
        const QString moment = FETCHED(QString, moment);
        // Another moment checked first.
        (moment == QLatin1String("OneTime_Rbtn") ? q.window->CountDown_Rbtn : q.window->OneTime_Rbtn)->click();
        auto *field = q.window->findChild<QLineEdit *>(FETCHED(QString, field));
        QVERIFY(field);
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("7"));
        QVERIFY(q.window->findChild<QRadioButton *>(moment)->isChecked());
        if (moment != QLatin1String("CountDown_Rbtn")) return;
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
        QCOMPARE(q.window->book().find(q.window->windowJob())->tickMs(), 60000); // a countdown's minute tick
    }

    void countdownFiresAfterItsMinutes_data()
    {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<int>("ticks");
        QTest::newRow("0 fires at the first tick") << "0" << 1;
        QTest::newRow("2 fires at the second") << "2" << 2;
        QTest::newRow("002 is two minutes") << "002" << 2;
    }
    void countdownFiresAfterItsMinutes()
    {
        Quorvane q(home);
        QFETCH(int, ticks);
        // Twice in a row: each job counts from its own start.
        for (int run = 0; run < 2; ++run) {
            q.calls.clear();
            arm(q, q.window->CountDown_Rbtn, q.window->CountDown_Edt, FETCHED(QString, minutes));
            for (int i = 1; i < ticks; ++i) q.window->Job_TmrTimer();
            QVERIFY(q.calls.isEmpty());
            q.window->Job_TmrTimer();
            QCOMPARE(q.calls, shutdown());
        }
    }

    void idleJobCountsOnlyUninterruptedIdleness()
    {
        Quorvane q(home);
        arm(q, q.window->Idle_Rbtn, q.window->Idle_Edt, QStringLiteral("1"));
        QCOMPARE(q.window->book().find(q.window->windowJob())->idleTimer()->interval(), 60000);
        for (int i = 0; i < 3; ++i) {
            q.clock.advance(50000);
            q.window->IdleTimer_ItmrTimer();
            QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(q.window->Status_Lbl, &move);
        }
        QVERIFY(q.calls.isEmpty());
        q.clock.advance(59999);
        q.window->IdleTimer_ItmrTimer();
        QVERIFY(q.calls.isEmpty());
        q.clock.advance(1);
        q.window->IdleTimer_ItmrTimer();
        QCOMPARE(q.calls, shutdown());
        QVERIFY(!q.window->isArmed());
        QCOMPARE(q.window->Status_Lbl->text(), QStringLiteral("status: ready"));
    }

    // A when-idle job waits for the whole session: input to another program moves its end on by
    // what that input interrupted; where the session does not tell, our own windows decide.
    void idleJobWaitsForTheWholeSession_data()
    {
        QTest::addColumn<std::optional<qint64>>("sessionInput");
        QTest::addColumn<qint64>("firesAt");
        QTest::newRow("session does not tell") << std::optional<qint64>() << qint64(60000);
        QTest::newRow("typing elsewhere 20 s before") << std::optional<qint64>(40000) << qint64(100000);
        QTest::newRow("session idle longer") << std::optional<qint64>(-5000) << qint64(60000);
    }
    void idleJobWaitsForTheWholeSession()
    {
        Quorvane q(home);
        arm(q, q.window->Idle_Rbtn, q.window->Idle_Edt, QStringLiteral("1"));
        QFETCH(std::optional<qint64>, sessionInput);
        q.sessionInput = sessionInput;
        QFETCH(qint64, firesAt);
        for (qint64 t = 1000; t < firesAt; t += 1000) {
            q.clock.advance(1000);
            q.window->IdleTimer_ItmrTimer();
            QVERIFY2(q.calls.isEmpty(), qPrintable(QString::number(t)));
        }
        q.clock.advance(1000);
        q.window->IdleTimer_ItmrTimer();
        QCOMPARE(q.calls, shutdown());
    }

    // A session that tells no idle time would leave only input to quorvane's own windows: the job could
    // fire while the user types elsewhere. The row is greyed with the reason, and Start refuses it.
    void idleWithoutASessionSourceIsRefused()
    {
        struct Untold : platform::SessionIdle
        {
            platform::IdleSource source() override { return platform::IdleSource::Unavailable; }
            std::optional<qint64> idleMs() override { return std::nullopt; }
        };
        Quorvane untold(home, settingsXml(), {}, {},
                        [](WindowServices &services) { services.sessionIdle = std::make_unique<Untold>(); });
        untold.window->askAvailability();
        const QString reason =
            QStringLiteral("not available on this system: this desktop does not tell how long it has been idle");
        QVERIFY(!untold.window->Idle_Rbtn->isEnabled());
        QCOMPARE(untold.window->Idle_Rbtn->toolTip(), reason);
        // Chosen all the same (a stored input): Start says why, and nothing is armed.
        untold.chooseAction(5); // shutdown
        untold.window->Idle_Rbtn->setChecked(true);
        untold.window->Idle_Edt->setText(QStringLiteral("1"));
        untold.window->Start_Btn->click();
        QVERIFY(!untold.window->isArmed());
        QCOMPARE(untold.boxes.texts, QStringList{reason});
        // A job that does not need it leaves the row greyed once it has been stopped.
        arm(untold, untold.window->CountDown_Rbtn, untold.window->CountDown_Edt, QStringLiteral("5"));
        untold.window->Start_Btn->click();
        QVERIFY(!untold.window->isArmed());
        QVERIFY(untold.window->OneTime_Rbtn->isEnabled());
        QVERIFY(!untold.window->Idle_Rbtn->isEnabled());
    }

    void stoppingAnArmedJobNeverFiresIt()
    {
        Quorvane q(home);
        arm(q, q.window->Idle_Rbtn, q.window->Idle_Edt, QStringLiteral("1"));
        q.window->Start_Btn->click();
        QVERIFY(!q.window->isArmed());
        q.clock.advance(120000);
        q.window->IdleTimer_ItmrTimer();
        QVERIFY(q.calls.isEmpty());
        QCOMPARE(q.window->Status_Lbl->text(), QStringLiteral("status: ready"));
    }

    void timersReallyTick()
    {
        // The real one-second timer, not a driven tick: a due one-time job fires by itself.
        Quorvane q(home);
        armOneTime(q, QTime(12, 0), QStringLiteral("12"), QStringLiteral("00"));
        QTRY_COMPARE_WITH_TIMEOUT(q.calls, shutdown(), 5000);
    }
};

QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
