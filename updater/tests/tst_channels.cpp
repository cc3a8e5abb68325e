// Signed update channels, as a release build requires them: only a channel with a valid signature
// by the installed keyring, not expired, stating its installer's hash, may offer an update.
#include "fetched.h"
#include "updatetestbase.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtTest>

class TestChannels : public UpdateTestBase
{
    Q_OBJECT

    // Publishes the channel at path, signed by signer (none: unsigned); tamper changes it afterwards.
    void publishSigned(const QString &path, const QByteArray &body, SigningKey *signer, bool tamper = false)
    {
        const QString source = temp.filePath(QStringLiteral("channel-") + QString(path).remove(QLatin1Char('/')));
        testfiles::write(source, body);
        server.set(path, tamper ? body + " " : body);
        if (!signer) return;
        QVERIFY(signer->sign(source, source + QStringLiteral(".sig")));
        server.set(path + QStringLiteral(".sig"), testfiles::read(source + QStringLiteral(".sig")));
    }

    static QByteArray sha256(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

private Q_SLOTS:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        QSKIP("OpenPGP signatures (gpgv) are not checked on Windows");
#endif
        QVERIFY(makeKey());
    }

    void onlyGoodSignedChannelsOffer_data()
    {
        QTest::addColumn<QString>("signer");    // ours, another key or none
        QTest::addColumn<bool>("tamper");       // changed after signing
        QTest::addColumn<QByteArray>("fields"); // further fields of the channel
        QTest::addColumn<QString>("installer"); // which installer is served: new or old
        QTest::addColumn<QString>("outcome");   // installed, or the log line's or error's words
        const QByteArray future = QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate).toUtf8();
        const QByteArray past = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODate).toUtf8();
        const QString ours = QStringLiteral("ours");
        QTest::newRow("signed, hash stated") << ours << false << QByteArray() << "new"
                                             << "installed";
        QTest::newRow("signed, expires later") << ours << false << ", \"expires\": \"" + future + "\""
                                               << "new"
                                               << "installed";
        QTest::newRow("unsigned") << "none" << false << QByteArray() << "new"
                                  << "Channel 0 skipped: only signed channels may offer an update";
        QTest::newRow("signed by another key") << "other" << false << QByteArray() << "new"
                                               << "Channel 0 skipped: only signed channels may offer an update";
        QTest::newRow("changed after signing") << ours << true << QByteArray() << "new"
                                               << "Channel 0 skipped: only signed channels may offer an update";
        QTest::newRow("expired") << ours << false << ", \"expires\": \"" + past + "\""
                                 << "new"
                                 << "Channel 0 skipped: it expired at ";
        QTest::newRow("expiry no date") << ours << false << QByteArrayLiteral(", \"expires\": \"soon\"") << "new"
                                        << "Channel 0 skipped: its expiry is no date: soon";
        QTest::newRow("no hash") << ours << false << QByteArrayLiteral(", \"no_sha256\": 1") << "new"
                                 << "Channel 0 skipped: a signed channel must state its installer's sha256";
        QTest::newRow("older signed installer under the new version") << ours << false << QByteArray() << "old"
                                                                      << "its SHA-256 is ";
    }
    void onlyGoodSignedChannelsOffer()
    {
        QFETCH(QString, signer);
        QFETCH(bool, tamper);
        QFETCH(QByteArray, fields);
        QFETCH(QString, installer);
        QFETCH(QString, outcome);
        static int cases = 0;
        const QString tag = QString::number(++cases);
        const QString name = QStringLiteral("setup-ch") + tag + QStringLiteral(".sh");
        const QByteArray newer = "#!/bin/sh\n# 1.3\n";
        const QByteArray older = "#!/bin/sh\n# 1.1\n";
        // Both installers validly signed; the channel states the newer one's hash.
        publishInstaller(name, true, installer == QLatin1String("old") ? older : newer);
        Victim victim(temp);
        QVERIFY(victim.running());
        QByteArray body = "{\"full_version\": \"1.3.0.0\", \"download_link\": \""
                          + server.url(QLatin1Char('/') + name).toUtf8() + "\", \"file_name\": \"" + name.toUtf8()
                          + "\"" + fields;
        if (!fields.contains("no_sha256")) body += ", \"sha256\": \"" + sha256(newer) + "\"";
        body += "}";
        SigningKey other;
        SigningKey *by = signer == QLatin1String("ours")    ? key.get()
                         : signer == QLatin1String("other") ? &other
                                                            : nullptr;
        const QString path = QStringLiteral("/signed") + tag + QStringLiteral(".json");
        publishSigned(path, body, by, tamper);

        Setup s(*this, "[" + channel(path) + "]", {}, QStringLiteral("fetchwick"), "1.2.0.0", victim.name.toUtf8());
        Services services = s.place.services();
        services.requireSignedChannels = true;
        TUpdateManager m(services);
        Recorder r(m);
        m.CheckForUpdates();
        if (outcome.startsWith(QLatin1String("Channel 0 skipped"))) {
            QTRY_VERIFY_WITH_TIMEOUT(r.states.contains(usIdle) && m.State == usIdle, 20000);
            QVERIFY(r.versions.isEmpty());
            const QStringList log = s.place.log();
            QVERIFY2(std::any_of(log.begin(), log.end(),
                                 [&](const QString &l) { return l.startsWith("[Manager] " + outcome); }),
                     qPrintable(log.join(QLatin1Char('\n'))));
            QVERIFY(!server.requests().contains(QLatin1Char('/') + name));
            QVERIFY(victim.running());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(r.versions.size(), 1, 20000);
        m.StartDownload();
        if (outcome == QLatin1String("installed")) {
            QTRY_VERIFY_WITH_TIMEOUT(r.states.contains(usInstalled), 20000);
            QVERIFY(r.errors.isEmpty());
            QTRY_VERIFY(!victim.running());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(r.errors.size(), 1, 20000);
        QVERIFY2(r.errors.first().contains(outcome), qPrintable(r.errors.first()));
        QVERIFY(victim.running());
        QVERIFY(!QFile::exists(m.RunDirectory().path + name));
    }
};

QTEST_GUILESS_MAIN(TestChannels)
#include "tst_channels.moc"
