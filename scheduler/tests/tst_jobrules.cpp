/*
 * Checks the rules that turn a user's inputs into a scheduled job, as plain function calls without
 * a window. Tests with a table come in pairs: the _data slot fills the rows, and Qt Test runs the
 * slot of the same name once per row, with FETCHED or QFETCH reading the current one. Two paths
 * matter here: typed texts go through planJob to a refusal or a plan, and an action index goes
 * through exitFlagsFor and on to sessionRequestFor. The class keeps no state, so no test relies on
 * an earlier one.
 */
#include "commandline.h"
#include "inputfields.h"
#include "moments.h"
#include "settingsfile.h"
#include "texts.h"
#include "vinfo.h"

#include "fetched.h"

#include <QTest>

using namespace quorvane;

using namespace jobrules;

// Qt Test pairs the slots by name alone, calling plan_data() before plan(). If just one of a pair
// is renamed, the test loses its rows and its first fetch fails.
class TestJobRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // What Start decides from the inputs, without a window.
    void plan_data()
    {
        // Enums travel as int, because a value streamed into a row must have the type of its
        // column; string literals are taken as QString. The << values follow the order of these
        // columns.
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("minutes"); // the countdown or idle field
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("jobTimerMs");
        QTest::addColumn<int>("planMinutes");
        QTest::addColumn<QString>("second");
        const int once = int(Mode::OneTime), count = int(Mode::CountDown), idle = int(Mode::Idle);
        // clang-format off
        QTest::newRow("no file") << int(RunAProgram) << "" << once << "" << "unit1.sselectafilefirst" << "" << 0
                                 << 0 << "";
        QTest::newRow("separator") << int(Separator2) << "" << once << "" << "unit1.sselectanactionfirst" << "" << 0
                                   << 0 << "";
        // 71583 minutes are 4294980000 ms, more than the 4294967295 that 32 unsigned bits hold,
        // while the 71582 of the last row make 4294920000 ms and fit. In a refused row the columns
        // after the refusal are fillers that plan() never reads.
        QTest::newRow("minutes too large") << int(ShutDown) << "" << count << "71583" << "unit1.sminutestoolarge"
                                           << "" << 0 << 0 << "";
        // "-3" is refused with the same text id as a number that is too large, so the id does not
        // tell the two cases apart.
        QTest::newRow("minutes not a number") << int(ShutDown) << "" << idle << "-3" << "unit1.sminutestoolarge" << ""
                                              << 0 << 0 << "";
        // The mode decides the tick: 1000 ms for one time, 60000 ms for a countdown, 0 when idle.
        // The last column follows it too, with the clock time here and the minutes in the two rows
        // below.
        QTest::newRow("one time") << int(RunAProgram) << "/bin/true" << once << "" << "" << "one time" << 1000
                                  << 0 << formatHourMinute(QTime(7, 5));
        QTest::newRow("countdown") << int(ForceReboot) << "" << count << "90" << "" << "countdown" << 60000
                                   << 90 << "90";
        QTest::newRow("when idle, the largest") << int(Standby) << "" << idle << "71582" << "" << "idle" << 0
                                                << 71582 << "71582";
        // clang-format on
    }
    void plan()
    {
        JobInputs in;
        in.actionIndex = FETCHED(int, action);
        in.file = FETCHED(QString, file);
        in.mode = Mode(FETCHED(int, mode));
        in.hour = QStringLiteral("07");
        in.minute = QStringLiteral("05");
        // One text fills both fields, so a row needs a single column whether its mode is countdown
        // or idle.
        in.countDownMinutes = in.idleMinutes = FETCHED(QString, minutes);
        const JobPlan p = planJob(in);
        // An accepted plan has a null refusalId. fromLatin1 turns that into a null QString, which
        // compares equal to the "" in the table.
        QCOMPARE(QString::fromLatin1(p.refusalId), FETCHED(QString, refusal));
        // A refused plan is judged by its refusal alone; the other members are not looked at.
        if (p.refusalId) return;
        QCOMPARE(p.scheduleType, FETCHED(QString, type));
        QCOMPARE(p.moment().tickMs, FETCHED(int, jobTimerMs));
        QCOMPARE(p.minutes, FETCHED(int, planMinutes));
        QCOMPARE(p.second, FETCHED(QString, second));
        // The due time comes from the fixed "07" and "05" above and is compared for one-time plans
        // only, the mode that runs by the clock.
        if (in.mode == Mode::OneTime) QCOMPARE(p.dueTime, QTime(7, 5));
    }

    void sessionRequests_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("session");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("endsSession");
        using platform::SessionAction;
        // The plain and the forced rows of an action name the same session action and differ in
        // force alone: Reboot and ForceReboot both give SessionAction::Reboot, with false and
        // true.
        QTest::newRow("logoff") << int(LogOff) << int(SessionAction::LogOff) << false << true;
        QTest::newRow("standby suspends") << int(Standby) << int(SessionAction::Suspend) << false << true;
        QTest::newRow("reboot") << int(Reboot) << int(SessionAction::Reboot) << false << true;
        QTest::newRow("shutdown") << int(ShutDown) << int(SessionAction::PowerOff) << false << true;
        QTest::newRow("force logoff") << int(ForceLogOff) << int(SessionAction::LogOff) << true << true;
        QTest::newRow("force standby") << int(ForceStandby) << int(SessionAction::Suspend) << true << true;
        QTest::newRow("force reboot") << int(ForceReboot) << int(SessionAction::Reboot) << true << true;
        QTest::newRow("force shutdown") << int(ForceShutDown) << int(SessionAction::PowerOff) << true << true;
        QTest::newRow("hibernate") << int(Hibernate) << int(SessionAction::Hibernate) << false << true;
        QTest::newRow("force hibernate") << int(ForceHibernate) << int(SessionAction::Hibernate) << true << true;
        QTest::newRow("lock screen leaves the session")
            << int(LockScreen) << int(SessionAction::Lock) << false << false;
    }
    void sessionRequests()
    {
        // Flags no row has ask the session for nothing (a bare power-off bit, a request of no action).
        QVERIFY(!sessionRequestFor(EWX_POWEROFF));
        QVERIFY(!sessionRequestFor(0x1000));
        // Follows the whole path from index to flags to request. value() throws when the flags
        // lead to no request, so an action without one cannot pass unnoticed.
        const SessionRequest r = sessionRequestFor(exitFlagsFor(FETCHED(int, action))).value();
        QCOMPARE(int(r.action), FETCHED(int, session));
        QCOMPARE(r.force, FETCHED(bool, force));
        QCOMPARE(r.endsSession, FETCHED(bool, endsSession));
    }

    void timeField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("lastAfter");
        // clang-format off
        QTest::newRow("7 gives 07") << "7" << "01" << "07" << "7";
        // The limit of 23 makes "24" invalid, so the previous "5" comes back, padded to "05" for
        // display, while the remembered text stays "5". The row above shows the same split for
        // valid input: "07" is shown but "7" is remembered.
        QTest::newRow("24 restores the previous") << "24" << "5" << "05" << "5";
        QTest::newRow("empty restores the previous") << "" << "9" << "09" << "9";
        QTest::newRow("23 is kept") << "23" << "01" << "23" << "23";
        QTest::newRow("00 is kept") << "00" << "01" << "00" << "00";
        // clang-format on
    }
    void timeField()
    {
        QFETCH(QString, typed);
        // This has to be a local variable, since checkTimeField changes it when the typed text is
        // accepted, and the last line compares the changed value.
        QFETCH(QString, last);
        QCOMPARE(checkTimeField(typed, last, 23), FETCHED(QString, shown));
        QCOMPARE(last, FETCHED(QString, lastAfter));
    }

    void formatTwoDigits_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // clang-format off
        QTest::newRow("empty") << "" << "00";
        QTest::newRow("7") << "7" << "07";
        // Surplus leading zeros go as well: "007" becomes "07", not just a text padded up to two
        // characters.
        QTest::newRow("007") << "007" << "07";
        QTest::newRow("12") << "12" << "12";
        // clang-format on
    }
    // The jobrules:: prefix is needed despite the using directive, because inside the class the
    // slot's own name hides the function.
    void formatTwoDigits() { QCOMPARE(jobrules::formatTwoDigits(FETCHED(QString, in)), FETCHED(QString, out)); }

    // Unlike the time fields, this one is not padded: "000" is kept as typed and becomes the
    // remembered text. Only the empty input here brings the previous "30" back.
    void freeField()
    {
        QString last = QStringLiteral("30");
        QCOMPARE(checkFreeField(QString(), last), QStringLiteral("30"));
        QCOMPARE(checkFreeField(QStringLiteral("000"), last), QStringLiteral("000"));
        QCOMPARE(last, QStringLiteral("000"));
    }

    void minutes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: refused
        QTest::newRow("0") << "0" << 0;
        // Leading zeros do not make the number octal: "015" is 15, not 13.
        QTest::newRow("015") << "015" << 15;
        QTest::newRow("largest that fits") << "71582" << 71582;
        QTest::newRow("one more overflows the interval") << "71583" << -1;
        // This number fits into 64 bits but not into 32, and the 24 digits of the next row fit
        // into neither. Both must be refused and not wrap round to some smaller count of minutes.
        QTest::newRow("beyond 32 bits") << "99999999999" << -1;
        QTest::newRow("beyond 64 bits") << "999999999999999999999999" << -1;
    }
    void minutes()
    {
        QFETCH(int, expected);
        const auto value = minutesValue(FETCHED(QString, text));
        QCOMPARE(value.has_value(), expected >= 0);
        // The condition asks whether there is a number, not whether it is nonzero, so the row "0"
        // still has its value compared.
        if (value) QCOMPARE(*value, expected);
    }

    void templatesArePlainReplacement()
    {
        // Placeholders are numbered from 0 in the order of the arguments, and the template may use
        // them in another order or more than once, as the second case does.
        QCOMPARE(
            fillTemplate(QStringLiteral("status: %0:s at %1:s"), QStringLiteral("logoff"), QStringLiteral("01:30")),
            QStringLiteral("status: logoff at 01:30"));
        // Filling %0:s first and then searching the result for %1:s would give "b, ab, b". The
        // expected text shows that the placeholders are found in the template alone.
        QCOMPARE(fillTemplate(QStringLiteral("%1:s, %0:s, %1:s"), QStringLiteral("a%1:s"), QStringLiteral("b")),
                 QStringLiteral("b, a%1:s, b")); // a value's own placeholder is not filled again
    }

    void oneTimeDueIgnoresSeconds()
    {
        // The first argument is the current time, the second the due time. Hour and minute must
        // match, so the job is due from 23:00:00 to 23:00:59. At 23:01:00 the chance is gone: a
        // missed minute does not count as due later.
        QVERIFY(oneTimeDue(QTime(23, 0, 59), QTime(23, 0)));
        QVERIFY(!oneTimeDue(QTime(23, 1, 0), QTime(23, 0)));
        QVERIFY(!oneTimeDue(QTime(22, 59, 59), QTime(23, 0)));
    }

    void exitFlags_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<uint>("flags");
        QTest::newRow("run a program") << int(RunAProgram) << 0u;
        QTest::newRow("separator") << int(Separator1) << 0u;
        // A plain logoff is 0 in the Windows flags, and 0 is what entries without a request
        // return. The 0x10 of EWX_FORCEIFHUNG keeps logoff different from "nothing to ask".
        QTest::newRow("logoff") << int(LogOff) << 0x10u;
        QTest::newRow("standby suspends") << int(Standby) << uint(EWX_SUSPEND_REQUEST | EWX_FORCEIFHUNG);
        QTest::newRow("reboot") << int(Reboot) << 0x02u;
        QTest::newRow("shutdown") << int(ShutDown) << 0x01u;
        QTest::newRow("force logoff") << int(ForceLogOff) << 0x04u;
        QTest::newRow("force standby suspends") << int(ForceStandby) << uint(EWX_SUSPEND_REQUEST | EWX_FORCE);
        // Forcing adds the 0x04 of EWX_FORCE to the action's own bit: 0x02 for reboot gives 0x06,
        // and 0x01 for shutdown gives 0x05 in the next row.
        QTest::newRow("force reboot") << int(ForceReboot) << 0x06u;
        QTest::newRow("force shutdown") << int(ForceShutDown) << 0x05u;
        // kActionCount is one past the last index, so this row makes sure that an index outside
        // the table yields 0 and no read beyond its end.
        QTest::newRow("past the list") << kActionCount << 0u;
    }
    void exitFlags() { QCOMPARE(exitFlagsFor(FETCHED(int, index)), FETCHED(uint, flags)); }

    // Every row of the action table is whole: a separator has neither text nor request, every other
    // entry a text of the table, a system action a request with its forced twin after the second
    // separator.
    void actionTable_data()
    {
        QTest::addColumn<int>("index");
        // The rows come from kActions itself, so an action added there is checked without a change
        // here. The index doubles as the row's name in the test output.
        for (const ActionRow &row : kActions) QTest::addRow("%d", int(row.index)) << int(row.index);
    }
    // A started program's working folder, with Windows' delimiters and with Linux' one, whichever
    // system runs the test.
    void workingFolder_data()
    {
        QTest::addColumn<QString>("delimiters");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        // Each character of the string counts as a delimiter. The folder runs up to the last one
        // found and includes it, as in "D:/bin/" from "D:/bin/tool.exe"; without any delimiter it
        // is empty.
        const QString windows = QStringLiteral("\\/:"), onLinux = QStringLiteral("/");
        // clang-format off
        QTest::newRow("backslash") << windows << R"(C:\Tools\x.exe)" << R"(C:\Tools\)";
        // The opening quote must not end up in the folder, and the space inside the quotes does
        // not end the path.
        QTest::newRow("quoted") << windows << R"("C:\Program Files\a b.exe")" << R"(C:\Program Files\)";
        QTest::newRow("drive colon") << windows << "C:x.exe" << "C:";
        QTest::newRow("slash on Windows") << windows << "D:/bin/tool.exe" << "D:/bin/";
        QTest::newRow("no folder") << windows << "notepad.exe" << "";
        QTest::newRow("slash") << onLinux << "/usr/bin/env" << "/usr/bin/";
        QTest::newRow("colon is a name here") << onLinux << "my:dir" << "";
        QTest::newRow("backslash is a name here") << onLinux << R"(/home/u/a\b.sh)" << "/home/u/";
        // clang-format on
    }
    void workingFolder()
    {
        QCOMPARE(workingFolderOf(FETCHED(QString, file), FETCHED(QString, delimiters)), FETCHED(QString, folder));
    }

    // The command line's help and its error name every action of the table, forced ones as such, and
    // what the program does in the actions' own names: a new row brings its words with it.
    void commandLineNamesEveryAction()
    {
        // As one line: the help wraps long descriptions.
        const QString help = commandLineHelp(QStringLiteral("quorvane")).simplified();
        // section() takes what follows the marker and then cuts at the first full stop, which
        // leaves the list of names. If the marker is reworded, the result is empty and the checks
        // in the loop fail. An action name with a full stop in it would cut the list short.
        const QString actionLine = help.section(QStringLiteral("The action: "), 1).section(QLatin1Char('.'), 0, 0);
        const QString forceLine =
            help.section(QStringLiteral("The forced variant of "), 1).section(QLatin1Char('.'), 0, 0);
        // "nap" is no action, so parsing fails, and its error text has to list the names that
        // would have been accepted.
        const QString unknown =
            parseCommandLine({QStringLiteral("quorvane"), QStringLiteral("--action"), QStringLiteral("nap")}).error;
        for (const ActionRow &row : kActions) {
            // Entries without a command name cannot be chosen on the command line, so the help
            // owes them nothing.
            if (!row.commandName) continue;
            const QString name = QLatin1String(row.commandName);
            QVERIFY2(actionLine.contains(name), row.commandName);
            QVERIFY2(unknown.contains(name), row.commandName);
            // Forced actions are looked for by name in the sentence about forced variants; for the
            // others the English caption has to appear somewhere in the help.
            if (row.exitFlags & EWX_FORCE) QVERIFY2(forceLine.contains(name), row.commandName);
            else QVERIFY2(help.contains(texts::english(row.textId)), row.textId);
        }
        QVERIFY(!forceLine.contains(QStringLiteral("lock")));
    }

    void actionTable()
    {
        const ActionRow &row = *actionRow(FETCHED(int, index));
        // Comparing two booleans checks both directions at once: a separator has no text and no
        // flags, and an entry that lacks a text must be a separator.
        QCOMPARE(isSeparator(row.index), row.kind == ActionKind::Separator);
        QCOMPARE(row.textId == nullptr, row.kind == ActionKind::Separator);
        QCOMPARE(row.exitFlags != 0, row.kind == ActionKind::System);
        // A lookup that returns the id itself counts as a missing English text.
        if (row.textId) QVERIFY2(texts::english(row.textId) != QLatin1String(row.textId), row.textId);
        if (row.kind != ActionKind::System) return;
        // Its flags lead back to what it asks the session for: no two rows share them.
        const std::optional<SessionRequest> asked = sessionRequestFor(row.exitFlags);
        // Has to come before the lines that read through asked: QVERIFY leaves the function when
        // it fails, so an empty optional is never dereferenced.
        QVERIFY(asked);
        QCOMPARE(asked->action, *row.session);
        // The search covers the entries before this one, which relies on row.index being the row's
        // position in kActions. For ForceReboot it has to find Reboot, with the same session
        // action and force off.
        if (asked->force) {
            // A forced action is the forced twin of one listed before it.
            QVERIFY(std::any_of(kActions, kActions + row.index, [&asked](const ActionRow &other) {
                const std::optional<SessionRequest> normal = sessionRequestFor(other.exitFlags);
                // normal is tested first, since an earlier entry such as a separator may have no
                // request to look into.
                return normal && !normal->force && normal->action == asked->action;
            }));
        }
    }

    void booleans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: error 03
        // The text "-1" means true and gives 1, whereas -1 in the expected column means refused.
        // "1" is refused, so a nonzero number is not enough to be true.
        QTest::newRow("-1") << "-1" << 1;
        QTest::newRow("true") << "true" << 1;
        QTest::newRow("TRUE") << "TRUE" << 1;
        QTest::newRow("False") << "False" << 0;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("1 is not a boolean") << "1" << -1;
        QTest::newRow("yes is not a boolean") << "yes" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void booleans()
    {
        QFETCH(int, expected);
        const auto value = settingsfile::stringToBoolean(FETCHED(QString, text));
        QCOMPARE(value.has_value(), expected >= 0);
        if (value) QCOMPARE(int(*value), expected);
    }

    void versionTexts_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("release");
        QTest::addColumn<int>("build");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("longText");
        QTest::addColumn<QString>("shortText");
        // clang-format off
        QTest::newRow("1.4.0.0") << 1 << 4 << 0 << 0 << 10400 << "1.4 Build 0" << "1.4";
        // The number is major * 10000 + minor * 100 + build: 20000 + 1000 + 7 = 21007. The
        // release, 3 in this row, shows up neither in the number nor in the two texts.
        QTest::newRow("2.10.3.7") << 2 << 10 << 3 << 7 << 21007 << "2.10 Build 7" << "2.10";
        // clang-format on
    }
    void versionTexts()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, release);
        QFETCH(int, build);
        const TVersionInfo v({quint16(major), quint16(minor), quint16(release), quint16(build)});
        QCOMPARE(v.versionNum(), FETCHED(int, number));
        QCOMPARE(v.longText(), FETCHED(QString, longText));
        QCOMPARE(v.shortText(), FETCHED(QString, shortText));
    }

    // The tray's time left: to the next start of the due minute, across midnight, hours past a day.
    void timeLeft_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QTime>("due");
        QTest::addColumn<QString>("left");
        QTest::newRow("later today") << QTime(12, 0) << QTime(12, 30) << "00:30:00";
        // For the whole of the due minute the time left stays at zero and does not jump to
        // tomorrow, in step with oneTimeDue, which ignores the seconds too.
        QTest::newRow("within the due minute") << QTime(12, 30, 40) << QTime(12, 30) << "00:00:00";
        QTest::newRow("seconds into a minute") << QTime(12, 0, 15) << QTime(12, 1) << "00:00:45";
        QTest::newRow("past midnight") << QTime(23, 59) << QTime(0, 1) << "00:02:00";
        // Once the minute is over, the difference is negative and a day is added: -60 + 86400 =
        // 86340 seconds, or 23:59:00. The row above works the same way across midnight.
        QTest::newRow("just gone: tomorrow") << QTime(12, 31) << QTime(12, 30) << "23:59:00";
    }
    void timeLeft()
    {
        QCOMPARE(formatTimeLeft(secondsUntil(FETCHED(QTime, now), FETCHED(QTime, due))), FETCHED(QString, left));
    }
    void longCountdownsShowDays()
    {
        // 71582 minutes are 4294920 seconds: 49 days take 4233600, and the remaining 61320 are 17
        // hours and 2 minutes. From a full day on the seconds are dropped, such as the 16 in the
        // next line; one second less than a day still shows them.
        QCOMPARE(formatTimeLeft(qint64(71582) * 60), QStringLiteral("49 d 17:02"));
        QCOMPARE(formatTimeLeft(qint64{3 * 24 + 19} * 3600 + qint64{7} * 60 + 16), QStringLiteral("3 d 19:07"));
        QCOMPARE(formatTimeLeft(qint64{24} * 3600 - 1), QStringLiteral("23:59:59"));
    }

    // Each numbered error joins its reason its own way.
    void errorMessagesJoinTheirReason_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("01 runs on") << QByteArray("unit1.srunshellexecuteerror") << "No such file" << "error 01 (runshellexecute): No such file";
        QTest::newRow("02 two line feeds") << QByteArray("unit1.sfetchwickerror") << "gone" << "error 02: fetchwick problem\n\ngone";
        QTest::newRow("06 one line feed") << QByteArray("unit1.serrorexitwin") << "refused" << "error 06: exitwin problem\nrefused";
        QTest::newRow("09 two line feeds") << QByteArray("unit1.serrorcreatingxml") << "full" << "error 09: unable to create settings file\n\nfull";
        QTest::newRow("no reason") << QByteArray("unit1.sfetchwickerror") << "" << "error 02: fetchwick problem";
        // clang-format on
    }
    void errorMessagesJoinTheirReason()
    {
        QCOMPARE(texts::errorMessage(FETCHED(QByteArray, id).constData(), FETCHED(QString, reason)),
                 FETCHED(QString, message));
    }
};

// Runs with a QCoreApplication and no GUI, so a test added here must not create widgets. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestJobRules)
#include "tst_jobrules.moc"
