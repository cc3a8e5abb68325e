#include "fetched.h"
#include "quorvanefixture.h"
#include "termination.h"
#include "testfiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace settingsfile;

// quorvane as a process: a stop request (fetchwick before an update, kill, the session's end) closes
// it the normal way, keeping the settings written at close; a settings folder that takes no new file
// does not stop it.
class TestTermination : public QObject
{
    Q_OBJECT
    TestHome home;

    static QByteArray rootWith(const QByteArray &children)
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<channel>" + children + "</channel>\n";
    }

    // The real program in the folders below base, started and past the point where start-up has set
    // up its signal handling (it writes the version file after).
    static void startAndWait(QProcess &quorvane, const QString &base, const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        quorvane.setProcessEnvironment(env);
        quorvane.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvane"), arguments);
        QVERIFY(quorvane.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(base + QStringLiteral("/.config/quorvane/quorvane_version.xml")), 20000);
    }

private Q_SLOTS:
    // The real program: started, asked to end, and the close's write is there.
    void signalClosesTheProgram_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("warn");
        QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray("0");
        QTest::newRow("SIGINT") << int(SIGINT) << QByteArray("0");
        QTest::newRow("SIGHUP") << int(SIGHUP) << QByteArray("0");
        // An unreadable boolean: start-up's error box is open, or about to be, when the request comes.
        QTest::newRow("SIGTERM with a start-up box") << int(SIGTERM) << QByteArray("maybe");
        // The command line's job is refused (its day has passed): its box is open, or about to be.
        QTest::newRow("SIGTERM with a refused job's box") << int(SIGTERM) << QByteArray("0");
    }
    void signalClosesTheProgram()
    {
        const QString base = home.freshXdg();
        // Only three positions: the close's write completes the file.
        writeSettings(base, rootWith("<updates>0</updates><rememberInputs>-1</rememberInputs><warn>"
                                     + FETCHED(QByteArray, warn) + "</warn>"));
        QProcess quorvane;
        QStringList arguments;
        if (QByteArray(QTest::currentDataTag()).contains("refused"))
            arguments =
                QStringList{QStringLiteral("--action"), QStringLiteral("shutdown"), QStringLiteral("--at"),
                            QStringLiteral("10:00"),    QStringLiteral("--date"),   QStringLiteral("2020-01-01"),
                            QStringLiteral("--start")};
        startAndWait(quorvane, base, arguments);
        if (QTest::currentTestFailed()) return;
        ::kill(pid_t(quorvane.processId()), FETCHED(int, signal));
        QVERIFY(quorvane.waitForFinished(10000));
        QCOMPARE(quorvane.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quorvane.exitCode(), 0);
        // A first start's refusal goes to standard error as well as into its box.
        if (!arguments.isEmpty())
            QVERIFY(quorvane.readAllStandardError().contains("quorvane: this moment has already passed"));
        SettingsDocument doc;
        QCOMPARE(doc.read(settingsPathIn(base)), SettingsDocument::ReadStatus::Ok);
        for (int p = 0; p < ChildCount; ++p) QVERIFY2(doc.has(p), qPrintable(elementName(p)));
        QCOMPARE(doc.value(RememberInputs), QStringLiteral("-1"));
    }

    // Killed outright with a job armed (a crash, the power gone): the next start arms it again, as the
    // running program's --status tells.
    void killedWithAJobArmedIsArmedAgain()
    {
        const QString base = home.freshXdg();
        writeSettings(base, settingsXml());
        const QString settingsDir = base + QStringLiteral("/.config/quorvane/");
        QProcess first;
        startAndWait(first, base,
                     {QStringLiteral("--hidden"), QStringLiteral("--action"), QStringLiteral("lock"),
                      QStringLiteral("--in"), QStringLiteral("30"), QStringLiteral("--start")});
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsDir + QStringLiteral("armed.xml")), 10000);
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));

        QFile::remove(settingsDir + QStringLiteral("quorvane_version.xml"));
        QProcess second;
        startAndWait(second, base, {QStringLiteral("--hidden")});
        if (QTest::currentTestFailed()) return;
        QProcess status;
        status.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvane"),
                     {QStringLiteral("--status")});
        QVERIFY(status.waitForFinished(10000));
        const QString told = QString::fromLocal8Bit(status.readAllStandardOutput());
        QCOMPARE(status.exitCode(), 0);
        QVERIFY2(told.contains(QLatin1String("lock screen")) && told.contains(QLatin1String("30")), qPrintable(told));
        ::kill(pid_t(second.processId()), SIGTERM);
        QVERIFY(second.waitForFinished(10000));
        // Ended by a stop request, as at a logout: kept for the start after.
        QVERIFY(QFile::exists(settingsDir + QStringLiteral("armed.xml")));
    }

    // The real program under a clock that runs an hour a second (libfaketime; its timers keep real
    // time): a daily job runs, is armed for the day after, and runs again on that day.
    void dailyJobRunsOnTwoDays()
    {
        const QString faketime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1");
        if (!QFile::exists(faketime)) QSKIP("libfaketime is not installed (scripts/deps.sh installs it)");
        const QString base = home.freshXdg();
        // At an hour a second each occurrence is reached late, as after a sleep: it warns (a second)
        // whatever --no-warn says.
        writeSettings(base, settingsXml({{WarnTimeOut, QStringLiteral("1")}}));
        const QString marks = base + QStringLiteral("/marks");
        const QString script = base + QStringLiteral("/mark.sh");
        QVERIFY(testfiles::write(script, "#!/bin/sh\necho ran >> '" + QFile::encodeName(marks) + "'\n"));
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess quorvane;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_PRELOAD"), faketime);
        env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2026-12-16 21:00:00 x3600"));
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // Under the address sanitizer another preloaded library must be allowed.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        quorvane.setProcessEnvironment(env);
        quorvane.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvane"),
                       {QStringLiteral("--hidden"), QStringLiteral("--action"), QStringLiteral("run"),
                        QStringLiteral("--file"), script, QStringLiteral("--at"), QStringLiteral("23:00"),
                        QStringLiteral("--every"), QStringLiteral("day"), QStringLiteral("--no-warn"),
                        QStringLiteral("--start")});
        QVERIFY(quorvane.waitForStarted());
        const auto ended = qScopeGuard([&quorvane] {
            quorvane.terminate();
            quorvane.waitForFinished(10000);
        });
        const auto runs = [&marks] { return testfiles::read(marks).count("ran"); };
        // The day of the occurrence armed next, as --status names it.
        const auto nextDay = [] {
            QProcess status;
            status.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvane"),
                         {QStringLiteral("--status")});
            status.waitForFinished(10000);
            const QString told = QString::fromLocal8Bit(status.readAllStandardOutput());
            const QStringList days = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                      QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                      QStringLiteral("Sun")};
            const QRegularExpressionMatch next = QRegularExpression(QStringLiteral("next: (\\w+) 23:00")).match(told);
            return next.hasMatch() ? days.indexOf(next.captured(1)) : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(runs(), 1, 60000);
        int first = -1;
        QTRY_VERIFY_WITH_TIMEOUT((first = nextDay()) >= 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(runs(), 2, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(nextDay(), (first + 1) % 7, 10000);
    }

    // The settings folder refuses new files but its files are writable: the version file and the
    // settings are written in place. Root ignores folder permissions, so as root the program runs as
    // "nobody".
    void readOnlySettingsFolderStillWorks()
    {
        QTemporaryDir base;
        const bool root = ::geteuid() == 0;
        const uid_t user = root ? 65534 : ::geteuid();
        const gid_t group = root ? 65534 : ::getegid();
        const QString dir = base.filePath(QStringLiteral(".config/quorvane"));
        QDir().mkpath(dir);
        QDir().mkpath(base.filePath(QStringLiteral(".local/share")));
        writeSettings(base.path(), rootWith("<updates>0</updates><rememberInputs>-1</rememberInputs>"));
        const QString version = dir + QStringLiteral("/quorvane_version.xml");
        {
            QFile f(version);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<channel/>");
        }
        for (const QString &path :
             {base.path(), base.filePath(QStringLiteral(".config")), base.filePath(QStringLiteral(".local")),
              base.filePath(QStringLiteral(".local/share")), settingsPathIn(base.path()), version})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), user, group), 0);
        ::chmod(QFile::encodeName(base.path()).constData(), 0755);
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0555), 0);

        QProcess quorvane;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), base.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral(".local/share")));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // Without a runtime folder Qt makes one in the temporary folder: the test's own, not /tmp.
        env.insert(QStringLiteral("TMPDIR"), base.path());
        quorvane.setProcessEnvironment(env);
        // A copy in the test's own folder: the build folder may lie where "nobody" cannot enter.
        const QString program = base.filePath(QStringLiteral("bin/quorvane"));
        QDir().mkpath(base.filePath(QStringLiteral("bin")));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvane"), program));
        ::chmod(QFile::encodeName(base.filePath(QStringLiteral("bin"))).constData(), 0755);
        if (root)
            quorvane.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                       QStringLiteral("--clear-groups"), program});
        else quorvane.start(program, {});
        QVERIFY(quorvane.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(version).size() > 20 || quorvane.state() == QProcess::NotRunning, 10000);
        QCOMPARE(quorvane.state(), QProcess::Running);
        ::kill(pid_t(quorvane.processId()), SIGTERM);
        QVERIFY(quorvane.waitForFinished(10000));
        ::chmod(QFile::encodeName(dir).constData(), 0755);
        QVERIFY2(quorvane.exitCode() == 0, quorvane.readAllStandardError().constData());
        SettingsDocument doc;
        QCOMPARE(doc.read(settingsPathIn(base.path())), SettingsDocument::ReadStatus::Ok);
        QVERIFY(doc.has(Language)); // completed by the close
    }

    // A stop request while the close asks whether the armed job goes on: the question is withdrawn and
    // the program ends once, its settings written and its job kept as at any stop request.
    void requestWhileTheCloseAsks()
    {
        Quorvane q(home, settingsXml({{RememberInputs, QStringLiteral("-1")}}));
        q.chooseAction(5);
        q.window->CountDown_Rbtn->click();
        q.window->CountDown_Edt->setText(QStringLiteral("37"));
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
        MessageLog::whileShown = [&q] { q.window->EndRequested(); };
        const auto reset = qScopeGuard([] { MessageLog::whileShown = {}; });
        q.window->close();
        QCOMPARE(q.boxes.texts.size(), 1); // the question, withdrawn
        QCOMPARE(q.ended, 1);
        QVERIFY(QFile::exists(q.window->armedJobPath()));
        QCOMPARE(q.settingsValue(CountDownMin), QStringLiteral("37"));
    }

    // With a job armed and the settings dialog open, the request still closes and writes the inputs.
    void requestWithAJobArmedAndADialogOpen()
    {
        Quorvane q(home, settingsXml({{RememberInputs, QStringLiteral("-1")}}));
        q.alsoAtEnd = [] {
            // What the program's end does to the dialog's own event loop.
            if (QWidget *modal = QApplication::activeModalWidget()) modal->close();
        };
        platform::onTerminationRequest(q.window.get(), [&q] { q.window->EndRequested(); });
        q.chooseAction(5);
        q.window->CountDown_Rbtn->click();
        q.window->CountDown_Edt->setText(QStringLiteral("37"));
        Q_EMIT q.window->CountDown_Edt->editingFinished();
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
        QTimer::singleShot(0, q.window.get(), [] { ::raise(SIGTERM); });
        q.window->Settings_Btn->click(); // modal until the program ends
        QCOMPARE(q.ended, 1);
        QCOMPARE(q.settingsValue(Action), QStringLiteral("5"));
        QCOMPARE(q.settingsValue(CountDownMin), QStringLiteral("37"));
        QCOMPARE(q.settingsValue(ScheduleType), QStringLiteral("countdown"));
    }

    // The file went bad while the program ran: the close at a stop request cannot read it, opens no
    // box (nobody would answer it at logout), ends at once, and the next start tells the user.
    void damagedFileAtAStopRequestNeverHangs_data()
    {
        QTest::addColumn<QByteArray>("damage");
        const QByteArray laughs =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
            "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>\n<channel><updates>&d;</updates></channel>";
        QTest::newRow("billion laughs") << laughs;
        QTest::newRow("nested deep") << rootWith(QByteArray("<a>").repeated(3000) + QByteArray("</a>").repeated(3000));
        QTest::newRow("NUL bytes") << rootWith(QByteArray("<updates>0\0</updates>", 21));
        QTest::newRow("invalid UTF-8") << rootWith("<file>\xff\xfe\xc0</file>");
    }
    void damagedFileAtAStopRequestNeverHangs()
    {
        const QString base = home.freshXdg();
        writeSettings(base, settingsXml());
        QProcess quorvane;
        startAndWait(quorvane, base);
        if (QTest::currentTestFailed()) return;
        const QByteArray damage = FETCHED(QByteArray, damage);
        writeSettings(base, damage);
        ::kill(pid_t(quorvane.processId()), SIGTERM);
        QVERIFY2(quorvane.waitForFinished(10000), "a box waits for an answer");
        QCOMPARE(quorvane.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quorvane.exitCode(), 0);
        QVERIFY(quorvane.readAllStandardError().contains("error 07: could not read xml"));
        QCOMPARE(testfiles::read(settingsPathIn(base) + QStringLiteral(".damaged")), damage);

        Quorvane next(home, QByteArray(), {}, base);
        QCOMPARE(next.boxes.texts, QStringList{QStringLiteral("error 07: could not read xml")});
        next.window->close();
        Quorvane after(home, QByteArray(), {}, base);
        QCOMPARE(after.boxes.texts, QStringList()); // told once
    }
};

QTEST_MAIN(TestTermination)
#include "tst_termination.moc"
