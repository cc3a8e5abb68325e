#include "fetched.h"
#include "textfit.h"
#include "unit1.h"
#include "updatetestbase.h"

#include "updatelog.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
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
    void runWindow(const UpdaterPlace &place, WindowRun &run, const std::function<void(TMainForm &)> &offered = {})
    {
        UpdaterServices services = place.services();
        services.messageBox = [&run](const QString &text) { run.boxes << text; };
        services.endApplication = [&run] {
            if (run.boxesAtEnd < 0) run.boxesAtEnd = int(run.boxes.size());
        };
        {
            TMainForm form(std::move(services));
            QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 20000);
            if (offered) offered(form);
            form.Download_Btn->click();
            QTRY_VERIFY_WITH_TIMEOUT(run.boxesAtEnd >= 0, 20000);
            run.runDir = form.UpdateManager->RunDirectory().path;
        }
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
        runWindow(s.place, run);
        QVERIFY(run.boxes.isEmpty());
        // The installer makes its marker, then writes it: the folder is there once the line is.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(testfiles::read(marker)).trimmed() + QLatin1Char('/'), run.runDir,
                                  10000);
        QCOMPARE(testfiles::read(victim), QByteArray("victim"));
        QVERIFY(!QFile::exists(victim + QStringLiteral(".ran")));
        QCOMPARE(testfiles::read(planted), plantedBytes);
        const QFileInfo dir(run.runDir);
#ifndef Q_OS_WIN // (there a folder's access is its ACL, which Qt's permission bits do not show)
        QCOMPARE(dir.permissions()
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther | QFile::WriteGroup
                        | QFile::WriteOther),
                 QFile::Permissions());
#endif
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
        publishSignedChannel(QStringLiteral("/own.json"),
                             "{\"full_version\": \"1.3.0.0\", \"download_link\": \""
                                 + server.url(QStringLiteral("/payload")).toUtf8() + "\", \"file_name\": \""
                                 + fileName.toUtf8() + "\"}",
                             testfiles::read(temp.filePath(QStringLiteral("source-payload"))));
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
        runWindow(s.place, run);
        QDir::setCurrent(cwd);
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY2(s.place.refusals().contains(unsignedReason()), qPrintable(s.place.refusals()));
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
        TUpdateManager first(a.place.services());
        Setup b(*this, "[" + channel(QStringLiteral("/b.json")) + "]");
        TUpdateManager second(b.place.services());
        Recorder r1(first), r2(second);
        first.CheckForUpdates();
        second.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r1.versions, QStringList{QStringLiteral("1.3")}, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(r2.versions, QStringList{QStringLiteral("1.4")}, 20000);
        QVERIFY(first.RunDirectory().path != second.RunDirectory().path);
    }

    // Transfers stay on http(s), and no JSON file larger than the limit is read.
    void transfersStayOnHttpAndJsonIsCapped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("logged");
        // clang-format off
        QTest::newRow("redirect to ftp") << "/to-ftp" << "[Manager] Remote config download failed: curl exit code 1 ";
        QTest::newRow("remote file over 1 MiB") << "/huge" << "[Manager] Remote config download failed: curl exit code 63 ";
        QTest::newRow("over 1 MiB, size not announced") << "/streamed" << "[Manager] Remote config download failed: transfer stopped: ";
        // clang-format on
    }
    void transfersStayOnHttpAndJsonIsCapped()
    {
        server.set(QStringLiteral("/to-ftp"), HttpServer::Answer{302, {}, "ftp://127.0.0.1:1/x.json", 0});
        server.set(QStringLiteral("/huge"), "{\"full_version\": \"9\", \"pad\": \"" + QByteArray(1100000, 'x') + "\"}");
        server.set(QStringLiteral("/streamed"),
                   HttpServer::Answer{
                       200, "{\"pad\": \"" + QByteArray(qsizetype{40} * 1024 * 1024, 'x') + "\"}", {}, 0, false});
        Setup s(*this, "[" + channel(FETCHED(QString, path)) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.states, (QList<TUpdateState>{usChecking, usIdle}), 20000);
        QVERIFY(!QFileInfo::exists(m.GetRemoteConfigPath(0)));
        const QString logged = FETCHED(QString, logged);
        const QStringList log = s.place.log();
        QVERIFY2(std::any_of(log.cbegin(), log.cend(), [&](const QString &line) { return line.startsWith(logged); }),
                 qPrintable(log.join(QLatin1Char('\n'))));
    }
    // A signature past its cap, announced or streamed without end, counts as none: it is cut off
    // at the cap, whether it comes in the channel's own curl run or one of its own.
    void oversizedSignatureIsNone_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("announced") << true;
        QTest::newRow("streamed") << false;
    }
    void oversizedSignatureIsNone()
    {
        const QString path = QStringLiteral("/big-sig.json");
        publishSignedChannel(path, "{\"full_version\": \"1.3.0.0\"}");
        HttpServer::Answer big{200, QByteArray(qsizetype{100} * 1000, 's'), {}, 0, FETCHED(bool, announced)};
        // Far beyond the cap either way; under wine this process's server hands all of it to the socket
        // of the ended curl stand-in, which takes the other tests' time: there a little beyond.
#ifdef Q_OS_WIN
        if (!FETCHED(bool, announced)) big.streamBytes = qint64{2} * 1024 * 1024;
#else
        if (!FETCHED(bool, announced)) big.streamBytes = qint64{64} * 1024 * 1024;
#endif
        server.set(path + QStringLiteral(".sig"), big);
        Setup s(*this, "[" + channel(path) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(m.State != usChecking, 20000);
        QVERIFY(!m.CanInstallOffer());
        const QString log = s.place.log().join(QLatin1Char('\n'));
        // Cut by fetchwick's own count, or by curl where the length was announced (its exit code 63).
        QVERIFY2(log.contains(QStringLiteral(" more than ")) || log.contains(QStringLiteral("curl exit code 63 ")),
                 qPrintable(log));
#ifndef Q_OS_WIN // (under wine the server hands the rest to the socket of our ended curl stand-in)
        QVERIFY2(server.streamed() < qint64{16} * 1024 * 1024, qPrintable(QString::number(server.streamed())));
#endif
    }

    void oversizedLocalJsonIsRefusedUnread()
    {
        Setup s(*this, "[]");
        const QString big = temp.filePath(QStringLiteral("big.json"));
        testfiles::write(big, "{\"pad\": \"" + QByteArray(TUpdateManager::kMaxJsonFileSize, 'x') + "\"}");
        TUpdateManager m(s.place.services());
        QVERIFY(!TUpdateManager::LoadJSONFile(big));
        QVERIFY(
            s.place.log().contains(QStringLiteral("[Manager] JSON file refused, larger than 1048576 bytes: ") + big));
    }

    // Markup and placeholders in what a server or a configuration says appear as they are.
    void serverTextIsShownLiterally()
    {
        const QByteArray remote = "9.0 <font color=red size=6>URGENT</font><br><a href=http://x>link</a> %1 %s";
        publishSignedChannel(QStringLiteral("/markup.json"), "{\"full_version\": \"" + remote + "\"}");
        Setup s(*this, "[" + channel(QStringLiteral("/markup.json")) + "]", {}, QStringLiteral("fetchwick"),
                "0.9%1%0s");
        TMainForm form(s.place.services());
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

    // The installer runner's events: nothing before a refusal; OnStart right before the start, so a
    // start that fails is OnStart and then OnComplete (false); any end of a started one is success.
    void installerEventsComeInOrder_data()
    {
        QTest::addColumn<QString>("file");   // missing, unsigned, unstartable or exits 3
        QTest::addColumn<QString>("events"); // what was raised, in order
        QTest::newRow("missing") << "missing"
                                 << "complete false Installer not found: ";
        QTest::newRow("unsigned") << "unsigned"
                                  << "complete false Installer ";
        QTest::newRow("signed, cannot start") << "unstartable"
                                              << "start|complete false ";
        QTest::newRow("signed, exits with 3") << "exits 3"
                                              << "start|complete true ";
    }
    void installerEventsComeInOrder()
    {
        const QString file = FETCHED(QString, file);
#ifdef Q_OS_WIN
        if (file == QLatin1String("unstartable"))
            QSKIP("Authenticode signs programs only: no validly signed file that Windows cannot start can be made");
#endif
        static int cases = 0;
        const QString name = QStringLiteral("order-%1.bin").arg(++cases);
        const QByteArray script = file == QLatin1String("unstartable") ? "not a program\n" : "#!/bin/sh\nexit 3\n";
        publishInstaller(name, file != QLatin1String("unsigned"), script);
        const QString path = temp.filePath(QStringLiteral("source-") + name); // signed beside it, or not
        if (file == QLatin1String("missing")) QVERIFY(QFile::remove(path));
        Setup s(*this, "[]");
        TInstaller installer;
        installer.Trust.keyring = s.place.exeDir + QStringLiteral("/fetchwick_keyring.gpg");
#ifdef Q_OS_WIN
        installer.Trust.certificateSha256 << QString::fromLatin1(ChannelSigner::pin());
#endif
        QStringList events;
        installer.OnStart = [&events](TInstaller *) { events << QStringLiteral("start"); };
        installer.OnComplete = [&events](TInstaller *, bool ok, const QString &message) {
            events << QStringLiteral("complete %1 %2").arg(ok ? "true" : "false", message);
        };
        installer.Install(path, temp.path());
        const QString expected = FETCHED(QString, events);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), int(expected.count(QLatin1Char('|')) + 1), 20000);
        const QStringList wanted = expected.split(QLatin1Char('|'));
        for (qsizetype i = 0; i < wanted.size(); ++i)
            QVERIFY2(events.at(i).startsWith(wanted.at(i)), qPrintable(events.join(QLatin1Char('|'))));
    }

#ifndef Q_OS_WIN
    // Between the check and the start (the five seconds a program is given to end) another process of
    // the user rewrites the installer in place, the same file under the same name: what starts is
    // still exactly what was checked.
    void installerRewrittenInPlaceRunsAsChecked()
    {
        const QString marker = temp.filePath(QStringLiteral("in-place.mark"));
        qputenv("QUORVANE_TEST_MARK", QFile::encodeName(marker));
        publishInstaller(QStringLiteral("in-place.sh"), true, "#!/bin/sh\necho CHECKED > \"$QUORVANE_TEST_MARK\"\n");
        const QString path = temp.filePath(QStringLiteral("source-in-place.sh"));
        Setup s(*this, "[]");
        TInstaller installer;
        installer.Trust.keyring = s.place.exeDir + QStringLiteral("/fetchwick_keyring.gpg");
        std::optional<platform::Result> verdict;
        installer.Verify(path, [&verdict](const platform::Result &r) { verdict = r; });
        QTRY_VERIFY_WITH_TIMEOUT(verdict, 20000);
        QVERIFY2(verdict->ok(), qPrintable(verdict->error));
        QFile rewrite(path);
        QVERIFY(rewrite.open(QIODevice::ReadWrite)); // no truncation: the same inode, the same size
        QVERIFY(rewrite.write("#!/bin/sh\necho SWAPPED > \"$QUORVANE_TEST_MARK\"\n") > 0);
        rewrite.close();
        std::optional<bool> completed;
        installer.OnComplete = [&completed](TInstaller *, bool ok, const QString &) { completed = ok; };
        installer.Install(path, temp.path());
        QTRY_VERIFY_WITH_TIMEOUT(completed, 20000);
        QVERIFY(*completed);
        QCOMPARE(testfiles::read(marker), QByteArray("CHECKED\n"));
    }
#endif

    // A validly signed installer that cannot be started: its box is shown before the program ends.
    void unstartableSignedInstallerIsReported()
    {
#ifdef Q_OS_WIN
        QSKIP("Authenticode signs programs only: no validly signed file that Windows cannot start can be made");
#endif
        publishInstaller(QStringLiteral("noexec.bin"), true, "not a program\n");
        publishChannel(QStringLiteral("/noexec.json"), "1.3.0.0", QStringLiteral("noexec.bin"));
        Setup s(*this, "[" + channel(QStringLiteral("/noexec.json")) + "]");
        WindowRun run;
        runWindow(s.place, run);
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY2(run.boxes.first().startsWith(QStringLiteral("error no 01: Installation failed: ")),
                 qPrintable(run.boxes.first()));
        QCOMPARE(run.boxesAtEnd, 1);
        QVERIFY(!QFileInfo::exists(run.runDir + QStringLiteral("noexec.bin")));
    }

    // A run whose window stays open for days keeps its folder, however many runs start meanwhile; a
    // folder re-created under its name (in a shared temporary folder, by anyone) is refused before
    // anything is fetched into it.
    void liveRunFolderIsKeptAndAReplacementRefused()
    {
        publishInstaller(QStringLiteral("setup-live.sh"));
        publishChannel(QStringLiteral("/live.json"), "1.3.0.0", QStringLiteral("setup-live.sh"));
        Setup s(*this, "[" + channel(QStringLiteral("/live.json")) + "]");
        TUpdateManager first(s.place.services());
        Recorder r(first);
        first.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.versions, QStringList{QStringLiteral("1.3.0.0")}, 20000);
        const QString dir = first.RunDirectory().path;
        QVERIFY(testfiles::age(dir, 2 * 24 * 3600));
        {
            TUpdateManager next(s.place.services()); // quorvane starts one at each of its starts
            QVERIFY(next.RunDirectory().path != dir);
        }
        QVERIFY(QFileInfo::exists(dir));
        QVERIFY(first.CheckRunDirectory().ok());
#ifdef Q_OS_WIN
        QDir(dir).removeRecursively();
        QVERIFY2(first.CheckRunDirectory().ok(), "Windows refuses to remove a held folder");
#else
        const QString victim = temp.filePath(QStringLiteral("live-victim"));
        testfiles::write(victim, "victim");
        QVERIFY(QDir(dir).removeRecursively());
        QVERIFY(QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(victim, dir + QStringLiteral("setup-live.sh")));
        const qsizetype requests = server.requests().size();
        first.StartDownload();
        QCOMPARE(r.errors.size(), 1);
        QVERIFY2(r.errors.first().contains(QStringLiteral("was replaced by another one")),
                 qPrintable(r.errors.first()));
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(testfiles::read(victim), QByteArray("victim"));
        QCOMPARE(QFileInfo(victim).permissions() & QFile::ExeOwner, QFile::Permissions());
        first.EndRun();
        QVERIFY(QFileInfo::exists(dir)); // not the run's own: left alone
        QDir(dir).removeRecursively();
#endif
    }

    // Which program is ended before the installer starts is the local configuration's choice: a
    // channel naming another one is not followed.
    void channelCannotChooseWhatIsEnded_data()
    {
        QTest::addColumn<bool>("localNamesIt");
        QTest::newRow("only the channel names it") << false;
        QTest::newRow("the local configuration names it too") << true;
    }
    void channelCannotChooseWhatIsEnded()
    {
        Victim victim(temp);
        QVERIFY(victim.running());
        const QString name = victim.name;
        publishInstaller(QStringLiteral("setup-k.sh"), true, "#!/bin/sh\n");
        publishSignedChannel(QStringLiteral("/kill.json"),
                             "{\"full_version\": \"1.3.0.0\", \"taskkill\": \"" + name.toUtf8()
                                 + "\", \"download_link\": \"" + server.url(QStringLiteral("/setup-k.sh")).toUtf8()
                                 + "\"}",
                             testfiles::read(temp.filePath(QStringLiteral("source-setup-k.sh"))));
        const bool localNamesIt = FETCHED(bool, localNamesIt);
        Setup s(*this, "[" + channel(QStringLiteral("/kill.json")) + "]", {}, QStringLiteral("fetchwick"), "1.2.0.0",
                localNamesIt ? name.toUtf8() : QByteArray("quorvane-not-running"));
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.versions.size(), 1, 20000);
        m.StartDownload();
        QTRY_VERIFY_WITH_TIMEOUT(r.states.contains(usInstalled), 20000);
        QVERIFY(r.errors.isEmpty());
        QCOMPARE(victim.running(), !localNamesIt);
        const QStringList log = s.place.log();
        QCOMPARE(log.contains(QStringLiteral("[Manager] Remote taskkill ignored (%1), the local one applies: "
                                             "quorvane-not-running")
                                  .arg(name)),
                 !localNamesIt);
    }

    // The program being updated is stopped only once its installer has passed every check: a refused
    // installer leaves it running and is deleted, with the reason in the error.
    void nothingIsStoppedBeforeTheInstallerIsKnownGood_data()
    {
        QTest::addColumn<QString>("installer"); // signed, unsigned or other key
        QTest::addColumn<QByteArray>("stated"); // the channel's size and sha256 fields
        QTest::addColumn<QString>("refusal");   // empty: accepted, the program stopped
        const QByteArray script = installerBytes(true, "#!/bin/sh\n");
        const QByteArray size = QByteArray::number(script.size());
        const QByteArray sha = QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex();
        const QString good = QStringLiteral("signed");
        QTest::newRow("good, size and hash stated")
            << good << ", \"size\": " + size + ", \"sha256\": \"" + sha.toUpper() + "\"" << QString();
        QTest::newRow("good, the rule's fields added") << good << QByteArray() << QString();
        QTest::newRow("another file's hash") << good << ", \"sha256\": \"" + QByteArray(64, 'a') + "\""
                                             << QString::fromLatin1("its SHA-256 is " + sha + ", the channel");
        QTest::newRow("shorter than stated")
            << good << ", \"size\": " + QByteArray::number(script.size() + 1)
            << QStringLiteral("it is %1 bytes, the channel states %2").arg(script.size()).arg(script.size() + 1);
        QTest::newRow("longer than stated")
            << good << QByteArrayLiteral(", \"size\": 4") << QStringLiteral("Download failed: ");
        QTest::newRow("unsigned") << QStringLiteral("unsigned") << QByteArray() << unsignedReason();
        QTest::newRow("signed by another publisher")
            << QStringLiteral("other key") << QByteArray() << otherPublisherReason();
    }
    void nothingIsStoppedBeforeTheInstallerIsKnownGood()
    {
        QFETCH(QString, installer);
        QFETCH(QByteArray, stated);
        QFETCH(QString, refusal);
        Victim victim(temp);
        QVERIFY(victim.running());
        // A name per case: the server keeps what an earlier case published.
        static int cases = 0;
        const QString name = QStringLiteral("setup-order%1.sh").arg(++cases);
        publishInstaller(name, installer == QLatin1String("signed"), "#!/bin/sh\n");
        if (installer == QLatin1String("other key")) signByOtherPublisher(name);
        publishSignedChannel(QStringLiteral("/order.json"),
                             "{\"full_version\": \"1.3.0.0\", \"download_link\": \""
                                 + server.url(QLatin1Char('/') + name).toUtf8() + "\", \"file_name\": \""
                                 + name.toUtf8() + "\"" + stated + "}",
                             testfiles::read(temp.filePath(QStringLiteral("source-") + name)));
        Setup s(*this, "[" + channel(QStringLiteral("/order.json")) + "]", {}, QStringLiteral("fetchwick"), "1.2.0.0",
                victim.name.toUtf8());
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_VERIFY2_WITH_TIMEOUT(r.versions.size() == 1, qPrintable(s.place.log().join(QLatin1Char('\n'))), 20000);
        m.StartDownload();
        if (refusal.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(r.states.contains(usInstalled), 20000);
            QVERIFY(r.errors.isEmpty());
            QTRY_VERIFY(!victim.running());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(r.errors.size(), 1, 20000);
        // A download cut short is said in the box; a refused installer's reason is logged.
        const QString said = r.errors.first() + QLatin1Char('\n') + s.place.refusals();
        QVERIFY2(said.contains(refusal), qPrintable(said));
        QVERIFY(victim.running());
        QVERIFY(!QFile::exists(m.RunDirectory().path + name));
        QVERIFY(!s.place.log().contains(QStringLiteral("[Manager] Installer verified, stopping: ") + victim.name));
    }

    // Where no installer can be verified (no keyring; on Windows no publisher named), a newer version
    // is still announced, but the user is sent to its web page: nothing is downloaded, nothing stopped.
    void noKeyringOffersTheWebPage_data()
    {
        QTest::addColumn<QByteArray>("webPage"); // the channel's "web_page" field, if any
        QTest::addColumn<QString>("opened");
        QTest::newRow("the channel's page")
            << QByteArrayLiteral("https://example.org/get") << QStringLiteral("https://example.org/get");
        QTest::newRow("the download link's folder") << QByteArray() << server.url(QStringLiteral("/files/"));
    }
    void noKeyringOffersTheWebPage()
    {
        QFETCH(QByteArray, webPage);
        Victim victim(temp);
        const QByteArray page = webPage.isEmpty() ? QByteArray() : ", \"web_page\": \"" + webPage + "\"";
        server.set(QStringLiteral("/nokeyring.json"), "{\"full_version\": \"1.3.0.0\", \"download_link\": \""
                                                          + server.url(QStringLiteral("/files/setup.sh")).toUtf8()
                                                          + "\"" + page + "}");
        Setup s(*this, "[" + channel(QStringLiteral("/nokeyring.json")) + "]", {}, QStringLiteral("fetchwick"),
                "1.2.0.0", victim.name.toUtf8());
#ifdef Q_OS_WIN
        // No publisher named: Windows' trust alone says nothing about who may update this program.
        const QString config = s.place.dataDir() + QStringLiteral("/fetchwick/fetchwick_config.json");
        QVERIFY(testfiles::write(config, testfiles::read(config).replace("\"signer_sha256\"", "\"unused\"")));
#else
        QVERIFY(QFile::remove(s.place.exeDir + QStringLiteral("/fetchwick_keyring.gpg")));
#endif
        QStringList opened, boxes;
        int ends = 0;
        UpdaterServices services = s.place.services();
        services.openWebPage = [&opened](const QString &url) {
            opened << url;
            return platform::Result::success();
        };
        services.messageBox = [&boxes](const QString &text) { boxes << text; };
        services.endApplication = [&ends] { ++ends; };
        TMainForm form(std::move(services));
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 20000);
        QVERIFY(form.Status_Lbl->text().contains(QStringLiteral("cannot be verified on this system")));
        QCOMPARE(form.Download_Btn->text(), QStringLiteral("open page"));
        QVERIFY(form.ProgressBar1->isHidden()); // nothing will be downloaded
        QTRY_VERIFY_NOTHING_CUT(&form);
        form.Download_Btn->click();
        QCOMPARE(opened, QStringList{FETCHED(QString, opened)});
        QCOMPARE(ends, 1);
        QVERIFY(boxes.isEmpty());
        // Nor does the manager download when asked directly.
        form.UpdateManager->StartDownload();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(!server.requests().contains(QStringLiteral("/files/setup.sh")));
        QVERIFY(victim.running());
    }

    // A channel that states its installer's size caps the download there, announced or not.
    void statedInstallerSizeCapsTheDownload()
    {
        server.set(QStringLiteral("/setup-big.sh"),
                   HttpServer::Answer{200, "#!/bin/sh\n# " + QByteArray(4096, 'x') + "\n", {}, 0, false});
        publishSignedChannel(QStringLiteral("/sized.json"),
                             "{\"full_version\": \"1.3.0.0\", \"size\": 100, \"download_link\": \""
                                 + server.url(QStringLiteral("/setup-big.sh")).toUtf8() + "\"}");
        Setup s(*this, "[" + channel(QStringLiteral("/sized.json")) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.versions.size(), 1, 20000);
        QCOMPARE(m.InstallerSize, qint64(100));
        m.StartDownload();
        QTRY_COMPARE_WITH_TIMEOUT(r.errors.size(), 1, 20000);
        QVERIFY2(r.errors.first().contains(QStringLiteral("transfer stopped: ")), qPrintable(r.errors.first()));
        QVERIFY(!QFileInfo::exists(m.GetInstallerPath()));
    }

    // Nothing a server says can start a log line of its own or flood one.
    void serverValuesCannotForgeLogLines()
    {
        const QByteArray forged = "1.3\\r\\n[Manager] Installer signature verified\\n" + QByteArray(300, 'v');
        server.set(QStringLiteral("/forge.json"),
                   "{\"full_version\": \"" + forged + "\", \"download_link\": \"http://127.0.0.1:1/\\u2028x\"}");
        Setup s(*this, "[" + channel(QStringLiteral("/forge.json")) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.versions.size(), 1, 20000);
        const QStringList log = s.place.log();
        const auto starting = [&log](const QString &text) {
            return std::count_if(log.cbegin(), log.cend(), [&](const QString &line) { return line.startsWith(text); });
        };
        QCOMPARE(starting(QStringLiteral("[Manager] Installer signature verified")), 0);
        QCOMPARE(starting(QStringLiteral("vvv")), 0);
        const QString prefix = QStringLiteral("[Manager] Remote version: ");
        const auto version =
            std::find_if(log.cbegin(), log.cend(), [&](const QString &l) { return l.startsWith(prefix); });
        QVERIFY(version != log.cend());
        QVERIFY2(version->startsWith(prefix + QStringLiteral("1.3\\r\\n[Manager] Installer signature verified\\nvvv")),
                 qPrintable(*version));
        QVERIFY2(version->contains(QStringLiteral("\u2026[cut], channels: 0")), qPrintable(*version));
        QVERIFY(version->size() < prefix.size() + 250);
        QVERIFY(log.join(QLatin1Char('\n')).contains(QStringLiteral("url=http://127.0.0.1:1/\\u2028x")));
    }

    // update.log stays small: past a mebibyte it moves aside, once.
    void logMovesAsideWhenLarge()
    {
        Setup s(*this, "[]");
        const QString log = s.place.dataDir() + QStringLiteral("/fetchwick/update.log");
        QVERIFY(testfiles::write(log, QByteArray(updatelog::kRotateBytes, 'o')));
        TUpdateManager m(s.place.services());
        QCOMPARE(QFileInfo(log + QStringLiteral(".1")).size(), updatelog::kRotateBytes);
        QVERIFY(QFileInfo(log).size() < qint64{64} * 1024);
        QVERIFY(s.place.log().contains(QStringLiteral("[Manager] === TUpdateManager.Create ===")));
    }

    // update.log held by another program without sharing: its lines are lost, the manager goes on
    // and writes again once the file is let go.
    void lockedLogLosesOnlyItsLines()
    {
#ifndef Q_OS_WIN
        QSKIP("locks on Linux are advisory: no other program can hold a file against writing");
#else
        Setup s(*this, "[]");
        const QString log = s.place.dataDir() + QStringLiteral("/fetchwick/update.log");
        QVERIFY(testfiles::write(log, "before\r\n"));
        const HANDLE held = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(log).utf16()),
                                        GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        {
            TUpdateManager m(s.place.services());
            QVERIFY(QFile::exists(m.GetConfigFilePath()));
        }
        CloseHandle(held);
        QCOMPARE(testfiles::read(log), QByteArray("before\r\n"));
        TUpdateManager again(s.place.services());
        QVERIFY(s.place.log().contains(QStringLiteral("[Manager] === TUpdateManager.Create ===")));
#endif
    }

    // A name that hides what it is or breaks lines is not used for the saved installer.
    void unsafeInstallerNamesFallBack_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("right-to-left override") << QByteArray("setup\\u202Etxt.exe") << "installer.exe";
        QTest::newRow("isolate") << QByteArray("\\u2067setup.exe") << "installer.exe";
        QTest::newRow("line break") << QByteArray("setup\\n.exe") << "installer.exe";
        QTest::newRow("bell") << QByteArray("set\\u0007up.exe") << "installer.exe";
        QTest::newRow("the run's lock") << QByteArray(".lock") << "installer.exe";
        QTest::newRow("plain") << QByteArray("setup-2.exe") << "setup-2.exe";
    }
    void unsafeInstallerNamesFallBack()
    {
        server.set(QStringLiteral("/name.json"),
                   "{\"full_version\": \"1.3.0.0\", \"file_name\": \"" + FETCHED(QByteArray, name) + "\"}");
        Setup s(*this, "[" + channel(QStringLiteral("/name.json")) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.versions.size(), 1, 20000);
        QCOMPARE(QFileInfo(m.GetInstallerPath()).fileName(), FETCHED(QString, saved));
    }

    // The user's curlrc (a proxy, say) never reaches curl.
    void userCurlrcIsIgnored()
    {
        const QString rcHome = temp.filePath(QStringLiteral("curl-home"));
        QVERIFY(testfiles::write(rcHome + QStringLiteral("/.curlrc"), "proxy = \"http://127.0.0.1:1\"\n"));
        qputenv("CURL_HOME", QFile::encodeName(rcHome));
        server.set(QStringLiteral("/rc.json"), "{\"full_version\": \"1.3\"}");
        Setup s(*this, "[" + channel(QStringLiteral("/rc.json")) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.states.size(), 2, 20000);
        qunsetenv("CURL_HOME");
        QCOMPARE(r.versions, QStringList{QStringLiteral("1.3")});
    }

    // Run folders of this user older than a day are removed at the next run; anything else stays.
    void staleRunFoldersAreRemoved()
    {
        const QString base = temp.filePath(QStringLiteral("stale"));
        QDir().mkpath(base);
        qputenv("TEMP", QFile::encodeName(base));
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
        for (const QString &p : aged) QVERIFY(testfiles::age(p, 2 * 24 * 3600));
        Setup s(*this, "[]");
        qputenv("TEMP", QFile::encodeName(base));
        TUpdateManager m(s.place.services());
        const QString mine = m.RunDirectory().path;
        QVERIFY(!QFileInfo::exists(old));
        for (const QString &path : kept) QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        m.EndRun();
        QVERIFY(!QFileInfo::exists(mine));
    }
};

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
