#include "fakemedia.h"
#include "fetched.h"
#include "inputfields.h"
#include "jobtimer.h"
#include "jobtray.h"
#include "moments.h"
#include "privatebus.h"
#include "quorvanefixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>

// Stands in for the desktop's notification service on the test's private session bus.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList bodies;
    QStringList icons;
    QList<QStringList> actions;
    QList<uint> closed;

public Q_SLOTS:
    void CloseNotification(uint id) { closed << id; }
    uint Notify(const QString &, uint, const QString &icon, const QString &, const QString &body,
                const QStringList &buttons, const QVariantMap &, int)
    {
        bodies << body;
        icons << icon;
        actions << buttons;
        return uint(bodies.size());
    }

Q_SIGNALS:
    // The user chose a notification's button.
    void ActionInvoked(uint id, const QString &key);
};

// A round trip to the notification service over the connection the window sends on: once it is
// answered, everything sent before it has been handled.
static void settleNotices()
{
    QDBusPendingCallWatcher answered(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"))));
    QTRY_VERIFY(answered.isFinished());
}

class TestTray : public QObject
{
    Q_OBJECT
    TestHome home;
    std::unique_ptr<PrivateBus> bus;
    FakeNotifications notifications;

    // A window with a stand-in tray, a system action and the given schedule, armed at 12:00.
    static void arm(Quorvane &q, const QString &mode, int action = jobrules::ShutDown)
    {
        q.chooseAction(action);
        if (action == jobrules::RunAProgram) q.window->File_Edt->setText(QStringLiteral("/bin/true"));
        if (mode == QLatin1String("one time")) {
            q.window->OneTime_Rbtn->setChecked(true);
            q.window->Hour_Edt->setText(QStringLiteral("12"));
            q.window->Min_Edt->setText(QStringLiteral("30"));
        } else if (mode == QLatin1String("countdown")) {
            q.window->CountDown_Rbtn->setChecked(true);
            q.window->CountDown_Edt->setText(QStringLiteral("30"));
        } else {
            q.window->Idle_Rbtn->setChecked(true);
            q.window->Idle_Edt->setText(QStringLiteral("30"));
        }
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
    }
    // Moves the clock on and lets a second's tick happen.
    static void pass(Quorvane &q, qint64 ms)
    {
        q.clock.advance(ms);
        q.window->Tray_TmrTimer();
    }

private Q_SLOTS:
    void initTestCase()
    {
        bus = std::make_unique<PrivateBus>();
        QVERIFY(!bus->address().isEmpty());
        // Before any D-Bus use in this process: the session bus is the private one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        // The system bus too, where no UPower answers: a computer without a battery.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
        QDBusConnection service = QDBusConnection::connectToBus(bus->address(), QStringLiteral("notifications"));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    void init()
    {
        notifications.bodies.clear();
        notifications.icons.clear();
        notifications.actions.clear();
        notifications.closed.clear();
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
        bus.reset();
    }

    // The tooltip holds the status and the time left, which the window shows too; a minute before the
    // action a notification
    // names it and its time; the menu's stop stops the job, the icon goes and the notice is withdrawn.
    void armedJobInTheTray_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("leftAtStart");
        QTest::addColumn<QString>("leftAfter20Minutes");
        // clang-format off
        QTest::newRow("one time") << "one time" << "time left: 00:30:00" << "time left: 00:10:00";
        QTest::newRow("countdown") << "countdown" << "time left: 00:30:00" << "time left: 00:10:00";
        QTest::newRow("when idle") << "idle" << "idle for 0:00 of 30:00, whole session" << "idle for 20:00 of 30:00, whole session";
        // clang-format on
    }
    void armedJobInTheTray()
    {
        Quorvane q(home);
        const FakeTray::State &tray = q.tray;
        arm(q, FETCHED(QString, mode));
        QVERIFY(tray.visible);
        const QString status = q.window->Status_Lbl->text();
        QCOMPARE(tray.toolTips.last(), status + QLatin1Char('\n') + FETCHED(QString, leftAtStart));

        pass(q, qint64{20} * 60000);
        QCOMPARE(tray.toolTips.last(), status + QLatin1Char('\n') + FETCHED(QString, leftAfter20Minutes));
        QCOMPARE(q.window->TimeLeft_Lbl->text(), FETCHED(QString, leftAfter20Minutes));
        pass(q, qint64{9} * 60000);
        QCOMPARE(notifications.bodies, QStringList());
        pass(q, 1000); // 59 seconds left
        QTRY_COMPARE(notifications.bodies, QStringList{QStringLiteral("shutdown in one minute, at 12:30")});
        pass(q, 1000);
        settleNotices();
        QCOMPARE(notifications.bodies.size(), 1);

        QVERIFY(tray.menu);
        tray.menu->actions().at(1)->trigger(); // "stop"
        QVERIFY(!q.window->isArmed());
        // Its notice is withdrawn with it.
        QTRY_COMPARE(notifications.closed, QList<uint>{1});
        QVERIFY(!tray.visible);
        QCOMPARE(q.window->Status_Lbl->text(), QStringLiteral("status: ready"));
        QVERIFY(q.window->TimeLeft_Lbl->text().isEmpty());
    }

    // A countdown of 0 fires at the first tick, a minute after the start: that is the time left shown.
    void zeroCountdownShowsTheMinuteToItsTick()
    {
        Quorvane q(home);
        q.chooseAction(jobrules::ShutDown);
        q.window->CountDown_Rbtn->setChecked(true);
        q.window->CountDown_Edt->setText(QStringLiteral("0"));
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
        QVERIFY(q.tray.toolTips.last().endsWith(QStringLiteral("\ntime left: 00:01:00")));
        pass(q, 30000);
        QVERIFY(q.tray.toolTips.last().endsWith(QStringLiteral("\ntime left: 00:00:30")));
        // Within its last minute from the start: announced at once.
        QTRY_COMPARE(notifications.bodies.size(), 1);
    }

    // With several jobs armed, each notice's buttons act on its own job, and the tray's menu has a stop
    // entry per job.
    void severalJobsEachActOnTheirOwn()
    {
        Quorvane q(home);
        q.tray.available = true;
        const auto add = [&q](const QStringList &arguments) {
            JobOrder job = *parseCommandLine(QStringList{QStringLiteral("quorvane")} + arguments).job;
            QVERIFY(!q.window->applyJobOrder(job, TForm1::RefusalTo::Caller));
        };
        add({"--action", "shutdown", "--in", "1", "--add"});
        add({"--action", "lock", "--in", "5", "--add"});
        add({"--action", "standby", "--in", "10", "--add"});
        const QList<int> ids = q.window->book().ids();
        QCOMPARE(ids.size(), 3);
        pass(q, 1000);
        QTRY_COMPARE(notifications.bodies, QStringList{QStringLiteral("shutdown in one minute, at 12:01")});
        QDBusConnection service(QStringLiteral("notifications"));
        QDBusMessage stop = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("ActionInvoked"));
        stop << 1u << notifications.actions.constFirst().at(0);
        QTRY_VERIFY_WITH_TIMEOUT((service.send(stop), !q.window->book().find(ids.at(0))), 10000);
        QCOMPARE(q.window->book().ids(), ids.mid(1));

        // The menu's entry for the standby job stops that one.
        QAction *standby = nullptr;
        int stops = 0;
        for (QAction *entry : q.window->jobTray()->menu()->actions()) {
            if (!entry->isVisible() || !entry->text().startsWith(QStringLiteral("stop"))) continue;
            ++stops;
            if (entry->text().contains(QStringLiteral("standby"))) standby = entry;
        }
        QCOMPARE(stops, 2);
        QVERIFY(standby);
        standby->trigger();
        QCOMPARE(q.window->book().ids(), QList<int>{ids.at(1)});
        // One job left, not the inputs' own: the one stop entry stops it, and arms nothing.
        Q_EMIT q.window->jobTray()->stopRequested(0);
        QVERIFY(!q.window->isArmed());
        QVERIFY(q.calls.isEmpty());
    }

    // Correct to the second whenever it is seen: a changed text goes out at each tick, an unchanged one
    // (a when-idle job while the user types in another program) does not.
    void toolTipFollowsEachSecond()
    {
        Quorvane q(home);
        const FakeTray::State &tray = q.tray;
        arm(q, QStringLiteral("countdown"));
        QCOMPARE(tray.toolTips.size(), 1);
        for (int i = 0; i < 5; ++i) pass(q, 1000);
        QCOMPARE(tray.toolTips.size(), 6);
        QCOMPARE(tray.toolTips.last(), q.window->Status_Lbl->text() + QStringLiteral("\ntime left: 00:29:55"));

        Quorvane idle(home);
        arm(idle, QStringLiteral("idle"));
        const qsizetype shown = idle.tray.toolTips.size();
        for (int i = 0; i < 5; ++i) {
            idle.clock.advance(1000);
            idle.sessionInput = idle.clock.steady;
            idle.window->IdleTimer_ItmrTimer();
            idle.window->Tray_TmrTimer();
        }
        QCOMPARE(idle.tray.toolTips.size(), shown);
        QVERIFY(idle.tray.toolTips.last().endsWith(QLatin1String("idle for 0:00 of 30:00, whole session")));
    }

    // Every job is announced, running a program too, also without a tray; the notification's stop
    // button stops the job, its later button puts it off by the settings' minutes.
    void notificationButtonsActOnTheirJob_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("status"); // empty: the job stays armed, put off
        QTest::newRow("stop") << 0 << "stop"
                              << "status: ready";
        QTest::newRow("later") << 1 << "later" << QString();
    }
    void notificationButtonsActOnTheirJob()
    {
        Quorvane q(home);
        FakeTray::State &tray = q.tray;
        tray.available = false;
        arm(q, QStringLiteral("countdown"), jobrules::RunAProgram);
        QVERIFY(!tray.visible);
        pass(q, 29 * 60000 + 30000);
        QTRY_COMPARE(notifications.bodies, QStringList{QStringLiteral("run true in one minute, at 12:30")});
        // --status names the program too.
        QVERIFY2(
            q.window->answerLaterStart({QStringLiteral("quorvane"), QStringLiteral("--status")})
                .output.startsWith(QStringLiteral("1\trun true after 30 minute(s)\t")),
            qPrintable(q.window->answerLaterStart({QStringLiteral("quorvane"), QStringLiteral("--status")}).output));
        QCOMPARE(notifications.icons, QStringList{QStringLiteral("org.quorvane.Quorvane")});
        const QStringList buttons = notifications.actions.constFirst();
        QCOMPARE(buttons.size(), 4);
        QCOMPARE(buttons.at(1), QStringLiteral("stop"));
        QCOMPARE(buttons.at(3), QStringLiteral("later"));

        // The id in the reply ties the button to the job: wait until the window has it.
        const int button = FETCHED(int, button);
        const QString status = FETCHED(QString, status);
        QDBusConnection service(QStringLiteral("notifications"));
        const auto invoke = [&] {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                             QStringLiteral("org.freedesktop.Notifications"),
                                                             QStringLiteral("ActionInvoked"));
            signal << 1u << buttons.at(qsizetype{2} * button);
            service.send(signal);
        };
        if (!status.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT((invoke(), !q.window->isArmed()), 10000);
            QCOMPARE(q.window->Status_Lbl->text(), status);
            return;
        }
        // Put off by the default five minutes from now (12:29:30).
        const QString until = jobrules::formatHourMinute(q.clock.time.addSecs(300));
        QTRY_VERIFY_WITH_TIMEOUT((invoke(), q.window->Status_Lbl->text().endsWith(until)), 10000);
        QVERIFY(q.window->isArmed());
        QCOMPARE(q.window->timeLeftLine(), QStringLiteral("time left: 00:05:00"));
        pass(q, qint64{4} * 60000);
        QVERIFY(q.calls.isEmpty());
        QCOMPARE(q.window->timeLeftLine(), QStringLiteral("time left: 00:01:00"));
        // The put-off moment (12:34:30) is announced in its turn, to the nearest minute.
        QTRY_COMPARE(notifications.bodies.size(), 2);
        QCOMPARE(notifications.bodies.last(), QStringLiteral("run true in one minute, at 12:35"));
    }

    // The warning may open behind another window or unfocused (Wayland leaves focus to what the user
    // chose): a notice with its text and buttons goes with it; its stop answers No, and the notice goes
    // once the warning is answered.
    void warningAlsoComesAsANotice()
    {
        Quorvane q(home, settingsXml({{settingsfile::Warn, QStringLiteral("-1")},
                                      {settingsfile::WarnTimeOut, QStringLiteral("30")}}));
        arm(q, QStringLiteral("one time"));
        pass(q, qint64{30} * 60000);
        settleNotices();
        const qsizetype before = notifications.bodies.size();
        QDBusConnection service(QStringLiteral("notifications"));
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            if (!q.window->warningOpen() || notifications.bodies.size() <= before) return;
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                             QStringLiteral("org.freedesktop.Notifications"),
                                                             QStringLiteral("ActionInvoked"));
            signal << uint(notifications.bodies.size()) << notifications.actions.last().at(0);
            service.send(signal);
        });
        answer.start();
        // Nobody answers the dialog itself: without the notice's button it would count down and run.
        q.window->Job_TmrTimer();
        QVERIFY(!q.window->warningOpen());
        QCOMPARE(notifications.bodies.mid(before), QStringList{QStringLiteral("shutdown at 12:30")});
        QCOMPARE(notifications.actions.last().at(1), QStringLiteral("stop"));
        QCOMPARE(notifications.actions.last().at(3), QStringLiteral("later"));
        QVERIFY(q.calls.isEmpty());
        QVERIFY(!q.window->isArmed());
        QTRY_VERIFY(notifications.closed.contains(uint(notifications.bodies.size())));
    }

    // "When quiet" from the window: a player on the session bus plays, then pauses; the tray tells
    // the reading and how long quiet has held, the notice comes with a minute of quiet left, and
    // the action follows when the quiet time is up. Stopped before, the player's reading stops too.
    void quietJobFromTheWindow()
    {
        Quorvane q(home);
        FakePlayer player(bus->address(), QStringLiteral("tray"), QStringLiteral("Stopped"));
        q.chooseAction(jobrules::ShutDown);
        q.window->Quiet_Rbtn->setChecked(true);
        q.window->QuietKind_Cmbx->setCurrentIndex(int(platform::QuietKind::Playback));
        q.window->QuietKind_Cmbx->activated(int(platform::QuietKind::Playback));
        QVERIFY(!q.window->QuietBelow_Edt->isEnabled()); // playback has no threshold
        q.window->QuietFor_Edt->setText(QStringLiteral("2"));
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
        QCOMPARE(q.window->Status_Lbl->text(),
                 QStringLiteral("status: shutdown when the computer is quiet: playback ended for 2 minute(s)"));
        QTRY_COMPARE(q.window->timeLeftLine(), QStringLiteral("players playing: 0, waiting for a player to play"));
        player.set(QStringLiteral("Playing"));
        QTRY_COMPARE(q.window->timeLeftLine(), QStringLiteral("players playing: 1, not quiet yet"));
        pass(q, qint64{5} * 60000);
        q.window->Job_TmrTimer();
        QVERIFY(q.calls.isEmpty());
        player.set(QStringLiteral("Paused"));
        QTRY_COMPARE(q.window->timeLeftLine(), QStringLiteral("players playing: 0, quiet for 0:00 of 2:00"));
        pass(q, 61000);
        QCOMPARE(q.tray.toolTips.last(),
                 q.window->Status_Lbl->text() + QStringLiteral("\nplayers playing: 0, quiet for 1:01 of 2:00"));
        QTRY_COMPARE(notifications.bodies.size(), 1);
        QVERIFY2(notifications.bodies.first().startsWith(QStringLiteral("shutdown in one minute")),
                 qPrintable(notifications.bodies.first()));
        q.clock.advance(59000);
        q.window->Job_TmrTimer();
        QCOMPARE(q.calls, (QList<SessionCall>{{platform::SessionAction::PowerOff, false}}));
        QVERIFY(!q.window->isArmed());
    }

    // Without a battery the battery kind is greyed, with the reason, and refused at Start.
    void quietBatteryWithoutOne()
    {
        Quorvane q(home);
        q.chooseAction(jobrules::Hibernate);
        q.window->Quiet_Rbtn->setChecked(true);
        auto *kinds = qobject_cast<QStandardItemModel *>(q.window->QuietKind_Cmbx->model());
        QVERIFY(kinds);
        QStandardItem *battery = kinds->item(int(platform::QuietKind::Battery));
        QTRY_VERIFY(!battery->isEnabled());
        QCOMPARE(battery->toolTip(), QStringLiteral("this computer has no battery"));
        q.window->QuietKind_Cmbx->setCurrentIndex(int(platform::QuietKind::Battery));
        q.window->Start_Btn->click();
        QVERIFY(!q.window->isArmed());
        QCOMPARE(q.boxes.texts, QStringList{QStringLiteral("this computer has no battery")});
    }

    // Where the desktop shows no notices itself (Windows), the tray icon's balloon carries the notice;
    // clicked, it brings up the window.
    void balloonWithoutDesktopNotices()
    {
        Quorvane q(home, settingsXml(), {}, {}, [](WindowServices &s) { s.notify = nullptr; });
        arm(q, QStringLiteral("countdown"));
        q.window->hide();
        pass(q, 29 * 60000 + 30000);
        QCOMPARE(q.tray.messages, QStringList{QStringLiteral("quorvane: shutdown in one minute, at 12:30")});
        QVERIFY(q.tray.onMessageClicked);
        q.tray.onMessageClicked();
        QVERIFY(q.window->isVisible());
        QVERIFY(q.window->isArmed());
        settleNotices();
        QVERIFY(notifications.bodies.isEmpty());
    }

    // Closing with a job armed asks: kept, the window hides and the job goes on from the tray, whose
    // "show" brings the window back; dropped, the program ends; never mind (cancel, Escape, the close
    // box), nothing changes. A stop request never asks.
    void closingWithAJobArmed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("keep it") << "keep";
        QTest::newRow("drop it") << "drop";
        QTest::newRow("never mind") << "cancel";
        QTest::newRow("stop request") << "request";
    }
    void closingWithAJobArmed()
    {
        const QString how = FETCHED(QString, how);
        Quorvane q(home);
        q.window->show();
        arm(q, QStringLiteral("countdown"));
        q.boxes.accept = how == QLatin1String("keep");
        q.boxes.cancel = how == QLatin1String("cancel");
        if (how == QLatin1String("request")) q.window->EndRequested();
        else q.window->close();
        if (how == QLatin1String("request")) {
            QVERIFY(q.boxes.texts.isEmpty());
            QCOMPARE(q.ended, 1);
            return;
        }
        QCOMPARE(q.boxes.texts,
                 QStringList{QStringLiteral("a job is armed: keep it running in the tray, or stop it and quit?")});
        QCOMPARE(q.boxes.buttons.constFirst(),
                 (QStringList{QStringLiteral("keep running"), QStringLiteral("stop and quit")}));
        if (how == QLatin1String("drop")) {
            QCOMPARE(q.ended, 1);
            QVERIFY(!q.tray.visible);
            return;
        }
        if (how == QLatin1String("cancel")) {
            QCOMPARE(q.ended, 0);
            QVERIFY(q.window->isVisible());
            QVERIFY(q.window->isArmed());
            return;
        }
        QCOMPARE(q.ended, 0);
        QVERIFY(q.window->isHidden());
        QVERIFY(q.window->isArmed());
        QVERIFY(q.tray.visible);
        // Stopped from the tray, the icon stays: it is the way back to the window.
        q.tray.menu->actions().at(1)->trigger();
        QVERIFY(!q.window->isArmed());
        QVERIFY(q.tray.visible);
        q.tray.menu->actions().at(0)->trigger();
        QVERIFY(q.window->isVisible());
        QVERIFY(!q.tray.visible);
    }

    // --hidden: the settings are read, only the tray icon shows, and its first entry shows or hides
    // the window as it is at the time. Without a tray the window shows, or it would be out of reach.
    void hiddenStart_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("tray") << true;
        QTest::newRow("no tray") << false;
    }
    void hiddenStart()
    {
        const bool trayAvailable = FETCHED(bool, trayAvailable);
        FakeTray::State noTray;
        noTray.available = false;
        const auto withoutTray = [&noTray](WindowServices &s) {
            s.trayIcon = [&noTray](const QIcon &) { return std::make_unique<FakeTray>(noTray); };
        };
        Quorvane q(home,
                   settingsXml({{settingsfile::RememberInputs, QStringLiteral("-1")},
                                {settingsfile::OneTimeHour, QStringLiteral("07")}}),
                   {}, {}, trayAvailable ? Quorvane::Adjust{} : Quorvane::Adjust{withoutTray}, true);
        QCOMPARE(q.startUpResult, 0);
        QCOMPARE(q.window->Hour_Edt->text(), QStringLiteral("07"));
        if (!trayAvailable) {
            QVERIFY(q.window->isVisible());
            QVERIFY(!noTray.visible);
            return;
        }
        QVERIFY(!q.window->isVisible());
        QVERIFY(q.tray.visible);
        QMenu *menu = q.tray.menu;
        const auto firstEntry = [menu] {
            Q_EMIT menu->aboutToShow();
            return menu->actions().at(0);
        };
        QCOMPARE(firstEntry()->text(), QStringLiteral("show"));
        firstEntry()->trigger();
        QVERIFY(q.window->isVisible());
        QVERIFY(!q.tray.visible);

        arm(q, QStringLiteral("countdown"));
        QCOMPARE(firstEntry()->text(), QStringLiteral("hide"));
        firstEntry()->trigger();
        QVERIFY(!q.window->isVisible());
        QVERIFY(q.window->isArmed());
        // Stopped, the icon stays: it is the way back to the hidden window.
        menu->actions().at(1)->trigger();
        QVERIFY(q.tray.visible);
        QCOMPARE(firstEntry()->text(), QStringLiteral("show"));
    }

    // A later start's --hidden hands its job over without bringing the window up; a plain later start
    // brings it up.
    void laterStartKeepsItHidden()
    {
        Quorvane q(home, settingsXml(), {}, {}, {}, true);
        QVERIFY(!q.window->isVisible());
        const InstanceAnswer answer = q.window->answerLaterStart(
            {QStringLiteral("quorvane"), QStringLiteral("--hidden"), QStringLiteral("--action"),
             QStringLiteral("reboot"), QStringLiteral("--in"), QStringLiteral("25")});
        QCOMPARE(answer.exitCode, 0);
        QTRY_COMPARE(q.window->CountDown_Edt->text(), QStringLiteral("25"));
        QVERIFY(!q.window->isArmed());
        QVERIFY(!q.window->isVisible());
        // Its activation token goes to the window system with the raise (Qt's Wayland plugin takes it
        // from the environment).
        qunsetenv("XDG_ACTIVATION_TOKEN");
        q.window->answerLaterStart({QStringLiteral("quorvane")}, QStringLiteral("later-start-token"));
        QTRY_VERIFY(q.window->isVisible());
        QCOMPARE(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), QStringLiteral("later-start-token"));
        qunsetenv("XDG_ACTIVATION_TOKEN");
        QVERIFY(!q.tray.visible);
    }

    // A click on the icon itself shows the hidden window and hides the shown one, also where the tray
    // host offers no menu.
    void clickOnTheIconShowsOrHides()
    {
        Quorvane q(home);
        const FakeTray::State &tray = q.tray;
        arm(q, QStringLiteral("countdown"));
        QVERIFY(tray.onIconClicked);
        QVERIFY(q.window->isVisible());
        tray.onIconClicked();
        QTRY_VERIFY(!q.window->isVisible());
        QVERIFY(q.window->isArmed());
        tray.onIconClicked();
        QTRY_VERIFY(q.window->isVisible());
    }

    void iconGoesWithTheWindow()
    {
        Quorvane q(home);
        const FakeTray::State &tray = q.tray;
        arm(q, QStringLiteral("countdown"));
        QVERIFY(tray.visible);
        q.window->close();
        QVERIFY(!tray.visible);
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
