#include "updatetestbase.h"

#include <QElapsedTimer>
#include <QTest>

// How long a transfer may take: a channel comes whole within 60 seconds; an installer takes as long
// as it keeps coming and ends only when it stalls. Each case takes a minute or more: labelled "long"
// and left out of the default run.
class TestDownloadLimit : public UpdateTestBase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(makeKey()); }
    void cleanupTestCase() { key.reset(); }

    void slowChannelFailsAfterSixtySeconds()
    {
        server.set(QStringLiteral("/slow"), HttpServer::Answer{200, "late", {}, 75000});
        QTemporaryDir dir;
        TDownloader d;
        QString error;
        bool done = false;
        d.OnComplete = [&](TDownloader *, bool ok, const QString &, const QString &e) {
            done = true;
            QVERIFY(!ok);
            error = e;
        };
        QElapsedTimer clock;
        clock.start();
        d.Download(server.url(QStringLiteral("/slow")), dir.filePath(QStringLiteral("out")));
        QTRY_VERIFY_WITH_TIMEOUT(done, 70000);
        QVERIFY(clock.elapsed() >= 59000);
        QVERIFY2(error.startsWith(QStringLiteral("curl exit code 28 for URL ")), qPrintable(error));
    }

    // 3.3 MB at 52 KiB/s: over a minute, and it arrives, is checked and starts; the window's
    // progress hears of it as it comes.
    void slowInstallerCompletesAndInstalls()
    {
        const QString marker = temp.filePath(QStringLiteral("slow.ran"));
        QByteArray script =
            "#!/bin/sh\n: '" + QByteArray(qsizetype{3300} * 1000, 'p') + "'\ntouch '" + marker.toUtf8() + "'\n";
        script = installerBytes(true, script);
        publishInstaller(QStringLiteral("setup-slow.sh"), true, script);
        HttpServer::Answer slow{200, script, {}, 0};
        slow.bytesPerSecond = 52 * 1024;
        server.set(QStringLiteral("/setup-slow.sh"), slow);
        publishChannel(QStringLiteral("/slow.json"), "1.3.0.0", QStringLiteral("setup-slow.sh"));
        Setup s(*this, "[" + channel(QStringLiteral("/slow.json")) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        QList<QPair<qint64, qint64>> progress;
        m.OnDownloadProgress = [&progress](TUpdateManager *, qint64 received, qint64 total) {
            progress.append({received, total});
        };
        QElapsedTimer clock;
        clock.start();
        offerThenDownload(m, r);
        QTRY_VERIFY_WITH_TIMEOUT(r.states.contains(usInstalled) || !r.errors.isEmpty(), 150000);
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(QLatin1Char('\n'))));
        QVERIFY(clock.elapsed() > 60000);
#ifndef Q_OS_WIN
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
#endif
        QVERIFY(progress.size() > 10);
        QCOMPARE(progress.last(), qMakePair(qint64(script.size()), qint64(script.size())));
    }

    // One that stops sending ends when it has stalled for the limit, saying so, and leaves nothing.
    void stalledInstallerEndsWithinTheLimit()
    {
        const QByteArray script =
            installerBytes(true, "#!/bin/sh\n: '" + QByteArray(qsizetype{400} * 1000, 's') + "'\n");
        publishInstaller(QStringLiteral("setup-stall.sh"), true, script);
        HttpServer::Answer stalls{200, script, {}, 0};
        stalls.stallAfter = qint64{100} * 1000;
        server.set(QStringLiteral("/setup-stall.sh"), stalls);
        publishChannel(QStringLiteral("/stall.json"), "1.3.0.0", QStringLiteral("setup-stall.sh"));
        Setup s(*this, "[" + channel(QStringLiteral("/stall.json")) + "]");
        TUpdateManager m(s.place.services());
        Recorder r(m);
        QElapsedTimer clock;
        offerThenDownload(m, r);
        clock.start();
        const qint64 limitMs = qint64{TDownloader::kStallSeconds} * 1000;
        QTRY_COMPARE_WITH_TIMEOUT(r.errors.size(), 1, int(limitMs + 20000));
        QVERIFY2(clock.elapsed() >= limitMs - 1000, qPrintable(QString::number(clock.elapsed())));
#ifndef Q_OS_WIN // (the stand-in for curl under wine has no words of curl's own)
        QVERIFY2(r.errors.first().contains(QStringLiteral("transfer stalled")), qPrintable(r.errors.first()));
#endif
        QVERIFY(!QFileInfo::exists(m.GetInstallerPath()));
    }
};

QTEST_MAIN(TestDownloadLimit)
#include "tst_downloadlimit.moc"
