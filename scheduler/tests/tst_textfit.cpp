#include "countdown_dialog.h"
#include "fetched.h"
#include "moments.h"
#include "quorvanefixture.h"
#include "settings.h"
#include "textfit.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

// No text of the three windows is cut, in any shipped language, at the default font or a large one.
class TestTextFit : public QObject
{
    Q_OBJECT
    TestHome home;
    QFont defaultFont;

    // With QUORVANE_SCREENSHOTS set to a folder (scripts/screenshots.sh), each window checked is
    // saved there as well, to be looked at.
    static void keep(QWidget *window, const QString &what)
    {
        const QString folder = qEnvironmentVariable("QUORVANE_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QString row = QString::fromLatin1(QTest::currentDataTag());
        row.replace(QStringLiteral(", "), QStringLiteral("-")).remove(QLatin1Char(' '));
        window->grab().save(folder + QLatin1Char('/') + what + QLatin1Char('-') + row + QStringLiteral(".png"));
    }

private Q_SLOTS:
    void initTestCase() { defaultFont = QApplication::font(); }
    void cleanup() { QApplication::setFont(defaultFont); }

    void nothingIsCut_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("pointSize"); // 0: the default font
        for (const char *language : {"en", "de", "fr", "es", "it", "pt", "nl", "pl", "ru", "cs", "ja", "zh"}) {
            QTest::addRow("%s", language) << QString::fromLatin1(language) << 0;
            QTest::addRow("%s, 14 pt", language) << QString::fromLatin1(language) << 14;
        }
    }
    void nothingIsCut()
    {
        QFETCH(QString, language);
        QFETCH(int, pointSize);
        if (pointSize) {
            QFont large = defaultFont;
            large.setPointSize(pointSize);
            QApplication::setFont(large);
        }
        Quorvane q(home, settingsXml({{settingsfile::Language, language}, {settingsfile::Warn, QStringLiteral("-1")}}),
                   QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
        QCOMPARE(q.window->language, language);
        // The longest status and warning: a forced shutdown after 120 idle minutes.
        q.chooseAction(jobrules::ForceShutDown);
        // The days' menu button in place of the day, with three days in its text.
        q.window->showEvery(jobrules::weekdayBit(1) | jobrules::weekdayBit(3) | jobrules::weekdayBit(5));
        q.window->Idle_Rbtn->setChecked(true);
        q.window->Idle_Edt->setText(QStringLiteral("120"));
        q.window->show();
        q.window->Start_Btn->click();
        QVERIFY(q.window->isArmed());
        QVERIFY(QTest::qWaitForWindowExposed(q.window.get()));
        // Laid out again from the event loop once the texts have changed.
        QTRY_VERIFY_NOTHING_CUT(q.window.get());
        keep(q.window.get(), QStringLiteral("main"));

        q.window->PrepareWarning();
        TCountDownDialog_Frm *warning = q.window->countDownForm();
        warning->show();
        warning->Warning_TmrTimer(); // the yes button with its count
        QTRY_VERIFY_NOTHING_CUT(warning);
        keep(warning, QStringLiteral("warning"));
        warning->close();

        QStringList cut;
        bool opened = false;
        QTimer::singleShot(0, [&cut, &opened] {
            auto *d = qobject_cast<TSettings_Frm *>(QApplication::activeModalWidget());
            if (!d) return;
            opened = true;
            for (int tab = 0; tab < d->Control_Pctrl->count(); ++tab) {
                d->Control_Pctrl->setCurrentIndex(tab);
                const QStringList marquee{QStringLiteral("Sources_Lbl")}; // it scrolls by design
                // Layouts settle through the event loop; what is still cut after that is collected below.
                (void)QTest::qWaitFor([d, &marquee] { return cutTexts(d, marquee).isEmpty(); }, 2000);
                cut << cutTexts(d, marquee);
                keep(d, QStringLiteral("settings%1").arg(tab));
            }
            d->close();
        });
        q.window->Settings_Btn->click();
        QVERIFY(opened);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // On a 1024x768 screen at 14 pt the window fits with a title bar and a panel in every language,
    // and a long status (a program's long path) wraps instead of widening it.
    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *language : {"en", "de", "fr", "es", "it", "pt", "nl", "pl", "ru", "cs", "ja", "zh"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }
    void windowFitsTheScreen()
    {
        QFont large = defaultFont;
        large.setPointSize(14);
        QApplication::setFont(large);
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("nightly-backup-of-the-photographs-and-the-"
                                                               "documents-to-the-external-disk-in-the-cellar.sh"));
        testfiles::write(program, "#!/bin/sh\n");
        Quorvane q(home, settingsXml({{settingsfile::Language, FETCHED(QString, language)}}),
                   QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
        TForm1 &w = *q.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY_NOTHING_CUT(&w);
        const int width = w.width();
        q.chooseAction(jobrules::RunAProgram);
        w.File_Edt->setText(program);
        w.CountDown_Rbtn->setChecked(true);
        w.Start_Btn->click();
        QVERIFY(w.isArmed());
        QTRY_VERIFY_NOTHING_CUT(&w);
        QVERIFY2(w.Status_Lbl->text().contains(QStringLiteral("cellar.sh")), qPrintable(w.Status_Lbl->text()));
        keep(&w, QStringLiteral("long-status"));
        QCOMPARE(w.width(), width);
        const QSize room(1024, 768 - 2 * 40);
        QVERIFY2(w.frameGeometry().width() <= room.width() && w.frameGeometry().height() <= room.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(w.frameGeometry().width()).arg(w.frameGeometry().height())));
    }

    // Made as wide as it may be, the window widens its groups, fields and status line, the buttons
    // beside the fields keeping to the groups' right edge; it cannot be made taller than its content.
    void widerWindowWidensItsContent_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("pointSize");
        QTest::newRow("en") << QStringLiteral("en") << 0;
        QTest::newRow("ru, 11 pt") << QStringLiteral("ru") << 11;
    }
    void widerWindowWidensItsContent()
    {
        QFETCH(QString, language);
        if (const int pointSize = FETCHED(int, pointSize)) {
            QFont large = defaultFont;
            large.setPointSize(pointSize);
            QApplication::setFont(large);
        }
        Quorvane q(home, settingsXml({{settingsfile::Language, language}}),
                   QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
        TForm1 &w = *q.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY_NOTHING_CUT(&w);
        QCOMPARE(w.maximumHeight(), w.minimumHeight());
        const int fileWidth = w.File_Edt->width(), statusWidth = w.Status_Lbl->width();
        const int buttonMargin = w.Main_Gbx->width() - w.File_Btn->geometry().right();
        const int grownBy = w.maximumWidth() - w.width();
        QVERIFY(grownBy > 50);
        w.resize(w.maximumWidth(), w.height());
        QTRY_COMPARE(w.Status_Lbl->width(), statusWidth + grownBy);
        QCOMPARE(w.File_Edt->width(), fileWidth + grownBy);
        QCOMPARE(w.Main_Gbx->width() - w.File_Btn->geometry().right(), buttonMargin);
        QCOMPARE(w.Schedule_Rgp->width() - w.Pick_Btn->geometry().right(),
                 w.Main_Gbx->width() - w.File_Btn->geometry().right());
        QTRY_VERIFY_NOTHING_CUT(&w);
        keep(&w, QStringLiteral("wide"));
    }
};

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
