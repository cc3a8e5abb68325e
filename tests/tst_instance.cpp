#include "settingsfile.h"
#include "testfiles.h"
#include "testhome.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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

    Run run(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program(), arguments);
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

    void startWithSettings(QProcess &instance)
    {
        const QString base = home.freshXdg();
        SettingsDocument doc = SettingsDocument::created();
        doc.setValue(Updates, QStringLiteral("0"));
        testfiles::write(base + QStringLiteral("/.config/quorvane/settings.xml"), doc.toXml());
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/.local/share"));
        instance.setProcessEnvironment(env);
        instance.start(program(), {});
        QVERIFY(instance.waitForStarted());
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
        QVERIFY2(status.out.startsWith(QStringLiteral("status: lock screen after 90 minute(s)\ntime left: 01:")),
                 qPrintable(status.out));

        QCOMPARE(run({QStringLiteral("--cancel")}).exitCode, 0);
        QCOMPARE(run({QStringLiteral("--status")}).exitCode, 1);
        const Run again = run({QStringLiteral("--cancel")});
        QCOMPARE(again.exitCode, 1);
        QCOMPARE(again.out, QStringLiteral("no job is armed\n"));

        // Without options: the running window comes up, and this start opens none of its own.
        QCOMPARE(run({}).exitCode, 0);
        QCOMPARE(instance.state(), QProcess::Running);
    }

    // Two starts at the same moment: one stays, the other hands over to it and ends.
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
