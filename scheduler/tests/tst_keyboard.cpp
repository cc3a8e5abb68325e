#include "fetched.h"
#include "moments.h"
#include "quorvanefixture.h"
#include "settings.h"
#include "updown.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The main window used with the keyboard alone, and as a screen reader presents it.
class TestKeyboard : public QObject
{
    Q_OBJECT
    TestHome home;

    // What a screen reader names a control by: the label related to it, else its own name (on Linux a
    // list's name is its current entry, and its caption comes as the label).
    static QString spokenName(QWidget *w)
    {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (!a) return QStringLiteral("(no accessible interface)");
        if (!qobject_cast<QComboBox *>(w)) return a->text(QAccessible::Name);
        const auto labels = a->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }

private Q_SLOTS:
    void everyInputHasItsCaptionAsName_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("name");
        // clang-format off
        QTest::newRow("action list") << "Action_Cmbx" << "action";
        QTest::newRow("file") << "File_Edt" << "file";
        QTest::newRow("parameters") << "Parameters_Edt" << "parameters";
        QTest::newRow("hour") << "Hour_Edt" << "one time, hour";
        QTest::newRow("minute") << "Min_Edt" << "one time, minute";
        QTest::newRow("hour arrows") << "Hour_Ud" << "one time, hour";
        QTest::newRow("minute arrows") << "Min_Ud" << "one time, minute";
        QTest::newRow("countdown") << "CountDown_Edt" << "countdown, minute(s)";
        QTest::newRow("idle") << "Idle_Edt" << "when idle, minute(s)";
        QTest::newRow("up arrow") << "Hour_Ud/up" << "up";
        QTest::newRow("down arrow") << "Min_Ud/down" << "down";
        QTest::newRow("language") << "Settings_Frm/Language_Cmbx" << "language";
        QTest::newRow("warning time-out") << "Settings_Frm/TimeOut_Edt" << "execute after";
        // clang-format on
    }
    void everyInputHasItsCaptionAsName()
    {
        QFETCH(QString, widget);
        Quorvane q(home);
        QWidget *root = q.window.get();
        QStringList path = widget.split(QLatin1Char('/'));
        if (path.first() == QLatin1String("Settings_Frm")) {
            path.removeFirst();
            root = q.window->settingsForm();
            root->show(); // its captions are set as it shows
        }
        QWidget *w = root;
        for (const QString &name : path) w = w ? w->findChild<QWidget *>(name) : nullptr;
        QVERIFY2(w, qPrintable(widget));
        QCOMPARE(spokenName(w), FETCHED(QString, name));
    }

    // A reader walking the action list hears the actions as items and the separators as separators,
    // hidden; the list belongs to its box.
    void separatorsAreNotListItems()
    {
        Quorvane q(home);
        QAccessibleInterface *box = QAccessible::queryAccessibleInterface(q.window->Action_Cmbx);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(q.window->Action_Cmbx->view());
        QVERIFY(box && list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->parent(), box);
        QCOMPARE(list->childCount(), jobrules::kActionCount);
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *row = list->child(i);
            QVERIFY(row);
            QCOMPARE(list->indexOfChild(row), i);
            QCOMPARE(row->parent(), list);
            if (jobrules::isSeparator(i)) {
                QCOMPARE(row->role(), QAccessible::Separator);
                QVERIFY(row->state().invisible);
                QVERIFY(row->text(QAccessible::Name).isEmpty());
            } else {
                QCOMPARE(row->role(), QAccessible::ListItem);
                QCOMPARE(row->text(QAccessible::Name), q.window->Action_Cmbx->itemText(i));
            }
        }
        QCOMPARE(list->child(jobrules::LogOff)->text(QAccessible::Name), QStringLiteral("logoff"));
    }

    // The arrows are announced as a control (not a filler), and the settings dialog's Tab follows the
    // screen from the language list at its top.
    void arrowsAndSettingsTabOrder()
    {
        Quorvane q(home);
        for (QWidget *arrows : {static_cast<QWidget *>(q.window->Hour_Ud), static_cast<QWidget *>(q.window->Min_Ud)})
            QCOMPARE(QAccessible::queryAccessibleInterface(arrows)->role(), QAccessible::Button);

        QWidget *settings = q.window->settingsForm();
        settings->show();
        settings->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        // The time-out is a Tab stop only while the warning is on.
        settings->findChild<QCheckBox *>(QStringLiteral("Warn_Chbx"))->setChecked(true);
        QStringList order;
        settings->findChild<QWidget *>(QStringLiteral("Language_Cmbx"))->setFocus();
        for (int i = 0; i < 6; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, (QStringList{"Language_Cmbx", "CheckForUpdates_Chbx", "RememberInputs_Chbx", "Warn_Chbx",
                                     "TimeOut_Edt", "Close_Btn"}));
    }

    // Up and Down step the arrows and the fields by one, Page Up and Page Down by ten, within range.
    void arrowKeysStep_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        // clang-format off
        QTest::newRow("hour arrows, up") << "Hour_Ud" << "Hour_Edt" << "05" << int(Qt::Key_Up) << "06";
        QTest::newRow("hour arrows, down at 0") << "Hour_Ud" << "Hour_Edt" << "00" << int(Qt::Key_Down) << "00";
        QTest::newRow("minute arrows, down") << "Min_Ud" << "Min_Edt" << "30" << int(Qt::Key_Down) << "29";
        QTest::newRow("hour field, up at 23") << "Hour_Edt" << "Hour_Edt" << "23" << int(Qt::Key_Up) << "23";
        QTest::newRow("hour field, page up") << "Hour_Edt" << "Hour_Edt" << "05" << int(Qt::Key_PageUp) << "15";
        QTest::newRow("minute field, page down") << "Min_Edt" << "Min_Edt" << "30" << int(Qt::Key_PageDown) << "20";
        QTest::newRow("minute field, page up near 59") << "Min_Edt" << "Min_Edt" << "55" << int(Qt::Key_PageUp) << "59";
        // clang-format on
    }
    void arrowKeysStep()
    {
        Quorvane q(home);
        q.window->show();
        QVERIFY(QTest::qWaitForWindowActive(q.window.get()));
        auto *field = q.window->findChild<QLineEdit *>(FETCHED(QString, field));
        QWidget *target = q.window->findChild<QWidget *>(FETCHED(QString, target));
        field->setText(FETCHED(QString, before));
        target->setFocus();
        QTest::keyClick(target, Qt::Key(FETCHED(int, key)));
        QCOMPARE(field->text(), FETCHED(QString, after));
        QVERIFY(target->hasFocus()); // typing goes on where it was
    }

    void focusedArrowsShowIt()
    {
        Quorvane q(home);
        q.window->show();
        QVERIFY(QTest::qWaitForWindowActive(q.window.get()));
        q.window->Start_Btn->setFocus();
        const QImage unfocused = q.window->Hour_Ud->grab().toImage();
        q.window->Hour_Ud->setFocus();
        QTRY_VERIFY(q.window->Hour_Ud->grab().toImage() != unfocused);
    }

    // Return and Enter press a focused button; after Space arms a job, a second Space stops it.
    void keysPressStartStop_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter);
    }
    void keysPressStartStop()
    {
        Quorvane q(home);
        q.chooseAction(jobrules::ShutDown);
        q.window->CountDown_Rbtn->setChecked(true);
        q.window->show();
        QVERIFY(QTest::qWaitForWindowActive(q.window.get()));
        q.window->Start_Btn->setFocus();
        const auto key = Qt::Key(FETCHED(int, key));
        QTest::keyClick(QApplication::focusWidget(), key);
        QTRY_VERIFY(q.window->isArmed());
        QCOMPARE(QApplication::focusWidget(), q.window->Start_Btn);
        QTest::keyClick(QApplication::focusWidget(), key);
        QTRY_VERIFY(!q.window->isArmed());
        QCOMPARE(q.window->Status_Lbl->text(), QStringLiteral("status: ready"));
    }

    // The separators cannot be chosen from the list, by key or by mouse.
    void separatorsArePassedBy()
    {
        Quorvane q(home);
        QComboBox *list = q.window->Action_Cmbx;
        q.window->show();
        QVERIFY(QTest::qWaitForWindowActive(q.window.get()));
        list->setFocus();
        QCOMPARE(list->currentIndex(), int(jobrules::RunAProgram));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex(), int(jobrules::LogOff)); // over the first separator
        for (int i = 0; i < 4; ++i) QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex(), int(jobrules::ForceLogOff)); // over the second
        const QModelIndex separator = list->model()->index(jobrules::Separator2, 0);
        QVERIFY(!(list->model()->flags(separator) & (Qt::ItemIsEnabled | Qt::ItemIsSelectable)));
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
