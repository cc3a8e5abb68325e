// The Windows build reads catalogues with a reader of its own; here it must agree with libgettextpo
// on every shipped catalogue and on the awkward cases, refusals included.
#include "config.h"
#include "fetched.h"
#include "pofile.h"
#include "testfiles.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

using namespace translation;

// Generated catalogues and the FIFO go into dir, a temporary folder that is removed together with
// the test object, so its files outlive the rows that name them.
class TestPoFile : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void agreesWithGettext_data()
    {
        // The test fetches its value by this column name and type, so both must stay the same in
        // the two functions.
        QTest::addColumn<QString>("path");
        for (const char *folder : {QUORVANE_SOURCE_LANGUAGES, QUORVANE_SOURCE_UPDATER_LANGUAGES}) {
            // A folder that does not exist gives an empty list and so adds no rows.
            const QDir languages(QString::fromUtf8(folder));
            for (const QString &name : languages.entryList({QStringLiteral("*.po")}))
                QTest::newRow(qPrintable(name)) << languages.filePath(name);
        }
        // An entry with an empty msgid is the catalogue's header. It declares the charset and is
        // put before every body below, so that a case differs from the others only in what its
        // name says.
        const QByteArray header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        // The expected result is not written here: libgettextpo supplies it when the test runs,
        // for accepted and refused bodies alike.
        const QList<std::pair<const char *, QByteArray>> cases = {
            {"continued lines and escapes",
             "#: a.x\nmsgid \"\"\n\"two \\\"words\\\"\"\nmsgstr \"\"\n\"zwei\\n\\\"W\\\\rter\\\"\"\n"},
            {"fuzzy is left out",
             "#: a.x\n#, fuzzy\nmsgid \"one\"\nmsgstr \"eins\"\n\n#: a.y\nmsgid \"two\"\nmsgstr \"zwei\"\n"},
            {"empty translation is left out", "#: a.x\nmsgid \"one\"\nmsgstr \"\"\n"},
            {"several references", "#: a.x a.y\n#: a.z\nmsgid \"one\"\nmsgstr \"eins\"\n"},
            {"obsolete is left out", "#~ msgid \"old\"\n#~ msgstr \"alt\"\n#: a.x\nmsgid \"one\"\nmsgstr \"eins\"\n"},
            {"plural takes the first form",
             "#: a.x\nmsgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"Datei\"\nmsgstr[1] \"Dateien\"\n"},
            {"context", "#: a.x\nmsgctxt \"menu\"\nmsgid \"open\"\nmsgstr \"offen\"\n"},
            {"unterminated string is refused", "#: a.x\nmsgid \"one\nmsgstr \"eins\"\n"},
            {"unknown keyword is refused", "#: a.x\nmsgid \"one\"\nmsgtext \"eins\"\n"},
        };
        for (const auto &[name, body] : cases) {
            // The row name also names the file, so it must be unique: "several references" becomes
            // several_references.po, and a second case of that name would write to the same file.
            const QString path = dir.filePath(QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('_'))
                                              + QStringLiteral(".po"));
            testfiles::write(path, header + body);
            QTest::newRow(name) << path;
        }
    }
    void agreesWithGettext()
    {
        const QString path = FETCHED(QString, path);
        const auto expected = readPo(path);
        const auto plain = readPoPlain(path);
        // Whether the file was accepted is compared first. Where both readers refuse it there is
        // no map to compare, and dereferencing the empty results would be undefined.
        QCOMPARE(plain.has_value(), expected.has_value());
        if (expected) QCOMPARE(*plain, *expected);
    }

    // A catalogue past the size limit, or what is not a regular file, is never read (a FIFO would
    // block start-up; a huge file would take its memory).
    void oddFilesAreNotRead()
    {
        const QByteArray entry = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                 "#: a.x\nmsgid \"one\"\nmsgstr \"eins\"\n";
        const QString large = dir.filePath(QStringLiteral("large.po"));
        // The padding alone has kMaxCatalogueBytes characters, so the comment marks, the line
        // break and the entry push the file past the limit. The entry itself is valid, which
        // leaves size as the reason for refusal.
        testfiles::write(large, "# " + QByteArray(kMaxCatalogueBytes, 'x') + "\n" + entry);
        const QString fifo = dir.filePath(QStringLiteral("fifo.po"));
        // Checked before the loop: had the FIFO not been made, both readers could fail merely
        // because nothing is there.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const QString &path : {large, fifo}) {
            QVERIFY2(!readPo(path), qPrintable(path));
            QVERIFY2(!readPoPlain(path), qPrintable(path));
        }
        // The counterpart to the large file: the same entry without the padding must be read.
        const QString fits = dir.filePath(QStringLiteral("fits.po"));
        testfiles::write(fits, entry);
        QCOMPARE(readPo(fits)->value(QStringLiteral("a.x")), QStringLiteral("eins"));
    }
};

QTEST_GUILESS_MAIN(TestPoFile)
#include "tst_pofile.moc"
