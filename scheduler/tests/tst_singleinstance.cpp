#include "appdirs.h"
#include "singleinstance.h"
#include "testhome.h"

#include <QTest>
#include <atomic>
#include <thread>

using namespace quorvane;

// The channel between a later start and the running instance, in one process: the later start's
// blocking ask runs on a thread of its own while the instance answers from the event loop. (The
// real programs meet in tests/tst_instance, on Linux.)
class TestSingleInstance : public QObject
{
    Q_OBJECT
    TestHome home;

    // Asks as a later start would, without blocking the event loop the instance answers from.
    static std::optional<InstanceAnswer> ask(const QString &name, const QStringList &arguments,
                                             const QString &activationToken = {})
    {
        std::optional<InstanceAnswer> answer;
        std::atomic<bool> done = false;
        std::thread later([&] {
            answer = askRunningInstance(name, arguments, 10000, activationToken);
            done = true;
        });
        // The ask gives up after ten seconds itself.
        [[maybe_unused]] const bool finished = QTest::qWaitFor([&done] { return done.load(); }, 15000);
        later.join();
        return answer;
    }

private Q_SLOTS:
    void answersAndStaysAlone()
    {
        const QString name = platform::instanceServerName(QStringLiteral("quorvane-test")).path;
        QVERIFY(!name.isEmpty());
        QVERIFY(!ask(name, {QStringLiteral("quorvane")})); // no instance yet

        QList<QStringList> asked;
        QStringList tokens;
        InstanceServer first([&asked, &tokens](const QStringList &arguments, const QString &activationToken) {
            asked << arguments;
            tokens << activationToken;
            return InstanceAnswer{arguments.size() == 1 ? 1 : 0, QStringLiteral("ünïcode\nline two")};
        });
        QVERIFY(first.listen(name).ok());
        const QStringList job{QStringLiteral("quorvane"), QStringLiteral("--action"), QStringLiteral("run"),
                              QStringLiteral("--file"), QStringLiteral("C:/Program Files/a b.exe")};
        const std::optional<InstanceAnswer> answer = ask(name, job);
        QVERIFY(answer);
        QCOMPARE(answer->exitCode, 0);
        QCOMPARE(answer->output, QStringLiteral("ünïcode\nline two"));
        QCOMPARE(asked, QList<QStringList>{job});
        // A later start's activation token arrives with its command line.
        QCOMPARE(ask(name, {QStringLiteral("quorvane")}, QStringLiteral("sway-token-17"))->exitCode, 1);
        QCOMPARE(tokens, (QStringList{QString(), QStringLiteral("sway-token-17")}));

        // While it answers, no second instance takes the name.
        InstanceServer second([](const QStringList &, const QString &) { return InstanceAnswer{}; });
        QVERIFY(!second.listen(name).ok());
        QCOMPARE(ask(name, {QStringLiteral("quorvane")})->exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
