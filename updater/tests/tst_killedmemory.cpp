#include "updatetestbase.h"

#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <unistd.h>

// The real fetchwick killed with SIGKILL at random moments while it accepts ever newer signed
// channels, its data folder writable in one round and read-only in the next: the memory of accepted
// serials is afterwards its old or its new complete version, never lowered, never damaged, and in a
// read-only folder never touched. Takes a minute or two: labelled "long".
class TestKilledMemory : public UpdateTestBase
{
    Q_OBJECT
    QRandomGenerator random{20261218};

    static qint64 serialIn(const QByteArray &memory)
    {
        return QJsonDocument::fromJson(memory)
            .object()
            .value(QStringLiteral("channels"))
            .toObject()
            .value(QStringLiteral("main"))
            .toObject()
            .value(QStringLiteral("serial"))
            .toInteger(-1);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(makeKey()); }
    void cleanupTestCase() { key.reset(); }

    void memoryIsNeverLowered()
    {
        Setup s(*this, "[" + channel(QStringLiteral("/km.json")) + "]");
        const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/fetchwick");
        QVERIFY(::link(QFile::encodeName(built).constData(), QFile::encodeName(s.place.exePath).constData()) == 0
                || QFile::copy(built, s.place.exePath));
        const QString memoryPath = TUpdateManager(s.place.services()).Memory.path();
        const QString folder = QFileInfo(memoryPath).absolutePath();
        const auto writable = qScopeGuard(
            [&folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        int written = 0;
        int kills = 0;
        for (int round = 0; round < 120; ++round) {
            publishSignedChannel(QStringLiteral("/km.json"),
                                 "{\"full_version\": \"1.4.0.0\", \"serial\": " + QByteArray::number(10 + round) + "}");
            const bool readOnly = round % 2 == 1;
            QFile::setPermissions(folder, readOnly ? QFile::ReadOwner | QFile::ExeOwner
                                                   : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            const QByteArray before = testfiles::read(memoryPath);

            QProcess fetchwick;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            fetchwick.setProcessEnvironment(env);
            // As root, a folder's mode binds only a process without the right to override it.
            if (::geteuid() == 0)
                fetchwick.start(
                    QStringLiteral("setpriv"),
                    {QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"), s.place.exePath});
            else fetchwick.start(s.place.exePath, {});
            QVERIFY(fetchwick.waitForStarted());
            // The server is this process's: it answers while the test waits.
            QTest::qWait(random.bounded(300));
            ::kill(pid_t(fetchwick.processId()), SIGKILL);
            QVERIFY(fetchwick.waitForFinished(5000));
            ++kills;

            const QByteArray after = testfiles::read(memoryPath);
            QVERIFY2(!QFileInfo::exists(memoryPath + QStringLiteral(".damaged")), after.constData());
            if (readOnly) {
                QCOMPARE(after, before);
                continue;
            }
            if (before.isEmpty() && after.isEmpty()) continue; // killed before it got that far
            QVERIFY2(serialIn(after) >= std::max<qint64>(serialIn(before), 0), after.constData());
            if (serialIn(after) > serialIn(before)) ++written;
        }
        qInfo("%d kills, %d of them after a new serial was kept", kills, written);
        QVERIFY2(kills == 120, qPrintable(QString::number(kills)));
        // Some kills came after the write, or the loop never reached it.
        QVERIFY2(written > 0, "no round got as far as remembering the channel");
    }
};

QTEST_MAIN(TestKilledMemory)
#include "tst_killedmemory.moc"
