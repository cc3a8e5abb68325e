// Which language the environment asks for, and which catalogue answers it.
#include "fetched.h"
#include "language.h"
#include "testfiles.h"

#include <QTest>

using namespace translation;

// The cases build their own environments and folders, so the language settings of the machine
// running them do not matter.
class TestLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requested_data()
    {
        QTest::addColumn<QStringList>("variables"); // NAME=value
        QTest::addColumn<QStringList>("expected");
        // clang-format off
        QTest::newRow("LANG") << QStringList{"LANG=de_DE.UTF-8"} << QStringList{"de_DE", "de"};
        // The modifier is cut off before the encoding, and no code is made from it.
        QTest::newRow("modifier") << QStringList{"LANG=ca_ES.UTF-8@valencia"} << QStringList{"ca_ES", "ca"};
        QTest::newRow("LC_MESSAGES before LANG") << QStringList{"LANG=de_DE.UTF-8", "LC_MESSAGES=fr_FR.UTF-8"} << QStringList{"fr_FR", "fr"};
        QTest::newRow("LC_ALL before both") << QStringList{"LANG=de_DE", "LC_MESSAGES=fr_FR", "LC_ALL=ja_JP.UTF-8"} << QStringList{"ja_JP", "ja"};
        QTest::newRow("LANGUAGE before all") << QStringList{"LC_ALL=ja_JP", "LANGUAGE=de"} << QStringList{"de"};
        QTest::newRow("LANGUAGE list") << QStringList{"LANGUAGE=pt_BR:pt:en"} << QStringList{"pt_BR", "pt", "en"};
        QTest::newRow("LANGUAGE in the C locale") << QStringList{"LANG=C", "LANGUAGE=de"} << QStringList{"de"};
        QTest::newRow("empty LANGUAGE is unset") << QStringList{"LANGUAGE=", "LANG=nl_NL"} << QStringList{"nl_NL", "nl"};
        QTest::newRow("empty LC_ALL is unset") << QStringList{"LC_ALL=", "LANG=nl_NL"} << QStringList{"nl_NL", "nl"};
        // LC_ALL has a value, so LANG is never reached, although C itself gives no code.
        QTest::newRow("C is English") << QStringList{"LC_ALL=C", "LANG=de_DE"} << QStringList{};
        QTest::newRow("C.UTF-8 is English") << QStringList{"LANG=C.UTF-8"} << QStringList{};
        QTest::newRow("POSIX is English") << QStringList{"LANG=POSIX"} << QStringList{};
        // What stands before the first dot is empty, so the entry gives nothing, and the list goes
        // on to de.
        QTest::newRow("a path is no language") << QStringList{"LANGUAGE=../../etc/x:de"} << QStringList{"de"};
        // The hyphen becomes an underscore before the bare language is split off, so both
        // spellings give the same codes.
        QTest::newRow("BCP 47 form") << QStringList{"LANGUAGE=zh-CN"} << QStringList{"zh_CN", "zh"};
        // clang-format on
        QTest::newRow("nothing set") << QStringList{} << QStringList{};
    }
    void requested()
    {
        QProcessEnvironment env;
        // Splits at the first equals sign only. "LC_ALL=" inserts an empty value, which the rows
        // about empty variables rely on.
        for (const QString &variable : FETCHED(QStringList, variables))
            env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        QCOMPARE(requestedLanguages(env), FETCHED(QStringList, expected));
    }

    // The system's own choice (Windows keeps it outside the environment) counts only where the
    // environment names nothing.
    void systemLanguagesWhereTheEnvironmentIsSilent()
    {
        const QStringList system{QStringLiteral("pt-BR"), QStringLiteral("de")};
        // Unlike the LC_ variables, of which one decides, all system languages are taken in turn,
        // and each goes through the same clean-up: pt-BR gives pt_BR and pt.
        QCOMPARE(requestedLanguages(QProcessEnvironment(), system), (QStringList{"pt_BR", "pt", "de"}));
        QProcessEnvironment env;
        env.insert(QStringLiteral("LANG"), QStringLiteral("fr_FR.UTF-8"));
        // Neither pt_BR nor de is added behind French: one variable with a value shuts the
        // system's list out.
        QCOMPARE(requestedLanguages(env, system), (QStringList{"fr_FR", "fr"}));
    }

    // Empty files are enough, since the search looks only at names and at whether a regular file
    // is there.
    void catalogueOfTheFirstCodeThatHasOne()
    {
        QTemporaryDir dir;
        for (const char *name : {"fetchwick.de.po", "fetchwick.pt_BR.po", "quorvane.fr.po"})
            testfiles::write(dir.filePath(QLatin1String(name)), "");
        QDir().mkpath(dir.filePath(QStringLiteral("fetchwick.it.po"))); // a folder is no catalogue
        // A failed search gives an empty path, whose file name is empty too, so a miss compares
        // equal to QString().
        const auto find = [&dir](const QStringList &codes) {
            return QFileInfo(findCatalogue(dir.path(), QStringLiteral("fetchwick"), codes)).fileName();
        };
        QCOMPARE(find({"de_DE", "de"}), QStringLiteral("fetchwick.de.po"));
        QCOMPARE(find({"pt_BR", "pt"}), QStringLiteral("fetchwick.pt_BR.po"));
        // French exists only under the other stem, which must not answer for fetchwick.
        QCOMPARE(find({"fr"}), QString());
        // The folder named like the Italian catalogue is passed over, and the search goes on to
        // the next code.
        QCOMPARE(find({"it", "de"}), QStringLiteral("fetchwick.de.po"));
        QCOMPARE(find({}), QString());
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
