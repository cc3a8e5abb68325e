#include "transferrate.h"

#include "fetched.h"

#include <QTest>

using namespace fetchwick;

// The rate the window shows while an installer arrives, and the time left at it.
class TestTransferRate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rateAndTimeLeft_data()
    {
        QTest::addColumn<QList<qint64>>("receivedEachSecond"); // one sample a second from 0 s
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("rate"); // -1: none yet
        QTest::addColumn<qint64>("left"); // -1: none
        QTest::newRow("one sample") << QList<qint64>{0} << qint64{1000} << qint64{-1} << qint64{-1};
        QTest::newRow("steady") << QList<qint64>{0, 100, 200, 300} << qint64{1000} << qint64{100} << qint64{7};
        // Only the last five seconds count: a slow start no longer drags the figure down.
        QTest::newRow("faster lately") << QList<qint64>{0, 0, 0, 0, 0, 0, 0, 500, 1000, 1500, 2000, 2500}
                                       << qint64{5000} << qint64{500} << qint64{5};
        QTest::newRow("stopped") << QList<qint64>{0, 100, 100, 100, 100, 100, 100, 100} << qint64{1000} << qint64{0}
                                 << qint64{-1};
        QTest::newRow("size unknown") << QList<qint64>{0, 100, 200} << qint64{0} << qint64{100} << qint64{-1};
        QTest::newRow("more than stated") << QList<qint64>{0, 600, 1200} << qint64{1000} << qint64{600} << qint64{0};
    }
    void rateAndTimeLeft()
    {
        TransferRate r;
        const QList<qint64> received = FETCHED(QList<qint64>, receivedEachSecond);
        for (qsizetype i = 0; i < received.size(); ++i) r.add(received.at(i), i * 1000);
        QCOMPARE(r.bytesPerSecond().value_or(-1), FETCHED(qint64, rate));
        QCOMPARE(r.secondsLeft(FETCHED(qint64, total)).value_or(-1), FETCHED(qint64, left));
    }

    void durations()
    {
        QCOMPARE(TransferRate::durationText(42), QStringLiteral("0:42"));
        QCOMPARE(TransferRate::durationText(3725), QStringLiteral("1:02:05"));
    }
};

QTEST_GUILESS_MAIN(TestTransferRate)
#include "tst_transferrate.moc"
