#include "fakemedia.h"
#include "jobengine.h"
#include "mockclock.h"
#include "privatebus.h"
#include "quietwatch.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <memory>

#include <sched.h>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::jobrules;

// The quiet moments against what they read: the processor's and the network's real counters, MPRIS
// players on a private session bus and UPower on a private system bus. The engine runs on a clock
// the test moves, so a minute's quiet takes no minute.
class TestQuiet : public QObject
{
    Q_OBJECT
    std::unique_ptr<PrivateBus> session, system;
    FakeDisplayDevice device;

    struct Armed
    {
        MockClock clock;
        JobEngine engine{clock};
        std::unique_ptr<platform::QuietSource> source;
        double last = -1;
        int readings = 0;
        Armed(platform::QuietKind kind, int below, int minutes, int intervalMs = 200)
        {
            JobPlan plan;
            plan.mode = Mode::Quiet;
            plan.scheduleType = QLatin1String(momentRow(Mode::Quiet).scheduleType);
            plan.quietKind = kind;
            plan.below = below;
            plan.minutes = minutes;
            engine.arm(plan);
            source = platform::createQuietSource(kind, intervalMs);
            QObject::connect(source.get(), &platform::QuietSource::reading, source.get(),
                             [this](const platform::QuietReading &r) {
                                 engine.quietReading(r);
                                 last = r.value;
                                 ++readings;
                             });
            source->start();
        }
        // Whether it is due once the clock has moved on by ms.
        bool dueAfter(qint64 ms)
        {
            clock.advance(ms);
            return engine.tick();
        }
        QString left() const { return engine.timeLeftText(0, {}); }
    };

private Q_SLOTS:
    void initTestCase()
    {
        session = std::make_unique<PrivateBus>();
        system = std::make_unique<PrivateBus>();
        QVERIFY(!session->address().isEmpty() && !system->address().isEmpty());
        // Before any D-Bus use in this process: both buses are the test's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", session->address().toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", system->address().toUtf8());
        QDBusConnection upower = QDBusConnection::connectToBus(system->address(), QStringLiteral("upower"));
        QVERIFY(upower.registerObject(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"), &device,
                                      QDBusConnection::ExportAllProperties));
        QVERIFY(upower.registerService(QStringLiteral("org.freedesktop.UPower")));
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("upower"));
        session.reset();
        system.reset();
    }

    // Playback ends only after something played: a player that pauses, a second one that starts
    // later and stops, and one that quits while playing all count.
    void playbackEndsAfterItPlayed()
    {
        FakePlayer first(session->address(), QStringLiteral("first"), QStringLiteral("Stopped"));
        Armed a(platform::QuietKind::Playback, 0, 1);
        QTRY_COMPARE(a.left(), QStringLiteral("players playing: 0, waiting for a player to play"));
        QVERIFY(!a.dueAfter(120000));

        first.set(QStringLiteral("Playing"));
        QTRY_COMPARE(a.last, 1.0);
        QVERIFY(!a.dueAfter(120000));
        first.set(QStringLiteral("Paused"));
        QTRY_COMPARE(a.left(), QStringLiteral("players playing: 0, quiet for 0:00 of 1:00"));

        FakePlayer second(session->address(), QStringLiteral("second"), QStringLiteral("Playing"));
        QTRY_COMPARE(a.last, 1.0);
        QVERIFY(!a.dueAfter(120000));
        second.set(QStringLiteral("Stopped"));
        QTRY_COMPARE(a.last, 0.0);
        QVERIFY(!a.dueAfter(59000));
        QCOMPARE(a.left(), QStringLiteral("players playing: 0, quiet for 0:59 of 1:00"));
        QVERIFY(a.dueAfter(1000));

        Armed b(platform::QuietKind::Playback, 0, 1);
        {
            FakePlayer quitting(session->address(), QStringLiteral("quitting"), QStringLiteral("Playing"));
            QTRY_COMPARE(b.last, 1.0);
        }
        QTRY_COMPARE(b.last, 0.0);
        QVERIFY(b.dueAfter(60000));
    }

    // A player that floods the bus with its state costs a look-up a signal: the job hears of what
    // changed, once.
    void playbackFloodIsCheap()
    {
        FakePlayer flood(session->address(), QStringLiteral("flood"), QStringLiteral("Playing"));
        Armed a(platform::QuietKind::Playback, 0, 1);
        QTRY_COMPARE(a.last, 1.0);
        const int before = a.readings;
        for (int i = 0; i < 20000; ++i) flood.set(QStringLiteral("Playing"));
        flood.set(QStringLiteral("Paused"));
        QTRY_COMPARE_WITH_TIMEOUT(a.last, 0.0, 30000);
        QVERIFY2(a.readings - before <= 2, qPrintable(QString::number(a.readings - before)));
    }

    // The battery counts only while it discharges; a machine on the mains alone has none to wait on.
    void batteryFallsWhileDischarging()
    {
        QDBusConnection upower(QStringLiteral("upower"));
        device.makeBattery(true);
        device.set(upower, 50, 2);
        QObject context;
        std::optional<bool> present;
        platform::askForBattery(&context, [&present](bool p) { present = p; });
        QTRY_VERIFY(present.has_value());
        QVERIFY(*present);

        Armed a(platform::QuietKind::Battery, 10, 0);
        QTRY_COMPARE(a.left(), QStringLiteral("battery 50 %"));
        QVERIFY(!a.dueAfter(1000));
        // Values of the wrong type are left out: "full" must not read as 0 %.
        const int before = a.readings;
        QDBusMessage wrong = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("PropertiesChanged"));
        wrong << QStringLiteral("org.freedesktop.UPower.Device")
              << QVariantMap{{QStringLiteral("Percentage"), QStringLiteral("full")},
                             {QStringLiteral("State"), QStringLiteral("charging")}}
              << QStringList();
        upower.send(wrong);
        QTRY_VERIFY(a.readings > before);
        QCOMPARE(a.last, 50.0);
        QVERIFY(!a.dueAfter(1000));
        device.set(upower, 9, 1); // low, but charging
        QTRY_COMPARE(a.last, 9.0);
        QVERIFY(!a.dueAfter(1000));
        device.set(upower, 8, 2);
        QTRY_COMPARE(a.last, 8.0);
        QVERIFY(a.dueAfter(1000));

        device.makeBattery(false);
        present.reset();
        platform::askForBattery(&context, [&present](bool p) { present = p; });
        QTRY_VERIFY(present.has_value());
        QVERIFY(!*present);
        device.makeBattery(true);
    }

    // A busy program started by the test keeps the processor from being quiet; once it ended, the
    // quiet time runs.
    void processorQuietOnceTheBusyProgramEnded()
    {
        const double core = 100.0 / QThread::idealThreadCount();
        Armed probe(platform::QuietKind::Processor, 100, 1);
        QTRY_VERIFY(probe.readings >= 3);
        if (probe.last + 0.75 * core > 100) QSKIP("the machine is already too busy to tell one more busy program");
        // Between the machine as it is and the same with one core more kept busy.
        const int below = int(probe.last + core / 2);
        Armed a(platform::QuietKind::Processor, below, 1);
        QProcess busy;
        busy.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        QVERIFY(busy.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(a.last >= below, 10000);
        QVERIFY(!a.dueAfter(120000));
        busy.kill();
        busy.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(a.last < below, 10000);
        QCOMPARE(a.left(), QStringLiteral("processor %1 %, quiet for 0:00 of 1:00").arg(qRound(a.last)));
        QVERIFY(a.dueAfter(60000));
    }

    // Last: it moves this process into a network namespace of its own, with a veth pair to a second
    // one where a server sends. A transfer keeps the network from being quiet; loopback never counts.
    void networkQuietOnceTheTransferEnded()
    {
        if (geteuid() != 0) QSKIP("a network namespace needs root");
        if (unshare(CLONE_NEWNET) != 0)
            QSKIP(qPrintable(QStringLiteral("no network namespace can be made here: ") + qt_error_string(errno)));
        // The peer is the server's own namespace, made by unshare and reached by its process id (nsenter):
        // no named namespace, so nothing is mounted (a chroot that is no mount point takes none).
        for (const char *tool : {"unshare", "nsenter", "ip"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        const auto ip = [](const QStringList &arguments) {
            return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
        };
        QVERIFY(ip({"link", "set", "lo", "up"}));

        // Sends zeros to whoever connects, as fast as the reader takes them; it listens once its
        // address is there.
        QProcess server;
        server.start(QStringLiteral("unshare"), {"--net", "python3", "-c",
                                                 "import socket, time\n"
                                                 "s = socket.socket()\n"
                                                 "for _ in range(200):\n"
                                                 "    try:\n"
                                                 "        s.bind(('10.77.0.2', 8000)); break\n"
                                                 "    except OSError: time.sleep(0.05)\n"
                                                 "s.listen()\n"
                                                 "print('ready', flush=True)\n"
                                                 "while True:\n"
                                                 "    c, _ = s.accept()\n"
                                                 "    c.recv(4096)\n"
                                                 "    try:\n"
                                                 "        c.sendall(b'HTTP/1.0 200 OK\\r\\n\\r\\n')\n"
                                                 "        while True: c.sendall(bytes(65536))\n"
                                                 "    except OSError: c.close()\n"});
        QVERIFY(server.waitForStarted());
        const auto stopServer = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished();
        });
        const QString peer = QString::number(server.processId());
        const auto inPeer = [&peer](const QStringList &arguments) {
            return QProcess::execute(QStringLiteral("nsenter"), QStringList{"-t", peer, "-n"} + arguments) == 0;
        };
        // unshare makes the namespace before it starts python: wait until the process is in it.
        const auto netns = [](const QString &process) {
            return QFileInfo(QStringLiteral("/proc/%1/ns/net").arg(process))
                .symLinkTarget()
                .section(QLatin1Char('/'), -1);
        };
        QTRY_VERIFY(netns(peer) != netns(QStringLiteral("self")));
        QVERIFY(ip({"link", "add", "qv0", "type", "veth", "peer", "name", "qv1"}));
        QVERIFY(ip({"link", "set", "qv1", "netns", peer}));
        QVERIFY(ip({"addr", "add", "10.77.0.1/24", "dev", "qv0"}));
        QVERIFY(ip({"link", "set", "qv0", "up"}));
        QVERIFY(inPeer({"ip", "addr", "add", "10.77.0.2/24", "dev", "qv1"}));
        QVERIFY(inPeer({"ip", "link", "set", "qv1", "up"}));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += server.readAllStandardOutput()).contains("ready")
                                     || server.state() == QProcess::NotRunning,
                                 15000);
        QVERIFY2(said.contains("ready"), server.readAllStandardError().constData());

        Armed a(platform::QuietKind::Network, 50, 1);
        // A new link's own chatter (neighbour discovery) is far below any threshold.
        QTRY_VERIFY(a.readings >= 2);
        QVERIFY2(a.last < 50, qPrintable(QString::number(a.last)));
        QProcess transfer;
        transfer.start(QStringLiteral("curl"),
                       {"-s", "--limit-rate", "1M", "-o", "/dev/null", "http://10.77.0.2:8000/"});
        QVERIFY(transfer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(a.last >= 500, 10000);
        QVERIFY(!a.dueAfter(120000));
        transfer.kill();
        transfer.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(a.last < 50, 10000);
        QVERIFY(a.dueAfter(60000));

        // Loopback's own traffic is no transfer.
        Armed b(platform::QuietKind::Network, 50, 1);
        QProcess local;
        local.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("head -c 200000000 /dev/zero | "
                            "python3 -c \"import socket,sys;"
                            "s=socket.socket();s.bind(('127.0.0.1',0));s.listen();"
                            "c=socket.create_connection(s.getsockname());a,_=s.accept();"
                            "[c.sendall(sys.stdin.buffer.read(65536)) or a.recv(65536) for _ in range(3000)]\"")});
        QVERIFY(local.waitForStarted());
        QTRY_VERIFY(b.readings >= 5);
        QVERIFY(local.state() == QProcess::Running || local.exitCode() == 0);
        QVERIFY2(b.last < 50, qPrintable(QString::number(b.last)));
        local.kill();
        local.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestQuiet)
#include "tst_quiet.moc"
