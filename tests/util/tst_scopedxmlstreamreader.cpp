/*
 * Exercises ScopedXmlStreamReader, which confines reading to one element of a QXmlStreamReader
 * that parent and sub-scopes share. Moving one scope thus moves the others: a parent reads on
 * after its sub-scope has ended, and leaving a sub-scope brings the reader to the end tag of that
 * scope's element. walk() and walkDocument() turn a document into a string such as "r[a=1,b[c=2]]"
 * for the table-driven tests, while the others step through small documents by hand. Parse errors
 * are asked from the underlying reader.
 */
#include "testmain.h"

#include <scopedxmlstreamreader.h>

using namespace Velmora;

/* Walks a scope the way the backend parsers do and writes down what it met. The attribute "m" of an element
 * chooses how it is read:
 *   text      name=text, with readElementText
 *   owntext   name:text, readElementText in a sub-scope of the element itself
 *   skip      name!, the content is left to readNextSibling to skip
 *   first     name[...], only the first child is walked, the sub-scope is left in the middle of the element
 *   enter     name[a,b,...], readNextElement down to the first leaf, the sub-scope is left on that start tag
 *   grandtext name[child=text], the first child's text read in a sub-scope, which is then left
 *   (none)    name[...], the children walked recursively in a sub-scope
 */
static void walk(ScopedXmlStreamReader &r, QString &out, bool onlyFirst = false)
{
    bool first = true;
    // Each pass begins on the start tag of the next element at this level, wherever the branches
    // below left the reader.
    while (r.readNextSibling()) {
        if (!first) {
            out += QLatin1Char(',');
        }
        first = false;
        out += r.name();

        const auto mode = r.attributes().value(QLatin1String("m"));
        if (mode == QLatin1String("text")) {
            out += QLatin1Char('=') + r.readElementText();
        } else if (mode == QLatin1String("owntext")) {
            // The sub-scope ends at the same end tag that readElementText stops on, so leaving it
            // must not move the reader further, or the next sibling would be lost.
            auto sub = r.subReader();
            out += QLatin1Char(':') + sub.readElementText();
        } else if (mode == QLatin1String("skip")) {
            out += QLatin1Char('!');
        } else if (mode == QLatin1String("enter")) {
            auto sub = r.subReader();
            out += QLatin1Char('[');
            QString path;
            // readNextElement goes in document order, down and back up, so the loop may stop
            // several levels deep. Without a "leaf" attribute it runs until the sub-scope is used
            // up.
            while (sub.readNextElement()) {
                path += (path.isEmpty() ? QString() : QStringLiteral(",")) + sub.name();
                if (sub.attributes().hasAttribute(QLatin1String("leaf"))) {
                    break;
                }
            }
            out += path + QLatin1Char(']');
        } else if (mode == QLatin1String("grandtext")) {
            auto sub = r.subReader();
            out += QLatin1Char('[');
            if (sub.readNextSibling()) {
                // The name is a view into the reader: take it before reading on.
                out += sub.name().toString() + QLatin1Char('=') + sub.readElementText();
            }
            out += QLatin1Char(']');
        } else {
            // The recursion works on the sub-scope, so its loop ends at this element's end tag.
            // For an element b with a text child c it adds "[c=2]" after the "b".
            auto sub = r.subReader();
            out += QLatin1Char('[');
            walk(sub, out, mode == QLatin1String("first"));
            out += QLatin1Char(']');
        }

        // Returns with later siblings unread; the caller's sub-scope then has to skip them when it
        // is destroyed.
        if (onlyFirst) {
            return;
        }
    }
}

// Returns the walk of the whole document, with a "more" mark added if the scope still yields an
// element after reporting its end. hasError may be null; otherwise it receives the error state of
// the underlying reader.
static QString walkDocument(const QByteArray &document, bool *hasError = nullptr)
{
    QXmlStreamReader reader(document);
    QString out;
    {
        ScopedXmlStreamReader r(reader);
        walk(r, out);
        // Nothing more once the end was reached.
        if (r.readNextSibling() || r.readNextElement()) {
            out += QStringLiteral("<more>");
        }
    }
    if (hasError) {
        *hasError = reader.hasError();
    }
    return out;
}

// Qt Test runs each private slot as a test and calls it once per row of the slot that has the same
// name plus "_data".
class ScopedXmlStreamReaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testWalk_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");

        QTest::newRow("flat and nested")
            << QByteArray(R"(<r><a m="text">1</a><b><c m="text">2</c><d m="text">3</d></b><e m="text">4</e></r>)")
            << QStringLiteral("r[a=1,b[c=2,d=3],e=4]");
        QTest::newRow("deep nesting") << QByteArray(
                                             R"(<r><a><b><c><d m="text">4</d></c></b><e m="text">5</e></a><f/></r>)")
                                      << QStringLiteral("r[a[b[c[d=4]],e=5],f[]]");
        // Three elements inside a stay unread. readNextSibling has to step over them and yield b,
        // not x.
        QTest::newRow("sibling skips content")
            << QByteArray(R"(<r><a m="skip"><x><y>t</y></x><z/></a><b m="text">2</b><c m="skip"/></r>)")
            << QStringLiteral("r[a!,b=2,c!]");
        QTest::newRow("empty elements") << QByteArray(R"(<r><a/><b></b><c m="text"/></r>)")
                                        << QStringLiteral("r[a[],b[],c=]");
        QTest::newRow("own text in sub-scope")
            << QByteArray(R"(<r><a m="owntext">1</a><b m="text">2</b></r>)") << QStringLiteral("r[a:1,b=2]");
        QTest::newRow("grandchild text, more grandchildren")
            << QByteArray(R"(<r><a m="text">1</a><b m="grandtext"><g>x</g><h>y</h></b><c m="text">3</c></r>)")
            << QStringLiteral("r[a=1,b[g=x],c=3]");
        // After the text the reader is on the end tag of g, with just the end of b left. Leaving
        // must stop there; skipping one element more would swallow c.
        QTest::newRow("grandchild text, last grandchild")
            << QByteArray(R"(<r><b m="grandtext"><g>x</g></b><c m="text">3</c><d m="text">4</d></r>)")
            << QStringLiteral("r[b[g=x],c=3,d=4]");
        QTest::newRow("grandchild text, nested deeper")
            << QByteArray(R"(<r><a><b m="grandtext"><g>x</g><h/></b></a><c m="text">3</c></r>)")
            << QStringLiteral("r[a[b[g=x]],c=3]");
        QTest::newRow("left after the first child")
            << QByteArray(R"(<r><a m="first"><x m="text">1</x><y><z/></y></a><b m="text">2</b></r>)")
            << QStringLiteral("r[a[x=1],b=2]");
        // Two scopes are abandoned in turn, that of x with q unread and then that of a with y
        // unread. Each closes just its own element, so b is still found.
        QTest::newRow("left inside a nested first child")
            << QByteArray(R"(<r><a m="first"><x m="first"><p m="text">1</p><q/></x><y/></a><b m="text">2</b></r>)")
            << QStringLiteral("r[a[x[p=1]],b=2]");
        // The sub-scope is left on the start tag of z, so w, the ends of z, y and x, and then v
        // lie between it and the end of a.
        QTest::newRow("left on a deep start tag")
            << QByteArray(R"(<r><a m="enter"><x><y><z leaf="1"><w/></z></y></x><v/></a><b m="text">2</b></r>)")
            << QStringLiteral("r[a[x,y,z],b=2]");
        QTest::newRow("readNextElement covers the whole sub-scope")
            << QByteArray(R"(<r><a m="enter"><x><y/></x><z/></a><b m="text">2</b></r>)")
            << QStringLiteral("r[a[x,y,z],b=2]");
        // The declaration, comments, processing instruction, white space and loose text such as
        // "tail" yield no element. A CDATA section counts as text, so a gives "x<y".
        QTest::newRow("other tokens")
            << QByteArray("<?xml version=\"1.0\"?>\n<!-- c -->\n<r>\n  <a m=\"text\"><![CDATA[x<y]]></a>\n"
                          "  <?pi data?>\n  <b><!-- c --><c m=\"text\">2</c>tail</b>\n</r>\n<!-- end -->\n")
            << QStringLiteral("r[a=x<y,b[c=2]]");
    }
    void testWalk()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);

        // Starts out true, so the check below fails unless walkDocument writes the flag.
        bool hasError = true;
        QCOMPARE(walkDocument(document, &hasError), expected);
        QVERIFY(!hasError);
    }

    void testReadNextElement()
    {
        QXmlStreamReader reader(QByteArray(R"(<r><a><b><c/></b></a>text<d>t</d></r>)"));
        ScopedXmlStreamReader r(reader);
        QStringList names;
        // Depth plays no part in this order: d follows c although it is two levels higher.
        while (r.readNextElement()) {
            names.push_back(r.name().toString());
        }
        QCOMPARE(names,
                 QStringList({QStringLiteral("r"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                              QStringLiteral("d")}));
        QVERIFY(!r.readNextElement());
        QVERIFY(!r.readNextSibling());
        QVERIFY(!reader.hasError());
    }

    void testSubScopeBoundary()
    {
        QXmlStreamReader reader(QByteArray(R"(<r><a><x><y/></x></a><b/></r>)"));
        ScopedXmlStreamReader r(reader);
        QVERIFY(r.readNextElement());
        QVERIFY(r.readNextElement());
        QVERIFY(r.isElement("a"));
        {
            auto sub = r.subReader();
            QVERIFY(sub.readNextElement());
            QVERIFY(sub.isElement("x"));
            QVERIFY(sub.readNextElement());
            QVERIFY(sub.isElement("y"));
            // The scope ends with a: b belongs to the parent.
            QVERIFY(!sub.readNextElement());
            // Asked again, the scope has to stay on the end tag of a; a call that read on would
            // hand out b.
            QVERIFY(!sub.readNextElement());
            QVERIFY(!sub.readNextSibling());
        }
        QVERIFY(r.readNextElement());
        QVERIFY(r.isElement("b"));
        QVERIFY(!r.readNextElement());
    }

    void testUntouchedSubScope_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("bySibling");
        QTest::newRow("children, readNextElement") << QByteArray("<r><a><x><y/></x></a><b/></r>") << false;
        QTest::newRow("children, readNextSibling") << QByteArray("<r><a><x><y/></x></a><b/></r>") << true;
        QTest::newRow("empty element") << QByteArray("<r><a/><b/></r>") << false;
        QTest::newRow("text") << QByteArray("<r><a>t</a><b/></r>") << false;
    }

    void testUntouchedSubScope()
    {
        // Found by fuzzing: a scope left without reading kept the reader on its start tag, so a parent
        // reading on by readNextElement walked into the element's content.
        QFETCH(QByteArray, xml);
        QFETCH(bool, bySibling);
        QXmlStreamReader reader(xml);
        ScopedXmlStreamReader r(reader);
        QVERIFY(r.readNextElement());
        QVERIFY(r.readNextElement());
        QVERIFY(r.isElement("a"));
        {
            // Created and destroyed at once: the destructor alone has to take the reader from the
            // start tag of a to its end tag.
            auto sub = r.subReader();
        }
        QVERIFY(reader.isEndElement());
        QCOMPARE(reader.name(), QLatin1String("a"));
        QVERIFY(bySibling ? r.readNextSibling() : r.readNextElement());
        QVERIFY(r.isElement("b"));
        QVERIFY(!r.readNextElement());
        QVERIFY(!reader.hasError());
    }

    void testLevelEndInsideScope_data()
    {
        QTest::addColumn<bool>("readOn");
        QTest::newRow("scope left at the end of a level") << false;
        QTest::newRow("reading on at the enclosing level") << true;
    }

    void testLevelEndInsideScope()
    {
        // Found by fuzzing: readNextSibling() ending at the end of an inner element counted that end tag
        // twice, so reading on lost the scope's further children and leaving the scope let the parent read
        // them as its own.
        QFETCH(bool, readOn);
        QXmlStreamReader reader(QByteArray("<r><x><c><n/></c><d/></x><after/></r>"));
        ScopedXmlStreamReader r(reader);
        QVERIFY(r.readNextElement());
        QVERIFY(r.readNextElement());
        QVERIFY(r.isElement("x"));
        {
            auto sub = r.subReader();
            QVERIFY(sub.readNextElement());
            QVERIFY(sub.isElement("c"));
            QVERIFY(sub.readNextElement());
            QVERIFY(sub.isElement("n"));
            // n has no sibling, so the reader stops on the end tag of c, still one level inside
            // the scope of x.
            QVERIFY(!sub.readNextSibling());
            if (readOn) {
                // The next call goes on one level up, among the siblings of c, and finds d.
                QVERIFY(sub.readNextSibling());
                QVERIFY(sub.isElement("d"));
                QVERIFY(!sub.readNextSibling());
                QVERIFY(!sub.readNextElement());
            }
        }
        // With readOn false the destructor has to pass over d; with true the end tag of x was
        // reached already and nothing is left to skip.
        QVERIFY(reader.isEndElement());
        QCOMPARE(reader.name(), QLatin1String("x"));
        QVERIFY(r.readNextElement());
        QVERIFY(r.isElement("after"));
        QVERIFY(!r.readNextElement());
        QVERIFY(!reader.hasError());
    }

    void testNoEscapeAfterOwnText()
    {
        // After the scope's own text the reader is on its end tag: nothing further belongs to the scope.
        QXmlStreamReader reader(QByteArray(R"(<r><a>1</a><b>2</b><c/></r>)"));
        ScopedXmlStreamReader r(reader);
        QVERIFY(r.readNextElement());
        QVERIFY(r.readNextElement());
        {
            auto sub = r.subReader();
            QCOMPARE(sub.readElementText(), QStringLiteral("1"));
            // The repetition matters: a call that moved past the end tag would take b, and the
            // parent would then start at c.
            QVERIFY(!sub.readNextSibling());
            QVERIFY(!sub.readNextSibling());
            QVERIFY(!sub.readNextElement());
        }
        QVERIFY(r.readNextSibling());
        QVERIFY(r.isElement("b"));
        QVERIFY(r.readNextSibling());
        QVERIFY(r.isElement("c"));
        QVERIFY(!r.readNextSibling());
    }

    void testReadElementTextThenLeave()
    {
        QXmlStreamReader reader(QByteArray(
            R"(<doc><list><item>1</item><group><name>g</name><extra>e</extra></group><item>2</item></list></doc>)"));
        ScopedXmlStreamReader doc(reader);
        QVERIFY(doc.readNextElement());
        QVERIFY(doc.isElement("doc"));
        // list and items stay open until the function returns and are destroyed in reverse order,
        // the inner scope before the outer one, as their nesting requires.
        auto list = doc.subReader();
        QVERIFY(list.readNextSibling());
        QVERIFY(list.isElement("list"));

        auto items = list.subReader();
        QStringList seen;
        while (items.readNextSibling()) {
            if (items.isElement("group")) {
                // This scope is left after the name, with extra unread. Its destruction at the
                // closing brace brings the reader to the group's end tag, so the loop goes on with
                // the second item and not with extra.
                auto group = items.subReader();
                QVERIFY(group.readNextSibling());
                QVERIFY(group.isElement("name"));
                seen.push_back(QLatin1String("group:") + group.readElementText());
            } else {
                seen.push_back(items.name().toString() + QLatin1Char(':') + items.readElementText());
            }
        }
        QCOMPARE(seen, QStringList({QStringLiteral("item:1"), QStringLiteral("group:g"), QStringLiteral("item:2")}));
        QVERIFY(!reader.hasError());
    }

    void testReadElementTextThenLeaveReadNextElement()
    {
        // The same shape with the parent reading on by readNextElement: depth must stay in step.
        QXmlStreamReader reader(QByteArray(R"(<r><p><g>x</g><h/></p><q/></r><!-- after -->)"));
        ScopedXmlStreamReader r(reader);
        QVERIFY(r.readNextElement());
        QVERIFY(r.readNextElement());
        QVERIFY(r.isElement("p"));
        {
            auto sub = r.subReader();
            QVERIFY(sub.readNextElement());
            // Leaves the reader on the end tag of g; h is still unread and is for the destructor
            // to skip.
            QCOMPARE(sub.readElementText(), QStringLiteral("x"));
        }
        QVERIFY(reader.isEndElement());
        QCOMPARE(reader.name(), QLatin1String("p"));
        QVERIFY(r.readNextElement());
        QVERIFY(r.isElement("q"));
        // Reads beyond q to the end. The comment after the root must neither pass for an element
        // nor cause an error.
        QVERIFY(!r.readNextElement());
        QVERIFY(!reader.hasError());
    }

    void testMovedSubReader()
    {
        QXmlStreamReader reader(QByteArray(R"(<r><a><x>1</x><y>2</y></a><b/></r>)"));
        ScopedXmlStreamReader r(reader);
        QVERIFY(r.readNextElement());
        QVERIFY(r.readNextElement());
        {
            auto sub = r.subReader();
            QVERIFY(sub.readNextSibling());
            // The move hands over the scope together with its place on x. Both objects are
            // destroyed at the brace, moved first: it takes the reader from y to the end tag of a.
            // The emptied sub must then leave the reader alone, or b could be passed over.
            ScopedXmlStreamReader moved(std::move(sub));
            QVERIFY(moved.isElement("x"));
            QVERIFY(moved.readNextSibling());
            QVERIFY(moved.isElement("y"));
        }
        QVERIFY(r.readNextSibling());
        QVERIFY(r.isElement("b"));
    }

    void testNameAndAttributes()
    {
        QXmlStreamReader reader(QByteArray(R"(<Root><Stop id="de:1" name="Hbf"/></Root>)"));
        ScopedXmlStreamReader r(reader);
        QVERIFY(r.readNextElement());
        QVERIFY(r.isElement("Root"));
        // Names are compared in full and by case; a plain literal and a QLatin1String are both
        // accepted.
        QVERIFY(!r.isElement("root"));
        QVERIFY(!r.isElement(QLatin1String("Roo")));
        QVERIFY(r.readNextElement());
        QCOMPARE(r.name(), QLatin1String("Stop"));
        QVERIFY(r.isElement(QLatin1String("Stop")));
        const auto attrs = r.attributes();
        QCOMPARE(attrs.size(), 2);
        QCOMPARE(attrs.value(QLatin1String("id")), QLatin1String("de:1"));
        QCOMPARE(attrs.value(QLatin1String("name")), QLatin1String("Hbf"));
    }

    void testBrokenDocument_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("error");

        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("no xml") << QByteArray("plain text") << true;
        QTest::newRow("mismatched tag") << QByteArray("<r><a><b></a></r>") << true;
        // The error shows up while the scope of a is being left: g has been read, and the search
        // for the end tag of a runs into the end of the data.
        QTest::newRow("truncated") << QByteArray(R"(<r><a m="grandtext"><g>x</g><h><i>)") << true;
        QTest::newRow("truncated in text") << QByteArray(R"(<r><a m="text">1)") << true;
        QTest::newRow("unknown entity") << QByteArray(R"(<r><a m="text">&bogus;</a><b/></r>)") << true;
        QTest::newRow("two roots") << QByteArray("<r/><s/>") << true;
        // This is well-formed XML. The error comes from readElementText, which by default refuses
        // a child element.
        QTest::newRow("child in text element") << QByteArray(R"(<r><a m="text">x<b/></a><c/></r>)") << true;
        QTest::newRow("fine") << QByteArray("<r><a/></r>") << false;
    }
    void testBrokenDocument()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, error);

        // Walking with sub-scopes ends, whatever the document.
        bool hasError = false;
        const auto walked = walkDocument(document, &hasError);
        QCOMPARE(hasError, error);
        QVERIFY(!walked.contains(QLatin1String("<more>")));

        // Parses afresh for each way of reading, without sub-scopes. These documents have far
        // fewer than 100 elements, so reaching the cap means that the loop does not end.
        for (const bool siblings : {false, true}) {
            QXmlStreamReader reader(document);
            ScopedXmlStreamReader r(reader);
            int steps = 0;
            while ((siblings ? r.readNextSibling() : r.readNextElement()) && steps < 100) {
                ++steps;
            }
            QVERIFY(steps < 100);
            // After an error as after a regular end, both calls must keep returning false.
            QVERIFY(!r.readNextElement());
            QVERIFY(!r.readNextSibling());
        }
    }
};

VELMORA_TEST_MAIN(ScopedXmlStreamReaderTest)

#include "tst_scopedxmlstreamreader.moc"
