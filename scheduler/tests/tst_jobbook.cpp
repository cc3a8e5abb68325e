// The book of armed jobs alone, on a clock the test moves: jobs of different moments side by side,
// the order they are carried out in, the bound, the kept list, and "at the latest".
#include "armedjob.h"
#include "commandline.h"
#include "fetched.h"
#include "jobbook.h"
#include "mockclock.h"
#include "momentsamples.h"
#include "testhome.h"
#include "texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvane;

namespace {

JobOrder order(const QStringList &arguments)
{
    const CommandLine line = parseCommandLine(QStringList{QStringLiteral("quorvane")} + arguments);
    return line.job.value_or(JobOrder{});
}

} // namespace

class TestJobBook : public QObject
{
    Q_OBJECT

    TestHome home;
    QTemporaryDir dir;
    MockClock clock;
    qint64 idleMs = 0;
    QList<int> carriedOut;

    JobBook::Services services(const QString &kept = {})
    {
        JobBook::Services s;
        s.clock = &clock;
        s.sessionIdle = [this]() -> std::optional<qint64> { return idleMs; };
        s.keptPath = kept;
        return s;
    }
    static QString sleeper()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper")
               + QStringLiteral(QUORVANE_EXE_SUFFIX);
    }
    // Answers every job as done the moment it is due, noting the order.
    void carryOut(JobBook &book)
    {
        connect(&book, &JobBook::due, &book, [this, &book](int id) {
            carriedOut << id;
            book.answered(id, JobBook::Answer::Done);
        });
    }
    // A minute passes, and each job's timer ticks once at its end: a countdown counts it, a clock
    // time reads the minute.
    void minute(JobBook &book)
    {
        clock.advance(60000);
        book.checkIdle();
        book.tickAll();
    }

private Q_SLOTS:
    void init()
    {
        clock = MockClock();
        idleMs = 0;
        carriedOut.clear();
    }

    void jobsOfDifferentMomentsFireInTheirOrder()
    {
        JobBook book(services());
        carryOut(book);
        const int idle = book.add(order({"--action", "lock", "--idle", "3"})).id;
        const int at = book.add(order({"--action", "run", "--file", "/bin/true", "--at", "12:02"})).id;
        const int in = book.add(order({"--action", "logoff", "--in", "1"})).id;
        QCOMPARE(book.count(), 3);
        QCOMPARE(book.ids(), (QList<int>{idle, at, in}));
        for (int m = 0; m < 4; ++m) {
            idleMs += 60000;
            minute(book);
        }
        QTRY_COMPARE(carriedOut, (QList<int>{in, at, idle}));
        QVERIFY(!book.isArmed());
    }

    void stoppingOneLeavesTheOthers()
    {
        JobBook book(services());
        carryOut(book);
        const int first = book.add(order({"--action", "lock", "--in", "1"})).id;
        const int second = book.add(order({"--action", "lock", "--in", "2"})).id;
        const int third = book.add(order({"--action", "lock", "--in", "3"})).id;
        book.stop(second);
        book.stop(99); // no such job: nothing happens
        QCOMPARE(book.ids(), (QList<int>{first, third}));
        for (int m = 0; m < 3; ++m) minute(book);
        QTRY_COMPARE(carriedOut, (QList<int>{first, third}));
    }

    // Due in the same minute: programs and locks first, then what ends the session.
    void sameMinuteRunsProgramsAndLocksFirst()
    {
        JobBook book(services());
        carryOut(book);
        const int shutdown = book.add(order({"--action", "shutdown", "--at", "12:01"})).id;
        const int run = book.add(order({"--action", "run", "--file", "/bin/true", "--at", "12:01"})).id;
        const int lock = book.add(order({"--action", "lock", "--at", "12:01"})).id;
        minute(book);
        QTRY_COMPARE(carriedOut, (QList<int>{run, lock, shutdown}));
    }

    void secondWarningWaitsForTheFirst()
    {
        JobBook book(services());
        QList<int> due;
        connect(&book, &JobBook::due, this, [&due](int id) { due << id; });
        const int first = book.add(order({"--action", "lock", "--in", "1"})).id;
        const int second = book.add(order({"--action", "lock", "--in", "1"})).id;
        minute(book);
        QCOMPARE(due, QList<int>{first});
        QCOMPARE(book.current()->id(), first);
        QCOMPARE(book.find(second)->state(), BookedJob::State::Due);
        minute(book);
        QCOMPARE(due, QList<int>{first});
        book.answered(first, JobBook::Answer::Later, 5);
        QTRY_COMPARE(due, (QList<int>{first, second}));
        // Put off, the first is armed again for five minutes from its answer.
        QCOMPARE(book.find(first)->state(), BookedJob::State::Armed);
        QCOMPARE(book.secondsLeft(*book.find(first)), 300);
    }

    void atMostThirtyTwo()
    {
        JobBook book(services());
        for (int i = 0; i < JobBook::kMaxJobs; ++i)
            QVERIFY(!book.add(order({"--action", "lock", "--in", QString::number(i + 1)})).refusal);
        const JobBook::Added refused = book.add(order({"--action", "lock", "--in", "99"}));
        QCOMPARE(refused.refusal.value_or(QString()), QStringLiteral("at most 32 jobs can be armed at once"));
        QCOMPARE(book.count(), JobBook::kMaxJobs);
        // Taking another's place is no 33rd.
        QVERIFY(!book.add(order({"--action", "lock", "--in", "7"}), book.ids().constLast()).refusal);
    }

    // Every change is kept at once: a book that ends without a word (a kill) leaves its list, and the
    // next arms each job for its own minute with its own warning, under the same id.
    void listSurvivesAnEndWithoutAWord()
    {
        const QString kept = dir.filePath(QStringLiteral("armed.xml"));
        QFile::remove(kept);
        QList<int> ids;
        {
            JobBook book(services(kept));
            ids << book.add(order({"--action", "shutdown", "--at", "23:00", "--every", "weekdays", "--warn", "45"})).id;
            ids << book.add(order({"--action", "lock", "--in", "30", "--no-warn"})).id;
            ids << book.add(order({"--action", "run", "--file", "/bin/true", "--at", "02:00"})).id;
            book.stop(ids.takeAt(1));
            ids << book.add(order({"--action", "hibernate", "--idle", "20", "--at", "01:00"})).id;
        }
        clock.advance(qint64{10} * 60000);
        JobBook again(services(kept));
        const JobBook::Resumed resumed = again.resume();
        QVERIFY2(resumed.told.isEmpty(), qPrintable(resumed.told.join(QLatin1Char('\n'))));
        QCOMPARE(again.ids(), ids);
        const BookedJob &weekdays = *again.find(ids.at(0));
        QCOMPARE(weekdays.order().warnSeconds, std::optional<int>(45));
        QCOMPARE(again.secondsLeft(weekdays), QTime(12, 10).secsTo(QTime(23, 0)));
        QCOMPARE(resumed.runs, QList<int>{ids.at(1)});
        QCOMPARE(again.secondsLeft(*again.find(ids.at(1))), QTime(12, 10).secsTo(QTime(23, 59, 59)) + 1 + 2 * 3600);
        const BookedJob &idle = *again.find(ids.at(2));
        QCOMPARE(idle.latest(), QDateTime(QDate(2026, 12, 17), QTime(1, 0)));
        QVERIFY2(again.statusText(idle).endsWith(QStringLiteral(", at 01:00 at the latest")),
                 qPrintable(again.statusText(idle)));
        // Under the id it kept, its trigger still finds it.
        carryOut(again);
        clock.day = clock.day.addDays(1);
        clock.time = QTime(2, 0);
        again.tickAll();
        QTRY_VERIFY(carriedOut.contains(ids.at(1)));
    }

    // What of a job must come back after a restart: its moment, when it is due, its latest time.
    static QString kept(const JobBook &book, const BookedJob &job)
    {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(int(job.order().mode))
            .arg(book.secondsLeft(job))
            .arg(job.latest().toString(Qt::ISODate), book.momentPhrase(job).section(QLatin1Char(' '), 0, 0));
    }
    // A job of every moment, with its latest time where it takes one, is kept and armed again as it
    // was.
    void everyMomentIsKept()
    {
        const QString path = dir.filePath(QStringLiteral("every.xml"));
        QFile::remove(path);
        QProcess running;
        running.start(sleeper(), {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
        const auto end = qScopeGuard([&running] {
            running.kill();
            running.waitForFinished();
        });
        QStringList told;
        {
            JobBook book(services(path));
            for (const jobrules::MomentRow &row : jobrules::kMoments) {
                const JobBook::Added added =
                    book.add(order(QStringList{QStringLiteral("--action"), QStringLiteral("lock")}
                                   + momentSampleWithLatest(row, QFileInfo(sleeper()).fileName())));
                QVERIFY2(!added.refusal, qPrintable(added.refusal.value_or(QString())));
                told << kept(book, *book.find(added.id));
            }
        }
        JobBook again(services(path));
        QVERIFY(again.resume().told.isEmpty());
        QStringList resumed;
        for (const int id : again.ids()) resumed << kept(again, *again.find(id));
        QCOMPARE(resumed, told);
    }

    // A file kept before there were several holds one job: read as a list of one.
    void singleJobFileReadsAsOneJob()
    {
        const QString kept = dir.filePath(QStringLiteral("single.xml"));
        ArmedJob job;
        job.action = jobrules::LockScreen;
        job.mode = jobrules::Mode::CountDown;
        job.due = QDateTime(clock.day, QTime(12, 30));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(armedJobXml(job));
        file.close();
        JobBook book(services(kept));
        QVERIFY(book.resume().told.isEmpty());
        QCOMPARE(book.count(), 1);
        QCOMPARE(book.secondsLeft(*book.find(book.ids().constFirst())), 30 * 60);
        // Kept again as a list from now on.
        QVERIFY(storedArmedJobs(kept).ok());
        QCOMPARE(storedArmedJobs(kept).jobs.size(), 1);
    }

    // Whichever comes first: the latest clock time before the program ends, or the program's end
    // before the latest time.
    void latestOrTheMomentWhicheverFirst_data()
    {
        QTest::addColumn<bool>("endsFirst");
        QTest::newRow("the latest time first") << false;
        QTest::newRow("the program's end first") << true;
    }
    void latestOrTheMomentWhicheverFirst()
    {
        QProcess awaited;
        awaited.start(sleeper(), {QStringLiteral("60")});
        QVERIFY(awaited.waitForStarted());
        JobBook book(services());
        carryOut(book);
        const JobBook::Added added =
            book.add(order({"--action", "lock", "--when-ends", QString::number(awaited.processId()), "--at", "12:02"}));
        QVERIFY(!added.refusal);
        const BookedJob &job = *book.find(added.id);
        QCOMPARE(job.latest(), QDateTime(clock.day, QTime(12, 2)));
        QVERIFY(book.statusText(job).endsWith(QStringLiteral(", at 12:02 at the latest")));
        QCOMPARE(book.secondsLeft(job), 120);
        if (FETCHED(bool, endsFirst)) {
            awaited.kill();
            QTRY_COMPARE(carriedOut, QList<int>{added.id});
        } else {
            minute(book);
            QVERIFY(carriedOut.isEmpty());
            minute(book);
            QTRY_COMPARE(carriedOut, QList<int>{added.id});
            awaited.kill();
        }
        awaited.waitForFinished();
        QVERIFY(!book.isArmed());
    }

    // Jobs waiting on the same kind of quiet read one source.
    void sameQuietKindSharesOneSource()
    {
        if (!platform::canWatch(platform::QuietKind::Processor) || !platform::canWatch(platform::QuietKind::Network))
            QSKIP("this system tells no processor or network load");
        JobBook book(services());
        const int a = book.add(order({"--action", "lock", "--when-quiet", "processor"})).id;
        const int b = book.add(order({"--action", "standby", "--when-quiet", "processor", "--below", "5"})).id;
        const int c = book.add(order({"--action", "standby", "--when-quiet", "network"})).id;
        QVERIFY(book.find(a)->quietSource());
        QCOMPARE(book.find(a)->quietSource(), book.find(b)->quietSource());
        QVERIFY(book.find(a)->quietSource() != book.find(c)->quietSource());
    }
};

QTEST_GUILESS_MAIN(TestJobBook)
#include "tst_jobbook.moc"
