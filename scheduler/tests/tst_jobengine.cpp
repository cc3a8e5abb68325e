#include "armedjob.h"
#include "inputfields.h"
#include "jobengine.h"
#include "mockclock.h"
#include "moments.h"
#include "texts.h"

#include "fetched.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <ctime>

using namespace quorvane;
using namespace jobrules;

// The engine alone, on a clock the test moves: no window, no timer.
class TestJobEngine : public QObject
{
    Q_OBJECT

    static JobPlan planFor(Mode mode, const QString &value, QDate date = {}, const QDateTime &now = {})
    {
        JobInputs in;
        in.actionIndex = ShutDown;
        in.mode = mode;
        const QStringList time = value.split(QLatin1Char(':'));
        in.hour = time.value(0);
        in.minute = time.value(1);
        in.countDownMinutes = in.idleMinutes = value;
        in.program = value;
        // When quiet: the network below its default threshold for value minutes.
        in.quietKind = platform::QuietKind::Network;
        in.quietBelow = QStringLiteral("50");
        in.quietMinutes = value;
        in.date = date;
        in.now = now;
        JobPlan plan = planJob(in);
        Q_ASSERT(!plan.refusalId);
        return plan;
    }

private Q_SLOTS:
    // Ticked as the window's timer ticks, each moment is due at its first tick at or after its time.
    void dueAtTheRightTick_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<qint64>("dueAfterSeconds");
        const int once = int(Mode::OneTime), count = int(Mode::CountDown);
        QTest::newRow("clock time, later today") << once << "12:02" << QTime(12, 0, 30) << QDate() << qint64(90);
        QTest::newRow("clock time, its own minute") << once << "12:00" << QTime(12, 0, 30) << QDate() << qint64(0);
        QTest::newRow("clock time, passed: tomorrow")
            << once << "11:59" << QTime(12, 0) << QDate() << qint64(24 * 3600 - 60);
        QTest::newRow("dated, tomorrow") << once << "12:00" << QTime(12, 0) << QDate(2026, 12, 17) << qint64(24 * 3600);
        QTest::newRow("countdown") << count << "3" << QTime(12, 0) << QDate() << qint64(180);
        // The first tick is a minute after the start.
        QTest::newRow("countdown of 0") << count << "0" << QTime(12, 0) << QDate() << qint64(60);
    }
    void dueAtTheRightTick()
    {
        MockClock clock;
        clock.time = FETCHED(QTime, start);
        JobEngine engine(clock);
        engine.arm(planFor(Mode(FETCHED(int, mode)), FETCHED(QString, value), FETCHED(QDate, date),
                           QDateTime(clock.day, clock.time)));
        const int tickMs = engine.moment().tickMs;
        qint64 elapsed = 0;
        // The job timer's first tick comes one interval after the start, except in the due minute itself.
        if (engine.moment().mode == Mode::OneTime && engine.tick()) {
            QCOMPARE(elapsed, FETCHED(qint64, dueAfterSeconds));
            return;
        }
        do {
            clock.advance(tickMs);
            elapsed += tickMs / 1000;
        } while (!engine.tick() && elapsed <= qint64{2} * 24 * 3600);
        QCOMPARE(elapsed, FETCHED(qint64, dueAfterSeconds));
        QVERIFY(engine.isArmed()); // until it is told that it fired
    }

    void datedMomentSleptThroughIsDueAtTheNextTick()
    {
        MockClock clock;
        JobEngine engine(clock);
        engine.arm(planFor(Mode::OneTime, QStringLiteral("13:00"), clock.day, QDateTime(clock.day, clock.time)));
        QVERIFY(!engine.tick());
        clock.advance(qint64(26) * 3600 * 1000); // asleep until the next afternoon
        QVERIFY(engine.tick());
        QCOMPARE(engine.secondsLeft(), 0);
    }

    // What tray, notice and --status show, for each moment; the countdown field is not read.
    void secondsLeft_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("advanceMs");
        QTest::addColumn<qint64>("idleSoFarMs");
        QTest::addColumn<qint64>("left");
        QTest::addColumn<QString>("timeLeftText");
        const QString timeLeft = texts::text("unit1.stimeleft");
        QTest::newRow("clock time") << int(Mode::OneTime) << "13:00" << qint64(0) << qint64(0) << qint64(3600)
                                    << fillTemplate(timeLeft, QStringLiteral("01:00:00"), QString());
        QTest::newRow("clock time, over midnight")
            << int(Mode::OneTime) << "11:00" << qint64(0) << qint64(0) << qint64(23 * 3600)
            << fillTemplate(timeLeft, QStringLiteral("23:00:00"), QString());
        QTest::newRow("countdown") << int(Mode::CountDown) << "5" << qint64(100000) << qint64(0) << qint64(200)
                                   << fillTemplate(timeLeft, QStringLiteral("00:03:20"), QString());
        QTest::newRow("countdown, longer than a day")
            << int(Mode::CountDown) << "71582" << qint64(0) << qint64(0) << qint64(71582) * 60
            << fillTemplate(timeLeft, QStringLiteral("49 d 17:02"), QString());
        QTest::newRow("idle") << int(Mode::Idle) << "10" << qint64(0) << qint64(240000) << qint64(360)
                              << fillTemplate(texts::text("unit1.sidleleft"), QStringLiteral("4:00"),
                                              QStringLiteral("10:00"));
        QTest::newRow("program ends") << int(Mode::ProgramEnds) << "sleeper" << qint64(0) << qint64(0)
                                      << kUnknownSecondsLeft
                                      << fillTemplate(texts::text("unit1.swaitingfor"), QStringLiteral("sleeper (17)"),
                                                      QString());
    }
    void secondsLeft()
    {
        MockClock clock;
        JobEngine engine(clock);
        engine.arm(planFor(Mode(FETCHED(int, mode)), FETCHED(QString, value)));
        clock.advance(FETCHED(qint64, advanceMs));
        QCOMPARE(engine.secondsLeft(FETCHED(qint64, idleSoFarMs)), FETCHED(qint64, left));
        QCOMPARE(engine.timeLeftText(FETCHED(qint64, idleSoFarMs), QStringLiteral("sleeper (17)")),
                 FETCHED(QString, timeLeftText));
    }

    void statusNamesTheActionAndTheMomentShown()
    {
        MockClock clock;
        JobEngine engine(clock);
        engine.arm(planFor(Mode::ProgramEnds, QStringLiteral("17")));
        QCOMPARE(engine.statusText(QStringLiteral("standby"), QStringLiteral("sleeper (17)")),
                 fillTemplate(texts::text("unit1.sactionwhenprogramendsstatus"), QStringLiteral("standby"),
                              QStringLiteral("sleeper (17)")));
        QCOMPARE(engine.dialogText(QStringLiteral("standby"), QStringLiteral("sleeper (17)")),
                 fillTemplate(texts::text("unit1.sactionwhenprogramendsdialog"), QStringLiteral("standby"),
                              QStringLiteral("sleeper (17)")));
    }

    // A moment that does not come round again is gone once it fired; a new arm starts afresh.
    void firingDisarmsWhatDoesNotRecur()
    {
        MockClock clock;
        JobEngine engine(clock);
        for (const MomentRow &row : kMoments) {
            if (row.rearms) continue;
            engine.arm(planFor(row.mode, row.mode == Mode::OneTime ? QStringLiteral("12:30") : QStringLiteral("2")));
            QVERIFY(engine.isArmed());
            QVERIFY(!engine.fired());
            QVERIFY(!engine.isArmed());
            QVERIFY(!engine.tick());
        }
        engine.arm(planFor(Mode::CountDown, QStringLiteral("2")));
        clock.advance(60000);
        QVERIFY(!engine.tick());
        engine.arm(planFor(Mode::CountDown, QStringLiteral("2"))); // counts from the new start
        clock.advance(60000);
        QVERIFY(!engine.tick());
        clock.advance(60000);
        QVERIFY(engine.tick());
    }

    void weekdaysTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("days"); // -1: not days
        QTest::addColumn<QString>("written");
        QTest::newRow("once") << "" << int(kOnce) << "";
        QTest::newRow("every day") << "day" << int(kEveryDay) << "day";
        QTest::newRow("weekdays") << "weekdays" << int(kMondayToFriday) << "weekdays";
        QTest::newRow("days in any order and case") << "SUN, mon" << 0x41 << "mon,sun";
        QTest::newRow("all seven named") << "mon,tue,wed,thu,fri,sat,sun" << int(kEveryDay) << "day";
        QTest::newRow("no such day") << "mon,funday" << -1 << "";
        QTest::newRow("an empty day") << "mon,,tue" << -1 << "";
    }
    void weekdaysTexts()
    {
        const std::optional<Weekdays> days = weekdaysFromText(FETCHED(QString, text));
        QCOMPARE(days ? int(*days) : -1, FETCHED(int, days));
        if (days) QCOMPARE(weekdaysText(*days), FETCHED(QString, written));
    }

    // 2026-12-16 is a Wednesday.
    void nextOccurrence_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QString>("every");
        QTest::addColumn<QDateTime>("next");
        const QDate wednesday(2026, 12, 16);
        QTest::newRow("later today") << QTime(12, 0) << "day" << QDateTime(wednesday, QTime(12, 30));
        QTest::newRow("its own minute") << QTime(12, 30, 40) << "day" << QDateTime(wednesday, QTime(12, 30));
        QTest::newRow("passed: tomorrow") << QTime(12, 31) << "day" << QDateTime(wednesday.addDays(1), QTime(12, 30));
        QTest::newRow("weekend skipped") << QTime(12, 0) << "mon" << QDateTime(wednesday.addDays(5), QTime(12, 30));
        QTest::newRow("a week on, the same day")
            << QTime(13, 0) << "wed" << QDateTime(wednesday.addDays(7), QTime(12, 30));
    }
    void nextOccurrence()
    {
        const QDateTime from(QDate(2026, 12, 16), FETCHED(QTime, from));
        QCOMPARE(jobrules::nextOccurrence(from, QTime(12, 30), *weekdaysFromText(FETCHED(QString, every))),
                 FETCHED(QDateTime, next));
    }

    // Fired or answered, a repeating job arms its next occurrence; the status names it.
    void repeatingJobComesRound()
    {
        MockClock clock; // Wednesday 12:00
        JobEngine engine(clock);
        JobPlan plan = planFor(Mode::OneTime, QStringLiteral("12:30"), {}, QDateTime(clock.day, clock.time));
        plan.every = kMondayToFriday;
        engine.arm(plan);
        QCOMPARE(engine.secondsLeft(), 1800);
        const QString at = formatHourMinute(QTime(12, 30));
        const auto shown = [&at](int dayOfWeek) -> QString {
            return fillTemplate(texts::text("unit1.snextoccurrence"),
                                fillTemplate(texts::text("unit1.severyweekday"), at, QString()),
                                QLocale().dayName(dayOfWeek, QLocale::ShortFormat) + QLatin1Char(' ') + at);
        };
        QCOMPARE(engine.momentText(), shown(3));
        for (const int firedOn : {3, 4, 5}) { // Wednesday to Friday
            clock.advance(qint64(engine.secondsLeft()) * 1000);
            QVERIFY(engine.tick());
            QVERIFY(engine.fired());
            QVERIFY(!engine.tick()); // never the same minute twice
            QCOMPARE(engine.momentText(), shown(firedOn == 5 ? 1 : firedOn + 1));
        }
        QCOMPARE(engine.secondsLeft(), 3 * 24 * 3600); // Friday to Monday
    }

    // Chosen days are listed the way the language writes a list of days (the English template
    // around them: only the list is the locale's).
    void chosenDaysInTheLanguagesList_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("days");
        QTest::newRow("English") << QLocale(QLocale::English) << QStringLiteral("Mon, Wed");
        QTest::newRow("German") << QLocale(QLocale::German) << QStringLiteral("Mo., Mi.");
        // A bare 月 reads as "month"; a list is parted by the ideographic comma.
        QTest::newRow("Japanese") << QLocale(QLocale::Japanese) << QStringLiteral("月曜、水曜");
        QTest::newRow("Chinese") << QLocale(QLocale::Chinese) << QStringLiteral("周一、周三");
    }
    void chosenDaysInTheLanguagesList()
    {
        MockClock clock;
        JobEngine engine(clock);
        JobPlan plan = planFor(Mode::OneTime, QStringLiteral("23:00"), {}, QDateTime(clock.day, clock.time));
        plan.every = weekdayBit(1) | weekdayBit(3);
        engine.arm(plan);
        QCOMPARE(engine.repeatText(FETCHED(QLocale, locale)),
                 fillTemplate(texts::text("unit1.severychosendays"), FETCHED(QString, days), plan.second));
    }

#ifndef Q_OS_WIN
    // Europe/Berlin: on the day the clocks go forward a daily 02:30 lies in the gap and runs at the
    // first minute after it, never before; on the day they go back it runs once, not twice.
    void summerTimeChanges()
    {
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const auto restore = qScopeGuard([zone] {
            if (zone.isNull()) qunsetenv("TZ");
            else qputenv("TZ", zone);
            tzset();
        });
        MockClock clock;
        JobEngine engine(clock);
        const auto armDaily = [&] {
            JobPlan plan = planFor(Mode::OneTime, QStringLiteral("02:30"), {}, QDateTime(clock.day, clock.time));
            plan.every = kEveryDay;
            engine.arm(plan);
        };
        clock.day = QDate(2027, 3, 28); // 02:00 becomes 03:00
        clock.time = QTime(1, 58);
        armDaily();
        QCOMPARE(engine.secondsLeft(), 120);
        clock.time = QTime(1, 59, 59);
        QVERIFY(!engine.tick());
        clock.time = QTime(3, 0);
        QVERIFY(engine.tick());
        QVERIFY(engine.fired());
        QVERIFY(!engine.tick());
        QCOMPARE(engine.secondsLeft(), 23 * 3600 + 30 * 60);

        clock.day = QDate(2026, 10, 25); // 03:00 becomes 02:00 again
        clock.time = QTime(2, 29);
        armDaily();
        QVERIFY(!engine.tick());
        clock.time = QTime(2, 30);
        QVERIFY(engine.tick());
        QVERIFY(engine.fired());
        clock.time = QTime(2, 30, 30); // the clock shows it again an hour later
        QVERIFY(!engine.tick());
        QVERIFY(engine.secondsLeft() > qint64{23} * 3600); // tomorrow's
    }
#endif

    // Missed while the computer slept: within the hour it still runs, once, marked late; later it is
    // passed over and the status says so.
    void missedOccurrence_data()
    {
        QTest::addColumn<int>("sleptMinutes"); // from 12:29
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("missed"); // each named, in C's day names
        QTest::addColumn<bool>("late");          // run a minute or more after its minute: it must warn
        QTest::newRow("in its minute") << 1 << true << QStringList() << false;
        QTest::newRow("by a minute") << 2 << true << QStringList() << true;
        QTest::newRow("by 59 minutes") << 60 << true << QStringList() << true;
        QTest::newRow("by an hour") << 61 << false << QStringList{"Wed 12:30"} << false;
        QTest::newRow("by three days") << 3 * 24 * 60 << false << QStringList{"Wed 12:30", "Thu 12:30", "Fri 12:30"}
                                       << false;
    }
    void missedOccurrence()
    {
        MockClock clock;
        clock.time = QTime(12, 29);
        JobEngine engine(clock);
        JobPlan plan = planFor(Mode::OneTime, QStringLiteral("12:30"), {}, QDateTime(clock.day, clock.time));
        plan.every = kEveryDay;
        engine.arm(plan);
        clock.advance(qint64(FETCHED(int, sleptMinutes)) * 60000);
        const bool runs = FETCHED(bool, runs);
        QCOMPARE(engine.tick(), runs);
        QCOMPARE(engine.late(), FETCHED(bool, late));
        if (runs) QVERIFY(engine.fired());
        QVERIFY(!engine.tick());
        QVERIFY(engine.isArmed());
        // The next one is still to come, within a day.
        QVERIFY(engine.secondsLeft() > 0 && engine.secondsLeft() <= qint64{24} * 3600);
        QCOMPARE(engine.momentText().contains(QStringLiteral(" (missed: ")), !runs);
        // Each occurrence passed over is named, and told once.
        QCOMPARE(engine.newlyMissed(QLocale::c()), FETCHED(QStringList, missed));
        QVERIFY(engine.newlyMissed(QLocale::c()).isEmpty());
    }

    // The kept job reads back as written; a file that is not one, or names what no row has, is none.
    void armedJobFile_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("read");
        ArmedJob job;
        job.action = RunAProgram;
        job.file = QStringLiteral("/opt/a & b <c>.sh");
        job.parameters = QStringLiteral("--x \"y\"");
        job.due = QDateTime(QDate(2026, 12, 18), QTime(23, 0));
        job.every = kMondayToFriday;
        QTest::newRow("written") << armedJobXml(job) << true;
        QByteArray xml = armedJobXml(job);
        QTest::newRow("a separator") << xml.replace("<action>0<", "<action>1<") << false;
        xml = armedJobXml(job);
        QTest::newRow("no such action") << xml.replace("<action>0<", "<action>99<") << false;
        xml = armedJobXml(job);
        QTest::newRow("no such moment") << xml.replace("one time", "sometimes") << false;
        xml = armedJobXml(job);
        QTest::newRow("no such days") << xml.replace("weekdays", "funday") << false;
        QTest::newRow("not this file") << QByteArray("<settings><action>5</action></settings>") << false;
        QTest::newRow("not XML") << QByteArray("\x00\xff garbage", 10) << false;
    }
    void armedJobFile()
    {
        const std::optional<ArmedJob> read = armedJobFromXml(FETCHED(QByteArray, xml));
        QCOMPARE(read.has_value(), FETCHED(bool, read));
        if (read) QCOMPARE(armedJobXml(*read), FETCHED(QByteArray, xml));
    }

    // A quiet job's readings, each a second apart: any that is not quiet starts the quiet time
    // again; playback counts only after something played; the battery only while it discharges.
    // "value" or "value+" (charging), then whether it is due once the next minute has passed.
    void quietReadings_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("below");
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<bool>("dueAfterAMinute");
        using K = platform::QuietKind;
        QTest::newRow("network quiet") << int(K::Network) << 50 << QStringList{"10", "49"} << true;
        QTest::newRow("network busy last") << int(K::Network) << 50 << QStringList{"10", "50"} << false;
        QTest::newRow("processor busy then quiet") << int(K::Processor) << 10 << QStringList{"90", "5"} << true;
        QTest::newRow("playback never played") << int(K::Playback) << 0 << QStringList{"0", "0"} << false;
        QTest::newRow("playback played") << int(K::Playback) << 0 << QStringList{"0", "1", "0"} << true;
        QTest::newRow("battery low") << int(K::Battery) << 10 << QStringList{"50", "10"} << true;
        QTest::newRow("battery low, charging") << int(K::Battery) << 10 << QStringList{"50", "9+"} << false;
    }
    void quietReadings()
    {
        MockClock clock;
        JobEngine engine(clock);
        JobPlan plan;
        plan.mode = Mode::Quiet;
        plan.quietKind = platform::QuietKind(FETCHED(int, kind));
        plan.below = FETCHED(int, below);
        plan.minutes = quietRow(plan.quietKind).defaultMinutes > 0 ? 1 : 0;
        engine.arm(plan);
        for (const QString &reading : FETCHED(QStringList, readings)) {
            clock.advance(1000);
            engine.quietReading(
                {QString(reading).remove(QLatin1Char('+')).toDouble(), reading.endsWith(QLatin1Char('+'))});
        }
        QVERIFY(!engine.tick() || plan.minutes == 0);
        clock.advance(60000);
        QCOMPARE(engine.tick(), FETCHED(bool, dueAfterAMinute));
        QVERIFY(!engine.fired()); // it comes once
    }

    // Every moment is found by its stored text, and names its own option.
    void momentTable()
    {
        QSet<QString> stored, options;
        for (const MomentRow &row : kMoments) {
            QCOMPARE(momentStoredAs(QLatin1String(row.scheduleType)), &row);
            stored << QLatin1String(row.scheduleType);
            options << QLatin1String(row.option);
            QCOMPARE(row.dueAtTick != nullptr, row.tickMs > 0);
            // An id the table lacks reads back as itself.
            QVERIFY2(texts::english(row.statusId) != QLatin1String(row.statusId), row.statusId);
            QVERIFY2(texts::english(row.dialogId) != QLatin1String(row.dialogId), row.dialogId);
        }
        QCOMPARE(stored.size(), int(std::size(kMoments)));
        QCOMPARE(options.size(), int(std::size(kMoments)));
        QCOMPARE(momentStoredAs(QStringLiteral("sometimes")), nullptr);
        QCOMPARE(momentStoredAs(QStringLiteral("One Time")), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestJobEngine)
#include "tst_jobengine.moc"
