/*
 * Installs the finished build once into a temporary folder, then checks that one copy from several
 * sides. initTestCase() fills destdir and root, and the later slots rely on both, so none of them
 * works unless the install has succeeded. Qt Test runs the slots in the order they are declared:
 * the exact file list is compared before the last test writes a file of its own into the tree. The
 * external tools and the installed program run as child processes, judged by exit code, output and
 * the files they leave.
 */
#include "config.h"
#include "testhome.h"

#include <QDirIterator>
#include <QProcess>
#include <QTest>

#include <csignal>

// `cmake --install` into a DESTDIR: the tree, file by file; the desktop entry, metainfo and manual
// pages through their validators; and quorvane started through its link on the search path finds
// what lies beside its real executable.
class TestInstall : public QObject
{
    Q_OBJECT
    TestHome home;
    QTemporaryDir destdir;
    QString root; // DESTDIR + prefix

    // Standard error is merged into the returned text, so a failed install shows its messages in
    // the test log. A program that crashes yields -1, which no caller can mistake for success.
    static QString run(const QString &program, const QStringList &arguments, int *exitCode,
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        if (!p.waitForFinished(60000)) p.kill();
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAll());
    }

private Q_SLOTS:
    void initTestCase()
    {
        root = destdir.path() + QStringLiteral("/usr");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // cmake puts DESTDIR in front of the prefix, so /usr/bin/quorvane lands in destdir.path()
        // + "/usr/bin/quorvane" and the system's own /usr is left alone.
        env.insert(QStringLiteral("DESTDIR"), destdir.path());
        int code = -1;
        const QString output = run(QStringLiteral("cmake"),
                                   {QStringLiteral("--install"), QStringLiteral(QUORVANE_BUILD_DIR),
                                    QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                   &code, env);
        QVERIFY2(code == 0, qPrintable(output));
    }

    void tree()
    {
        QStringList files;
        // System makes the listing include broken links and Hidden dot files, so such strays show
        // up as well. Cutting off the destdir path leaves names as they would be on an installed
        // system.
        QDirIterator it(destdir.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next().mid(destdir.path().size());
        files.sort();
        // The comparison is exact: a file added to the install rules has to be added here too, or
        // tree() fails just as it does for a missing one.
        QStringList expected = {"/usr/bin/quorvane",
                                "/usr/lib/quorvane/fetchwick",
                                "/usr/lib/quorvane/fetchwick_bootstrap.json",
                                "/usr/lib/quorvane/quorvane",
                                "/usr/lib/quorvane/quorvane_config.json",
                                "/usr/share/applications/org.quorvane.Quorvane.desktop",
                                "/usr/share/doc/quorvane/changelog.gz",
                                "/usr/share/doc/quorvane/copyright",
                                "/usr/share/icons/hicolor/scalable/apps/org.quorvane.Quorvane.svg",
                                "/usr/share/man/man1/fetchwick.1.gz",
                                "/usr/share/man/man1/quorvane.1.gz",
                                "/usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml"};
        // Twelve codes for two programs give 24 names, from quorvane.cs.po to fetchwick.zh.po.
        for (const char *code : {"cs", "de", "en", "es", "fr", "it", "ja", "nl", "pl", "pt", "ru", "zh"}) {
            for (const char *program : {"quorvane", "fetchwick"})
                expected << QStringLiteral("/usr/lib/quorvane/languages/%1.%2.po")
                                .arg(QLatin1String(program), QLatin1String(code));
        }
        // arg() replaces both occurrences of %1, so 16 gives 16x16.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            expected << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/org.quorvane.Quorvane.png").arg(size);
        // The keyring is optional in a build: it is expected when it was installed, and its
        // absence is no failure.
        if (QFile::exists(root + QStringLiteral("/lib/quorvane/fetchwick_keyring.gpg")))
            expected << QStringLiteral("/usr/lib/quorvane/fetchwick_keyring.gpg");
        // Directory iteration has no fixed order and the names above are appended in groups, so
        // both lists are sorted before they are compared item by item.
        expected.sort();
        QCOMPARE(files, expected);
        // symLinkTarget() returns an absolute path, resolving a relative link from the link's own
        // folder. A link holding /usr/lib/quorvane/quorvane would come back without the destdir
        // part and fail here.
        QCOMPARE(QFile::symLinkTarget(root + QStringLiteral("/bin/quorvane")),
                 root + QStringLiteral("/lib/quorvane/quorvane"));
        QCOMPARE(QFileInfo(root + QStringLiteral("/bin/quorvane")).symLinkTarget(),
                 root + QStringLiteral("/lib/quorvane/quorvane"));
    }

    void validators_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        // clang-format off
        QTest::newRow("desktop entry") << "desktop-file-validate"
                                       << QStringList{"usr/share/applications/org.quorvane.Quorvane.desktop"};
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{"validate", "--no-net", "usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml"};
        // With -l man takes the argument as a file, not as the name of a page to look up among the
        // installed ones.
        QTest::newRow("quorvane.1") << "man" << QStringList{"--warnings", "-l", "usr/share/man/man1/quorvane.1.gz"};
        QTest::newRow("fetchwick.1") << "man" << QStringList{"--warnings", "-l", "usr/share/man/man1/fetchwick.1.gz"};
        // clang-format on
    }
    void validators()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        // Only arguments starting with usr/ are completed with the destdir path; options and words
        // such as validate pass unchanged.
        for (QString &a : arguments)
            if (a.startsWith(QLatin1String("usr/"))) a = destdir.path() + QLatin1Char('/') + a;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fixed width keeps line-breaking warnings independent of the terminal, and cat as pager
        // never waits for a key.
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        env.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
        p.setProcessEnvironment(env);
        p.start(tool, arguments);
        // This is also false when the tool cannot be started, so a missing validator fails the row
        // under its name.
        QVERIFY2(p.waitForFinished(60000), qPrintable(tool));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromLocal8Bit(p.readAllStandardOutput()) + err));
        // man reports formatting problems on standard error only.
        if (tool == QLatin1String("man")) QVERIFY2(err.trimmed().isEmpty(), qPrintable(err));
    }

    // Started through bin/quorvane, it works in its real folder: it clears compiled catalogues from
    // the languages folder beside lib/quorvane/quorvane at start.
    void startThroughTheLinkFindsTheLanguages()
    {
        // No catalogue for xx is installed, so this empty file can't replace a real one.
        const QString stale = root + QStringLiteral("/lib/quorvane/languages/quorvane.xx.mo");
        QFile f(stale);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString base = home.freshXdg();
        // A settings file already there: no first-start box, no update check.
        QDir().mkpath(base + QStringLiteral("/.config/quorvane"));
        QFile settings(base + QStringLiteral("/.config/quorvane/settings.xml"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<channel><updates>0</updates></channel>\n");
        settings.close();
        QProcess quorvane;
        // Read after freshXdg(), since nothing else here passes the fresh folder on to the
        // program.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        quorvane.setProcessEnvironment(env);
        quorvane.start(root + QStringLiteral("/bin/quorvane"), {});
        QVERIFY(quorvane.waitForStarted());
        // The version file serves as the sign that the start has got far enough. The stale
        // catalogue is then looked for just once, so it must be cleared before this file is
        // written.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(base + QStringLiteral("/.config/quorvane/quorvane_version.xml")), 20000);
        QVERIFY(!QFile::exists(stale));
        ::kill(pid_t(quorvane.processId()), SIGTERM);
        QVERIFY(quorvane.waitForFinished(10000));
        // Zero requires the program to handle SIGTERM and exit in order; the signal's default
        // action would not count as a normal exit.
        QCOMPARE(quorvane.exitCode(), 0);
    }
};

// No GUI application is needed in the test itself, as the window belongs to the child process.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
