/*
 * These tests fix the rules for colon-separated identifiers: which texts are valid, how one is cut
 * to its leading parts, when two name the same stop place, and how two are merged into one. Each
 * slot ending in _data supplies the rows for the slot it is named after. The later functions
 * follow the same idea as the prefix tests: the first three parts identify the stop place, and
 * further parts narrow it down. Rows call the functions directly and share no state.
 */
#include "testmain.h"

#include <ifoptutil.h>

using namespace Velmora;

class IfoptUtilTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Taken together, the rows ask for three to five non-empty parts, a first part of exactly two
    // letters, and at least six characters. Many invalid rows break just one of these rules, so a
    // failing row points to the check that changed.
    void testIsValid_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("valid");

        QTest::newRow("three parts") << QStringLiteral("de:08215:1234") << true;
        QTest::newRow("four parts") << QStringLiteral("de:08215:1234:1") << true;
        QTest::newRow("five parts") << QStringLiteral("de:08215:1234:1:2") << true;
        // The shortest accepted form: two letters, two colons and two parts of one character make
        // six.
        QTest::newRow("six characters") << QStringLiteral("de:1:2") << true;
        // The letter rule covers the first part alone. Later parts may hold letters and an
        // underscore, as in "ZH_A".
        QTest::newRow("letters in later parts") << QStringLiteral("ch:23001:ZH_A:B") << true;
        // Letters are judged by Unicode, not just a to z, so this row and the Cyrillic one would
        // fail with an ASCII check.
        QTest::newRow("non-ASCII letters") << QStringLiteral("äö:08215:1234") << true;
        QTest::newRow("cyrillic letters") << QStringLiteral("ру:1:2") << true;

        QTest::newRow("empty") << QString() << false;
        QTest::newRow("five characters") << QStringLiteral("de:12") << false;
        // Has three parts but just five characters. Its first part is also a single letter, so
        // this row breaks two rules at once.
        QTest::newRow("three parts, five characters") << QStringLiteral("d:1:2") << false;
        QTest::newRow("starts with digit") << QStringLiteral("1e:08215:1234") << false;
        QTest::newRow("second is digit") << QStringLiteral("d1:08215:1234") << false;
        QTest::newRow("non-letter symbol") << QStringLiteral("d_:08215:1234") << false;
        QTest::newRow("three letters") << QStringLiteral("deu:08215:1234") << false;
        QTest::newRow("one letter") << QStringLiteral("d:08215:1234") << false;
        // The leading, trailing and doubled colon rows each produce an empty part. In
        // "de:08215::1234" the part count of four would be fine, so counting colons alone is not
        // enough.
        QTest::newRow("leading colon") << QStringLiteral(":de:08215:1234") << false;
        QTest::newRow("ends with colon") << QStringLiteral("de:08215:1234:") << false;
        QTest::newRow("doubled colon") << QStringLiteral("de:08215::1234") << false;
        QTest::newRow("two parts") << QStringLiteral("de:08215") << false;
        // Five colons make six parts, one more than the longest valid form above.
        QTest::newRow("six parts") << QStringLiteral("de:08215:1234:1:2:3") << false;
        QTest::newRow("no colons") << QStringLiteral("de-08215-1234") << false;
    }

    void testIsValid()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, valid);
        QCOMPARE(IfoptUtil::isValid(identifier), valid);
    }

    void testPrefix_data()
    {
        QTest::addColumn<QString>("identifier");
        // The number of leading parts to keep, which is also the number of the colon to cut at:
        // the cut falls just before the n-th colon.
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");

        // Five parts and four colons, which leaves room to cut at several depths and to ask for
        // more than there is.
        const auto quay = QStringLiteral("de:08215:1234:1:2");
        QTest::newRow("one") << quay << 1 << QStringLiteral("de");
        QTest::newRow("stop place") << quay << 3 << QStringLiteral("de:08215:1234");
        QTest::newRow("area") << quay << 4 << QStringLiteral("de:08215:1234:1");
        // There is no fifth colon to cut at, so the identifier comes back whole instead of empty.
        QTest::newRow("more than colons") << quay << 5 << quay;
        // The boundary case: with two colons and n = 2 the second colon exists, so the last part
        // is cut off. With n = 3 in the next row nothing is cut.
        QTest::newRow("exactly as many colons") << QStringLiteral("de:08215:1234") << 2 << QStringLiteral("de:08215");
        QTest::newRow("three parts, n 3") << QStringLiteral("de:08215:1234") << 3 << QStringLiteral("de:08215:1234");
        // QString compares null and empty as equal, so this row doesn't fix which of the two is
        // returned.
        QTest::newRow("zero") << quay << 0 << QString();
        QTest::newRow("empty") << QString() << 3 << QString();
    }

    void testPrefix()
    {
        QFETCH(QString, identifier);
        QFETCH(int, n);
        QFETCH(QString, expected);
        // The result is converted with toString() so that both sides of the comparison are a
        // QString.
        QCOMPARE(IfoptUtil::prefix(identifier, n).toString(), expected);
    }

    void testIsSameStopPlace_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        QTest::addColumn<bool>("same");

        QTest::newRow("different quays") << QStringLiteral("de:08215:1234:1:1") << QStringLiteral("de:08215:1234:2:3")
                                         << true;
        QTest::newRow("stop place and quay")
            << QStringLiteral("de:08215:1234") << QStringLiteral("de:08215:1234:1:1") << true;
        QTest::newRow("equal") << QStringLiteral("de:08215:1234") << QStringLiteral("de:08215:1234") << true;
        // 1234 is a textual prefix of 12345. The row fails if the comparison uses startsWith()
        // without respecting the end of a part.
        QTest::newRow("other stop place")
            << QStringLiteral("de:08215:1234:1:1") << QStringLiteral("de:08215:12345:1:1") << false;
        // Case counts, even in the country-like first part: "DE" and "de" are different.
        QTest::newRow("case differs") << QStringLiteral("DE:08215:1234") << QStringLiteral("de:08215:1234") << false;
    }

    void testIsSameStopPlace()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(bool, same);
        // Checked in both directions, since the answer must not depend on the argument order.
        QCOMPARE(IfoptUtil::isSameStopPlace(lhs, rhs), same);
        QCOMPARE(IfoptUtil::isSameStopPlace(rhs, lhs), same);
    }

    void testMerge_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("expected");

        // The merge keeps what both identifiers agree on. Here that is the first four parts, so
        // the more detailed ":2" at the end is lost. The next row swaps the arguments and expects
        // the same.
        QTest::newRow("four and five parts of one quay")
            << QStringLiteral("de:08215:1234:1") << QStringLiteral("de:08215:1234:1:2")
            << QStringLiteral("de:08215:1234:1");
        QTest::newRow("five and four parts of one quay")
            << QStringLiteral("de:08215:1234:1:2") << QStringLiteral("de:08215:1234:1")
            << QStringLiteral("de:08215:1234:1");
        // The fourth parts, 1 and 2, already differ, so the result falls back to the three parts
        // of the stop place. The equal fifth parts don't matter.
        QTest::newRow("different quays") << QStringLiteral("de:08215:1234:1:1") << QStringLiteral("de:08215:1234:2:1")
                                         << QStringLiteral("de:08215:1234");
        QTest::newRow("quay and stop place") << QStringLiteral("de:08215:1234:1:1") << QStringLiteral("de:08215:1234")
                                             << QStringLiteral("de:08215:1234");
        // a is preferred when the stop places differ.
        QTest::newRow("different stop places")
            << QStringLiteral("de:08215:1234") << QStringLiteral("de:08215:999") << QStringLiteral("de:08215:1234");
        // Equal identifiers keep all five parts; nothing is shortened without a difference.
        QTest::newRow("equal") << QStringLiteral("de:08215:1234:1:1") << QStringLiteral("de:08215:1234:1:1")
                               << QStringLiteral("de:08215:1234:1:1");
        // An empty side carries no information, so the other one wins unchanged from either
        // position.
        QTest::newRow("a empty") << QString() << QStringLiteral("de:08215:1234") << QStringLiteral("de:08215:1234");
        QTest::newRow("b empty") << QStringLiteral("de:08215:1234") << QString() << QStringLiteral("de:08215:1234");
        QTest::newRow("both empty") << QString() << QString() << QString();
    }

    void testMerge()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, expected);
        QCOMPARE(IfoptUtil::merge(a, b), expected);
        // The explicit QStringView arguments select the view overload, which has to agree with the
        // QString one for each row.
        QCOMPARE(IfoptUtil::merge(QStringView(a), QStringView(b)), expected);
    }

    void testIdentifierType() { QCOMPARE(IfoptUtil::identifierType(), QLatin1String("ifopt")); }
};

VELMORA_TEST_MAIN(IfoptUtilTest)

#include "tst_ifoptutil.moc"
