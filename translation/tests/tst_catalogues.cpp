// The shipped catalogues of both programs: every text of the program's table translated, English
// word for word, every placeholder kept, and gettext's own check passed.
#include "config.h"
#include "fetched.h"
#include "pofile.h"
#include "texts.h"
#include "updatertexts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// Reads the catalogues straight from the source folders, one data row for each program and
// language.
class TestCatalogues : public QObject
{
    Q_OBJECT

    // "%0:s" (quorvane), "%s", "%0s" and "%1" (fetchwick).
    static QStringList placeholders(const QString &text)
    {
        // The longer form comes first, so "%0s" is matched whole and not as "%0". The result is
        // sorted because a translation may change the order: "%1 of %2" and "%2: %1" compare
        // equal, while a lost or doubled placeholder does not.
        static const QRegularExpression placeholder(QStringLiteral("%[0-9]*:?s|%[0-9]+"));
        QStringList out;
        for (auto it = placeholder.globalMatch(text); it.hasNext();) out << it.next().captured();
        out.sort();
        return out;
    }

private Q_SLOTS:
    void complete_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("quorvane");
        // Twelve codes for two programs make 24 rows. A new language is checked here only once its
        // code is in this list.
        for (const char *code : {"en", "de", "fr", "es", "it", "pt", "nl", "pl", "ru", "cs", "ja", "zh"}) {
            const QString name = QString::fromLatin1(code);
            QTest::newRow(qPrintable(QStringLiteral("quorvane ") + name))
                << QStringLiteral(QUORVANE_SOURCE_LANGUAGES "/quorvane.%1.po").arg(name) << true;
            QTest::newRow(qPrintable(QStringLiteral("fetchwick ") + name))
                << QStringLiteral(QUORVANE_SOURCE_UPDATER_LANGUAGES "/fetchwick.%1.po").arg(name) << false;
        }
    }
    void complete()
    {
        const QString path = FETCHED(QString, path);
        const auto translations = translation::readPo(path);
        QVERIFY(translations);
        const auto table = FETCHED(bool, quorvane) ? quorvane::texts::table() : fetchwick::texts::table();
        QSet<QString> ids;
        for (const translation::Entry &e : table) {
            const QString id = QLatin1String(e.id), english = QString::fromUtf8(e.english);
            ids << id;
            // Must come before the comparisons: value() gives an empty string for a missing key,
            // which would pass as a translation of any text without placeholders.
            QVERIFY2(translations->contains(id), qPrintable(id));
            // Keeps the English catalogue and the table in the program from drifting apart.
            if (path.endsWith(QLatin1String(".en.po"))) QCOMPARE(translations->value(id), english);
            QCOMPARE(placeholders(translations->value(id)), placeholders(english));
        }
        // Nothing the program no longer has.
        for (auto it = translations->cbegin(); it != translations->cend(); ++it)
            QVERIFY2(ids.contains(it.key()), qPrintable(it.key()));
        // Without msgfmt on the machine the row passes on the checks above alone.
        if (QStandardPaths::findExecutable(QStringLiteral("msgfmt")).isEmpty()) return;
        QProcess msgfmt;
        // The compiled output is thrown away; only the exit code and the messages count.
        msgfmt.start(QStringLiteral("msgfmt"),
                     {QStringLiteral("-c"), QStringLiteral("-o"), QStringLiteral("/dev/null"), path});
        QVERIFY(msgfmt.waitForFinished());
        QVERIFY2(msgfmt.exitCode() == 0, msgfmt.readAllStandardError().constData());
    }
};

QTEST_GUILESS_MAIN(TestCatalogues)
#include "tst_catalogues.moc"
