#include "downloader.h"
#include "httpserver.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace fetchwick;

// The whole transfer must end within 60 seconds, even while data would still come. Takes a minute:
// labelled "long" and left out of the default run.
class TestDownloadLimit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void slowTransferFailsAfterSixtySeconds()
    {
        HttpServer server;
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
};

QTEST_GUILESS_MAIN(TestDownloadLimit)
#include "tst_downloadlimit.moc"
