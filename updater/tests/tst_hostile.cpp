#include "fetched.h"
#include "unit1.h"
#include "updatetestbase.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/time.h>
#endif

// fetchwick against a hostile server and a shared temporary folder: real curl and gpgv (on Windows
// under wine our curl stand-in and Authenticode), server on 127.0.0.1.
class TestHostile : public UpdateTestBase
{
    Q_OBJECT

    // What one pass of the window showed: its boxes, how many had been shown when it asked to end,
    // and the run's private folder.
    struct WindowRun
    {
        QStringList boxes;
        int boxesAtEnd = -1;
        QString runDir;
    };

    // Opens the window, waits for the offer, presses download and waits until it asks to end.
    void runWindow(WindowRun &run, const std::function<void(TMainForm &)> &offered = {})
    {
        TMainForm::setMessageBox([&run](QWidget *, const QString &text) { run.boxes << text; });
        {
            TMainForm form([&run] {
                if (run.boxesAtEnd < 0) run.boxesAtEnd = int(run.boxes.size());
            });
            QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 20000);
            if (offered) offered(form);
            form.Download_Btn->click();
            QTRY_VERIFY_WITH_TIMEOUT(run.boxesAtEnd >= 0, 20000);
            run.runDir = form.UpdateManager->RunDirectory();
        }
        TMainForm::setMessageBox({});
    }

    static void plant(const QString &path, const QString &kind, const QString &victim)
    {
        QFile::remove(path);
        if (kind == QLatin1String("link")) QVERIFY(QFile::link(victim, path));
        else testfiles::write(path, "#!/bin/sh\ntouch '" + victim.toUtf8() + ".ran'\n");
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(makeKey()); }
    void cleanupTestCase() { key.reset(); }

    // Whatever lies in the temporary folder under the names of a run's files is never followed,
    // overwritten or run: the run works in a private folder of its own.
    void plantedFilesAreNeverTouched_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char *name : {"remote_config_0.json", "setup-p.sh", "setup-p.sh.sig"}) {
            QTest::addRow("link at %s", name) << name << "link";
            QTest::addRow("file at %s", name) << name << "file";
        }
    }
    void plantedFilesAreNeverTouched()
    {
#ifdef Q_OS_WIN
        QSKIP("needs an installer Windows trusts: an Authenticode certificate the wine prefix lacks");
#endif
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString marker = publishInstaller(QStringLiteral("setup-p.sh"));
        QFile::remove(marker);
        publishChannel(QStringLiteral("/planted.json"), "1.3.0.0", QStringLiteral("setup-p.sh"));
        Setup s(*this, "[" + channel(QStringLiteral("/planted.json")) + "]");
        const QString victim = temp.filePath(QStringLiteral("victim"));
        testfiles::write(victim, "victim");
        const QString planted = temp.filePath(name);
        plant(planted, kind, victim);
        const QByteArray plantedBytes = testfiles::read(planted);

        WindowRun run;
        runWindow(run);
        QVERIFY(run.boxes.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
        QCOMPARE(QString::fromUtf8(testfiles::read(marker)).trimmed() + QLatin1Char('/'), run.runDir);
        QCOMPARE(testfiles::read(victim), QByteArray("victim"));
        QVERIFY(!QFile::exists(victim + QStringLiteral(".ran")));
        QCOMPARE(testfiles::read(planted), plantedBytes);
        const QFileInfo dir(run.runDir);
        QCOMPARE(dir.permissions()
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther | QFile::WriteGroup
                        | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(dir.exists()); // an installer was started from it: it stays
    }

    // With TEMP and TMP unset nothing lands in the current directory (quorvane starts fetchwick in its
    // program folder), whatever name the server gives the installer; a refused installer is gone and
    // the run's folder with it.
    void programFolderNeverReceivesDownloads_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("the program's own name") << "quorvane";
        QTest::newRow("the keyring") << "fetchwick_keyring.gpg";
        QTest::newRow("standard output") << "-";
    }
    void programFolderNeverReceivesDownloads()
    {
        QFETCH(QString, fileName);
        publishInstaller(QStringLiteral("payload"), false, "#!/bin/sh\necho payload\n");
        server.set(QStringLiteral("/own.json"), "{\"full_version\": \"1.3.0.0\", \"download_link\": \""
                                                    + server.url(QStringLiteral("/payload")).toUtf8()
                                                    + "\", \"file_name\": \"" + fileName.toUtf8() + "\"}");
        Setup s(*this, "[" + channel(QStringLiteral("/own.json")) + "]");
        testfiles::write(s.place.exeDir + QStringLiteral("/quorvane"), "the program");
        const QDir programDir(s.place.exeDir);
        const QStringList before = programDir.entryList(QDir::Files);
        const QByteArray keyring = testfiles::read(s.place.exeDir + QStringLiteral("/fetchwick_keyring.gpg"));
        const QString tmpdir = temp.filePath(QStringLiteral("tmpdir-") + QString::number(QTest::currentDataTag()[0]));
        QDir().mkpath(tmpdir);
        qunsetenv("TEMP");
        qunsetenv("TMP");
        qputenv("TMPDIR", QFile::encodeName(tmpdir));
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(s.place.exeDir);

        WindowRun run;
        runWindow(run);
        QDir::setCurrent(cwd);
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY2(run.boxes.first().contains(unsignedReason()), qPrintable(run.boxes.first()));
        QVERIFY(run.runDir.startsWith(tmpdir + QStringLiteral("/fetchwick-")));
        QCOMPARE(programDir.entryList(QDir::Files), before);
        QCOMPARE(testfiles::read(s.place.exeDir + QStringLiteral("/quorvane")), QByteArray("the program"));
        QCOMPARE(testfiles::read(s.place.exeDir + QStringLiteral("/fetchwick_keyring.gpg")), keyring);
        QVERIFY(!s.place.log().join(QLatin1Char('\n')).contains(QStringLiteral("echo payload")));
        QVERIFY(!QFileInfo::exists(run.runDir)); // nothing started: the folder went with the window
    }

    // Two runs at once each keep their own remote configuration and find their own update.
    void concurrentRunsSeeTheirOwnUpdate()
    {
        server.set(QStringLiteral("/a.json"), HttpServer::Answer{200, "{\"full_version\": \"1.3\"}", {}, 400});
        server.set(QStringLiteral("/b.json"), HttpServer::Answer{200, "{\"full_version\": \"1.4\"}", {}, 200});
        Setup a(*this, "[" + channel(QStringLiteral("/a.json")) + "]");
        TUpdateManager first;
        Setup b(*this, "[" + channel(QStringLiteral("/b.json")) + "]");
        TUpdateManager second;
        Recorder r1(first), r2(second);
        first.CheckForUpdates();
        second.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r1.versions, QStringList{QStringLiteral("1.3")}, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(r2.versions, QStringList{QStringLiteral("1.4")}, 20000);
        QVERIFY(first.RunDirectory() != second.RunDirectory());
    }

    // Transfers stay on http(s), and no JSON file larger than the limit is read.
    void transfersStayOnHttpAndJsonIsCapped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("logged");
        // clang-format off
        QTest::newRow("redirect to ftp") << "/to-ftp" << "[Manager] Remote config download failed: curl exit code 1 ";
        QTest::newRow("remote file over 1 MiB") << "/huge" << "[Manager] Remote config download failed: curl exit code 63 ";
        // clang-format on
    }
    void transfersStayOnHttpAndJsonIsCapped()
    {
        server.set(QStringLiteral("/to-ftp"), HttpServer::Answer{302, {}, "ftp://127.0.0.1:1/x.json", 0});
        server.set(QStringLiteral("/huge"), "{\"full_version\": \"9\", \"pad\": \"" + QByteArray(1100000, 'x') + "\"}");
        Setup s(*this, "[" + channel(FETCHED(QString, path)) + "]");
        TUpdateManager m;
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.states, (QList<TUpdateState>{usChecking, usIdle}), 20000);
        const QString logged = FETCHED(QString, logged);
        const QStringList log = s.place.log();
        QVERIFY2(std::any_of(log.cbegin(), log.cend(), [&](const QString &line) { return line.startsWith(logged); }),
                 qPrintable(log.join(QLatin1Char('\n'))));
    }
    void oversizedLocalJsonIsRefusedUnread()
    {
        Setup s(*this, "[]");
        const QString big = temp.filePath(QStringLiteral("big.json"));
        testfiles::write(big, "{\"pad\": \"" + QByteArray(TUpdateManager::kMaxJsonFileSize, 'x') + "\"}");
        TUpdateManager m;
        QVERIFY(!TUpdateManager::LoadJSONFile(big));
        QVERIFY(
            s.place.log().contains(QStringLiteral("[Manager] JSON file refused, larger than 1048576 bytes: ") + big));
    }

    // Markup and placeholders in what a server or a configuration says appear as they are.
    void serverTextIsShownLiterally()
    {
        const QByteArray remote = "9.0 <font color=red size=6>URGENT</font><br><a href=http://x>link</a> %1 %s";
        server.set(QStringLiteral("/markup.json"), "{\"full_version\": \"" + remote + "\"}");
        Setup s(*this, "[" + channel(QStringLiteral("/markup.json")) + "]", {}, QStringLiteral("fetchwick"),
                "0.9%1%0s");
        TMainForm form([] {});
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 20000);
        const QString version = QString::fromUtf8(remote);
        QCOMPARE(form.Info_Lbl->text(), QStringLiteral("new version ") + version + QStringLiteral(" is available!"));
        QCOMPARE(form.Status_Lbl->text(), QStringLiteral("current: 0.9%1%0s \u2192 new: ") + version);
        QCOMPARE(form.Info_Lbl->textFormat(), Qt::PlainText);
        QCOMPARE(form.Status_Lbl->textFormat(), Qt::PlainText);
        const QStringList log = s.place.log();
        QVERIFY(log.contains(QStringLiteral("[Manager] Local version: 0.9%1%0s (0)")));
        QVERIFY(log.contains(QStringLiteral("[Manager] Checking channel 0: ")
                             + server.url(QStringLiteral("/markup.json"))));
    }

    // A validly signed installer that cannot be started: its box is shown before the program ends.
    void unstartableSignedInstallerIsReported()
    {
#ifdef Q_OS_WIN
        QSKIP("needs an installer Windows trusts: an Authenticode certificate the wine prefix lacks");
#endif
        publishInstaller(QStringLiteral("noexec.bin"), true, "not a program\n");
        publishChannel(QStringLiteral("/noexec.json"), "1.3.0.0", QStringLiteral("noexec.bin"));
        Setup s(*this, "[" + channel(QStringLiteral("/noexec.json")) + "]");
        WindowRun run;
        runWindow(run);
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY2(run.boxes.first().startsWith(QStringLiteral("error no 01: Installation failed: ")),
                 qPrintable(run.boxes.first()));
        QCOMPARE(run.boxesAtEnd, 1);
        QVERIFY(!QFileInfo::exists(run.runDir + QStringLiteral("noexec.bin")));
    }

    // Run folders of this user older than a day are removed at the next run; anything else stays.
    void staleRunFoldersAreRemoved()
    {
        const QString base = temp.filePath(QStringLiteral("stale"));
        QDir().mkpath(base);
        qputenv("TEMP", QFile::encodeName(base));
        // Last written that many seconds ago (a link itself, not what it leads to).
        const auto age = [](const QString &path, int seconds) {
#ifdef Q_OS_WIN
            const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                         FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            QVERIFY(h != INVALID_HANDLE_VALUE);
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            ULARGE_INTEGER t{{ now.dwLowDateTime, now.dwHighDateTime }};
            t.QuadPart -= ULONGLONG(seconds) * 10000000; // 100 ns steps
            const FILETIME then{t.LowPart, t.HighPart};
            QVERIFY(SetFileTime(h, nullptr, &then, &then));
            CloseHandle(h);
#else
            struct timeval times[2];
            gettimeofday(&times[0], nullptr);
            times[0].tv_sec -= seconds;
            times[1] = times[0];
            QCOMPARE(::lutimes(QFile::encodeName(path).constData(), times), 0);
#endif
        };
        const QString old = base + QStringLiteral("/fetchwick-Old123");
        const QString fresh = base + QStringLiteral("/fetchwick-New123");
        const QString other = base + QStringLiteral("/other-Old123");
        const QString link = base + QStringLiteral("/fetchwick-Lnk123");
        const QString target = temp.filePath(QStringLiteral("kept"));
        for (const QString &dir : {old, fresh, other, target}) QDir().mkpath(dir);
        QStringList aged{old, other, target}, kept{fresh, other, target};
#ifndef Q_OS_WIN // (Qt makes shortcut files on Windows, not links)
        QVERIFY(QFile::link(target, link));
        aged << link;
        kept << link;
#endif
        testfiles::write(old + QStringLiteral("/setup.sh"), "x");
        for (const QString &p : aged) age(p, 2 * 24 * 3600);
        Setup s(*this, "[]");
        qputenv("TEMP", QFile::encodeName(base));
        TUpdateManager m;
        const QString mine = m.RunDirectory();
        QVERIFY(!QFileInfo::exists(old));
        for (const QString &path : kept) QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        m.EndRun();
        QVERIFY(!QFileInfo::exists(mine));
    }
};

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
