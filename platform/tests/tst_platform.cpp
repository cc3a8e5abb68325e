#include "appdirs.h"
#include "atomicfile.h"
#include "fetched.h"
#include "processkill.h"
#include "shellwords.h"
#include "tempdir.h"
#include "termination.h"
#include "testfiles.h"
#include "testhome.h"
#include "textfill.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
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
        platform::killProcessesByImageName(QStringLiteral("qv sleeper") + exe);
        platform::killProcessesByImageName(QStringLiteral("nothing-runs-under-this-name") + exe);
        QCOMPARE(running.state(), QProcess::Running);
        platform::killProcessesByImageName(QStringLiteral("qv sleeper&1") + exe);
        QVERIFY(running.waitForFinished(5000)); // long before its minute is up
#ifndef Q_OS_WIN
        QCOMPARE(running.exitStatus(), QProcess::CrashExit);
#endif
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
        platform::killProcessesByImageName(name);
        QVERIFY(running.waitForFinished(5000));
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

    // Windows' known folders are what its environment names too.
    void knownFolders()
    {
#ifndef Q_OS_WIN
        QSKIP("Linux names the folders through XDG variables: xdgFolders covers it");
#else
        platform::setAppDataDirsForTesting({}, {}); // the system's own, not the test's
        QCOMPARE(platform::localAppDataDir(), QDir::cleanPath(qEnvironmentVariable("LOCALAPPDATA")));
        QCOMPARE(platform::commonAppDataDir(), QDir::cleanPath(qEnvironmentVariable("ALLUSERSPROFILE")));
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
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
