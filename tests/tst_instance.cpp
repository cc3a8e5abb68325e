#include "armedjob.h"
#include "settingsfile.h"
#include "singleinstance.h"
#include "testfiles.h"
#include "testhome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <csignal>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::settingsfile;

// One quorvane per user: a later start hands its command line to the running one and ends with its
// answer; --status and --cancel ask it; a socket left by a killed instance does not block the next.
class TestInstance : public QObject
{
    Q_OBJECT
    TestHome home;
    QTemporaryDir runtime; // the user's private run folder (0700)

    struct Run
    {
        int exitCode = -1;
        QString out, err;
    };

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return env;
    }
    static QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvane"); }
    QString socketPath() const { return runtime.filePath(QStringLiteral("quorvane.instance")); }

    // As this user, or as another (nobody) with that user's environment.
    Run run(const QStringList &arguments, const std::optional<QProcessEnvironment> &otherUser = {},
            const QString &folder = {}) const
    {
        return runIn(otherUser.value_or(environment()), arguments, otherUser.has_value(), folder);
    }

    static Run runIn(const QProcessEnvironment &env, const QStringList &arguments, bool otherUser = false,
                     const QString &folder = {})
    {
        QProcess process;
        process.setProcessEnvironment(env);
        if (!folder.isEmpty()) process.setWorkingDirectory(folder);
        if (otherUser) process.start(QStringLiteral("setpriv"), asNobody() + QStringList{program()} + arguments);
        else process.start(program(), arguments);
        Run result;
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // A running instance with settings of its own (no first-start box, no updater).
    void startInstance(QProcess &instance)
    {
        startWithSettings(instance);
        QTRY_COMPARE_WITH_TIMEOUT(run({QStringLiteral("--status")}).exitCode, 1, 20000);
    }

    void startWithSettings(QProcess &instance, const QString &folder = {},
                           const std::optional<QProcessEnvironment> &givenEnv = {},
                           const std::function<void(const QString &base)> &prepare = {})
    {
        const QString base = home.freshXdg();
        if (prepare) prepare(base);
        SettingsDocument doc = SettingsDocument::created();
        doc.setValue(Updates, QStringLiteral("0"));
        testfiles::write(base + QStringLiteral("/.config/quorvane/settings.xml"), doc.toXml());
        QProcessEnvironment env = givenEnv.value_or(environment());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/.local/share"));
        instance.setProcessEnvironment(env);
        if (!folder.isEmpty()) instance.setWorkingDirectory(folder);
        instance.start(program(), {});
        QVERIFY(instance.waitForStarted());
    }

    static QStringList asNobody()
    {
        return {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    }

    // Another user's folders in dir (given to that user), with settings as startWithSettings writes them.
    static QProcessEnvironment nobodysEnvironment(const QString &dir)
    {
        SettingsDocument doc = SettingsDocument::created();
        doc.setValue(Updates, QStringLiteral("0"));
        testfiles::write(dir + QStringLiteral("/.config/quorvane/settings.xml"), doc.toXml());
        QDir(dir).mkpath(QStringLiteral("run"));
        QFile::setPermissions(dir + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), dir});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir);
        env.insert(QStringLiteral("TMPDIR"), dir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/run"));
        return env;
    }

    static void stop(QProcess &instance)
    {
        instance.terminate();
        if (!instance.waitForFinished(10000)) instance.kill();
        instance.waitForFinished();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(runtime.isValid()); }

    void nothingRuns()
    {
        for (const char *option : {"--status", "--cancel"}) {
            const Run r = run({QLatin1String(option)});
            QCOMPARE(r.exitCode, 3);
            QCOMPARE(r.err, QStringLiteral("quorvane is not running\n"));
        }
    }

    void laterStartsAreAnswered()
    {
        QProcess instance;
        startInstance(instance);
        const auto cleanup = qScopeGuard([&] { stop(instance); });
        QCOMPARE(run({QStringLiteral("--status")}).out, QStringLiteral("status: ready\n"));

        // A job handed over is armed by the instance; the later start ends at once with 0.
        const Run handed = run({QStringLiteral("--action"), QStringLiteral("lock"), QStringLiteral("--in"),
                                QStringLiteral("90"), QStringLiteral("--start")});
        QCOMPARE(handed.exitCode, 0);
        QVERIFY2(handed.out.isEmpty() && handed.err.isEmpty(), qPrintable(handed.out + handed.err));
        QTRY_COMPARE(run({QStringLiteral("--status")}).exitCode, 0);
        const Run status = run({QStringLiteral("--status")});
        QVERIFY2(status.out.startsWith(QStringLiteral("1\tlock screen after 90 minute(s)\ttime left: 01:")),
                 qPrintable(status.out));

        QCOMPARE(run({QStringLiteral("--cancel")}).exitCode, 0);
        QCOMPARE(run({QStringLiteral("--status")}).exitCode, 1);
        const Run again = run({QStringLiteral("--cancel")});
        QCOMPARE(again.exitCode, 1);
        QCOMPARE(again.out, QStringLiteral("no job is armed\n"));

        // A job the instance refuses (its day has passed): the later start prints why and ends with 1.
        const Run refused = run({QStringLiteral("--action"), QStringLiteral("shutdown"), QStringLiteral("--at"),
                                 QStringLiteral("10:00"), QStringLiteral("--date"), QStringLiteral("2020-01-01"),
                                 QStringLiteral("--start")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.out.isEmpty() && refused.err.contains(QStringLiteral("already passed")),
                 qPrintable(refused.err));
        QCOMPARE(run({QStringLiteral("--status")}).exitCode, 1);

        // Without options: the running window comes up, and this start opens none of its own.
        QCOMPARE(run({}).exitCode, 0);
        QCOMPARE(instance.state(), QProcess::Running);
    }

    // Two starts at the same moment: one stays, the other hands over to it and ends.
    // A relative --file names a file in the folder of the start that gave it, not in the instance's
    // (a shared folder where someone else may have planted one of the same name).
    void relativeFileIsTheCallersOwn()
    {
        QTemporaryDir instanceFolder, callerFolder;
        const auto script = [](const QString &folder) {
            const QString path = folder + QStringLiteral("/backup.sh");
            testfiles::write(path, "#!/bin/sh\ntouch '" + QFile::encodeName(folder) + "/ran'\n");
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        script(instanceFolder.path());
        script(callerFolder.path());
        QProcess instance;
        startWithSettings(instance, instanceFolder.path());
        const auto cleanup = qScopeGuard([&] { stop(instance); });
        QTRY_COMPARE_WITH_TIMEOUT(run({QStringLiteral("--status")}).exitCode, 1, 20000);
        // Due this very minute, it runs at the first tick: not in a minute's last seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime().second() < 50, 15000);
        const Run handed = run({QStringLiteral("--action"), QStringLiteral("run"), QStringLiteral("--file"),
                                QStringLiteral("backup.sh"), QStringLiteral("--at"),
                                QTime::currentTime().toString(QStringLiteral("HH:mm")), QStringLiteral("--no-warn"),
                                QStringLiteral("--start")},
                               {}, callerFolder.path());
        QCOMPARE(handed.exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(callerFolder.filePath(QStringLiteral("ran"))), 10000);
        QVERIFY(!QFile::exists(instanceFolder.filePath(QStringLiteral("ran"))));
    }

    void twoAtOnceLeaveOne()
    {
        QProcess first, second;
        startWithSettings(first);
        startWithSettings(second);
        const auto cleanup = qScopeGuard([&] {
            stop(first);
            stop(second);
        });
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning,
                                 20000);
        QProcess &ended = first.state() == QProcess::NotRunning ? first : second;
        QProcess &stays = &ended == &first ? second : first;
        QCOMPARE(ended.exitCode(), 0);
        QCOMPARE(stays.state(), QProcess::Running);
        QTRY_COMPARE_WITH_TIMEOUT(run({QStringLiteral("--status")}).exitCode, 1, 20000);
    }

    // Another user's quorvane is no instance of this user's: its socket, even where this user can
    // reach it (root can), gets no command line, and that user's starts cannot reach this user's.
    void anotherUsersInstanceIsNotAsked()
    {
        if (::geteuid() != 0) QSKIP("running a process as another user needs root");
        QTemporaryDir other(QStringLiteral("/tmp/quorvane-other-XXXXXX"));
        QVERIFY(other.isValid());
        const QProcessEnvironment theirEnvironment = nobodysEnvironment(other.path());
        QProcess theirs;
        theirs.setProcessEnvironment(theirEnvironment);
        theirs.start(QStringLiteral("setpriv"), asNobody() + QStringList{program()});
        QVERIFY(theirs.waitForStarted());
        const auto stopTheirs = qScopeGuard([&] { stop(theirs); });
        // It answers its own user.
        QTRY_COMPARE_WITH_TIMEOUT(run({QStringLiteral("--status")}, theirEnvironment).exitCode, 1, 20000);
        const QString theirSocket = other.filePath(QStringLiteral("run/quorvane.instance"));
        QVERIFY(
            !quorvane::askRunningInstance(theirSocket, {QStringLiteral("quorvane"), QStringLiteral("--status")}, 5000));

        QProcess mine;
        startInstance(mine);
        const auto stopMine = qScopeGuard([&] { stop(mine); });
        QCOMPARE(
            run({QStringLiteral("--action"), QStringLiteral("run"), QStringLiteral("--file"),
                 QStringLiteral("/bin/true"), QStringLiteral("--in"), QStringLiteral("600"), QStringLiteral("--start")})
                .exitCode,
            0);
        QTRY_COMPARE(run({QStringLiteral("--status")}).exitCode, 0);
        QProcessEnvironment pointedAtMine = theirEnvironment;
        pointedAtMine.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QCOMPARE(run({QStringLiteral("--cancel")}, pointedAtMine).exitCode, 3);
        QCOMPARE(run({QStringLiteral("--status")}).exitCode, 0);
    }

    // Wherever the run folder lies or whoever owns it, a second copy never starts unnoticed: a deep
    // folder is used all the same, a folder others can enter is passed over for one in the settings
    // folder (a name in the temporary folder, which another user could make first, is never used), and
    // where no private folder can be had the later start is refused rather than run beside.
    void oddRunFolders_data()
    {
        QTest::addColumn<QString>("runFolder"); // relative to a fresh folder; empty: unset
        QTest::addColumn<QFile::Permissions>("runMode");
        QTest::addColumn<bool>("ownFolderTaken"); // the settings folder's run folder open to others
        QTest::addColumn<bool>("reachable");
        const QFile::Permissions privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions openMode = privateMode | QFile::ReadOther | QFile::ExeOther;
        QTest::newRow("deep run folder") << QStringLiteral("run/") + QString(120, QLatin1Char('d')) << privateMode
                                         << false << true;
        QTest::newRow("run folder open to others") << QStringLiteral("run") << openMode << false << true;
        QTest::newRow("no run folder") << QString() << privateMode << false << true;
        QTest::newRow("no private folder at all") << QString() << privateMode << true << false;
    }

    void oddRunFolders()
    {
        QFETCH(QString, runFolder);
        QFETCH(QFile::Permissions, runMode);
        QFETCH(bool, ownFolderTaken);
        QFETCH(bool, reachable);
        QTemporaryDir scratch;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("TMPDIR"), scratch.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (!runFolder.isEmpty()) {
            const QString run = scratch.filePath(runFolder);
            QVERIFY(QDir().mkpath(run));
            QVERIFY(QFile::setPermissions(run, runMode));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        }
        // What another user could make first in the temporary folder: the name it had before.
        const QString taken = scratch.filePath(QStringLiteral("quorvane-%1").arg(::geteuid()));
        QVERIFY(QDir().mkpath(taken));
        QVERIFY(QFile::setPermissions(taken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                 | QFile::WriteOther | QFile::ExeOther));
        QString own;
        QProcess first;
        startWithSettings(first, {}, env, [&](const QString &base) {
            own = base + QStringLiteral("/.config/quorvane/run");
            if (!ownFolderTaken) return;
            QVERIFY(QDir().mkpath(own));
            QVERIFY(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                   | QFile::WriteOther | QFile::ExeOther));
        });
        const auto cleanup = qScopeGuard([&] { stop(first); });
        env = first.processEnvironment();
        const QString settingsFolder = env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/quorvane");
        if (reachable) {
            QTRY_COMPARE_WITH_TIMEOUT(runIn(env, {QStringLiteral("--status")}).exitCode, 1, 20000);
            const Run second = runIn(env, {});
            QCOMPARE(second.exitCode, 0);
            QVERIFY(runFolder != QStringLiteral("run") || QFile::exists(own + QStringLiteral("/quorvane.instance")));
            QVERIFY(!QFile::exists(taken + QStringLiteral("/quorvane.instance")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsFolder + QStringLiteral("/instance.lock")), 20000);
            const Run status = runIn(env, {QStringLiteral("--status")});
            QCOMPARE(status.exitCode, 3);
            QVERIFY2(status.err.contains(QStringLiteral("no folder only this user can enter")), qPrintable(status.err));
            const Run second = runIn(env, {});
            QCOMPARE(second.exitCode, 1);
            QVERIFY2(second.err.contains(QStringLiteral("quorvane is running already")), qPrintable(second.err));
        }
        QCOMPARE(first.state(), QProcess::Running);
    }

    // A command line the running instance cannot take in one message is refused, not run in a window
    // of its own.
    // Long parameters are handed over and kept whole; beyond what a later start may hand over, the
    // command line is refused rather than cut.
    void longParametersAreKeptWholeOrRefused()
    {
        QProcess instance;
        QString settingsDir;
        startWithSettings(instance, {}, {}, [&settingsDir](const QString &base) {
            settingsDir = base + QStringLiteral("/.config/quorvane/");
        });
        QTRY_COMPARE_WITH_TIMEOUT(run({QStringLiteral("--status")}).exitCode, 1, 20000);
        const auto cleanup = qScopeGuard([&] { stop(instance); });
        const auto runJob = [this](const QString &file, const QString &parameters) {
            return run({QStringLiteral("--action"), QStringLiteral("run"), QStringLiteral("--file"), file,
                        QStringLiteral("--parameters"), parameters, QStringLiteral("--in"), QStringLiteral("5"),
                        QStringLiteral("--start")});
        };
        // (One argument cannot be longer than 128 KiB: two long ones.)
        const QString overlong(100000, QLatin1Char('p'));
        const Run refused = runJob(QLatin1Char('/') + overlong, overlong);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("too long")), qPrintable(refused.err));
        QCOMPARE(run({QStringLiteral("--status")}).exitCode, 1);

        const QString parameters = QString(40000, QLatin1Char('p')) + QStringLiteral(" end");
        QCOMPARE(runJob(QStringLiteral("/bin/true"), parameters).exitCode, 0);
        const StoredJob kept = storedArmedJob(settingsDir + QStringLiteral("armed.xml"));
        QVERIFY2(kept.ok() && kept.job, qPrintable(kept.error));
        QCOMPARE(kept.job->parameters, parameters);
    }

    // Several jobs through later starts: each --add answers with its line, --status lists them (also
    // as JSON), --cancel ID stops that one; a kill loses none, and the next start lists them under
    // their ids.
    void severalJobsFromTheCommandLine()
    {
        QProcess instance;
        startInstance(instance);
        auto cleanup = qScopeGuard([&] { stop(instance); });
        const QList<QStringList> jobs{{"--action", "lock", "--in", "90", "--add"},
                                      {"--action", "shutdown", "--at", "23:30", "--add", "--no-warn"},
                                      {"--action", "hibernate", "--when-quiet", "processor", "--at", "01:00", "--add"}};
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            const Run added = run(jobs.at(i));
            QCOMPARE(added.exitCode, 0);
            QVERIFY2(added.out.startsWith(QString::number(i + 1) + QLatin1Char('\t')), qPrintable(added.out));
        }
        const auto listed = [this] {
            const Run status = run({QStringLiteral("--status")});
            return status.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        const QStringList lines = listed();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("1\tlock screen after 90 minute(s)\ttime left: 01:")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("2\tshutdown at 23:30\t")), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("3\thibernate when the computer is quiet")),
                 qPrintable(lines.at(2)));
        QVERIFY2(lines.at(2).contains(QStringLiteral(", at 01:00 at the latest\t")), qPrintable(lines.at(2)));

        const Run json = run({QStringLiteral("--status"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        const QJsonArray listedJobs =
            QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("jobs")).toArray();
        QCOMPARE(listedJobs.size(), 3);
        QCOMPARE(listedJobs.at(1).toObject().value(QStringLiteral("id")).toInt(), 2);
        QCOMPARE(listedJobs.at(1).toObject().value(QStringLiteral("action")).toString(), QStringLiteral("shutdown"));
        const int secondsLeft = listedJobs.at(0).toObject().value(QStringLiteral("secondsLeft")).toInt();
        QVERIFY2(secondsLeft > 89 * 60 && secondsLeft <= 90 * 60, qPrintable(QString::number(secondsLeft)));
        QVERIFY(listedJobs.at(2).toObject().contains(QStringLiteral("latest")));

        QCOMPARE(run({QStringLiteral("--cancel"), QStringLiteral("2")}).exitCode, 0);
        const Run gone = run({QStringLiteral("--cancel"), QStringLiteral("2")});
        QCOMPARE(gone.exitCode, 1);
        QCOMPARE(gone.out, QStringLiteral("no job has the id 2\n"));
        QCOMPARE(listed().size(), 2);

        const QProcessEnvironment env = instance.processEnvironment();
        ::kill(pid_t(instance.processId()), SIGKILL);
        instance.waitForFinished();
        cleanup.dismiss();
        QProcess next;
        next.setProcessEnvironment(env);
        next.start(program(), {});
        QVERIFY(next.waitForStarted());
        const auto stopNext = qScopeGuard([&] { stop(next); });
        QTRY_COMPARE_WITH_TIMEOUT(run({QStringLiteral("--status")}).exitCode, 0, 20000);
        const QStringList again = listed();
        QCOMPARE(again.size(), 2);
        QVERIFY2(again.at(0).startsWith(QStringLiteral("1\tlock screen")), qPrintable(again.at(0)));
        QVERIFY2(again.at(1).startsWith(QStringLiteral("3\thibernate")), qPrintable(again.at(1)));
        QCOMPARE(run({QStringLiteral("--cancel")}).exitCode, 0);
        QCOMPARE(run({QStringLiteral("--status")}).exitCode, 1);
    }

    // A killed instance leaves its socket behind; the next start takes it over.
    void staleSocketIsTakenOver()
    {
        QProcess killed;
        startInstance(killed);
        ::kill(pid_t(killed.processId()), SIGKILL);
        killed.waitForFinished();
        QVERIFY(QFile::exists(socketPath()));
        QCOMPARE(run({QStringLiteral("--status")}).exitCode, 3);

        QProcess next;
        startInstance(next);
        const auto cleanup = qScopeGuard([&] { stop(next); });
        QCOMPARE(run({QStringLiteral("--status")}).exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
