#include "appdirs.h"
#include "atomicfile.h"
#include "autostart.h"
#include "codesign.h"
#include "fetched.h"
#include "heldfile.h"
#include "localchannel.h"
#include "processkill.h"
#include "processwatch.h"
#include "quietwatch.h"
#include "shellopen.h"
#include "shellwords.h"
#include "tempdir.h"
#include "termination.h"
#include "testfiles.h"
#include "testhome.h"
#include "textfill.h"
#ifndef Q_OS_WIN
#include "signingkey.h"
#endif

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <optional>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

// What every implementation of the platform layer must do, tested through its interfaces only.
class TestPlatform : public QObject
{
    Q_OBJECT
    TestHome home;
    QTemporaryDir temp;

    // Sets (or with a null value unsets) an environment variable for one case.
    struct Env
    {
        Env(const char *name, const QByteArray &value)
            : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
        {
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
        }
        ~Env()
        {
            if (m_had) qputenv(m_name, m_old);
            else qunsetenv(m_name);
        }
        const char *m_name;
        QByteArray m_old;
        bool m_had;
    };

private Q_SLOTS:
    void shellWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("blanks") << "  -a   b " << QStringList{"-a", "b"};
        QTest::newRow("double quotes") << R"(--name "two words" x)" << QStringList{"--name", "two words", "x"};
        QTest::newRow("single quotes keep all") << R"('a "b" \c')" << QStringList{R"(a "b" \c)"};
        QTest::newRow("escaped blank") << R"(a\ b)" << QStringList{"a b"};
        QTest::newRow("nothing expands") << "$HOME;&|*" << QStringList{"$HOME;&|*"};
        QTest::newRow("empty quoted word") << R"("" x)" << QStringList{"", "x"};
    }
    void shellWords() { QCOMPARE(platform::splitShellWords(FETCHED(QString, text)), FETCHED(QStringList, words)); }

    // On and off again; on Linux the entry's Exec line keeps a program path with blanks, quotes and
    // "$" one word that nothing expands (Windows: the Run key of the test's own wine prefix).
    void startWithSession()
    {
        const QString xdg = home.freshXdg();
        const QString name = QStringLiteral("quorvane-autostart-test");
#ifdef Q_OS_WIN
        const QString program = QStringLiteral("C:/Program Files/quorvane/quorvane.exe");
#else
        const QString program = QStringLiteral("/opt/my tools/quorvane \"q\" $x 100%");
#endif
        QVERIFY(!platform::startsWithSession(name));
        const platform::Result on = platform::setStartWithSession(name, true, program, QStringLiteral("--hidden"));
        QVERIFY2(on.ok(), qPrintable(on.error));
        QVERIFY(platform::startsWithSession(name));
#ifndef Q_OS_WIN
        QFile entry(xdg + QStringLiteral("/.config/autostart/") + name + QStringLiteral(".desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(
            QStringLiteral("Exec=/usr/bin/env \"/opt/my tools/quorvane \\\\\"q\\\\\" \\\\$x 100%%\" --hidden")));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
#endif
        QVERIFY(platform::setStartWithSession(name, false, program, {}).ok());
        QVERIFY(!platform::startsWithSession(name));
        QVERIFY(platform::setStartWithSession(name, false, program, {}).ok()); // already off
    }

#ifndef Q_OS_WIN
    // A reader of autostart entries (GLib's, as GNOME and most desktops start them) starts exactly the
    // program, whatever its folder is called; a line break in it could add a line of the entry's own
    // and is refused.
    void autostartEntryStartsExactlyTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("written");
        QTest::newRow("blanks, quotes, dollar") << "my \"tools\" $HOME" << true;
        QTest::newRow("percent") << "100% done" << true;
        QTest::newRow("backslash") << "back\\slash" << true;
        QTest::newRow("line break") << "x\nExec=/bin/false" << false;
        QTest::newRow("carriage return") << "x\rExec=/bin/false" << false;
    }
    void autostartEntryStartsExactlyTheProgram()
    {
        const QString xdg = home.freshXdg();
        const QString folder = xdg + QLatin1Char('/') + FETCHED(QString, folder);
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/prog");
        const QString ran = xdg + QStringLiteral("/ran");
        testfiles::write(program, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$*\" > \"$RAN\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString name = QStringLiteral("quorvane-autostart-reader");
        const platform::Result on = platform::setStartWithSession(name, true, program, QStringLiteral("--hidden"));
        const QString entry = xdg + QStringLiteral("/.config/autostart/") + name + QStringLiteral(".desktop");
        if (!FETCHED(bool, written)) {
            QVERIFY(!on.ok());
            QVERIFY(!QFile::exists(entry));
            return;
        }
        QVERIFY2(on.ok(), qPrintable(on.error));
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty()) QSKIP("GLib's gio is not installed (libglib2.0-bin)");
        QProcess launch;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RAN"), ran);
        launch.setProcessEnvironment(env);
        launch.start(gio, {QStringLiteral("launch"), entry});
        QVERIFY(launch.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(launch.readAllStandardError()), QString());
        QTRY_COMPARE(QString::fromUtf8(testfiles::read(ran)), program + QStringLiteral("|--hidden"));
    }
#endif

    // What a server names as a web page reaches the browser only as a web address: no local file,
    // program or option.
    void webPagesAreWebAddressesOnly()
    {
        for (const char *notWeb : {"file:///etc/passwd", "/usr/bin/xterm", "--help", "javascript:alert(1)", ""})
            QVERIFY2(!platform::openWebPage(QString::fromLatin1(notWeb)).ok(), notWeb);
    }

    // Every quiet source this system can watch reads something plausible within a few intervals:
    // the counters always, playback and the battery where the system has a source for them (on
    // Linux the buses, under wine its audio and power stand-ins).
    void quietSourcesRead_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("most"); // the largest plausible reading
        QTest::addColumn<bool>("always");
        QTest::newRow("network") << int(platform::QuietKind::Network) << 1e9 << true;
        QTest::newRow("processor") << int(platform::QuietKind::Processor) << 100.0 << true;
        QTest::newRow("playback") << int(platform::QuietKind::Playback) << 1000.0 << false;
        QTest::newRow("battery") << int(platform::QuietKind::Battery) << 100.0 << false;
    }
    void quietSourcesRead()
    {
        const auto kind = platform::QuietKind(FETCHED(int, kind));
        QVERIFY(platform::canWatch(kind));
        const std::unique_ptr<platform::QuietSource> source = platform::createQuietSource(kind, 200);
        QList<platform::QuietReading> readings;
        connect(source.get(), &platform::QuietSource::reading, this,
                [&readings](const platform::QuietReading &r) { readings << r; });
        source->start();
        QVERIFY(readings.isEmpty()); // never from inside start
        if (!QTest::qWaitFor([&readings] { return !readings.isEmpty(); }, 3000)) {
            if (FETCHED(bool, always)) QFAIL("no readings");
            QSKIP("this system gives no reading of this kind here");
        }
        for (const platform::QuietReading &r : readings)
            QVERIFY2(r.value >= 0 && r.value <= FETCHED(double, most), qPrintable(QString::number(r.value)));
    }

    void placeholdersFilledInOnePass()
    {
        QCOMPARE(
            platform::fillPlaceholders(QStringLiteral("%1 then %0, %1"), {{QLatin1String("%0"), QStringLiteral("a%1")},
                                                                          {QLatin1String("%1"), QStringLiteral("b")}}),
            QStringLiteral("b then a%1, b"));
    }

    void killStopsOnlyThatName()
    {
        // Windows matches image names with their ".exe".
        const QString exe = QStringLiteral(QUORVANE_EXE_SUFFIX);
        const QString sleeper = temp.filePath(QStringLiteral("qv sleeper&1") + exe);
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper") + exe, sleeper));
        QProcess running;
        running.start(sleeper, {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
        QVERIFY(killed(QStringLiteral("qv sleeper") + exe).ok());
        QVERIFY(killed(QStringLiteral("nothing-runs-under-this-name") + exe).ok());
        QCOMPARE(running.state(), QProcess::Running);
        QVERIFY(killed(QStringLiteral("qv sleeper&1") + exe).ok());
        QTRY_COMPARE_WITH_TIMEOUT(running.state(), QProcess::NotRunning, 5000); // long before its minute is up
#ifndef Q_OS_WIN
        QCOMPARE(running.exitStatus(), QProcess::CrashExit);
#endif
    }

    // The end of one process is noticed as it happens; a name ends when its last process does. What
    // does not run now cannot be watched.
    void processEndsAreNoticed()
    {
        const QString exe = QStringLiteral(QUORVANE_EXE_SUFFIX);
        const QString name = QStringLiteral("qv-watched%1").arg(QCoreApplication::applicationPid()) + exe;
        const QString program = temp.filePath(name);
        QFile::remove(program);
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper") + exe, program));
        QProcess first, second;
        for (QProcess *p : {&first, &second}) {
            p->start(program, {QStringLiteral("60")});
            QVERIFY(p->waitForStarted());
        }
        const QList<platform::RunningProgram> listed = platform::userPrograms();
        QVERIFY(std::any_of(listed.cbegin(), listed.cend(), [&](const platform::RunningProgram &p) {
            return p.pid == first.processId() && platform::sameProgramName(p.name, name);
        }));

        const platform::WatchResult byPid = platform::ProcessEndWatch::forPid(first.processId());
        QVERIFY2(byPid.ok() && byPid.watch, qPrintable(byPid.error));
        const platform::WatchResult byName = platform::ProcessEndWatch::forName(name);
        QVERIFY2(byName.ok() && byName.watch, qPrintable(byName.error));
        QSignalSpy pidEnded(byPid.watch.get(), &platform::ProcessEndWatch::ended);
        QSignalSpy nameEnded(byName.watch.get(), &platform::ProcessEndWatch::ended);
        first.kill();
        QTRY_COMPARE(pidEnded.count(), 1);
        // The name's check, asked now, still finds the second one.
        QVERIFY(platform::ProcessEndWatch::forName(name).ok());
        QCOMPARE(nameEnded.count(), 0);
        second.kill();
        // Gone from the system's list only once it has ended, which under wine's load takes a while.
        QVERIFY(second.waitForFinished(30000));
        QTRY_COMPARE_WITH_TIMEOUT(nameEnded.count(), 1, 10000);
        QCOMPARE(pidEnded.count(), 1);

        const platform::WatchResult endedPid = platform::ProcessEndWatch::forPid(first.processId());
        QVERIFY(!endedPid.ok() && !endedPid.watch);
        QVERIFY2(endedPid.error.contains(QString::number(first.processId())), qPrintable(endedPid.error));
        for (const QString &gone : {name, QString()}) {
            const platform::WatchResult byGoneName = platform::ProcessEndWatch::forName(gone);
            QVERIFY(!byGoneName.ok() && !byGoneName.watch);
        }
    }

#ifndef Q_OS_WIN
    // Among 2,000 other processes: an instance started after the watch began is held in turn, and
    // the watch ends within a second of the last one's end; the list without titles stays quick.
    void nameWatchAmongThousandsOfProcesses()
    {
        QProcess crowd;
        crowd.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("for i in $(seq 2000); do sleep 600 & done; echo started; wait")});
        QVERIFY(crowd.waitForStarted());
        const auto endCrowd = qScopeGuard([&crowd] {
            const QByteArray children =
                testfiles::read(QStringLiteral("/proc/%1/task/%1/children").arg(crowd.processId()));
            for (const QByteArray &child : children.split(' '))
                if (child.toInt() > 0) ::kill(pid_t(child.toInt()), SIGKILL);
            crowd.kill();
            crowd.waitForFinished();
        });
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (said += crowd.readAllStandardOutput() + crowd.readAllStandardError()).contains("started"),
            said.constData(), 60000);
        const QString name = QStringLiteral("qv-crowd%1").arg(QCoreApplication::applicationPid());
        const QString program = temp.filePath(name);
        QFile::remove(program);
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper"), program));
        QProcess first, later;
        first.start(program, {QStringLiteral("60")});
        QVERIFY(first.waitForStarted());

        QElapsedTimer listing;
        listing.start();
        QVERIFY(platform::userProcesses().size() > 2000);
        qInfo("the user's processes listed in %lld ms", listing.elapsed());
        const platform::WatchResult byName = platform::ProcessEndWatch::forName(name);
        QVERIFY2(byName.ok(), qPrintable(byName.error));
        QSignalSpy ended(byName.watch.get(), &platform::ProcessEndWatch::ended);
        later.start(program, {QStringLiteral("60")});
        QVERIFY(later.waitForStarted());
        first.kill();
        QVERIFY(first.waitForFinished());
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 0); // the later one still runs
        later.kill();
        QVERIFY(later.waitForFinished());
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 1000);
        qInfo("ended %lld ms after the last instance", sinceEnd.elapsed());
    }
#endif

    // A program's window title comes with it in the list, read from the X display (a private Xvfb).
    void windowTitlesAreListed()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows reads the titles from its own window list; wine shows no windows here");
#else
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) QSKIP("Xvfb is not installed");
        // A display of its own, as xvfb-run picks one: the first number without a lock file. (Xvfb's
        // own choice, -displayfd, writes no lock and may take the number of a server left running.)
        QProcess server;
        int number = 90;
        for (; number < 190; ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) continue;
            server.start(xvfb, {QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
            QVERIFY(server.waitForStarted());
            // A number taken after all ends the server at once.
            if (!server.waitForFinished(1000)) break;
        }
        QVERIFY(server.state() == QProcess::Running);
        const QByteArray display = ':' + QByteArray::number(number);
        const QByteArray oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", display);
        const auto restore = qScopeGuard([&] {
            qputenv("DISPLAY", oldDisplay);
            server.terminate(); // it removes its lock and socket
            if (!server.waitForFinished(10000)) server.kill();
        });
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // In the sanitizer build, libxkbcommon-x11 (not ours) trips the strict string check as the
        // window program connects; the check stays on for this test's own process.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
        window.setProcessEnvironment(env);
        const QString title = QStringLiteral("Bericht — größer");
        const auto titleOf = [&window, &title] {
            // Until the server accepts connections, the window program ends at once: start it again.
            if (window.state() == QProcess::NotRunning) {
                window.start(QCoreApplication::applicationDirPath() + QStringLiteral("/titled_window"), {title});
                window.waitForStarted();
            }
            for (const platform::RunningProgram &p : platform::userPrograms())
                if (p.pid == window.processId()) return p.title;
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(), title, 20000);
        window.kill();
        window.waitForFinished();
#endif
    }

    // A process found is held: ending it and handing its number to a new program of the same name
    // (as root, through ns_last_pid; elsewhere just another program of that name) sends the stop
    // nowhere but to the one that was found.
    void stopNeverReachesALaterProcess()
    {
        const QString name = QStringLiteral("qv-reused") + QStringLiteral(QUORVANE_EXE_SUFFIX);
        const QString program = temp.filePath(name);
        QFile::remove(program);
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper")
                                + QStringLiteral(QUORVANE_EXE_SUFFIX),
                            program));
        QProcess first;
        first.start(program, {QStringLiteral("60")});
        QVERIFY(first.waitForStarted());
        const qint64 number = first.processId();
        platform::HeldProcesses found;
        QVERIFY(found.find(name).ok());
        QCOMPARE(found.count(), 1);
        first.kill();
        QVERIFY(first.waitForFinished());
        QProcess later;
#ifndef Q_OS_WIN
        // The kernel hands out the number after the last one given: the freed one, unless something
        // else forks first.
        for (int attempt = 0; attempt < 20; ++attempt) {
            QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
            if (!last.open(QIODevice::WriteOnly)) break;
            last.write(QByteArray::number(number - 1));
            last.close();
            later.start(program, {QStringLiteral("60")});
            QVERIFY(later.waitForStarted());
            if (later.processId() == number) break;
            later.kill();
            later.waitForFinished();
        }
#endif
        if (later.state() != QProcess::Running) {
            later.start(program, {QStringLiteral("60")});
            QVERIFY(later.waitForStarted());
        }
        qInfo("the later program got %s number", later.processId() == number ? "the same" : "another");
        QVERIFY(outcomeOf([&found](QObject *context, platform::ResultReceiver done) {
                    found.stop(context, std::move(done));
                }).ok());
        QCOMPARE(later.state(), QProcess::Running);
        later.kill();
        later.waitForFinished();
    }

    // The program to stop is asked first and killed only when it has not ended after five seconds.
    void stoppedProgramIsAskedFirst_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("saved");
        QTest::newRow("ends when asked") << "save" << true;
        QTest::newRow("ignores the request") << "ignore" << false;
    }
    void stoppedProgramIsAskedFirst()
    {
#ifdef Q_OS_WIN
        QSKIP("on Windows the program is ended at once (taskkill /f): there is no request to catch");
#else
        QFETCH(QString, mode);
        const QString name = QStringLiteral("qv-catcher-") + mode;
        const QString program = temp.filePath(name);
        QFile::remove(program);
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/term_catcher"), program));
        const QString marker = temp.filePath(name + QStringLiteral(".marker"));
        QProcess running;
        running.start(program, {marker, mode});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker + QStringLiteral(".ready")), 20000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(killed(name).ok());
        QTRY_COMPARE_WITH_TIMEOUT(running.state(), QProcess::NotRunning, 5000);
        if (FETCHED(bool, saved)) {
            QCOMPARE(running.exitStatus(), QProcess::NormalExit);
            QCOMPARE(testfiles::read(marker), QByteArray("saved"));
            QVERIFY(clock.elapsed() < 4000);
        } else {
            QCOMPARE(running.exitStatus(), QProcess::CrashExit);
            QVERIFY(clock.elapsed() >= 4900);
        }
#endif
    }

    // A write that fails leaves the old file whole and says why.
    void failedWriteKeepsTheOldFile()
    {
        const QString path = temp.filePath(QStringLiteral("kept.txt"));
        QCOMPARE(platform::writeFileAtomically(path, "old content").error, QString());
        QString error;
        {
#ifdef Q_OS_WIN
            testfiles::HeldOpen held(path);
#else
            testfiles::TinyFileLimit limit(16);
#endif
            error = platform::writeFileAtomically(path, QByteArray(4096, 'x')).error;
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(testfiles::read(path), QByteArray("old content"));
        QCOMPARE(QDir(temp.path()).entryList({QStringLiteral("kept.txt.*")}, QDir::Files), QStringList());
    }

#ifndef Q_OS_WIN
    // What stands where a file is to be written decides whether it may be replaced: a link only into a
    // regular file of this user, and never for a file that carries trust; never a FIFO, a folder, a
    // device or another user's file.
    void writesGoNowhereElse_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing there") << "" << true << true;
        QTest::newRow("own file") << "file" << true << true;
        QTest::newRow("link to own file") << "link" << false << true;
        QTest::newRow("link to own file, trusted") << "link" << true << false;
        QTest::newRow("link to a device") << "device link" << false << false;
        QTest::newRow("FIFO") << "fifo" << false << false;
        QTest::newRow("folder") << "folder" << false << false;
        if (::geteuid() == 0) QTest::newRow("another user's file") << "nobody's" << false << false;
    }
    void writesGoNowhereElse()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.json"));
        const QString target = dir.filePath(QStringLiteral("target"));
        testfiles::write(target, "target");
        const QString planted = FETCHED(QString, planted);
        if (planted == QLatin1String("file")) testfiles::write(path, "before");
        else if (planted == QLatin1String("link")) QVERIFY(QFile::link(target, path));
        else if (planted == QLatin1String("device link")) QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        else if (planted == QLatin1String("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (planted == QLatin1String("folder")) QVERIFY(QDir().mkpath(path));
        else if (planted == QLatin1String("nobody's")) {
            testfiles::write(path, "before");
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        const auto trust = FETCHED(bool, trusted) ? platform::WriteTrust::Trusted : platform::WriteTrust::Ordinary;
        const platform::Result written =
            platform::writeFileAtomically(path, "new", trust, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(written.ok(), FETCHED(bool, written));
        QCOMPARE(testfiles::read(target),
                 QByteArray(planted == QLatin1String("link") && written.ok() ? "new" : "target"));
        if (written.ok()) {
            QCOMPARE(testfiles::read(path), QByteArray("new"));
            QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        }
        struct stat null = {};
        QCOMPARE(::stat("/dev/null", &null), 0);
        QVERIFY(S_ISCHR(null.st_mode));
    }
#endif

    // The XDG folders: an absolute value wins, a relative one is invalid, else below HOME.
    void xdgFolders_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("homeDir");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("common");
        // clang-format off
        QTest::newRow("absolute") << QByteArray("/x/conf/") << QByteArray("/x/data") << QByteArray("/h") << "/x/conf"
                                  << "/x/data";
        QTest::newRow("relative ignored") << QByteArray("conf") << QByteArray("") << QByteArray("/h") << "/h/.config"
                                          << "/h/.local/share";
        QTest::newRow("nothing to go by") << QByteArray() << QByteArray() << QByteArray() << "" << "";
        // clang-format on
    }
    void xdgFolders()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names its folders itself: knownFolders covers it");
#else
        Env config("XDG_CONFIG_HOME", FETCHED(QByteArray, config));
        Env data("XDG_DATA_HOME", FETCHED(QByteArray, data));
        Env homeDir("HOME", FETCHED(QByteArray, homeDir));
        QCOMPARE(platform::localAppDataDir(), FETCHED(QString, local));
        QCOMPARE(platform::commonAppDataDir(), FETCHED(QString, common));
#endif
    }

    // Windows' known folders are what its environment names too. fetchwick's state lives in the user's
    // own profile, never in %PROGRAMDATA% (ALLUSERSPROFILE), where any account can make it first.
    void knownFolders()
    {
#ifndef Q_OS_WIN
        QSKIP("Linux names the folders through XDG variables: xdgFolders covers it");
#else
        platform::setAppDataDirsForTesting({}, {}); // the system's own, not the test's
        QCOMPARE(platform::localAppDataDir(), QDir::cleanPath(qEnvironmentVariable("LOCALAPPDATA")));
        QCOMPARE(platform::commonAppDataDir(), QDir::cleanPath(qEnvironmentVariable("LOCALAPPDATA")));
        QVERIFY(platform::commonAppDataDir() != QDir::cleanPath(qEnvironmentVariable("ALLUSERSPROFILE")));
        QVERIFY(!platform::localAppDataDir().isEmpty());
        platform::setAppDataDirsForTesting(temp.filePath(QStringLiteral("l")), temp.filePath(QStringLiteral("c")));
        QCOMPARE(platform::localAppDataDir(), temp.filePath(QStringLiteral("l")));
        QCOMPARE(platform::commonAppDataDir(), temp.filePath(QStringLiteral("c")));
#endif
    }

    // TEMP, else TMP, else TMPDIR, else /tmp; never the current directory, always absolute.
    void temporaryFolder_data()
    {
        QTest::addColumn<QByteArray>("tempVar");
        QTest::addColumn<QByteArray>("tmpVar");
        QTest::addColumn<QByteArray>("tmpdirVar");
        QTest::addColumn<QString>("base");
        // As the system spells an absolute path ("C:/a" on Windows).
        const auto absolute = [](const char *path) {
            return QDir::cleanPath(QFileInfo(QLatin1String(path)).absoluteFilePath());
        };
#ifdef Q_OS_WIN
        const QString systemDefault; // the system's answer with the variables unset, asked below
#else
        const QString systemDefault = QStringLiteral("/tmp");
#endif
        // clang-format off
        QTest::newRow("TEMP first") << QByteArray("/a/") << QByteArray("/b") << QByteArray("/c") << absolute("/a");
        QTest::newRow("then TMP") << QByteArray() << QByteArray("/b") << QByteArray("/c") << absolute("/b");
        QTest::newRow("then TMPDIR") << QByteArray() << QByteArray() << QByteArray("/c") << absolute("/c");
        QTest::newRow("else the system's") << QByteArray() << QByteArray() << QByteArray() << systemDefault;
        QTest::newRow("relative made absolute") << QByteArray("rel") << QByteArray() << QByteArray()
                                                << QDir::currentPath() + QStringLiteral("/rel");
        // clang-format on
    }
    void temporaryFolder()
    {
        Env tempVar("TEMP", FETCHED(QByteArray, tempVar));
        Env tmpVar("TMP", FETCHED(QByteArray, tmpVar));
        Env tmpdirVar("TMPDIR", FETCHED(QByteArray, tmpdirVar));
        QString base = FETCHED(QString, base);
        if (base.isEmpty()) base = QDir::cleanPath(QDir::tempPath());
        QCOMPARE(platform::temporaryBase(), base);
    }

    void privateFolderIsNewAndOwnersOnly()
    {
        const QString a = platform::makePrivateDirectory(temp.path(), QStringLiteral("run-")).path;
        const QString b = platform::makePrivateDirectory(temp.path(), QStringLiteral("run-")).path;
        QVERIFY(!a.isEmpty() && !b.isEmpty() && a != b);
        QVERIFY(QFileInfo(a).fileName().startsWith(QLatin1String("run-")));
#ifdef Q_OS_UNIX
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(a).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
#endif
        const platform::PathResult refused =
            platform::makePrivateDirectory(temp.filePath(QStringLiteral("missing/deeper")), QStringLiteral("x-"));
        QVERIFY(!refused.ok() && refused.path.isEmpty());
    }

    // A held folder outlives any age in the clean-up of other runs; one let go is cleaned up as before.
    void heldFolderIsNeverTakenAsStale()
    {
        const QString base = temp.filePath(QStringLiteral("held"));
        QDir().mkpath(base);
        platform::PrivateDirectory live, dead;
        QVERIFY(live.create(base, QStringLiteral("run-")).ok());
        QVERIFY(dead.create(base, QStringLiteral("run-")).ok());
        const QString livePath = live.path(), deadPath = dead.path();
        dead.release();
        for (const QString &dir : {livePath, deadPath}) QVERIFY(testfiles::age(dir, 3 * 24 * 3600));
        platform::removeStalePrivateDirectories(base, QStringLiteral("run-"), qint64{24} * 3600);
        QVERIFY(QFileInfo::exists(livePath));
        QVERIFY(!QFileInfo::exists(deadPath));
        QVERIFY(live.check().ok());
        live.remove();
        QVERIFY(!QFileInfo::exists(livePath));
    }

    // check() sees every way the name can come to lead somewhere else than the folder that was made.
    void heldFolderSeesItsReplacement_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        QTest::newRow("unchanged") << ""
                                   << "";
#ifndef Q_OS_WIN
        QTest::newRow("opened to others") << "chmod"
                                          << "is no longer private";
        QTest::newRow("removed and re-created") << "recreate"
                                                << "was replaced by another one";
        QTest::newRow("a link in its place") << "link"
                                             << "was replaced by another one";
        QTest::newRow("removed") << "remove"
                                 << "is gone";
#endif
    }
    void heldFolderSeesItsReplacement()
    {
        platform::PrivateDirectory held;
        QVERIFY(held.create(temp.path(), QStringLiteral("check-")).ok());
        const QString path = held.path();
        const QString change = FETCHED(QString, change);
        const QString elsewhere =
            temp.filePath(QStringLiteral("elsewhere-") + QString::fromLatin1(QTest::currentDataTag()));
        if (!change.isEmpty() && change != QLatin1String("chmod")) {
            QVERIFY(QDir(path).removeRecursively());
            if (change == QLatin1String("recreate"))
                QVERIFY(QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            if (change == QLatin1String("link")) {
                QVERIFY(QDir().mkpath(elsewhere));
                QVERIFY(QFile::link(elsewhere, path));
            }
        } else if (change == QLatin1String("chmod")) {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadOther | QFile::ExeOther));
        }
        const platform::Result checked = held.check();
        const QString error = FETCHED(QString, error);
        QVERIFY2(error.isEmpty() ? checked.ok() : checked.error.contains(error), qPrintable(checked.error));
#ifdef Q_OS_WIN
        // Windows forbids the replacement itself while the folder is held.
        QDir(path).removeRecursively();
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!QDir().rename(path, elsewhere));
#endif
        held.remove();
        QFile::remove(path); // a link left in its place
    }

    // What is checked through a held file is what it held when opened; a swap of the name is seen.
    void heldFileIsTheOneChecked_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("unchanged") << "" << true;
#ifndef Q_OS_WIN
        QTest::newRow("another file renamed over it") << "swap" << false;
        QTest::newRow("removed") << "remove" << false;
#endif
    }
    void heldFileIsTheOneChecked()
    {
        const QString path = temp.filePath(QStringLiteral("held.bin"));
        const QString other = temp.filePath(QStringLiteral("other.bin"));
        QFile::remove(path);
        QVERIFY(testfiles::write(path, "checked"));
        platform::HeldFile held;
        QVERIFY(held.open(path).ok());
        const QString change = FETCHED(QString, change);
        if (change == QLatin1String("swap")) {
            QVERIFY(testfiles::write(other, "swapped"));
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        }
#ifdef Q_OS_WIN
        // Held, it can be neither written nor removed.
        QVERIFY(!QFile::remove(path));
        QFile writer(path);
        QVERIFY(!writer.open(QIODevice::WriteOnly | QIODevice::Append));
#endif
        QCOMPARE(testfiles::read(held.contentPath()), QByteArray("checked"));
        QCOMPARE(held.sameAsPath().ok(), FETCHED(bool, same));
        held.close();
    }

    // Only a regular file of one name is held.
    void heldFileRefusesWhatCouldChangeUnderIt()
    {
#ifdef Q_OS_WIN
        QSKIP("links, FIFOs and hard links made here are Linux's; Windows refuses them by attributes");
#else
        const QString target = temp.filePath(QStringLiteral("target.bin"));
        QVERIFY(testfiles::write(target, "x"));
        const QString link = temp.filePath(QStringLiteral("link.bin"));
        const QString fifo = temp.filePath(QStringLiteral("fifo.bin"));
        const QString second = temp.filePath(QStringLiteral("second-name.bin"));
        QVERIFY(QFile::link(target, link));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const QString &refused : {link, fifo, temp.path()}) {
            platform::HeldFile held;
            QVERIFY2(!held.open(refused).ok(), qPrintable(refused));
        }
        platform::HeldFile single;
        QVERIFY(single.open(target).ok());
        single.close();
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(second).constData()), 0);
        platform::HeldFile twice;
        QVERIFY(twice.open(target).error.contains(QStringLiteral("other names")));
#endif
    }

    // gpgv answers 0 for signatures by revoked or expired keys: only its status lines tell.
    void signatureVerdicts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
#ifdef Q_OS_WIN
        // Authenticode: files scripts/windows/installer-test.sh signed with its throw-away authority (on
        // Windows itself, that authority goes into the machine's root store first).
        QTest::newRow("good") << 0 << "good.exe"
                              << "";
        QTest::newRow("changed data") << 0 << "changed.exe"
                                      << "does not verify";
        QTest::newRow("no signature") << 0 << "unsigned.exe"
                                      << "does not verify";
        QTest::newRow("authority not trusted") << 0 << "untrusted.exe"
                                               << "does not verify";
        QTest::newRow("trusted authority, publisher not pinned") << 0 << "otherpublisher.exe"
                                                                 << "a publisher that is not accepted";
#else
        using K = SigningKey::Kind;
        QTest::newRow("good") << int(K::Good) << ""
                              << "";
        QTest::newRow("expired key") << int(K::ExpiredKey) << ""
                                     << "EXPKEYSIG";
        QTest::newRow("expired signature") << int(K::ExpiredSignature) << ""
                                           << "EXPSIG";
        QTest::newRow("revoked key") << int(K::RevokedKey) << ""
                                     << "REVKEYSIG";
        QTest::newRow("changed data") << int(K::Good) << "tamper"
                                      << "BADSIG";
        QTest::newRow("unknown key") << int(K::Good) << "other key"
                                     << "ERRSIG";
        QTest::newRow("no signature") << int(K::Good) << "no signature"
                                      << "no signature was found";
#endif
    }
    // What work begun by start hands to its receiver, which is never called from inside start.
    static platform::Result outcomeOf(const std::function<void(QObject *, platform::ResultReceiver)> &start)
    {
        QObject context;
        std::optional<platform::Result> outcome;
        start(&context, [&outcome](const platform::Result &r) { outcome = r; });
        if (outcome) return platform::Result::failure(QStringLiteral("the outcome came from inside the call"));
        (void)QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 60000);
        return outcome.value_or(platform::Result::failure(QStringLiteral("no outcome")));
    }
    static platform::Result verdictOn(const QString &file, const QString &signature, const platform::SignerTrust &trust)
    {
        return outcomeOf([&](QObject *context, const platform::ResultReceiver &done) {
            platform::verifyInstaller(file, signature, trust, context, done);
        });
    }
    static platform::Result killed(const QString &imageName)
    {
        return outcomeOf([&](QObject *context, platform::ResultReceiver done) {
            platform::killProcessesByImageName(imageName, context, std::move(done));
        });
    }
    void signatureVerdicts()
    {
#ifdef Q_OS_WIN
        const QString signedFiles = QCoreApplication::applicationDirPath() + QStringLiteral("/authenticode/");
        const QString file = signedFiles + FETCHED(QString, change);
        if (!QFile::exists(file)) QSKIP("the signed files come from scripts/windows/installer-test.sh");
        const QString error = FETCHED(QString, error);
        // Wine's WinVerifyTrust checks the digest and that a signature is there, but not whether its
        // authority is trusted: it answers 0 for a signer no root store holds.
        if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("authority not trusted")
            && GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            QSKIP("wine's WinVerifyTrust accepts a signature whose authority no root store holds (it answers 0)");
        platform::SignerTrust trust;
        trust.certificateSha256 << QString::fromLatin1(
            testfiles::read(signedFiles + QStringLiteral("pin.sha256")).trimmed());
        const platform::Result verdict = verdictOn(file, {}, trust);
        QVERIFY2(error.isEmpty() ? verdict.ok() : verdict.error.contains(error), qPrintable(verdict.error));
#else
        const auto kind = SigningKey::Kind(FETCHED(int, kind));
        const QString change = FETCHED(QString, change);
        SigningKey key(kind);
        QVERIFY(key.isValid());
        const QString data = temp.filePath(QStringLiteral("signed.bin"));
        const QString signature = data + QStringLiteral(".sig");
        const QString keyring = temp.filePath(QStringLiteral("keyring.gpg"));
        QVERIFY(testfiles::write(data, "an installer"));
        QVERIFY(key.sign(data, signature));
        if (kind == SigningKey::Kind::RevokedKey) QVERIFY(key.revoke());
        if (change == QLatin1String("other key")) QVERIFY(SigningKey().exportKeyring(keyring));
        else QVERIFY(key.exportKeyring(keyring));
        if (change == QLatin1String("tamper")) QVERIFY(testfiles::write(data, "an installeR"));
        if (change == QLatin1String("no signature")) QVERIFY(QFile::remove(signature));
        platform::HeldFile held;
        QVERIFY(held.open(data).ok());
        const platform::Result verdict = verdictOn(held.contentPath(), signature, {keyring, {}});
        const QString error = FETCHED(QString, error);
        QVERIFY2(error.isEmpty() ? verdict.ok() : verdict.error.contains(error), qPrintable(verdict.error));
#endif
    }

    // A stop request arrives through the event loop, not inside the signal handler.
    void stopRequestComesThroughTheEventLoop()
    {
        QObject context;
        int requests = 0;
        platform::onTerminationRequest(&context, [&requests] { ++requests; });
#ifdef Q_OS_WIN
        if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) QSKIP("this process has no console to send a break to");
#else
        ::raise(SIGHUP);
#endif
        QCOMPARE(requests, 0);
        QTRY_COMPARE(requests, 1);
    }

    // Messages larger than the system's buffers go both ways whole, and the server's close comes
    // only after all it wrote. The client blocks, so it runs on a thread of its own.
    void localChannelCarriesLargeMessages()
    {
#ifdef Q_OS_WIN
        const QString name = QStringLiteral("quorvane-tst-platform-%1").arg(QCoreApplication::applicationPid());
#else
        const QString name = temp.filePath(QStringLiteral("channel"));
#endif
        platform::LocalServer server;
        QVERIFY(server.listen(name).ok());
        const QByteArray request(qsizetype(700) * 1024, 'q'), reply(qsizetype(900) * 1024, 'r');
        QByteArray received;
        connect(&server, &platform::LocalServer::newConnection, this, [&](platform::LocalConnection *connection) {
            connect(connection, &platform::LocalConnection::disconnected, connection, &QObject::deleteLater);
            connect(connection, &platform::LocalConnection::readyRead, connection, [&, connection] {
                received += connection->readAll();
                if (received.size() < request.size()) return;
                connection->write(reply);
                connection->close();
            });
        });
        QByteArray answer;
        bool wrote = false;
        std::atomic<bool> done = false;
        std::thread client([&] {
            platform::LocalClient channel;
            wrote = channel.connectTo(name, 10000).ok() && channel.write(request, 10000).ok();
            QElapsedTimer clock;
            clock.start();
            while (wrote && channel.isOpen() && clock.elapsed() < 15000) answer += channel.read(1000);
            done = true;
        });
        const bool finished = QTest::qWaitFor([&done] { return done.load(); }, 20000);
        client.join();
        QVERIFY(finished);
        QVERIFY(wrote);
        QCOMPARE(received.size(), request.size());
        QVERIFY(received == request);
        QCOMPARE(answer.size(), reply.size());
        QVERIFY(answer == reply);
    }

#ifndef Q_OS_WIN
    // Listening replaces only a socket left under the name, never another kind of file; a server
    // that ends removes its own socket and not the one that has replaced it.
    void localServerRemovesOnlyItsSocket()
    {
        const QString name = temp.filePath(QStringLiteral("taken"));
        QVERIFY(testfiles::write(name, "keep"));
        QVERIFY(!platform::LocalServer().listen(name).ok());
        QCOMPARE(testfiles::read(name), QByteArray("keep"));
        QVERIFY(QFile::remove(name));

        auto first = std::make_unique<platform::LocalServer>();
        QVERIFY(first->listen(name).ok());
        {
            platform::LocalServer second;
            QVERIFY(second.listen(name).ok());
            first.reset();
            platform::LocalClient client;
            QVERIFY(client.connectTo(name, 1000).ok());
        }
        QVERIFY(!QFileInfo::exists(name));
        QVERIFY(!platform::LocalClient().connectTo(name, 1000).ok());
    }
#endif
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
