/*
 * Table-driven checks of how LineNameUtil compares line names and transport modes. Qt Test runs a
 * slot once for each row its _data twin adds; the slot fetches the columns by name and compares
 * the function results with them. The object keeps no state, so rows and tests can run in any
 * order. A QFETCH must repeat the name and type given to addColumn, or the test aborts at run
 * time.
 */
#include "testmain.h"

#include <linenameutil.h>

using namespace Velmora;
using namespace Qt::StringLiterals;

class LineNameUtilTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testMatchesLineName_data()
    {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("match");

        // Case, spaces and dashes are ignored before the names are compared as a whole: "s1", "S
        // 1" and "S-1" count as S1 wherever the separator sits. Parentheses are not ignored, so
        // "(S1)" stays a different name on either side.
        QTest::newRow("equal") << u"S1"_s << u"S1"_s << true;
        QTest::newRow("case") << u"S1"_s << u"s1"_s << true;
        QTest::newRow("inner space") << u"S1"_s << u"S 1"_s << true;
        QTest::newRow("leading space") << u"S1"_s << u" S1"_s << true;
        QTest::newRow("trailing space") << u"S1"_s << u"S1 "_s << true;
        QTest::newRow("inner dash") << u"S1"_s << u"S-1"_s << true;
        QTest::newRow("leading dash") << u"S1"_s << u"-S1"_s << true;
        QTest::newRow("trailing dash") << u"S1"_s << u"S1-"_s << true;
        QTest::newRow("parentheses query") << u"S1"_s << u"(S1)"_s << false;
        QTest::newRow("dash in table") << u"S-1"_s << u"S1"_s << true;
        QTest::newRow("parentheses table") << u"(S1)"_s << u"S1"_s << false;
        // Containing the other name is not a match here. S12 against S1 fails in both directions
        // and "Tram M4" fails against M4; prefixes like that are left to isSameLineName.
        QTest::newRow("longer number") << u"S1"_s << u"S12"_s << false;
        QTest::newRow("shorter number") << u"S12"_s << u"S1"_s << false;
        QTest::newRow("product prefix") << u"M4"_s << u"Tram M4"_s << false;
        QTest::newRow("other line") << u"U2"_s << u"U3"_s << false;
        QTest::newRow("non-ASCII case") << u"Ü1"_s << u"ü 1"_s << true;
        // An empty name matches another empty name and nothing else.
        QTest::newRow("empty query") << u"S1"_s << QString() << false;
        QTest::newRow("empty table") << QString() << u"S1"_s << false;
        QTest::newRow("both empty") << QString() << QString() << true;
        QTest::newRow("only punctuation") << u"-"_s << u"-"_s << true;
    }

    void testMatchesLineName()
    {
        QFETCH(QString, tableName);
        QFETCH(QString, query);
        QFETCH(bool, match);
        QCOMPARE(LineNameUtil::matchesLineName(tableName, query), match);
    }

    void testIsSameLineName_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        // The same pair is run with the third argument true (fuzzy) and false (exact). A pair that
        // is the same in exact mode must also be the same in fuzzy mode, as the dash, space and
        // case rows show.
        QTest::addColumn<bool>("fuzzy");
        QTest::addColumn<bool>("exact");

        QTest::newRow("destination suffix") << u"S1"_s << u"S1 Flughafen"_s << true << false;
        QTest::newRow("product prefix") << u"Bus 100"_s << u"100"_s << true << false;
        QTest::newRow("product prefix reversed") << u"100"_s << u"Bus 100"_s << true << false;
        QTest::newRow("inserted word") << u"Tram 4"_s << u"Tram Night 4"_s << true << false;
        QTest::newRow("inserted word reversed") << u"Tram Night 4"_s << u"Tram 4"_s << true << false;
        // Combines both kinds of tolerance: the space in "RE 5" has to be ignored before "RE5" can
        // be seen as the start of "RE5 Express".
        QTest::newRow("space and suffix") << u"RE 5"_s << u"RE5 Express"_s << true << false;
        QTest::newRow("longer number") << u"S1"_s << u"S12"_s << false << false;
        // "Express" ends in the same letter as "Bus", so the common ending of the two names is "s
        // 100", which begins inside a word. The expected result is therefore false, unlike "Tram
        // Night 4", where the common ending is " 4".
        QTest::newRow("suffix not at word start") << u"Bus 100"_s << u"Bus Express 100"_s << false << false;
        // The inserted "N1" contains a digit, which makes it part of a line number rather than a
        // describing word.
        QTest::newRow("inserted digits") << u"Tram 4"_s << u"Tram N1 4"_s << false << false;
        QTest::newRow("dash") << u"S1"_s << u"S-1"_s << true << true;
        QTest::newRow("space") << u"U6"_s << u"U 6"_s << true << true;
        QTest::newRow("case") << u"ice 123"_s << u"ICE 123"_s << true << true;
        QTest::newRow("unrelated") << u"U6"_s << u"S6"_s << false << false;
        // A word character beyond ASCII does not separate the rest from the matched part.
        QTest::newRow("non-ASCII after prefix") << u"S1ä"_s << u"S1"_s << false << false;
        QTest::newRow("non-ASCII before suffix") << u"ä100"_s << u"100"_s << false << false;
    }

    void testIsSameLineName()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(bool, fuzzy);
        QFETCH(bool, exact);
        QCOMPARE(LineNameUtil::isSameLineName(lhs, rhs, true), fuzzy);
        QCOMPARE(LineNameUtil::isSameLineName(lhs, rhs, false), exact);
    }

    void testIsSameExceptInsertedWords_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        QTest::addColumn<bool>("same");

        QTest::newRow("one word") << u"Tram 4"_s << u"Tram Night 4"_s << true;
        QTest::newRow("two words") << u"Tram 4"_s << u"Tram Late Night 4"_s << true;
        // The common ending is "s 7" and not " 7", because both "Bus" and "Express" end in s.
        QTest::newRow("inserted words end like the prefix") << u"Bus 7"_s << u"Bus Night Express 7"_s << false;
        // With equal lengths nothing was inserted; x was replaced by y, which is another name.
        QTest::newRow("equal lengths") << u"A x B"_s << u"A y B"_s << false;
        QTest::newRow("digit inserted") << u"Tram 4"_s << u"Tram 2 4"_s << false;
        QTest::newRow("prefix without space") << u"Tram4"_s << u"TramX4"_s << false;
        QTest::newRow("no common start") << u"X 4"_s << u"Y Night 4"_s << false;
        QTest::newRow("no common end") << u"Tram 4"_s << u"Tram Night 5"_s << false;
        QTest::newRow("prefix only") << u"S1"_s << u"S12"_s << false;
        // Identical names give false because no word was inserted. A caller that wants equality as
        // well has to test for it separately.
        QTest::newRow("identical") << u"Tram 4"_s << u"Tram 4"_s << false;
    }

    void testIsSameExceptInsertedWords()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(bool, same);
        // Where the lengths differ, the rows pass the shorter name first. The opposite order is
        // covered by the reversed rows of testIsSameLineName_data.
        QCOMPARE(LineNameUtil::isSameExceptInsertedWords(lhs, rhs), same);
    }

    void testCompatibleModes_data()
    {
        QTest::addColumn<Line::Mode>("lhs");
        QTest::addColumn<Line::Mode>("rhs");
        QTest::addColumn<bool>("compatible");
        QTest::addColumn<bool>("urban");

        // Train is the general mode and goes with the more specific rail modes in either order.
        QTest::newRow("train/rapid transit") << Line::Train << Line::RapidTransit << true << true;
        QTest::newRow("rapid transit/train") << Line::RapidTransit << Line::Train << true << true;
        QTest::newRow("train/local") << Line::Train << Line::LocalTrain << true << true;
        QTest::newRow("long distance/train") << Line::LongDistanceTrain << Line::Train << true << true;
        QTest::newRow("train/metro") << Line::Train << Line::Metro << false << false;
        // Both modes are compatible with Train but not with each other. The relation is not
        // transitive, so it cannot be used to sort lines into groups.
        QTest::newRow("local/long distance") << Line::LocalTrain << Line::LongDistanceTrain << false << false;
        // Unknown is compatible with a known mode on either side, since missing information is no
        // contradiction.
        QTest::newRow("unknown/bus") << Line::Unknown << Line::Bus << true << true;
        QTest::newRow("air/unknown") << Line::Air << Line::Unknown << true << true;
        QTest::newRow("equal") << Line::Ferry << Line::Ferry << true << true;
        // The urban variant additionally accepts tramway with metro and with rapid transit. It
        // does not extend to buses.
        QTest::newRow("metro/tramway") << Line::Metro << Line::Tramway << false << true;
        QTest::newRow("tramway/rapid transit") << Line::Tramway << Line::RapidTransit << false << true;
        QTest::newRow("tramway/bus") << Line::Tramway << Line::Bus << false << false;
        QTest::newRow("bus/coach") << Line::Bus << Line::Coach << false << false;
    }

    void testCompatibleModes()
    {
        QFETCH(Line::Mode, lhs);
        QFETCH(Line::Mode, rhs);
        QFETCH(bool, compatible);
        QFETCH(bool, urban);
        QCOMPARE(LineNameUtil::isCompatibleMode(lhs, rhs), compatible);
        QCOMPARE(LineNameUtil::isCompatibleUrbanMode(lhs, rhs), urban);
    }

    void testIsMixedAlphanumeric_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("mixed");

        QTest::newRow("S1") << u"S1"_s << true;
        QTest::newRow("M4") << u"M4"_s << true;
        QTest::newRow("U") << u"U"_s << false;
        QTest::newRow("100") << u"100"_s << false;
        QTest::newRow("Bus") << u"Bus"_s << false;
        // One letter and one digit anywhere in the name are enough; the space between them does
        // not matter.
        QTest::newRow("Bus 100") << u"Bus 100"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("non-ASCII letter") << u"Ä1"_s << true;
        // U+0661 is a decimal digit outside ASCII, so a check for '0' to '9' alone would fail this
        // row.
        QTest::newRow("Arabic-Indic digit") << u"S\u0661"_s << true;
    }

    void testIsMixedAlphanumeric()
    {
        QFETCH(QString, name);
        QFETCH(bool, mixed);
        QCOMPARE(LineNameUtil::isMixedAlphanumeric(name), mixed);
    }
};

VELMORA_TEST_MAIN(LineNameUtilTest)

#include "tst_linenameutil.moc"
