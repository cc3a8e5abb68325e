/*
 * Exercises session requests, lock confirmation, inhibitor lists and idle time against a
 * FakeSession process or object on a private bus, so that what the services receive and answer is
 * known. The bus is started once and shared by the test functions, while each of them starts its
 * own fake with options that choose which services exist and how they answer. The answers come
 * through callbacks that fill an optional, and the tests wait for it with the event loop running.
 * Where the outgoing call matters, the fake's record of received calls is compared as text.
 */
#include "fakesession.h"
#include "fetched.h"
#include "privatebus.h"
#include "sessioncontrol.h"
#include "sessionidle.h"

#include <QSignalSpy>
#include <QTest>

// The session requests as the services receive them: a fake logind (and desktop session manager) on
// a private bus stands in for the system and session buses.
class TestSessionControl : public QObject
{
    Q_OBJECT
    std::unique_ptr<PrivateBus> bus;

private Q_SLOTS:
    // Has to come before the first use of QDBusConnection::systemBus() or sessionBus(): Qt opens
    // each of these once and keeps the connection, so an address set later would go unnoticed.
    void initTestCase()
    {
        bus = std::make_unique<PrivateBus>();
        // Without an address there is nothing to test against. Qt Test runs no test function after
        // a failed initTestCase, so the run ends here.
        QVERIFY(!bus->address().isEmpty());
        useAsSystemAndSessionBus(bus->address());
    }
    // Runs after the last test function. The fakes are local to the functions that start them, so
    // they are gone before the bus is.
    void cleanupTestCase() { bus.reset(); }

    // Without a Wayland or X11 display the desktop's services on the session bus are asked; one that
    // cannot tell (KDE Plasma on Wayland: NotSupported from 5.27, 0 before) is no source at all.
    void idleSourceOnTheSessionBus_data()
    {
        // The options double as expected data: for a source that counts, the second one is the
        // idle time in milliseconds that the test reads back.
        QTest::addColumn<QStringList>("service");
        QTest::addColumn<int>("source");
        using platform::IdleSource;
        QTest::newRow("GNOME's idle monitor") << QStringList{"--mutter-idle", "4000"} << int(IdleSource::Mutter);
        // A 0 from this monitor is a real count and keeps the source, while the same 0 from a
        // screen saver, further down, makes it Unavailable.
        QTest::newRow("GNOME, typing") << QStringList{"--mutter-idle", "0"} << int(IdleSource::Mutter);
        QTest::newRow("a screen saver that counts")
            << QStringList{"--screensaver-idle", "4000"} << int(IdleSource::ScreenSaver);
        QTest::newRow("KDE Plasma 5.27 on Wayland")
            << QStringList{"--screensaver-idle", "NotSupported"} << int(IdleSource::Unavailable);
        QTest::newRow("KDE Plasma 5.26 on Wayland")
            << QStringList{"--screensaver-idle", "0"} << int(IdleSource::Unavailable);
        QTest::newRow("no desktop service") << QStringList{} << int(IdleSource::Unavailable);
    }
    void idleSourceOnTheSessionBus()
    {
        // A display in the environment of whoever runs the tests would otherwise take the place of
        // the bus services. The variables stay unset for the rest of the process, so later test
        // functions run without them too.
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("DISPLAY");
        FakeSession fake(bus->address(), FETCHED(QStringList, service));
        const auto idle = platform::createSessionIdle();
        const auto source = platform::IdleSource(FETCHED(int, source));
        QCOMPARE(idle->source(), source);
        // A source that is Unavailable must also give no count. The return is needed as well: the
        // row without a service has an empty option list, on which at(1) below would fail.
        if (source == platform::IdleSource::Unavailable) {
            QVERIFY(!idle->idleMs());
            return;
        }
        // The count goes on between answers, and each later answer comes without a wait.
        const qint64 least = FETCHED(QStringList, service).at(1).toLongLong();
        // A lower bound and not an equality, because time passes between the fake's answer and
        // this reading: 4000 may already be 4003.
        QVERIFY(*idle->idleMs() >= least);
        if (least == 0) return; // the stand-in's 0 stays 0: input all the time
        // Checks that the count moves. QTRY_VERIFY polls for up to five seconds, so a start of
        // 4000 passes once a reading reaches 4200, and a source that repeated its first answer
        // would time out.
        QTRY_VERIFY(*idle->idleMs() >= least + 200);
    }

    // logind takes Lock even where no screen locker listens to it: only a screen saver that turned
    // active (or the session's LockedHint) says the screen is locked.
    void lockIsConfirmedOnlyByALocker_data()
    {
        // The only difference between the rows is whether the fake plays a locker; the request is
        // the same in both.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("locked");
        QTest::newRow("a locker answers") << QStringList{"--locker"} << true;
        QTest::newRow("nobody locks") << QStringList{} << false;
    }
    void lockIsConfirmedOnlyByALocker()
    {
        FakeSession fake(bus->address(), FETCHED(QStringList, options));
        const auto control = platform::createSessionControl();
        std::optional<platform::Result> taken;
        control->request(platform::SessionAction::Lock, false, [&taken](const platform::Result &r) { taken = r; });
        QTRY_VERIFY(taken);
        // Expected in both rows: success here means that the request was accepted and says nothing
        // yet about the screen.
        QVERIFY(taken->ok());
        std::optional<bool> locked;
        control->confirmLocked([&locked](bool answer) { locked = answer; });
        // The condition is that an answer came, not that it is true, since locked is an optional.
        // Nobody locking must come back as false and not as silence, and eight seconds leave more
        // room for that than the default five.
        QTRY_VERIFY_WITH_TIMEOUT(locked, 8000);
        QCOMPARE(*locked, FETCHED(bool, locked));
    }

    void eachRequestMakesItsCall_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("force");
        // Holds the option for whichever desktop the fake plays, not only GNOME: --gnome, --kde,
        // --xfce, or empty for none.
        QTest::addColumn<QString>("gnome");
        // The record is the interface, a dot, the method, one space and the arguments joined by
        // commas. A call without arguments therefore ends in that space, and dropping it from a
        // row makes the comparison fail.
        QTest::addColumn<QString>("call");
        using platform::SessionAction;
        QTest::newRow("logoff without a desktop") << int(SessionAction::LogOff) << false << ""
                                                  << "org.freedesktop.login1.Manager.TerminateSession c7";
        // Unforced, the power actions use logind's WithFlags methods; the forced rows below expect
        // the plain method with the argument true.
        QTest::newRow("suspend") << int(SessionAction::Suspend) << false << ""
                                 << "org.freedesktop.login1.Manager.SuspendWithFlags 1";
        QTest::newRow("reboot") << int(SessionAction::Reboot) << false << ""
                                << "org.freedesktop.login1.Manager.RebootWithFlags 1";
        QTest::newRow("power off") << int(SessionAction::PowerOff) << false << ""
                                   << "org.freedesktop.login1.Manager.PowerOffWithFlags 1";
        // The same call as in the unforced row: without a desktop, force makes no difference to
        // logging off.
        QTest::newRow("force logoff without a desktop") << int(SessionAction::LogOff) << true << ""
                                                        << "org.freedesktop.login1.Manager.TerminateSession c7";
        QTest::newRow("force suspend") << int(SessionAction::Suspend) << true << ""
                                       << "org.freedesktop.login1.Manager.Suspend true";
        QTest::newRow("force reboot") << int(SessionAction::Reboot) << true << ""
                                      << "org.freedesktop.login1.Manager.Reboot true";
        QTest::newRow("force power off") << int(SessionAction::PowerOff) << true << ""
                                         << "org.freedesktop.login1.Manager.PowerOff true";
        QTest::newRow("hibernate") << int(SessionAction::Hibernate) << false << ""
                                   << "org.freedesktop.login1.Manager.HibernateWithFlags 1";
        QTest::newRow("force hibernate") << int(SessionAction::Hibernate) << true << ""
                                         << "org.freedesktop.login1.Manager.Hibernate true";
        QTest::newRow("lock") << int(SessionAction::Lock) << false << ""
                              << "org.freedesktop.login1.Manager.LockSession c7";
        // With a desktop's session manager present, logging off goes there and not to logind, even
        // when forced; force only turns the argument from 1 into 2.
        QTest::newRow("logoff through the desktop") << int(SessionAction::LogOff) << false << "--gnome"
                                                    << "org.gnome.SessionManager.Logout 1";
        QTest::newRow("force logoff through the desktop") << int(SessionAction::LogOff) << true << "--gnome"
                                                          << "org.gnome.SessionManager.Logout 2";
        // Shutting down and rebooting ask the desktop too, so that its programs can object and save;
        // forced, they go to logind.
        QTest::newRow("power off through GNOME") << int(SessionAction::PowerOff) << false << "--gnome"
                                                 << "org.gnome.SessionManager.RequestShutdown ";
        QTest::newRow("reboot through GNOME") << int(SessionAction::Reboot) << false << "--gnome"
                                              << "org.gnome.SessionManager.RequestReboot ";
        QTest::newRow("power off through KDE") << int(SessionAction::PowerOff) << false << "--kde"
                                               << "org.kde.Shutdown.logoutAndShutdown ";
        QTest::newRow("reboot through KDE") << int(SessionAction::Reboot) << false << "--kde"
                                            << "org.kde.Shutdown.logoutAndReboot ";
        QTest::newRow("logoff through KDE") << int(SessionAction::LogOff) << false << "--kde"
                                            << "org.kde.Shutdown.logout ";
        // The fake's Xfce methods take arguments, so these rows fix their values and order too, as
        // in "false,true" for logging off.
        QTest::newRow("power off through Xfce") << int(SessionAction::PowerOff) << false << "--xfce"
                                                << "org.xfce.Session.Manager.Shutdown true";
        QTest::newRow("reboot through Xfce") << int(SessionAction::Reboot) << false << "--xfce"
                                             << "org.xfce.Session.Manager.Restart true";
        QTest::newRow("logoff through Xfce") << int(SessionAction::LogOff) << false << "--xfce"
                                             << "org.xfce.Session.Manager.Logout false,true";
        // In the "beside" rows a desktop is running but has to be passed over, so a request sent
        // to it would show up as a wrong call.
        QTest::newRow("force power off beside GNOME") << int(SessionAction::PowerOff) << true << "--gnome"
                                                      << "org.freedesktop.login1.Manager.PowerOff true";
        QTest::newRow("force reboot beside KDE") << int(SessionAction::Reboot) << true << "--kde"
                                                 << "org.freedesktop.login1.Manager.Reboot true";
        // Suspending is not a desktop matter here: it goes to logind even though it is unforced
        // and a session manager is there.
        QTest::newRow("suspend beside Xfce") << int(SessionAction::Suspend) << false << "--xfce"
                                             << "org.freedesktop.login1.Manager.SuspendWithFlags 1";
    }
    void eachRequestMakesItsCall()
    {
        QFETCH(QString, gnome);
        // An empty column has to become an empty list. Wrapping it would give a list of one empty
        // string, which the fake would receive as an option.
        FakeSession fake(bus->address(), gnome.isEmpty() ? QStringList() : QStringList{gnome});
        std::optional<platform::Result> answer;
        // The test keeps no hold on the control after this statement, yet the answer still has to
        // arrive.
        platform::createSessionControl()->request(platform::SessionAction(FETCHED(int, action)), FETCHED(bool, force),
                                                  [&answer](const platform::Result &r) { answer = r; });
        QVERIFY(!answer); // sent without waiting for the answer
        // The whole list is compared, so a request that tried another service first fails even if
        // the right call follows.
        QTRY_COMPARE(fake.calls(), QStringList{FETCHED(QString, call)});
        QTRY_VERIFY(answer);
        // A null and an empty QString compare equal, so either one counts as no error.
        QCOMPARE(answer->error, QString());
    }

    // Where logind cannot lock the session, the desktop's screen saver is asked; with neither, both
    // refusals are answered.
    void lockFallsBackToTheScreenSaver_data()
    {
        QTest::addColumn<bool>("screenSaver");
        QTest::addColumn<QString>("error");
        QTest::newRow("screen saver there") << true << "";
        // Both refusals are expected in the order of the attempts, logind's first, joined by "; ".
        // The text stops after the second error's name because the message behind it is the bus's
        // own wording.
        QTest::newRow("no screen saver") << false
                                         << "org.freedesktop.DBus.Error.AccessDenied: lock refused by the test; "
                                            "org.freedesktop.DBus.Error.ServiceUnknown: ";
    }
    void lockFallsBackToTheScreenSaver()
    {
        QStringList options{QStringLiteral("--refuse-lock")};
        if (FETCHED(bool, screenSaver)) options << QStringLiteral("--screensaver");
        FakeSession fake(bus->address(), options);
        std::optional<platform::Result> answer;
        platform::createSessionControl()->request(platform::SessionAction::Lock, false,
                                                  [&answer](const platform::Result &r) { answer = r; });
        QTRY_VERIFY(answer);
        const QString error = FETCHED(QString, error);
        // An empty column stands for success. Otherwise only the beginning is compared, and the
        // full error is printed on failure.
        if (error.isEmpty()) QVERIFY2(answer->ok(), qPrintable(answer->error));
        else QVERIFY2(answer->error.startsWith(error), qPrintable(answer->error));
        // The order matters: logind is asked first and the screen saver only after its refusal.
        // Without the screen saver option the second attempt reaches no service, so the fake
        // records just one call.
        QStringList expected{QStringLiteral("org.freedesktop.login1.Manager.LockSession c7")};
        if (FETCHED(bool, screenSaver)) expected << QStringLiteral("org.freedesktop.ScreenSaver.Lock ");
        QCOMPARE(fake.calls(), expected);
    }

    void availabilityAnswers_data()
    {
        // Says whether a fake is started at all; false leaves the logind name without an owner on
        // the bus.
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("expected");
        using platform::Availability;
        using platform::SessionAction;
        // The fake answers CanHibernate=na, CanReboot=no, CanPowerOff=challenge, CanSuspend=yes.
        QTest::newRow("na") << true << int(SessionAction::Hibernate) << int(Availability::NotSupported);
        QTest::newRow("no") << true << int(SessionAction::Reboot) << int(Availability::No);
        QTest::newRow("challenge") << true << int(SessionAction::PowerOff) << int(Availability::Challenge);
        QTest::newRow("yes") << true << int(SessionAction::Suspend) << int(Availability::Yes);
        // Run without the service, so this Yes cannot have come from logind.
        QTest::newRow("lock is always possible") << false << int(SessionAction::Lock) << int(Availability::Yes);
        // A missing service is reported as Unknown, kept apart from the No and NotSupported that
        // logind itself can give.
        QTest::newRow("no logind") << false << int(SessionAction::Suspend) << int(Availability::Unknown);
    }
    void availabilityAnswers()
    {
        std::unique_ptr<FakeSession> fake;
        // CanSuspend is not in the list passed here, so the "yes" row rests on the fake's default
        // answer. With service false the pointer stays null and nothing is started.
        if (FETCHED(bool, service))
            fake = std::make_unique<FakeSession>(
                bus->address(), QStringList{QStringLiteral("--can"),
                                            QStringLiteral("CanHibernate=na,CanReboot=no,CanPowerOff=challenge")});
        std::optional<platform::Availability> answer;
        platform::createSessionControl()->queryAvailability(platform::SessionAction(FETCHED(int, action)),
                                                            [&answer](platform::Availability a) { answer = a; });
        QVERIFY(!answer); // from the event loop
        QTRY_VERIFY(answer);
        QCOMPARE(int(*answer), FETCHED(int, expected));
    }

    // A refusal comes back as the service's error name and message.
    void refusalIsAnswered_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("inhibitor") << true << "org.freedesktop.login1.BlockedByInhibitor: refused by the test";
        // Only the error name and the separator are given, as the message after them comes from
        // the bus; this is why the test compares the beginning.
        QTest::newRow("no logind") << false << "org.freedesktop.DBus.Error.ServiceUnknown: ";
    }
    void refusalIsAnswered()
    {
        std::unique_ptr<FakeSession> fake;
        if (FETCHED(bool, service))
            fake = std::make_unique<FakeSession>(bus->address(), QStringList{QStringLiteral("--refuse")});
        std::optional<platform::Result> answer;
        // Unforced and with no desktop option, so the refusal under test is the one logind gives,
        // or the bus when nobody owns that name.
        platform::createSessionControl()->request(platform::SessionAction::PowerOff, false,
                                                  [&answer](const platform::Result &r) { answer = r; });
        QTRY_VERIFY(answer);
        QVERIFY2(answer->error.startsWith(FETCHED(QString, refusal)), qPrintable(answer->error));
    }

    // Only block locks on the action's kind count; delay locks and other kinds do not.
    void blockingInhibitorsAreListed_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("who");
        using platform::SessionAction;
        const QStringList both{QStringLiteral("Updater")};
        // Of the four locks in inhibitorOptions, three do not count here: Mail's is on shutdown
        // but only a delay, Player's is on sleep and Screen's on idle. That leaves Updater.
        QTest::newRow("power off") << true << int(SessionAction::PowerOff) << both;
        QTest::newRow("reboot") << true << int(SessionAction::Reboot) << both;
        // Updater holds "shutdown:sleep" and so counts for suspending as well, together with
        // Player. The names are expected in the order in which the fake lists them.
        QTest::newRow("suspend") << true << int(SessionAction::Suspend)
                                 << QStringList{QStringLiteral("Updater"), QStringLiteral("Player")};
        QTest::newRow("lock is never held back") << true << int(SessionAction::Lock) << QStringList();
        // A failed query still calls back, with an empty list, so the caller is not left waiting.
        QTest::newRow("no logind") << false << int(SessionAction::PowerOff) << QStringList();
    }
    void blockingInhibitorsAreListed()
    {
        std::unique_ptr<FakeSession> fake;
        if (FETCHED(bool, service)) fake = std::make_unique<FakeSession>(bus->address(), inhibitorOptions());
        std::optional<QList<platform::Inhibitor>> answer;
        platform::createSessionControl()->blockingInhibitors(
            platform::SessionAction(FETCHED(int, action)),
            [&answer](const QList<platform::Inhibitor> &blocking) { answer = blocking; });
        QVERIFY(!answer); // from the event loop
        // The optional tells an empty list that was answered from no answer at all; a plain list
        // could not.
        QTRY_VERIFY(answer);
        QStringList who;
        for (const platform::Inhibitor &lock : *answer) who << lock.who;
        QCOMPARE(who, FETCHED(QStringList, who));
        // In each row that expects locks Updater comes first, so one full comparison covers its
        // name, reason and mode.
        if (!answer->isEmpty())
            QCOMPARE(answer->constFirst(),
                     (platform::Inhibitor{QStringLiteral("Updater"), QStringLiteral("installing packages"),
                                          QStringLiteral("block")}));
    }

    // The watch hears logind announce that the locks went.
    void watchReportsTheRelease()
    {
        FakeSession fake(bus->address(), inhibitorOptions());
        const auto control = platform::createSessionControl();
        const std::unique_ptr<platform::InhibitorWatch> watch =
            control->watchInhibitors(platform::SessionAction::PowerOff);
        // Set up before the locks are released, since a spy records only the signals emitted after
        // it was made.
        QSignalSpy changed(watch.get(), &platform::InhibitorWatch::changed);
        QDBusConnection probe = QDBusConnection::connectToBus(bus->address(), QStringLiteral("probe"));
        // A call on the same connection as the watch's match rule, so the rule is in place before it.
        QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        // Tells the fake to drop its locks, over a connection of its own, so that the watch learns
        // of it only through the announcement.
        probe.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ReleaseInhibitors")));
        QTRY_COMPARE(changed.size(), 1);
        // The first constFirst picks the signal, the second its first argument: the locks that
        // still block, none after the release.
        QVERIFY(changed.constFirst().constFirst().value<QList<platform::Inhibitor>>().isEmpty());
    }

private:
    // One string describes all the locks: ";" separates them, "|" the fields kinds, holder, reason
    // and mode, and ":" several kinds within one lock. Changing an entry changes the names
    // expected in blockingInhibitorsAreListed.
    static QStringList inhibitorOptions()
    {
        return {QStringLiteral("--inhibitors"),
                QStringLiteral("shutdown:sleep|Updater|installing packages|block;sleep|Player|playing a film|block;"
                               "shutdown|Mail|saving drafts|delay;idle|Screen|presentation|block")};
    }
};

// Creates a QCoreApplication, so no display is needed, while its event loop still delivers the
// D-Bus answers. The moc include below is required because the Q_OBJECT class is defined in a
// .cpp.
QTEST_GUILESS_MAIN(TestSessionControl)
#include "tst_sessioncontrol.moc"
