/*
 * Checks how quorvane's settings file is read, written, repaired and carried from one run to the
 * next. Some cases call loadSettings, writeInputs, writePreferences or SettingsDocument directly;
 * the others start a window over a prepared file, work its widgets, close it and read the file
 * back by position. Message boxes are collected as text, so a case can compare which ones came and
 * in what order. The updater is started from the event loop after start-up has returned, so checks
 * on it have to let that loop run. The file size limit, the LANGUAGE variable and the box hook
 * reach beyond one object, so the cases confine them to a scope or reset them.
 */
#include "atomicfile.h"
#include "countdown_dialog.h"
#include "fetched.h"
#include "quorvanefixture.h"
#include "settings.h"
#include "testfiles.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTest>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/stat.h>
#endif

using namespace settingsfile;

// settings.xml across starts and closes, each case in its own folders.
class TestSettings : public QObject
{
    Q_OBJECT
    TestHome home;

    // Both ends are included. The status of the read is dropped, so a case that cares whether the
    // file was well-formed has to check that with its own read.
    static QStringList positions(const QString &path, int from, int to)
    {
        SettingsDocument doc;
        doc.read(path);
        QStringList values;
        for (int p = from; p <= to; ++p) values << doc.value(p);
        return values;
    }
    // The children go in unescaped and unchecked, which lets a case supply short, misplaced or
    // wrongly nested elements under an otherwise normal root.
    static QByteArray rootWith(const QByteArray &children)
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<channel>" + children + "</channel>\n";
    }

    // What start-up queued for the event loop (the updater's start among it) has run once this has.
    static void letQueuedCallsRun()
    {
        // The macro spins the event loop until the flag is set. On a timeout it returns from this
        // helper only: the test is marked as failed, but the calling case goes on.
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        QTRY_VERIFY(ran);
    }

private Q_SLOTS:
    // The file's rules without a window: what a start takes from a file.
    void loadRules_data()
    {
        // Qt Test calls the slot with the _data suffix first and then runs the test of the same
        // name once for each row added here.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<bool>("updatesChosen");
        QTest::addColumn<QString>("scheduleType"); // "-" when the file gives none
        QTest::addColumn<QStringList>("inputs");   // action, hour, minute, countdown, idle; empty when not remembered
        QTest::addColumn<QString>("warnTimeOut");

        // A null byte array means that no file is written at all; the preferences then keep their
        // own values, such as 45 for the warning.
        QTest::newRow("no file") << QByteArray() << false << 0 << false << "-" << QStringList() << "45";
        QTest::newRow("not xml") << QByteArray("<channel>") << false << 0 << false << "-" << QStringList() << "45";
        // One readable child is enough for the file to count as read and for the updates choice to
        // count as made.
        QTest::newRow("only updates: nothing about inputs")
            << rootWith("<updates>0</updates>") << true << 0 << true << "-" << QStringList() << "45";
        // The one-letter element names show that these values are taken by position, not by name.
        // With position 1 at 0 the inputs stay unset, yet the schedule type at position 6 is still
        // delivered.
        QTest::newRow("inputs forgotten: the mode still applies")
            << rootWith("<u>FALSE</u><r>0</r><w>0</w><a>3</a><f/><p/><s>idle</s>") << true << 0 << true << "idle"
            << QStringList() << "45";
        // The file ends after the schedule type, so hour, minute, countdown and idle come from the
        // values a newly created file has: 01, 00, 10 and 10.
        QTest::newRow("remembered, numbers missing: creation values")
            << rootWith("<u>0</u><r>true</r><w>0</w><a>4</a><f/><p/><s>countdown</s>") << true << 0 << true
            << "countdown" << QStringList{"4", "01", "00", "10", "10"} << "45";
        // 14 is the highest action accepted; the next row uses 15 to test the other side of that
        // limit.
        QTest::newRow("the last action is read")
            << rootWith("<u>0</u><r>-1</r><w>0</w><a>14</a><f/><p/><s>one time</s><h>7</h><m>5</m><c>3</c><i>2</i>"
                        "<t>12</t>")
            << true << 0 << true << "one time" << QStringList{"14", "7", "5", "3", "2"} << "12";
        // Only the action falls back, from 15 to 0. The other inputs from the same file are still
        // taken as they stand.
        QTest::newRow("action out of range is the first entry")
            << rootWith("<u>0</u><r>-1</r><w>0</w><a>15</a><f/><p/><s>one time</s><h>7</h><m>5</m><c>3</c><i>2</i>"
                        "<t>12</t>")
            << true << 0 << true << "one time" << QStringList{"0", "7", "5", "3", "2"} << "12";
        // None of yes, maybe and 2 is a boolean here, hence the count of 3. An unreadable updates
        // value still counts as a choice made, since the element is there.
        QTest::newRow("unreadable booleans keep their values")
            << rootWith("<u>yes</u><r>maybe</r><w>2</w>") << true << 3 << true << "-" << QStringList() << "45";
    }
    void loadRules()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.xml"));
        // The test is for null, not for empty, so that a row could still ask for a file of zero
        // bytes.
        if (!file.isNull()) QVERIFY(platform::writeFileAtomically(path, file).ok());
        // Default preferences serve as the state before loading; what the file cannot supply must
        // come back equal to these.
        const Preferences current;
        const Loaded loaded = loadSettings(path, current);
        QTEST(loaded.read, "read");
        QTEST(loaded.unreadableBooleans, "unreadable");
        QTEST(loaded.updatesChosen, "updatesChosen");
        // The dash keeps a schedule type that was not given apart from one that was given as empty
        // text.
        QTEST(loaded.scheduleType.value_or(QStringLiteral("-")), "scheduleType");
        QTEST(loaded.preferences.warnTimeOut, "warnTimeOut");
        QStringList inputs;
        // Without remembered inputs the list stays empty, which is what the rows expect in that
        // case. Dereferencing the optional outside this check would be undefined.
        if (loaded.inputs)
            inputs << QString::number(loaded.inputs->action) << loaded.inputs->hour << loaded.inputs->minute
                   << loaded.inputs->countDown << loaded.inputs->idle;
        QTEST(inputs, "inputs");
        // Only the last row gets here, and there all three booleans are unreadable, so each of
        // them can be compared with its value before loading.
        if (loaded.unreadableBooleans) {
            QCOMPARE(loaded.preferences.checkForUpdates, current.checkForUpdates);
            QCOMPARE(loaded.preferences.rememberInputs, current.rememberInputs);
            QCOMPARE(loaded.preferences.warn, current.warn);
        }
    }

    // Writing without a window: forgotten inputs are the fixed values, and a damaged file is kept aside
    // and rebuilt from the preferences.
    void writeRules()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.xml"));
        // Well-formed XML, but b lies inside a value: root, child and grandchild are one level
        // more than a settings file has, so it counts as damaged.
        QVERIFY(platform::writeFileAtomically(path, "<channel><a><b/></a></channel>").ok());
        Preferences p;
        p.checkForUpdates = false;
        p.warn = true;
        p.warnTimeOut = QStringLiteral("20");
        p.language = QStringLiteral("de");
        // The result carries two separate facts: what state the old file was in, and whether the
        // new one was written. Here the first is Damaged while the write still succeeds.
        const WriteResult inputs = writeInputs(path, forgottenInputs(), p);
        QCOMPARE(inputs.read, SettingsDocument::ReadStatus::Damaged);
        QVERIFY(inputs.ok());
        QCOMPARE(testfiles::read(path + QStringLiteral(".damaged")), QByteArray("<channel><a><b/></a></channel>"));
        // The preferences fill positions 0 to 2, 11 and 12, the fixed inputs fill 3 to 10.
        // Forgotten hour and minute are written as 1 and 0, unlike the 01 and 00 of a newly
        // created file.
        QCOMPARE(positions(path, Updates, Language),
                 (QStringList{"0", "0", "-1", "0", "", "", "one time", "1", "0", "10", "10", "20", "de"}));

        p.rememberInputs = true;
        p.warnTimeOut.clear();
        // Writing preferences changes only their own positions; 3 to 10 keep what the write before
        // put there. The cleared warning time is stored as empty text and not turned back into 45.
        const WriteResult prefs = writePreferences(path, p);
        QCOMPARE(prefs.read, SettingsDocument::ReadStatus::Ok);
        QCOMPARE(positions(path, Updates, Language),
                 (QStringList{"0", "-1", "-1", "0", "", "", "one time", "1", "0", "10", "10", "", "de"}));

        // The folder does not exist, so there is nothing to read and nowhere to write. A missing
        // file alone is no failure; ok() is false because the write itself could not be done.
        const WriteResult refused = writePreferences(dir.filePath(QStringLiteral("missing/settings.xml")), p);
        QCOMPARE(refused.read, SettingsDocument::ReadStatus::Missing);
        QVERIFY(!refused.ok());
    }

    void firstStart()
    {
        // With a null byte array the fixture starts without a settings file, which makes this a
        // first start.
        Quorvane q(home, QByteArray());
        QCOMPARE(q.startUpResult, 0);
        QCOMPARE(q.boxes.texts, QStringList{QStringLiteral("settings file not found, creating a new one")});
        // These are the creation values that other cases expect for missing positions: updates on,
        // hour 01, minute 00, countdown and idle 10, warning 45, language en.
        QCOMPARE(positions(q.settingsPath(), 0, 12),
                 (QStringList{"-1", "0", "0", "0", "", "", "one time", "01", "00", "10", "10", "45", "en"}));
        QVERIFY(QFile::exists(q.base + QStringLiteral("/.config/quorvane/quorvane_version.xml")));
        // "updates" is on in a new file: the updater is started once the event loop runs; there is
        // none beside this test, so error 02 appears, once.
        QTRY_COMPARE(q.boxes.texts.size(), 2);
        QVERIFY(q.boxes.texts.at(1).startsWith(QStringLiteral("error 02: fetchwick problem\n\n")));
        // Another full turn of the event loop gives a second updater start the chance to show
        // itself before the boxes are counted again.
        letQueuedCallsRun();
        QCOMPARE(q.boxes.texts.size(), 2);
    }

    // Started hidden (or to arm a job at once), the first start says so in passing: no box that
    // nobody may see holds the start up.
    void firstStartHiddenTellsInPassing()
    {
        QStringList notices;
        // The callback replaces the notify service before the start, so notices land in the local
        // list. The final true asks for the hidden start.
        Quorvane q(
            home, QByteArray(), {}, {},
            [&notices](WindowServices &services) {
                services.notify = [&notices](const QString &, const QString &body,
                                             const QList<platform::NoticeAction> &buttons) {
                    notices << body;
                    // Button labels are appended to the text, so a notice that came with a button
                    // would no longer equal the expected sentence.
                    for (const platform::NoticeAction &button : buttons) notices.last() += button.label;
                };
            },
            true);
        QCOMPARE(q.startUpResult, 0);
        QCOMPARE(notices, QStringList{QStringLiteral("settings file not found, creating a new one")});
        QVERIFY(!q.boxes.texts.contains(QStringLiteral("settings file not found, creating a new one")));
        QVERIFY(QFile::exists(q.settingsPath()));
    }

    void startUpErrorsEndTheStart()
    {
        QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
        {
            // The settings folder cannot exist below a plain file.
            const QString base = home.freshXdg();
            // A plain file in the path makes creating a folder below it fail whatever rights the
            // user has, which a folder without write permission would not do for root.
            QFile blocker(base + QStringLiteral("/blocker"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            home.setConfigHome(blocker.fileName() + QStringLiteral("/config"));
            TestStand stand;
            Options w(stand.services(home.path()));
            // The value returned is the number of the error shown, 5 here and 9 in the second
            // part, and the window must stay hidden.
            QCOMPARE(w.StartUp(), 5);
            QCOMPARE(stand.boxes.texts, (QStringList{"settings file not found, creating a new one",
                                                     "error 05: could not create settings directory"}));
            QVERIFY(!w.isVisible());
        }
#ifdef Q_OS_WIN
        // The first part has already run when this skips, so on Windows the folder error is still
        // checked.
        QSKIP("Windows has no per-process file size limit to make the settings file's creation fail");
#else
        {
            // A new configuration folder replaces the one blocked above, so this start gets past
            // creating the folder and fails only at the file.
            home.freshXdg();
            TestStand stand;
            Options w(stand.services(home.path()));
            // The lambda ends the limit as soon as StartUp returns. 16 bytes do not even hold the
            // XML declaration, so the file cannot be written in full, while creating folders is
            // not affected.
            const int result = [&w] {
                testfiles::TinyFileLimit limit(16);
                return w.StartUp();
            }();
            QCOMPARE(result, 9);
            QCOMPARE(stand.boxes.texts.size(), 2);
            QVERIFY(
                stand.boxes.texts.last().startsWith(QStringLiteral("error 09: unable to create settings file\n\n")));
            QVERIFY(!w.isVisible());
        }
#endif
    }

    void updaterStartsOnceBesideTheProgram()
    {
        QTemporaryDir programDir;
        const QString marker = programDir.filePath(QStringLiteral("started"));
        const QString exe = QStringLiteral(QUORVANE_EXE_SUFFIX);
        // A helper program takes the updater's name in a folder of its own. It leaves the marker
        // file there, which shows that it ran, from which folder and with which LANGUAGE.
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/record_start") + exe,
                            programDir.filePath(QStringLiteral("fetchwick") + exe)));

        // In quorvane's language, whatever the environment asks for.
        const QByteArray language = qgetenv("LANGUAGE");
        // fr differs from both the stored de and the default en, so a marker that says de can only
        // have got it from the settings file.
        qputenv("LANGUAGE", "fr");
        // The guard also runs when a failing check returns early. A null value means the variable
        // was not set before, which is different from set but empty, so it is removed again and
        // not set to nothing.
        const auto restore = qScopeGuard([&language] {
            if (language.isNull()) qunsetenv("LANGUAGE");
            else qputenv("LANGUAGE", language);
        });
        Quorvane q(home, settingsXml({{Updates, QStringLiteral("-1")}, {Language, QStringLiteral("de")}}),
                   programDir.path());
        QVERIFY(!QFile::exists(marker)); // only once the event loop runs
        // The helper is a separate process and may still be writing, so the whole content is
        // polled for and not just the existence of the file.
        QTRY_COMPARE(QString::fromUtf8(testfiles::read(marker)),
                     QStringLiteral("0 ") + programDir.path() + QStringLiteral(" LANGUAGE=de\n"));
        QVERIFY(q.boxes.texts.isEmpty());

        // With updates off nothing is started: were it, the start would fail at once (no updater
        // in this folder) with error 02.
        QTemporaryDir noUpdater;
        Quorvane off(home, settingsXml({{Updates, QStringLiteral("0")}}), noUpdater.path());
        letQueuedCallsRun();
        QVERIFY(off.boxes.texts.isEmpty());
    }

    // Closing quorvane leaves the updater it started running.
    void closingLeavesTheUpdaterRunning()
    {
#ifdef Q_OS_WIN
        QSKIP("the updater is found by its executable's path under /proc");
#else
        QTemporaryDir programDir;
        const QString updater = programDir.filePath(QStringLiteral("fetchwick"));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper"), updater));
        // Looks for a process whose executable link is exactly the copy in this temporary folder,
        // so other programs of the same name do not count. Returns its process id, or 0 when there
        // is none.
        const auto runningUpdater = [&updater] {
            const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &pid : pids)
                if (QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget() == updater)
                    return pid.toInt();
            return 0;
        };
        {
            // The block ends the fixture as well as closing the window, so the updater has to
            // outlive both before it is looked up again.
            Quorvane q(home, settingsXml({{Updates, QStringLiteral("-1")}}), programDir.path());
            QTRY_VERIFY(runningUpdater() > 0);
            q.window->close();
        }
        const int pid = runningUpdater();
        // This check has to come before the kill: with a process id of 0 the signal would go to
        // the whole process group, the test itself included.
        QVERIFY(pid > 0);
        ::kill(pid, SIGKILL);
        // The signal takes effect in its own time, so the process is polled until it can no longer
        // be found.
        QTRY_COMPARE(runningUpdater(), 0);
#endif
    }

    // The updater starts once start-up has finished, never from inside one of start-up's boxes.
    void updaterStartsAfterStartUpBoxes()
    {
        // Every box now runs a nested event loop for 100 ms, as a real modal box would. An updater
        // start queued too early would fire in there and bring up error 02 inside the box for
        // error 03.
        MessageLog::whileShown = [] {
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        };
        // "maybe" is no boolean: error 03 at start-up. No updater beside the test: error 02.
        Quorvane q(home, settingsXml({{Updates, QStringLiteral("-1")}, {Warn, QStringLiteral("maybe")}}));
        // The hook is static and would otherwise slow down later boxes, in this case and in
        // others. It is reset before the event loop first gets to start the updater.
        MessageLog::whileShown = {};
        QTRY_COMPARE(q.boxes.texts.size(), 2);
        QCOMPARE(q.boxes.texts.at(0), QStringLiteral("error 03: could not convert string to boolean"));
        QVERIFY(q.boxes.texts.at(1).startsWith(QStringLiteral("error 02: ")));
        // A depth of 0 for both boxes means that neither was opened while the other was still
        // showing.
        QCOMPARE(q.boxes.nested, (QList<int>{0, 0}));
    }

    void rememberInputsAcrossARestart()
    {
        QByteArray saved;
        {
            // The first run is confined to a block, so its window is gone before the next start;
            // only the saved bytes pass from one to the other.
            Quorvane q(home, settingsXml({{RememberInputs, QStringLiteral("-1")}}));
            q.chooseAction(0);
            q.window->File_Edt->setText(QStringLiteral("/usr/bin/true"));
            q.window->Parameters_Edt->setText(QStringLiteral("-a b"));
            q.window->CountDown_Rbtn->click();
            q.window->Hour_Edt->setText(QStringLiteral("07"));
            // The leading zero is there on purpose: the text has to come back as typed, 015 and
            // not 15.
            q.window->CountDown_Edt->setText(QStringLiteral("015"));
            q.window->close();
            QCOMPARE(q.ended, 1);
            saved = testfiles::read(q.settingsPath());
        }
        Quorvane again(home, saved);
        QCOMPARE(again.window->File_Edt->text(), QStringLiteral("/usr/bin/true"));
        QCOMPARE(again.window->Parameters_Edt->text(), QStringLiteral("-a b"));
        QVERIFY(again.window->CountDown_Rbtn->isChecked());
        QCOMPARE(again.window->Hour_Edt->text(), QStringLiteral("07"));
        QCOMPARE(again.window->CountDown_Edt->text(), QStringLiteral("015"));

        // Restoring the action must also update the fields that depend on it: entry 4 takes no
        // file, so the file field has to be disabled without a user picking the entry.
        Quorvane reboot(home, settingsXml({{RememberInputs, QStringLiteral("-1")}, {Action, QStringLiteral("4")}}));
        QCOMPARE(reboot.window->Action_Cmbx->currentIndex(), 4);
        QVERIFY(!reboot.window->File_Edt->isEnabled());
    }

    void closingWithRememberInputsOffStoresFixedValues()
    {
        Quorvane q(home, settingsXml({{Action, QStringLiteral("5")}, {File, QStringLiteral("x")}}));
        QCOMPARE(q.window->Action_Cmbx->currentIndex(), 0); // not restored
        q.chooseAction(5);
        q.window->Idle_Rbtn->click();
        q.window->close();
        // Positions 3 to 10 are the inputs. Neither action 5 nor the idle schedule chosen above is
        // stored, and the file text x that was there before is cleared.
        QCOMPARE(positions(q.settingsPath(), 3, 10), (QStringList{"0", "", "", "one time", "1", "0", "10", "10"}));
    }

    void startStoresInputsFirstWhenRemembering()
    {
        Quorvane q(home, settingsXml({{RememberInputs, QStringLiteral("-1")}}));
        q.chooseAction(0);
        q.window->Parameters_Edt->setText(QStringLiteral("--kept"));
        // Inputs are stored before the start is checked, so a start that is refused still leaves
        // the parameters in the file, without the window being closed.
        q.window->Start_Btn->click(); // refused: no file
        QCOMPARE(q.boxes.texts, QStringList{QStringLiteral("please select a file first")});
        QCOMPARE(q.settingsValue(Parameters), QStringLiteral("--kept"));
    }

    void booleans_data()
    {
        QTest::addColumn<QString>("warn");
        QTest::addColumn<bool>("warnAfter");
        QTest::addColumn<int>("errors");
        QTest::newRow("-1") << "-1" << true << 0;
        QTest::newRow("true") << "true" << true << 0;
        QTest::newRow("TRUE") << "TRUE" << true << 0;
        // Only -1 and true, in either case, are shown here as yes. A 1 is unreadable: warn keeps
        // its value of false and one box reports it.
        QTest::newRow("1 raises error 03, loading goes on") << "1" << false << 1;
    }
    void booleans()
    {
        Quorvane q(home, settingsXml({{Warn, FETCHED(QString, warn)}, {WarnTimeOut, QStringLiteral("12")}}));
        QCOMPARE(q.window->settingsForm()->preferences.warn, FETCHED(bool, warnAfter));
        // Counting this one message keeps the check independent of other boxes that may appear.
        QCOMPARE(q.boxes.texts.count(QStringLiteral("error 03: could not convert string to boolean")),
                 FETCHED(int, errors));
        QCOMPARE(q.window->schedule.warnTimeOut, QStringLiteral("12")); // the step after still ran
    }

    void rootWithOnlyTheFirstTwoPositions_data()
    {
        QTest::addColumn<QString>("remember");
        QTest::newRow("remembering") << "-1";
        QTest::newRow("not remembering") << "0";
    }
    void rootWithOnlyTheFirstTwoPositions()
    {
        const QString remember = FETCHED(QString, remember);
        // The file stops after position 1. Short files are accepted without a message, whichever
        // way the second position is set.
        Quorvane q(home, rootWith("<updates>0</updates><rememberInputs>" + remember.toUtf8() + "</rememberInputs>"));
        QVERIFY(q.boxes.texts.isEmpty());
        QCOMPARE(q.window->settingsForm()->preferences.rememberInputs, remember == QLatin1String("-1"));
        QCOMPARE(q.window->Hour_Edt->text(), QStringLiteral("01")); // a missing position: its creation value
        QCOMPARE(q.window->language, QStringLiteral("en"));
        q.window->close();
        SettingsDocument doc;
        QCOMPARE(doc.read(q.settingsPath()), SettingsDocument::ReadStatus::Ok);
        // Closing fills the file up to its full set of positions and does not just update the two
        // that were there. On a failure the name of the missing element is printed.
        for (int p = 0; p < ChildCount; ++p) QVERIFY2(doc.has(p), qPrintable(elementName(p)));
        QCOMPARE(positions(q.settingsPath(), 11, 12), (QStringList{"45", "en"}));
    }

    void emptyWarnTimeOut()
    {
        Quorvane q(home, settingsXml({{WarnTimeOut, QString()}}));
        q.window->close();
        // The schedule and the file part ways here: for an empty element the schedule keeps 45,
        // but closing writes the empty text back and does not replace it with that value.
        QCOMPARE(q.window->schedule.warnTimeOut, QStringLiteral("45"));
        QCOMPARE(q.settingsValue(WarnTimeOut), QString());
    }

    void languageFoundWhereverItStands()
    {
        // With language in front, each following element sits one position later than usual:
        // updates is at 1 and warnTimeOut at 12. The language is still found by its name.
        Quorvane q(home, rootWith("<language>de</language><updates>0</updates><rememberInputs>0</rememberInputs>"
                                  "<warn>0</warn><action>0</action><file/><parameters/><scheduleType>one time"
                                  "</scheduleType><oneTimeHour>01</oneTimeHour><oneTimeMin>00</oneTimeMin>"
                                  "<countDownMin>10</countDownMin><idleMin>10</idleMin><warnTimeOut>45</warnTimeOut>"
                                  "<extra>x</extra>"));
        QCOMPARE(q.window->language, QStringLiteral("de"));
        q.window->close();
        // Written by position: the thirteenth element, whatever its name.
        SettingsDocument doc;
        doc.read(q.settingsPath());
        QCOMPARE(doc.value(Language), QStringLiteral("de"));
        // Position 12 is held by the element called warnTimeOut, so that one receives de and keeps
        // its name; elements are not renamed or put in order on writing.
        QVERIFY(testfiles::read(q.settingsPath()).contains("<warnTimeOut>de</warnTimeOut>"));
    }

    // Hand-edited inputs pass the checks typed ones do; a failing one keeps the field's value.
    void loadedInputsAreChecked_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("countDown");
        QTest::addColumn<QString>("idle");
        QTest::addColumn<QStringList>("shown");
        // clang-format off
        QTest::newRow("negative and letters") << "-5" << "ab" << "-3" << "1e3" << QStringList{"01", "00", "30", "30"};
        // 60 is one above the last minute, and neither an empty text nor a blank before the digit
        // passes. The fallback of 30 is the field's own value, not the 10 that stands in for a
        // missing position.
        QTest::newRow("too large, blank") << "123" << "60" << "" << " 5" << QStringList{"01", "00", "30", "30"};
        // Hour and minute are brought to two digits, 007 to 07 and 0000000059 to 59, while
        // countdown and idle keep their zeros as written.
        QTest::newRow("leading zeros") << "007" << "0000000059" << "0120" << "030" << QStringList{"07", "59", "0120", "030"};
        QTest::newRow("valid, short") << "7" << "5" << "120" << "71582" << QStringList{"07", "05", "120", "71582"};
        // clang-format on
    }
    void loadedInputsAreChecked()
    {
        Quorvane q(home, settingsXml({{RememberInputs, QStringLiteral("-1")},
                                      {OneTimeHour, FETCHED(QString, hour)},
                                      {OneTimeMin, FETCHED(QString, minute)},
                                      {CountDownMin, FETCHED(QString, countDown)},
                                      {IdleMin, FETCHED(QString, idle)}}));
        QCOMPARE((QStringList{q.window->Hour_Edt->text(), q.window->Min_Edt->text(), q.window->CountDown_Edt->text(),
                              q.window->Idle_Edt->text()}),
                 FETCHED(QStringList, shown));
        // Rejected inputs are replaced silently; the user gets no box at start-up for them.
        QVERIFY(q.boxes.texts.isEmpty());
        q.chooseAction(5);
        // Arming proves that the values left in the fields can really be used. Action 5 is chosen
        // because it starts without a file.
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
        // A minus sign in the status would mean that a negative time had got through to the
        // schedule.
        QVERIFY2(!q.window->Status_Lbl->text().contains(QLatin1Char('-')), qPrintable(q.window->Status_Lbl->text()));
    }

    // A one-time job's day and the program to wait for go after the original thirteen positions,
    // which keep their order; a file without them, or with a day that is none, loads without a day.
    void dayIsStoredAfterTheOriginalPositions_data()
    {
        QTest::addColumn<QString>("stored"); // null: an older file of thirteen
        QTest::addColumn<bool>("ticked");
        QTest::newRow("day") << "2027-01-02" << true;
        QTest::newRow("older file") << QString() << false;
        // The text has the right form, but February 2027 has 28 days, so it gives no valid date
        // and the box stays unticked.
        QTest::newRow("not a day") << "2027-02-30" << false;
    }
    void dayIsStoredAfterTheOriginalPositions()
    {
        const QString stored = FETCHED(QString, stored);
        QByteArray xml = settingsXml({{RememberInputs, QStringLiteral("-1")}});
        // A null value leaves the thirteen positions alone. Otherwise the date goes in right after
        // language, which makes it position 13.
        if (!stored.isNull())
            xml.replace("</language>", QByteArray("</language>\n  <oneTimeDate>" + stored.toUtf8() + "</oneTimeDate>"));
        {
            Quorvane q(home, xml);
            QCOMPARE(q.window->Date_Chbx->isChecked(), FETCHED(bool, ticked));
            if (FETCHED(bool, ticked)) QCOMPARE(q.window->Date_Edt->date(), QDate::fromString(stored, Qt::ISODate));
            // From here on the rows do the same: even a file that had no date, or a bad one, must
            // take a new one.
            q.window->Date_Chbx->setChecked(true);
            q.window->Date_Edt->setDate(QDate(2027, 3, 4));
            q.window->ProgramEnds_Rbtn->setChecked(true);
            q.window->Program_Edt->setText(QStringLiteral("backup-tool"));
            q.window->close();
            settingsfile::SettingsDocument doc;
            doc.read(q.settingsPath());
            QCOMPARE(doc.value(OneTimeDate), QStringLiteral("2027-03-04"));
            QCOMPARE(doc.value(ProgramEnds), QStringLiteral("backup-tool"));
            QCOMPARE(doc.value(ScheduleType), QStringLiteral("program ends"));
            QCOMPARE(doc.value(Language), QStringLiteral("en"));
            QVERIFY(doc.rawBytes().contains("<oneTimeDate>2027-03-04</oneTimeDate>"));
            // The new element must come after language. Placed any earlier it would shift the
            // positions by which the older values are found.
            QVERIFY(doc.rawBytes().indexOf("<language>") < doc.rawBytes().indexOf("<oneTimeDate>"));
            // And back.
            Quorvane again(home, QByteArray(), {}, q.base);
            QVERIFY(again.window->Date_Chbx->isChecked());
            QCOMPARE(again.window->Date_Edt->date(), QDate(2027, 3, 4));
            QVERIFY(again.window->ProgramEnds_Rbtn->isChecked());
            QCOMPARE(again.window->Program_Edt->text(), QStringLiteral("backup-tool"));
        }
    }

    void unknownActionLoadsAsRunAProgram()
    {
        Quorvane q(home, settingsXml({{RememberInputs, QStringLiteral("-1")}, {Action, QStringLiteral("42")}}));
        // The list and the schedule are checked apart, as both have to fall back to 0: an entry
        // shown that differs from the action armed would run the wrong thing.
        QCOMPARE(q.window->Action_Cmbx->currentIndex(), 0);
        QCOMPARE(q.window->schedule.action, quint8(0));
    }

    void damagedFileNeverTrapsTheUser_data()
    {
        QTest::addColumn<QByteArray>("damage");
        // clang-format off
        QTest::newRow("not well-formed") << QByteArray("<channel><updates>0</upd");
        // Empty but not null: a file of zero bytes is written, which is damaged and not missing.
        QTest::newRow("empty") << QByteArray("");
        // Deeper than root and children: building or writing such a tree would overflow the stack.
        QTest::newRow("nested 5000 deep") << rootWith(QByteArray("<a>").repeated(5000) + QByteArray("</a>").repeated(5000));
        QTest::newRow("element inside a value") << rootWith("<updates><b>0</b></updates>");
        // clang-format on
    }
    void damagedFileNeverTrapsTheUser()
    {
        Quorvane q(home, settingsXml({{RememberInputs, QStringLiteral("-1")}}));
        QFETCH(QByteArray, damage);
        // The start saw a good file; it is damaged only now, so the damage is first met when
        // closing writes.
        writeSettings(q.base, damage);
        q.window->Parameters_Edt->setText(QStringLiteral("--mine"));
        q.window->close();
        QCOMPARE(q.ended, 1);
        QCOMPARE(q.boxes.texts, QStringList{QStringLiteral("error 07: could not read xml")});
        QCOMPARE(testfiles::read(q.settingsPath() + QStringLiteral(".damaged")), damage);
        // The rebuilt file comes from the running window, not from the damaged one: remembering is
        // still on and the parameters hold the text just typed.
        QCOMPARE(positions(q.settingsPath(), 0, 5), (QStringList{"0", "-1", "0", "0", "", "--mine"}));

        // The same on start/stop: error 04 once, and the start goes on.
        writeSettings(q.base, damage);
        // Cleared so that the next comparison sees only what the start brings up.
        q.boxes.texts.clear();
        q.chooseAction(5);
        q.window->Start_Btn->click();
        // The same damage is reported as error 04 on a start and as error 07 on closing.
        QCOMPARE(q.boxes.texts, QStringList{QStringLiteral("error 04: could not read xml")});
        QVERIFY(q.window->isArmed());
        QCOMPARE(q.settingsValue(Action), QStringLiteral("5"));
    }

    // A file that declares another encoding reads as declared, and every save writes UTF-8 under a
    // declaration that says so (before, the old declaration stayed over UTF-8 bytes).
    void declaredEncodingIsReadAndUtf8Written_data()
    {
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("ISO-8859-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") << "latin1";
        QTest::newRow("UTF-16 with a byte order mark")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") << "utf16";
        QTest::newRow("single quotes") << QByteArray("<?xml version='1.0' encoding='utf-8'?>") << "utf8";
    }
    void declaredEncodingIsReadAndUtf8Written()
    {
        // The accented letter is one byte in Latin-1 (E9) and two in UTF-8 (C3 A9), so bytes read
        // under the wrong encoding cannot give the same text.
        const QString cafe = QStringLiteral("/home/caf\u00e9/run.sh");
        QString text = QString::fromUtf8(settingsXml({{RememberInputs, QStringLiteral("-1")}, {File, cafe}}));
        // The search text has to match the declaration settingsXml writes exactly; if nothing were
        // replaced, the Latin-1 and UTF-16 bytes would stand under a utf-8 declaration.
        text.replace(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
                     QString::fromLatin1(FETCHED(QByteArray, declaration)));
        const QString encoding = FETCHED(QString, encoding);
        QByteArray bytes = encoding == QLatin1String("latin1") ? text.toLatin1() : text.toUtf8();
        if (encoding == QLatin1String("utf16")) {
            // The encoder writes no byte order mark unless told to, and a declaration of plain
            // UTF-16 does not say which byte comes first.
            QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
            bytes = utf16(text);
        }
        const QString base = home.freshXdg();
        writeSettings(base, bytes);
        const QString path = settingsPathIn(base);
        const Loaded loaded = loadSettings(path, Preferences());
        QVERIFY(loaded.inputs);
        QCOMPARE(loaded.inputs->file, cafe);
        // The second round starts from the file the first one wrote, so it shows that the new
        // declaration and the new bytes belong together.
        for (int save = 0; save < 2; ++save) {
            const WriteResult written = writeInputs(path, *loaded.inputs, loaded.preferences);
            QCOMPARE(written.read, SettingsDocument::ReadStatus::Ok);
            const QByteArray now = testfiles::read(path);
            // Had ISO-8859-1 stayed above UTF-8 bytes, C3 A9 would be read back as two characters
            // and the comparison of the path below would fail.
            QVERIFY2(now.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), now.left(60).constData());
            QVERIFY(now.contains(cafe.toUtf8()));
            QCOMPARE(positions(path, File, File), QStringList{cafe});
        }
    }

    // Only a regular file within the size limit is read; anything else in its place counts as damaged
    // without a byte read (no wait on a FIFO, no endless device, no huge file in memory), is moved
    // aside as it is, and a new file is written.
    void oddSettingsFilesAreDamagedUnread_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("larger than the limit") << "large";
#ifndef Q_OS_WIN
        QTest::newRow("a link to /dev/zero") << "zero";
        QTest::newRow("a FIFO") << "fifo";
#endif
    }
    void oddSettingsFilesAreDamagedUnread()
    {
        const QString base = home.freshXdg();
        const QString path = settingsPathIn(base);
        // The link and the FIFO are created directly at the path, which needs its folder to exist
        // first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString kind = FETCHED(QString, kind);
        if (kind == QLatin1String("large")) {
            // The filler alone is as long as the limit, so the markup around it puts the file just
            // over. It sits in an XML comment and the file stays well-formed, so the size is the
            // only reason to refuse it.
            writeSettings(base, rootWith("<updates>0</updates><!-- " + QByteArray(SettingsDocument::kMaxFileBytes, 'x')
                                         + " -->"));
        }
#ifndef Q_OS_WIN
        if (kind == QLatin1String("zero")) QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        Quorvane q(home, QByteArray(), {}, base);
        QCOMPARE(q.startUpResult, 0);
        q.window->close();
        QCOMPARE(q.ended, 1);
        QVERIFY(q.boxes.texts.contains(QStringLiteral("error 07: could not read xml")));
        SettingsDocument doc;
        // What stands at the path now must be an ordinary, readable settings file, with the odd
        // one gone from there.
        QCOMPARE(doc.read(path), SettingsDocument::ReadStatus::Ok);
        QVERIFY(doc.has(Language));
        const QFileInfo kept(path + QStringLiteral(".damaged"));
        // exists() follows a link to its target, while isSymLink() looks at the link itself;
        // either proves that the old entry was moved.
        QVERIFY(kept.exists() || kept.isSymLink());
        // Still above the limit, so the file was kept whole and not cut short.
        if (kind == QLatin1String("large")) QVERIFY(kept.size() > SettingsDocument::kMaxFileBytes);
    }

    // A write killed before its rename leaves "<name>.XXXXXX"; the next start clears old ones only.
    void startRemovesLeftoversOfKilledWrites()
    {
        const QString base = home.freshXdg();
        const QString dir = base + QStringLiteral("/.config/quorvane/");
        writeSettings(base, settingsXml());
        // Creates one partly written file of the given age. A failing check in here leaves only
        // the lambda, not the test.
        const auto place = [&](const QString &name, int ageSeconds) {
            QFile f(dir + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<chan");
            // The data has to reach the file before the time is set; written later, on closing, it
            // would change the modification time back to now.
            f.flush();
            f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        };
        // Three things decide whether a leftover goes: one of the program's own file names in
        // front, six letters or digits after the last dot, and enough age. 120 seconds is old
        // enough, 5 is not.
        place(QStringLiteral("settings.xml.aB3xY9"), 120);
        place(QStringLiteral("quorvane_version.xml.Qw12er"), 120);
        place(QStringLiteral("settings.xml.Zz9Zz9"), 5);    // a write that may still be running
        place(QStringLiteral("settings.xml.damaged"), 120); // kept for the user
        place(QStringLiteral("settings.xml.abc"), 120);     // not our pattern
        place(QStringLiteral("other.xml.aB3xY9"), 120);
        writeSettings(base, settingsXml());
        Quorvane q(home, QByteArray(), {}, base);
        QCOMPARE(q.startUpResult, 0);
        QStringList left = QDir(dir).entryList(QDir::Files);
        // This sort goes by character code, capitals before small letters, so Zz9Zz9 comes ahead
        // of abc in the expected list whatever order the folder listing used.
        left.sort();
        QCOMPARE(left, (QStringList{"other.xml.aB3xY9", "quorvane_version.xml", "settings.xml", "settings.xml.Zz9Zz9",
                                    "settings.xml.abc", "settings.xml.damaged"}));
    }

    // What a pasted text keeps through a write and the next read; the file always reads back.
    void awkwardTextsRoundTrip_data()
    {
        QTest::addColumn<QString>("typed");
        // Differs from the typed text where XML 1.0 does not allow a character, and for texts made
        // of blanks alone.
        QTest::addColumn<QString>("readBack");
        // clang-format off
        QTest::newRow("control characters dropped") << QStringLiteral("a\u0001b\u001Fc\u0008d") << QStringLiteral("abcd");
        QTest::newRow("tab and line feed kept") << QStringLiteral("a\tb\nc") << QStringLiteral("a\tb\nc");
        QTest::newRow("markup characters") << QStringLiteral("&<>\"' &amp;") << QStringLiteral("&<>\"' &amp;");
        // Each of these is a surrogate pair in a QString. The pair has to be kept, while the lone
        // half in the next row has to go.
        QTest::newRow("non-BMP") << QStringLiteral("\U0001F600 \U00010348") << QStringLiteral("\U0001F600 \U00010348");
        QTest::newRow("lone surrogate and U+FFFF dropped") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b\uFFFFc")) << QStringLiteral("abc");
        // An XML reader turns a literal carriage return into a line feed, so this comes back
        // unchanged only when it is written as a character reference.
        QTest::newRow("carriage return") << QStringLiteral("a\r\nb\rc") << QStringLiteral("a\r\nb\rc");
        // Blanks are lost only when there is nothing else; the next row keeps them on both sides
        // of a letter.
        QTest::newRow("only blanks read back empty") << QStringLiteral("   ") << QString();
        QTest::newRow("blanks at both ends") << QStringLiteral("  x  ") << QStringLiteral("  x  ");
        // clang-format on
    }
    void awkwardTextsRoundTrip()
    {
        QFETCH(QString, typed);
        SettingsDocument doc = SettingsDocument::created();
        doc.setValue(File, typed);
        doc.setValue(Parameters, typed);
        const QString path = home.freshXdg() + QStringLiteral("/settings.xml");
        // Comparing the error text, not just a flag, puts the reason for a failed write into the
        // test output.
        QCOMPARE(platform::writeFileAtomically(path, doc.toXml()).error, QString());
        SettingsDocument back;
        QCOMPARE(back.read(path), SettingsDocument::ReadStatus::Ok);
        QCOMPARE(back.value(File), FETCHED(QString, readBack));
        QCOMPARE(back.value(Parameters), FETCHED(QString, readBack));
        // A position after the awkward ones is still right, so the typed text did not break the
        // elements that follow it.
        QCOMPARE(back.value(Language), QStringLiteral("en"));
    }

    void failedWriteLeavesTheOldFileAndIsReported()
    {
        Quorvane q(home);
        const QByteArray before = testfiles::read(q.settingsPath());
        // The change makes the new content differ from the old; without it an unchanged file would
        // not prove that the write had failed.
        q.window->settingsForm()->preferences.warnTimeOut = QStringLiteral("99");
        {
#ifdef Q_OS_WIN
            // Windows gets another obstacle: the file is kept open while the window closes, so it
            // cannot be replaced.
            testfiles::HeldOpen held(q.settingsPath());
#else
            // 64 bytes are less than a full settings file takes, so the new content cannot be
            // completed. The limit lasts only until the closing is done.
            testfiles::TinyFileLimit limit(64);
#endif
            q.window->close();
        }
        // Byte for byte the old file: the failure must hit the new copy before it takes the old
        // one's place.
        QCOMPARE(testfiles::read(q.settingsPath()), before);
        QCOMPARE(q.boxes.texts.size(), 1);
        QVERIFY(q.boxes.texts.first().startsWith(QStringLiteral("could not write the settings file")));
        // A write that fails is reported once and does not keep the program from ending.
        QCOMPARE(q.ended, 1);
    }
};

// The test class with its Q_OBJECT macro is defined in this source file and not in a header, so
// the generated moc code has to be included below it.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
