/*
 * Feeds hand-written XML and recorded answers to the EFA XML parser and compares the locations,
 * departures, journeys and paths that come back. The helpers build the XML: section tests wrap
 * their partial routes in a whole trip answer and go through the same entry point as a recorded
 * trip, while tests of smaller pieces place a reader on one element and call the matching parser
 * method directly. The tests share only the logging rules, which have to let debug messages
 * through because some tests expect them. Tests with recorded answers switch warnings off while
 * parsing and put the rules back afterwards.
 */
#include "efaparsertestutil.h"
#include "testmain.h"

#include <efaxmlparser.h>
#include <ifoptutil.h>
#include <journey.h>
#include <journeysection.h>
#include <line.h>
#include <loadinfo.h>
#include <location.h>
#include <path.h>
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

// The type under which makeParser() has the parser file its identifiers. Tests look ids up by the
// same type, so the value itself is arbitrary as long as it differs from the IFOPT type, which is
// checked separately.
const QString idType = QStringLiteral("efatest");
// Some tests announce debug messages with QTest::ignoreMessage, which fails the test if the
// message does not arrive. With debug output of the category off, those tests would fail although
// the parsing is right.
constexpr QLatin1String verboseRules("org.zanthe.velmora.debug=true");

// Gives each caller a parser of its own, because error state and request context are read from the
// parser after parsing. The identifier type has to be set before anything is parsed, or looking
// ids up by idType would find nothing.
std::unique_ptr<EfaXmlParser> makeParser()
{
    auto parser = std::make_unique<EfaXmlParser>();
    parser->setLocationIdentifierType(idType);
    return parser;
}

// However many partial routes are passed in, they end up in a single itdRoute and so in a single
// journey. That is what lets parseSections() insist on exactly one.
QByteArray tripAnswer(const QByteArray &partialRoutes)
{
    return "<itdRequest sessionID=\"S1\"><itdTripRequest requestID=\"3\"><itdItinerary><itdRouteList><itdRoute>"
           "<itdPartialRouteList>" +
        partialRoutes + "</itdPartialRouteList></itdRoute></itdRouteList></itdItinerary></itdTripRequest></itdRequest>";
}

/** The sections of the single journey of a trip answer with @p partialRoutes. */
std::vector<JourneySection> parseSections(const QByteArray &partialRoutes)
{
    auto parser = makeParser();
    auto journeys = parser->parseTripResponse(tripAnswer(partialRoutes));
    // Anything but one journey without a reader error is logged and turned into an empty list.
    // Callers then fail at their size check, or at(0) throws, and journeys[0] below is reached
    // only when it exists.
    if (journeys.size() != 1 || parser->hasReaderError()) {
        qWarning() << "unexpected answer" << journeys.size() << parser->errorMessage();
        return {};
    }
    return journeys[0].takeSections();
}

// Writes a time on 1 March 2024, the day local() uses as well. The element name matters: where a
// point holds both, itdDateTimeTarget is the scheduled time and itdDateTime the expected one.
// Numbers are written without padding, so 12:05 becomes hour="12" minute="5".
QByteArray dateTime(const char *element, int hour, int minute)
{
    return QByteArray("<") + element + "><itdDate year=\"2024\" month=\"3\" day=\"1\" weekday=\"6\"/><itdTime hour=\"" +
        QByteArray::number(hour) + "\" minute=\"" + QByteArray::number(minute) + "\"/></" + element + ">";
}

// The counterpart of dateTime() for expected values. No zone is named, so this is system local
// time, which is also how the parser's results are compared throughout these tests.
QDateTime local(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 3, 1), QTime(hour, minute, second));
}

// Builds one step of a footpath. The from and to values are indexes into the polygon that goes
// with the step, and the travel time is in seconds. The street name contains the from index, so
// "Street 0" in a result shows which step a path section was made of.
QByteArray descriptionElem(int from, int to, int travelTime, int niveau = 0, const QByteArray &indoorType = {},
                           const QByteArray &floorChange = {})
{
    QByteArray elem = "<itdITPathDescriptionElem><fromPathCoordIdx>" + QByteArray::number(from) +
        "</fromPathCoordIdx><toPathCoordIdx>" + QByteArray::number(to) + "</toPathCoordIdx><traveltime>" +
        QByteArray::number(travelTime) + "</traveltime><niveau>" + QByteArray::number(niveau) +
        "</niveau><streetname>Street " + QByteArray::number(from) + "</streetname>";
    // The attribute list is left out entirely when neither attribute is given, so the plain steps
    // also cover the case of a step without genAttrList.
    if (!indoorType.isEmpty() || !floorChange.isEmpty()) {
        elem += "<genAttrList>";
        if (!indoorType.isEmpty()) {
            elem += "<genAttrElem><name>INDOOR_TYPE</name><value>" + indoorType + "</value></genAttrElem>";
        }
        if (!floorChange.isEmpty()) {
            elem += "<genAttrElem><name>FLOOR_LEVEL_DIFFERENCE</name><value>" + floorChange + "</value></genAttrElem>";
        }
        elem += "</genAttrList>";
    }
    return elem + "</itdITPathDescriptionElem>";
}

// Points are pairs separated by spaces, with longitude before latitude: "11.0,48.0" has to come
// out as QPointF(11.0, 48.0).
QByteArray pathCoordinates(const char *element, const QByteArray &points)
{
    return QByteArray("<") + element + "><coordEllipsoid>WGS84</coordEllipsoid><itdCoordinateString>" + points +
        "</itdCoordinateString></" + element + ">";
}

/** Silences the warnings about the coordinate system of the recorded answers while it lives. */
struct QuietWarnings
{
    QuietWarnings()
    {
        // Setting filter rules replaces the previous set as a whole, so the debug rule has to be
        // repeated here next to the one that turns warnings off.
        QLoggingCategory::setFilterRules(
            QStringLiteral("org.zanthe.velmora.debug=true\norg.zanthe.velmora.warning=false"));
    }
    // Goes back to the fixed rules of initTestCase(), not to whatever was active at construction.
    // Nested instances would therefore bring the warnings back as soon as the inner one ends.
    ~QuietWarnings() { QLoggingCategory::setFilterRules(verboseRules); }
};

// Keeps the order of the stops, so a single comparison with a list of names checks number, order
// and content together.
QStringList stopNames(const std::vector<Stopover> &stops)
{
    QStringList names;
    for (const auto &stop : stops) {
        names.push_back(stop.stopPoint().name());
    }
    return names;
}

} // namespace

// A slot with a _data partner runs once for each row of that partner. Parsers are created inside
// the test functions, so no parser state passes from one row or test to the next; the logging
// rules are the only thing that persists. Q_OBJECT in a .cpp file is why the generated .moc file
// is included at the end.
class EfaXmlParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(verboseRules); }

    // Each row gives the attributes of one element and what has to be read from them. Together the
    // rows fix three choices: which coordinates are accepted, which attribute provides the
    // identifier, and which of the gid attributes provides the IFOPT.
    void testLocationCommon_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<float>("latitude");
        QTest::addColumn<float>("longitude");
        QTest::addColumn<QString>("locality");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("ifopt");
        QTest::addColumn<Location::Type>("type");
        QTest::addColumn<QString>("message");

        // Marks rows in which no coordinate may be set. NaN does not compare equal to itself, so
        // the test asks std::isnan() before it compares any values.
        const float nan = NAN;
        QTest::newRow("stop") << QByteArray("stopID=\"1000\" x=\"11.5\" y=\"48.1\" mapName=\"WGS84[DD.ddddd]\" "
                                            "place=\"München\"")
                              << 48.1f << 11.5f << QStringLiteral("München") << QStringLiteral("1000") << QString()
                              << Location::Stop << QString();
        // Without a map name the numbers are taken as longitude and latitude, just as with the
        // WGS84 name in the first row.
        QTest::newRow("no map name") << QByteArray("stopID=\"1000\" x=\"11.5\" y=\"48.1\"") << 48.1f << 11.5f
                                     << QString() << QStringLiteral("1000") << QString() << Location::Stop << QString();
        // An unsupported map name costs only the coordinate and logs a warning. Identifier and
        // stop type are still read from the same element.
        QTest::newRow("other map name") << QByteArray("stopID=\"1000\" x=\"3361949\" y=\"456292\" mapName=\"NAV3\"")
                                        << nan << nan << QString() << QStringLiteral("1000") << QString()
                                        << Location::Stop
                                        << QStringLiteral("Coordinate system not supported! \"NAV3\"");
        // Half a coordinate counts as none, and so does one with a part that is not a number, as
        // in the next row.
        QTest::newRow("only x") << QByteArray("x=\"11.5\"") << nan << nan << QString() << QString() << QString()
                                << Location::Place << QString();
        QTest::newRow("coordinate no number") << QByteArray("x=\"east\" y=\"48.1\"") << nan << nan << QString()
                                              << QString() << QString() << Location::Place << QString();
        // This stopID is treated as if it were not there: it gives neither an identifier nor the
        // stop type, while 1000 in the first row gives both.
        QTest::newRow("placeholder") << QByteArray("stopID=\"99999998\" anyType=\"\"") << nan << nan << QString()
                                     << QString() << QString() << Location::Place << QString();
        // With no stopID, the stateless value becomes the identifier. It does not make the
        // location a stop by itself: "coord" is not a handled type, so the location stays a Place
        // and a debug message is logged.
        QTest::newRow("stateless") << QByteArray("stateless=\"coord:1:2\" anyType=\"coord\"") << nan << nan << QString()
                                   << QStringLiteral("coord:1:2") << QString() << Location::Place
                                   << QStringLiteral("Unhandled EFA location type: \"coord\"");
        QTest::newRow("stop by any type")
            << QByteArray("stateless=\"1000\" anyType=\"stop\"") << nan << nan << QString() << QStringLiteral("1000")
            << QString() << Location::Stop << QString();
        // The point gid "123" is not an IFOPT and is passed over, so the area gid is used, which
        // in turn goes before the plain gid. The next row shows that a valid point gid goes before
        // the area gid.
        QTest::newRow("area gid") << QByteArray("stopID=\"1\" pointGid=\"123\" areaGid=\"de:09162:2\" "
                                                "gid=\"de:09162:3\"")
                                  << nan << nan << QString() << QStringLiteral("1") << QStringLiteral("de:09162:2")
                                  << Location::Stop << QString();
        QTest::newRow("point gid") << QByteArray("stopID=\"1\" pointGid=\"de:09162:2:1:1\" areaGid=\"de:09162:2\"")
                                   << nan << nan << QString() << QStringLiteral("1") << QStringLiteral("de:09162:2:1:1")
                                   << Location::Stop << QString();
        QTest::newRow("gid") << QByteArray("stopID=\"1\" gid=\"de:09162:3\"") << nan << nan << QString()
                             << QStringLiteral("1") << QStringLiteral("de:09162:3") << Location::Stop << QString();
    }
    void testLocationCommon()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(float, latitude);
        QFETCH(float, longitude);
        QFETCH(QString, locality);
        QFETCH(QString, id);
        QFETCH(QString, ifopt);
        QFETCH(Location::Type, type);
        QFETCH(QString, message);

        QXmlStreamReader xml("<e " + attributes + "/>");
        ScopedXmlStreamReader reader(xml);
        // Attributes can only be read once the reader stands on the element, so this step has to
        // come before parseLocationCommon().
        QVERIFY(reader.readNextElement());
        // The start of the text decides the level to expect: the coordinate message is a warning,
        // the one about the location type a debug message. The announcement has to precede the
        // parsing that triggers it.
        if (!message.isEmpty()) {
            QTest::ignoreMessage(message.startsWith(QLatin1String("Coordinate")) ? QtWarningMsg : QtDebugMsg,
                                 qPrintable(message));
        }
        Location loc;
        makeParser()->parseLocationCommon(loc, reader);
        if (std::isnan(latitude)) {
            QVERIFY(!loc.hasCoordinate());
        } else {
            QCOMPARE(loc.latitude(), latitude);
            QCOMPARE(loc.longitude(), longitude);
        }
        QCOMPARE(loc.locality(), locality);
        // An identifier that was not set reads as an empty string, which compares equal to the
        // QString() of the rows that expect none.
        QCOMPARE(loc.identifier(idType), id);
        QCOMPARE(loc.identifier(IfoptUtil::identifierType()), ifopt);
        QCOMPARE(loc.type(), type);
    }

    void testStopFinder()
    {
        auto parser = makeParser();
        // Four name elements and two assigned stops go in and three locations come out. Dropped
        // are the name without any identifier, the street, which is no stop, and the assigned stop
        // without a stopID. The assigned stop that remains follows the names.
        const auto locations = parser->parseStopFinderResponse(
            "<itdRequest sessionID=\"S9\"><itdStopFinderRequest requestID=\"1\"><itdOdv><itdOdvName>"
            "<odvNameElem stopID=\"1000\" anyType=\"stop\" x=\"11.5\" y=\"48.1\" mapName=\"WGS84[DD.ddddd]\">"
            "Marien<b>skipped</b>platz</odvNameElem>"
            "<odvNameElem anyType=\"stop\" stateless=\"de:09162:5\">By stateless</odvNameElem>"
            "<odvNameElem anyType=\"stop\">No identifier</odvNameElem>"
            "<odvNameElem anyType=\"street\" stateless=\"streetID:1\">A street</odvNameElem>"
            "</itdOdvName><itdOdvAssignedStops>"
            "<itdOdvAssignedStop stopID=\"2000\" nameWithPlace=\"München, Karlsplatz\" value=\"x\">Karlsplatz"
            "</itdOdvAssignedStop><itdOdvAssignedStop nameWithPlace=\"No stop\"/>"
            "</itdOdvAssignedStops></itdOdv></itdStopFinderRequest></itdRequest>");
        QCOMPARE(parser->error(), Reply::NoError);
        QCOMPARE(locations.size(), 3u);
        // The text on both sides of the child element is joined and the child's own text is left
        // out: "Marien" and "platz" remain, "skipped" does not.
        QCOMPARE(locations[0].name(), QStringLiteral("Marienplatz"));
        QCOMPARE(locations[0].identifier(idType), QStringLiteral("1000"));
        QCOMPARE(locations[0].type(), Location::Stop);
        QCOMPARE(locations[0].latitude(), 48.1f);
        QCOMPARE(locations[1].name(), QStringLiteral("By stateless"));
        QCOMPARE(locations[1].identifier(idType), QStringLiteral("de:09162:5"));
        QCOMPARE(locations[1].type(), Location::Stop);
        // nameWithPlace takes precedence over the element text, which is only "Karlsplatz".
        QCOMPARE(locations[2].name(), QStringLiteral("München, Karlsplatz"));
        QCOMPARE(locations[2].type(), Location::Stop);
        QCOMPARE(locations[2].identifier(idType), QStringLiteral("2000"));
        // A stop finder has no session to continue.
        QVERIFY(parser->requestContext().sessionID.isEmpty());
    }

    void testDepartures()
    {
        auto parser = makeParser();
        // The first departure has nearly every optional part, the second refers to a stop that is
        // not among the assigned ones, and the third has only a name. Even the third must yield a
        // stopover, so absent parts do not discard a departure.
        const auto stopovers = parser->parseDmResponse(
            "<itdRequest sessionID=\"S1\"><itdDepartureMonitorRequest requestID=\"2\"><itdOdv><itdOdvAssignedStops>"
            "<itdOdvAssignedStop stopID=\"1000\" x=\"11.5\" y=\"48.1\" mapName=\"WGS84[DD.ddddd]\" "
            "gid=\"de:09162:1\" nameWithPlace=\"München, Marienplatz\"/>"
            "</itdOdvAssignedStops></itdOdv><itdDepartureList>"
            "<itdDeparture stopID=\"1000\" platformName=\"Gleis 2\" stopName=\"Marienplatz\" occupancy=\"FEW_SEATS\">" +
            dateTime("itdDateTime", 12, 5) +
            "<itdRTDateTime><itdDate year=\"2024\" month=\"3\" day=\"1\"/><itdTime hour=\"12\" minute=\"9\"/>"
            "</itdRTDateTime>"
            "<itdServingLine number=\"S1\" motType=\"1\" direction=\"Freising\"><itdNoTrain name=\"S-Bahn\"/>"
            "<itdOperator><name>First</name></itdOperator><x><name>DB Regio</name></x></itdServingLine>"
            "<itdInfoLinkList><itdBannerInfo><infoLink><infoLinkText>Works</infoLinkText><infoText>"
            "<subtitle>Works at the station</subtitle><wmlText>WML text</wmlText><other>no</other></infoText>"
            "</infoLink></itdBannerInfo></itdInfoLinkList>"
            "</itdDeparture>"
            "<itdDeparture stopID=\"3000\" stopName=\"Elsewhere\" occupancy=\"standing\">" +
            dateTime("itdDateTime", 12, 10) +
            "<itdServingLine number=\"52\" motType=\"5\"/></itdDeparture>"
            "<itdDeparture stopName=\"No load\"/>"
            "</itdDepartureList></itdDepartureMonitorRequest></itdRequest>");
        QCOMPARE(parser->error(), Reply::NoError);
        // The session id comes from the itdRequest element and the request id from the
        // itdDepartureMonitorRequest inside it. Both have to be kept together, unlike in the stop
        // finder test, where no session may remain.
        QCOMPARE(parser->requestContext().sessionID, QStringLiteral("S1"));
        QCOMPARE(parser->requestContext().requestID, QStringLiteral("2"));
        QCOMPARE(stopovers.size(), 3u);

        const auto &first = stopovers[0];
        QCOMPARE(first.scheduledDepartureTime(), local(12, 5));
        // The 12:09 in itdRTDateTime does not set an expected departure; only the 12:05 of
        // itdDateTime is taken over.
        QVERIFY(!first.hasExpectedDepartureTime());
        // The word "Gleis" is removed from the platform, so "Gleis 2" leaves "2".
        QCOMPARE(first.scheduledPlatform(), QStringLiteral("2"));
        // Coordinate and identifiers of the assigned stop, the name of the departure.
        QCOMPARE(first.stopPoint().name(), QStringLiteral("Marienplatz"));
        // The departure element itself has no coordinate. This one comes from the assigned stop
        // with the same stopID, 1000.
        QCOMPARE(first.stopPoint().latitude(), 48.1f);
        QCOMPARE(first.stopPoint().identifier(IfoptUtil::identifierType()), QStringLiteral("de:09162:1"));
        QCOMPARE(first.stopPoint().identifier(idType), QStringLiteral("1000"));
        QCOMPARE(first.stopPoint().type(), Location::Stop);
        QCOMPARE(first.loadInformation().size(), 1u);
        QCOMPARE(first.loadInformation()[0].load(), Load::Medium);
        QCOMPARE(first.route().line().name(), QStringLiteral("S1"));
        QCOMPARE(first.route().line().mode(), Line::RapidTransit);
        // There are two name elements below the serving line, at different depths. Both are seen,
        // and the one read last replaces the first.
        QCOMPARE(first.route().line().operatorName(), QStringLiteral("DB Regio"));
        QCOMPARE(first.route().direction(), QStringLiteral("Freising"));
        // "Works" is contained in the subtitle, which replaces it.
        QCOMPARE(first.notes(), QStringList({QStringLiteral("Works at the station"), QStringLiteral("WML text")}));

        const auto &second = stopovers[1];
        // Stop 3000 matches no assigned stop, so nothing is added to it. The coordinate of stop
        // 1000 must not leak into this departure.
        QVERIFY(!second.stopPoint().hasCoordinate());
        QCOMPARE(second.stopPoint().name(), QStringLiteral("Elsewhere"));
        // A value that is not recognised still gives an entry, with an unknown load. Only a
        // departure without the occupancy attribute, such as the third, has no entry at all.
        QCOMPARE(second.loadInformation().at(0).load(), Load::Unknown);
        QCOMPARE(second.route().line().mode(), Line::Bus);
        QVERIFY(second.route().line().operatorName().isEmpty());

        QVERIFY(stopovers[2].loadInformation().empty());
        QCOMPARE(stopovers[2].stopPoint().type(), Location::Stop);
    }

    void testLoad_data()
    {
        QTest::addColumn<QByteArray>("occupancy");
        QTest::addColumn<Load::Category>("load");
        QTest::newRow("many") << QByteArray("MANY_SEATS") << Load::Low;
        QTest::newRow("few") << QByteArray("FEW_SEATS") << Load::Medium;
        QTest::newRow("standing") << QByteArray("STANDING_ONLY") << Load::High;
        // The values are compared with regard to case: FEW_SEATS in capitals means medium load,
        // the same word in lower case is unknown.
        QTest::newRow("lower case") << QByteArray("few_seats") << Load::Unknown;
        QTest::newRow("other") << QByteArray("FULL") << Load::Unknown;
    }
    void testLoad()
    {
        QFETCH(QByteArray, occupancy);
        QFETCH(Load::Category, load);
        // The answer begins at itdDepartureList, without the usual outer elements. The parser
        // accepts that as part of an answer, which testNotAnAnswer() checks on its own.
        const auto stopovers = makeParser()->parseDmResponse("<itdDepartureList><itdDeparture occupancy=\"" +
                                                             occupancy + "\"/></itdDepartureList>");
        QCOMPARE(stopovers.at(0).loadInformation().size(), 1u);
        QCOMPARE(stopovers.at(0).loadInformation()[0].load(), load);
    }

    // The type attribute drives the section mode and motType the line mode, and the two are
    // checked separately because a row may set one without the other. Rows without a motType
    // expect an unknown line mode.
    void testMeansOfTransport_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<JourneySection::Mode>("mode");
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<Line::Mode>("lineMode");
        QTest::addColumn<QString>("message");

        QTest::newRow("bus") << QByteArray("type=\"5\" motType=\"5\" shortname=\"52\" productName=\"Bus\" "
                                           "destination=\"Giesing\"")
                             << JourneySection::PublicTransport << QStringLiteral("52") << Line::Bus << QString();
        // The section becomes a walk and gets no line name, yet motType 0 is still read and leaves
        // Train as the line mode.
        QTest::newRow("footpath") << QByteArray("type=\"0\" productName=\"Fussweg\" motType=\"0\"")
                                  << JourneySection::Walking << QString() << Line::Train << QString();
        // A negative type is no obstacle to public transport: mode and line are read as for the
        // bus in the first row.
        QTest::newRow("negative type") << QByteArray("type=\"-1\" motType=\"4\" shortname=\"19\"")
                                       << JourneySection::PublicTransport << QStringLiteral("19") << Line::Tramway
                                       << QString();
        QTest::newRow("waiting") << QByteArray("type=\"97\"") << JourneySection::Waiting << QString() << Line::Unknown
                                 << QString();
        QTest::newRow("transfer") << QByteArray("type=\"98\"") << JourneySection::Transfer << QString() << Line::Unknown
                                  << QString();
        // Only public transport takes its line name from shortname; for a walk the attribute has
        // no effect.
        QTest::newRow("walking") << QByteArray("type=\"100\" shortname=\"ignored\"") << JourneySection::Walking
                                 << QString() << Line::Unknown << QString();
        // Type 93 is neither public transport nor one of the types with a meaning of their own, so
        // the section mode is Invalid and the shortname is not used.
        QTest::newRow("between") << QByteArray("type=\"93\" shortname=\"ignored\"") << JourneySection::Invalid
                                 << QString() << Line::Unknown << QString();
        // An individual means of transport the parser does not know is logged and falls back to
        // walking, as the test checks below. Type 101, in contrast, is known and gives a bike.
        QTest::newRow("individual 105") << QByteArray("type=\"105\"") << JourneySection::IndividualTransport
                                        << QString() << Line::Unknown
                                        << QStringLiteral("Unknown means of individual transport: 105");
    }
    void testMeansOfTransport()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(JourneySection::Mode, mode);
        QFETCH(QString, lineName);
        QFETCH(Line::Mode, lineMode);
        QFETCH(QString, message);
        if (!message.isEmpty()) {
            QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        }
        // The partial route has type "PT" in every row, so a result such as Waiting or Walking can
        // only come from the itdMeansOfTransport element.
        const auto sections = parseSections("<itdPartialRoute type=\"PT\"><itdMeansOfTransport " + attributes +
                                            "><itdOperator><name>Operator</name></itdOperator></itdMeansOfTransport>"
                                            "</itdPartialRoute>");
        QCOMPARE(sections.size(), 1u);
        const auto &section = sections[0];
        QCOMPARE(section.mode(), mode);
        QCOMPARE(section.route().line().name(), lineName);
        QCOMPARE(section.route().line().mode(), lineMode);
        if (mode == JourneySection::IndividualTransport) {
            QCOMPARE(section.individualTransport().mode(), IndividualTransport::Walk);
        }
        // The operator is part of the XML in every row but is compared only where a line is
        // expected. Nothing is laid down about it for the other rows.
        if (!lineName.isEmpty()) {
            QCOMPARE(section.route().line().operatorName(), QStringLiteral("Operator"));
        }
    }

    void testBikeSection()
    {
        // The type number alone has to be enough for both the bike and its Park qualifier, since
        // the element carries nothing else.
        const auto sections =
            parseSections("<itdPartialRoute type=\"IT\"><itdMeansOfTransport type=\"101\"/></itdPartialRoute>");
        QCOMPARE(sections.at(0).mode(), JourneySection::IndividualTransport);
        QCOMPARE(sections.at(0).individualTransport().mode(), IndividualTransport::Bike);
        QCOMPARE(sections.at(0).individualTransport().qualifier(), IndividualTransport::Park);
    }

    void testSectionEnds()
    {
        // The usage attribute decides which end of the section a point describes, and a point with
        // an empty usage is ignored. The departure has both kinds of time and platform, the
        // arrival only one of each, so the test shows what is scheduled and what is expected when
        // one of a pair is absent.
        const auto sections = parseSections(
            "<itdPartialRoute type=\"PT\">"
            "<itdPoint usage=\"departure\" stopID=\"1000\" name=\"Marienplatz\" plannedPlatformName=\"Gleis 1\" "
            "platformName=\"Gleis 2\" x=\"11.5\" y=\"48.1\">" +
            dateTime("itdDateTime", 12, 7) + dateTime("itdDateTimeTarget", 12, 5) +
            "</itdPoint>"
            "<itdPoint usage=\"arrival\" stopID=\"2000\" name=\"Ostbahnhof\" platformName=\"3\">" +
            dateTime("itdDateTimeTarget", 12, 15) +
            "</itdPoint><itdPoint usage=\"\" name=\"ignored\"/>"
            "<itdMeansOfTransport type=\"1\" motType=\"1\" shortname=\"S1\" productName=\"S-Bahn\"/>"
            "<infoLink><infoLinkText>Elevator out of order</infoLinkText></infoLink>"
            "<itdInfoTextList><infoTextListElem>Bicycles allowed</infoTextListElem>"
            "<infoTextListElem>Elevator out of order</infoTextListElem><other>no</other></itdInfoTextList>"
            "</itdPartialRoute>");
        QCOMPARE(sections.size(), 1u);
        const auto &section = sections[0];
        QCOMPARE(section.from().name(), QStringLiteral("Marienplatz"));
        QCOMPARE(section.from().identifier(idType), QStringLiteral("1000"));
        QCOMPARE(section.from().latitude(), 48.1f);
        // Although the plain itdDateTime with 12:07 is read first, it ends up as the expected
        // time, because the point also has an itdDateTimeTarget with 12:05. The order of the two
        // elements in the XML does not decide this.
        QCOMPARE(section.scheduledDepartureTime(), local(12, 5));
        QCOMPARE(section.expectedDepartureTime(), local(12, 7));
        QCOMPARE(section.scheduledDeparturePlatform(), QStringLiteral("1"));
        QCOMPARE(section.expectedDeparturePlatform(), QStringLiteral("2"));
        QCOMPARE(section.to().name(), QStringLiteral("Ostbahnhof"));
        QCOMPARE(section.scheduledArrivalTime(), local(12, 15));
        QVERIFY(!section.hasExpectedArrivalTime());
        // The arrival has no plannedPlatformName. Its platformName counts as expected and is not
        // copied to the scheduled platform.
        QVERIFY(section.scheduledArrivalPlatform().isEmpty());
        QCOMPARE(section.expectedArrivalPlatform(), QStringLiteral("3"));
        QCOMPARE(section.route().line().modeString(), QStringLiteral("S-Bahn"));
        // The elevator note is given twice, in the info link and again in the text list. It is
        // kept once, at the place where it was first read, and elements of other names in the list
        // add nothing.
        QCOMPARE(section.notes(),
                 QStringList({QStringLiteral("Elevator out of order"), QStringLiteral("Bicycles allowed")}));
    }

    // The first and the last point of a sequence are the ends of the section and not intermediate
    // stops, so A, B, C, D leaves B and C, and A, B leaves nothing. A list of a single point is
    // left as it is.
    void testStopSequence_data()
    {
        QTest::addColumn<QByteArrayList>("points");
        QTest::addColumn<QStringList>("names");
        const auto point = [](const char *name) -> QByteArray {
            return "<itdPoint name=\"" + QByteArray(name) + "\">" + dateTime("itdDateTime", 12, 0) + "</itdPoint>";
        };
        QTest::newRow("one") << QByteArrayList({point("A")}) << QStringList({QStringLiteral("A")});
        QTest::newRow("two") << QByteArrayList({point("A"), point("B")}) << QStringList();
        QTest::newRow("four") << QByteArrayList({point("A"), point("B"), point("C"), point("D")})
                              << QStringList({QStringLiteral("B"), QStringLiteral("C")});
        // A child of another name is no stop and does not count towards the ends either: X is
        // skipped, A and C are cut off and B remains.
        QTest::newRow("other children ignored")
            << QByteArrayList({point("A"), "<x name=\"X\"/>", point("B"), point("C")})
            << QStringList({QStringLiteral("B")});
    }
    void testStopSequence()
    {
        QFETCH(QByteArrayList, points);
        QFETCH(QStringList, names);
        const auto sections =
            parseSections("<itdPartialRoute><itdStopSeq>" + points.join() + "</itdStopSeq></itdPartialRoute>");
        QCOMPARE(stopNames(sections.at(0).intermediateStops()), names);
    }

    // Covers how a stop's scheduled time is chosen when it has several times, and how depDelay, in
    // minutes, turns that time into an expected one.
    void testIntermediateStop_data()
    {
        QTest::addColumn<QByteArray>("point");
        QTest::addColumn<QDateTime>("scheduled");
        QTest::addColumn<QDateTime>("expected");
        // A point can contain a time with impossible parts, such as day -1 and minute -1. It must
        // not replace a valid time read before it and must not become a time of its own.
        const auto invalidDateTime = QByteArray("<itdDateTime><itdDate year=\"0\" month=\"0\" day=\"-1\"/>"
                                                "<itdTime hour=\"0\" minute=\"-1\"/></itdDateTime>");
        QTest::newRow("delay") << "<itdPoint depDelay=\"2\">" + dateTime("itdDateTime", 12, 0) + "</itdPoint>"
                               << local(12, 0) << local(12, 2);
        // A delay of 0 is information too: the stop is on time, and the expected time equals the
        // scheduled one. Without the attribute, nothing is known and the expected time stays
        // invalid.
        QTest::newRow("delay 0") << "<itdPoint depDelay=\"0\">" + dateTime("itdDateTime", 12, 0) + "</itdPoint>"
                                 << local(12, 0) << local(12, 0);
        // A negative value is not subtracted. It counts as no delay information, so -9999 leaves
        // the expected time unset and does not move it days back.
        QTest::newRow("negative delay") << "<itdPoint depDelay=\"-9999\">" + dateTime("itdDateTime", 12, 0) +
                "</itdPoint>" << local(12, 0)
                                        << QDateTime();
        QTest::newRow("no delay") << "<itdPoint>" + dateTime("itdDateTime", 12, 0) + "</itdPoint>" << local(12, 0)
                                  << QDateTime();
        QTest::newRow("delay no number") << "<itdPoint depDelay=\"x\">" + dateTime("itdDateTime", 12, 0) + "</itdPoint>"
                                         << local(12, 0) << QDateTime();
        // The later element, the departure, wins over the arrival, and the delay is added to it:
        // 12:01 plus 1 minute is 12:02. Adding it to the arrival would give 12:01.
        QTest::newRow("arrival and departure") << "<itdPoint depDelay=\"1\">" + dateTime("itdDateTime", 12, 0) +
                dateTime("itdDateTime", 12, 1) +
                "</itdPoint>" << local(12, 1) << local(12, 2);
        QTest::newRow("invalid time skipped") << "<itdPoint>" + dateTime("itdDateTime", 12, 0) + invalidDateTime +
                "</itdPoint>" << local(12, 0) << QDateTime();
        QTest::newRow("only invalid") << "<itdPoint>" + invalidDateTime + "</itdPoint>" << QDateTime() << QDateTime();
    }
    void testIntermediateStop()
    {
        QFETCH(QByteArray, point);
        QFETCH(QDateTime, scheduled);
        QFETCH(QDateTime, expected);
        QXmlStreamReader xml(point);
        ScopedXmlStreamReader reader(xml);
        QVERIFY(reader.readNextElement());
        const auto stop = makeParser()->parsePartialTripIntermediateStop(reader.subReader());
        // Two invalid QDateTime values compare equal, so the rows that expect no time can use the
        // same comparison as the others.
        QCOMPARE(stop.scheduledDepartureTime(), scheduled);
        QCOMPARE(stop.expectedDepartureTime(), expected);
    }

    void testIntermediateStopLocation()
    {
        // A stop along the way names its platform in the attribute "platform", while the ends of a
        // section use "platformName". The word "Gleis" is removed here as well.
        QXmlStreamReader xml("<itdPoint stopID=\"1000\" name=\"Marienplatz\" platform=\"Gleis 3\" x=\"11.5\" "
                             "y=\"48.1\" mapName=\"WGS84[DD.ddddd]\"/>");
        ScopedXmlStreamReader reader(xml);
        QVERIFY(reader.readNextElement());
        const auto stop = makeParser()->parsePartialTripIntermediateStop(reader.subReader());
        QCOMPARE(stop.stopPoint().name(), QStringLiteral("Marienplatz"));
        QCOMPARE(stop.stopPoint().identifier(idType), QStringLiteral("1000"));
        QCOMPARE(stop.stopPoint().longitude(), 11.5f);
        QCOMPARE(stop.scheduledPlatform(), QStringLiteral("3"));
    }

    void testWalkingPath()
    {
        // The second step runs backwards, from 5 to 3, in a polygon of 4 points. The warning gives
        // from, to and the size of the polygon, in that order.
        QTest::ignoreMessage(QtWarningMsg, "weird polygon indexes? 5 3 4");
        const auto sections =
            parseSections("<itdPartialRoute type=\"IT\">" +
                          pathCoordinates("itdPathCoordinates", "11.0,48.0 11.1,48.1 11.2,48.2 11.3,48.3") +
                          "<itdITPathDescription><itdITPathDescriptionList>" + descriptionElem(0, 1, 30) +
                          descriptionElem(5, 3, 10) + descriptionElem(1, 3, 60, 0, "STAIRS", "-1") +
                          "</itdITPathDescriptionList></itdITPathDescription>"
                          "<itdMeansOfTransport type=\"100\"/></itdPartialRoute>");
        QCOMPARE(sections.size(), 1u);
        const auto &section = sections[0];
        QCOMPARE(section.mode(), JourneySection::Walking);
        const auto &pathSections = section.path().sections();
        // Three steps go in and two come out. The unusable one is left out, and the steps before
        // and after it are kept in their order.
        QCOMPARE(pathSections.size(), 2u);
        QCOMPARE(pathSections[0].path(), QPolygonF({QPointF(11.0, 48.0), QPointF(11.1, 48.1)}));
        QCOMPARE(pathSections[0].description(), QStringLiteral("Street 0"));
        // Both indexes are inclusive, so 1 to 3 covers the points 1, 2 and 3.
        QCOMPARE(pathSections[1].path().size(), 3);
        QCOMPARE(pathSections[1].maneuver(), PathSection::Stairs);
        // The change is the one stated in FLOOR_LEVEL_DIFFERENCE. It cannot come from the levels,
        // as niveau is 0 in all the steps here.
        QCOMPARE(pathSections[1].floorLevelChange(), -1);
    }

    void testWalkingWithoutDescriptions()
    {
        // Descriptions ahead of the polygon have nothing to index into; the polygon then is the whole path.
        const auto sections = parseSections(
            "<itdPartialRoute type=\"IT\"><itdITPathDescription>"
            "<itdITPathDescriptionList>" +
            descriptionElem(0, 1, 30) + "</itdITPathDescriptionList></itdITPathDescription>" +
            pathCoordinates("itdPathCoordinates", "11.0,48.0 11.1,48.1 11.2,48.2") + "</itdPartialRoute>");
        // There is no itdMeansOfTransport in this partial route, so the walk follows from its type
        // "IT" alone.
        QCOMPARE(sections.at(0).mode(), JourneySection::Walking);
        QCOMPARE(sections.at(0).path().sections().size(), 1u);
        QCOMPARE(sections.at(0).path().sections()[0].path().size(), 3);
    }

    void testTransferFromInterchangePath()
    {
        // One partial route has to become two sections, the ride and a transfer after it. It
        // contains two polygons of three points each and one list of steps. The steps belong to
        // the interchange path, so they must shape the transfer and leave the ride's own polygon
        // whole.
        const auto sections =
            parseSections("<itdPartialRoute type=\"PT\">"
                          "<itdPoint usage=\"departure\" name=\"A\">" +
                          dateTime("itdDateTimeTarget", 12, 0) + "</itdPoint><itdPoint usage=\"arrival\" name=\"B\">" +
                          dateTime("itdDateTimeTarget", 12, 30) +
                          "</itdPoint><itdMeansOfTransport type=\"4\" motType=\"4\" shortname=\"19\"/>" +
                          pathCoordinates("itdPathCoordinates", "11.0,48.0 11.1,48.1 11.2,48.2") +
                          "<itdITPathDescription><itdITPathDescriptionList>" + descriptionElem(0, 1, 60) +
                          descriptionElem(1, 2, 120) +
                          "</itdITPathDescriptionList></itdITPathDescription>"
                          "<itdInterchangePathCoordinates>" +
                          pathCoordinates("itdPathCoordinates", "11.2,48.2 11.25,48.25 11.3,48.3") +
                          "</itdInterchangePathCoordinates></itdPartialRoute>");
        QCOMPARE(sections.size(), 2u);
        const auto &ride = sections[0];
        QCOMPARE(ride.mode(), JourneySection::PublicTransport);
        // The ride keeps its own polygon as a one-section path.
        QCOMPARE(ride.path().sections().size(), 1u);
        QCOMPARE(ride.path().sections()[0].path().size(), 3);

        const auto &transfer = sections[1];
        QCOMPARE(transfer.mode(), JourneySection::Transfer);
        QCOMPARE(transfer.scheduledDepartureTime(), local(12, 30));
        // The transfer starts when the ride arrives and lasts as long as its steps together: 60 +
        // 120 seconds are 3 minutes, so 12:30 becomes 12:33.
        QCOMPARE(transfer.scheduledArrivalTime(), local(12, 33));
        QCOMPARE(transfer.path().sections().size(), 2u);
        // The ends are taken from the first and the last point of the transfer's path, with x as
        // longitude and y as latitude: (11.2, 48.2) and (11.3, 48.3).
        QCOMPARE(transfer.from().latitude(), 48.2f);
        QCOMPARE(transfer.from().longitude(), 11.2f);
        QCOMPARE(transfer.to().latitude(), 48.3f);
        QCOMPARE(transfer.to().longitude(), 11.3f);
        // The start is a bare coordinate; the name "B" of the stop where the ride ends is not
        // copied to it.
        QVERIFY(transfer.from().name().isEmpty());
    }

    void testTransferWithoutUsableStretch()
    {
        // Indexes that fit the ride's polygon but not the interchange path: no point to put the ends at.
        QTest::ignoreMessage(QtWarningMsg, "weird polygon indexes? 1 3 2");
        // The step covers the points 1 to 3. The ride's polygon has four points and would allow
        // that, but the interchange path has only two, which is the 2 at the end of the warning.
        const auto sections = parseSections(
            "<itdPartialRoute type=\"PT\"><itdPoint usage=\"arrival\" name=\"B\">" +
            dateTime("itdDateTimeTarget", 12, 30) + "</itdPoint><itdMeansOfTransport type=\"4\" motType=\"4\"/>" +
            pathCoordinates("itdPathCoordinates", "11.0,48.0 11.1,48.1 11.2,48.2 11.3,48.3") +
            "<itdITPathDescription><itdITPathDescriptionList>" + descriptionElem(1, 3, 60) +
            "</itdITPathDescriptionList></itdITPathDescription><itdInterchangePathCoordinates>" +
            pathCoordinates("itdPathCoordinates", "11.3,48.3 11.4,48.4") +
            "</itdInterchangePathCoordinates></itdPartialRoute>");
        QCOMPARE(sections.size(), 2u);
        QVERIFY(sections[1].path().isEmpty());
        QVERIFY(!sections[1].from().hasCoordinate());
        QVERIFY(!sections[1].to().hasCoordinate());
        // The transfer is kept although its path is empty, and the travel time of the rejected
        // step still counts: 12:30 plus 60 seconds is 12:31.
        QCOMPARE(sections[1].scheduledArrivalTime(), local(12, 31));
    }

    // The four lists of a row run in parallel, one entry for each step: the maneuver as a number
    // that is cast to PathSection::Maneuver, the level, the change stated in the answer and the
    // change after resolving.
    void testResolvePathDescription_data()
    {
        QTest::addColumn<QList<int>>("maneuvers");
        QTest::addColumn<QList<int>>("niveaus");
        QTest::addColumn<QList<int>>("explicitChanges");
        QTest::addColumn<QList<int>>("changes");
        // Stairs with no stated change get one derived from the levels. They lead from level 0 to
        // level 2, so the change is 2 - 0 = 2.
        QTest::newRow("stairs up") << QList<int>({0, 1, 0}) << QList<int>({0, 0, 2}) << QList<int>({0, 0, 0})
                                   << QList<int>({0, 2, 0});
        // A stated change other than 0 is never replaced: the levels would give 2, but -1 stays. A
        // value of 0 counts as not stated.
        QTest::newRow("explicit change kept")
            << QList<int>({0, 1, 0}) << QList<int>({0, 0, 2}) << QList<int>({0, -1, 0}) << QList<int>({0, -1, 0});
        // Two level changes in one path are resolved independently of each other, and going down
        // gives negative values: 1 - 3 = -2 for the first and 0 - 1 = -1 for the second.
        QTest::newRow("elevator down") << QList<int>({0, 2, 0, 3, 0}) << QList<int>({3, 3, 1, 1, 0})
                                       << QList<int>({0, 0, 0, 0, 0}) << QList<int>({0, -2, 0, -1, 0});
        // An ordinary move gets no change even if the levels around it differ, here from 0 to 2.
        QTest::newRow("move not changed")
            << QList<int>({0, 0, 0}) << QList<int>({0, 0, 2}) << QList<int>({0, 0, 0}) << QList<int>({0, 0, 0});
        // The first and the last step have a neighbour on one side only and are left alone,
        // whatever their maneuver. A path of two steps consists of nothing but ends, so the next
        // row expects no change at all.
        QTest::newRow("ends not changed")
            << QList<int>({1, 0, 1}) << QList<int>({0, 1, 2}) << QList<int>({0, 0, 0}) << QList<int>({0, 0, 0});
        QTest::newRow("too short") << QList<int>({1, 0}) << QList<int>({0, 2}) << QList<int>({0, 0})
                                   << QList<int>({0, 0});
    }
    void testResolvePathDescription()
    {
        QFETCH(QList<int>, maneuvers);
        QFETCH(QList<int>, niveaus);
        QFETCH(QList<int>, explicitChanges);
        QFETCH(QList<int>, changes);
        std::vector<EfaXmlParser::PathDescription> descriptions(maneuvers.size());
        // The loop runs over the maneuvers and uses the same index for the other lists, so a new
        // row needs lists of equal length.
        for (qsizetype i = 0; i < maneuvers.size(); ++i) {
            descriptions[i].maneuver = PathSection::Maneuver(maneuvers[i]);
            descriptions[i].niveau = niveaus[i];
            descriptions[i].floorLevelChange = explicitChanges[i];
        }
        // The descriptions are changed in place. For a path that is to show floor changes, this
        // has to happen before assemblePath() copies the values into the path sections.
        makeParser()->resolvePathDescription(descriptions);
        QList<int> result;
        for (const auto &description : descriptions) {
            result.push_back(description.floorLevelChange);
        }
        QCOMPARE(result, changes);
    }

    // A range is usable if from is at least 0, to is not below from, and to is less than the 4
    // points of the polygon. Both ends are inclusive, so 0 to 3 gives four points and 2 to 2 gives
    // one.
    void testAssemblePath_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("points");
        QTest::newRow("whole") << 0 << 3 << 4;
        QTest::newRow("one point") << 2 << 2 << 1;
        QTest::newRow("backwards") << 3 << 2 << 0;
        // Index 4 equals the number of points and is one past the last of them. The whole range is
        // rejected and not shortened to 0 to 3.
        QTest::newRow("to at the end") << 0 << 4 << 0;
        QTest::newRow("from beyond") << 5 << 6 << 0;
        QTest::newRow("negative") << -1 << 2 << 0;
        // -1 is the value toIndex has when a step does not state it, as testPathDescriptionList()
        // shows. Such a step must not reach into the polygon.
        QTest::newRow("unset to") << 1 << -1 << 0;
    }
    void testAssemblePath()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, points);
        const QPolygonF polygon({QPointF(11.0, 48.0), QPointF(11.1, 48.1), QPointF(11.2, 48.2), QPointF(11.3, 48.3)});
        EfaXmlParser::PathDescription description;
        description.fromIndex = from;
        description.toIndex = to;
        description.maneuver = PathSection::Escalator;
        description.floorLevelChange = 1;
        description.description = QStringLiteral("Up");
        // An expected count of 0 also means that the range is rejected with a warning, so the
        // message is built from the row's own indexes and the 4 points of the polygon.
        if (points == 0) {
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("weird polygon indexes? %1 %2 4").arg(from).arg(to)));
        }
        const auto path = makeParser()->assemblePath({description}, polygon);
        if (points == 0) {
            QVERIFY(path.isEmpty());
            // A rejected range leaves a path without sections, and the checks below would then
            // access a section that does not exist.
            return;
        }
        QCOMPARE(path.sections().size(), 1u);
        const auto &section = path.sections()[0];
        QCOMPARE(section.path().size(), points);
        // Together with the number of points, this fixes which stretch was cut out, since a
        // stretch shifted by one would have the same length.
        QCOMPARE(section.path().first(), polygon.at(from));
        QCOMPARE(section.maneuver(), PathSection::Escalator);
        QCOMPARE(section.floorLevelChange(), 1);
        QCOMPARE(section.description(), QStringLiteral("Up"));
    }

    void testPathDescriptionList()
    {
        // Each of the three steps has a different flaw. The first has an index and a floor
        // difference that are not numbers, the second a coordinate in an unsupported system, the
        // third an unknown indoor type. None of these may discard the step or the values that are
        // readable.
        QXmlStreamReader xml("<itdITPathDescriptionList><itdITPathDescriptionElem>"
                             "<itdCoord x=\"11.5\" y=\"48.1\" mapName=\"WGS84[DD.ddddd]\"/>"
                             "<fromPathCoordIdx>x</fromPathCoordIdx><traveltime>12</traveltime><niveau>-1</niveau>"
                             "<genAttrList><genAttrElem><name>INDOOR_TYPE</name><value>LIFT</value></genAttrElem>"
                             "<genAttrElem><name>FLOOR_LEVEL_DIFFERENCE</name><value>many</value></genAttrElem>"
                             "</genAttrList></itdITPathDescriptionElem>"
                             "<itdITPathDescriptionElem><itdCoord x=\"1\" y=\"2\" mapName=\"NAV3\"/>"
                             "<genAttrList><genAttrElem><name>INDOOR_TYPE</name><value>ESCALATOR</value></genAttrElem>"
                             "</genAttrList></itdITPathDescriptionElem>"
                             "<itdITPathDescriptionElem><genAttrList><genAttrElem><name>INDOOR_TYPE</name>"
                             "<value>RAMP</value></genAttrElem></genAttrList></itdITPathDescriptionElem>"
                             "<other/></itdITPathDescriptionList>");
        ScopedXmlStreamReader reader(xml);
        QVERIFY(reader.readNextElement());
        const auto descriptions = makeParser()->parsePathDescriptionList(reader.subReader());
        // The trailing element of another name adds no step.
        QCOMPARE(descriptions.size(), 3u);
        QCOMPARE(descriptions[0].point, QPointF(11.5, 48.1));
        // An index that is not a number reads as 0, while toIndex, which this step does not state
        // at all, keeps -1. assemblePath() refuses such a range.
        QCOMPARE(descriptions[0].fromIndex, 0);
        QCOMPARE(descriptions[0].toIndex, -1);
        QCOMPARE(descriptions[0].travelTime, 12);
        QCOMPARE(descriptions[0].niveau, -1);
        QCOMPARE(descriptions[0].maneuver, PathSection::Elevator);
        // "many" is not a number and gives 0. For resolvePathDescription() that is a change not
        // stated, so it may still derive one from the levels.
        QCOMPARE(descriptions[0].floorLevelChange, 0);
        // The NAV3 coordinate is dropped and the point stays null, but the maneuver of the same
        // step is read all the same.
        QCOMPARE(descriptions[1].point, QPointF());
        QCOMPARE(descriptions[1].maneuver, PathSection::Escalator);
        // An indoor type the parser does not know becomes an ordinary move.
        QCOMPARE(descriptions[2].maneuver, PathSection::Move);
    }

    void testNotAnAnswer_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("isAnswer");
        QTest::newRow("html page")
            << QByteArray("<html><head><title>Login</title></head><body><p>Please log in</p></body></html>") << false;
        // The declaration and the comment come before the root and must not be mistaken for it.
        // What decides is the name of the first element.
        QTest::newRow("other root after a prolog")
            << QByteArray("<?xml version=\"1.0\"?><!-- x --><error code=\"1\"/>") << false;
        // An answer with nothing in it is still an answer. It gives no results and no error, in
        // contrast to the page above, which has plenty of content but the wrong root.
        QTest::newRow("empty answer") << QByteArray("<itdRequest/>") << true;
        QTest::newRow("part of an answer") << QByteArray("<itdDepartureList/>") << true;
    }

    void testNotAnAnswer()
    {
        // A well-formed document of another kind (a captive portal's page) is neither results nor
        // "nothing found", which the backend would cache.
        QFETCH(QByteArray, data);
        QFETCH(bool, isAnswer);
        // The same data is parsed in three ways, and all three have to agree on the error. That
        // keeps one kind of request from accepting a document the others refuse.
        const auto outcome = EfaTest::parseAsEveryAnswer<EfaXmlParser>(data);
        QCOMPARE(outcome.errors, QList<Reply::Error>(3, isAnswer ? Reply::NoError : Reply::UnknownError));
        QVERIFY(!outcome.anyResults);
        // The documents are well-formed, so the XML reader has nothing to complain about. The
        // error for a foreign document comes from its root element, not from a reader error.
        QVERIFY(!outcome.anyReaderError);
    }

    void testMalformed()
    {
        auto parser = makeParser();
        // The input breaks off inside the tag of a third departure, as a cut connection would
        // leave it.
        const auto stopovers = parser->parseDmResponse(
            "<itdRequest sessionID=\"S1\"><itdDepartureMonitorRequest requestID=\"1\"><itdDepartureList>"
            "<itdDeparture stopName=\"A\"/><itdDeparture stopName=\"B\"/><itdDepar");
        QVERIFY(parser->hasReaderError());
        QCOMPARE(parser->error(), Reply::UnknownError);
        // The two complete departures are returned along with the error. A result that is not
        // empty therefore does not mean success, and callers have to look at error() as well.
        QCOMPARE(stopovers.size(), 2u);
    }

    // Recorded answers of real servers.

    void testRecordedDepartures()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        const auto data = Test::readSharedFixture(QStringLiteral("efa/vrr-departures-essen-hbf.xml"));
        // An empty read ends the test here, so it does not show up further down as a parser that
        // finds nothing.
        QVERIFY(!data.isEmpty());
        auto parser = makeParser();
        // Declared outside the block because the block exists only to limit QuietWarnings to the
        // parsing, while the result is needed after it.
        std::vector<Stopover> stopovers;
        {
            QuietWarnings quiet;
            stopovers = parser->parseDmResponse(data);
        }
        QCOMPARE(parser->error(), Reply::NoError);
        QVERIFY(!parser->hasReaderError());
        QCOMPARE(stopovers.size(), 40u);
        // The session is the scrubbed "0": nothing to continue.
        QCOMPARE(parser->requestContext().requestID, QStringLiteral("1"));
        // The context counts as empty even though its request id is set, so a request id without a
        // session to go with it is not enough.
        QVERIFY(parser->requestContext().isEmpty());

        const auto &ice = stopovers[0];
        QCOMPARE(ice.stopPoint().name(), QStringLiteral("Essen Hauptbahnhof"));
        QCOMPARE(ice.stopPoint().identifier(idType), QStringLiteral("20009289"));
        QCOMPARE(ice.stopPoint().type(), Location::Stop);
        QVERIFY(!ice.stopPoint().hasCoordinate()); // NAV3 coordinates
        QCOMPARE(ice.scheduledDepartureTime(), QDateTime(QDate(2011, 11, 16), QTime(9, 36)));
        QCOMPARE(ice.scheduledPlatform(), QStringLiteral("1"));
        // For this train the line name is the long form with number and product, while the bus and
        // the metro below have just the short one.
        QCOMPARE(ice.route().line().name(), QStringLiteral("ICE 946 Intercity-Express"));
        QCOMPARE(ice.route().line().mode(), Line::Train);
        QCOMPARE(ice.route().direction(), QStringLiteral("Düsseldorf Hbf"));

        const auto &bus = stopovers[1];
        QCOMPARE(bus.scheduledDepartureTime(), QDateTime(QDate(2011, 11, 16), QTime(9, 39)));
        QCOMPARE(bus.scheduledPlatform(), QStringLiteral("4"));
        QCOMPARE(bus.route().line().name(), QStringLiteral("SB19"));
        QCOMPARE(bus.route().line().mode(), Line::Bus);
        QCOMPARE(bus.route().direction(), QStringLiteral("Velbert Willy-Brandt-Platz"));

        const auto &metro = stopovers[3];
        QCOMPARE(metro.route().line().name(), QStringLiteral("18"));
        QCOMPARE(metro.route().line().mode(), Line::Metro);

        // Looks at all departures and not only at the three above, so a time, line or stop lost in
        // the middle of the board is noticed. The board belongs to a single station, hence the
        // same identifier everywhere.
        for (const auto &stopover : stopovers) {
            QVERIFY(stopover.scheduledDepartureTime().isValid());
            QVERIFY(!stopover.route().line().name().isEmpty());
            QCOMPARE(stopover.stopPoint().identifier(idType), QStringLiteral("20009289"));
        }
    }

    void testRecordedAmbiguousName()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        const auto data = Test::readSharedFixture(QStringLiteral("efa/vrr-departures-ambiguous-alfredusbad.xml"));
        QVERIFY(!data.isEmpty());

        // As a departure board: no departures and no error, which the reply records as an empty board.
        auto parser = makeParser();
        QVERIFY(parser->parseDmResponse(data).empty());
        QCOMPARE(parser->error(), Reply::NoError);

        // The candidates of the name list are what a stop finder would offer.
        parser = makeParser();
        // The same data goes through the other entry point, with a new parser so that the error
        // state checked below belongs to this call only.
        const auto candidates = parser->parseStopFinderResponse(data);
        QCOMPARE(parser->error(), Reply::NoError);
        QCOMPARE(candidates.size(), 2u);
        QCOMPARE(candidates[0].name(), QStringLiteral("Alfredusbad"));
        QCOMPARE(candidates[0].identifier(idType), QStringLiteral("20009115"));
        QCOMPARE(candidates[0].type(), Location::Stop);
        QCOMPARE(candidates[1].name(), QStringLiteral("Am Alfredusbad"));
        QCOMPARE(candidates[1].identifier(idType), QStringLiteral("20009903"));
    }

    void testRecordedOtherAnswer()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        // A coordinate request answer holds none of the elements of a stop finder.
        const auto data = Test::readSharedFixture(QStringLiteral("efa/vrr-coord-stops-near-essen-hbf.xml"));
        QVERIFY(!data.isEmpty());
        auto parser = makeParser();
        QVERIFY(parser->parseStopFinderResponse(data).empty());
        // Finding nothing is no error as long as the document is an EFA answer. A document with a
        // foreign root, in contrast, gives UnknownError in testNotAnAnswer().
        QCOMPARE(parser->error(), Reply::NoError);
    }

    // The counts hold one number for each journey: {2, 1} stands for two journeys, the first with
    // one change and the second direct.
    void testRecordedTrips_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QList<int>>("sectionCounts");
        QTest::newRow("ice") << QStringLiteral("vrr-trip-essen-hbf-koeln-hbf-ice.xml") << QList<int>({1, 1, 1, 1});
        QTest::newRow("regional") << QStringLiteral("vrr-trip-essen-hbf-koeln-hbf-regional.xml") << QList<int>({2, 1});
        QTest::newRow("tram and train") << QStringLiteral("vrr-trip-essen-alfredusbad-duesseldorf-hbf.xml")
                                        << QList<int>({2});
    }
    void testRecordedTrips()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        QFETCH(QString, fileName);
        QFETCH(QList<int>, sectionCounts);
        const auto data = Test::readSharedFixture(QLatin1String("efa/") + fileName);
        QVERIFY(!data.isEmpty());
        auto parser = makeParser();
        std::vector<Journey> journeys;
        {
            QuietWarnings quiet;
            journeys = parser->parseTripResponse(data);
        }
        QCOMPARE(parser->error(), Reply::NoError);
        QCOMPARE(parser->requestContext().requestID, QStringLiteral("1"));
        QList<int> counts;
        for (const auto &journey : journeys) {
            counts.push_back(int(journey.sections().size()));
            for (const auto &section : journey.sections()) {
                // The recorded trips must consist of rides only. A transfer or walk inserted
                // between two rides would fail here and would also alter the section counts.
                QCOMPARE(section.mode(), JourneySection::PublicTransport);
                QVERIFY(section.scheduledDepartureTime().isValid());
                // A strict comparison: a section that takes no time at all would fail as well.
                QVERIFY(section.scheduledArrivalTime() > section.scheduledDepartureTime());
                QVERIFY(!section.from().name().isEmpty());
                QVERIFY(!section.to().name().isEmpty());
                QVERIFY(section.from().hasIdentifier(idType));
                QVERIFY(!section.route().line().name().isEmpty());
                QCOMPARE(section.route().line().operatorName().isEmpty(), false);
                // The recorded requests did not ask for coordinate strings.
                QVERIFY(section.path().isEmpty());
            }
        }
        // One comparison covers the number of journeys, their order and the number of sections in
        // each.
        QCOMPARE(counts, sectionCounts);
    }

    void testRecordedIceTrip()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        const auto data = Test::readSharedFixture(QStringLiteral("efa/vrr-trip-essen-hbf-koeln-hbf-ice.xml"));
        QVERIFY(!data.isEmpty());
        QuietWarnings quiet;
        const auto journeys = makeParser()->parseTripResponse(data);
        QCOMPARE(journeys.size(), 4u);
        const auto &section = journeys[0].sections().at(0);
        QCOMPARE(section.from().name(), QStringLiteral("Essen Hauptbahnhof"));
        QCOMPARE(section.from().identifier(idType), QStringLiteral("20009289"));
        QCOMPARE(section.to().name(), QStringLiteral("Köln, Dom/Hbf"));
        // The same departure as in the manager test, but without a zone: the parser leaves the
        // time local, and Europe/Berlin only appears in the result that comes through the manager.
        QCOMPARE(section.scheduledDepartureTime(), QDateTime(QDate(2011, 11, 28), QTime(20, 36)));
        QCOMPARE(section.scheduledArrivalTime(), QDateTime(QDate(2011, 11, 28), QTime(21, 33)));
        QCOMPARE(section.expectedDeparturePlatform(), QStringLiteral("1"));
        QCOMPARE(section.expectedArrivalPlatform(), QStringLiteral("7"));
        QCOMPARE(section.route().line().name(), QStringLiteral("544"));
        QCOMPARE(section.route().line().mode(), Line::Train);
        QCOMPARE(section.route().line().operatorName(), QStringLiteral("Daten DB AG"));
        QCOMPARE(section.route().direction(), QStringLiteral("Köln, Dom/Hbf"));
        QCOMPARE(section.notes(), QStringList({QStringLiteral("Bordrestaurant")}));
        QCOMPARE(journeys[1].sections().at(0).notes().size(), 2);
    }

    void testRecordedTramAndTrain()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        const auto data = Test::readSharedFixture(QStringLiteral("efa/vrr-trip-essen-alfredusbad-duesseldorf-hbf.xml"));
        QVERIFY(!data.isEmpty());
        QuietWarnings quiet;
        const auto journeys = makeParser()->parseTripResponse(data);
        QCOMPARE(journeys.size(), 1u);
        const auto &sections = journeys[0].sections();
        // Two rides and nothing between them: the answer has no interchange path for the parser to
        // make a transfer of.
        QCOMPARE(sections.size(), 2u);

        const auto &tram = sections[0];
        QCOMPARE(tram.from().name(), QStringLiteral("Essen Alfredusbad"));
        QCOMPARE(tram.route().line().name(), QStringLiteral("107"));
        QCOMPARE(tram.route().line().mode(), Line::Tramway);
        QCOMPARE(tram.route().line().modeString(), QStringLiteral("Straßenbahn"));
        QCOMPARE(tram.route().direction(), QStringLiteral("Essen Hanielstr. Schleife"));
        QCOMPARE(tram.scheduledDepartureTime(), QDateTime(QDate(2011, 11, 27), QTime(13, 55)));
        // Only the stops between boarding and leaving are listed, so Essen Alfredusbad, where the
        // ride starts, must not be among them.
        QCOMPARE(stopNames(tram.intermediateStops()),
                 QStringList({QStringLiteral("Essen Florastr."), QStringLiteral("Essen Martinstr."),
                              QStringLiteral("Essen Rüttenscheider Stern"), QStringLiteral("Essen Philharmonie")}));
        QCOMPARE(tram.intermediateStops()[0].scheduledDepartureTime(), QDateTime(QDate(2011, 11, 27), QTime(13, 56)));
        QCOMPARE(tram.intermediateStops()[0].scheduledPlatform(), QStringLiteral("1"));
        QCOMPARE(tram.intermediateStops()[0].stopPoint().identifier(idType), QStringLiteral("20009234"));

        const auto &train = sections[1];
        QCOMPARE(train.route().line().name(), QStringLiteral("RE1"));
        QCOMPARE(train.route().line().mode(), Line::Train);
        QCOMPARE(train.scheduledDepartureTime(), QDateTime(QDate(2011, 11, 27), QTime(14, 9)));
        // Here the recorded answer has both kinds of time, and they must not be swapped: the train
        // is 3 minutes late at both ends, 14:12 for 14:09 and 14:40 for 14:37.
        QCOMPARE(train.expectedDepartureTime(), QDateTime(QDate(2011, 11, 27), QTime(14, 12)));
        QCOMPARE(train.scheduledArrivalTime(), QDateTime(QDate(2011, 11, 27), QTime(14, 37)));
        QCOMPARE(train.expectedArrivalTime(), QDateTime(QDate(2011, 11, 27), QTime(14, 40)));
        QCOMPARE(train.to().name(), QStringLiteral("Düsseldorf Hbf"));
        QCOMPARE(train.expectedArrivalPlatform(), QStringLiteral("16"));
        QCOMPARE(train.notes(), QStringList({QStringLiteral("Fahrradmitnahme begrenzt möglich")}));
        const auto &stops = train.intermediateStops();
        QCOMPARE(
            stopNames(stops),
            QStringList({QStringLiteral("Mülheim Hbf"), QStringLiteral("Duisburg Hbf"),
                         QStringLiteral("Duisburg Großenbaum S"), QStringLiteral("Düsseldorf Flughafen Bahnhof")}));
        // The later of arrival and departure is the departure; a stop passed without time has none.
        QCOMPARE(stops[0].scheduledDepartureTime(), QDateTime(QDate(2011, 11, 27), QTime(14, 15)));
        // The stop itself stays in the list, where its name was checked above; only its time is
        // invalid. Code that goes through intermediate stops has to expect this.
        QVERIFY(!stops[2].scheduledDepartureTime().isValid());
    }
};

VELMORA_TEST_MAIN(EfaXmlParserTest)

#include "tst_efaxmlparser.moc"
