/*
 * Builds update managers in throwaway program and data folders and checks what the constructor
 * alone settles: program name, configuration folder, template path, log lines and first
 * configuration file. Each case first makes its own place on the shared home, then writes the
 * files the manager should find, and constructs the manager last, because the constructor already
 * reads the bootstrap and creates a configuration where there is none. The results are then read
 * from the manager's fields, the disk and the log. Table-driven cases take their rows from the
 * matching _data slot.
 */
#include "fetched.h"
#include "updaterfixture.h"

#include <QTest>

// Construction of the manager: program name, bootstrap, folders, log and the local configuration.
class TestConstruction : public QObject
{
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    // The publisher pinned by the configuration installed beside the program wins: the configuration
    // in the data folder (on Windows once machine-wide, which any account could write first) neither
    // adds a pin to it nor replaces it; only where the installed one names none does it count.
    void installedPinWins_data()
    {
        QTest::addColumn<QByteArray>("installed");
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<QStringList>("pins");
        // 64 characters is the length of a SHA-256 in hex, and a and b are hex digits, so both
        // pass as well-formed pins.
        const QByteArray a(64, 'a'), b(64, 'b');
        // The local column is raw JSON with its own quotes or brackets, so one column can carry a
        // list or a single string; the installed column is the bare digits.
        QTest::newRow("a second pin added") << a << "[\"" + a + "\", \"" + b + "\"]" << QStringList{a};
        QTest::newRow("the pin replaced") << a << "\"" + b + "\"" << QStringList{a};
        QTest::newRow("none installed") << QByteArray() << "\"" + b + "\"" << QStringList{b};
    }
    void installedPinWins()
    {
        UpdaterPlace place(home);
        const QByteArray installed = FETCHED(QByteArray, installed);
        // With no installed pin the field is left out altogether rather than written as an empty
        // string.
        const QByteArray pin = installed.isEmpty() ? QByteArray() : ", \"signer_sha256\": \"" + installed + "\"";
        testfiles::write(place.exeDir + QStringLiteral("/fetchwick_config.json"),
                         "{\"full_version\": \"1.0\"" + pin + ", \"channels\": []}");
        // Must exist before the manager is constructed, or the constructor would put an empty
        // skeleton in its place.
        testfiles::write(place.dataDir() + QStringLiteral("/fetchwick/fetchwick_config.json"),
                         "{\"full_version\": \"1.0\", \"signer_sha256\": " + FETCHED(QByteArray, local)
                             + ", \"channels\": [{\"cfg_file\": \"http://127.0.0.1:1/c.json\"}]}");
        TUpdateManager m(place.services());
        m.ParseLocalConfig();
        // The whole list is compared, so a pin added to the installed one fails just as a replaced
        // one does.
        QCOMPARE(m.Installer->Trust.certificateSha256, FETCHED(QStringList, pins));
    }

    void freshStartWritesSkeletonAndLog()
    {
        UpdaterPlace place(home);
        TUpdateManager m(place.services());
        const QString dir = place.dataDir() + QStringLiteral("/fetchwick/");
        QCOMPARE(testfiles::read(dir + QStringLiteral("fetchwick_config.json")), skeletonFor("fetchwick"));
        QCOMPARE(place.log(),
                 (QStringList{
                     "[Manager] No bootstrap file found in: " + place.exeDir,
                     "[Manager] === TUpdateManager.Create ===",
                     "[Manager] Bootstrap: (none)",
                     "[Manager] Program: fetchwick",
                     "[Manager] Exe dir: " + place.exeDir,
                     "[Manager] Template: (none)",
                     "[Manager] No bootstrap, using default: " + dir,
                     "[Manager] Config dir: " + dir,
                     "[Manager] Config file: " + dir + "fetchwick_config.json",
                     "[Manager] WARNING: No config found, creating empty skeleton at " + dir + "fetchwick_config.json",
                     "[Manager] Created empty skeleton config: " + dir + "fetchwick_config.json",
                     // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, too long for one literal
                     "[Manager] WARNING: Add at least one channel to this file before running "
                     "CheckForUpdates",
                     "[Manager] Local version: 0.0.0.0 (0)",
                 }));
        // Construction by itself begins no check; the state stays idle until a caller asks.
        QCOMPARE(m.State, usIdle);
        // A second start changes nothing and appends to the same log.
        TUpdateManager again(place.services());
        QCOMPARE(place.log().count(QStringLiteral("[Manager] === TUpdateManager.Create ===")), 2);
        QVERIFY(place.log().contains("[Manager] Config already exists: " + dir + "fetchwick_config.json"));
    }

    void programNameFromTheExecutable_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("configFile");
        // clang-format off
        QTest::newRow("Photo_Tool_Updater") << "Photo_Tool_Updater" << "Photo Tool" << "photo_tool_config.json";
        QTest::newRow("my_app_fetchwick") << "my_app_fetchwick" << "my app" << "my_app_config.json";
        // The marker word is cut out wherever it stands, not just at the end: a_check_b becomes
        // a_b, shown as "a b".
        QTest::newRow("a_check_b") << "a_check_b" << "a b" << "a_b_config.json";
        // The longer word has to go as a whole: cutting just "_Update" would leave "Toolr".
        QTest::newRow("Tool_Updater") << "Tool_Updater" << "Tool" << "tool_config.json";
        // Only .bin counts as the extension; _UPDATE is then removed whatever its case, which
        // leaves Tool.v2.
        QTest::newRow("last extension only") << "Tool_UPDATE.v2.bin" << "Tool.v2" << "tool.v2_config.json";
        // clang-format on
    }
    void programNameFromTheExecutable()
    {
        QFETCH(QString, exe);
        UpdaterPlace place(home, exe);
        TUpdateManager m(place.services());
        QCOMPARE(m.ProgramName, FETCHED(QString, program));
        // Log and default configuration live in a folder named after the executable itself.
        const QString folder = QFileInfo(exe).completeBaseName();
        // Folder and file follow different rules: Photo_Tool_Updater keeps its spelling as the
        // folder, while the file is built from the program name, giving
        // Photo_Tool_Updater/photo_tool_config.json.
        QCOMPARE(m.GetConfigFilePath(), place.dataDir() + "/" + folder + "/" + FETCHED(QString, configFile));
        QVERIFY(QFile::exists(m.GetConfigFilePath()));
        QVERIFY(place.log(folder).contains("[Manager] Program: " + m.ProgramName));
    }

    void bootstrap_data()
    {
        QTest::addColumn<QByteArray>("bootstrap");
        QTest::addColumn<QString>("program");
        // Compared as text, so the final slash matters: the default folder ends in one, a folder
        // taken from the bootstrap does not.
        QTest::addColumn<QString>("configDir"); // relative to the case's base folder
        QTest::addColumn<QString>("logLine");
        // clang-format off
        QTest::newRow("program_name trimmed") << QByteArray(R"({"program_name": "  My Tool \t"})") << "My Tool"
                                              << ".local/share/fetchwick/" << "[Manager] Bootstrap empty, using default: ";
        QTest::newRow("config_dir relative")
            << QByteArray(R"({"config_dir": "settings"})") << "fetchwick" << "bin/settings"
            << "[Manager] config_dir from bootstrap: ";
        // The two keys lead to different places, bin/a and .local/share/B, so the result shows
        // which one won.
        QTest::newRow("config_dir beats config_folder_name")
            << QByteArray(R"({"config_dir": "a", "config_folder_name": "B"})") << "fetchwick" << "bin/a"
            << "[Manager] config_dir from bootstrap: ";
        // An unexpanded name leaves a relative path, which lands under bin with its percent signs
        // as part of the folder name.
        QTest::newRow("unset variable stays literal")
            << QByteArray(R"({"config_dir": "%QV_NOT_SET_ANYWHERE%/cfg"})") << "fetchwick"
            << "bin/%QV_NOT_SET_ANYWHERE%/cfg" << "[Manager] config_dir from bootstrap: ";
        // The variable holds the absolute path base/cased, so the result is base/cased/cfg and is
        // not placed under bin.
        QTest::newRow("variable matched without regard to case")
            << QByteArray(R"({"config_dir": "%qv_case_base%/cfg"})") << "fetchwick" << "cased/cfg"
            << "[Manager] config_dir from bootstrap: ";
        QTest::newRow("config_folder_name is a sibling")
            << QByteArray(R"({"program_name": "My Tool", "config_folder_name": "MyTool"})") << "My Tool"
            << ".local/share/MyTool" << "[Manager] config_folder_name from bootstrap: ";
        // Valid JSON with unusable values ends in the same log line as a bootstrap that names no
        // folder.
        QTest::newRow("wrong types count as absent")
            << QByteArray(R"({"program_name": 7, "config_dir": ["x"], "config_folder_name": {}})") << "fetchwick"
            << ".local/share/fetchwick/" << "[Manager] Bootstrap empty, using default: ";
        // The logged excerpt starts at the first visible character: the leading line break and
        // spaces are dropped.
        QTest::newRow("HTML is no bootstrap")
            << QByteArray("\n  <html><body>not found</body></html>") << "fetchwick" << ".local/share/fetchwick/"
            << "[Manager] Not a JSON file (starts with: <html><body>not found</body></html>)";
        // clang-format on
    }
    void bootstrap()
    {
        UpdaterPlace place(home);
        // Set before construction, since the constructor expands config_dir.
        qputenv("QV_CASE_BASE", (place.base + QStringLiteral("/cased")).toUtf8());
        testfiles::write(place.exeDir + QStringLiteral("/fetchwick_bootstrap.json"), FETCHED(QByteArray, bootstrap));
        TUpdateManager m(place.services());
        QCOMPARE(m.ProgramName, FETCHED(QString, program));
        const QString expectedDir = place.base + QLatin1Char('/') + FETCHED(QString, configDir);
        QCOMPARE(m.ConfigDir, expectedDir);
        QVERIFY(QFileInfo(expectedDir).isDir());
        const QStringList log = place.log();
        QVERIFY(log.contains("[Manager] Found generic bootstrap: " + place.exeDir + "/fetchwick_bootstrap.json"));
        // Expected for every row, the HTML one too: a bootstrap that was found is reported even
        // when its content is of no use.
        QVERIFY(log.contains("[Manager] Bootstrap: " + place.exeDir + "/fetchwick_bootstrap.json"));
        QFETCH(QString, logLine);
        // Matches a prefix on any line, as most of these lines go on with a path that differs from
        // run to run.
        QVERIFY2(std::any_of(log.cbegin(), log.cend(), [&](const QString &l) { return l.startsWith(logLine); }),
                 qPrintable(log.join('\n')));
    }

    void genericBootstrapWinsAndTheArgumentNamesTheProgram()
    {
        UpdaterPlace place(home);
        testfiles::write(place.exeDir + "/fetchwick_bootstrap.json", R"({"config_folder_name": "Generic"})");
        testfiles::write(place.exeDir + "/my_tool_bootstrap.json", R"({"config_folder_name": "Specific"})");
        TUpdateManager m(place.services(), QStringLiteral("My Tool"), QStringLiteral("tpl.json"));
        QCOMPARE(m.ProgramName, QStringLiteral("My Tool"));
        QCOMPARE(m.ConfigDir, place.dataDir() + "/Generic");
        // A relative template path is resolved against the program's folder; no such file is
        // created here, so only the path is settled.
        QCOMPARE(m.TemplatePath, place.exeDir + "/tpl.json");

        // A second place without the generic file: now my_tool_bootstrap.json, named after the
        // stem of "My Tool", is the one found.
        UpdaterPlace other(home);
        testfiles::write(other.exeDir + "/my_tool_bootstrap.json", R"({"config_folder_name": "Specific"})");
        TUpdateManager specific(other.services(), QStringLiteral("My Tool"), QStringLiteral("/abs/t.json"));
        QCOMPARE(specific.ConfigDir, other.dataDir() + "/Specific");
        QCOMPARE(specific.TemplatePath, QStringLiteral("/abs/t.json"));
        QVERIFY(other.log().contains("[Manager] Found program-specific bootstrap: " + other.exeDir
                                     + "/my_tool_bootstrap.json"));
    }

    void helpers()
    {
        // Drive and network paths must count as absolute on Linux as well, hence no platform
        // condition around these checks.
        QVERIFY(TUpdateManager::IsAbsolutePath(QStringLiteral("C:\\t.json")));
        QVERIFY(TUpdateManager::IsAbsolutePath(QStringLiteral("\\\\server\\t.json")));
        QVERIFY(TUpdateManager::IsAbsolutePath(QStringLiteral("/t")));
        QVERIFY(!TUpdateManager::IsAbsolutePath(QStringLiteral("t")));
        QVERIFY(!TUpdateManager::IsAbsolutePath(QString()));
        // The value names its own variable: expansion makes a single pass and leaves inserted text
        // alone, where repeated passes would never end.
        qputenv("QV_VALUE", "%QV_VALUE%x");
        QCOMPARE(TUpdateManager::ExpandEnvVars(QStringLiteral("a%QV_VALUE%b 50% %% %UNSET_QV%")),
                 QStringLiteral("a%QV_VALUE%xb 50% %% %UNSET_QV%"));
        QCOMPARE(TUpdateManager::ChannelNameFromURL(QStringLiteral("https://a.b.c/x/y.json")), QStringLiteral("a_b_c"));
        // A host with no path after it yields an empty name, which callers have to expect.
        QCOMPARE(TUpdateManager::ChannelNameFromURL(QStringLiteral("https://a.b.c")), QString());
        // Spaces become underscores and only ASCII letters are lowered, so Ä stays. Bootstrap file
        // names depend on this stem, so changing the rule would stop existing files from being
        // found.
        QCOMPARE(TUpdateManager::ProgramStem(QStringLiteral("My Tool Ä")), QStringLiteral("my_tool_Ä"));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestConstruction)
#include "tst_construction.moc"
