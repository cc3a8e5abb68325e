/*
 * Pins down how version texts become four numbers and how those are ordered. Qt Test runs each
 * data function first, then its test once per row. One parser object serves all rows, so a result
 * must not depend on the text parsed before it.
 */
#include "fetched.h"
#include "versionparser.h"

#include <QTest>

using namespace fetchwick;

class TestVersionParser : public QObject
{
    Q_OBJECT
    TVersionParser parser;

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("parts");
        QTest::newRow("1.4.0.0") << "1.4.0.0" << QList<int>{1, 4, 0, 0};
        QTest::newRow("2") << "2" << QList<int>{2, 0, 0, 0};
        QTest::newRow("five parts") << "1.2.3.4.5" << QList<int>{1, 2, 3, 4};
        QTest::newRow("empty") << "" << QList<int>{0, 0, 0, 0};
        // A part that is not wholly a number counts as 0 and keeps its place: "v1" gives 0, and
        // the 2 stays second.
        QTest::newRow("v1.2") << "v1.2" << QList<int>{0, 2, 0, 0};
        QTest::newRow("1.2 beta") << "1.2 beta" << QList<int>{1, 2, 0, 0};
        QTest::newRow("1.2-rc1") << "1.2-rc1" << QList<int>{1, 0, 0, 0};
        QTest::newRow("1..3") << "1..3" << QList<int>{1, 0, 3, 0};
        QTest::newRow(".5") << ".5" << QList<int>{0, 5, 0, 0};
        QTest::newRow("1 2 3") << "1 2 3" << QList<int>{1, 2, 3, 0};
        // Blanks separate parts too, but next to a dot they add no empty part.
        QTest::newRow("blanks around") << "  1 . 2\t" << QList<int>{1, 2, 0, 0};
        QTest::newRow("007.01") << "007.01" << QList<int>{7, 1, 0, 0};
        QTest::newRow("-1.0") << "-1.0" << QList<int>{-1, 0, 0, 0};
        QTest::newRow("+3") << "+3" << QList<int>{3, 0, 0, 0};
        // One more than an int holds: the part reads as 0 instead of wrapping, and the 1 after it
        // survives.
        QTest::newRow("above 32 bits") << "2147483648.1" << QList<int>{0, 1, 0, 0};
        QTest::newRow("32-bit limit") << "2147483647" << QList<int>{2147483647, 0, 0, 0};
        QTest::newRow("dot then blanks then dot") << "1 .  . 2" << QList<int>{1, 0, 2, 0};
    }
    void parse()
    {
        QFETCH(QString, text);
        const TVersionInfo v = parser.Parse(text);
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the braces.
        QCOMPARE((QList<int>{v.Major, v.Minor, v.Release, v.Build}), FETCHED(QList<int>, parts));
        // The text stays as given, even where the numbers drop a fifth part.
        QCOMPARE(v.Text, text);
    }

    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        // clang-format off
        QTest::newRow("numbers, not text") << "1.2.3.10" << "1.2.3.9" << 1;
        QTest::newRow("1.10 above 1.9") << "1.10" << "1.9" << 1;
        QTest::newRow("2.0 equals 2.0.0.0") << "2.0" << "2.0.0.0" << 0;
        QTest::newRow("older") << "1.4.0.0" << "1.5" << -1;
        QTest::newRow("signed") << "-1" << "0.0.0.0" << -1;
        QTest::newRow("same") << "3.1" << "3.1" << 0;
        // clang-format on
    }
    void compare()
    {
        const TVersionInfo a = parser.Parse(FETCHED(QString, a)), b = parser.Parse(FETCHED(QString, b));
        QFETCH(int, result);
        QCOMPARE(parser.Compare(a, b), result);
        QCOMPARE(parser.Compare(b, a), -result);
        // The version in use comes first, the candidate second; equal versions are not newer.
        QCOMPARE(parser.IsNewer(b, a), result > 0);
    }

    void neverFilledEqualsEmpty() { QCOMPARE(parser.Compare(TVersionInfo(), parser.Parse(QString())), 0); }
};

QTEST_GUILESS_MAIN(TestVersionParser)
#include "tst_versionparser.moc"
