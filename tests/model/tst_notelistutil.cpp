/*
 * Pins down how notes with light markup are cleaned up and how lists of them are combined without
 * repeats. Data functions fill tables of inputs and expected results, and the matching test
 * functions pass one row at a time to a static NoteListUtil function and compare. The number
 * expected from insertPosition() has the meaning insertAt() acts on: skip, replace or append. The
 * merge tables then show those same rules applied across two whole lists.
 */
#include "testmain.h"

#include <notelistutil.h>

using namespace Velmora;

// Qt Test finds the tests as private slots and matches a test to its table purely by name, with
// the suffix _data. Rename both together, or the test runs without its rows.
class NoteListUtilTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testNormalizeNote_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("expected");

        // QString treats null and empty as equal in a comparison, so QString() in the expected
        // column accepts either.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain") << QStringLiteral("Platform change") << QStringLiteral("Platform change");
        QTest::newRow("nbsp") << QStringLiteral("Track&nbsp;5") << QStringLiteral("Track 5");
        // The result must be as if entities became blanks before doubled blanks are collapsed: two
        // entities give two blanks, which give one.
        QTest::newRow("two nbsp") << QStringLiteral("Track&nbsp;&nbsp;5") << QStringLiteral("Track 5");
        QTest::newRow("double blank") << QStringLiteral("Track  5") << QStringLiteral("Track 5");
        // Pairs of blanks are replaced in a single sweep that doesn't revisit its own output.
        // Three blanks are one pair plus one left over, giving two; four are two pairs, also
        // giving two. Collapsing until nothing changes would break both rows.
        QTest::newRow("three blanks, one pass") << QStringLiteral("Track   5") << QStringLiteral("Track  5");
        QTest::newRow("four blanks") << QStringLiteral("Track    5") << QStringLiteral("Track  5");
        QTest::newRow("trimmed") << QStringLiteral("  Delay \n") << QStringLiteral("Delay");

        QTest::newRow("first bare host linked")
            << QStringLiteral("Info: example.com/works and other.example.org/more")
            << QStringLiteral(
                   "Info: <a href=\"https://example.com/works\">example.com/works</a> and other.example.org/more");
        // The full stop that ends the sentence stays outside the link, while the dot inside the
        // host belongs to it.
        QTest::newRow("host without path")
            << QStringLiteral("See bahn.de.") << QStringLiteral("See <a href=\"https://bahn.de\">bahn.de</a>.");
        QTest::newRow("path ends at quote and markup")
            << QStringLiteral("<b>example.com/a?b=1</b>")
            << QStringLiteral("<b><a href=\"https://example.com/a?b=1\">example.com/a?b=1</a></b>");
        QTest::newRow("https kept") << QStringLiteral("https://example.com/x")
                                    << QStringLiteral("<a href=\"https://example.com/x\">https://example.com/x</a>");
        // Just the link target moves to https; the visible text keeps the scheme as it was
        // written.
        QTest::newRow("http link upgraded")
            << QStringLiteral("See http://example.com/x")
            << QStringLiteral("See <a href=\"https://example.com/x\">http://example.com/x</a>");
        // a host name that merely begins with the letters still needs a scheme
        QTest::newRow("host starting with http")
            << QStringLiteral("httpbin.org/get")
            << QStringLiteral("<a href=\"https://httpbin.org/get\">httpbin.org/get</a>");
        // A link already present uses up the one link a note gets, so the bare host after it stays
        // plain text. Its http target is still upgraded.
        QTest::newRow("existing href")
            << QStringLiteral("<a href=\"http://a.example.com/x\">here</a> or b.example.org/y")
            << QStringLiteral("<a href=\"https://a.example.com/x\">here</a> or b.example.org/y");
        QTest::newRow("existing https href") << QStringLiteral("<a href=\"https://a.example.com/x\">here</a>")
                                             << QStringLiteral("<a href=\"https://a.example.com/x\">here</a>");
        QTest::newRow("no host name") << QStringLiteral("Delay of 5 min. Sorry")
                                      << QStringLiteral("Delay of 5 min. Sorry");

        QTest::newRow("span removed") << QStringLiteral("<span class=\"red\">Delay</span> of 5 min")
                                      << QStringLiteral("Delay of 5 min");
        // The blank in front of the attribute has to go with it, or the tag would keep a stray
        // blank.
        QTest::newRow("style removed") << QStringLiteral("<b style=\"color:red\">Note</b>")
                                       << QStringLiteral("<b>Note</b>");
        QTest::newRow("style without markup") << QStringLiteral("x style=\"y\"") << QStringLiteral("x");
        QTest::newRow("span with style") << QStringLiteral("<p style=\"a:b\"><span style=\"c:d\">Text</span></p>")
                                         << QStringLiteral("<p>Text</p>");

        // Dropping the break leaves the paragraph empty, and an empty paragraph is dropped in
        // turn, so breaks have to be handled first.
        QTest::newRow("empty paragraph with break") << QStringLiteral("<p><br/></p>") << QString();
        QTest::newRow("breaks across line feed")
            << QStringLiteral("Line<br/>\n  <br/>Next") << QStringLiteral("Line<br/>Next");
        QTest::newRow("run of breaks") << QStringLiteral("Line<br><br /> <br/>\n\nNext")
                                       << QStringLiteral("Line<br/>Next");
        // A line feed after a break is absorbed and the break comes out in its self-closing form.
        // The lone break in the next row has nothing to merge with and keeps its spelling.
        QTest::newRow("break then line feed") << QStringLiteral("Line<br>\nNext") << QStringLiteral("Line<br/>Next");
        QTest::newRow("single break kept") << QStringLiteral("Line<br>Next") << QStringLiteral("Line<br>Next");
        QTest::newRow("breaks at paragraph ends")
            << QStringLiteral("<p> <br/>Text<br> </p>") << QStringLiteral("<p>Text</p>");
        QTest::newRow("break before paragraph")
            << QStringLiteral("Text<br/><p>More</p>") << QStringLiteral("Text<p>More</p>");
        QTest::newRow("empty paragraph") << QStringLiteral("A<p> </p>B") << QStringLiteral("AB");
    }

    void testNormalizeNote()
    {
        QFETCH(QString, note);
        QFETCH(QString, expected);
        QCOMPARE(NoteListUtil::normalizeNote(note), expected);
    }

    // The position is -1 when the note adds nothing, the index of an existing note that the new
    // one contains and should replace, or the list size when the note is to be appended.
    void testInsertPosition_data()
    {
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("position");

        const QStringList notes {QStringLiteral("Delay"), QStringLiteral("Platform change")};
        QTest::newRow("equal") << notes << QStringLiteral("Delay") << -1;
        QTest::newRow("contained in existing") << notes << QStringLiteral("change") << -1;
        QTest::newRow("extends existing") << notes << QStringLiteral("Platform change to 5") << 1;
        QTest::newRow("unrelated") << notes << QStringLiteral("Bike transport") << 2;
        QTest::newRow("empty note") << notes << QString() << -1;
        QTest::newRow("empty list") << QStringList() << QStringLiteral("Delay") << 0;
        // An empty note is refused even when there is no entry to contain it; otherwise this row
        // would give 0 like the one above.
        QTest::newRow("empty list, empty note") << QStringList() << QString() << -1;
        // The note contains both entries, and the lower index is the one returned.
        QTest::newRow("first related wins") << notes << QStringLiteral("Delay, Platform change") << 0;
    }

    void testInsertPosition()
    {
        QFETCH(QStringList, notes);
        QFETCH(QString, note);
        QFETCH(int, position);
        QCOMPARE(NoteListUtil::insertPosition(notes, note), position);
    }

    // Negative positions leave the list alone, 0 and 1 overwrite an entry of the two-entry list,
    // and anything from 2 up appends. Position 7 adds one entry without padding the gap.
    void testInsertAt_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("negative") << -1 << QStringList {QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("replace first") << 0 << QStringList {QStringLiteral("new"), QStringLiteral("b")};
        QTest::newRow("replace last") << 1 << QStringList {QStringLiteral("a"), QStringLiteral("new")};
        QTest::newRow("append") << 2 << QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("new")};
        QTest::newRow("beyond end") << 7
                                    << QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("new")};
    }

    void testInsertAt()
    {
        QFETCH(int, position);
        QFETCH(QStringList, expected);
        // insertAt() changes the list it is given, so each row starts from a fresh one.
        QStringList notes {QStringLiteral("a"), QStringLiteral("b")};
        NoteListUtil::insertAt(notes, QStringLiteral("new"), position);
        QCOMPARE(notes, expected);
    }

    void testMergeNotes_data()
    {
        QTest::addColumn<QStringList>("lhs");
        QTest::addColumn<QStringList>("rhs");
        QTest::addColumn<QStringList>("expected");

        const auto a = QStringLiteral("Delay");
        const auto aLong = QStringLiteral("Delay of 5 min");
        const auto b = QStringLiteral("Bike transport");
        // With nothing on the left, the right list comes back as it is, repeats included. The row
        // "rhs duplicates dropped" shows the contrast: once the left side has an entry, the second
        // copy is found to be present already.
        QTest::newRow("empty lhs keeps rhs duplicates") << QStringList() << QStringList {b, b} << QStringList {b, b};
        QTest::newRow("empty rhs") << QStringList {a} << QStringList() << QStringList {a};
        QTest::newRow("both empty") << QStringList() << QStringList() << QStringList();
        QTest::newRow("rhs duplicates dropped") << QStringList {a} << QStringList {b, b} << QStringList {a, b};
        // The longer note contains the entry at index 0, so it takes that place and the order of
        // the others is kept.
        QTest::newRow("longer note replaces in place")
            << QStringList {a, b} << QStringList {aLong} << QStringList {aLong, b};
        QTest::newRow("shorter note dropped") << QStringList {aLong} << QStringList {a, b} << QStringList {aLong, b};
        // Merging compares and stores the raw text, so entities survive; normalizing is a separate
        // step.
        QTest::newRow("not normalised") << QStringList {a} << QStringList {QStringLiteral("Bike&nbsp;ok")}
                                        << QStringList {a, QStringLiteral("Bike&nbsp;ok")};
    }

    void testMergeNotes()
    {
        QFETCH(QStringList, lhs);
        QFETCH(QStringList, rhs);
        QFETCH(QStringList, expected);
        QCOMPARE(NoteListUtil::mergeNotes(lhs, rhs), expected);
    }
};

// Because the class with Q_OBJECT is defined in a .cpp file, the .moc include below has to stay,
// and has to come after the class.
VELMORA_TEST_MAIN(NoteListUtilTest)

#include "tst_notelistutil.moc"
