#include "fakesession.h"
#include "fetched.h"
#include "privatebus.h"
#include "quorvanefixture.h"
#include "sessioncontrol.h"
#include "testfiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTest>

// The actions against real processes: session requests reach a fake logind on a private bus, and
// "run a program" starts a real small program.
class TestActions : public QObject
{
    Q_OBJECT
    TestHome home;
    std::unique_ptr<PrivateBus> bus;

    // A window whose actions go to the real session control, that is to the fake.
    static std::unique_ptr<Quorvane> realWindow(TestHome &home, const QByteArray &xml = settingsXml())
    {
        return std::make_unique<Quorvane>(home, xml, QString(), QString(), [](WindowServices &s) {
            s.sessionControl = platform::createSessionControl();
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        bus = std::make_unique<PrivateBus>();
        QVERIFY(!bus->address().isEmpty());
        useAsSystemAndSessionBus(bus->address());
    }
    void cleanupTestCase() { bus.reset(); }

    // A refusal, or no service at all, reaches the user as error 06 with the service's own words; an
    // accepted request shows nothing. The settings are saved either way.
    void answerIsReportedAndSettingsSaved_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("accepted") << true << QStringList() << "";
        QTest::newRow("inhibitor") << true << QStringList{QStringLiteral("--refuse")}
                                   << "another program holds it back\n"
                                      "(org.freedesktop.login1.BlockedByInhibitor: refused by the test)";
        QTest::newRow("no logind") << false << QStringList()
                                   << "this computer or session does not support it\n"
                                      "(org.freedesktop.DBus.Error.ServiceUnknown: ";
    }
    void answerIsReportedAndSettingsSaved()
    {
        QFETCH(QString, refusal);
        std::unique_ptr<FakeSession> service;
        if (FETCHED(bool, service))
            service = std::make_unique<FakeSession>(bus->address(), FETCHED(QStringList, options));
        auto q = realWindow(home);
        QFile::remove(q->settingsPath());
        writeSettings(q->base, settingsXml({{settingsfile::Language, QStringLiteral("xx")}}));
        QVERIFY(q->window->ExitWin(0x01)); // sent
        // CloseHandler ran: the window's language went to the file.
        QCOMPARE(q->settingsValue(settingsfile::Language), QStringLiteral("en"));
        if (refusal.isEmpty()) {
            QTRY_COMPARE(service->calls().size(), 1);
            QCoreApplication::processEvents(); // the answer, had it been a refusal, would show now
            QVERIFY(q->boxes.texts.isEmpty());
            return;
        }
        QTRY_COMPARE(q->boxes.texts.size(), 1);
        const QString expected = QStringLiteral("error 06: exitwin problem\nshutdown was refused: ") + refusal;
        QVERIFY2(q->boxes.texts.first().startsWith(expected), qPrintable(q->boxes.texts.first()));
    }

    // A lock that logind took but nobody carried out is not counted as done: the status line and a
    // notice say so.
    void lockNobodyCarriedOutIsSaid()
    {
        FakeSession fake(bus->address(), {});
        auto q = realWindow(home);
        q->chooseAction(jobrules::LockScreen);
        q->window->ApplyCommand();
        QTRY_COMPARE_WITH_TIMEOUT(q->window->Status_Lbl->text(),
                                  QStringLiteral("the screen was not locked: no screen locker answered"), 10000);
        QVERIFY(fake.calls().contains(QStringLiteral("org.freedesktop.login1.Manager.LockSession c7")));
        QVERIFY(q->boxes.texts.isEmpty());
    }

    // A normal shut down or reboot goes to the desktop's session manager, which asks its programs; one
    // that is still running a while after the session manager took it says that it did not happen.
    // Forced, it goes to logind as before.
    void sessionManagerMayCancel_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("cancelled"); // empty: logind's, not the desktop's to cancel
        QTest::newRow("GNOME, shutdown") << int(jobrules::ShutDown) << "--gnome"
                                         << "org.gnome.SessionManager.RequestShutdown "
                                         << "shutdown did not happen: a program or the user cancelled it";
        QTest::newRow("KDE, reboot") << int(jobrules::Reboot) << "--kde"
                                     << "org.kde.Shutdown.logoutAndReboot "
                                     << "reboot did not happen: a program or the user cancelled it";
        QTest::newRow("Xfce, log off") << int(jobrules::LogOff) << "--xfce"
                                       << "org.xfce.Session.Manager.Logout false,true"
                                       << "logoff did not happen: a program or the user cancelled it";
        QTest::newRow("GNOME, forced shutdown") << int(jobrules::ForceShutDown) << "--gnome"
                                                << "org.freedesktop.login1.Manager.PowerOff true"
                                                << "";
    }
    void sessionManagerMayCancel()
    {
        FakeSession fake(bus->address(), {FETCHED(QString, desktop)});
        auto q = std::make_unique<Quorvane>(home, settingsXml(), QString(), QString(), [](WindowServices &s) {
            s.sessionControl = platform::createSessionControl();
            s.sessionEndGraceMs = 300;
        });
        q->chooseAction(FETCHED(int, action));
        q->window->ApplyCommand();
        QTRY_COMPARE(fake.calls(), QStringList{FETCHED(QString, call)});
        const QString cancelled = FETCHED(QString, cancelled);
        if (cancelled.isEmpty()) return;
        QTRY_COMPARE(q->window->Status_Lbl->text(), cancelled);
        QVERIFY(q->boxes.texts.isEmpty());
    }

    // The window never waits for the session service: it goes on handling input while the answer is due.
    void slowServiceNeverFreezesTheWindow()
    {
        FakeSession fake(bus->address(),
                         {QStringLiteral("--refuse"), QStringLiteral("--delay-ms"), QStringLiteral("5000")});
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

    // What logind does not allow is greyed out with the reason as tooltip, a challenge is only noted,
    // and Start refuses a stored action that is not allowed, without asking logind for it.
    void unavailableActionsAreGreyedOut()
    {
        FakeSession fake(bus->address(), {QStringLiteral("--can"),
                                          QStringLiteral("CanHibernate=na,CanReboot=no,CanPowerOff=challenge")});
        auto q = realWindow(home, settingsXml({{settingsfile::RememberInputs, QStringLiteral("-1")},
                                               {settingsfile::Action, QStringLiteral("13")}}));
        const auto *model = qobject_cast<QStandardItemModel *>(q->window->Action_Cmbx->model());
        QVERIFY(model);
        const auto tip = [model](int index) { return model->item(index)->toolTip(); };
        const QString notSupported = QStringLiteral("not available on this system: the system does not support it");
        const QString notAllowed = QStringLiteral("not available on this system: the system does not allow it");
        QTRY_VERIFY(!model->item(13)->isEnabled());
        QTRY_VERIFY(!model->item(4)->isEnabled());
        QTRY_COMPARE(tip(5), QStringLiteral("the system will ask for authorisation"));
        for (int index : {13, 14}) QCOMPARE(tip(index), notSupported);
        for (int index : {4, 9}) QCOMPARE(tip(index), notAllowed);
        QVERIFY(!model->item(14)->isEnabled() && !model->item(9)->isEnabled());
        for (int index : {0, 2, 3, 5, 7, 8, 10, 12}) {
            QVERIFY2(model->item(index)->isEnabled(), qPrintable(QString::number(index)));
            if (index != 5 && index != 10) QCOMPARE(tip(index), QString());
        }
        QCOMPARE(q->window->Action_Cmbx->currentIndex(), 13); // still shown as stored

        q->window->Start_Btn->click();
        QVERIFY(!q->window->isArmed());
        QCOMPARE(q->boxes.texts, QStringList{QStringLiteral(
                                     "hibernate is not available on this system: the system does not support it")});
        QVERIFY(q->window->Start_Btn->isEnabled());
        q->chooseAction(3);
        q->window->Start_Btn->click();
        QVERIFY(q->window->isArmed());
        QVERIFY(fake.calls().isEmpty());
    }

    // Held back by another program's lock, a normal shutdown offers to wait: accepted, it is carried out
    // once logind says the lock went; Stop ends the wait; declined, nothing waits.
    void waitsForInhibitorsToGo_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("stop");
        QTest::newRow("released") << true << false;
        QTest::newRow("stopped") << true << true;
        QTest::newRow("declined") << false << false;
    }
    void waitsForInhibitorsToGo()
    {
        FakeSession fake(bus->address(),
                         {QStringLiteral("--inhibitors"), QStringLiteral("shutdown|Updater|installing packages|block;"
                                                                         "shutdown|Mail|saving drafts|delay")});
        auto q = realWindow(home);
        q->boxes.accept = FETCHED(bool, accept);
        q->chooseAction(5);
        q->window->ApplyCommand();
        QTRY_COMPARE(q->boxes.texts.size(), 1);
        QCOMPARE(q->boxes.texts.first(),
                 QStringLiteral("error 06: exitwin problem\nshutdown was refused: another program holds it back\n"
                                "(org.freedesktop.login1.BlockedByInhibitor: operation inhibited by the test's lock)"
                                "\n\nheld back by: Updater: installing packages (block)"
                                "\n\nwait until nothing holds it back, then carry it out?"));
        QCOMPARE(q->boxes.buttons.first(), (QStringList{QStringLiteral("wait"), QStringLiteral("cancel")}));
        const QString shutdown = QStringLiteral("org.freedesktop.login1.Manager.PowerOffWithFlags 1");
        if (!FETCHED(bool, accept)) {
            QVERIFY(!q->window->isArmed());
            return;
        }
        QVERIFY(q->window->isArmed());
        QCOMPARE(q->window->Status_Lbl->text(), QStringLiteral("status: shutdown as soon as nothing holds it back"));
        QVERIFY(q->window->Start_Btn->isEnabled());
        QVERIFY(!q->window->Action_Cmbx->isEnabled());
        QCOMPARE(q->window->trayToolTip(), q->window->Status_Lbl->text() + QStringLiteral("\nheld back by: Updater"));
        if (FETCHED(bool, stop)) q->window->Start_Btn->click();

        // Asked on the watch's own connection, so its match rule is in place first.
        QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ReleaseInhibitors")));
        if (FETCHED(bool, stop)) {
            // A question asked after the release's notice has its answer after anything the notice set off.
            bool answered = false;
            platform::createSessionControl()->blockingInhibitors(
                platform::SessionAction::PowerOff,
                [&answered](const QList<platform::Inhibitor> &) { answered = true; });
            QTRY_VERIFY(answered);
            QCoreApplication::processEvents();
            QCOMPARE(fake.calls().count(shutdown), 1);
            QVERIFY(!q->window->isArmed());
            return;
        }
        QTRY_COMPARE(fake.calls().count(shutdown), 2);
        QVERIFY(!q->window->isArmed());
        QCOMPARE(q->window->Status_Lbl->text(), QStringLiteral("status: ready"));
        QCOMPARE(q->boxes.texts.size(), 1); // the second request was accepted
    }

    // Thousands of locks with long reasons, changing fifty times a second: the box lists a handful,
    // each cut short, and logind is asked at most about once a second while it churns.
    void inhibitorFloodStaysSmall()
    {
        FakeSession fake(bus->address(), {QStringLiteral("--inhibitor-flood"), QStringLiteral("4000")});
        auto q = realWindow(home);
        q->boxes.accept = true;
        q->chooseAction(5);
        q->window->ApplyCommand();
        QTRY_COMPARE_WITH_TIMEOUT(q->boxes.texts.size(), 1, 20000);
        const QStringList lines = q->boxes.texts.first().split(QLatin1Char('\n'));
        const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral("held back by: Flood 0: w+.*")));
        QVERIFY2(first > 0, qPrintable(lines.join(QLatin1Char('\n')).left(600)));
        QCOMPARE(lines.at(first + 5), QStringLiteral("and 3995 more"));
        for (qsizetype i = first; i < first + 5; ++i) QVERIFY(lines.at(i).size() <= 134);
        QVERIFY(lines.at(first + 1).endsWith(QChar(0x2026)));
        QVERIFY(q->window->isArmed());
        QVERIFY(q->window->trayToolTip().endsWith(
            QStringLiteral("held back by: Flood 0, Flood 1, Flood 2, Flood 3, Flood 4, and 3995 more")));

        const auto ask = [](const QString &member, const QVariantList &arguments = {}) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), member);
            call.setArguments(arguments);
            // On the watch's own connection, so its match rule is in place first.
            return QDBusConnection::systemBus().call(call, QDBus::Block, 30000);
        };
        const int before = ask(QStringLiteral("Listed")).arguments().value(0).toInt();
        QElapsedTimer churning;
        churning.start();
        QDBusPendingCallWatcher churn(
            QDBusConnection::systemBus().asyncCall(
                QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Churn"))
                << 50),
            nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(churn.isFinished(), 20000);
        const int asked = ask(QStringLiteral("Listed")).arguments().value(0).toInt() - before;
        QVERIFY2(asked >= 1 && asked <= 2 + churning.elapsed() / 1000,
                 qPrintable(QStringLiteral("%1 lists in %2 ms").arg(asked).arg(churning.elapsed())));
        q->window->Start_Btn->click();
        QVERIFY(!q->window->isArmed());
    }

    // Test passes the file in quotes, a due job passes it as it stands: both start the program.
    void runShellExecuteStartsAProgram_data()
    {
        QTest::addColumn<bool>("due");
        QTest::newRow("Test") << false;
        QTest::newRow("a due job") << true;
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
        if (FETCHED(bool, due)) {
            q->window->Action_Cmbx->setCurrentIndex(jobrules::RunAProgram);
            q->window->ApplyCommand();
        } else {
            q->window->Test_Btn->click();
        }
        QTRY_VERIFY(QFileInfo::exists(marker));
        QFile out(marker);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(out.readAll()),
                 dir.filePath(QStringLiteral("tool dir")) + QStringLiteral("\n[-x]\n[two words]\n[a&b]\n"));
        QVERIFY(q->boxes.texts.isEmpty());
    }

    // A document with parameters goes to the application its type is set to open with (the user's
    // mimeapps.list and that application's desktop entry), started with the file and the parameters,
    // without a shell.
    void documentWithParametersGoesToItsApplication()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows' own shell passes a document's parameters");
#else
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("viewer.sh"));
        testfiles::write(script, "#!/bin/sh\n{ for a in \"$@\"; do echo \"[$a]\"; done; } > \"$MARKER.part\"\n"
                                 "mv \"$MARKER.part\" \"$MARKER\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        testfiles::write(dir.filePath(QStringLiteral("config/mimeapps.list")),
                         "[Added Associations]\ntext/plain=other.desktop;\n\n"
                         "[Default Applications]\ntext/plain=gone.desktop;viewer.desktop;\n");
        testfiles::write(dir.filePath(QStringLiteral("data/applications/viewer.desktop")),
                         "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + QFile::encodeName(script)
                             + " --view %f %i\n");
        const QString document = dir.filePath(QStringLiteral("notes of mine.txt"));
        testfiles::write(document, "words\n");
        const QString marker = dir.filePath(QStringLiteral("marker"));
        qputenv("MARKER", marker.toLocal8Bit());
        auto q = realWindow(home);
        // The window's own folders are set by now; the desktop's are the test's.
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME"), dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_CONFIG_HOME", configHome);
            qputenv("XDG_DATA_HOME", dataHome);
        });
        q->window->RunShellExecute(document, QStringLiteral(R"(--page 3 "two words" $HOME)"), 1);
        QTRY_VERIFY(QFileInfo::exists(marker));
        QCOMPARE(QString::fromUtf8(testfiles::read(marker)),
                 QStringLiteral("[--view]\n[%1]\n[--page]\n[3]\n[two words]\n[$HOME]\n").arg(document));
        QVERIFY(q->boxes.texts.isEmpty());
#endif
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
    Quorvane q(home, settingsXml(), QString(), QString(),
               [](WindowServices &s) { s.sessionControl = platform::createSessionControl(); });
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
