/*
 * Each test builds an UpdaterPlace from the shared TestHome, writes legacy text, template or JSON
 * files into it, and only then constructs a TUpdateManager on its services. Construction alone
 * finds, converts or copies the configuration and loads the root values, so a file written later
 * would miss it. ParseLocalConfig is a separate step afterwards that fills Channels. The checks
 * read the resulting file byte for byte, the place's log and the manager's public fields. The
 * place is declared before the manager and so outlives it.
 */
#include "fetched.h"
#include "updaterfixture.h"

#include <QTest>

// The local configuration: how it comes into being, and what is read from it.
class TestLocalConfig : public QObject
{
    Q_OBJECT
    TestHome home;

    // The manager's own copy under the data folder. Tests read it to see what construction
    // produced, or write it first so that no other source is consulted.
    static QString configPath(const UpdaterPlace &p) { return p.dataDir() + "/fetchwick/fetchwick_config.json"; }
    static QString legacyPath(const UpdaterPlace &p) { return p.exeDir + "/fetchwick_version.txt"; }
    // The argument is spliced in as raw JSON, so it has to be a complete array. Equal arguments
    // give equal bytes, which candidates() relies on when it compares files.
    static QByteArray channelsConfig(const QByteArray &channels)
    {
        return "{\"full_version\": \"1.0\", \"channels\": " + channels + "}";
    }

private Q_SLOTS:
    // The expected bytes pin the writer's format too: CR LF, two-space indents, blanks on both
    // sides of the colon, and root values ahead of the channels wherever they stood in the text.
    // In the first row full_version comes after the channel's lines and still lands in the root.
    void migration_data()
    {
        QTest::addColumn<QByteArray>("legacy");
        QTest::addColumn<QByteArray>("expected");
        // clang-format off
        QTest::newRow("short version, channel, root value")
            << QByteArray("12\ncfg_file=http://a.b.c/r.json\ndownload_link=http://a.b.c/setup\nfull_version=1.2.0.0\n")
            << QByteArray("{\r\n  \"short_version\" : 12,\r\n  \"full_version\" : \"1.2.0.0\",\r\n  \"channels\" : [\r\n"
                          "    {\r\n      \"cfg_file\" : \"http://a.b.c/r.json\",\r\n      \"name\" : \"a_b_c\",\r\n"
                          "      \"download_link\" : \"http://a.b.c/setup\"\r\n    }\r\n  ]\r\n}\r\n");
        // The literal is split after \xBF because a hex escape takes in every hex digit that
        // follows, and the 7 would become part of it. The 7 still counts as the first line despite
        // the BOM. Each cfg_file opens a new channel, and the download_link after it belongs to
        // that channel.
        QTest::newRow("two channels with their own links, CR LF and a BOM")
            << QByteArray("\xEF\xBB\xBF" "7\r\ncfg_file=http://one/c\r\ndownload_link=L1\r\n# note\r\n\r\n"
                          "cfg_file=http://two/c\r\ndownload_link=L2\r\n")
            << QByteArray("{\r\n  \"short_version\" : 7,\r\n  \"channels\" : [\r\n    {\r\n      \"cfg_file\" : "
                          "\"http://one/c\",\r\n      \"name\" : \"one\",\r\n      \"download_link\" : \"L1\"\r\n    },"
                          "\r\n    {\r\n      \"cfg_file\" : \"http://two/c\",\r\n      \"name\" : \"two\",\r\n"
                          "      \"download_link\" : \"L2\"\r\n    }\r\n  ]\r\n}\r\n");
        // A bare integer is the short version only on the very first line; here the 5 is dropped.
        // With no cfg_file before it, file_name goes to the root, and an empty channels array is
        // written all the same.
        QTest::newRow("integer after a comment is no short version")
            << QByteArray("# header\n5\nfile_name=setup.exe\n")
            << QByteArray("{\r\n  \"file_name\" : \"setup.exe\",\r\n  \"channels\" : [\r\n  ]\r\n}\r\n");
        // "cfg_file " with its trailing blank is not the key cfg_file, so it opens no channel and
        // stays a root value. Blanks at the end of the line are different: the tab after \c is
        // gone from the result.
        QTest::newRow("blanks around = belong to key and value")
            << QByteArray("cfg_file = U\ntaskkill=a \"b\"\\c\t\n")
            << QByteArray("{\r\n  \"cfg_file \" : \" U\",\r\n  \"taskkill\" : \"a \\\"b\\\"\\\\c\",\r\n"
                          "  \"channels\" : [\r\n  ]\r\n}\r\n");
        // clang-format on
    }
    // The old file is renamed to .bak, not deleted, once its content has been converted.
    void migration()
    {
        UpdaterPlace place(home);
        testfiles::write(legacyPath(place), FETCHED(QByteArray, legacy));
        TUpdateManager m(place.services());
        QCOMPARE(testfiles::read(configPath(place)), FETCHED(QByteArray, expected));
        QVERIFY(!QFile::exists(legacyPath(place)));
        QVERIFY(QFile::exists(legacyPath(place) + ".bak"));
        QVERIFY(place.log().contains("[Manager] Migrated " + legacyPath(place) + " -> " + configPath(place)));
    }

    // An existing .bak blocks the rename, so the .txt stays where it is. The conversion still
    // counts, and the .txt wins: the version is 2.0, not the backup's 1.0.
    void legacyAndBackupBoth()
    {
        UpdaterPlace place(home);
        testfiles::write(legacyPath(place), "full_version=2.0\n");
        testfiles::write(legacyPath(place) + ".bak", "full_version=1.0\n");
        TUpdateManager m(place.services());
        QVERIFY(place.log().contains(QStringLiteral("[Manager] Rename to .bak failed")));
        QVERIFY(QFile::exists(legacyPath(place)));
        QCOMPARE(m.FullVersion, QStringLiteral("2.0"));
    }

    void backupAloneIsConvertedAndKept()
    {
        UpdaterPlace place(home);
        testfiles::write(legacyPath(place) + ".bak", "full_version=1.5\n");
        TUpdateManager m(place.services());
        QVERIFY(place.log().contains("[Manager] Migrating from .txt.bak: " + legacyPath(place) + ".bak"));
        QVERIFY(QFile::exists(legacyPath(place) + ".bak"));
        QCOMPARE(m.FullVersion, QStringLiteral("1.5"));
    }

    // A leading bare integer already sets short_version, so "3" followed by short_version=4 is a
    // repeat. Within a channel the rule holds per channel: migration_data has two channels that
    // each carry a download_link.
    void repeatedKeyWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("legacy");
        QTest::newRow("root key twice") << QByteArray("full_version=1\nfull_version=2\n");
        QTest::newRow("short_version twice") << QByteArray("3\nshort_version=4\n");
        QTest::newRow("channel key twice") << QByteArray("cfg_file=http://h/c\nfile_name=a\nfile_name=b\n");
    }
    // A repeat refuses the whole conversion instead of picking one value. The legacy file keeps
    // its name, so its content is still there to be corrected.
    void repeatedKeyWritesNothing()
    {
        UpdaterPlace place(home);
        testfiles::write(legacyPath(place), FETCHED(QByteArray, legacy));
        TUpdateManager m(place.services());
        QVERIFY(!QFile::exists(configPath(place)));
        QVERIFY(QFile::exists(legacyPath(place)));
        const QStringList log = place.log();
        QVERIFY(std::any_of(log.cbegin(), log.cend(), [&](const QString &l) {
            // Only the start of the line is compared, which leaves the rest of the message free to
            // change.
            return l.startsWith("[Manager] Error: cannot convert " + legacyPath(place));
        }));
        QVERIFY(log.contains(QStringLiteral("[Manager] Could not load local config, using defaults")));
        QCOMPARE(m.State, usIdle);
    }

    // The third constructor argument names a file beside the executable. Its bytes are copied
    // without being parsed, so even invalid JSON arrives unchanged.
    void templateIsCopiedAsItIs()
    {
        UpdaterPlace place(home);
        testfiles::write(place.exeDir + "/tpl.json", "not even json");
        TUpdateManager m(place.services(), QString(), QStringLiteral("tpl.json"));
        QCOMPARE(testfiles::read(configPath(place)), QByteArray("not even json"));
        QVERIFY(place.log().contains(QStringLiteral("[Manager] Template copy succeeded")));
    }

    // The per-user file comes before the one beside the executable, but a candidate with an empty
    // channels array is passed over. If neither has channels, the skeleton is written.
    void candidates_data()
    {
        QTest::addColumn<QByteArray>("perUser");
        QTest::addColumn<QByteArray>("besideExe");
        QTest::addColumn<QByteArray>("result"); // empty: the skeleton
        const QByteArray two = channelsConfig("[{\"cfg_file\": \"http://a/1\"}, {\"cfg_file\": \"http://a/2\"}]");
        const QByteArray one = channelsConfig("[{\"cfg_file\": \"http://b/1\"}]");
        const QByteArray none = channelsConfig("[]");
        QTest::newRow("per-user with channels") << two << one << two;
        QTest::newRow("empty per-user skipped") << none << one << one;
        QTest::newRow("both empty") << none << none << QByteArray();
    }
    void candidates()
    {
        UpdaterPlace place(home);
        const QString perUser = place.configDir() + "/fetchwick/fetchwick_config.json";
        testfiles::write(perUser, FETCHED(QByteArray, perUser));
        testfiles::write(place.exeDir + "/fetchwick_config.json", FETCHED(QByteArray, besideExe));
        TUpdateManager m(place.services());
        QFETCH(QByteArray, result);
        QCOMPARE(testfiles::read(configPath(place)), result.isEmpty() ? skeletonFor("fetchwick") : result);
        if (FETCHED(QByteArray, perUser) == channelsConfig("[]"))
            QVERIFY(place.log().contains("[Manager] Skipping empty config: " + perUser));
    }

    // The quoted start is the content without its leading blanks, with control characters escaped,
    // so a file of blanks quotes nothing.
    void existingConfigIsKeptEvenWhenBroken_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("start"); // what the loader's line quotes
        QTest::newRow("an HTML page") << QByteArray("<html>gateway error</html>") << "<html>gateway error</html>";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("blanks only") << QByteArray(" \r\n\t ") << "";
        // A line of its own and a terminal's escape sequence, were they written as they came.
        QTest::newRow("a forged line") << QByteArray("<html>\r\n[Manager] Installed 99.0\x1b[2J")
                                       << "<html>\\r\\n[Manager] Installed 99.0\\u001b[2J";
    }
    // A file that exists is enough to stop any replacement, even when it is empty or unreadable as
    // JSON.
    void existingConfigIsKeptEvenWhenBroken()
    {
        UpdaterPlace place(home);
        testfiles::write(configPath(place), FETCHED(QByteArray, content));
        TUpdateManager m(place.services());
        QCOMPARE(testfiles::read(configPath(place)), FETCHED(QByteArray, content));
        const QStringList log = place.log();
        // The list must contain an entry equal to the whole text, so content split over two log
        // lines would fail here.
        QVERIFY2(
            log.contains(QStringLiteral("[Manager] Not a JSON file (starts with: %1)").arg(FETCHED(QString, start))),
            qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(log.contains(QStringLiteral("[Manager] Could not load local config, using defaults")));
        // A failed load leaves the version empty, unlike a readable config without full_version,
        // which gives 1.0.0.0.
        QCOMPARE(m.FullVersion, QString());
        // Nothing replaces it at the check either: no channels, and the message says which file.
        m.ParseLocalConfig();
        QVERIFY(m.Channels.empty());
        QVERIFY(place.log().contains(QStringLiteral("[Manager] ParseLocalConfig: config load failed")));
    }

    void rootValues_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("fullVersion");
        QTest::addColumn<int>("shortVersion");
        // clang-format off
        QTest::newRow("no full_version") << QByteArray("{}") << "1.0.0.0" << 0;
        QTest::newRow("full_version as a number") << QByteArray("{\"full_version\": 2}") << "1.0.0.0" << 0;
        QTest::newRow("short_version as a string") << QByteArray("{\"short_version\": \"9\"}") << "1.0.0.0" << 0;
        // 7.6 becomes 8; truncation would give 7.
        QTest::newRow("short_version rounded") << QByteArray("{\"short_version\": 7.6, \"full_version\": \"3.2\"}")
                                               << "3.2" << 8;
        // clang-format on
    }
    void rootValues()
    {
        UpdaterPlace place(home);
        testfiles::write(configPath(place), FETCHED(QByteArray, config));
        TUpdateManager m(place.services());
        QCOMPARE(m.FullVersion, FETCHED(QString, fullVersion));
        QCOMPARE(m.ShortVersion, FETCHED(int, shortVersion));
        QVERIFY(place.log().contains(
            QStringLiteral("[Manager] Local version: %1 (%2)").arg(m.FullVersion, QString::number(m.ShortVersion))));
    }

    // Of the four entries, the plain string and the object without cfg_file are dropped, which
    // leaves two.
    void channelList()
    {
        UpdaterPlace place(home);
        testfiles::write(
            configPath(place),
            channelsConfig("[\"x\", {\"name\": \"n\"}, {\"cfg_file\": \"http://a.b.c/r.json\", \"file_name\": \"f\"},"
                           " {\"cfg_file\": \"http://nopath\", \"name\": \"\"}]"));
        TUpdateManager m(place.services());
        m.ParseLocalConfig();
        QCOMPARE(m.Channels.size(), size_t(2));
        // A missing name is derived from the URL's host, with dots turned into underscores: a.b.c
        // gives a_b_c.
        QCOMPARE(m.Channels.at(0)->Name, QStringLiteral("a_b_c"));
        QCOMPARE(m.Channels.at(0)->FileName, QStringLiteral("f"));
        // A name that is present but empty is kept; only an absent one is derived.
        QCOMPARE(m.Channels.at(1)->Name, QString());
        // The logged number is the zero-based position in the JSON array, 2 here, although the
        // same channel is at index 0 in Channels.
        QVERIFY(place.log().contains(QStringLiteral("[Manager] Channel 2: a_b_c -> http://a.b.c/r.json")));
    }
};

// Runs with a QCoreApplication only, so no display or platform plugin is needed.
QTEST_GUILESS_MAIN(TestLocalConfig)
#include "tst_localconfig.moc"
