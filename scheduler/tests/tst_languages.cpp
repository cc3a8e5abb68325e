/*
 * Switches the running program between languages and checks what changes with it: captions, list
 * entries, the date format and the stored setting. It also covers how catalogues are found,
 * refused and cleaned up, and the version file written at the start. The settings dialog is modal,
 * so a test first queues its steps with withSettingsDialog and then opens the dialog, which
 * returns after those steps have closed it. The active translations are shared by the whole
 * process, which is why cleanup() clears them after each test.
 */
#include "catalogue.h"
#include "config.h"
#include "countdown_dialog.h"
#include "pofile.h"
#include "quorvanefixture.h"
#include "settings.h"
#include "testfiles.h"
#include "texts.h"

#include <QDateEdit>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

// Catalogues switched at run time, the shipped catalogues, and the version file.
class TestLanguages : public QObject
{
    Q_OBJECT
    TestHome home;

    // The entry with the empty msgid is the header of a PO file. It declares UTF-8, which the
    // umlaut in "ausführen" below depends on.
    static QByteArray header() { return "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"; }

    // A program directory whose languages folder holds a small German catalogue and an English one.
    static QString programWithCatalogues(QTemporaryDir &dir)
    {
        // Besides usable entries the German file has one marked fuzzy (reboot) and one with an
        // empty translation (shutdown); both must leave the English text in place. The caller owns
        // the directory and has to declare it before the Quorvane that uses it, so that it is
        // deleted last.
        testfiles::write(dir.filePath("languages/quorvane.de.po"),
                         header()
                             + "#: unit1.sready\nmsgid \"status: ready\"\nmsgstr \"Status: bereit\"\n\n"
                               "#: unit1.slogoff\nmsgid \"logoff\"\nmsgstr \"Abmelden\"\n\n"
                               "#: unit1.ssettings settings.ssettings\nmsgid \"settings\"\nmsgstr \"Einstellungen\"\n\n"
                               "#: unit1.sdoyouwanttoexecute\nmsgid \"do you want to execute the action below\"\n"
                               "msgstr \"Aktion ausführen?\"\n\n"
                               "#, fuzzy\n#: unit1.sreboot\nmsgid \"reboot\"\nmsgstr \"Neustart\"\n\n"
                               "#: unit1.sshutdown\nmsgid \"shutdown\"\nmsgstr \"\"\n");
        // A header without entries is enough for English, as its texts are built in. The file has
        // to exist so that "en" can be picked from the list.
        testfiles::write(dir.filePath("languages/quorvane.en.po"), header());
        return dir.path();
    }

    // Call this before opening the dialog: the zero timer fires once the dialog's own event loop
    // runs, while the opening call is still waiting. A failed check inside f returns from f alone,
    // so close() is still reached and the waiting call can return.
    template <typename F> static void withSettingsDialog(F f)
    {
        QTimer::singleShot(0, [f] {
            auto *d = qobject_cast<TSettings_Frm *>(QApplication::activeModalWidget());
            QVERIFY(d);
            f(d);
            d->close();
        });
    }
    static void choose(TSettings_Frm *d, const QString &code)
    {
        const int index = d->Language_Cmbx->findText(code);
        QVERIFY(index >= 0);
        d->Language_Cmbx->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user, so the signal is sent by hand.
        Q_EMIT d->Language_Cmbx->activated(index);
    }

private Q_SLOTS:
    // Qt Test calls this after each test function. Without it, German left active by one test
    // would show up in the English captions the next one expects.
    void cleanup() { texts::setTranslations({}); }

    void switchesAtRunTimeAndBack()
    {
        QTemporaryDir dir;
        Quorvane q(home, settingsXml(), programWithCatalogues(dir));
        Options &w = *q.window;
        q.chooseAction(4);
        withSettingsDialog([](TSettings_Frm *d) {
            choose(d, QStringLiteral("de"));
            QCOMPARE(d->preferences.language, QStringLiteral("de"));
            QCOMPARE(d->windowTitle(), QStringLiteral("settings")); // its own captions change at the next showing
        });
        // Blocks until the queued steps have closed the dialog, so the comparisons below see the
        // window after the switch.
        w.Settings_BtnClick();
        QCOMPARE(w.Status_Lbl->text(), QStringLiteral("Status: bereit"));
        QCOMPARE(w.Settings_Btn->text(), QStringLiteral("Einstellungen"));
        QCOMPARE(w.Action_Cmbx->itemText(2), QStringLiteral("Abmelden"));
        QCOMPARE(w.Action_Cmbx->itemText(4), QStringLiteral("reboot"));   // fuzzy: not used
        QCOMPARE(w.Action_Cmbx->itemText(5), QStringLiteral("shutdown")); // empty: not used
        QCOMPARE(w.Action_Cmbx->itemText(1), QStringLiteral("-----"));
        // The entries get new texts on a switch, but the chosen action has to stay the same one.
        QCOMPARE(w.Action_Cmbx->currentIndex(), 4);
        QCOMPARE(w.language, QStringLiteral("de"));
        // The day reads as in German.
        w.Date_Edt->setDate(QDate(2026, 12, 7));
        QCOMPARE(w.Date_Edt->text(), QStringLiteral("07.12.2026"));

        withSettingsDialog([](TSettings_Frm *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Einstellungen"));
            choose(d, QStringLiteral("en"));
        });
        w.Settings_BtnClick();
        QCOMPARE(w.Status_Lbl->text(), QStringLiteral("status: ready"));
        QCOMPARE(w.Action_Cmbx->itemText(2), QStringLiteral("logoff"));

        // Stored at the close, active again at the next start.
        withSettingsDialog([](TSettings_Frm *d) { choose(d, QStringLiteral("de")); });
        w.Settings_BtnClick();
        w.close();
        QCOMPARE(q.settingsValue(settingsfile::Language), QStringLiteral("de"));
        // Clears the shared translations so that the second window cannot inherit German from the
        // first. It has to load the language named in the stored settings by itself.
        texts::setTranslations({});
        QFile stored(q.settingsPath());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        Quorvane again(home, stored.readAll(), dir.path());
        QCOMPARE(again.window->Status_Lbl->text(), QStringLiteral("Status: bereit"));
    }

    void warningInGermanKeepsItsCaption()
    {
        QTemporaryDir dir;
        Quorvane q(
            home,
            settingsXml({{settingsfile::Language, QStringLiteral("de")}, {settingsfile::Warn, QStringLiteral("-1")}}),
            programWithCatalogues(dir));
        q.chooseAction(5);
        // Queued before fireInputs(), because the warning is modal and holds that call until No is
        // clicked. Its description is translated, while the title stays as it is.
        QTimer::singleShot(0, [] {
            auto *d = qobject_cast<TCountDownDialog_Frm *>(QApplication::activeModalWidget());
            QVERIFY(d);
            QCOMPARE(d->windowTitle(), QStringLiteral("quorvane warning"));
            QCOMPARE(d->Description_Lbl->text(), QStringLiteral("Aktion ausführen?"));
            d->No_Btn->click();
        });
        q.fireInputs();
    }

    void brokenCatalogueChangesNothing()
    {
        QTemporaryDir dir;
        testfiles::write(dir.filePath("quorvane.xx.po"), "msgid \"status: ready\"\nmsgstr \"unterminated\n#: \"\"\"");
        // A string that is never closed makes the file unreadable as a whole. Activating it fails
        // like a catalogue that does not exist, and the English texts stay in use.
        QVERIFY(!translation::readPo(dir.filePath("quorvane.xx.po")));
        QVERIFY(!catalogue::activate(dir.path(), QStringLiteral("xx")));
        QVERIFY(!catalogue::activate(dir.path(), QStringLiteral("zz"))); // no such catalogue
        QCOMPARE(texts::text("unit1.sready"), QStringLiteral("status: ready"));
    }

    void languageList()
    {
        QTemporaryDir dir;
        // Three of these must not be listed: another prefix, the ending .pot, and a file in a
        // subfolder. The code is the two characters before ".po", hence "ne" from "quorvane.po".
        // Sorting goes by the whole file name, which puts "BR" between "ne" and "tr".
        for (const char *name : {"quorvane.tr.po", "quorvane.de.po", "quorvane.Zz.po", "quorvane.po",
                                 "quorvane.pt_BR.po", "other.fr.po", "quorvane.pot", "sub/quorvane.it.po"})
            testfiles::write(dir.filePath(QStringLiteral("languages/") + QLatin1String(name)), header());
        TSettings_Frm d;
        // Used without the main window, the dialog has to be told its directory before show(),
        // after which the list is read.
        d.programDir = dir.path();
        d.show();
        QStringList listed;
        for (int i = 0; i < d.Language_Cmbx->count(); ++i) listed << d.Language_Cmbx->itemText(i);
        // By file name, regardless of case: "quorvane.po" gives "ne", "quorvane.pt_BR.po" "BR".
        QCOMPARE(listed, (QStringList{"de", "ne", "BR", "tr", "Zz"}));
        QCOMPARE(d.Language_Cmbx->currentIndex(), -1); // "en" has no catalogue here
        // The entry of "quorvane.po" is a language like the others.
        choose(&d, QStringLiteral("ne"));
        QCOMPARE(d.preferences.language, QStringLiteral("ne"));
        d.close();

        // No catalogues at all: an empty list, nothing chosen.
        QTemporaryDir none;
        TSettings_Frm empty;
        empty.programDir = none.path();
        empty.show();
        QCOMPARE(empty.Language_Cmbx->count(), 0);
        QCOMPARE(empty.Language_Cmbx->currentIndex(), -1);
        empty.close();
    }

    void compiledCataloguesAreRemovedAtStart()
    {
        QTemporaryDir dir;
        // The content is no real catalogue, so the name alone decides about the removal. It
        // happens while Quorvane is being constructed and spares subfolders.
        testfiles::write(dir.filePath("languages/quorvane.de.mo"), "x");
        testfiles::write(dir.filePath("languages/sub/quorvane.fr.mo"), "x");
        Quorvane q(home, settingsXml(), dir.path());
        QVERIFY(!QFile::exists(dir.filePath("languages/quorvane.de.mo")));
        QVERIFY(QFile::exists(dir.filePath("languages/sub/quorvane.fr.mo")));
    }

    // With the shipped catalogues a user who switched to German can switch back to English.
    // Each language is listed by its code, with its own name as the tooltip.
    void languagesNameThemselves()
    {
        // Uses the real catalogues from the bin folder next to the test program's own folder, so
        // they have to be in place before the test runs.
        Quorvane q(home, settingsXml(), QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
        withSettingsDialog([](TSettings_Frm *d) {
            QHash<QString, QString> tips;
            for (int i = 0; i < d->Language_Cmbx->count(); ++i)
                tips.insert(d->Language_Cmbx->itemText(i), d->Language_Cmbx->itemData(i, Qt::ToolTipRole).toString());
            // Has to be raised when a catalogue is added. The hash is keyed by code, so two files
            // that yield the same code would count once.
            QCOMPARE(tips.size(), 12);
            QCOMPARE(tips.value(QStringLiteral("de")), QStringLiteral("Deutsch"));
            QCOMPARE(tips.value(QStringLiteral("ja")), QStringLiteral("日本語"));
        });
        q.window->Settings_Btn->click();
    }

    void englishCanBeChosenAgain()
    {
        Quorvane q(home, settingsXml(), QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
        withSettingsDialog([](TSettings_Frm *d) {
            QStringList listed;
            for (int i = 0; i < d->Language_Cmbx->count(); ++i) listed << d->Language_Cmbx->itemText(i);
            QVERIFY2(listed.contains(QStringLiteral("en")), qPrintable(listed.join(QLatin1Char(' '))));
            choose(d, QStringLiteral("de"));
        });
        q.window->Settings_Btn->click();
        QCOMPARE(q.window->Settings_Btn->text(), QStringLiteral("Einstellungen"));
        // The second round starts from a German window, which shows that the way back does not
        // depend on the language in use.
        withSettingsDialog([](TSettings_Frm *d) { choose(d, QStringLiteral("en")); });
        q.window->Settings_Btn->click();
        QCOMPARE(q.window->Settings_Btn->text(), QStringLiteral("settings"));
        QCOMPARE(q.window->language, QStringLiteral("en"));
    }

    void versionFile()
    {
        Quorvane q(home);
        const QString path = q.base + QStringLiteral("/.config/quorvane/quorvane_version.xml");
        // Reads the file afresh at each call and returns its elements as "tag=text" in document
        // order, so the versions before and after a rewrite can be compared by position.
        const auto elements = [&path] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            QDomDocument doc;
            doc.setContent(f.readAll());
            QStringList out;
            for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
                out << e.tagName() + QLatin1Char('=') + e.text();
            return out;
        };
        const QStringList first = elements();
        QCOMPARE(first.size(), 5);
        // 10400 stands for version 1.4, as 1 * 10000 + 4 * 100. The address macros are joined to
        // the text before them by the compiler, so they must remain string literals.
        QCOMPARE(first.mid(0, 4),
                 (QStringList{"versionNum=10400", "url=" QUORVANE_PRIMARY_VERSION_URL,
                              "alternativeUrl=" QUORVANE_ALTERNATIVE_VERSION_URL, "fileVersion=1.4 Build 0"}));
        QVERIFY(first.at(1).startsWith(QLatin1String("url=https://"))
                && first.at(1).endsWith(QLatin1String("/quorvane_version.xml")));
        QVERIFY(first.at(2).startsWith(QLatin1String("alternativeUrl=http://")));
        // sizeof counts the closing zero: 14 characters plus 1 make 15, so at least two characters
        // must follow the equals sign.
        QVERIFY(first.at(4).size() > int(sizeof("datePublished=")));
        QCOMPARE(q.window->windowTitle(), QStringLiteral("Quorvane 1.4"));
        // The next second, which the publishing date shows.
        const int second = QTime::currentTime().second();
        // The date is written to the second. If StartUp() ran again within the same one, it could
        // write the same text and the last comparison would fail for no good reason.
        QTRY_VERIFY(QTime::currentTime().second() != second);
        q.window->StartUp();
        QVERIFY(elements().at(4) != first.at(4));
    }
};

// Unlike the guiless main, this one creates a QApplication, which the windows and dialogs in these
// tests need.
QTEST_MAIN(TestLanguages)
#include "tst_languages.moc"
