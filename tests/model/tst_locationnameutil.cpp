/*
 * Pins down when two station names count as the same place, and what the string helpers behind
 * that decision return. The expected results describe a cascade: a case-insensitive prefix test,
 * then comparison of normalised token lists, then of lists with diacritics stripped, then of
 * transliterated lists. A pair expected to differ must therefore fail at each stage. The helpers
 * are also tested alone, partly with hand-picked rows and partly by sweeping the 16-bit code units
 * against Qt's own Unicode data.
 */
#include "testmain.h"

#include <location.h>
#include <locationnameutil.h>

#include <QChar>

using namespace Velmora;

// Qt Test runs the private slots as test cases; a slot with the suffix _data fills the table for
// the slot of the same name, which then runs once per row.
class LocationNameUtilTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testIsSameName_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        QTest::addColumn<bool>("same");

        // prefix test, ignoring case
        QTest::newRow("prefix ignoring case") << QStringLiteral("Berlin Hbf") << QStringLiteral("BERLIN") << true;
        // The prefix test looks at raw characters and needs no word boundary, so the shorter name
        // matches any longer one that begins with it.
        QTest::newRow("S1 starts S12") << QStringLiteral("S1") << QStringLiteral("S12") << true;
        // An empty string is a prefix of every string, so a missing name never rules out a match.
        QTest::newRow("empty matches anything") << QStringLiteral("") << QStringLiteral("Hamburg") << true;
        QTest::newRow("null matches anything") << QString() << QStringLiteral("Hamburg") << true;
        QTest::newRow("null and empty") << QString() << QStringLiteral("") << true;

        // token table
        QTest::newRow("hbf expands") << QStringLiteral("Hauptbahnhof") << QStringLiteral("Hbf") << true;
        // Both sides reduce to frankfurt, hauptbahnhof, main: the brackets only separate, Hbf is
        // expanded, and sorting removes the influence of word order.
        QTest::newRow("separators and order")
            << QStringLiteral("Frankfurt (Main) Hbf") << QStringLiteral("Frankfurt Main Hauptbahnhof") << true;
        QTest::newRow("gare de dropped") << QStringLiteral("Gare de Lyon") << QStringLiteral("Lyon") << true;
        QTest::newRow("st expands") << QStringLiteral("St. Gallen") << QStringLiteral("Saint Gallen") << true;
        QTest::newRow("flughafen") << QStringLiteral("Airport") << QStringLiteral("Flughafen") << true;
        QTest::newRow("centraal and cs") << QStringLiteral("Amsterdam Centraal") << QStringLiteral("Amsterdam CS")
                                         << true;
        QTest::newRow("str expands") << QStringLiteral("Haupt Str") << QStringLiteral("Haupt Strasse") << true;
        // The dot is a separator, which leaves the token "hauptstr". The table replaces whole
        // tokens only, so it stays unequal to "hauptstrasse", and the dot also defeats the prefix
        // test.
        QTest::newRow("str only as its own token")
            << QStringLiteral("Hauptstr.") << QStringLiteral("Hauptstrasse") << false;
        QTest::newRow("rer dropped") << QStringLiteral("RER Châtelet") << QStringLiteral("Chatelet") << true;
        // Both words are dropped, and two empty token lists compare as equal.
        QTest::newRow("no tokens at all") << QStringLiteral("Gare") << QStringLiteral("Bahnhof") << true;
        // "A" and "B" are dropped for being one unit long and Bahnhof by the table, so both lists
        // end up empty. Names that differ only in a single character are thus treated as the same.
        QTest::newRow("single characters removed")
            << QStringLiteral("Bahnhof A") << QStringLiteral("Bahnhof B") << true;
        QTest::newRow("order does not matter")
            << QStringLiteral("Hbf München") << QStringLiteral("München Hbf") << true;
        QTest::newRow("duplicates removed")
            << QStringLiteral("Bonn Hbf Hauptbahnhof") << QStringLiteral("Hbf Bonn") << true;
        QTest::newRow("hyphen separates")
            << QStringLiteral("Lyon Part-Dieu") << QStringLiteral("Lyon Part Dieu") << true;
        // The left side stays one token, "berlin:zoo", while the right side has two.
        QTest::newRow("colon does not separate")
            << QStringLiteral("Berlin:Zoo") << QStringLiteral("Zoo Berlin") << false;

        // pass 1: diacritics
        QTest::newRow("diacritics pass 1") << QStringLiteral("Zürich HB") << QStringLiteral("Zurich HB") << true;
        QTest::newRow("accents") << QStringLiteral("Genève Cornavin") << QStringLiteral("Cornavin Geneve") << true;
        // Tokenizing gives fontaine, évry on the left, since é (U+00E9) sorts after f, but evry,
        // fontaine on the right. Once é has become e the left list is out of order, so it must be
        // sorted again before comparing.
        QTest::newRow("pass 1 sorts again")
            << QStringLiteral("Évry Fontaine") << QStringLiteral("Evry Fontaine") << true;
        // The tokens zurich and zürich differ until the umlaut is stripped, so duplicates have to
        // be removed again after this pass.
        QTest::newRow("pass 1 removes duplicates")
            << QStringLiteral("Zürich Zurich") << QStringLiteral("Zurich") << true;
        // ø has no canonical decomposition, so pass 1 keeps it, and pass 2 produces "oerestad",
        // which is still not "orestad".
        QTest::newRow("oslash is no diacritic") << QStringLiteral("Ørestad") << QStringLiteral("Orestad") << false;

        // pass 2: transliteration
        QTest::newRow("transliteration pass 2")
            << QStringLiteral("München Hbf") << QStringLiteral("Muenchen Hauptbahnhof") << true;
        // Pass 2 has to start from tokens that still carry their umlauts; applied to the output of
        // pass 1 it would see "bohm" and could never reach "boehm".
        QTest::newRow("single umlaut word") << QStringLiteral("Böhm") << QStringLiteral("Boehm") << true;
        // The left list is bz, böhm because z (U+007A) sorts before ö (U+00F6), and it becomes bz,
        // boehm. The right list is boehm, bz, so a comparison by position fails even though the
        // tokens are the same.
        QTest::newRow("pass 2 does not sort again") << QStringLiteral("Böhm Bz") << QStringLiteral("Boehm Bz") << false;
        QTest::newRow("oslash transliterated") << QStringLiteral("Ørestad") << QStringLiteral("Oerestad") << true;
        QTest::newRow("sharp s") << QStringLiteral("Lange Straße") << QStringLiteral("Lange Strasse") << true;
        QTest::newRow("umlaut and accent")
            << QStringLiteral("Köln Messe/Deutz") << QStringLiteral("Koeln Messe Deutz") << true;

        // different places
        QTest::newRow("different cities") << QStringLiteral("Berlin Hbf") << QStringLiteral("Hamburg Hbf") << false;
        // Bahnhof is dropped only as a token of its own, so "westbahnhof" survives and differs
        // from "west".
        QTest::newRow("extra token") << QStringLiteral("Westbahnhof Wien") << QStringLiteral("West Wien") << false;
        // Sharing a token is not enough: the lists are lyon and lyon, perrache.
        QTest::newRow("different token count")
            << QStringLiteral("Gare de Lyon") << QStringLiteral("Lyon Perrache") << false;
    }

    void testIsSameName()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(bool, same);
        // Checking both argument orders keeps the relation symmetric, which matters for the prefix
        // test because either name may be the shorter one. The last check holds the two entry
        // points to the same answer.
        QCOMPARE(Location::isSameName(lhs, rhs), same);
        QCOMPARE(Location::isSameName(rhs, lhs), same);
        QCOMPARE(LocationNameUtil::isSameName(lhs, rhs), same);
    }

    void testTokenize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("tokens");

        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("separators only") << QStringLiteral(" ()-/.[],*+") << QStringList();
        // The pieces are two letters long because single characters would be dropped, and they are
        // already in sorted order, so the expected list mirrors the input.
        QTest::newRow("every separator") << QStringLiteral("aa bb(cc)dd*ee+ff,gg-hh.ii/jj[kk]ll")
                                         << QStringList(
                                                {QStringLiteral("aa"), QStringLiteral("bb"), QStringLiteral("cc"),
                                                 QStringLiteral("dd"), QStringLiteral("ee"), QStringLiteral("ff"),
                                                 QStringLiteral("gg"), QStringLiteral("hh"), QStringLiteral("ii"),
                                                 QStringLiteral("jj"), QStringLiteral("kk"), QStringLiteral("ll")});
        QTest::newRow("no other separators")
            << QStringLiteral("aa:bb;cc\tdd_ee&ff") << QStringList({QStringLiteral("aa:bb;cc\tdd_ee&ff")});
        QTest::newRow("expanded and sorted")
            << QStringLiteral("Frankfurt (Main) Hbf")
            << QStringList({QStringLiteral("frankfurt"), QStringLiteral("hauptbahnhof"), QStringLiteral("main")});
        QTest::newRow("dropped tokens") << QStringLiteral("Gare de Bahnhof Bhf RER") << QStringList();
        QTest::newRow("single characters") << QStringLiteral("S U 1 Bahnhof A") << QStringList();
        QTest::newRow("case folded") << QStringLiteral("MÜNCHEN") << QStringList({QStringLiteral("münchen")});
        // Order follows code unit values, not a locale's collation, which would usually put Böhm
        // first.
        QTest::newRow("sorted by code unit")
            << QStringLiteral("Böhm Bz") << QStringList({QStringLiteral("bz"), QStringLiteral("böhm")});
        QTest::newRow("duplicates after folding")
            << QStringLiteral("Hbf HAUPTBAHNHOF hauptbahnhof") << QStringList({QStringLiteral("hauptbahnhof")});
        // Centraal and CS both become "central", so five words yield four tokens.
        QTest::newRow("replacements") << QStringLiteral("Centraal CS Flughafen St Str")
                                      << QStringList({QStringLiteral("airport"), QStringLiteral("central"),
                                                      QStringLiteral("saint"), QStringLiteral("strasse")});
        QTest::newRow("table keys match whole tokens only")
            << QStringLiteral("Hbfx Sta Stra")
            << QStringList({QStringLiteral("hbfx"), QStringLiteral("sta"), QStringLiteral("stra")});
        // one character outside the BMP is two UTF-16 units and stays
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x9A\x86")
                                        << QStringList({QString::fromUtf8("\xF0\x9F\x9A\x86")});
    }

    void testTokenize()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, tokens);
        QCOMPARE(LocationNameUtil::tokenize(name), tokens);
    }

    // Case folding of every BMP unit against Qt's own, which the Latin-1 shortcut must reproduce.
    void testTokenizeFoldsLikeQt()
    {
        int mismatches = 0;
        // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop; a
        // char16_t would wrap to 0.
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            const QChar ch {char16_t(c)};
            // A surrogate half is not a character by itself, and separators would leave no token.
            // The range from ( to / covers eight of the separators; the space and square brackets
            // are listed singly.
            if (ch.isSurrogate() || c == u' ' || (c >= u'(' && c <= u'/') || c == u'[' || c == u']') {
                continue;
            }
            // Doubled because a token of one unit would be dropped.
            const QString part(2, ch);
            const auto tokens = LocationNameUtil::tokenize(part);
            if (tokens != QStringList({part.toCaseFolded()})) {
                // Reports the first nine mismatches only, while the count keeps running.
                if (++mismatches < 10) {
                    qWarning() << "mismatch at" << Qt::hex << uint(c) << tokens;
                }
            }
        }
        // QCOMPARE returns from the function when it fails, so the total is compared once after
        // the loop instead of stopping at the first bad unit.
        QCOMPARE(mismatches, 0);
        // mixed Latin-1 and other scripts take Qt's path as a whole
        QCOMPARE(LocationNameUtil::tokenize(QStringLiteral("ÀΣΑ ÉCOLE")),
                 QStringList({QStringLiteral("àσα"), QStringLiteral("école")}));
    }

    void testStripDiacritics_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << QStringLiteral("berlin") << QStringLiteral("berlin");
        QTest::newRow("acute") << QStringLiteral("genève") << QStringLiteral("geneve");
        QTest::newRow("umlaut") << QStringLiteral("zürich") << QStringLiteral("zurich");
        QTest::newRow("caron") << QStringLiteral("plzeň") << QStringLiteral("plzen");
        // Neither letter has a canonical decomposition; replacing them is left to transliterate().
        QTest::newRow("oslash and sharp s stay") << QStringLiteral("øß") << QStringLiteral("øß");
        QTest::newRow("cyrillic short i") << QStringLiteral("й") << QStringLiteral("и");
        // only the first unit of a one-level decomposition: U+1EA6 is U+00C2 U+0300
        QTest::newRow("first unit only") << QStringLiteral("\u1EA6") << QStringLiteral("\u00C2");
        // A syllable shrinks to its leading consonant, so syllables that share that consonant
        // become indistinguishable.
        QTest::newRow("hangul syllable") << QStringLiteral("\uD55C") << QStringLiteral("\u1112");
        QTest::newRow("empty") << QString() << QString();
    }

    void testStripDiacritics()
    {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(LocationNameUtil::stripDiacritics(token), expected);
    }

    // Every BMP unit against Qt's own decomposition data, which the lookup tables are built from.
    void testStripDiacriticsMatchesUnicodeData()
    {
        int mismatches = 0;
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            const QChar ch {char16_t(c)};
            // Only canonical decompositions count; a compatibility one, such as that of the
            // ligature U+FB01, must leave the unit unchanged. Surrogates are not skipped here, as
            // they have no decomposition and must come back as they are.
            const char16_t expected =
                QChar::decompositionTag(c) == QChar::Canonical ? QChar::decomposition(c).at(0).unicode() : char16_t(c);
            const auto stripped = LocationNameUtil::stripDiacritics(QString(ch));
            // One unit in must give exactly one unit out, so stripping never changes a token's
            // length.
            if (stripped.size() != 1 || stripped.at(0).unicode() != expected) {
                if (++mismatches < 10) {
                    qWarning() << "mismatch at" << Qt::hex << uint(c);
                }
            }
        }
        QCOMPARE(mismatches, 0);
    }

    void testStripDiacriticsSharesUnchanged()
    {
        // Equal data pointers show that an unchanged token is returned as a shared copy without a
        // new allocation, which comparing the text would not reveal.
        const QString token = QStringLiteral("hamburg").repeated(2);
        QCOMPARE(LocationNameUtil::stripDiacritics(token).constData(), token.constData());
    }

    void testTransliterate_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");

        // Each of the five letters becomes two, and both ö and ø map to oe.
        QTest::newRow("table") << QStringLiteral("ßäöøü") << QStringLiteral("ssaeoeoeue");
        QTest::newRow("münchen") << QStringLiteral("münchen") << QStringLiteral("muenchen");
        QTest::newRow("others stripped") << QStringLiteral("genève") << QStringLiteral("geneve");
        // Ä falls through to plain stripping and gives A, not Ae, so tokens must be case folded
        // first, as tokenize() does.
        QTest::newRow("upper case is not in the table") << QStringLiteral("Ä") << QStringLiteral("A");
        QTest::newRow("ae ligature stays") << QStringLiteral("æ") << QStringLiteral("æ");
        QTest::newRow("empty") << QString() << QString();
    }

    void testTransliterate()
    {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(LocationNameUtil::transliterate(token), expected);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file; without it
// the class's meta-object code would be missing at link time.
VELMORA_TEST_MAIN(LocationNameUtilTest)

#include "tst_locationnameutil.moc"
