#include "armedjob.h"
#include "settingsfile.h"
#include "updaterfixture.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::settingsfile;

// Both programs killed with SIGKILL at random moments while they write: every file they write is
// afterwards its old or its new complete version, never truncated, empty or half-written. Takes a
// few minutes: labelled "long".
class TestKilledWrites : public QObject
{
    Q_OBJECT
    TestHome home;
    QTemporaryDir temp;
    QRandomGenerator random{20261215};
    int kills = 0;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TEMP"), temp.path());
        return env;
    }

    // Starts program, waits a random moment, optionally asks it to end, then kills it.
    void startAndKill(const QString &program, int firstMs, bool askFirst)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, {});
        QVERIFY(process.waitForStarted());
        QThread::usleep(static_cast<unsigned long>(random.bounded(firstMs)) * 1000);
        if (askFirst) {
            ::kill(pid_t(process.processId()), SIGTERM);
            QThread::usleep(static_cast<unsigned long>(random.bounded(40)) * 1000);
        }
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
        ++kills;
    }

    static bool completeXml(const QString &path, int children)
    {
        SettingsDocument doc;
        if (doc.read(path) != SettingsDocument::ReadStatus::Ok) return false;
        return children == 0 || doc.has(children - 1);
    }
    static bool jsonObject(const QByteArray &bytes)
    {
        QJsonParseError error;
        return QJsonDocument::fromJson(bytes, &error).isObject() && error.error == QJsonParseError::NoError;
    }
    // Log lines are appended whole: the file is empty or ends with a line break.
    static bool wholeLines(const QString &path)
    {
        if (!QFile::exists(path)) return true;
        const QByteArray log = testfiles::read(path);
        return log.isEmpty() || log.endsWith("\r\n");
    }

private Q_SLOTS:
    // quorvane: the version file at every start, the settings at close (twice: preferences, then inputs).
    void quorvaneSettingsAndVersionFile()
    {
        const QString quorvane = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvane");
        for (int round = 0; round < 120; ++round) {
            const QString base = home.freshXdg();
            const QString dir = base + QStringLiteral("/.config/quorvane/");
            QDir().mkpath(dir);
            // An old file of three positions: a complete new one has at least the original thirteen
            // (the preferences are written first, the inputs with the newer positions after them).
            const QByteArray old = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<channel><updates>0</updates>"
                                   "<rememberInputs>-1</rememberInputs><warn>0</warn></channel>\n";
            testfiles::write(dir + QStringLiteral("settings.xml"), old);
            if (round % 2)
                testfiles::write(dir + QStringLiteral("quorvane_version.xml"),
                                 "<channel><versionNum>1</versionNum></channel>");
            startAndKill(quorvane, 400, round % 3 != 0);
            const QByteArray now = testfiles::read(dir + QStringLiteral("settings.xml"));
            QVERIFY2(now == old || completeXml(dir + QStringLiteral("settings.xml"), Language + 1), now.constData());
            const QString version = dir + QStringLiteral("quorvane_version.xml");
            if (QFile::exists(version)) QVERIFY2(completeXml(version, 0), testfiles::read(version).constData());
        }
    }

    // fetchwick at start: the skeleton, the copy of the per-user configuration, the migration of the
    // legacy file, and update.log throughout.
    void fetchwickConfigurationAndLog_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("skeleton") << "";
        QTest::newRow("copy of the per-user configuration") << "copy";
        QTest::newRow("migration of the legacy file") << "legacy";
    }
    void fetchwickConfigurationAndLog()
    {
        QFETCH(QString, source);
        const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/fetchwick");
        const QByteArray channels =
            "{\"full_version\": \"1.0\", \"channels\": [{\"cfg_file\": \"http://127.0.0.1:1/c\"}]}";
        for (int round = 0; round < 40; ++round) {
            UpdaterPlace place(home);
            const QString program = place.exeDir + QStringLiteral("/fetchwick");
            if (::link(QFile::encodeName(built).constData(), QFile::encodeName(program).constData()) != 0)
                QVERIFY(QFile::copy(built, program));
            if (source == QLatin1String("copy"))
                testfiles::write(place.configDir() + QStringLiteral("/fetchwick/fetchwick_config.json"), channels);
            if (source == QLatin1String("legacy"))
                testfiles::write(place.exeDir + QStringLiteral("/fetchwick_version.txt"),
                                 "120\nfull_version=1.0\ncfg_file=http://127.0.0.1:1/c\n");
            startAndKill(program, 150, false);
            const QString config = place.dataDir() + QStringLiteral("/fetchwick/fetchwick_config.json");
            if (QFile::exists(config)) {
                const QByteArray bytes = testfiles::read(config);
                if (source.isEmpty()) QCOMPARE(bytes, skeletonFor("fetchwick"));
                else if (source == QLatin1String("copy")) QCOMPARE(bytes, channels);
                else QVERIFY2(jsonObject(bytes), bytes.constData());
            }
            if (source == QLatin1String("legacy"))
                QVERIFY(QFile::exists(place.exeDir + QStringLiteral("/fetchwick_version.txt"))
                        || QFile::exists(place.exeDir + QStringLiteral("/fetchwick_version.txt.bak")));
            QVERIFY(wholeLines(place.dataDir() + QStringLiteral("/fetchwick/update.log")));
        }
    }

    // quorvane handed a new job while one is armed, killed while it replaces it: the kept job is
    // afterwards the old one or the new one, never neither.
    void quorvaneHandOver()
    {
        const QString quorvane = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvane");
        const auto later = [&](const QStringList &arguments) {
            QProcess process;
            process.setProcessEnvironment(environment());
            process.start(quorvane, arguments);
            process.waitForFinished(15000);
            return process.exitCode();
        };
        const auto countdown = [](const char *minutes) {
            return QStringList{QStringLiteral("--action"), QStringLiteral("lock"), QStringLiteral("--in"),
                               QLatin1String(minutes), QStringLiteral("--start")};
        };
        for (int round = 0; round < 60; ++round) {
            const QString dir = home.freshXdg() + QStringLiteral("/.config/quorvane/");
            SettingsDocument doc = SettingsDocument::created();
            doc.setValue(Updates, QStringLiteral("0"));
            testfiles::write(dir + QStringLiteral("settings.xml"), doc.toXml());
            QProcess instance;
            instance.setProcessEnvironment(environment());
            instance.start(quorvane, {});
            QVERIFY(instance.waitForStarted());
            QTRY_COMPARE_WITH_TIMEOUT(later({QStringLiteral("--status")}), 1, 20000);
            QCOMPARE(later(countdown("90")), 0);
            const QDateTime start = QDateTime::currentDateTime();
            QVERIFY(storedArmedJob(dir + QStringLiteral("armed.xml")).job);

            QProcess replacing;
            replacing.setProcessEnvironment(environment());
            replacing.start(quorvane, countdown("120"));
            QThread::usleep(static_cast<unsigned long>(random.bounded(250)) * 1000);
            ::kill(pid_t(instance.processId()), SIGKILL);
            instance.waitForFinished(5000);
            // Where the instance was gone before it was asked, this start took over as the instance.
            if (!replacing.waitForFinished(3000)) {
                replacing.kill();
                replacing.waitForFinished();
            }
            ++kills;

            const StoredJob kept = storedArmedJob(dir + QStringLiteral("armed.xml"));
            QVERIFY2(kept.ok() && kept.job, qPrintable(kept.error));
            const qint64 minutes = (start.secsTo(kept.job->due) + 30) / 60;
            QVERIFY2(minutes == 90 || minutes == 120, qPrintable(kept.job->due.toString()));
        }
    }

    void cleanupTestCase() { QVERIFY2(kills >= 200, qPrintable(QString::number(kills))); }
};

QTEST_MAIN(TestKilledWrites)
#include "tst_killedwrites.moc"
