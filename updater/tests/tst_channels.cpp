// The rule of updates: only a channel with a valid signature that passes every check of a signed
// channel may have its installer downloaded; anything else may at most send the user to a web page.
// Real curl and gpgv (on Windows under wine, CMS signatures by the tests' own certificates).
#include "fetched.h"
#include "unit1.h"
#include "updatetestbase.h"

#include <QDateTime>
#include <QPushButton>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

class TestChannels : public UpdateTestBase
{
    Q_OBJECT

    static QByteArray isoDate(qint64 secondsFromNow)
    {
        return QDateTime::currentDateTimeUtc().addSecs(secondsFromNow).toString(Qt::ISODate).toUtf8();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(makeKey()); }
    void cleanupTestCase() { key.reset(); }

    // What a channel states and how it is signed, against what fetchwick does with it: install,
    // point to the web page only, or refuse the channel (logged, and shown when nothing else offers).
    void channelRules_data()
    {
        QTest::addColumn<QString>("signer");    // ours, other or none
        QTest::addColumn<bool>("tamper");       // changed after signing
        QTest::addColumn<QByteArray>("fields"); // replace or add to what a signed channel states
        QTest::addColumn<QString>("installer"); // which installer is served: new or old
        QTest::addColumn<QString>("outcome");   // installed, web page, or the refusal's words
        const QString ours = QStringLiteral("ours");
        const QString page = QStringLiteral("web page");
        // clang-format off
        QTest::newRow("signed, all stated") << ours << false << QByteArray() << "new" << "installed";
        QTest::newRow("signed, expiry with an offset") << ours << false << "\"expires\": \"" + QDateTime::currentDateTimeUtc().addDays(2).toOffsetFromUtc(3600).toString(Qt::ISODate).toUtf8() + "\"" << "new" << "installed";
        QTest::newRow("unsigned") << "none" << false << QByteArray() << "new" << page;
        QTest::newRow("signed by another key") << "other" << false << QByteArray() << "new" << page;
        QTest::newRow("changed after signing") << ours << true << QByteArray() << "new" << page;
        QTest::newRow("expired") << ours << false << "\"expires\": \"" + isoDate(-60) + "\"" << "new" << "it expired at ";
        QTest::newRow("expiry no date") << ours << false << QByteArray("\"expires\": \"soon\"") << "new" << "its expiry is no date: soon";
        QTest::newRow("expiry a number") << ours << false << QByteArray("\"expires\": 1893456000") << "new" << "its expiry must be a date-time text at its root";
        QTest::newRow("expiry an array") << ours << false << "\"expires\": [\"" + isoDate(3600) + "\"]" << "new" << "its expiry must be a date-time text at its root";
        QTest::newRow("expiry null") << ours << false << QByteArray("\"expires\": null") << "new" << "its expiry must be a date-time text at its root";
        QTest::newRow("expiry only in the channel's element") << ours << false << "\"expires\": null, \"channels\": [{\"name\": \"main\", \"expires\": \"" + isoDate(3600) + "\"}]" << "new" << "its expiry must be a date-time text at its root";
        QTest::newRow("no hash") << ours << false << QByteArray("\"sha256\": null") << "new" << "a signed channel must state its installer's sha256";
        QTest::newRow("no size") << ours << false << QByteArray("\"size\": null") << "new" << "a signed channel must state its installer's size";
        QTest::newRow("no serial") << ours << false << QByteArray("\"serial\": null") << "new" << "a signed channel must state its serial";
        QTest::newRow("serial a text") << ours << false << QByteArray("\"serial\": \"7\"") << "new" << "a signed channel must state its serial";
        QTest::newRow("another product") << ours << false << QByteArray("\"program_name\": \"other tool\"") << "new" << "it is for the program \"other tool\"";
        QTest::newRow("signed for beta, served as main") << ours << false << QByteArray("\"channels\": [{\"name\": \"beta\"}]") << "new" << "it has no element for the channel \"main\"";
        QTest::newRow("older signed installer under the new version") << ours << false << QByteArray() << "old" << "its SHA-256 is ";
        // clang-format on
    }
    void channelRules()
    {
        QFETCH(QString, signer);
        QFETCH(QByteArray, fields);
        QFETCH(QString, outcome);
#ifdef Q_OS_WIN
        if (FETCHED(QString, installer) == QLatin1String("old"))
            QSKIP("Windows' stand-in installer is one signed program: there is no older one to serve");
        ChannelSigner other(QStringLiteral("other"));
#else
        SigningKey other;
#endif
        static int cases = 0;
        const QString tag = QString::number(++cases);
        const QString name = QStringLiteral("setup-ch") + tag + QStringLiteral(".sh");
        const QByteArray newer = installerBytes(true, "#!/bin/sh\n# 1.3\n");
        // Both installers validly signed; the channel states the newer one's hash and size.
        publishInstaller(name, true,
                         FETCHED(QString, installer) == QLatin1String("old") ? "#!/bin/sh\n# 1.1\n" : newer);
        Victim victim(temp);
        QVERIFY(victim.running());
        const QString path = QStringLiteral("/signed") + tag + QStringLiteral(".json");
        QByteArray body = "{\"full_version\": \"1.3.0.0\", \"download_link\": \""
                          + server.url(QLatin1Char('/') + name).toUtf8() + "\", \"file_name\": \"" + name.toUtf8()
                          + "\"" + (fields.isEmpty() ? QByteArray() : ", " + fields) + "}";
        // What the case states (null: states nothing) stays; the rest a signed channel states is added.
        ChannelKey *by = signer == QLatin1String("other") ? &other : nullptr;
        const QByteArray served = publishSignedChannel(path, body, newer, by);
        if (signer == QLatin1String("none")) server.remove(path + QStringLiteral(".sig"));
        if (FETCHED(bool, tamper)) server.set(path, QByteArray(served).replace("1.3.0.0", "1.3.0.1"));

        Setup s(*this, "[" + channel(path) + "]", {}, QStringLiteral("fetchwick"), "1.2.0.0", victim.name.toUtf8());
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        const QStringList log = [&s] { return s.place.log(); }();
        if (outcome != QLatin1String("installed") && outcome != QLatin1String("web page")
            && !outcome.startsWith(QLatin1String("its SHA-256"))) {
            QTRY_VERIFY_WITH_TIMEOUT(m.State == usError, 20000);
            QVERIFY(r.versions.isEmpty());
            QCOMPARE(r.errors.size(), 1);
            // The user reads a sentence; the channel's own words are in the log.
            QCOMPARE(r.errors.first(), QStringLiteral("The update was refused: its channel did not pass the checks "
                                                      "(details in update.log)"));
            const QStringList lines = s.place.log();
            QVERIFY2(
                std::any_of(lines.begin(), lines.end(),
                            [&](const QString &l) { return l.startsWith("[Manager] Channel 0 skipped: " + outcome); }),
                qPrintable(lines.join(QLatin1Char('\n'))));
            QVERIFY2(std::any_of(lines.begin(), lines.end(),
                                 [&](const QString &l) {
                                     return l.startsWith("[Manager] Refused: channel 0 (main): " + outcome);
                                 }),
                     qPrintable(lines.join(QLatin1Char('\n'))));
            QVERIFY(!server.requests().contains(QLatin1Char('/') + name));
            QVERIFY(victim.running());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(r.versions.size(), 1, 20000);
        if (outcome == QLatin1String("web page")) {
            QVERIFY(!m.CanInstallOffer());
            m.StartDownload();
            QCOMPARE(r.errors.size(), 1);
            QVERIFY2(r.errors.first().contains(QStringLiteral("the channel that offers it is not signed")),
                     qPrintable(r.errors.first()));
            QVERIFY(!server.requests().contains(QLatin1Char('/') + name));
            QVERIFY(victim.running());
            return;
        }
        QVERIFY2(m.CanInstallOffer(), qPrintable(s.place.log().join(QLatin1Char('\n'))));
        m.StartDownload();
        if (outcome == QLatin1String("installed")) {
            QTRY_VERIFY_WITH_TIMEOUT(r.states.contains(usInstalled), 20000);
            QVERIFY(r.errors.isEmpty());
            QTRY_VERIFY(!victim.running());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(r.errors.size(), 1, 20000);
        QVERIFY2(s.place.refusals().contains(outcome), qPrintable(s.place.refusals()));
        QVERIFY(victim.running());
        QVERIFY(!QFile::exists(m.RunDirectory().path + name));
    }

    // Nothing goes backwards: an older validly signed channel (a lower serial) is refused once a
    // newer one was accepted, and so is an offer older than the version last started, although the
    // local configuration (never updated by the setup) still names the old version.
    void nothingGoesBackwards_data()
    {
        QTest::addColumn<int>("replayedSerial");
        QTest::addColumn<QByteArray>("replayedVersion");
        QTest::addColumn<QString>("outcome"); // empty: offered
        QTest::newRow("lower serial") << 1 << QByteArray("1.4.0.0") << "rollback: its serial 1 is lower than 2";
        QTest::newRow("older version than started")
            << 3 << QByteArray("1.3.0.0") << "rollback: it offers 1.3.0.0, older than 1.4.0.0";
        QTest::newRow("same serial again") << 2 << QByteArray("1.4.0.0") << QString();
    }
    void nothingGoesBackwards()
    {
        const QByteArray installer = installerBytes(true, "#!/bin/sh\n# 1.4\n");
        publishInstaller(QStringLiteral("setup-back.sh"), true, installer);
        const QByteArray link = server.url(QStringLiteral("/setup-back.sh")).toUtf8();
        const auto publish = [&](int serial, const QByteArray &version) {
            publishSignedChannel(QStringLiteral("/back.json"),
                                 "{\"full_version\": \"" + version + "\", \"download_link\": \"" + link
                                     + "\", \"file_name\": \"setup-back.sh\", \"serial\": " + QByteArray::number(serial)
                                     + "}",
                                 installer);
        };
        Setup s(*this, "[" + channel(QStringLiteral("/back.json")) + "]");
        {
            publish(2, "1.4.0.0");
            TUpdateManager m(s.place.services());
            Recorder r(m);
            offerThenDownload(m, r);
            QTRY_VERIFY_WITH_TIMEOUT(r.states.contains(usInstalled), 20000);
        }
        const ChannelMemory memory = TUpdateManager(s.place.services()).Memory.recall(QStringLiteral("main")).memory;
        QCOMPARE(memory.serial, qint64(2));
        QCOMPARE(memory.startedVersion, QStringLiteral("1.4.0.0"));
#ifndef Q_OS_WIN // (there a file's access is its ACL, which Qt's permission bits do not show)
        QCOMPARE(QFileInfo(TUpdateManager(s.place.services()).Memory.path()).permissions()
                     & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther),
                 QFile::Permissions());
#endif
        publish(FETCHED(int, replayedSerial), FETCHED(QByteArray, replayedVersion));
        TUpdateManager m(s.place.services());
        Recorder r(m);
        m.CheckForUpdates();
        const QString outcome = FETCHED(QString, outcome);
        if (outcome.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(r.versions.size(), 1, 20000);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(m.State == usError, 20000);
        QVERIFY(r.versions.isEmpty());
        QVERIFY2(s.place.refusals().contains(outcome), qPrintable(s.place.refusals()));
    }

    // The memory fails closed: once it is there but cannot be read, an older signed channel is refused,
    // now and at the next run (the damaged file kept aside, the serial never forgotten), and nothing
    // is written through whatever stands in its place.
    void damagedMemoryRefusesSignedOffers_data()
    {
        QTest::addColumn<QString>("damage");
        for (const char *damage : {"cut short", "empty", "garbage", "oversized", "a folder"
#ifndef Q_OS_WIN
                                   ,
                                   "a link", "a FIFO"
#endif
             })
            QTest::newRow(damage) << QString::fromLatin1(damage);
    }
    void damagedMemoryRefusesSignedOffers()
    {
        const QByteArray installer = installerBytes(true, "#!/bin/sh\n# 1.4\n");
        publishInstaller(QStringLiteral("setup-dm.sh"), true, installer);
        const QByteArray link = server.url(QStringLiteral("/setup-dm.sh")).toUtf8();
        const auto publish = [&](int serial) {
            publishSignedChannel(QStringLiteral("/dm.json"),
                                 "{\"full_version\": \"1.4.0.0\", \"download_link\": \"" + link
                                     + "\", \"file_name\": \"setup-dm.sh\", \"serial\": " + QByteArray::number(serial)
                                     + "}",
                                 installer);
        };
        Setup s(*this, "[" + channel(QStringLiteral("/dm.json")) + "]");
        {
            publish(9);
            TUpdateManager m(s.place.services());
            Recorder r(m);
            m.CheckForUpdates();
            QTRY_COMPARE_WITH_TIMEOUT(r.versions.size(), 1, 20000);
        }
        const QString path = TUpdateManager(s.place.services()).Memory.path();
        const QByteArray kept = testfiles::read(path);
        QVERIFY(kept.contains("9"));
        const QString damage = FETCHED(QString, damage);
        const QString elsewhere = path + QStringLiteral(".elsewhere");
        if (damage != QLatin1String("cut short")) QVERIFY(QFile::remove(path));
        if (damage == QLatin1String("cut short")) testfiles::write(path, kept.left(kept.size() / 2));
        else if (damage == QLatin1String("empty")) testfiles::write(path, QByteArray());
        else if (damage == QLatin1String("garbage")) testfiles::write(path, QByteArray("\x00\xff{]not json", 12));
        else if (damage == QLatin1String("oversized"))
            testfiles::write(path, QByteArray(qsizetype{2} * 1024 * 1024, ' ') + kept);
        else if (damage == QLatin1String("a folder")) QVERIFY(QDir().mkpath(path));
#ifndef Q_OS_WIN
        else if (damage == QLatin1String("a link")) {
            // What a planted link would send the write to, with a memory that knows nothing.
            testfiles::write(elsewhere, "{\"channels\": {}}");
            QVERIFY(QFile::link(elsewhere, path));
        } else if (damage == QLatin1String("a FIFO")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
#endif
        publish(7); // validly signed, but older than what was accepted
        for (int run = 0; run < 2; ++run) {
            TUpdateManager m(s.place.services());
            Recorder r(m);
            m.CheckForUpdates();
            QTRY_VERIFY_WITH_TIMEOUT(m.State == usError, 20000);
            QVERIFY(r.versions.isEmpty());
            QVERIFY2(s.place.refusals().contains(run == 0 ? QStringLiteral("cannot be read")
                                                          : QStringLiteral("was damaged")),
                     qPrintable(s.place.refusals()));
        }
        const QFileInfo aside(path + QStringLiteral(".damaged"));
        QVERIFY(aside.exists() || aside.isSymLink());
        QVERIFY(!QFileInfo(path).exists());
        if (QFile::exists(elsewhere)) QCOMPARE(testfiles::read(elsewhere), QByteArray("{\"channels\": {}}"));
    }

    // An unsigned channel claims a high version and links a genuine, signed, older installer: it
    // may announce, but nothing is fetched.
    void unsignedChannelCannotInstallAnOldSignedInstaller()
    {
        publishInstaller(QStringLiteral("setup-old.sh"), true, installerBytes(true, "#!/bin/sh\n# 1.0\n"));
        server.set(QStringLiteral("/claims.json"), "{\"full_version\": \"9.9\", \"download_link\": \""
                                                       + server.url(QStringLiteral("/setup-old.sh")).toUtf8() + "\"}");
        Setup s(*this, "[" + channel(QStringLiteral("/claims.json")) + "]");
        QStringList boxes;
        QStringList opened;
        UpdaterServices services = s.place.services();
        services.messageBox = [&boxes](const QString &text) { boxes << text; };
        services.endApplication = [] {};
        services.openWebPage = [&opened](const QString &url) {
            opened << url;
            return platform::Result::success();
        };
        TMainForm form(std::move(services));
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 20000);
        QCOMPARE(form.Download_Btn->text(), QStringLiteral("open page"));
        form.Download_Btn->click();
        QCOMPARE(opened, QStringList{server.url(QStringLiteral("/"))});
        QVERIFY(boxes.isEmpty());
        QVERIFY(!server.requests().contains(QStringLiteral("/setup-old.sh")));
    }

    // A server streaming without end (1.2 GB, no length announced) is cut off at the stated size.
    void endlessInstallerIsCutAtItsSize()
    {
        HttpServer::Answer endless{200, "#!/bin/sh\n", {}, 0, false};
        // Far beyond the stated size either way; under wine this process's server hands all of it to
        // the socket of the ended curl stand-in, so there it is kept to what that takes seconds for.
#ifdef Q_OS_WIN
        endless.streamBytes = qint64{64} * 1024 * 1024;
#else
        endless.streamBytes = qint64{1200} * 1024 * 1024;
#endif
        server.set(QStringLiteral("/setup-endless.sh"), endless);
        publishSignedChannel(QStringLiteral("/endless.json"),
                             "{\"full_version\": \"1.3.0.0\", \"download_link\": \""
                                 + server.url(QStringLiteral("/setup-endless.sh")).toUtf8() + "\"}",
                             QByteArray(100000, 'x'));
        Setup s(*this, "[" + channel(QStringLiteral("/endless.json")) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        offerThenDownload(m, r);
        QTRY_COMPARE_WITH_TIMEOUT(r.errors.size(), 1, 60000);
        QVERIFY2(r.errors.first().contains(QStringLiteral("transfer stopped: ")), qPrintable(r.errors.first()));
        QVERIFY(!QFileInfo::exists(m.GetInstallerPath()));
#ifndef Q_OS_WIN // (under wine the server still hands the rest to the socket of our ended curl stand-in)
        QVERIFY2(server.streamed() < qint64{64} * 1024 * 1024, qPrintable(QString::number(server.streamed())));
#endif
    }

    // An address is fetched as it stands: curl's ranges and sets in it are no request multiplier.
    void addressIsNotGlobbed()
    {
        publishSignedChannel(QStringLiteral("/glob.json"), "{\"full_version\": \"1.3.0.0\", \"download_link\": \""
                                                               + server.url(QStringLiteral("/x[1-300]")).toUtf8()
                                                               + "\"}");
        Setup s(*this, "[" + channel(QStringLiteral("/glob.json")) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        offerThenDownload(m, r);
        QTRY_COMPARE_WITH_TIMEOUT(r.errors.size(), 1, 20000);
        const QStringList requests = server.requests();
        QCOMPARE(std::count_if(requests.cbegin(), requests.cend(),
                               [](const QString &p) { return p.startsWith(QLatin1String("/x")); }),
                 1);
    }
};

QTEST_MAIN(TestChannels)
#include "tst_channels.moc"
