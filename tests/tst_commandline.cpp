/*
 * Starts the two built programs as child processes and compares their exit code, standard output
 * and standard error with what is expected. Qt Test runs answers_data() first and then answers()
 * once for each row it added, so a new case needs only a new row. Each of those runs gets a fresh
 * directory and an environment without a display or a reachable session bus, and ends by looking
 * for files left behind. The help's layout is checked apart from the table, in
 * helpFitsATerminal(). The programs are taken from ../bin beside the test's own directory, so they
 * must be built before it runs.
 */
#include "fetched.h"
#include "testhome.h"

#include <QProcess>
#include <QTest>

// Both programs' command line: --help and --version answer and end without a window, the network or
// any file; a fault ends with 2, naming it on standard error, and writes nothing.
class TestCommandLine : public QObject
{
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    void answers_data()
    {
        // Each row must stream five values in the order and with the types of these columns;
        // string literals are stored as QString.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // A piece the standard output must contain; empty means that nothing at all may be printed
        // there, not that the output is ignored.
        QTest::addColumn<QString>("out");
        // Empty demands a silent standard error. For quorvane any other value is the whole text,
        // line break included.
        QTest::addColumn<QString>("err");
        for (const char *program : {"quorvane", "fetchwick"}) {
            const QString name = QLatin1String(program);
            // The + binds tighter than <<, so the pieces are joined to one QString before it goes
            // into the row.
            QTest::addRow("%s --help", program) << name << QStringList{"--help"} << 0 << "Usage: " + name + " [options]"
                                                << "";
            // The short form is checked by another piece of the help, the option --version being
            // listed in it.
            QTest::addRow("%s -h", program) << name << QStringList{"-h"} << 0 << "--version"
                                            << "";
            QTest::addRow("%s --version", program) << name << QStringList{"--version"} << 0 << name + " 1.4.0.0\n"
                                                   << "";
        }
        // fetchwick reads no other arguments: what it does not know stands in the way of nothing (it
        // would run and log them); quorvane names a fault in one line.
        QTest::newRow("fetchwick --bogus --version")
            << "fetchwick" << QStringList{"--bogus", "--version"} << 0 << "fetchwick 1.4.0.0\n"
            << "";
        // The same for a word without leading dashes in front of the option: the help still comes,
        // with exit code 0 and nothing on standard error.
        QTest::newRow("fetchwick /S --help")
            << "fetchwick" << QStringList{"/S", "--help"} << 0 << "Usage: fetchwick [options]"
            << "";
        const struct
        {
            const char *name;
            QStringList arguments;
            // Without the program's name and the line break, which the loop after the table adds:
            // "--action is missing" is expected as "quorvane: --action is missing\n".
            const char *error;
        } quorvaneFaults[] = {
            {"unknown option", {"--bogus"}, "Unknown option 'bogus'."},
            {"extra argument", {"extra"}, "unexpected argument: extra"},
            {"unknown action",
             {"--action", "nap", "--in", "5"},
             "unknown action 'nap' (run, logoff, standby, "
             "reboot, shutdown, lock, hibernate)"},
            {"no action", {"--in", "5", "--start"}, "--action is missing"},
            {"no moment",
             {"--action", "reboot", "--start"},
             "a moment is missing: --at, --in, --idle, --when-ends or --when-quiet"},
            {"two moments", {"--action", "reboot", "--at", "10:00", "--in", "5"}, "--at and --in do not go together"},
            {"two moments beside a latest clock time",
             {"--action", "reboot", "--at", "10:00", "--idle", "5", "--when-ends", "foo"},
             "--at and --idle and --when-ends do not go together"},
            {"a latest clock time on days",
             {"--action", "reboot", "--at", "10:00", "--when-ends", "foo", "--every", "day"},
             "--every does not go with --at as the latest moment"},
            {"start and add",
             {"--action", "reboot", "--in", "5", "--start", "--add"},
             "--start and --add do not go together"},
            {"add without a job", {"--add"}, "--add needs a job (--action and its moment)"},
            {"cancel a word", {"--cancel", "first"}, "--cancel takes a job's id (a whole number), got 'first'"},
            {"cancel two ids", {"--cancel", "1", "2"}, "unexpected argument: 1"},
            {"json alone", {"--json"}, "--json goes only with --status"},
            {"status with an id", {"--status", "2"}, "unexpected argument: 2"},
            {"hour 24",
             {"--action", "reboot", "--at", "24:00"},
             "--at needs a time such as 21:30, 9:05 or 9pm, got '24:00'"},
            {"13pm",
             {"--action", "reboot", "--at", "13pm"},
             "--at needs a time such as 21:30, 9:05 or 9pm, got '13pm'"},
            {"a bare hour",
             {"--action", "reboot", "--at", "21"},
             "--at needs a time such as 21:30, 9:05 or 9pm, got '21'"},
            {"hours and nonsense",
             {"--action", "reboot", "--in", "2h30x"},
             "--in needs a time such as 90, 90m, 2h or 1h30m, up to 71582 minutes, got '2h30x'"},
            {"program name longer than the window takes",
             {"--action", "standby", "--when-ends", QString(256, QLatin1Char('n'))},
             "--when-ends is longer than 255 characters"},
            {"no such day",
             {"--action", "reboot", "--at", "1:00", "--date", "2027-02-29"},
             "--date needs a day YYYY-MM-DD, got '2027-02-29'"},
            {"day without time",
             {"--action", "reboot", "--in", "3", "--date", "2027-02-28"},
             "--date goes only with --at"},
            {"repeat without time",
             {"--action", "reboot", "--in", "3", "--every", "day"},
             "--every goes only with --at"},
            {"repeat without any moment", {"--action", "reboot", "--every", "day"}, "--every needs --at"},
            {"repeat on a day",
             {"--action", "reboot", "--at", "1:00", "--date", "2027-02-28", "--every", "day"},
             "--every and --date do not go together"},
            {"no such weekday",
             {"--action", "reboot", "--at", "1:00", "--every", "mon,funday"},
             "--every needs day, weekdays or days such as mon,thu, got 'mon,funday'"},
            {"repeat on no day",
             {"--action", "reboot", "--at", "1:00", "--every", ""},
             "--every needs day, weekdays or days such as mon,thu, got ''"},
            {"too many minutes",
             {"--action", "reboot", "--in", "71583"},
             "--in needs a time such as 90, 90m, 2h or 1h30m, up to 71582 minutes, got '71583'"},
            {"negative idle",
             {"--action", "reboot", "--idle", "-5"},
             "--idle needs a time such as 90, 90m, 2h or 1h30m, up to 71582 minutes, got '-5'"},
            {"forced lock", {"--action", "lock", "--force", "--in", "3"}, "--force does not go with --action lock"},
            {"run without file", {"--action", "run", "--in", "3"}, "--action run needs --file"},
            {"file for shutdown",
             {"--action", "shutdown", "--in", "3", "--file", "/bin/true"},
             "--file and --parameters go only with --action run"},
            {"both warnings",
             {"--action", "reboot", "--in", "3", "--warn", "5", "--no-warn"},
             "--warn and --no-warn do not go together"},
            {"no such quiet",
             {"--action", "hibernate", "--when-quiet", "disk"},
             "--when-quiet needs network, processor, playback or battery, got 'disk'"},
            {"threshold elsewhere",
             {"--action", "reboot", "--in", "3", "--below", "5"},
             "--below goes only with --when-quiet"},
            {"minutes elsewhere",
             {"--action", "reboot", "--in", "3", "--for", "5"},
             "--for goes only with --when-quiet"},
            {"processor above all",
             {"--action", "hibernate", "--when-quiet", "processor", "--below", "101"},
             "--below needs a whole number from 1 to 100, got '101'"},
            {"no threshold",
             {"--action", "hibernate", "--when-quiet", "network", "--below", "0"},
             "--below needs a whole number from 1 to 1048576, got '0'"},
            {"threshold for playback",
             {"--action", "standby", "--when-quiet", "playback", "--below", "5"},
             "--below does not go with --when-quiet playback"},
            {"minutes for the battery",
             {"--action", "hibernate", "--when-quiet", "battery", "--for", "5"},
             "--for does not go with --when-quiet battery"},
            {"no quiet minutes",
             {"--action", "hibernate", "--when-quiet", "network", "--for", "0"},
             "--for needs at least one minute"},
            {"start alone", {"--start"}, "--start needs a job (--action and its moment)"},
            // No display and no desktop service: nothing tells the session's idle time.
            {"idle with no source",
             {"--action", "lock", "--idle", "15", "--start"},
             "--idle: this desktop does not tell how long it has been idle"},
            {"hidden status", {"--hidden", "--status"}, "--status goes alone"},
            {"twice", {"--action", "reboot", "--action", "lock", "--in", "3"}, "--action is given more than once"},
        };
        // All faults share exit code 2 and an empty standard output, so the table leaves them out.
        // As the error is compared whole, a second line or a stray warning on standard error fails
        // the row too.
        for (const auto &fault : quorvaneFaults)
            QTest::addRow("quorvane %s", fault.name)
                << "quorvane" << fault.arguments << 2 << ""
                << QStringLiteral("quorvane: %1\n").arg(QLatin1String(fault.error));
    }
    // --help fits a terminal of 80 columns, and no word is broken to fit it.
    void helpFitsATerminal()
    {
        QProcess process;
        // applicationDirPath() needs an application object, which the main function at the end of
        // the file creates.
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvane"),
                      {QStringLiteral("--help")});
        // False after ten seconds, and also when the program could not be started at all.
        QVERIFY(process.waitForFinished(10000));
        const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
        // 79 leaves the last of the 80 columns free. The piece after the final line break is empty
        // and passes.
        for (const QString &line : help.split(QLatin1Char('\n'))) QVERIFY2(line.size() <= 79, qPrintable(line));
        // This list has no space to wrap at, so finding it in one piece shows that a long word was
        // not split.
        QVERIFY(help.contains(QStringLiteral("(mon,tue,wed,thu,fri,sat,sun)")));
        // Three line breaks in a row would be two blank lines; a single blank line between
        // sections is allowed.
        QVERIFY(!help.contains(QStringLiteral("\n\n\n")));
    }

    void answers()
    {
        // Comes before the environment is copied, so that anything it sets in this process reaches
        // the child as well.
        const QString base = home.freshXdg();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display at all: answering must not need one.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Inherited from the test run, a platform such as offscreen would let a program open its
        // windows without a display and hide that it needed one.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Nothing listens at this path, so connecting fails. Merely removing the variable would
        // not do, because D-Bus libraries then look for the user's default bus. The row "idle with
        // no source" relies on this: no desktop service may answer there.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + base + QStringLiteral("/no-bus"));
        // Files put into the directory named by TEMP land in base, where the checks at the end
        // find them.
        env.insert(QStringLiteral("TEMP"), base);
        // Must be set before start(); a running process keeps the environment it was started with.
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/") + FETCHED(QString, program),
                      FETCHED(QStringList, arguments));
        // A program that opened a window or waited for something instead of ending fails here
        // after ten seconds.
        QVERIFY(process.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), FETCHED(int, exitCode));
        // Reading empties the process's buffer, so each stream is read once and kept for the
        // checks and their failure messages.
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // Every string contains the empty one, so without this branch a fault's row would pass
        // whatever was printed.
        if (FETCHED(QString, out).isEmpty()) QVERIFY(out.isEmpty());
        else QVERIFY2(out.contains(FETCHED(QString, out)), qPrintable(out));
        if (FETCHED(QString, err).isEmpty()) {
            QVERIFY2(err.isEmpty(), qPrintable(err));
        } else if (FETCHED(QString, program) == QLatin1String("quorvane")) {
            // Compared whole rather than in part, which holds quorvane to exactly one line for a
            // fault.
            QCOMPARE(err, FETCHED(QString, err));
        } else {
            QVERIFY2(err.startsWith(FETCHED(QString, err)), qPrintable(err));
        }
        // Nothing was written: no settings, no log, no version file.
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{".config", ".local"}));
        // The listing above sees only the top level, so the directories for settings and data are
        // looked into separately.
        QVERIFY(QDir(base + QStringLiteral("/.config")).isEmpty());
        QVERIFY(QDir(base + QStringLiteral("/.local/share")).isEmpty());
    }
};

// Creates a QCoreApplication only, so the test itself runs on a machine without a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
