// The Windows build reads catalogues with a reader of its own; here it must agree with libgettextpo
// on every shipped catalogue and on the awkward cases, refusals included.
#include "catalogue.h"
#include "config.h"
#include "fetched.h"
#include "testfiles.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>

// The plain reader, under a name of its own beside the library's.
#define catalogue plaincatalogue
#include "../core/poreader_plain.cpp" // NOLINT(bugprone-suspicious-include)

using namespace quorvane;
#undef catalogue

// The directory belongs to the test object, so files written by the data function are still there
// when the rows run, and they are removed with the object.
class TestPoReader : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void agreesWithGettext_data()
    {
        QTest::addColumn<QString>("path");
        // Each catalogue in the source folder becomes a row named after its file, so a new
        // language is covered without a change here.
        for (const QString &name : QDir(QStringLiteral(QUORVANE_SOURCE_LANGUAGES)).entryList({QStringLiteral("*.po")}))
            QTest::newRow(qPrintable(name)) << QStringLiteral(QUORVANE_SOURCE_LANGUAGES "/") + name;
        // The entry with the empty msgid is a catalogue's header; it declares UTF-8 and is put in
        // front of each case below.
        const QByteArray header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        // The names tell what a case is about, but no expected result is written down: the
        // library's answer is the measure.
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
            // The case's name becomes its file name, with underscores for spaces: "several
            // references" is written to several_references.po.
            const QString path = dir.filePath(QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('_'))
                                              + QStringLiteral(".po"));
            testfiles::write(path, header + body);
            QTest::newRow(name) << path;
        }
    }
    void agreesWithGettext()
    {
        const QString path = FETCHED(QString, path);
        const auto expected = catalogue::readPo(path);
        const auto plain = plaincatalogue::readPo(path);
        // Refusal is compared first, so a file that one reader takes and the other refuses fails
        // here. After this line both have a value or neither has, and two refusals count as
        // agreement.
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
        // The comment line alone is longer than the limit, and the rest is a valid catalogue, so
        // size is the only ground for refusal.
        testfiles::write(large, "# " + QByteArray(catalogfiles::kMaxBytes, 'x') + "\n" + entry);
        const QString fifo = dir.filePath(QStringLiteral("fifo.po"));
        // Nothing ever writes to this FIFO, so a reader that opened it in the ordinary blocking
        // way would hang the test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const QString &path : {large, fifo}) {
            QVERIFY2(!catalogue::readPo(path), qPrintable(path));
            QVERIFY2(!plaincatalogue::readPo(path), qPrintable(path));
        }
        const QString fits = dir.filePath(QStringLiteral("fits.po"));
        // The counterpart: the same entry without the long comment is read, and its translation is
        // found under the reference "a.x", not under the msgid.
        testfiles::write(fits, entry);
        QCOMPARE(catalogue::readPo(fits)->value(QStringLiteral("a.x")), QStringLiteral("eins"));
    }
};

QTEST_GUILESS_MAIN(TestPoReader)
#include "tst_poreader.moc"
