/*
 * Exercises the updater at three levels: the downloader alone, the update manager with a recorder
 * on its states, and the main window, plus the built program as a process of its own. A case
 * publishes documents or installers on the test server, builds a Setup whose local configuration
 * points at them, starts a check and then compares states, message boxes, log lines and files. The
 * server answers from this process's event loop, so waits have to spin that loop rather than
 * block. The server, the temporary folder and the signing key are shared by the cases, which
 * therefore mostly use paths of their own. Changes to the environment or to the loaded
 * translations reach later cases too unless they are put back.
 */
#include "codesign.h"
#include "config.h"
#include "fetched.h"
#include "httpserver.h"
#include "signingkey.h"
#include "textfit.h"
#include "unit1.h"
#include "updatertexts.h"
#include "updatetestbase.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#ifndef Q_OS_WIN
#include <csignal>
#include <unistd.h>
#endif

// The check, download and hand-off against a server on 127.0.0.1 with the real curl and gpgv.
// A script first on the search path in curl's place, for as long as it lives.
struct ScriptedCurl
{
    // Takes the search path before changing it, so the destructor can put the same value back. The
    // folder is the same for each instance on one temporary directory, so a later script replaces
    // an earlier one.
    ScriptedCurl(const QTemporaryDir &temp, const QByteArray &script)
        : folder(temp.filePath(QStringLiteral("scripted-curl"))), path(qgetenv("PATH"))
    {
        QDir().mkpath(folder);
        const QString curl = folder + QStringLiteral("/curl");
        // The shebang line is added here, so callers pass only the body of the script.
        testfiles::write(curl, "#!/bin/sh\n" + script);
        // Without the execute permission the search along PATH would pass over this file and find
        // the real curl.
        QFile::setPermissions(curl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The folder goes in front and the old path stays behind it, so sh scripts still find
        // tools such as mv and sleep. The colon is the Unix separator, and the cases using this
        // class are skipped on Windows.
        qputenv("PATH", QFile::encodeName(folder) + ':' + path);
    }
    ~ScriptedCurl() { qputenv("PATH", path); }
    // A copy would put the old path back when it is destroyed, while the first object still counts
    // on its script being found.
    ScriptedCurl(const ScriptedCurl &) = delete;
    ScriptedCurl &operator=(const ScriptedCurl &) = delete;
    QString folder;
    QByteArray path;
};

// Qt Test runs the private slots in the order they are declared, each _data slot just before its
// test. That order matters for the last case, which changes how the rest of the process fetches.
class TestUpdateCheck : public UpdateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the cases, since they would all lack the key.
    void initTestCase() { QVERIFY(makeKey()); }
    void cleanupTestCase() { key.reset(); }

    void downloaderOutcomes_data()
    {
        // Each row gives the address, the expected outcome and how the error begins. Only the
        // beginning is compared, because after "Output: " come curl's own words, which differ
        // between its releases.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("errorStart");
        // clang-format off
        QTest::newRow("200") << server.url("/file") << true << "";
        QTest::newRow("redirect followed") << server.url("/moved") << true << "";
        // 22 is curl's exit code for an HTTP error status when it is told to fail on one. The
        // error therefore has to quote both the code and the full address.
        QTest::newRow("404") << server.url("/missing") << false << "curl exit code 22 for URL " + server.url("/missing") + ". Output: ";
        // An address beginning with dashes would be read by curl as an option, so the downloader
        // has to turn it down itself, with a message of its own instead of a curl exit code.
        QTest::newRow("option in disguise") << "--config=/etc/passwd" << false << "refused to fetch --config=/etc/passwd";
        QTest::newRow("local file") << "file:///etc/passwd" << false << "refused to fetch file:///etc/passwd";
        // clang-format on
    }
    void downloaderOutcomes()
    {
        server.set(QStringLiteral("/file"), QByteArray("payload"));
        // The third member is the address to redirect to: /moved answers 302 and leads to /file,
        // so both successful rows end with the same payload.
        server.set(QStringLiteral("/moved"), HttpServer::Answer{302, {}, server.url("/file").toUtf8(), 0});
        QFETCH(QString, url);
        TDownloader d;
        int completions = 0;
        bool success = false;
        QString error;
        d.OnComplete = [&](TDownloader *, bool ok, const QString &, const QString &e) {
            ++completions;
            success = ok;
            error = e;
        };
        const QString out = temp.filePath(QStringLiteral("out"));
        // The rows share this output path. A file left by the row "200" would hold the right
        // payload and hide a redirect that wrote nothing.
        QFile::remove(out);
        d.Download(url, out);
        // Spins the event loop until the completion arrives, which also lets the server in this
        // process answer.
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 20000);
        QCOMPARE(success, FETCHED(bool, success));
        if (success) {
            QVERIFY(error.isEmpty());
            QCOMPARE(testfiles::read(out), QByteArray("payload"));
        } else {
            QVERIFY2(error.startsWith(FETCHED(QString, errorStart)), qPrintable(error));
        }
        // Holds for each row: a refused address must not turn into a request to the server either.
        QVERIFY(!server.requests().contains(QStringLiteral("/etc/passwd")));
    }

    // Covers a download replaced by another and a curl that cannot be found, both on one
    // downloader, so it also shows that the object stays usable after each outcome.
    void downloaderEdges()
    {
        TDownloader d;
        QStringList reported;
        d.OnComplete = [&](TDownloader *, bool ok, const QString &f, const QString &) {
            reported << (ok ? QStringLiteral("ok ") : QStringLiteral("failed ")) + f;
        };
        // Two in a row: only the second is reported.
        server.set(QStringLiteral("/slow"), HttpServer::Answer{200, "late", {}, 3000});
        server.set(QStringLiteral("/quick"), QByteArray("quick"));
        // The answer to /slow is held back for 3000 ms, so this transfer is still open when the
        // next line starts another one.
        d.Download(server.url("/slow"), temp.filePath(QStringLiteral("a")));
        d.Download(server.url("/quick"), temp.filePath(QStringLiteral("b")));
        // Compares the whole list, so a report for file a, whether ok or failed, would break it as
        // much as a missing one for b.
        QTRY_COMPARE(reported, QStringList{"ok " + temp.filePath(QStringLiteral("b"))});
        // No curl at all: reported before Download returns.
        const QByteArray path = qgetenv("PATH");
        // The temporary folder itself holds no program called curl; a scripted one lies in a
        // subfolder, which a search along PATH does not enter.
        qputenv("PATH", temp.path().toLocal8Bit());
        d.Download(server.url("/quick"), temp.filePath(QStringLiteral("c")));
        // Put back before the checks, because a failing check returns from the function at once
        // and would leave later cases without curl.
        qputenv("PATH", path);
        // No event loop has run since Download was called, so a second entry can only come from a
        // report made inside that call.
        QCOMPARE(reported.size(), 2);
        QCOMPARE(reported.last(), "failed " + temp.filePath(QStringLiteral("c")));
        QVERIFY(!d.IsBusy());
    }

    // A version that is not newer announces nothing; one given as a JSON number reads as no text,
    // which is version 0.
    // A script in curl's place says exactly what a case needs: what curl said is quoted without its
    // line ends (nothing when it said only blanks), and the address reaches it as one argument.
    void curlsWordsAndTheAddress_data()
    {
        // The text travels to the script in an environment variable, so its line ends and blanks
        // need no quoting in shell code.
        QTest::addColumn<QByteArray>("says"); // on standard error, then exit 22
        QTest::addColumn<QString>("quoted");
        // The trailing \r\n\n must vanish: the error ends right after "404".
        QTest::newRow("line ends") << QByteArray("curl: (22) The requested URL returned error: 404\r\n\n")
                                   << "curl: (22) The requested URL returned error: 404";
        // Here the error ends with "Output: " and nothing after it.
        QTest::newRow("only blanks") << QByteArray(" \n\t \n") << "";
    }
    void curlsWordsAndTheAddress()
    {
#ifdef Q_OS_WIN
        QSKIP("a shell script cannot stand in for curl.exe");
#else
        // The script writes each argument in brackets on a line of its own to the file named by
        // CURL_ARGS, then sends CURL_SAYS to standard error and exits with 22. Printing through
        // '%s' keeps percent signs and backslashes in the text as they are.
        const ScriptedCurl curl(temp, "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$CURL_ARGS\"\n"
                                      "printf '%s' \"$CURL_SAYS\" >&2\nexit 22\n");
        const QString args = temp.filePath(QStringLiteral("curl-args"));
        qputenv("CURL_ARGS", QFile::encodeName(args));
        qputenv("CURL_SAYS", FETCHED(QByteArray, says));
        TDownloader d;
        int completions = 0;
        QString error;
        d.OnComplete = [&](TDownloader *, bool, const QString &, const QString &e) {
            ++completions;
            error = e;
        };
        // The blank, both kinds of quote, the ampersand and the semicolon would each split or
        // change the address if it passed through a shell or a joined command line. Nothing is
        // contacted, as the script ignores the address.
        const QString url = QStringLiteral("http://127.0.0.1:1/a&b=1 'c' \"d\";e");
        QFile::remove(temp.filePath(QStringLiteral("scripted")));
        d.Download(url, temp.filePath(QStringLiteral("scripted")));
        QTRY_COMPARE(completions, 1);
        QCOMPARE(error, QString("curl exit code 22 for URL " + url + ". Output: " + FETCHED(QString, quoted)));
        const QStringList given = QString::fromLocal8Bit(testfiles::read(args)).split(QLatin1Char('\n'));
        QVERIFY2(given.contains(QLatin1Char('[') + url + QLatin1Char(']')), qPrintable(given.join(QLatin1Char(' '))));
#endif
    }

    // A downloader that goes while curl still fetches stops it, and reports nothing.
    void downloaderGoneStopsCurl()
    {
#ifdef Q_OS_WIN
        QSKIP("a shell script cannot stand in for curl.exe");
#else
        // The process number is written to a .part file and then renamed, so once the final name
        // exists its content is complete. With exec, sleep takes over the shell's process number,
        // so the recorded number is that of the process that has to end; without it, stopping the
        // shell could leave sleep running.
        const ScriptedCurl curl(temp, "echo $$ > \"$CURL_PID.part\" && mv \"$CURL_PID.part\" \"$CURL_PID\"\n"
                                      "exec sleep 60\n");
        const QString pidFile = temp.filePath(QStringLiteral("curl-pid"));
        QFile::remove(pidFile);
        qputenv("CURL_PID", QFile::encodeName(pidFile));
        // Held by pointer so that it can be destroyed in the middle of the case, while the script
        // still sleeps.
        auto d = std::make_unique<TDownloader>();
        int completions = 0;
        d->OnComplete = [&](TDownloader *, bool, const QString &, const QString &) { ++completions; };
        QFile::remove(temp.filePath(QStringLiteral("never")));
        d->Download(server.url("/file"), temp.filePath(QStringLiteral("never")));
        // The script has to be running before the downloader goes, or the case would prove nothing
        // about stopping it.
        QTRY_VERIFY(QFile::exists(pidFile));
        // echo ends the number with a line end, hence the trimming. The path is that of the
        // process's entry in Linux's /proc.
        const QString stat = QStringLiteral("/proc/%1/stat").arg(testfiles::read(pidFile).trimmed().toLongLong());
        d.reset();
        // Gone, or ended and not yet collected.
        QTRY_VERIFY(!QFile::exists(stat) || testfiles::read(stat).contains(") Z "));
        QVERIFY(!QFile::exists(temp.filePath(QStringLiteral("never"))));
        QCOMPARE(completions, 0);
#endif
    }

    void nothingNewerEndsIdle_data()
    {
        QTest::addColumn<QByteArray>("remote");
        QTest::newRow("the same version") << QByteArray("{\"full_version\": \"1.2\"}");
        QTest::newRow("a version as a number") << QByteArray("{\"full_version\": 2}");
    }
    void nothingNewerEndsIdle()
    {
        Setup s(*this, "[" + channel("/same.json") + "]");
        server.set(QStringLiteral("/same.json"), FETCHED(QByteArray, remote));
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        // The list holds each state in order, so this also proves that no update was announced on
        // the way to idle.
        QTRY_COMPARE(r.states, (QList<TUpdateState>{usChecking, usIdle}));
        // The channel's document that was fetched for the comparison must not stay on disk after
        // an idle end.
        QVERIFY(!QFile::exists(m.GetRemoteConfigPath(0)));
    }

    // The installer's name: the local channel's own, else what the channel's document resolves (its
    // root, then its element for the channel, else its first element), else the local root's, else
    // installer.exe.
    void installerFileName_data()
    {
        // The member columns begin with a comma because they are pasted behind existing members.
        // The resolved and the saved name may differ: in the first row the channel's document
        // resolves to remote.bin, but the local channel's own name still wins, so the file is
        // saved as local.bin.
        QTest::addColumn<QByteArray>("localChannel"); // further members of the local channel
        QTest::addColumn<QByteArray>("localRoot");    // further members of the local root
        QTest::addColumn<QByteArray>("remote");       // further members of the channel's document
        QTest::addColumn<QString>("resolved");        // file_name in the "Resolved" log line
        QTest::addColumn<QString>("saved");           // the installer's file name
        const QByteArray mine = ", \"file_name\": \"local.bin\"";
        const QByteArray root = ", \"file_name\": \"root.bin\"";
        // clang-format off
        QTest::newRow("the local channel's name wins") << mine << root << QByteArray(", \"file_name\": \"remote.bin\"") << "remote.bin" << "local.bin";
        QTest::newRow("its element has none: the channel's own") << mine << root << QByteArray(", \"channels\": [{\"name\": \"main\"}]") << "local.bin" << "local.bin";
        // The element for "main" exists but has no name, and the local channel has none either, so
        // root.bin from the local root is both resolved and saved.
        QTest::newRow("its element has none: the local root's") << QByteArray() << root << QByteArray(", \"channels\": [{\"name\": \"main\"}]") << "root.bin" << "root.bin";
        QTest::newRow("no element for it: the first") << QByteArray() << root << QByteArray(", \"channels\": [{\"name\": \"beta\", \"file_name\": \"first.bin\"}]") << "first.bin" << "first.bin";
        // The resolved name stays empty in the log; installer.exe comes in only when the file's
        // path is built.
        QTest::newRow("none anywhere") << QByteArray() << QByteArray() << QByteArray() << "" << "installer.exe";
        // clang-format on
    }
    void installerFileName()
    {
        // Counts up over the rows, giving /named1.json, /named2.json and so on, so that each row
        // has an address of its own on the shared server.
        static int cases = 0;
        const QString path = QStringLiteral("/named%1.json").arg(++cases);
        server.set(path, "{\"full_version\": \"1.3.0.0\", \"download_link\": \"" + server.url("/setup.bin").toUtf8()
                             + "\"" + FETCHED(QByteArray, remote) + "}");
        Setup s(*this,
                "[{\"cfg_file\": \"" + server.url(path).toUtf8() + "\", \"name\": \"main\""
                    + FETCHED(QByteArray, localChannel) + "}]",
                FETCHED(QByteArray, localRoot));
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.versions, QStringList{QStringLiteral("1.3.0.0")}, 20000);
        // The compared part stops at "url=", since the link holds the server's address and is not
        // what this case is about.
        const QString resolved =
            QStringLiteral("[Manager] Resolved: taskkill=, file_name=%1, url=").arg(FETCHED(QString, resolved));
        const QStringList log = s.place.log();
        QVERIFY2(std::any_of(log.cbegin(), log.cend(), [&](const QString &l) { return l.startsWith(resolved); }),
                 qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(QFileInfo(m.GetInstallerPath()).fileName(), FETCHED(QString, saved));
    }

    void emptyChannelListIsAnError()
    {
        Setup s(*this, "[]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        // Checked without spinning the event loop: with no channel there is nothing to fetch, so
        // the error has to be reported before CheckForUpdates returns.
        QCOMPARE(r.states, (QList<TUpdateState>{usChecking, usError}));
        QCOMPARE(r.errors, QStringList{"No update channels configured.\r\nConfig file: " + m.GetConfigFilePath()
                                       + "\r\nPlease add at least one channel with a non-empty cfg_file."});
    }

    // The first channel points to port 1, where the connection is expected to fail, and the second
    // offers 1.3. The check has to move on by itself, and the log has to show both attempts in
    // order.
    void firstChannelUnreachableSecondNewer()
    {
        Setup s(*this, "[{\"cfg_file\": \"http://127.0.0.1:1/none.json\"}, " + channel("/new.json") + "]");
        server.set(QStringLiteral("/new.json"),
                   QByteArray("{\"full_version\": \"1.3\", \"channels\": [{\"name\": \"other\", \"file_name\": "
                              "\"x.sh\"}, {\"name\": \"main\", \"download_link\": \"http://h/main\", \"file_name\": "
                              "\"../../evil/setup.sh\"}]}"));
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.versions, QStringList{QStringLiteral("1.3")}, 20000);
        QCOMPARE(m.ChannelIndex, 1);
        QCOMPARE(m.State, usUpdateAvailable);
        // The element "other" comes first in the document, so this link shows that the element was
        // chosen by its name and not by its place.
        QCOMPARE(m.CurrentChannel->DownloadLink, QStringLiteral("http://h/main"));
        QVERIFY2(m.RunDirectory().path.startsWith(temp.path() + QStringLiteral("/fetchwick-")),
                 qPrintable(m.RunDirectory().path));
        QVERIFY(s.place.log().contains(QStringLiteral("[Manager] Run folder: ") + m.RunDirectory().path));
        // Of "../../evil/setup.sh" only the last part is kept, so the installer stays inside the
        // run folder. The folder's path ends in a slash, so the name is simply appended.
        QCOMPARE(m.GetInstallerPath(), m.RunDirectory().path + QStringLiteral("setup.sh"));
        const QStringList log = s.place.log();
        // Gives the index of the first log line with this beginning, or -1 if there is none. The
        // -1 is why the comparison below also asks for first >= 0.
        const auto at = [&](const QString &start) {
            for (int i = 0; i < log.size(); ++i)
                if (log.at(i).startsWith(start)) return i;
            return -1;
        };
        const int first = at(QStringLiteral("[Manager] Checking channel 0: http://127.0.0.1:1/none.json"));
        const int failed = at(QStringLiteral("[Manager] Remote config download failed: curl exit code 7"));
        const int second = at("[Manager] Checking channel 1: " + server.url("/new.json"));
        QVERIFY(first >= 0 && first < failed && failed < second);
        // curl's message is one whole line, and no progress meter reaches the log.
        QCOMPARE(log.at(failed - 1).left(21), QStringLiteral("[Downloader] curl: (7"));
        for (const QString &line : log) QVERIFY2(!line.contains(QLatin1Char('\r')), qPrintable(line));
        QVERIFY(log.contains(QStringLiteral("[Manager] Remote version: 1.3, channels: 2")));
        // The log keeps the name as the document gave it, with its leading dots; only the path
        // used for saving is cut down.
        QVERIFY(log.contains(
            QStringLiteral("[Manager] Resolved: taskkill=, file_name=../../evil/setup.sh, url=http://h/main")));
    }

    void findChannelValue_data()
    {
        QTest::addColumn<QByteArray>("remote");
        QTest::addColumn<QString>("value");
        // clang-format off
        QTest::newRow("named element") << QByteArray(R"({"channels": [{"k": "first"}, {"name": "main", "k": "mine"}]})") << "mine";
        QTest::newRow("first element as default") << QByteArray(R"({"channels": [{"k": "first"}, {"name": "x"}]})") << "first";
        // Finding the named element settles the choice even when it lacks the key, so the result
        // is empty and not "first".
        QTest::newRow("named element without the key") << QByteArray(R"({"channels": [{"k": "first"}, {"name": "main"}]})") << "";
        // The default is strictly the first entry. As that is a string here, the value "v" in the
        // second entry is not reached.
        QTest::newRow("first not an object") << QByteArray(R"({"channels": ["s", {"name": "x", "k": "v"}]})") << "";
        QTest::newRow("no array") << QByteArray(R"({"channels": {}})") << "";
        // clang-format on
    }
    void findChannelValue()
    {
        const QJsonObject remote = QJsonDocument::fromJson(FETCHED(QByteArray, remote)).object();
        // Called without a manager object, with "main" as the channel's name and "k" as the key,
        // so the choice of the element is tested apart from any transfer.
        QCOMPARE(TUpdateManager::FindChannelValue(remote, QStringLiteral("main"), QStringLiteral("k")),
                 FETCHED(QString, value));
    }

    // The window starts the check once, however often the event loop falls idle; with no channels
    // the box names the configuration file, and the window never shows.
    void windowChecksOnceAndShowsAnEmptyChannelList()
    {
        Setup s(*this, "[]");
        QStringList boxes;
        int ends = 0;
        UpdaterServices services = s.place.services();
        // The callbacks write to locals by reference. These are declared before the form and so
        // are destroyed after it.
        services.messageBox = [&](const QString &text) { boxes << text; };
        services.endApplication = [&] { ++ends; };
        TMainForm form(std::move(services));
        // Two idle calls in a row, on top of the one the window posts itself, stand for an event
        // loop that falls idle repeatedly.
        form.AppIdle();
        form.AppIdle();
        QTRY_COMPARE(ends, 1);
        QCOMPARE(boxes, QStringList{"error no 01: No update channels configured.\r\nConfig file: "
                                    + form.UpdateManager->GetConfigFilePath()
                                    + "\r\nPlease add at least one channel with a non-empty cfg_file."});
        QVERIFY(!form.isVisible());
        // The window's own idle call, posted at its construction, comes round before this one.
        bool idleCame = false;
        QTimer::singleShot(0, &form, [&idleCame] { idleCame = true; });
        QTRY_VERIFY(idleCame);
        const QStringList log = s.place.log();
        // Each check of an empty list logs this line, so a count of one shows that just one check
        // ran.
        QCOMPARE(log.count(QStringLiteral("[Manager] WARNING: ParseLocalConfig loaded 0 channels")), 1);
        QCOMPARE(ends, 1);
        QCOMPARE(boxes.size(), 1);
    }

    // The window and the real manager, from the check to the started installer.
    void windowEndToEnd_data()
    {
        // The mode picks how the installer and its link are prepared, and also goes into the file
        // names, so no row can pick up another row's files.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error"); // empty: the installer runs
        // clang-format off
        QTest::newRow("signed") << "signed" << "";
        // An unsigned installer and one signed by another key give the user the same words; the
        // particular reason goes only to the log.
        QTest::newRow("unsigned") << "unsigned" << "error no 01: Installation failed: the downloaded installer did not pass the checks and was deleted (details in update.log)";
        QTest::newRow("signed by another key") << "otherkey" << "error no 01: Installation failed: the downloaded installer did not pass the checks and was deleted (details in update.log)";
        QTest::newRow("link is an option") << "option" << "error no 01: Download failed: refused to fetch --config=/etc/passwd";
        QTest::newRow("link is a local file") << "file" << "error no 01: Download failed: refused to fetch file:///etc/passwd";
        // clang-format on
    }
    void windowEndToEnd()
    {
        QFETCH(QString, mode);
        const QString name = QStringLiteral("setup-%1.sh").arg(mode);
        // The returned path is that of the file which the installer creates when it runs. Its
        // presence or absence later tells whether the program was started.
        const QString marker = publishInstaller(name, mode != QLatin1String("unsigned"));
        // Has to come after publishInstaller, since it replaces the signature that call published.
        if (mode == QLatin1String("otherkey")) signByOtherPublisher(name);
        QString link = server.url(QLatin1Char('/') + name);
        // The installer is published in these two modes as well, but the channel's link does not
        // lead to it, so the refusal comes from the link alone.
        if (mode == QLatin1String("option")) link = QStringLiteral("--config=/etc/passwd");
        if (mode == QLatin1String("file")) link = QStringLiteral("file:///etc/passwd");
        publishSignedChannel(QStringLiteral("/cfg-") + mode,
                             "{\"full_version\": \"1.3.0.0\", \"download_link\": \"" + link.toUtf8()
                                 + "\", \"file_name\": \"" + name.toUtf8() + "\"}",
                             testfiles::read(temp.filePath(QStringLiteral("source-") + name)));
        Setup s(*this, "[" + channel(QStringLiteral("/cfg-") + mode) + "]");

        QStringList boxes;
        int ends = 0;
        UpdaterServices services = s.place.services();
        services.messageBox = [&](const QString &text) { boxes << text; };
        services.endApplication = [&] { ++ends; };
        TMainForm form(std::move(services));
        // Building the window only arranges for the check; it shows itself once a newer version
        // has been found.
        QVERIFY(!form.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 20000);
        QCOMPARE(form.windowTitle(), QStringLiteral("fetchwick - update available"));
        QCOMPARE(form.Info_Lbl->text(), QStringLiteral("new version 1.3.0.0 is available!"));
        QCOMPARE(form.Status_Lbl->text(), QStringLiteral("current: 1.2.0.0 \u2192 new: 1.3.0.0"));
        QVERIFY(form.Download_Btn->isEnabled());
        QCOMPARE(form.ProgressBar1->value(), 0);
        // No text cut, at the default font or a large one.
        QTRY_VERIFY_NOTHING_CUT(&form);
        // The larger font is set on the visible window, so the layout has to grow while it is
        // shown.
        QFont large = form.font();
        large.setPointSize(14);
        form.setFont(large);
        QTRY_VERIFY_NOTHING_CUT(&form);

        form.Download_Btn->click();
        // No event is processed between the click and this check, so the click's own handler has
        // to disable the button.
        QVERIFY(!form.Download_Btn->isEnabled()); // a second press is impossible
        QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 20000);
        QFETCH(QString, error);
        if (error.isEmpty()) {
            QVERIFY(boxes.isEmpty());
            // The state stays at installing: the updater ends itself and does not wait for the
            // installer to finish.
            QCOMPARE(form.UpdateManager->State, usInstalling);
            QVERIFY(!QFile::exists(marker)); // still running when the updater ends
            // Started in the run's own folder, which stays for it. The installer makes its marker, then
            // writes it: the folder is there once the line is.
            const QString runDir = form.UpdateManager->RunDirectory().path;
            // The installer writes its working folder without a closing slash, whereas the run
            // folder's path has one, so the slash is added before comparing.
            QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(testfiles::read(marker)).trimmed() + QLatin1Char('/'), runDir,
                                      10000);
            // A signature is fetched only where it is a file apart (not with Authenticode).
            QCOMPARE(server.requests().contains(QLatin1Char('/') + name + QStringLiteral(".sig")),
                     platform::installersSignedApart());
#ifndef Q_OS_WIN // (there a file's access is its ACL, which Qt's permission bits do not show)
            QCOMPARE(QFileInfo(runDir + name).permissions() & QFile::WriteOther, QFile::Permissions());
#endif
        } else {
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes.first().startsWith(error), qPrintable(boxes.first()));
            QTRY_VERIFY_NOTHING_CUT(&form); // the error in the status line
            // The system's own words, and the temporary path, are for the log.
            if (mode == QLatin1String("unsigned")) {
                const QString log = s.place.log().join(QLatin1Char('\n'));
                QVERIFY2(log.contains(QStringLiteral("[Manager] Refused: Installer "))
                             && log.contains(unsignedReason()),
                         qPrintable(log));
            }
            // A refused installer is gone at once, with its signature.
            const QString runDir = form.UpdateManager->RunDirectory().path;
            // In the rows with a refused link nothing was ever saved here; in the rows with a bad
            // or absent signature the file arrived and had to be deleted.
            QVERIFY(!QFile::exists(runDir + name));
            QVERIFY(!QFile::exists(runDir + name + QStringLiteral(".sig")));
            // Nothing was started (a start holds its program), and what could be started is gone.
            QVERIFY(!form.UpdateManager->Installer->Process);
            QVERIFY(!QFile::exists(marker));
        }
    }

    // The window and its boxes speak the language the environment asks for; the log stays English.
    void windowSpeaksTheRequestedLanguage_data()
    {
        // A row names just the variables it sets; the test clears the others first.
        QTest::addColumn<QStringList>("variables"); // NAME=value
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("box");
        // clang-format off
        QTest::newRow("en") << QStringList{"LANGUAGE=en"} << "download" << " - update available" << "error no 01: Download failed: ";
        QTest::newRow("de") << QStringList{"LANGUAGE=de"} << "Herunterladen" << " - Aktualisierung verfügbar" << "Fehler Nr. 01: Download fehlgeschlagen: ";
        QTest::newRow("ja") << QStringList{"LANGUAGE=ja"} << "ダウンロード" << " - 更新があります" << "エラー番号 01: ダウンロードに失敗しました: ";
        // With LANGUAGE unset, LANG decides, and "de_DE.UTF-8" has to lead to the catalogue for
        // plain "de".
        QTest::newRow("de from LANG") << QStringList{"LANG=de_DE.UTF-8"} << "Herunterladen" << " - Aktualisierung verfügbar" << "Fehler Nr. 01: Download fehlgeschlagen: ";
        // No Turkish catalogue is shipped, so the built-in English texts have to remain.
        QTest::newRow("no catalogue") << QStringList{"LANGUAGE=tr"} << "download" << " - update available" << "error no 01: Download failed: ";
        // clang-format on
    }
    void windowSpeaksTheRequestedLanguage()
    {
        // These four variables can choose the message language. They are cleared together, or the
        // language of the machine running the tests could override a row.
        const QStringList names{QStringLiteral("LANGUAGE"), QStringLiteral("LC_ALL"), QStringLiteral("LC_MESSAGES"),
                                QStringLiteral("LANG")};
        QHash<QString, QByteArray> saved;
        for (const QString &name : names) {
            // An unset variable gives a null array and an empty one does not. The restoring code
            // relies on that difference to unset the first kind and set the second.
            saved.insert(name, qgetenv(name.toLatin1().constData()));
            qunsetenv(name.toLatin1().constData());
        }
        // Runs on every way out of the function, including the early return of a failed check.
        const auto restore = qScopeGuard([&saved] {
            for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
                if (it->isNull()) qunsetenv(it.key().toLatin1().constData());
                else qputenv(it.key().toLatin1().constData(), *it);
            }
            // The translations belong to the whole program and not to one window, so a German or
            // Japanese row would otherwise colour the texts in later cases.
            texts::setTranslations({});
        });
        for (const QString &variable : FETCHED(QStringList, variables))
            qputenv(variable.section(QLatin1Char('='), 0, 0).toLatin1().constData(),
                    variable.section(QLatin1Char('='), 1).toUtf8());

        // The link is one the downloader refuses, so a click brings up a translated error box
        // without any transfer.
        publishSignedChannel(QStringLiteral("/cfg-lang"), "{\"full_version\": \"1.3.0.0\", \"download_link\": "
                                                          "\"--config=/etc/passwd\", \"file_name\": \"setup.sh\"}");
        Setup s(*this, "[" + channel(QStringLiteral("/cfg-lang")) + "]");
        QDir().mkpath(s.place.exeDir + QStringLiteral("/languages"));
        const QDir shipped(QStringLiteral(QUORVANE_SOURCE_UPDATER_LANGUAGES));
        // QFile::copy does not overwrite and returns false when the target exists, so this also
        // needs a program folder without catalogues for each row.
        for (const QString &name : shipped.entryList({QStringLiteral("*.po")}))
            QVERIFY(QFile::copy(shipped.filePath(name), s.place.exeDir + QStringLiteral("/languages/") + name));

        QStringList boxes;
        UpdaterServices services = s.place.services();
        services.messageBox = [&](const QString &text) { boxes << text; };
        services.endApplication = [] {};
        TMainForm form(std::move(services));
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 20000);
        QCOMPARE(form.Download_Btn->text(), FETCHED(QString, download));
        QCOMPARE(form.windowTitle(), QStringLiteral("fetchwick") + FETCHED(QString, caption));
        // A translation has to have its placeholder filled with the version, which the next line
        // looks for.
        QVERIFY(!form.Info_Lbl->text().contains(QLatin1String("%s")));
        QVERIFY(form.Info_Lbl->text().contains(QLatin1String("1.3.0.0")));
        QTRY_VERIFY_NOTHING_CUT(&form);

        form.Download_Btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 20000);
        QVERIFY2(boxes.first().startsWith(FETCHED(QString, box)), qPrintable(boxes.first()));
        const QStringList log = s.place.log();
        // Searched in English for each row, although the box just checked may be German or
        // Japanese.
        QVERIFY(std::any_of(log.cbegin(), log.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("[Manager] Error: Download failed: refused to fetch --config"));
        }));
    }

    // A check that finds nothing newer shows nothing, so it never reads a catalogue.
    void silentCheckReadsNoCatalogue()
    {
        const QByteArray language = qgetenv("LANGUAGE");
        // German is requested and its catalogue lies in place, so the English text further down
        // can only mean that it was not read.
        qputenv("LANGUAGE", "de");
        const auto restore = qScopeGuard([&language] {
            if (language.isNull()) qunsetenv("LANGUAGE");
            else qputenv("LANGUAGE", language);
            texts::setTranslations({});
        });
        Setup s(*this, "[" + channel("/same-lang.json") + "]");
        server.set(QStringLiteral("/same-lang.json"), QByteArray("{\"full_version\": \"1.2\"}"));
        QVERIFY(QDir().mkpath(s.place.exeDir + QStringLiteral("/languages")));
        QVERIFY(QFile::copy(QStringLiteral(QUORVANE_SOURCE_UPDATER_LANGUAGES "/fetchwick.de.po"),
                            s.place.exeDir + QStringLiteral("/languages/fetchwick.de.po")));
        int ends = 0;
        UpdaterServices services = s.place.services();
        services.endApplication = [&ends] { ++ends; };
        TMainForm form(std::move(services));
        QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 20000);
        // Asks the text table directly, since the window never showed and has no visible label to
        // go by.
        QCOMPARE(texts::text("unit1.sbuttondownload"), QStringLiteral("download"));
        // The same folder read on purpose is German: the check above did not miss it.
        texts::useRequestedLanguage(form.UpdateManager->LanguagesDir());
        QCOMPARE(texts::text("unit1.sbuttondownload"), QStringLiteral("Herunterladen"));
    }

    void fetchwickProcessIsSilentWhenUpToDate_data()
    {
        // Each row starts the program under another file name, from which it derives the name of
        // the program it updates.
        QTest::addColumn<QString>("exeName");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments"); // read by nobody: logged once, and the check runs
        QTest::newRow("copy named fetchwick") << "fetchwick" << false << "fetchwick" << QStringList{"/S", "--bogus"};
        // The ending "_Updater" is dropped and underscores become blanks, so "Photo_Tool_Updater"
        // gives "Photo Tool".
        QTest::newRow("link named Photo_Tool_Updater") << "Photo_Tool_Updater" << true << "Photo Tool" << QStringList();
    }
    void fetchwickProcessIsSilentWhenUpToDate()
    {
        QFETCH(QString, exeName);
#ifdef Q_OS_WIN
        // Skips before anything is set up, because the started process would use the real user's
        // folders instead of the test's.
        QSKIP("a program started on its own reads the system's application-data folders, which a test cannot "
              "move for another process on Windows");
#else
        Setup s(*this, "[" + channel("/same2.json") + "]", {}, exeName);
        server.set(QStringLiteral("/same2.json"), QByteArray("{\"full_version\": \"1.2.0.0\"}"));
        // The real program, copied or hard-linked into the place's program directory.
        const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/fetchwick");
        const QString placed = s.place.exeDir + QLatin1Char('/') + exeName;
        if (FETCHED(bool, hardLink)) {
            // A hard link needs both names on one file system. The temporary folder may lie on
            // another one, so a failure here skips the row and does not count against the program.
            if (::link(QFile::encodeName(built).constData(), QFile::encodeName(placed).constData()) != 0)
                QSKIP("hard links are not possible here");
        } else {
            QVERIFY(QFile::copy(built, placed));
        }
        QProcess fetchwick;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the program start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        fetchwick.setProcessEnvironment(env);
        // The server answers from this process's event loop, so wait by spinning it.
        const QStringList arguments = FETCHED(QStringList, arguments);
        fetchwick.start(placed, arguments);
        // Ending by itself is the proof of silence: a window or box waiting for the user would
        // keep the process running past the 15 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(fetchwick.state(), QProcess::NotRunning, 15000);
        QCOMPARE(fetchwick.exitStatus(), QProcess::NormalExit);
        QCOMPARE(fetchwick.exitCode(), 0);
        const QStringList log = s.place.log(exeName);
        QVERIFY(log.contains("[Manager] Program: " + FETCHED(QString, program)));
        QVERIFY(log.contains(QStringLiteral("[Manager] Remote version: 1.2.0.0, channels: 0")));
        // Filtering keeps each line that mentions ignored arguments, so the comparison also
        // catches a repeated one. For the first row it expects "[Manager] Arguments ignored: /S
        // --bogus", for the second no line at all.
        QCOMPARE(log.filter(QStringLiteral("Arguments ignored")),
                 arguments.isEmpty() ? QStringList()
                                     : QStringList{"[Manager] Arguments ignored: " + arguments.join(QLatin1Char(' '))});
#endif
    }

    // A fetchwick killed mid-transfer takes its curl along: nothing goes on writing for nobody.
    void curlEndsWithAKilledFetchwick()
    {
#ifdef Q_OS_WIN
        QSKIP("a program started on its own reads the system's application-data folders, which a test cannot "
              "move for another process on Windows");
#else
        // The answer is held back for 60 seconds, far longer than the case takes, so curl cannot
        // end merely because its transfer finished.
        server.set(QStringLiteral("/stuck.json"), HttpServer::Answer{200, "{}", {}, 60000});
        Setup s(*this, "[" + channel(QStringLiteral("/stuck.json")) + "]");
        const QString placed = s.place.exeDir + QStringLiteral("/fetchwick");
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/fetchwick"), placed));
        QProcess fetchwick;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        fetchwick.setProcessEnvironment(env);
        fetchwick.start(placed, {});
        // Once the request has reached the server, curl is known to be running and waiting.
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().contains(QStringLiteral("/stuck.json")), 15000);
        // /proc/<pid>/stat: "pid (name) state ppid ..."
        const auto stat = [](const QString &pid) {
            // A process that is gone has no such file, and the result is then an empty string,
            // which the code below treats as ended.
            QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
        };
        QString curl;
        const QString parent = QString::number(fetchwick.processId());
        // Has to happen before the kill: an orphaned process gets another parent, and curl could
        // no longer be recognised by its parent's number. Folders in /proc that are not processes
        // do no harm, as their line does not match.
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QString line = stat(pid);
            // Cuts after the last closing bracket, because a process name may itself hold blanks
            // or brackets. From "123 (curl) S 99 ..." this leaves "S", "99" and so on, so index 1
            // is the parent. An empty line gives a single empty entry, which the size check below
            // rejects.
            const QStringList after = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
            if (line.contains(QStringLiteral(" (curl) ")) && after.size() > 1 && after.at(1) == parent) curl = pid;
        }
        QVERIFY2(!curl.isEmpty(), "no curl of fetchwick's found");
        // SIGKILL cannot be caught, so fetchwick gets no chance to stop curl itself; curl's end
        // has to be arranged beforehand.
        QCOMPARE(::kill(pid_t(fetchwick.processId()), SIGKILL), 0);
        QVERIFY(fetchwick.waitForFinished(5000));
        const auto running = [&] {
            // State Z is a process that has ended but has not been collected yet by its parent, so
            // it counts as no longer running.
            const QString line = stat(curl);
            return !line.isEmpty() && line.at(line.lastIndexOf(QLatin1Char(')')) + 2) != QLatin1Char('Z');
        };
        QTRY_VERIFY_WITH_TIMEOUT(!running(), 5000);
#endif
    }

    // A signed channel and its signature come in one curl run; a curl that cannot tell each
    // transfer's outcome gets them one at a time, from then on. (Last: that choice lasts for the
    // rest of this program.)
    void channelAndSignatureInOneCurlRun_data()
    {
        // This code runs after the script has noted its run, so a run that is turned away counts
        // too.
        QTest::addColumn<QByteArray>("before"); // what the curl in curl's place does before the real one
        QTest::addColumn<int>("runs");
        QTest::newRow("curl of today") << QByteArray() << 1;
        // Acts like a curl that does not know the option: if any argument is --write-out it
        // complains and exits with 2, before the real curl is reached. That makes three runs: the
        // joint attempt that fails, then one for the channel and one for its signature.
        QTest::newRow("curl without --write-out")
            << QByteArray("for a; do [ \"$a\" = --write-out ] && { echo 'curl: option --write-out: is unknown' >&2; "
                          "exit 2; }; done\n")
            << 3;
    }
    void channelAndSignatureInOneCurlRun()
    {
#ifdef Q_OS_WIN
        QSKIP("there each file comes in a run of its own, and a shell script cannot stand in for curl.exe");
#else
        const QString real = QStandardPaths::findExecutable(QStringLiteral("curl"));
        const QString runs = temp.filePath(QStringLiteral("curl-runs"));
        // The script appends to this file, so a count left by the previous row would be added to
        // this one.
        QFile::remove(runs);
        qputenv("CURL_RUNS", QFile::encodeName(runs));
        // The real curl is called by its full path and gets the arguments unchanged, so the
        // transfers are genuine and only the number of runs is recorded.
        const ScriptedCurl curl(temp, "echo run >> \"$CURL_RUNS\"\n" + FETCHED(QByteArray, before) + "exec '"
                                          + QFile::encodeName(real) + "' \"$@\"\n");
        publishInstaller(QStringLiteral("setup-one-run.sh"));
        publishChannel(QStringLiteral("/one-run.json"), "1.3.0.0", QStringLiteral("setup-one-run.sh"));
        Setup s(*this, "[" + channel(QStringLiteral("/one-run.json")) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        // The version is awaited before counting, so that the runs for the channel and its
        // signature are over by then.
        QTRY_COMPARE_WITH_TIMEOUT(r.versions, QStringList{QStringLiteral("1.3.0.0")}, 20000);
        QVERIFY(server.requests().contains(QStringLiteral("/one-run.json.sig")));
        // Each run leaves one line "run", so counting the word counts the runs.
        QCOMPARE(testfiles::read(runs).count("run"), qsizetype(FETCHED(int, runs)));
#endif
    }
};

// Creates a full QApplication, which the windows in these cases need; a main without a GUI would
// not do.
QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
