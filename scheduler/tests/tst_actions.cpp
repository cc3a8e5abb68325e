#include "fetched.h"
#include "privatebus.h"
#include "quorvanefixture.h"
#include "sessioncontrol.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The actions against real processes: session requests reach a fake logind on a private bus, and
// "run a program" starts a real small program.
class TestActions : public QObject
{
    Q_OBJECT
    TestHome home;
    std::unique_ptr<PrivateBus> bus;

    // A fake logind (and, if asked, a GNOME session manager) on the private bus, logging to a file.
    struct Fake
    {
        Fake(const QString &address, const QStringList &options)
        {
            log.setFileName(dir.filePath(QStringLiteral("calls.log")));
            process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/fake_login1"),
                          QStringList{address, log.fileName()} + options);
            QDBusConnection probe = QDBusConnection::connectToBus(address, QStringLiteral("probe"));
            QTRY_VERIFY(probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")));
        }
        ~Fake()
        {
            process.kill();
            process.waitForFinished();
        }
        QStringList calls()
        {
            log.open(QIODevice::ReadOnly);
            const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            log.close();
            return lines;
        }
        QTemporaryDir dir;
        QFile log;
        QProcess process;
    };

    // A window whose actions go to the real session control, that is to the fake.
    static std::unique_ptr<Quorvane> realWindow(TestHome &home)
    {
        auto q = std::make_unique<Quorvane>(home);
        q->window->setSessionControl(platform::createSessionControl());
        return q;
    }

private Q_SLOTS:
    void initTestCase()
    {
        bus = std::make_unique<PrivateBus>();
        QVERIFY(!bus->address().isEmpty());
        // Before any D-Bus use in this process: the system and session buses are the private one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        qputenv("XDG_SESSION_ID", "c7");
    }
    void cleanupTestCase() { bus.reset(); }

    void eachSystemEntryMakesItsCall_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("gnome");
        QTest::addColumn<QString>("call");
        QTest::newRow("logoff without a desktop") << 2 << "" << "org.freedesktop.login1.Manager.TerminateSession c7";
        QTest::newRow("standby suspends") << 3 << "" << "org.freedesktop.login1.Manager.SuspendWithFlags 1";
        QTest::newRow("reboot") << 4 << "" << "org.freedesktop.login1.Manager.RebootWithFlags 1";
        QTest::newRow("shutdown") << 5 << "" << "org.freedesktop.login1.Manager.PowerOffWithFlags 1";
        QTest::newRow("force logoff without a desktop")
            << 7 << "" << "org.freedesktop.login1.Manager.TerminateSession c7";
        QTest::newRow("force standby suspends") << 8 << "" << "org.freedesktop.login1.Manager.Suspend true";
        QTest::newRow("force reboot") << 9 << "" << "org.freedesktop.login1.Manager.Reboot true";
        QTest::newRow("force shutdown") << 10 << "" << "org.freedesktop.login1.Manager.PowerOff true";
        QTest::newRow("logoff through the desktop") << 2 << "--gnome" << "org.gnome.SessionManager.Logout 1";
        QTest::newRow("force logoff through the desktop") << 7 << "--gnome" << "org.gnome.SessionManager.Logout 2";
    }
    void eachSystemEntryMakesItsCall()
    {
        QFETCH(QString, gnome);
        Fake fake(bus->address(), gnome.isEmpty() ? QStringList() : QStringList{gnome});
        auto q = realWindow(home);
        q->chooseAction(FETCHED(int, index));
        q->window->ApplyCommand();
        QTRY_COMPARE(fake.calls(), QStringList{FETCHED(QString, call)}); // sent without waiting for the answer
        QVERIFY(q->boxes.texts.isEmpty());
    }

    // A refusal, or no service at all, reaches the user as error 06 with the service's own words; the
    // settings are saved all the same.
    void refusedRequestIsReportedAndSavesSettings_data()
    {
        QTest::addColumn<QStringList>("fake");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("inhibitor") << QStringList{QStringLiteral("--refuse")}
                                   << "org.freedesktop.login1.BlockedByInhibitor: refused by the test";
        QTest::newRow("no logind") << QStringList() << "org.freedesktop.DBus.Error.ServiceUnknown: ";
    }
    void refusedRequestIsReportedAndSavesSettings()
    {
        QFETCH(QStringList, fake);
        std::unique_ptr<Fake> service;
        if (!fake.isEmpty()) service = std::make_unique<Fake>(bus->address(), fake);
        auto q = realWindow(home);
        QFile::remove(q->settingsPath());
        writeSettings(q->base, settingsXml({{settingsfile::Language, QStringLiteral("xx")}}));
        QVERIFY(q->window->ExitWin(0x01)); // sent
        // CloseHandler ran: the window's language went to the file.
        QCOMPARE(q->settingsValue(settingsfile::Language), QStringLiteral("en"));
        QTRY_COMPARE(q->boxes.texts.size(), 1);
        const QString expected = QStringLiteral("error 06: exitwin problem\n") + FETCHED(QString, refusal);
        QVERIFY2(q->boxes.texts.first().startsWith(expected), qPrintable(q->boxes.texts.first()));
    }

    // The window never waits for the session service: it goes on handling input while the answer is due.
    void slowServiceNeverFreezesTheWindow()
    {
        Fake fake(bus->address(), {QStringLiteral("--refuse"), QStringLiteral("--delay-ms"), QStringLiteral("5000")});
        auto q = realWindow(home);
        q->window->show();
        QElapsedTimer clock;
        clock.start();
        q->chooseAction(5);
        q->window->ApplyCommand();
        // Well before the answer, even on a loaded machine (the settings are written meanwhile).
        QVERIFY2(clock.elapsed() < 3500, qPrintable(QString::number(clock.elapsed())));
        q->window->File_Edt->setEnabled(true);
        q->window->File_Edt->setFocus();
        QTest::keyClicks(q->window->File_Edt, QStringLiteral("typed"));
        QCOMPARE(q->window->File_Edt->text(), QStringLiteral("typed"));
        QVERIFY(q->boxes.texts.isEmpty()); // the answer has not come yet
        QTRY_COMPARE_WITH_TIMEOUT(q->boxes.texts.size(), 1, 20000);
        QVERIFY(clock.elapsed() >= 4500);
    }

    void unreachableBusIsError06()
    {
        auto q = realWindow(home);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-test");
        // The system bus connection is made once per process; a fresh process sees the broken address.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("unreachableBusChild")});
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitCode() == 0, child.readAll().constData());
    }

    void runShellExecuteStartsAProgram()
    {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("tool dir/record.sh"));
        QDir().mkpath(dir.filePath(QStringLiteral("tool dir")));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written aside and renamed, so the test never reads a half-written record.
        f.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$MARKER.part\"\n"
                "mv \"$MARKER.part\" \"$MARKER\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString marker = dir.filePath(QStringLiteral("marker"));
        qputenv("MARKER", marker.toLocal8Bit());

        auto q = realWindow(home);
        q->window->File_Edt->setText(script);
        q->window->Parameters_Edt->setText(QStringLiteral(R"(-x "two words" a&b)"));
        q->window->Test_Btn->click(); // Test wraps the file in quotes
        QTRY_VERIFY(QFileInfo::exists(marker));
        QFile out(marker);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(out.readAll()),
                 dir.filePath(QStringLiteral("tool dir")) + QStringLiteral("\n[-x]\n[two words]\n[a&b]\n"));
        QVERIFY(q->boxes.texts.isEmpty());
    }

    void missingFileIsError01()
    {
        auto q = realWindow(home);
        q->window->RunShellExecute(QStringLiteral("/nonexistent/quorvane/tool"), {}, 1);
        QCOMPARE(q->boxes.texts, QStringList{QStringLiteral("error 01 (runshellexecute): No such file or directory")});
    }
};

// Runs in a child process whose system bus address leads nowhere.
static int unreachableBusChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestHome home;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-test");
    Quorvane q(home);
    q.window->setSessionControl(platform::createSessionControl());
    const bool accepted = q.window->ExitWin(0x02);
    const bool ok = !accepted && q.boxes.texts.size() == 1
                    && q.boxes.texts.first().startsWith(QStringLiteral("error 06: exitwin problem\n"));
    if (!ok) fprintf(stderr, "%s\n", qPrintable(q.boxes.texts.join(QLatin1Char('|'))));
    return ok ? 0 : 1;
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "unreachableBusChild") == 0) return unreachableBusChild(1, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestActions tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_actions.moc"
