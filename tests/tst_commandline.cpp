#include "fetched.h"
#include "testhome.h"

#include <QProcess>
#include <QtTest>

// Both programs' command line: --help and --version answer and end without a window, the network or
// any file; anything else ends with 2 and the usage on standard error.
class TestCommandLine : public QObject
{
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        for (const char *program : {"quorvane", "fetchwick"}) {
            const QString name = QLatin1String(program);
            QTest::addRow("%s --help", program) << name << QStringList{"--help"} << 0 << "Usage: " + name + " [options]"
                                                << "";
            QTest::addRow("%s -h", program) << name << QStringList{"-h"} << 0 << "--version"
                                            << "";
            QTest::addRow("%s --version", program) << name << QStringList{"--version"} << 0 << name + " 1.4.0.0\n"
                                                   << "";
            QTest::addRow("%s --bogus", program) << name << QStringList{"--bogus"} << 2 << ""
                                                 << "Unknown option 'bogus'.";
            QTest::addRow("%s extra", program) << name << QStringList{"extra"} << 2 << ""
                                               << "Unexpected argument: extra";
        }
    }
    void answers()
    {
        const QString base = home.freshXdg();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display at all: answering must not need one.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("TEMP"), base);
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/") + FETCHED(QString, program),
                      FETCHED(QStringList, arguments));
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), FETCHED(int, exitCode));
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        if (FETCHED(QString, out).isEmpty()) QVERIFY(out.isEmpty());
        else QVERIFY2(out.contains(FETCHED(QString, out)), qPrintable(out));
        if (FETCHED(QString, err).isEmpty()) {
            QVERIFY2(err.isEmpty(), qPrintable(err));
        } else {
            QVERIFY2(err.startsWith(FETCHED(QString, err)), qPrintable(err));
            QVERIFY(err.contains(QStringLiteral("Usage: ")));
        }
        // Nothing was written: no settings, no log, no version file.
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{".config", ".local"}));
        QVERIFY(QDir(base + QStringLiteral("/.config")).isEmpty());
        QVERIFY(QDir(base + QStringLiteral("/.local/share")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
