/*
 * Feeds small hand-written XML answers to EfaCompactParser and compares the locations, departures
 * and journeys that come back, field by field. Static helpers of EfaParser and EfaModes are also
 * called directly, so their rules are pinned apart from the XML around them. Tests with many cases
 * come in pairs: a slot ending in _data fills a table, and the slot of the same name runs once per
 * row and fetches the columns. The parsing tests build their own parser and share no parser state,
 * so they may run in any order once initTestCase() has enabled debug output.
 */
#include "efaparsertestutil.h"
#include "testmain.h"

#include <efacompactparser.h>
#include <efamodes.h>
#include <efaparser.h>
#include <ifoptutil.h>
#include <journey.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <pathsection.h>
#include <route.h>
#include <scopedxmlstreamreader.h>
#include <stopover.h>

#include <QLoggingCategory>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>

using namespace Velmora;

namespace {

// Key under which the parser files the stop ids it reads. The tests look ids up again with
// identifier(idType), so both sides must use this same value.
const QString idType = QStringLiteral("efatest");

std::unique_ptr<EfaCompactParser> makeParser()
{
    // The identifier type is set before anything is parsed, because the tests expect ids in the
    // results to be filed under it.
    auto parser = std::make_unique<EfaCompactParser>();
    parser->setLocationIdentifierType(idType);
    return parser;
}

/** One stop-finder "p" element in a whole answer. */
QByteArray sfAnswer(const QByteArray &point)
{
    // The argument may hold several "p" elements in a row, as testStopFinderLocality() does; they
    // then become siblings in one answer.
    return "<efa><sf>" + point + "</sf></efa>";
}

/** One trip with one section "l" of the given content. */
QByteArray tripAnswer(const QByteArray &section)
{
    // The content may be empty of ends, line and times: the tests still expect one journey with
    // one section, so they can go straight to at(0).
    return "<efa><ts><tp><ls><l>" + section + "</l></ls></tp></ts></efa>";
}

// Gives the time on the date that the answers write as 20240301, so local(12, 5) matches da
// 20240301 with t 1205. No time zone is passed, which makes it local time.
QDateTime local(int hour, int minute)
{
    return QDateTime(QDate(2024, 3, 1), QTime(hour, minute));
}

} // namespace

// Each private slot is a test function found through the meta-object. As the class is defined in a
// source file, its moc output has to be included at the end of that file.
class EfaCompactParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before the first test function. Rows that expect a debug message rely on
    // it: QTest::ignoreMessage() fails a test when the announced message never appears, as would
    // happen with debug output filtered out.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.debug=true")); }

    void testMotTypeToLineMode_data()
    {
        QTest::addColumn<int>("motType");
        QTest::addColumn<Line::Mode>("mode");
        // Tells whether a debug message is expected, not whether the mode is Line::Unknown. Row 11
        // has Unknown as its result but false here.
        QTest::addColumn<bool>("unknown");
        QTest::newRow("0 train") << 0 << Line::Train << false;
        QTest::newRow("1 rapid transit") << 1 << Line::RapidTransit << false;
        QTest::newRow("2 metro") << 2 << Line::Metro << false;
        QTest::newRow("4 tramway") << 4 << Line::Tramway << false;
        QTest::newRow("7 bus rapid transit") << 7 << Line::BusRapidTransit << false;
        // 11 is a number the mapping knows and deliberately leaves without a mode, so it must stay
        // silent, whereas 20 and -1 give the same mode with a message.
        QTest::newRow("11 unknown, no message") << 11 << Line::Unknown << false;
        QTest::newRow("13 local train") << 13 << Line::LocalTrain << false;
        QTest::newRow("16 long distance") << 16 << Line::LongDistanceTrain << false;
        QTest::newRow("18 train") << 18 << Line::Train << false;
        QTest::newRow("19 bus") << 19 << Line::Bus << false;
        // The first number above the known range; together with -1 it checks both ends.
        QTest::newRow("20") << 20 << Line::Unknown << true;
        QTest::newRow("-1") << -1 << Line::Unknown << true;
    }
    void testMotTypeToLineMode()
    {
        QFETCH(int, motType);
        QFETCH(Line::Mode, mode);
        QFETCH(bool, unknown);
        if (unknown) {
            // Has to be registered before the call that logs. The text must match exactly, so row
            // 20 expects "Unknown means of transport: 20".
            QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Unknown means of transport: %1").arg(motType)));
        }
        QCOMPARE(EfaModes::motTypeToLineMode(motType), mode);
    }

    void testIndividualTransportMode_data()
    {
        QTest::addColumn<int>("motType");
        QTest::addColumn<IndividualTransport::Mode>("mode");
        QTest::addColumn<IndividualTransport::Qualifier>("qualifier");
        QTest::newRow("100") << 100 << IndividualTransport::Walk << IndividualTransport::None;
        // 101 and 102 both mean a bike and differ just in the qualifier: Park for 101, None for
        // 102.
        QTest::newRow("101") << 101 << IndividualTransport::Bike << IndividualTransport::Park;
        QTest::newRow("102") << 102 << IndividualTransport::Bike << IndividualTransport::None;
        QTest::newRow("103") << 103 << IndividualTransport::Car << IndividualTransport::None;
        QTest::newRow("104") << 104 << IndividualTransport::Car << IndividualTransport::None;
        // An unmapped number falls back to walking without a qualifier, the same result as 100,
        // but with a debug message.
        QTest::newRow("105") << 105 << IndividualTransport::Walk << IndividualTransport::None;
    }
    void testIndividualTransportMode()
    {
        QFETCH(int, motType);
        QFETCH(IndividualTransport::Mode, mode);
        QFETCH(IndividualTransport::Qualifier, qualifier);
        // Row 105 is the one above 104, which is why the number can be written into the expected
        // text. A further unmapped row would need the text built from motType.
        if (motType > 104) {
            QTest::ignoreMessage(QtDebugMsg, "Unknown means of individual transport: 105");
        }
        const auto it = EfaParser::motTypeToIndividualTransportMode(motType);
        QCOMPARE(it.mode(), mode);
        QCOMPARE(it.qualifier(), qualifier);
    }

    void testDummyStopId()
    {
        // The whole id has to match. 99999999 is a direct neighbour of the two dummy ids,
        // 099999998 contains one of them behind a leading zero, and an empty id is no dummy
        // either.
        QVERIFY(EfaParser::isDummyStopId(u"99999997"));
        QVERIFY(EfaParser::isDummyStopId(u"99999998"));
        QVERIFY(!EfaParser::isDummyStopId(u"99999999"));
        QVERIFY(!EfaParser::isDummyStopId(u"099999998"));
        QVERIFY(!EfaParser::isDummyStopId(u""));
    }

    void testPathCoordinates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPolygonF>("polygon");
        // True where the whole path is expected to be thrown away with a warning; entries that are
        // merely skipped give none.
        QTest::addColumn<bool>("warning");
        // The text has longitude first, and it goes to x: "11.1,48.1" becomes QPointF(11.1, 48.1).
        QTest::newRow("two points") << QStringLiteral("11.1,48.1 11.2,48.2")
                                    << QPolygonF({QPointF(11.1, 48.1), QPointF(11.2, 48.2)}) << false;
        QTest::newRow("lone word skipped") << QStringLiteral("11.1,48.1 x 11.2,48.2")
                                           << QPolygonF({QPointF(11.1, 48.1), QPointF(11.2, 48.2)}) << false;
        // Leading, trailing and repeated spaces must not produce empty entries that count as
        // points.
        QTest::newRow("repeated spaces") << QStringLiteral("  11.1,48.1    11.2,48.2 ")
                                         << QPolygonF({QPointF(11.1, 48.1), QPointF(11.2, 48.2)}) << false;
        // An entry needs exactly two fields. "11.1,48.1,3" is dropped as a whole instead of being
        // cut to its first two numbers, and the next entry is still used.
        QTest::newRow("three fields skipped")
            << QStringLiteral("11.1,48.1,3 11.2,48.2") << QPolygonF({QPointF(11.2, 48.2)}) << false;
        QTest::newRow("not numbers skipped")
            << QStringLiteral("a,b 11.2,48.2") << QPolygonF({QPointF(11.2, 48.2)}) << false;
        // Unlike an unreadable entry, a number out of range costs the entire path: 200 exceeds
        // 180, so the two good points before it are lost as well and the result is empty.
        QTest::newRow("longitude out of range")
            << QStringLiteral("11.1,48.1 11.2,48.2 200,48.3") << QPolygonF() << true;
        // -90.5 lies just below the lowest latitude of -90, so the lower bound is checked too.
        QTest::newRow("latitude out of range") << QStringLiteral("11.1,-90.5") << QPolygonF() << true;
        // No text is a valid empty path, told apart from a discarded one by the absence of the
        // warning.
        QTest::newRow("empty") << QString() << QPolygonF() << false;
    }
    void testPathCoordinates()
    {
        QFETCH(QString, text);
        QFETCH(QPolygonF, polygon);
        QFETCH(bool, warning);
        QXmlStreamReader xml(QByteArray("<pt>") + text.toUtf8() + "</pt>");
        ScopedXmlStreamReader reader(xml);
        // Moves onto the "pt" element, where parsePathCoordinatesElement() expects the reader to
        // stand.
        QVERIFY(reader.readNextElement());
        if (warning) {
            QTest::ignoreMessage(QtWarningMsg, "discarding path with invalid coordinates!");
        }
        QCOMPARE(EfaParser::parsePathCoordinatesElement(reader), polygon);
        // Bad coordinates are a matter of content, so the XML stream itself must stay free of
        // errors and the rest of an answer can still be read.
        QVERIFY(!xml.hasError());
    }

    void testPolygonToPath()
    {
        // An empty polygon gives a path with one section whose own path is empty, not a path
        // without sections. Code that tests for a missing path must look inside the section.
        const auto path = EfaParser::polygonToPath({});
        QCOMPARE(path.sections().size(), 1u);
        QVERIFY(path.sections().front().path().isEmpty());
        const QPolygonF polygon({QPointF(1, 2), QPointF(3, 4)});
        QCOMPARE(EfaParser::polygonToPath(polygon).sections().front().path(), polygon);
    }

    void testKeyValueList()
    {
        // The "x" element is no "pa", so its pair b=2 must not show up. In the second "pa" the
        // value precedes the name, the later name d replaces c, and "z" is ignored. The third has
        // a name without a value, and the last repeats key a.
        QXmlStreamReader xml(QByteArray("<r><pas><pa><n>a</n><v>1</v></pa><x><n>b</n><v>2</v></x>"
                                        "<pa><v>3</v><n>c</n><n>d</n><z>ignored</z></pa><pa><n>e</n></pa>"
                                        "<pa><n>a</n><v>4</v></pa></pas><after/></r>"));
        ScopedXmlStreamReader reader(xml);
        // Two steps are needed: the first lands on "r", the second on "pas". The list is then read
        // through a sub-reader of "pas", with the element names for entry, key and value passed
        // in.
        QVERIFY(reader.readNextElement());
        QVERIFY(reader.readNextElement());
        const auto values = EfaParser::parseKeyValueList(reader.subReader(), QLatin1String("pa"), QLatin1String("n"),
                                                         QLatin1String("v"));
        // The keys left are a, d and e. Key a occurs with 1 and then 4, and the later value wins.
        QCOMPARE(values.size(), 3);
        QCOMPARE(values.value(QStringLiteral("a")), QStringLiteral("4"));
        QCOMPARE(values.value(QStringLiteral("d")), QStringLiteral("3"));
        // value() also returns an empty string for a key that isn't there, so contains() is what
        // proves that a name without a value is kept.
        QVERIFY(values.contains(QStringLiteral("e")));
        QCOMPARE(values.value(QStringLiteral("e")), QString());
        // The scope ended at the container.
        QVERIFY(reader.readNextSibling());
        QCOMPARE(reader.name(), u"after");
    }

    void testRequestContext()
    {
        EfaRequestContext context;
        // A context counts as filled when it has both ids and the session id is not "0". The steps
        // below change one field at a time: "0" with "1" is empty, "S1" with "1" is not, and "S1"
        // without a request id is empty again.
        QVERIFY(context.isEmpty());
        context.sessionID = QStringLiteral("0");
        context.requestID = QStringLiteral("1");
        QVERIFY(context.isEmpty());
        context.sessionID = QStringLiteral("S1");
        QVERIFY(!context.isEmpty());
        context.requestID.clear();
        QVERIFY(context.isEmpty());

        context.requestID = QStringLiteral("1");
        const auto variant = QVariant::fromValue(context);
        // Pins the registered type name including its namespace, which depends on how the type is
        // declared to the meta-type system.
        QCOMPARE(QByteArray(variant.metaType().name()), QByteArray("Velmora::EfaRequestContext"));
        QCOMPARE(EfaRequestContext::fromVariant(variant), context);
        // A variant that holds another type, here a string that looks like a session id, or
        // nothing at all gives an empty context instead of an error.
        QVERIFY(EfaRequestContext::fromVariant(QVariant(QStringLiteral("S1"))).isEmpty());
        QVERIFY(EfaRequestContext::fromVariant(QVariant()).isEmpty());
    }

    void testStopFinder_data()
    {
        QTest::addColumn<QByteArray>("point");
        // Number of locations expected. With 0 the remaining columns are fillers that
        // testStopFinder() does not look at.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Location::Type>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("ifopt");
        QTest::addColumn<float>("latitude");
        QTest::addColumn<float>("longitude");

        // Marks rows that expect no coordinate. NaN is unequal to itself, so the test must ask
        // std::isnan() instead of comparing.
        const float nan = NAN;
        // The "c" text has longitude first while the columns have latitude first, so a swap in the
        // parser would fail this row.
        QTest::newRow("stop") << QByteArray("<p><n>Marienplatz</n><ty>stop</ty><r><id>1000</id><pc>München</pc>"
                                            "<c>11.5755,48.1372</c></r></p>")
                              << 1 << QStringLiteral("Marienplatz") << Location::Stop << QStringLiteral("1000")
                              << QString() << 48.1372f << 11.5755f;
        // The dummy id is dropped, but the location stays a Stop because its "ty" says so. In
        // departures, which have no such element for the stop, a dummy id leaves a Place.
        QTest::newRow("placeholder id") << QByteArray("<p><n>Somewhere</n><ty>stop</ty><r><id>99999997</id></r></p>")
                                        << 1 << QStringLiteral("Somewhere") << Location::Stop << QString() << QString()
                                        << nan << nan;
        // A coordinate needs exactly two numbers. With one or three it is left out, and the
        // location itself survives through its name. Without "ty" the type is Place.
        QTest::newRow("one coordinate") << QByteArray("<p><n>A</n><r><c>11.5</c></r></p>") << 1 << QStringLiteral("A")
                                        << Location::Place << QString() << QString() << nan << nan;
        QTest::newRow("three coordinates")
            << QByteArray("<p><n>A</n><r><c>11.5,48.1,3</c></r></p>") << 1 << QStringLiteral("A") << Location::Place
            << QString() << QString() << nan << nan;
        // A coordinate alone is enough to keep a point that has no name.
        QTest::newRow("coordinate") << QByteArray("<p><r><c>11.5,48.1</c></r></p>") << 1 << QString() << Location::Place
                                    << QString() << QString() << 48.1f << 11.5f;
        // "pgid" is more specific than "gid" and wins. The next row swaps the two elements, so the
        // result may not depend on which is read last.
        QTest::newRow("pgid after gid") << QByteArray("<p><n>A</n><r><gid>de:09162:2</gid><pgid>de:09162:2:1:3</pgid>"
                                                      "</r></p>")
                                        << 1 << QStringLiteral("A") << Location::Place << QString()
                                        << QStringLiteral("de:09162:2:1:3") << nan << nan;
        QTest::newRow("gid after pgid") << QByteArray("<p><n>A</n><r><pgid>de:09162:2:1:3</pgid><gid>de:09162:2</gid>"
                                                      "</r></p>")
                                        << 1 << QStringLiteral("A") << Location::Place << QString()
                                        << QStringLiteral("de:09162:2:1:3") << nan << nan;
        // "123" is no valid IFOPT identifier, so "gid" serves as the fallback.
        QTest::newRow("invalid pgid") << QByteArray("<p><n>A</n><r><pgid>123</pgid><gid>de:09162:2</gid></r></p>") << 1
                                      << QStringLiteral("A") << Location::Place << QString()
                                      << QStringLiteral("de:09162:2") << nan << nan;
        QTest::newRow("other type") << QByteArray("<p><n>Street 1</n><ty>street</ty></p>") << 1
                                    << QStringLiteral("Street 1") << Location::Place << QString() << QString() << nan
                                    << nan;
        // A type and a dummy id say nothing about where the point is: once the id is dropped,
        // neither name, id nor coordinate is left, and no location is returned.
        QTest::newRow("empty point dropped") << QByteArray("<p><ty>stop</ty><r><id>99999998</id></r></p>") << 0
                                             << QString() << Location::Place << QString() << QString() << nan << nan;
    }
    void testStopFinder()
    {
        QFETCH(QByteArray, point);
        QFETCH(int, count);
        QFETCH(QString, name);
        QFETCH(Location::Type, type);
        QFETCH(QString, id);
        QFETCH(QString, ifopt);
        QFETCH(float, latitude);
        QFETCH(float, longitude);

        if (point.contains("<ty>street")) {
            // Announced before parsing, as the message is logged while the point is read. The row
            // still expects a usable Place.
            QTest::ignoreMessage(QtDebugMsg, "unhandled location type: \"street\"");
        }
        auto parser = makeParser();
        const auto locations = parser->parseStopFinderResponse(sfAnswer(point));
        // Dropping a point is not an error, so this holds for the row with count 0 too.
        QCOMPARE(parser->error(), Reply::NoError);
        QCOMPARE(int(locations.size()), count);
        // front() on an empty container is undefined behaviour, so the test has to leave here.
        if (count == 0) {
            return;
        }
        const auto &loc = locations.front();
        QCOMPARE(loc.name(), name);
        QCOMPARE(loc.type(), type);
        QCOMPARE(loc.identifier(idType), id);
        QCOMPARE(loc.identifier(IfoptUtil::identifierType()), ifopt);
        if (std::isnan(latitude)) {
            QVERIFY(!loc.hasCoordinate());
        } else {
            QCOMPARE(loc.latitude(), latitude);
            QCOMPARE(loc.longitude(), longitude);
        }
        // These answers have no "pas" list, so the parser must not report a session.
        QVERIFY(parser->requestContext().sessionID.isEmpty());
    }

    void testStopFinderLocality()
    {
        auto parser = makeParser();
        // The second point has no "pc". Results keep the order of the document, so index 0 belongs
        // to A and index 1 to B.
        const auto locations =
            parser->parseStopFinderResponse(sfAnswer("<p><n>A</n><r><pc>München</pc></r></p><p><n>B</n></p>"));
        QCOMPARE(locations.size(), 2u);
        QCOMPARE(locations[0].locality(), QStringLiteral("München"));
        QCOMPARE(locations[1].name(), QStringLiteral("B"));
    }

    void testDepartures()
    {
        auto parser = makeParser();
        // The first departure is complete, with the real-time elements ahead of the scheduled
        // ones. The second repeats "realtime", has a mode number that can't be read and a dummy
        // id. The third has no name, line or id at all and must still give a stopover.
        const auto stopovers = parser->parseDmResponse(
            "<efa><pas><pa><n>sessionID</n><v>S1</v></pa><pa><n>requestID</n><v>7</v></pa></pas><dps>"
            "<dp><n>Marienplatz</n><realtime>1</realtime><st><rt>1207</rt><rda>20240301</rda><t>1205</t>"
            "<da>20240301</da></st><m><nu>S1</nu><n>S-Bahn</n><ty>1</ty><des>Freising</des></m>"
            "<r><id>1000</id><pl>Gleis 1</pl></r><c>11.5755,48.1372</c><gid>de:09162:2</gid>"
            "<ns><tx>First note</tx><x><tx>Second note</tx></x></ns></dp>"
            "<dp><n>Marienplatz</n><realtime>1</realtime><realtime>0</realtime><st><da>20240301</da><t>1210</t>"
            "<rda>20240301</rda><rt>1212</rt></st><rts>TRIP_CANCELLED</rts><m><ty>abc</ty></m>"
            "<r><id>99999998</id></r></dp>"
            "<dp><rts>trip_cancelled</rts><st><da>20240301</da><t>1215</t></st></dp>"
            "</dps></efa>");
        QCOMPARE(parser->error(), Reply::NoError);
        QCOMPARE(parser->requestContext().sessionID, QStringLiteral("S1"));
        QCOMPARE(parser->requestContext().requestID, QStringLiteral("7"));
        QCOMPARE(stopovers.size(), 3u);

        const auto &first = stopovers[0];
        // "da" and "t" make the scheduled time, "rda" and "rt" the expected one: 1205 and 1207,
        // whatever their order within "st".
        QCOMPARE(first.scheduledDepartureTime(), local(12, 5));
        QCOMPARE(first.expectedDepartureTime(), local(12, 7));
        QCOMPARE(first.route().line().name(), QStringLiteral("S1"));
        QCOMPARE(first.route().line().modeString(), QStringLiteral("S-Bahn"));
        QCOMPARE(first.route().line().mode(), Line::RapidTransit);
        QCOMPARE(first.route().direction(), QStringLiteral("Freising"));
        QCOMPARE(first.stopPoint().name(), QStringLiteral("Marienplatz"));
        // A usable id is what makes this a Stop; the second departure has the same name but a
        // dummy id and ends up as a Place.
        QCOMPARE(first.stopPoint().type(), Location::Stop);
        QCOMPARE(first.stopPoint().identifier(idType), QStringLiteral("1000"));
        QCOMPARE(first.stopPoint().identifier(IfoptUtil::identifierType()), QStringLiteral("de:09162:2"));
        QCOMPARE(first.stopPoint().latitude(), 48.1372f);
        // The leading word "Gleis" is removed from "Gleis 1", leaving the bare platform.
        QCOMPARE(first.scheduledPlatform(), QStringLiteral("1"));
        // Notes are collected at any depth shown here: the second "tx" sits inside an "x", and
        // both come out in document order.
        QCOMPARE(first.notes(), QStringList({QStringLiteral("First note"), QStringLiteral("Second note")}));
        QCOMPARE(first.disruptionEffect(), Disruption::NormalService);

        // The last "realtime" says there is no real-time data: the expected time is dropped.
        const auto &second = stopovers[1];
        QCOMPARE(second.scheduledDepartureTime(), local(12, 10));
        QVERIFY(!second.hasExpectedDepartureTime());
        // The status in capitals is recognised as a cancellation. The third departure has the same
        // word in lower case and stays at NormalService, so the comparison is case-sensitive.
        QCOMPARE(second.disruptionEffect(), Disruption::NoService);
        QCOMPARE(second.route().line().mode(), Line::Train); // no number counts as 0
        QCOMPARE(second.stopPoint().type(), Location::Place);
        QVERIFY(!second.stopPoint().hasIdentifier(idType));

        const auto &third = stopovers[2];
        QCOMPARE(third.disruptionEffect(), Disruption::NormalService);
        QVERIFY(!third.hasExpectedDepartureTime());
    }

    void testSessionWithoutRequestId()
    {
        auto parser = makeParser();
        parser->parseTripResponse("<efa><pas><pa><n>sessionID</n><v>S1</v></pa></pas></efa>");
        // Both ids are needed for a usable context, yet the session id that did arrive is stored.
        // Callers should ask isEmpty() rather than test sessionID alone.
        QCOMPARE(parser->requestContext().sessionID, QStringLiteral("S1"));
        QVERIFY(parser->requestContext().requestID.isEmpty());
        QVERIFY(parser->requestContext().isEmpty());
    }

    void testModeString_data()
    {
        QTest::addColumn<QString>("modeString");
        QTest::addColumn<QString>("result");
        // The line name, 52 in every row, is cut from the mode string when a space separates it at
        // either end. "Bus52" has no space and "52x" is not the name itself, so those strings stay
        // whole.
        QTest::newRow("prefix") << QStringLiteral("Bus 52") << QStringLiteral("Bus");
        QTest::newRow("suffix") << QStringLiteral("52 Bus") << QStringLiteral("Bus");
        QTest::newRow("joined") << QStringLiteral("Bus52") << QStringLiteral("Bus52");
        QTest::newRow("other") << QStringLiteral("Stadtbus") << QStringLiteral("Stadtbus");
        QTest::newRow("case differs") << QStringLiteral("bus 52x") << QStringLiteral("bus 52x");
    }
    void testModeString()
    {
        QFETCH(QString, modeString);
        QFETCH(QString, result);
        auto parser = makeParser();
        const auto journeys =
            parser->parseTripResponse(tripAnswer("<m><nu>52</nu><n>" + modeString.toUtf8() + "</n><co>5</co></m>"));
        QCOMPARE(journeys.size(), 1u);
        // The "m" here has no "ty", and the section still counts as public transport: the line
        // read below would otherwise be missing.
        QCOMPARE(journeys[0].sections().size(), 1u);
        const auto line = journeys[0].sections()[0].route().line();
        QCOMPARE(line.modeString(), result);
        QCOMPARE(line.name(), QStringLiteral("52"));
        QCOMPARE(line.mode(), Line::Bus);
    }

    void testSectionType_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<JourneySection::Mode>("mode");
        // "ty" selects the kind of section: 99 and 100 are walks, 98 and 105 transfers. Other
        // values, even one that is no number, count as public transport, so a ride is not lost
        // over an unknown code.
        QTest::newRow("100 walking") << QByteArray("100") << JourneySection::Walking;
        QTest::newRow("99 walking") << QByteArray("99") << JourneySection::Walking;
        QTest::newRow("98 transfer") << QByteArray("98") << JourneySection::Transfer;
        QTest::newRow("105 transfer") << QByteArray("105") << JourneySection::Transfer;
        QTest::newRow("5 public transport") << QByteArray("5") << JourneySection::PublicTransport;
        QTest::newRow("no number") << QByteArray("x") << JourneySection::PublicTransport;
    }
    void testSectionType()
    {
        QFETCH(QByteArray, type);
        QFETCH(JourneySection::Mode, mode);
        auto parser = makeParser();
        const auto journeys =
            parser->parseTripResponse(tripAnswer("<m><nu>52</nu><ty>" + type + "</ty><co>5</co></m>"));
        // "co" is 5 in every row, so the differences between the results come from "ty" alone.
        const auto &section = journeys.at(0).sections().at(0);
        QCOMPARE(section.mode(), mode);
        // Only a public-transport section keeps the line.
        QCOMPARE(section.route().line().name().isEmpty(), mode != JourneySection::PublicTransport);
    }

    void testSectionEnds()
    {
        auto parser = makeParser();
        const auto journeys = parser->parseTripResponse(tripAnswer(
            "<ps><p><n>Marienplatz</n><n>Other</n><u>departure</u><st><da>20240301</da><t>1205</t><rda>20240301</rda>"
            "<rt>1206</rt></st><r><id>1000</id><pc>München</pc><pl>1</pl><divaPl>2</divaPl><c>11.5755,48.1372</c></r>"
            "<pgid>de:09162:2:1:3</pgid></p>"
            "<p><n>Ostbahnhof</n><de>München Ost</de><u>arrival</u><st><da>20240301</da><t>1215</t></st>"
            "<r><id>99999997</id><pl>Gleis 3</pl></r></p></ps>"
            "<realtime>0</realtime>"));
        // The "u" element decides which end a "p" describes: "departure" fills from() and its
        // times, "arrival" fills to().
        const auto &section = journeys.at(0).sections().at(0);
        QCOMPARE(section.mode(), JourneySection::PublicTransport);
        // Of two "n" elements the first is kept, so "Other" must not replace it.
        QCOMPARE(section.from().name(), QStringLiteral("Marienplatz"));
        QCOMPARE(section.from().type(), Location::Stop);
        QCOMPARE(section.from().identifier(idType), QStringLiteral("1000"));
        QCOMPARE(section.from().locality(), QStringLiteral("München"));
        QCOMPARE(section.from().longitude(), 11.5755f);
        QCOMPARE(section.from().identifier(IfoptUtil::identifierType()), QStringLiteral("de:09162:2:1:3"));
        QCOMPARE(section.scheduledDepartureTime(), local(12, 5));
        // "divaPl" takes precedence over "pl", which says 1 here.
        QCOMPARE(section.scheduledDeparturePlatform(), QStringLiteral("2"));
        // "de" takes precedence over the "n" that came before it, "Ostbahnhof".
        QCOMPARE(section.to().name(), QStringLiteral("München Ost"));
        QCOMPARE(section.to().type(), Location::Place);
        QCOMPARE(section.scheduledArrivalTime(), local(12, 15));
        QCOMPARE(section.scheduledArrivalPlatform(), QStringLiteral("3"));
        // "realtime" 0 after the ends drops their expected times.
        QVERIFY(!section.hasExpectedDepartureTime());
        QVERIFY(!section.hasExpectedArrivalTime());

        // Read before the ends, "realtime" 0 leaves what they bring.
        const auto later = parser->parseTripResponse(
            tripAnswer("<realtime>0</realtime><p><u>departure</u><st><da>20240301</da><t>1205</t><rda>20240301</rda>"
                       "<rt>1206</rt></st></p>"));
        // The "p" stands directly in the section here, not within "ps", and is read all the same.
        // The result also shows that a parser can be used again: index 0 is the new journey, as
        // the earlier one had no expected time.
        QCOMPARE(later.at(0).sections().at(0).expectedDepartureTime(), local(12, 6));
    }

    void testEmptyHalfIsArrival()
    {
        auto parser = makeParser();
        // The element has no "u" and no content. The journey and its section must still exist,
        // with an empty arrival and an invalid time.
        const auto journeys = parser->parseTripResponse(tripAnswer("<p/>"));
        const auto &section = journeys.at(0).sections().at(0);
        QVERIFY(section.to().isEmpty());
        QVERIFY(!section.scheduledArrivalTime().isValid());
    }

    void testIntermediateStops_data()
    {
        QTest::addColumn<QByteArrayList>("records");
        QTest::addColumn<QStringList>("names");

        // A record has 14 fields split by semicolons. Counted from 0, they include the id (0),
        // name (1), date (2), time (3), longitude:latitude (4), delay in minutes (5), platform (7)
        // and IFOPT identifiers (12 and 13).
        const QByteArray a = "1;A;20240301;1200;11.1:48.1;1;x;1;;;;;;de:09162:1";
        const QByteArray b = "2;B;20240301;1205;11.2:48.2;0;x;2;;;;;de:09162:2;";
        const QByteArray c = "3;C;20240301;1210;11.3:48.3;;x;3;;;;;;";
        // The first and last records are the ends of the section and are removed, which leaves B.
        QTest::newRow("three") << QByteArrayList({a, b, c}) << QStringList({QStringLiteral("B")});
        // A single record is kept: the ends are removed from two records upwards.
        QTest::newRow("one") << QByteArrayList({a}) << QStringList({QStringLiteral("A")});
        QTest::newRow("two") << QByteArrayList({a, b}) << QStringList();
        // X has 13 fields, one too few. Bad records go before the ends are removed: of A, B and C
        // the middle one remains, whereas a counted X would appear in the result.
        QTest::newRow("short record skipped") << QByteArrayList({a, "9;X;20240301;1200;11.1:48.1;1;x;1;;;;;", b, c})
                                              << QStringList({QStringLiteral("B")});
        // With X skipped, A and C are the two records left, and both are removed as ends. The
        // result is therefore empty, although three records were sent.
        QTest::newRow("coordinate without colon skipped")
            << QByteArrayList({a, "9;X;20240301;1200;11.1,48.1;1;x;1;;;;;;", c}) << QStringList();
        // 20241301 has month 13, so no valid time can be made and the record is skipped.
        QTest::newRow("invalid date skipped") << QByteArrayList({a, "9;X;20241301;1200;11.1:48.1;1;x;1;;;;;;", b, c})
                                              << QStringList({QStringLiteral("B")});
    }
    void testIntermediateStops()
    {
        QFETCH(QByteArrayList, records);
        QFETCH(QStringList, names);
        QByteArray pss = "<pss>";
        for (const auto &record : records) {
            pss += "<s>" + record + "</s>";
        }
        // An element other than "s" must be passed over. Taken as the last record, it would shift
        // which stop is removed as the end.
        pss += "<x>not a record</x></pss>";
        auto parser = makeParser();
        const auto journeys = parser->parseTripResponse(tripAnswer(pss));
        const auto &stops = journeys.at(0).sections().at(0).intermediateStops();
        QStringList result;
        for (const auto &stop : stops) {
            result.push_back(stop.stopPoint().name());
        }
        QCOMPARE(result, names);
    }

    void testIntermediateStopFields()
    {
        auto parser = makeParser();
        const auto journeys = parser->parseTripResponse(
            tripAnswer("<pss><s>1;A;20240301;1200;11.1:48.1;1;x;1;;;;;de:09162:1;invalid</s>"
                       "<s>2;B;20240301;1205;11.2:48.2:9;0;x;Gleis 2;;;;;de:09162:2;de:09162:2:1:1</s>"
                       "<s>3;C;20240301;1210;11.3:48.3;x;x;3;;;;;;</s>"
                       "<s>4;D;20240301;1215;11.4:48.4;-1;x;4;;;;;;</s>"
                       "<s>5;E;20240301;1220;11.5:48.5;2;x;5;;;;;;</s></pss>"));
        const auto &stops = journeys.at(0).sections().at(0).intermediateStops();
        // A and E are the ends, so B, C and D remain at indices 0 to 2.
        QCOMPARE(stops.size(), 3u);

        const auto &b = stops[0];
        QCOMPARE(b.stopPoint().identifier(idType), QStringLiteral("2"));
        // The coordinate text is "11.2:48.2:9": two parts are required, and a third is ignored.
        // This differs from "pt" and "c", where a third number makes the coordinate unusable.
        QCOMPARE(b.stopPoint().latitude(), 48.2f);
        QCOMPARE(b.stopPoint().longitude(), 11.2f);
        // Field 13 is preferred over field 12 when both are valid; here it also names the
        // platform.
        QCOMPARE(b.stopPoint().identifier(IfoptUtil::identifierType()), QStringLiteral("de:09162:2:1:1"));
        QCOMPARE(b.scheduledPlatform(), QStringLiteral("2"));
        QCOMPARE(b.scheduledDepartureTime(), local(12, 5));
        // Delay 0: expected equals scheduled.
        QCOMPARE(b.expectedDepartureTime(), local(12, 5));

        // A delay that is no number, or a negative one, gives no expected time.
        QCOMPARE(stops[1].scheduledDepartureTime(), local(12, 10));
        QVERIFY(!stops[1].hasExpectedDepartureTime());
        QVERIFY(!stops[2].hasExpectedDepartureTime());

        // The first record is the section's departure; its field 12 would have served when 13 was invalid.
        const auto single = parser->parseTripResponse(
            tripAnswer("<pss><s>1;A;20240301;1200;11.1:48.1;1;x;1;;;;;de:09162:1;invalid</s></pss>"));
        const auto &a = single.at(0).sections().at(0).intermediateStops().at(0);
        QCOMPARE(a.stopPoint().identifier(IfoptUtil::identifierType()), QStringLiteral("de:09162:1"));
        // Scheduled 12:00 plus the delay of 1 in field 5 gives 12:01.
        QCOMPARE(a.expectedDepartureTime(), local(12, 1));
    }

    void testSectionPathAndNotes()
    {
        auto parser = makeParser();
        const auto journeys =
            parser->parseTripResponse(tripAnswer("<pt>11.1,48.1 11.2,48.2</pt><ns><tx>Note</tx></ns>"));
        const auto &section = journeys.at(0).sections().at(0);
        // The two points of "pt" form one path section; they are not split into one section per
        // leg.
        QCOMPARE(section.path().sections().size(), 1u);
        QCOMPARE(section.path().sections()[0].path().size(), 2);
        QCOMPARE(section.notes(), QStringList({QStringLiteral("Note")}));

        // Even an empty polygon gives a one-section path.
        const auto empty = parser->parseTripResponse(tripAnswer("<pt></pt>"));
        QCOMPARE(empty.at(0).sections().at(0).path().sections().size(), 1u);
    }

    void testSeveralJourneys()
    {
        auto parser = makeParser();
        const auto journeys =
            parser->parseTripResponse("<efa><ts><tp><ls><l><m><nu>1</nu></m></l><l><m><nu>2</nu></m></l></ls></tp>"
                                      "<tp><ls><l><m><nu>3</nu></m></l></ls></tp></ts></efa>");
        // Each "tp" becomes a journey and each "l" a section of the journey around it, so the
        // counts are 2 and 1. Sections must not carry over from one trip to the next.
        QCOMPARE(journeys.size(), 2u);
        QCOMPARE(journeys[0].sections().size(), 2u);
        QCOMPARE(journeys[0].sections()[1].route().line().name(), QStringLiteral("2"));
        QCOMPARE(journeys[1].sections().size(), 1u);
    }

    void testNotAnAnswer_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("isAnswer");
        // The page contains a "p" element, the same name a stop-finder point has, so the root
        // element has to be checked before looking for content.
        QTest::newRow("html page")
            << QByteArray("<html><head><title>Login</title></head><body><p>Please log in</p></body></html>") << false;
        // An answer of the other EFA dialect is well-formed too, but its root is not "efa", so
        // this parser must refuse it.
        QTest::newRow("full dialect") << QByteArray("<itdRequest/>") << false;
        QTest::newRow("empty answer") << QByteArray("<efa/>") << true;
    }

    void testNotAnAnswer()
    {
        // A well-formed document of another kind (a captive portal's page) is neither results nor
        // "nothing found", which the backend would cache.
        QFETCH(QByteArray, data);
        QFETCH(bool, isAnswer);
        const auto outcome = EfaTest::parseAsEveryAnswer<EfaCompactParser>(data);
        // The list has one entry for each of the three kinds of answer, and all must agree: the
        // root is judged the same way whichever parse method is called.
        QCOMPARE(outcome.errors, QList<Reply::Error>(3, isAnswer ? Reply::NoError : Reply::UnknownError));
        QVERIFY(!outcome.anyResults);
        // Refusing a foreign document sets the error without a reader error. That separates it
        // from broken XML, for which testMalformed() expects both.
        QVERIFY(!outcome.anyReaderError);
    }

    void testMalformed_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Selects the parse method: 0 for the stop finder, 1 for departures, 2 for trips.
        QTest::addColumn<int>("kind");
        // Point A is complete before the data breaks off, and the answer must still be reported as
        // failed.
        QTest::newRow("truncated stop finder") << QByteArray("<efa><sf><p><n>A</n></p><p><n>B") << 0;
        QTest::newRow("mismatched departures") << QByteArray("<efa><dps><dp><n>A</n></dp><dp></x></dps></efa>") << 1;
        QTest::newRow("truncated trips") << QByteArray("<efa><ts><tp><ls><l><m><nu>1</nu></m></l>") << 2;
        // Zero bytes are not an empty answer: a document without a root element is malformed,
        // unlike "<efa/>".
        QTest::newRow("empty body") << QByteArray() << 0;
        QTest::newRow("not XML") << QByteArray("{\"json\": true}") << 2;
    }
    void testMalformed()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, kind);
        auto parser = makeParser();
        if (kind == 0) {
            parser->parseStopFinderResponse(data);
        } else if (kind == 1) {
            parser->parseDmResponse(data);
        } else {
            parser->parseTripResponse(data);
        }
        QVERIFY(parser->hasReaderError());
        // A reader error must also show up as a general error with a text, since callers that look
        // at error() alone would take the answer for "nothing found".
        QCOMPARE(parser->error(), Reply::UnknownError);
        QVERIFY(!parser->errorMessage().isEmpty());
    }

    void testWellFormedWithoutContent()
    {
        auto parser = makeParser();
        // The counterpart to the malformed rows: the root is right and nothing is in it, so the
        // result is empty and counts as success.
        QVERIFY(parser->parseTripResponse("<efa/>").empty());
        QVERIFY(!parser->hasReaderError());
        QCOMPARE(parser->error(), Reply::NoError);
    }
};

VELMORA_TEST_MAIN(EfaCompactParserTest)

#include "tst_efacompactparser.moc"
