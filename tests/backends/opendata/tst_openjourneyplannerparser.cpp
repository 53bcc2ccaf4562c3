/*
 * Checks how OpenJourneyPlannerParser turns OJP and TRIAS XML answers into locations, stopovers
 * and journeys, and what it reports for broken answers and service errors. Answers are built from
 * the inside out: a test writes just the fragment it is about, a delivery helper puts it into the
 * matching result elements, and ojp() or trias() adds the envelope and namespaces. The bytes go
 * through one of the three parse methods of a parser from makeParser(), and the returned values
 * are compared field by field. The recorded tests towards the end read whole answers from shared
 * fixtures instead. Each test slot builds its own parser, so the slots do not depend on their
 * order.
 */
#include "testmain.h"

#include <ifoptutil.h>
#include <journey.h>
#include <journeysection.h>
#include <location.h>
#include <openjourneyplannerparser.h>
#include <stopover.h>

#include <QTest>

using namespace Velmora;

namespace {

// Identifier type under which the checks expect a stop's reference exactly as it stood in the
// answer. makeParser() sets it and the checks read it back, so both sides have to use this one
// constant.
const QString ownType = QStringLiteral("test_ojp");

/** An OJP answer around @p delivery; elements without prefix are in the OJP namespace. */
QByteArray ojp(const QByteArray &delivery)
{
    // The siri prefix is bound on the root element, so fragments can write siri:Longitude without
    // declaring it themselves. A fragment with another undeclared prefix would break the document
    // for a namespace-aware reader.
    return QByteArrayLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><siri:OJP xmlns:siri=\"http://www.siri.org.uk/siri\" "
               "xmlns=\"http://www.vdv.de/ojp\" version=\"1.0\"><siri:OJPResponse><siri:ServiceDelivery>") +
        delivery + QByteArrayLiteral("</siri:ServiceDelivery></siri:OJPResponse></siri:OJP>");
}

/** A TRIAS answer around @p payload, everything in the TRIAS namespace. */
QByteArray trias(const QByteArray &payload)
{
    // No siri prefix is declared here, so fragments for this envelope have to write StopPointRef
    // or Longitude without one. There is no XML declaration either; the XML standard then assumes
    // UTF-8, which the umlauts in the fragments rely on.
    return QByteArrayLiteral("<Trias xmlns=\"http://www.vdv.de/trias\" version=\"1.2\"><ServiceDelivery>"
                             "<DeliveryPayload>") +
        payload + QByteArrayLiteral("</DeliveryPayload></ServiceDelivery></Trias>");
}

// Takes error conditions as well as results. It closes the envelope too, so a test that needs two
// deliveries in one answer calls ojp() itself, as lastDeliveryWins() does.
QByteArray locationDelivery(const QByteArray &results)
{
    return ojp("<OJPLocationInformationDelivery>" + results + "</OJPLocationInformationDelivery>");
}

// The outer Location is the result entry and the inner one the place itself, hence the doubled
// element. Stop name and location name are separate parameters because the locality tests depend
// on how the two relate. The arguments are inserted as raw XML, so a value with an ampersand or an
// angle bracket has to be passed already escaped.
QByteArray stopPlaceResult(const QByteArray &ref, const QByteArray &name, const QByteArray &locationName,
                           const QByteArray &position = "<GeoPosition><siri:Longitude>7.43913</siri:Longitude>"
                                                        "<siri:Latitude>46.94883</siri:Latitude></GeoPosition>")
{
    return "<Location><Location><StopPlace><StopPlaceRef>" + ref + "</StopPlaceRef><StopPlaceName><Text>" + name +
        "</Text></StopPlaceName></StopPlace><LocationName><Text>" + locationName + "</Text></LocationName>" + position +
        "</Location><Complete>true</Complete></Location>";
}

// With the default, an empty uicType, no UIC identifier is expected on any location, as the row
// "uic switched off" shows. Tests that check UIC codes pass "uic", because they look the code up
// by that string.
OpenJourneyPlannerParser makeParser(const QString &uicType = {})
{
    OpenJourneyPlannerParser parser;
    parser.setLocationIdentifierType(ownType);
    parser.setUicLocationIdentifierType(uicType);
    return parser;
}

/** A context with one stop place and one situation, then the stop event @p event. */
QByteArray stopEventDelivery(const QByteArray &event)
{
    // The context stands ahead of the result, which matters: calls are completed from places
    // already read, and contextAfterResults() covers the opposite order. Stop 8530813 is known
    // here with name, locality and coordinate, so a call to it can be told from a call to an
    // unlisted stop such as 8591119. Situation 42 of participant ZVV is the target of the
    // references in service().
    return ojp(
        "<OJPStopEventDelivery><StopEventResponseContext><Places>"
        "<Location><StopPlace><StopPlaceRef>8530813</StopPlaceRef><StopPlaceName><Text>Zürich Kreuzplatz</Text>"
        "</StopPlaceName></StopPlace><LocationName><Text>Zürich</Text></LocationName>"
        "<GeoPosition><siri:Longitude>8.55408</siri:Longitude><siri:Latitude>47.36488</siri:Latitude>"
        "</GeoPosition></Location></Places><Situations><PtSituation><siri:ParticipantRef>ZVV</siri:ParticipantRef>"
        "<siri:SituationNumber>42</siri:SituationNumber><siri:Summary>Works</siri:Summary>"
        "<siri:Description>No trams to Klusplatz</siri:Description></PtSituation></Situations>"
        "</StopEventResponseContext><StopEventResult><StopEvent>" +
        event + "</StopEvent></StopEventResult></OJPStopEventDelivery>");
}

// Wraps the legs into exactly one trip, so one journey is expected from it. The context is left
// out; transferLegs() adds one by text replacement. No check reads the Duration.
QByteArray tripDelivery(const QByteArray &legs)
{
    return ojp("<OJPTripDelivery><TripResult><Trip><Duration>PT5M</Duration>" + legs +
               "</Trip></TripResult></OJPTripDelivery>");
}

// One helper serves stop events and trip legs, since CallAtStop, LegBoard, LegIntermediates and
// LegAlight take the same children in these tests and differ in the element name. The reference
// has the siri prefix, so the result fits into ojp() but not into trias(), where that prefix is
// undeclared. The last argument is raw XML placed after the name; {} adds nothing.
QByteArray callAt(const QByteArray &element, const QByteArray &ref, const QByteArray &name, const QByteArray &extra)
{
    return "<" + element + "><siri:StopPointRef>" + ref + "</siri:StopPointRef><StopPointName><Text>" + name +
        "</Text></StopPointName>" + extra + "</" + element + ">";
}

// The times in the hand-written answers all lie on 5 March 2024, so a check names just the time of
// day. The recorded answers have other dates and spell out their QDateTime in full.
QDateTime utc(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second), Qt::UTC);
}

// Reduces locations to their names in result order, so that one comparison covers number, order
// and choice of the results.
QStringList names(const std::vector<Location> &locations)
{
    QStringList result;
    for (const auto &loc : locations) {
        result.push_back(loc.name());
    }
    return result;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is run first to fill a table,
// and the slot without that ending then runs once per row. QVERIFY and QCOMPARE return from the
// slot when they fail, so a check that later lines rely on has to come first, such as the size of
// a result before front() is called on it.
class OpenJourneyPlannerParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stopPlace()
    {
        // With a UIC type set, the seven digits 8507000 are expected under two types at once, the
        // own one and "uic", but not as an IFOPT identifier. The location name Bern (BE) begins
        // with the stop's name, so BE is left as the locality.
        auto parser = makeParser(QStringLiteral("uic"));
        const auto result =
            parser.parseLocationInformationResponse(locationDelivery(stopPlaceResult("8507000", "Bern", "Bern (BE)")));
        QVERIFY(!parser.hasError());
        QCOMPARE(result.size(), 1u);
        const auto &loc = result.front();
        QCOMPARE(loc.type(), Location::Stop);
        QCOMPARE(loc.name(), QStringLiteral("Bern"));
        QCOMPARE(loc.locality(), QStringLiteral("BE"));
        // QCOMPARE compares float values with a tolerance, so a small rounding difference from
        // reading the decimal text does not fail the test.
        QCOMPARE(loc.latitude(), 46.94883f);
        QCOMPARE(loc.longitude(), 7.43913f);
        QCOMPARE(loc.identifier(ownType), QStringLiteral("8507000"));
        QCOMPARE(loc.identifier(QStringLiteral("uic")), QStringLiteral("8507000"));
        QVERIFY(!loc.hasIdentifier(IfoptUtil::identifierType()));
    }

    void locality_data()
    {
        // The rows circle around one rule: if the location name is the stop's name followed by a
        // part in parentheses, that part is the locality. "Zürich, Sunnau (Adliswil)" for the stop
        // "Zürich, Sunnau" gives Adliswil. In each of the other rows one condition is not met, and
        // the whole location name is expected as the locality.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("locationName");
        QTest::addColumn<QString>("locality");
        QTest::newRow("name (locality)") << QByteArray("Zürich, Sunnau") << QByteArray("Zürich, Sunnau (Adliswil)")
                                         << QStringLiteral("Adliswil");
        QTest::newRow("locality only") << QByteArray("Bern") << QByteArray("Bern") << QStringLiteral("Bern");
        QTest::newRow("name differs in case")
            << QByteArray("Bern") << QByteArray("bern (BE)") << QStringLiteral("bern (BE)");
        // The text begins with the name and has a parenthesis, but goes on behind it. Taking just
        // BE would lose Ost.
        QTest::newRow("not ending in parenthesis")
            << QByteArray("Bern") << QByteArray("Bern (BE) Ost") << QStringLiteral("Bern (BE) Ost");
        QTest::newRow("other name") << QByteArray("Thun") << QByteArray("Bern (BE)") << QStringLiteral("Bern (BE)");
        // With an empty stop name nothing stands ahead of the parenthesis, so the text does not
        // count as name plus locality and keeps its parentheses.
        QTest::newRow("parenthesis first") << QByteArray() << QByteArray("(BE)") << QStringLiteral("(BE)");
    }
    void locality()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, locationName);
        QFETCH(QString, locality);
        auto parser = makeParser();
        const auto result =
            parser.parseLocationInformationResponse(locationDelivery(stopPlaceResult("8507000", name, locationName)));
        QCOMPARE(result.size(), 1u);
        QCOMPARE(result.front().locality(), locality);
    }

    void identifiers_data()
    {
        // The columns uic and ifopt hold the values expected under those types, where an empty
        // string stands for no such identifier. The own type needs no column, because
        // identifiers() expects the unchanged reference there in every row.
        QTest::addColumn<QByteArray>("ref");
        QTest::addColumn<QString>("uicType");
        QTest::addColumn<QString>("uic");
        QTest::addColumn<QString>("ifopt");
        QTest::newRow("uic code") << QByteArray("8507000") << QStringLiteral("uic") << QStringLiteral("8507000")
                                  << QString();
        QTest::newRow("uic switched off") << QByteArray("8507000") << QString() << QString() << QString();
        // Being all digits is not enough for a UIC code: 0850700 has seven digits but begins with
        // a zero, and 85070001 in the next row has one digit too many. Both are expected under the
        // own type alone.
        QTest::newRow("leading zero") << QByteArray("0850700") << QStringLiteral("uic") << QString() << QString();
        QTest::newRow("eight digits") << QByteArray("85070001") << QStringLiteral("uic") << QString() << QString();
        // The reference with colons is expected as an IFOPT identifier and not as a UIC code,
        // although the UIC type is set. The tests configure nothing for IFOPT; its type name comes
        // from IfoptUtil.
        QTest::newRow("ifopt") << QByteArray("ch:1:sloid:7000") << QStringLiteral("uic") << QString()
                               << QStringLiteral("ch:1:sloid:7000");
    }
    void identifiers()
    {
        QFETCH(QByteArray, ref);
        QFETCH(QString, uicType);
        QFETCH(QString, uic);
        QFETCH(QString, ifopt);
        auto parser = makeParser(uicType);
        const auto result = parser.parseLocationInformationResponse(locationDelivery(stopPlaceResult(ref, "X", "X")));
        QCOMPARE(result.size(), 1u);
        const auto &loc = result.front();
        QCOMPARE(loc.identifier(ownType), QString::fromLatin1(ref));
        QCOMPARE(loc.identifier(QStringLiteral("uic")), uic);
        QCOMPARE(loc.identifier(IfoptUtil::identifierType()), ifopt);
    }

    void emptyLocationsDropped()
    {
        auto parser = makeParser();
        // The first entry has an empty location name and the last has no inner Location at all, so
        // neither yields a name, an identifier or a coordinate. The good stop stands between them
        // to show that an empty entry neither stays in the result nor ends the reading.
        const auto result = parser.parseLocationInformationResponse(locationDelivery(
            "<Location><Location><LocationName/></Location><Complete>true</Complete></Location>" +
            stopPlaceResult("8507000", "Bern", "Bern") + "<Location><Complete>false</Complete></Location>"));
        QCOMPARE(names(result), QStringList {QStringLiteral("Bern")});
    }

    /** Servers send position elements without values; those are no coordinate, not the point 0/0. */
    void positionWithoutValues_data()
    {
        // Each position takes the place of the default one in stopPlaceResult(), so the rest of
        // the stop is intact. One usable value is not enough: a lone latitude of 47.1, or one next
        // to the longitude "east", must not leave a half-set pair behind.
        QTest::addColumn<QByteArray>("position");
        QTest::newRow("empty") << QByteArray("<GeoPosition/>");
        QTest::newRow("latitude only") << QByteArray("<GeoPosition><siri:Latitude>47.1</siri:Latitude></GeoPosition>");
        QTest::newRow("not a number") << QByteArray("<GeoPosition><siri:Longitude>east</siri:Longitude>"
                                                    "<siri:Latitude>47.1</siri:Latitude></GeoPosition>");
    }
    void positionWithoutValues()
    {
        QFETCH(QByteArray, position);
        auto parser = makeParser();
        const auto result = parser.parseLocationInformationResponse(
            locationDelivery(stopPlaceResult("8507000", "Bern", "Bern", position)));
        // The stop itself stays in the result, since it still has a name and a reference.
        QCOMPARE(result.size(), 1u);
        QVERIFY(!result.front().hasCoordinate());

        // Nor does such a location count as something: without name and identifier it is dropped.
        const auto nothing = parser.parseLocationInformationResponse(
            locationDelivery("<Location><Location>" + position + "</Location></Location>"));
        QVERIFY(nothing.empty());
    }

    void triasLocations()
    {
        // The same parse method takes both formats, and the test does nothing to announce TRIAS.
        // The result is a LocationResult with a StopPoint, where the OJP fragments above have
        // Location and StopPlace. The name's Text is followed by a Language element, whose "de"
        // must not end up in the name.
        auto parser = makeParser(QStringLiteral("uic"));
        const auto result = parser.parseLocationInformationResponse(
            trias("<LocationInformationResponse><LocationResult><Location><StopPoint><StopPointRef>8503000"
                  "</StopPointRef><StopPointName><Text>Zürich HB</Text><Language>de</Language></StopPointName>"
                  "</StopPoint><LocationName><Text>Zürich</Text></LocationName><GeoPosition><Longitude>8.54021"
                  "</Longitude><Latitude>47.37818</Latitude></GeoPosition></Location></LocationResult>"
                  "</LocationInformationResponse>"));
        QCOMPARE(result.size(), 1u);
        QCOMPARE(result.front().name(), QStringLiteral("Zürich HB"));
        QCOMPARE(result.front().identifier(QStringLiteral("uic")), QStringLiteral("8503000"));
        QCOMPARE(result.front().latitude(), 47.37818f);
    }

    void errors_data()
    {
        // An empty message also means that hasError() has to be false. The names column lists the
        // locations expected in spite of the error, because results already read are not thrown
        // away.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("names");
        const auto bern = stopPlaceResult("8507000", "Bern", "Bern");
        QTest::newRow("description") << locationDelivery("<siri:ErrorCondition><siri:Description>LOCATION_NORESULTS"
                                                         "</siri:Description></siri:ErrorCondition>")
                                     << QStringLiteral("LOCATION_NORESULTS") << QStringList();
        // An error condition without text does not count as an error, and the stop behind it is
        // read as usual. The next row leaves the Description out altogether and expects an empty
        // message too.
        QTest::newRow("empty description")
            << locationDelivery("<siri:ErrorCondition><siri:Description/></siri:ErrorCondition>" + bern) << QString()
            << QStringList {QStringLiteral("Bern")};
        QTest::newRow("no description") << locationDelivery(
                                               "<siri:ErrorCondition><siri:OtherError/></siri:ErrorCondition>")
                                        << QString() << QStringList();
        // B replaces A and is not joined to it, and the stop read ahead of the condition stays in
        // the result.
        QTest::newRow("last description wins, results kept")
            << locationDelivery(bern +
                                "<siri:ErrorCondition><siri:Description>A</siri:Description>"
                                "<siri:Description>B</siri:Description></siri:ErrorCondition>")
            << QStringLiteral("B") << QStringList {QStringLiteral("Bern")};
        // The cut below falls right behind the opening Text of the second stop's name. The
        // reference has been read by then, which keeps this entry from being dropped as empty,
        // unlike those in emptyLocationsDropped(). indexOf() takes the first match, so the first
        // stop must not contain the text "Zürich HB", or the cut would move forward.
        const auto twice = locationDelivery(bern + stopPlaceResult("8503000", "Zürich HB", "Zürich"));
        // What was read before the break is kept: here the second stop's reference, but not its name.
        QTest::newRow("truncated") << twice.left(twice.indexOf("Zürich HB"))
                                   << QStringLiteral("Premature end of document.")
                                   << QStringList {QStringLiteral("Bern"), QString()};
        // The replacement makes the last end tag differ from its start tag, so the XML breaks
        // after the error condition has been read. The closing bracket in the searched text
        // matters: without it the end tag of OJPResponse would be changed as well.
        QTest::newRow("service error kept over XML error")
            << locationDelivery("<siri:ErrorCondition><siri:Description>BUSY</siri:Description></siri:ErrorCondition>")
                   .replace("</siri:OJP>", "</siri:OJPX>")
            << QStringLiteral("BUSY") << QStringList();
        // The messages expected here, in the next row and for the truncated document are the
        // wording of Qt's XML stream reader, so these rows depend on Qt's texts. "Service
        // Unavailable" fails because text stands where the root element should begin, and the
        // empty input because it ends before any element.
        QTest::newRow("no XML") << QByteArray("Service Unavailable") << QStringLiteral("Start tag expected.")
                                << QStringList();
        QTest::newRow("empty") << QByteArray() << QStringLiteral("Premature end of document.") << QStringList();
    }
    void errors()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, message);
        QFETCH(QStringList, names);
        auto parser = makeParser();
        const auto result = parser.parseLocationInformationResponse(document);
        QCOMPARE(parser.errorMessage(), message);
        // Both ways of asking for an error have to agree, so an error that is set without a text
        // would fail here.
        QCOMPARE(parser.hasError(), !message.isEmpty());
        // The fetched variable hides the helper function of the same name, so the call needs the
        // leading colons.
        QCOMPARE(::names(result), names);
    }

    void lastDeliveryWins()
    {
        auto parser = makeParser();
        // A second delivery is not added to the first but replaces it: A and B are gone and C is
        // left, where a merged result would be A, B, C.
        const auto locations = parser.parseLocationInformationResponse(
            ojp("<OJPLocationInformationDelivery>" + stopPlaceResult("1", "A", "A") + stopPlaceResult("2", "B", "B") +
                "</OJPLocationInformationDelivery><OJPLocationInformationDelivery>" + stopPlaceResult("3", "C", "C") +
                "</OJPLocationInformationDelivery>"));
        QCOMPARE(names(locations), QStringList {QStringLiteral("C")});

        // The same rule for trips, told by counts. The first delivery has two trips of one leg
        // each, the second has one trip of two legs. One journey with two sections can only come
        // from the second; merged deliveries would give three journeys.
        const QByteArray leg = "<TripLeg><TimedLeg>" + callAt("LegBoard", "1", "A", {}) + callAt("LegAlight", "2", "B", {}) +
            "</TimedLeg></TripLeg>";
        const auto journeys = parser.parseTripResponse(
            ojp("<OJPTripDelivery><TripResult><Trip>" + leg + "</Trip></TripResult><TripResult><Trip>" + leg +
                "</Trip></TripResult></OJPTripDelivery><OJPTripDelivery><TripResult><Trip>" + leg + leg +
                "</Trip></TripResult></OJPTripDelivery>"));
        QCOMPARE(journeys.size(), 1u);
        QCOMPARE(journeys.front().sections().size(), 2u);
    }

    void stopEventCall()
    {
        auto parser = makeParser(QStringLiteral("uic"));
        // Only the call in ThisCall makes up the result; the references in PreviousCall and
        // OnwardCall must not overwrite its stop. The four times differ from one another, as do
        // the two quays, so a mix-up of arrival with departure or of planned with estimated values
        // shows up.
        const auto result = parser.parseStopEventResponse(stopEventDelivery(
            "<PreviousCall><CallAtStop><siri:StopPointRef>8591178</siri:StopPointRef></CallAtStop></PreviousCall>"
            "<ThisCall>" +
            callAt("CallAtStop", "8530813", "Kreuzplatz",
                   "<ServiceArrival><TimetabledTime>2024-03-05T12:00:00Z</TimetabledTime>"
                   "<EstimatedTime>2024-03-05T12:01:30Z</EstimatedTime></ServiceArrival>"
                   "<ServiceDeparture><TimetabledTime>2024-03-05T12:01:00Z</TimetabledTime>"
                   "<EstimatedTime>2024-03-05T12:02:00Z</EstimatedTime></ServiceDeparture>"
                   "<PlannedQuay><Text>B</Text></PlannedQuay><EstimatedQuay><Text>C</Text></EstimatedQuay>") +
            "</ThisCall><OnwardCall><CallAtStop><siri:StopPointRef>8591119</siri:StopPointRef></CallAtStop>"
            "</OnwardCall>"));
        QVERIFY(!parser.hasError());
        QCOMPARE(result.size(), 1u);
        const auto &s = result.front();
        // The context place, not the call's own name.
        QCOMPARE(s.stopPoint().name(), QStringLiteral("Zürich Kreuzplatz"));
        QCOMPARE(s.stopPoint().latitude(), 47.36488f);
        QCOMPARE(s.stopPoint().identifier(QStringLiteral("uic")), QStringLiteral("8530813"));
        QCOMPARE(s.scheduledArrivalTime(), utc(12, 0));
        QCOMPARE(s.expectedArrivalTime(), utc(12, 1, 30));
        QCOMPARE(s.scheduledDepartureTime(), utc(12, 1));
        QCOMPARE(s.expectedDepartureTime(), utc(12, 2));
        QCOMPARE(s.scheduledPlatform(), QStringLiteral("B"));
        QCOMPARE(s.expectedPlatform(), QStringLiteral("C"));
        // The call has no NotServicedStop element, and its absence means normal service.
        QCOMPARE(s.disruptionEffect(), Disruption::NormalService);
    }

    void callAtStop_data()
    {
        // The enum columns type and effect are carried as int, and callAtStop() casts the results
        // in the same way, so the enums need no metatype of their own to be fetched.
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("hasCoordinate");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("effect");

        // This stop is not among the context places, so the call's own name and reference are
        // used. That yields a Place without a coordinate, not a Stop.
        QTest::newRow("unknown stop") << QByteArray("<siri:StopPointRef>8591119</siri:StopPointRef><StopPointName>"
                                                    "<Text>Englischviertelstrasse</Text></StopPointName>")
                                      << QStringLiteral("Englischviertelstrasse") << QStringLiteral("8591119") << false
                                      << int(Location::Place) << QString() << int(Disruption::NormalService);
        // Without any reference the call still describes a place, with the name and position it
        // brings along and no identifier.
        QTest::newRow("own position")
            << QByteArray("<StopPointName><Text>Somewhere</Text></StopPointName><GeoPosition><siri:Longitude>8.5"
                          "</siri:Longitude><siri:Latitude>47.3</siri:Latitude></GeoPosition>")
            << QStringLiteral("Somewhere") << QString() << true << int(Location::Place) << QString()
            << int(Disruption::NormalService);
        // A bay fills the platform just as a quay does in stopEventCall(). The call has no name of
        // its own here, so name, coordinate and the type Stop can only come from the context.
        QTest::newRow("bays, not serviced")
            << QByteArray("<siri:StopPointRef>8530813</siri:StopPointRef><PlannedBay><Text>1</Text></PlannedBay>"
                          "<NotServicedStop>true</NotServicedStop>")
            << QStringLiteral("Zürich Kreuzplatz") << QStringLiteral("8530813") << true << int(Location::Stop)
            << QStringLiteral("1") << int(Disruption::NoService);
        // The value of NotServicedStop counts, not the mere presence of the element.
        QTest::newRow("serviced") << QByteArray("<siri:StopPointRef>8530813</siri:StopPointRef>"
                                                "<NotServicedStop>false</NotServicedStop>")
                                  << QStringLiteral("Zürich Kreuzplatz") << QStringLiteral("8530813") << true
                                  << int(Location::Stop) << QString() << int(Disruption::NormalService);
        // An empty reference does not pick the context entry of places without identifier.
        QTest::newRow("empty reference")
            << QByteArray("<siri:StopPointRef/><LocationName><Text>Nameless</Text></LocationName>")
            << QStringLiteral("Nameless") << QString() << false << int(Location::Place) << QString()
            << int(Disruption::NormalService);
    }
    void callAtStop()
    {
        QFETCH(QByteArray, call);
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QFETCH(bool, hasCoordinate);
        QFETCH(int, type);
        QFETCH(QString, platform);
        QFETCH(int, effect);
        auto parser = makeParser();
        // A context entry stored under the empty key, for the empty reference.
        auto document = stopEventDelivery("<ThisCall><CallAtStop>" + call + "</CallAtStop></ThisCall>");
        // replace() changes every match, but the document has a single end of Places, so one entry
        // is added. If the empty reference found that entry, the stop in the last row would be
        // called Zürich and not Nameless.
        document.replace("</Places>",
                         "<Location><TopographicPlace/><LocationName><Text>Zürich</Text></LocationName></Location>"
                         "</Places>");
        const auto result = parser.parseStopEventResponse(document);
        QCOMPARE(result.size(), 1u);
        const auto &s = result.front();
        QCOMPARE(s.stopPoint().name(), name);
        QCOMPARE(s.stopPoint().identifier(ownType), identifier);
        QCOMPARE(s.stopPoint().hasCoordinate(), hasCoordinate);
        QCOMPARE(int(s.stopPoint().type()), type);
        QCOMPARE(s.scheduledPlatform(), platform);
        QCOMPARE(int(s.disruptionEffect()), effect);
    }

    void mode_data()
    {
        // The rows set out an order of precedence: a known sub-mode decides first, then PtMode,
        // and with neither the mode is Unknown.
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("lineMode");
        QTest::newRow("sub-mode first") << QByteArray("<PtMode>rail</PtMode><siri:RailSubmode>regionalRail"
                                                      "</siri:RailSubmode>")
                                        << int(Line::LocalTrain);
        // An unfamiliar sub-mode does not spoil the result: the coarser "rail" takes over and
        // gives Train, where regionalRail in the row above gave LocalTrain.
        QTest::newRow("unknown sub-mode") << QByteArray("<PtMode>rail</PtMode><siri:RailSubmode>zeppelinish"
                                                        "</siri:RailSubmode>")
                                          << int(Line::Train);
        QTest::newRow("main mode only") << QByteArray("<PtMode>tram</PtMode><Name><Text>Tram</Text></Name>")
                                        << int(Line::Tramway);
        // The second of two sub-modes decides, so urbanRailway gives RapidTransit whatever "tube"
        // alone would give. They stand without the siri prefix here, unlike RailSubmode above, and
        // have to be recognised all the same.
        QTest::newRow("last sub-mode") << QByteArray("<PtMode>metro</PtMode><MetroSubmode>tube</MetroSubmode>"
                                                     "<MetroSubmode>urbanRailway</MetroSubmode>")
                                       << int(Line::RapidTransit);
        // A name that reads Tram is not taken as a hint at the mode.
        QTest::newRow("no mode") << QByteArray("<Name><Text>Tram</Text></Name>") << int(Line::Unknown);
    }
    void mode()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, lineMode);
        auto parser = makeParser();
        const auto result = parser.parseStopEventResponse(
            stopEventDelivery("<Service><Mode>" + mode +
                              "</Mode><PublishedLineName><Text>8</Text></PublishedLineName>"
                              "</Service>"));
        QCOMPARE(result.size(), 1u);
        QCOMPARE(int(result.front().route().line().mode()), lineMode);
        // The line name stands behind the Mode element, so this also shows that reading goes on in
        // the right place after each variant of it.
        QCOMPARE(result.front().route().line().name(), QStringLiteral("8"));
    }

    void service()
    {
        auto parser = makeParser();
        // The attribute has a Text nested in a Text, and its Code must not turn up in the notes.
        // Situation references are resolved by participant and number: ZVV and 42 match the
        // context entry, whose summary and description are joined to "Works: No trams to
        // Klusplatz". Notes are expected in the order of the answer, the attribute ahead of the
        // situation.
        const auto result = parser.parseStopEventResponse(stopEventDelivery(
            "<Service><PublishedLineName><Text>11</Text></PublishedLineName>"
            "<Attribute><Text><Text xml:lang=\"de\">Linie 11: Niederflureinstieg</Text></Text><Code>A__NF</Code>"
            "</Attribute><DestinationStopPointRef>8591233</DestinationStopPointRef>"
            "<DestinationText><Text>Zürich, Auzelg</Text></DestinationText>"
            "<SituationFullRef><siri:ParticipantRef>ZVV</siri:ParticipantRef><siri:SituationNumber>42"
            "</siri:SituationNumber></SituationFullRef>"
            "<SituationFullRef><siri:ParticipantRef>ZVV</siri:ParticipantRef><siri:SituationNumber>43"
            "</siri:SituationNumber></SituationFullRef>"
            "<ServiceSection><Mode><PtMode>tram</PtMode></Mode></ServiceSection></Service>"));
        QCOMPARE(result.size(), 1u);
        const auto &s = result.front();
        QCOMPARE(s.route().line().name(), QStringLiteral("11"));
        // The section's mode lands in the line that the service goes on with.
        QCOMPARE(s.route().line().mode(), Line::Tramway);
        QCOMPARE(s.route().direction(), QStringLiteral("Zürich, Auzelg"));
        // The unknown situation adds nothing.
        QCOMPARE(s.notes(),
                 (QStringList {QStringLiteral("Linie 11: Niederflureinstieg"),
                               QStringLiteral("Works: No trams to Klusplatz")}));
    }

    void contextAfterResults()
    {
        auto parser = makeParser();
        // The place is listed behind the result that refers to it. A stopover is not revisited
        // once the context arrives, so the call keeps its own name Kreuzplatz, where
        // stopEventCall() expects the longer one.
        const auto result = parser.parseStopEventResponse(
            ojp("<OJPStopEventDelivery><StopEventResult><StopEvent><ThisCall>" +
                callAt("CallAtStop", "8530813", "Kreuzplatz", {}) +
                "</ThisCall></StopEvent></StopEventResult><StopEventResponseContext><Places><Location><StopPlace>"
                "<StopPlaceRef>8530813</StopPlaceRef><StopPlaceName><Text>Zürich Kreuzplatz</Text></StopPlaceName>"
                "</StopPlace></Location></Places></StopEventResponseContext></OJPStopEventDelivery>"));
        QCOMPARE(result.size(), 1u);
        QCOMPARE(result.front().stopPoint().name(), QStringLiteral("Kreuzplatz"));
    }

    /** TRIAS has its context places under "Locations". */
    void triasStopEvent()
    {
        auto parser = makeParser();
        // TRIAS fragments have no siri prefix, so stopEventDelivery() and callAt() cannot be used
        // and the answer is written out. The call and the context place are linked by the
        // reference de:08212:1, which gives the stop its longer name and its coordinate.
        const auto result = parser.parseStopEventResponse(trias(
            "<StopEventResponse><StopEventResponseContext><Locations><Location><StopPoint><StopPointRef>de:08212:1"
            "</StopPointRef><StopPointName><Text>Karlsruhe Hbf</Text></StopPointName></StopPoint><GeoPosition>"
            "<Longitude>8.40212</Longitude><Latitude>48.99355</Latitude></GeoPosition></Location></Locations>"
            "</StopEventResponseContext><StopEventResult><StopEvent><ThisCall><CallAtStop><StopPointRef>de:08212:1"
            "</StopPointRef><StopPointName><Text>Hbf</Text></StopPointName><ServiceDeparture><TimetabledTime>"
            "2024-03-05T12:01:00+01:00</TimetabledTime></ServiceDeparture><PlannedBay><Text>Gleis 3</Text>"
            "</PlannedBay><EstimatedBay><Text>4</Text></EstimatedBay></CallAtStop></ThisCall><Service><Mode><PtMode>"
            "tram</PtMode></Mode><PublishedLineName><Text>S1</Text></PublishedLineName></Service></StopEvent>"
            "</StopEventResult></StopEventResponse>"));
        QCOMPARE(result.size(), 1u);
        const auto &s = result.front();
        QCOMPARE(s.stopPoint().name(), QStringLiteral("Karlsruhe Hbf"));
        QCOMPARE(s.stopPoint().latitude(), 48.99355f);
        QCOMPARE(s.stopPoint().identifier(IfoptUtil::identifierType()), QStringLiteral("de:08212:1"));
        // The answer has 12:01 with an offset of +01:00, which is 11:01 in UTC.
        QCOMPARE(s.scheduledDepartureTime(), utc(11, 1));
        // The planned bay reads "Gleis 3" and the estimated one plain "4". The word in front is
        // expected to be cut off, so that both platforms have the same form.
        QCOMPARE(s.scheduledPlatform(), QStringLiteral("3"));
        QCOMPARE(s.expectedPlatform(), QStringLiteral("4"));
        QCOMPARE(s.route().line().name(), QStringLiteral("S1"));
    }

    void timedLeg()
    {
        auto parser = makeParser();
        // A complete ride: boarding, two stops on the way, alighting, service and track. There is
        // no context in this answer, so the names have to come from the calls themselves.
        // Departure values are taken from LegBoard and arrival values from LegAlight.
        const auto result = parser.parseTripResponse(tripDelivery(
            "<TripLeg><LegId>1</LegId><TimedLeg>" +
            callAt("LegBoard", "8530813", "Kreuzplatz",
                   "<ServiceDeparture><TimetabledTime>2024-03-05T12:01:00Z</TimetabledTime><EstimatedTime>"
                   "2024-03-05T12:02:00Z</EstimatedTime></ServiceDeparture><PlannedQuay><Text>A</Text></PlannedQuay>"
                   "<NotServicedStop>true</NotServicedStop>") +
            callAt("LegIntermediates", "8591119", "Englischviertelstrasse",
                   "<ServiceArrival><TimetabledTime>2024-03-05T12:03:00Z</TimetabledTime></ServiceArrival>") +
            callAt("LegIntermediates", "8503083", "Römerhof", {}) +
            callAt("LegAlight", "8591233", "Klusplatz",
                   "<ServiceArrival><TimetabledTime>2024-03-05T12:06:00Z</TimetabledTime></ServiceArrival>"
                   "<EstimatedQuay><Text>2</Text></EstimatedQuay>") +
            "<Service><Mode><PtMode>tram</PtMode></Mode><PublishedLineName><Text>8</Text></PublishedLineName>"
            "<Attribute><Text><Text>Low floor</Text></Text></Attribute></Service>"
            "<LegTrack><TrackSection><LinkProjection><Position><siri:Longitude>8.55</"
            "siri:Longitude><siri:Latitude>47.36"
            "</siri:Latitude></Position><Position><siri:Latitude>1</siri:Latitude></Position><Position><siri:Longitude>"
            "8.56</siri:Longitude><siri:Latitude>47.37</siri:Latitude></Position></LinkProjection><RoadName>Track"
            "</RoadName></TrackSection></LegTrack></TimedLeg></TripLeg>"));
        QVERIFY(!parser.hasError());
        QCOMPARE(result.size(), 1u);
        const auto sections = result.front().sections();
        QCOMPARE(sections.size(), 1u);
        const auto &s = sections.front();
        QCOMPARE(s.mode(), JourneySection::PublicTransport);
        QCOMPARE(s.from().name(), QStringLiteral("Kreuzplatz"));
        QCOMPARE(s.to().name(), QStringLiteral("Klusplatz"));
        QCOMPARE(s.to().identifier(ownType), QStringLiteral("8591233"));
        QCOMPARE(s.scheduledDepartureTime(), utc(12, 1));
        QCOMPARE(s.expectedDepartureTime(), utc(12, 2));
        QCOMPARE(s.scheduledArrivalTime(), utc(12, 6));
        // The alighting call has a timetabled time alone, and the expected arrival stays invalid
        // instead of being filled with the planned 12:06.
        QVERIFY(!s.expectedArrivalTime().isValid());
        QCOMPARE(s.scheduledDeparturePlatform(), QStringLiteral("A"));
        QCOMPARE(s.expectedArrivalPlatform(), QStringLiteral("2"));
        // The boarding call is marked as not serviced, yet the section as a whole is expected to
        // stay at normal service.
        QCOMPARE(s.disruptionEffect(), Disruption::NormalService);
        QCOMPARE(s.route().line().name(), QStringLiteral("8"));
        QCOMPARE(s.route().line().mode(), Line::Tramway);
        QCOMPARE(s.notes(), QStringList {QStringLiteral("Low floor")});
        // Only the stops between boarding and alighting are listed, in the order of the answer.
        // The second one has no times at all and is kept nevertheless.
        const auto &stops = s.intermediateStops();
        QCOMPARE(stops.size(), 2u);
        QCOMPARE(stops[0].stopPoint().name(), QStringLiteral("Englischviertelstrasse"));
        QCOMPARE(stops[0].scheduledArrivalTime(), utc(12, 3));
        QCOMPARE(stops[1].stopPoint().name(), QStringLiteral("Römerhof"));
        // One path section; the point without longitude is left out.
        const auto path = s.path();
        QCOMPARE(path.sections().size(), 1u);
        // Points have the longitude as x and the latitude as y, so swapping the two would fail
        // here.
        QCOMPARE(path.sections().front().path(), QPolygonF({QPointF(8.55, 47.36), QPointF(8.56, 47.37)}));
        QCOMPARE(path.sections().front().description(), QStringLiteral("Track"));
    }

    void transferLegs_data()
    {
        QTest::addColumn<QByteArray>("leg");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("descriptions");

        // Shared by all rows, so transferLegs() can check the ends and times in the same way for
        // each. The start has nothing but a reference and depends on the context for its name,
        // while the end has no reference and brings its own name and position. The time window
        // supplies departure and arrival: 12:00:00 and 12:09:54.
        const QByteArray ends = "<LegStart><siri:StopPointRef>8530813</siri:StopPointRef></LegStart><LegEnd>"
                                "<GeoPosition><siri:Longitude>8.54</siri:Longitude><siri:Latitude>47.36</siri:Latitude>"
                                "</GeoPosition><LocationName><Text>Home</Text></LocationName></LegEnd>"
                                "<TimeWindowStart>2024-03-05T12:00:00Z</TimeWindowStart>"
                                "<TimeWindowEnd>2024-03-05T12:09:54Z</TimeWindowEnd>";
        // The second section has a road name but no positions, and still has to appear in the
        // path. The road names become the descriptions; the TurnAction "left" must not.
        const QByteArray guidance =
            "<PathGuidance><PathGuidanceSection><TrackSection><LinkProjection><Position><siri:Longitude>8.55"
            "</siri:Longitude><siri:Latitude>47.36</siri:Latitude></Position></LinkProjection><RoadName>Kreuzplatz"
            "</RoadName></TrackSection><TurnAction>left</TurnAction></PathGuidanceSection><PathGuidanceSection>"
            "<TrackSection><RoadName>Zeltweg</RoadName></TrackSection></PathGuidanceSection></PathGuidance>";
        // A ContinuousLeg is expected as Walking, the two other kinds of leg as Transfer.
        QTest::newRow("continuous") << "<ContinuousLeg>" + ends + guidance + "</ContinuousLeg>"
                                    << int(JourneySection::Walking)
                                    << QStringList {QStringLiteral("Kreuzplatz"), QStringLiteral("Zeltweg")};
        QTest::newRow("transfer") << "<TransferLeg>" + ends + "</TransferLeg>" << int(JourneySection::Transfer)
                                  << QStringList();
        // Here NavigationPath, NavigationSection and Projection take the place of PathGuidance,
        // PathGuidanceSection and LinkProjection, and the coordinates have no siri prefix. The
        // path is expected to be read just the same.
        QTest::newRow("interchange, navigation path")
            << "<InterchangeLeg>" + ends +
                "<NavigationPath><NavigationSection><TrackSection><Projection><Position><Longitude>8.55</Longitude>"
                "<Latitude>47.36</Latitude></Position></Projection><RoadName>Stairs</RoadName></TrackSection>"
                "</NavigationSection></NavigationPath></InterchangeLeg>"
            << int(JourneySection::Transfer) << QStringList {QStringLiteral("Stairs")};
    }
    void transferLegs()
    {
        QFETCH(QByteArray, leg);
        QFETCH(int, mode);
        QFETCH(QStringList, descriptions);
        auto parser = makeParser();
        // The context names the start; the leg's LegTrack is not its path.
        auto document = tripDelivery("<TripLeg>" + leg + "</TripLeg>");
        // Inserts the context ahead of the trip that refers to it. Its entry is a StopPoint, where
        // the stop event context above has a StopPlace; both have to be found by their reference.
        document.replace("<OJPTripDelivery>",
                         "<OJPTripDelivery><TripResponseContext><Places><Location><StopPoint><siri:StopPointRef>"
                         "8530813</siri:StopPointRef><StopPointName><Text>Zürich Kreuzplatz</Text></StopPointName>"
                         "</StopPoint></Location></Places></TripResponseContext>");
        const auto result = parser.parseTripResponse(document);
        QCOMPARE(result.size(), 1u);
        QCOMPARE(result.front().sections().size(), 1u);
        // Taken as a copy, which stays valid even if sections() returns a temporary list.
        const auto s = result.front().sections().front();
        QCOMPARE(int(s.mode()), mode);
        QCOMPARE(s.from().name(), QStringLiteral("Zürich Kreuzplatz"));
        QCOMPARE(s.to().name(), QStringLiteral("Home"));
        QCOMPARE(s.to().latitude(), 47.36f);
        QCOMPARE(s.scheduledDepartureTime(), utc(12, 0));
        QCOMPARE(s.scheduledArrivalTime(), utc(12, 9, 54));
        QStringList found;
        for (const auto &section : s.path().sections()) {
            found.push_back(section.description());
        }
        // Comparing the descriptions checks number and order of the path sections together. A leg
        // without guidance expects an empty list, so no path may be made up from its two ends.
        QCOMPARE(found, descriptions);
    }

    void recordedLocations_data()
    {
        // count is the number of locations in the whole answer, and index picks the one that is
        // compared in detail. The uic value is expected twice, under the own type and under "uic".
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locality");
        QTest::addColumn<QString>("uic");
        QTest::addColumn<float>("latitude");
        QTest::addColumn<float>("longitude");

        QTest::newRow("ojp Bern") << QStringLiteral("ojp/ojpch-lir-bern.xml") << 1 << 0 << QStringLiteral("Bern")
                                  << QStringLiteral("Bern") << QStringLiteral("8507000") << 46.94883f << 7.43913f;
        // The stop compared here is the second in the answer. Its locality Adliswil differs from
        // the city in its name, the case that the first row of locality_data() covers with a
        // hand-written answer.
        QTest::newRow("ojp Zürich by name")
            << QStringLiteral("ojp/sbbtest-lir-name-zuerich.xml") << 15 << 1 << QStringLiteral("Zürich, Sunnau")
            << QStringLiteral("Adliswil") << QStringLiteral("8591388") << 47.32708f << 8.52961f;
        QTest::newRow("ojp circle") << QStringLiteral("ojp/sbbtest-lir-circle-kreuzplatz.xml") << 4 << 0
                                    << QStringLiteral("Zürich Kreuzplatz") << QStringLiteral("Zürich")
                                    << QStringLiteral("8530813") << 47.36488f << 8.55408f;
        QTest::newRow("ojp by reference") << QStringLiteral("ojp/sbbtest-lir-stoppointref-kreuzplatz.xml") << 1 << 0
                                          << QStringLiteral("Zürich Kreuzplatz") << QStringLiteral("Zürich")
                                          << QStringLiteral("8530813") << 47.36488f << 8.55408f;
        QTest::newRow("trias Zürich") << QStringLiteral("trias/ch-lir-zuerich.xml") << 6 << 0
                                      << QStringLiteral("Zürich HB") << QStringLiteral("Zürich")
                                      << QStringLiteral("8503000") << 47.37818f << 8.54021f;
    }
    void recordedLocations()
    {
        // Stands ahead of the first access to a fixture, as in the other recorded tests.
        VELMORA_REQUIRE_SHARED_FIXTURES();
        QFETCH(QString, file);
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, locality);
        QFETCH(QString, uic);
        QFETCH(float, latitude);
        QFETCH(float, longitude);
        const auto data = Test::readSharedFixture(file);
        // Tells a missing or empty fixture from a parser problem; an empty document would
        // otherwise fail further down as a premature end of document.
        QVERIFY(!data.isEmpty());
        auto parser = makeParser(QStringLiteral("uic"));
        const auto result = parser.parseLocationInformationResponse(data);
        QVERIFY2(!parser.hasError(), qPrintable(parser.errorMessage()));
        QCOMPARE(int(result.size()), count);
        // Holds for every location of the answer, not just the one picked by index, so a single
        // stop that is read incompletely fails the row.
        for (const auto &loc : result) {
            QCOMPARE(loc.type(), Location::Stop);
            QVERIFY(!loc.name().isEmpty());
            QVERIFY(loc.hasCoordinate());
            QVERIFY(loc.hasIdentifier(QStringLiteral("uic")));
        }
        // The index is within range because the count has been compared above; a shorter result
        // would have ended the slot there.
        const auto &loc = result[index];
        QCOMPARE(loc.name(), name);
        QCOMPARE(loc.locality(), locality);
        QCOMPARE(loc.identifier(ownType), uic);
        QCOMPARE(loc.identifier(QStringLiteral("uic")), uic);
        QCOMPARE(loc.latitude(), latitude);
        QCOMPARE(loc.longitude(), longitude);
    }

    /** Answers to searches for other kinds of places: no stops, but places with a coordinate. */
    void recordedOtherPlaces_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::newRow("addresses") << QStringLiteral("ojp/sbbtest-lir-circle-addresses-kreuzplatz.xml") << 12;
        QTest::newRow("points of interest") << QStringLiteral("ojp/ojpch-lir-poi-sharing-bern.xml") << 25;
    }
    void recordedOtherPlaces()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        QFETCH(QString, file);
        QFETCH(int, count);
        auto parser = makeParser(QStringLiteral("uic"));
        const auto result = parser.parseLocationInformationResponse(Test::readSharedFixture(file));
        QVERIFY(!parser.hasError());
        QCOMPARE(int(result.size()), count);
        // The UIC type is set, but these places must carry no identifier at all, and without a
        // stop their type stays Place.
        for (const auto &loc : result) {
            QCOMPARE(loc.type(), Location::Place);
            QVERIFY(loc.hasCoordinate());
            QVERIFY(loc.identifiers().isEmpty());
        }
    }

    void recordedStopEvents()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        auto parser = makeParser(QStringLiteral("uic"));
        const auto result = parser.parseStopEventResponse(
            Test::readSharedFixture(QStringLiteral("ojp/sbbtest-ser-geoposition-kreuzplatz.xml")));
        QVERIFY(!parser.hasError());
        QCOMPARE(result.size(), 3u);
        // Departures at the stops around a coordinate, completed from the context places.
        QStringList stops;
        for (const auto &s : result) {
            stops.push_back(s.stopPoint().name());
            QVERIFY(s.stopPoint().hasCoordinate());
            QVERIFY(s.stopPoint().hasIdentifier(QStringLiteral("uic")));
            QVERIFY(s.scheduledDepartureTime().isValid());
        }
        // Three stopovers at three different stops, in the order of the answer.
        QCOMPARE(stops,
                 (QStringList {QStringLiteral("Zürich Kreuzplatz"), QStringLiteral("Zürich Stadelhofen FB"),
                               QStringLiteral("Zürich, Römerhof")}));
        const auto &first = result.front();
        QCOMPARE(first.stopPoint().latitude(), 47.36488f);
        QCOMPARE(first.stopPoint().identifier(QStringLiteral("uic")), QStringLiteral("8530813"));
        // Arrival and departure fall on the same minute in this recording, so these two checks
        // cannot reveal a swap; stopEventCall() does that with different times.
        QCOMPARE(first.scheduledDepartureTime(), QDateTime(QDate(2020, 1, 28), QTime(12, 1), Qt::UTC));
        QCOMPARE(first.scheduledArrivalTime(), QDateTime(QDate(2020, 1, 28), QTime(12, 1), Qt::UTC));
        QCOMPARE(first.route().line().mode(), Line::Tramway);
        QCOMPARE(first.route().direction(), QStringLiteral("Zürich, Klusplatz"));
        QVERIFY(!first.route().line().name().isEmpty());
    }

    void recordedErrors_data()
    {
        // trips selects the parse method that fits the answer: true for parseTripResponse(), false
        // for parseStopEventResponse().
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("trips");
        QTest::addColumn<QString>("message");
        QTest::newRow("no stop events") << QStringLiteral("ojp/sbbtest-ser-error-noeventfound.xml") << false
                                        << QStringLiteral("STOPEVENT_NOEVENTFOUND");
        QTest::newRow("no trips") << QStringLiteral("ojp/sbbtest-tr-error-notripfound.xml") << true
                                  << QStringLiteral("TRIP_NOTRIPFOUND");
    }
    void recordedErrors()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        QFETCH(QString, file);
        QFETCH(bool, trips);
        QFETCH(QString, message);
        auto parser = makeParser();
        const auto data = Test::readSharedFixture(file);
        // The two methods return lists of different element types, so the conditional takes the
        // sizes, which gives both branches a common type.
        const auto count = trips ? parser.parseTripResponse(data).size() : parser.parseStopEventResponse(data).size();
        QCOMPARE(count, 0u);
        QVERIFY(parser.hasError());
        QCOMPARE(parser.errorMessage(), message);
    }

    void recordedTrips()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        auto parser = makeParser(QStringLiteral("uic"));
        const auto result = parser.parseTripResponse(
            Test::readSharedFixture(QStringLiteral("ojp/sbbtest-tr-kreuzplatz-stadelhofen.xml")));
        QVERIFY(!parser.hasError());
        QCOMPARE(result.size(), 4u);

        QStringList lines;
        for (const auto &journey : result) {
            // Each journey in this recording consists of one section, which makes front()
            // sufficient for the checks that follow.
            QCOMPARE(journey.sections().size(), 1u);
            lines.push_back(journey.sections().front().route().line().name());
        }
        // The last journey is a walk. Its section has no line, hence the empty name at the end.
        QCOMPARE(lines, (QStringList {QStringLiteral("8"), QStringLiteral("11"), QStringLiteral("186"), QString()}));

        const auto tram = result[0].sections().front();
        QCOMPARE(tram.mode(), JourneySection::PublicTransport);
        QCOMPARE(tram.route().line().mode(), Line::Tramway);
        QCOMPARE(tram.route().direction(), QStringLiteral("Zürich, Hardturm"));
        // The stop point entry of the context, which has the coordinate, replaced the stop place entry without.
        QCOMPARE(tram.from().name(), QStringLiteral("Zürich Kreuzplatz"));
        QCOMPARE(tram.from().latitude(), 47.36488f);
        QCOMPARE(tram.to().name(), QStringLiteral("Zürich Stadelhofen FB"));
        QCOMPARE(tram.to().longitude(), 8.54813f);
        QCOMPARE(tram.scheduledDepartureTime(), QDateTime(QDate(2020, 1, 13), QTime(9, 59), Qt::UTC));
        QCOMPARE(tram.scheduledArrivalTime(), QDateTime(QDate(2020, 1, 13), QTime(10, 1), Qt::UTC));
        QCOMPARE(tram.path().sections().size(), 1u);
        QCOMPARE(tram.path().sections().front().path().size(), 77);
        // The path begins close to the stop but not on it: its first latitude is 47.36487, while
        // the stop has 47.36488. The point therefore comes from the recorded track and is not a
        // copy of the stop's position.
        QCOMPARE(tram.path().sections().front().path().first(), QPointF(8.55409, 47.36487));

        QCOMPARE(result[1].sections().front().notes(), QStringList {QStringLiteral("Linie 11: Niederflureinstieg")});
        QCOMPARE(result[2].sections().front().route().line().mode(), Line::LocalTrain);

        // The walking alternative, read from the same answer as the rides. Its ends are stops too,
        // so the destination keeps its UIC code, unlike the plain place Home in transferLegs().
        const auto walk = result[3].sections().front();
        QCOMPARE(walk.mode(), JourneySection::Walking);
        QCOMPARE(walk.from().name(), QStringLiteral("Zürich Kreuzplatz"));
        QCOMPARE(walk.to().name(), QStringLiteral("Zürich Stadelhofen"));
        QCOMPARE(walk.to().identifier(QStringLiteral("uic")), QStringLiteral("8503003"));
        QCOMPARE(walk.scheduledDepartureTime(), QDateTime(QDate(2020, 1, 13), QTime(10, 0), Qt::UTC));
        QCOMPARE(walk.scheduledArrivalTime(), QDateTime(QDate(2020, 1, 13), QTime(10, 9, 54), Qt::UTC));
        // The walk is split into seven described path sections, where the tram ride above has a
        // single one.
        const auto guidance = walk.path().sections();
        QCOMPARE(guidance.size(), 7u);
        QCOMPARE(guidance.front().description(), QStringLiteral("Kreuzplatz"));
        QCOMPARE(guidance.front().path().size(), 2);
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header. Without that include the meta object code would be missing when linking.
VELMORA_TEST_MAIN(OpenJourneyPlannerParserTest)

#include "tst_openjourneyplannerparser.moc"
