/*
 * Checks how NavitiaParser turns Navitia JSON into journeys, stopovers, places, paging links and
 * attributions. The first tests feed it small hand-written objects, mostly one table row per case;
 * the later ones parse recorded answers and pin values found in them. Helpers build places,
 * geometries and whole answers, and translate parsed paths back into point indexes. A parser keeps
 * state between calls: disruptions belong to the latest answer while attributions pile up, so
 * tests start with a new parser unless that state is what they examine.
 */
#include "testmain.h"

#include <feature.h>
#include <journey.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <navitiaparser.h>
#include <path.h>
#include <pathsection.h>
#include <rentalvehicle.h>
#include <rentalvehiclenetwork.h>
#include <rentalvehiclestation.h>
#include <route.h>
#include <stopover.h>

#include <QJsonDocument>
#include <QPolygonF>
#include <QTest>
#include <QTimeZone>

#include <cmath>

using namespace Velmora;

namespace {

// Turns a JSON literal into the object that the single-item parse methods take. An array literal
// would pass the assertion and give an empty object, because QJsonDocument::object() returns that
// for anything but an object.
QJsonObject parseObject(const QByteArray &json)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(json, &error);
    // Stops at a typing error in a test literal. Where assertions are compiled out, a malformed
    // literal becomes an empty object, and the test then fails on its values instead.
    Q_ASSERT_X(error.error == QJsonParseError::NoError, "parseObject", qPrintable(error.errorString()));
    return doc.object();
}

// A time in the zone of the machine that runs the test. This is what the parser gives when no
// place supplies a zone, as for a waiting section without "from" and "to".
QDateTime localTime(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// QDateTime compares instants, not zones, so a comparison with this value alone does not prove
// that the result carries the Paris zone. Where the zone itself matters, a test compares
// timeZone() as well.
QDateTime parisTime(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone("Europe/Paris"));
}

/** Points 0.0009 degrees of latitude (about 100 m) apart along one meridian. */
QPolygonF meridianPolygon(int count)
{
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) {
        // x is the longitude and y the latitude, the order GeoJSON uses. Five points run from
        // 48.85 to 48.8536 and span about 400 m; a count of 0 gives an empty polygon, which stands
        // for missing geometry.
        polygon.push_back(QPointF(2.35, 48.85 + 0.0009 * i));
    }
    return polygon;
}

// Writes each point as [longitude, latitude]. The values stay doubles inside the JSON tree and are
// not printed as text, so the parsed points can be matched with the original polygon afterwards.
QJsonArray lineString(const QPolygonF &polygon)
{
    QJsonArray coordinates;
    for (const auto &p : polygon) {
        coordinates.push_back(QJsonArray {p.x(), p.y()});
    }
    return coordinates;
}

// A walking section with the given geometry and instructions. The "geojson" and "path" members are
// present even when empty, and no stored length is given, so the split into path sections depends
// on the two arguments alone.
QJsonObject sectionWithPath(const QPolygonF &polygon, const QJsonArray &path)
{
    QJsonObject geojson {{QStringLiteral("type"), QStringLiteral("LineString")},
                         {QStringLiteral("coordinates"), lineString(polygon)}};
    return QJsonObject {{QStringLiteral("type"), QStringLiteral("street_network")},
                        {QStringLiteral("mode"), QStringLiteral("walking")},
                        {QStringLiteral("geojson"), geojson},
                        {QStringLiteral("path"), path}};
}

/** The polygon indexes that each path section holds, as "first-last" (or "first" or "" for one or no point). */
QStringList pathRanges(const Path &path, const QPolygonF &polygon)
{
    QStringList ranges;
    for (const auto &section : path.sections()) {
        const auto points = section.path();
        if (points.isEmpty()) {
            // A section without points keeps its place in the list, so a test also notices when an
            // instruction loses its section.
            ranges.push_back(QString());
            continue;
        }
        // Finds the earliest equal point. In a line that passes the same point twice, a section
        // beginning at the second pass is therefore looked up from the first one.
        const auto first = polygon.indexOf(points.first());
        // The run is inclusive at both ends: three points beginning at index 2 end at 2 + 3 - 1 =
        // 4 and are written as "2-4".
        const auto last = first + points.size() - 1;
        // Only contiguous runs of the polygon are valid sections.
        for (qsizetype i = 0; i < points.size(); ++i) {
            if (first + i >= polygon.size() || polygon.at(first + i) != points.at(i)) {
                // A single text that no table row expects, so the comparison fails and its output
                // names the reason.
                return {QStringLiteral("not a run of the polygon")};
            }
        }
        ranges.push_back(first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    }
    return ranges;
}

QJsonObject bicycleRentalPlace()
{
    return parseObject(R"j({
        "embedded_type": "poi", "id": "poi:osm:node:682262148", "name": "Rue Chabanais (Paris)",
        "poi": {"id": "poi:osm:node:682262148", "label": "Rue Chabanais (Paris)",
                "coord": {"lat": "48.8669921", "lon": "2.3366321"},
                "poi_type": {"id": "poi_type:amenity:bicycle_rental", "name": "Station VLS"},
                "properties": {"network": "V\u00e9lib\u0027"},
                "stands": {"available_bikes": 4, "available_places": 12, "total_stands": 17}}
    })j");
}

// The counterpart without any rental data: a bike section between two of these has to count as the
// traveller's own bike.
QJsonObject addressPlace()
{
    return parseObject(R"j({
        "embedded_type": "address", "id": "2.3749036;48.8467927", "name": "9 Rue Abel (Paris)",
        "address": {"id": "2.3749036;48.8467927", "label": "9 Rue Abel (Paris)",
                    "coord": {"lat": "48.8467927", "lon": "2.3749036"}}
    })j");
}

// Wraps entries in an answer that also defines three disruptions. The member name and the entries
// are pasted in unescaped, so entries must be valid JSON, comma-separated and without the outer
// brackets. "d-closed" lists its e-mail text before its web text, so taking simply the first
// message would give the wrong note; "d-silent" has an effect but no message at all.
QByteArray disruptionsAnswer(const QByteArray &member, const QByteArray &entries)
{
    return R"j({"disruptions": [
        {"uri": "d-other", "severity": {"effect": "SIGNIFICANT_DELAYS"},
         "messages": [{"text": "Other", "channel": {"types": ["web"]}}]},
        {"uri": "d-closed", "severity": {"effect": "NO_SERVICE"},
         "messages": [{"text": "Only by e-mail", "channel": {"types": ["email"]}},
                      {"text": "Line closed for works", "channel": {"types": ["mobile", "web"]}}]},
        {"uri": "d-silent", "severity": {"effect": "NO_SERVICE"}, "messages": []}
        ], ")j" +
        member + R"j(": [)j" + entries + "]}";
}

// Reads a recorded answer from the navitia folder of the shared fixtures. The tests that call it
// state VELMORA_REQUIRE_SHARED_FIXTURES() first.
QByteArray fixture(const char *name)
{
    return Test::readSharedFixture(QLatin1String("navitia/") + QLatin1String(name));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test itself: it fills the table for the slot of the same name, which then runs
// once per row.
class NavitiaParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Maps "type" and "mode" to a section mode. The geometry in sectionMode() states 412 m for all
    // rows, so the rows that expect 0 show that public transport, transfers, waiting and unknown
    // types do not take over that length.
    void sectionMode_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("fromRentalStation");
        QTest::addColumn<int>("expectedMode");
        QTest::addColumn<int>("individualMode");
        QTest::addColumn<QString>("rentalNetwork");
        QTest::addColumn<int>("distance");

        // Marks rows without an individual transport mode; sectionMode() checks that mode only for
        // values from 0 up.
        const int none = -1;
        QTest::newRow("crow fly walk") << QByteArray("crow_fly") << QByteArray("walking") << false
                                       << int(JourneySection::Walking) << none << QString() << 412;
        QTest::newRow("street network walk") << QByteArray("street_network") << QByteArray("walking") << false
                                             << int(JourneySection::Walking) << none << QString() << 412;
        // An empty mode means that the member is left out of the object, so here the type alone
        // has to give walking.
        QTest::newRow("walking without mode") << QByteArray("walking") << QByteArray() << false
                                              << int(JourneySection::Walking) << none << QString() << 412;
        QTest::newRow("car") << QByteArray("street_network") << QByteArray("car") << false
                             << int(JourneySection::IndividualTransport) << int(IndividualTransport::Car) << QString()
                             << 412;
        QTest::newRow("own bike") << QByteArray("street_network") << QByteArray("bike") << false
                                  << int(JourneySection::IndividualTransport) << int(IndividualTransport::Bike)
                                  << QString() << 412;
        // Differs from the row above only in the places at both ends. That is enough to turn the
        // own bike into a rented one, and the network name comes from the station.
        QTest::newRow("rented bike") << QByteArray("street_network") << QByteArray("bike") << true
                                     << int(JourneySection::RentedVehicle) << none << QStringLiteral("Vélib'") << 412;
        QTest::newRow("public transport") << QByteArray("public_transport") << QByteArray() << false
                                          << int(JourneySection::PublicTransport) << none << QString() << 0;
        QTest::newRow("transfer") << QByteArray("transfer") << QByteArray("walking") << false
                                  << int(JourneySection::Transfer) << none << QString() << 0;
        // The type goes before the place: renting the bike is a transfer even though the section
        // lies at a rental station.
        QTest::newRow("bss rent") << QByteArray("bss_rent") << QByteArray() << true << int(JourneySection::Transfer)
                                  << none << QString() << 0;
        QTest::newRow("bss put back") << QByteArray("bss_put_back") << QByteArray() << false
                                      << int(JourneySection::Transfer) << none << QString() << 0;
        QTest::newRow("park") << QByteArray("park") << QByteArray() << false << int(JourneySection::Transfer) << none
                              << QString() << 0;
        QTest::newRow("waiting") << QByteArray("waiting") << QByteArray() << false << int(JourneySection::Waiting)
                                 << none << QString() << 0;
        // A known mode does not rescue an unknown type. The section becomes invalid instead of
        // being taken for a walk.
        QTest::newRow("unknown type") << QByteArray("boarding") << QByteArray("walking") << false
                                      << int(JourneySection::Invalid) << none << QString() << 0;
    }
    void sectionMode()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, mode);
        QFETCH(bool, fromRentalStation);
        QFETCH(int, expectedMode);
        QFETCH(int, individualMode);
        QFETCH(QString, rentalNetwork);
        QFETCH(int, distance);

        // Both ends are the same place, since only its kind matters. The coordinate list is empty,
        // so the geometry adds no length of its own and the expected 412 can come from the
        // "length" property alone.
        QJsonObject obj {
            {QStringLiteral("type"), QString::fromUtf8(type)},
            {QStringLiteral("from"), fromRentalStation ? bicycleRentalPlace() : addressPlace()},
            {QStringLiteral("to"), fromRentalStation ? bicycleRentalPlace() : addressPlace()},
            {QStringLiteral("geojson"),
             parseObject(R"j({"type": "LineString", "coordinates": [], "properties": [{"length": 412}]})j")}};
        // Leaves the member out rather than writing an empty string, so the rows without a mode
        // test a missing member.
        if (!mode.isEmpty()) {
            obj.insert(QStringLiteral("mode"), QString::fromUtf8(mode));
        }

        NavitiaParser parser;
        const auto section = parser.parseJourneySection(obj);
        QCOMPARE(int(section.mode()), expectedMode);
        // A car or bike section must also carry no qualifier, which would otherwise claim
        // something the answer does not say.
        if (individualMode >= 0) {
            QCOMPARE(int(section.individualTransport().mode()), individualMode);
            QCOMPARE(section.individualTransport().qualifier(), IndividualTransport::None);
        }
        // The network column has a meaning only here; the other rows leave it empty and it is not
        // compared for them.
        if (expectedMode == JourneySection::RentedVehicle) {
            QCOMPARE(section.rentalVehicle().type(), RentalVehicle::Bicycle);
            QCOMPARE(section.rentalVehicle().network().name(), rentalNetwork);
        }
        QCOMPARE(section.distance(), distance);
    }

    // The freshness column is a piece of JSON with its own trailing comma, pasted between two
    // members. The last row pastes nothing and still expects real-time values: only
    // "base_schedule" suppresses them, a missing member does not.
    void realTime_data()
    {
        QTest::addColumn<QByteArray>("freshness");
        QTest::addColumn<bool>("hasExpected");

        QTest::newRow("base schedule") << QByteArray(R"j("data_freshness": "base_schedule",)j") << false;
        QTest::newRow("real time") << QByteArray(R"j("data_freshness": "realtime",)j") << true;
        QTest::newRow("missing") << QByteArray() << true;
    }
    // Checks which of the doubled times become schedule and which become expectation, for the
    // section ends and for the stop between them. The base times always give the schedule, 18:21
    // at departure, while 18:23 is reported as expected time only if the data counts as real time.
    void realTime()
    {
        QFETCH(QByteArray, freshness);
        QFETCH(bool, hasExpected);

        // The zones come by three routes: from the stop area at the departure, from the stop point
        // itself at the arrival, and from the stop itself at B. New York is there so that the zone
        // of one end cannot pass for that of the other.
        const auto obj = parseObject(R"j({"type": "public_transport", )j" + freshness + R"j(
            "from": {"embedded_type": "stop_point", "name": "A",
                     "stop_point": {"label": "A", "stop_area": {"timezone": "Europe/Paris"}}},
            "to": {"embedded_type": "stop_point", "name": "C",
                   "stop_point": {"label": "C", "timezone": "America/New_York"}},
            "base_departure_date_time": "20240522T182100", "departure_date_time": "20240522T182300",
            "base_arrival_date_time": "20240522T191000", "arrival_date_time": "20240522T191500",
            "stop_date_times": [
                {"stop_point": {"label": "A"}, "base_departure_date_time": "20240522T182100",
                 "departure_date_time": "20240522T182300"},
                {"stop_point": {"label": "B", "timezone": "Europe/Paris"},
                 "base_arrival_date_time": "20240522T183000", "arrival_date_time": "20240522T183200",
                 "base_departure_date_time": "20240522T183100", "departure_date_time": "20240522T183300"},
                {"stop_point": {"label": "C"}, "base_arrival_date_time": "20240522T191000",
                 "arrival_date_time": "20240522T191500"}
            ]})j");

        NavitiaParser parser;
        const auto section = parser.parseJourneySection(obj);
        QCOMPARE(section.scheduledDepartureTime(), parisTime(2024, 5, 22, 18, 21));
        // Needed beside the line above, which would also hold for the same instant in another
        // zone.
        QCOMPARE(section.scheduledDepartureTime().timeZone(), QTimeZone("Europe/Paris"));
        QCOMPARE(section.scheduledArrivalTime().timeZone(), QTimeZone("America/New_York"));
        // The wall-clock time stays 19:10, so the zone is attached to the text as it stands. A
        // conversion from Paris time would give 13:10.
        QCOMPARE(section.scheduledArrivalTime().time(), QTime(19, 10));
        QCOMPARE(section.hasExpectedDepartureTime(), hasExpected);
        QCOMPARE(section.hasExpectedArrivalTime(), hasExpected);
        if (hasExpected) {
            QCOMPARE(section.expectedDepartureTime(), parisTime(2024, 5, 22, 18, 23));
            QCOMPARE(section.expectedArrivalTime().time(), QTime(19, 15));
        }

        // Three stop date-times: only the middle one is an intermediate stop.
        QCOMPARE(section.intermediateStops().size(), 1u);
        const auto &stop = section.intermediateStops().front();
        QCOMPARE(stop.stopPoint().name(), QStringLiteral("B"));
        QCOMPARE(stop.scheduledArrivalTime(), parisTime(2024, 5, 22, 18, 30));
        QCOMPARE(stop.scheduledDepartureTime(), parisTime(2024, 5, 22, 18, 31));
        // The freshness of the section also governs its stops, which have no such member of their
        // own.
        QCOMPARE(stop.hasExpectedArrivalTime(), hasExpected);
        QCOMPARE(stop.hasExpectedDepartureTime(), hasExpected);
        if (hasExpected) {
            QCOMPARE(stop.expectedDepartureTime(), parisTime(2024, 5, 22, 18, 33));
        }
    }

    // The first and the last stop date-time are where the traveller boards and leaves, so n
    // entries give n - 2 stops: four leave S1 and S2, two leave none. With no entries the count
    // must not drop below zero.
    void intermediateStopCount_data()
    {
        QTest::addColumn<int>("stopDateTimes");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("none") << 0 << QStringList();
        QTest::newRow("two") << 2 << QStringList();
        QTest::newRow("four") << 4 << QStringList {QStringLiteral("S1"), QStringLiteral("S2")};
    }
    void intermediateStopCount()
    {
        QFETCH(int, stopDateTimes);
        QFETCH(QStringList, names);

        QJsonArray array;
        for (int i = 0; i < stopDateTimes; ++i) {
            // The number in the label tells which entries survive and in what order, which a mere
            // count would not show.
            array.push_back(QJsonObject {
                {QStringLiteral("stop_point"), QJsonObject {{QStringLiteral("label"), QStringLiteral("S%1").arg(i)}}}});
        }
        NavitiaParser parser;
        auto section = parser.parseJourneySection(QJsonObject {
            {QStringLiteral("type"), QStringLiteral("public_transport")}, {QStringLiteral("stop_date_times"), array}});
        QStringList stopNames;
        for (const auto &stop : section.intermediateStops()) {
            stopNames.push_back(stop.stopPoint().name());
        }
        QCOMPARE(stopNames, names);
    }

    void scheduleWithoutBaseTimes()
    {
        // Street-network and waiting sections carry only the plain times; they are the schedule.
        const auto obj = parseObject(R"j({"type": "waiting",
            "departure_date_time": "20170413T141136", "arrival_date_time": "20170413T141700"})j");
        NavitiaParser parser;
        const auto section = parser.parseJourneySection(obj);
        // The helper takes whole minutes, so the 36 seconds of the text are added here; they must
        // not be lost in parsing. No place gives a zone, hence local time.
        QCOMPARE(section.scheduledDepartureTime(), localTime(2017, 4, 13, 14, 11).addSecs(36));
        QCOMPARE(section.scheduledArrivalTime(), localTime(2017, 4, 13, 14, 17));
        // The same member serves both purposes: with no base time beside it, the plain arrival
        // time is the schedule and also what the expected time returns.
        QCOMPARE(section.expectedArrivalTime(), localTime(2017, 4, 13, 14, 17));
    }

    // Only the compact form yyyyMMddTHHmmss is accepted, and the date and time must exist. 29
    // February 2024 is valid as a leap day, while 30 February and hour 25 are not. One row has the
    // letter O in place of a zero. A rejected text gives an invalid time instead of a guess.
    void dateTimeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");

        QTest::newRow("valid") << QStringLiteral("20170413T135400") << localTime(2017, 4, 13, 13, 54);
        QTest::newRow("midnight") << QStringLiteral("20240229T000000") << localTime(2024, 2, 29, 0, 0);
        QTest::newRow("extended form") << QStringLiteral("2017-04-13T13:54:00") << QDateTime();
        QTest::newRow("no day") << QStringLiteral("20170230T120000") << QDateTime();
        QTest::newRow("hour 25") << QStringLiteral("20170413T250000") << QDateTime();
        QTest::newRow("no T") << QStringLiteral("20170413 135400") << QDateTime();
        QTest::newRow("letters") << QStringLiteral("2017O413T135400") << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }
    // Reads the text through "base_departure_date_time" of a waiting section without places, so no
    // zone is known. For the rejected texts both sides are invalid QDateTime values, which compare
    // as equal.
    void dateTimeText()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);

        NavitiaParser parser;
        const auto section = parser.parseJourneySection(QJsonObject {
            {QStringLiteral("type"), QStringLiteral("waiting")}, {QStringLiteral("base_departure_date_time"), text}});
        QCOMPARE(section.scheduledDepartureTime(), expected);
        // The time specification is compared only for a time that was read; for an invalid one it
        // would say nothing.
        if (expected.isValid()) {
            QCOMPARE(section.scheduledDepartureTime().timeSpec(), Qt::LocalTime);
        }
    }

    // Follows the display information and links of a section into its line, route and features.
    // Names, colours and the direction come from "display_informations", but the mode comes from
    // the link of type "physical_mode"; the link of type "line" must not disturb it.
    void line()
    {
        const auto obj = parseObject(R"j({"type": "public_transport",
            "display_informations": {"label": "C", "color": "FCD946", "text_color": "FFFFFF",
                "commercial_mode": "RER", "network": "RER", "direction": "Versailles Château",
                "equipments": ["has_bike_accepted", "has_wheelchair_boarding", "has_wheelchair_accessibility"]},
            "links": [{"type": "line", "id": "line:OIF:800"}, {"type": "physical_mode", "id": "physical_mode:RapidTransit"}]
        })j");
        NavitiaParser parser;
        const auto section = parser.parseJourneySection(obj);
        const auto line = section.route().line();
        QCOMPARE(line.name(), QStringLiteral("C"));
        // The colour text has no leading "#", so the parser has to read the six hexadecimal digits
        // itself: FCD946 is FC, D9 and 46.
        QCOMPARE(line.color(), QColor(0xFC, 0xD9, 0x46));
        QCOMPARE(line.textColor(), QColor(Qt::white));
        // Taken from "commercial_mode", the name shown to travellers, and independent of the mode
        // below, which depends on the link.
        QCOMPARE(line.modeString(), QStringLiteral("RER"));
        QCOMPARE(line.operatorName(), QStringLiteral("RER"));
        QCOMPARE(line.mode(), Line::RapidTransit);
        QCOMPARE(section.route().direction(), QStringLiteral("Versailles Château"));
        // Both wheelchair equipments give the same feature, which is merged.
        QCOMPARE(section.features().size(), 1u);
        // The bicycle equipment in the list gives no feature here, so the wheelchair entry is the
        // only one.
        QCOMPARE(section.features().front().type(), Feature::WheelchairAccessible);
        QCOMPARE(section.features().front().availability(), Feature::Available);

        // Uses the same parser again to show that nothing of the first section lingers. Missing
        // colours have to stay invalid, because black would be a real colour, and a missing link
        // leaves the mode unknown.
        const auto bare = parser.parseJourneySection(parseObject(R"j({"type": "public_transport"})j"));
        QVERIFY(!bare.route().line().color().isValid());
        QVERIFY(!bare.route().line().textColor().isValid());
        QCOMPARE(bare.route().line().mode(), Line::Unknown);
        QVERIFY(bare.features().empty());
    }

    // The id must be the exact prefix "physical_mode:" followed by an exact known name. Letter
    // case counts in both parts, and "TrainX" shows that a name merely beginning with a known one
    // does not match. Anything else is unknown rather than an error.
    void physicalMode_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<Line::Mode>("mode");

        QTest::newRow("train") << QStringLiteral("physical_mode:Train") << Line::Train;
        QTest::newRow("tramway") << QStringLiteral("physical_mode:Tramway") << Line::Tramway;
        QTest::newRow("air") << QStringLiteral("physical_mode:Air") << Line::Air;
        QTest::newRow("long distance") << QStringLiteral("physical_mode:LongDistanceTrain") << Line::LongDistanceTrain;
        QTest::newRow("letter case") << QStringLiteral("physical_mode:train") << Line::Unknown;
        QTest::newRow("no prefix") << QStringLiteral("Train") << Line::Unknown;
        QTest::newRow("prefix case") << QStringLiteral("Physical_mode:Train") << Line::Unknown;
        QTest::newRow("unknown name") << QStringLiteral("physical_mode:Hovercraft") << Line::Unknown;
        QTest::newRow("longer name") << QStringLiteral("physical_mode:TrainX") << Line::Unknown;
    }
    // One object serves as a section and as a departure, since both keep their "links" at the same
    // level. parseDeparture() takes a single entry, unlike parseDepartures(), which takes the body
    // of a whole answer.
    void physicalMode()
    {
        QFETCH(QString, id);
        QFETCH(Line::Mode, mode);

        const QJsonObject link {{QStringLiteral("type"), QStringLiteral("physical_mode")}, {QStringLiteral("id"), id}};
        const QJsonObject obj {{QStringLiteral("type"), QStringLiteral("public_transport")},
                               {QStringLiteral("links"), QJsonArray {link}}};
        NavitiaParser parser;
        QCOMPARE(parser.parseJourneySection(obj).route().line().mode(), mode);
        // Departures read the mode the same way.
        QCOMPARE(parser.parseDeparture(obj).route().line().mode(), mode);
    }

    // Each row is one entry of a "places" answer. Empty texts and NaN stand for values that the
    // parser must leave unset, so a row states what is absent as well as what is found.
    void location_data()
    {
        QTest::addColumn<QByteArray>("place");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("latitude");
        // Its own, its stop area's, or else the one of its coordinate.
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<QString>("locality");
        QTest::addColumn<QString>("postalCode");
        QTest::addColumn<QString>("uic");
        QTest::addColumn<QString>("osm");

        // Expected latitude of rows without a usable coordinate. NaN is unequal even to itself, so
        // location() tests for it with std::isnan instead of comparing.
        const float nan = std::nanf("");
        // The outer "name" wins over the inner "label". The locality is the region of level 8,
        // "Paris", yet the postal code is the 75006 of the level 10 region and not the 75000
        // beside the locality. The eight-digit station code is cut to seven digits, 87391003 to
        // 8739100.
        QTest::newRow("stop area") << QByteArray(R"j({"embedded_type": "stop_area", "name": "Odéon (Paris)",
            "stop_area": {
            "label": "Odéon", "coord": {"lat": "48.852116", "lon": "2.338713"},
                "timezone": "Europe/Paris",
                "administrative_regions": [{"level": 10, "name": "Quartier", "zip_code": "75006"},
                                           {"level": 8, "name": "Paris", "zip_code": "75000"},
                                           {"level": 7, "name": "Île-de-France", "zip_code": "7"}],
                "codes": [{"type": "uic", "value": "87391003"}, {"type": "UIC8", "value": "87391003"}]}
    })j") << QStringLiteral("Odéon (Paris)")
                                   << int(Location::Stop) << 48.852116f << QStringLiteral("Europe/Paris")
                                   << QStringLiteral("Paris") << QStringLiteral("75006") << QStringLiteral("8739100")
                                   << QString();
        // An empty list of codes counts as having none, so those of the stop area are used:
        // 87393033 gives 8739303. Compare the next row, where the stop has a code of its own.
        QTest::newRow("stop point with its area's zone and codes")
            << QByteArray(R"j({"embedded_type": "stop_point", "name": "Invalides",
            "stop_point": {"label": "Invalides (Paris)", "coord": {"lat": "48.862902", "lon": "2.313911"},
                "codes": [],
                "stop_area": {"timezone": "Europe/Paris", "codes": [{"type": "UIC8", "value": "87393033"}]}}})j")
            << QStringLiteral("Invalides") << int(Location::Stop) << 48.862902f << QStringLiteral("Europe/Paris")
            << QString() << QString() << QStringLiteral("8739303") << QString();
        // One own code of another type is enough to keep the area's codes out, so no "uic"
        // results. Without zone and coordinate there is also no time zone.
        QTest::newRow("own codes win") << QByteArray(R"j({"embedded_type": "stop_point", "name": "X",
            "stop_point": {"codes": [{"type": "external_code", "value": "OIF1"}],
                "stop_area": {"codes": [{"type": "UIC8", "value": "87393033"}]}}})j")
                                       << QStringLiteral("X") << int(Location::Stop) << nan << QString() << QString()
                                       << QString() << QString() << QString();
        // The address has no "timezone" member; Europe/Paris is derived from its coordinate. Its
        // region has no "zip_code", so the postal code stays empty while the locality is set.
        QTest::newRow("address") << QByteArray(R"j({"embedded_type": "address", "name": "9 Rue Abel (Paris)",
            "address": {"label": "9 Rue Abel", "coord": {"lat": "48.8467927", "lon": "2.3749036"},
                "administrative_regions": [{"level": 8, "name": "Paris"}]}})j")
                                 << QStringLiteral("9 Rue Abel (Paris)") << int(Location::Place) << 48.8467927f
                                 << QStringLiteral("Europe/Paris") << QStringLiteral("Paris") << QString() << QString()
                                 << QString();
        // The node number from the id becomes an OSM identifier with "n" in front:
        // "poi:osm:node:4037878821" gives "n4037878821".
        QTest::newRow("osm poi") << QByteArray(R"j({"embedded_type": "poi", "name": "Café",
            "poi": {"id": "poi:osm:node:4037878821", "coord": {"lat": "48.845978", "lon": "2.440875"}}})j")
                                 << QStringLiteral("Café") << int(Location::Place) << 48.845978f
                                 << QStringLiteral("Europe/Paris") << QString() << QString() << QString()
                                 << QStringLiteral("n4037878821");
        // The id contains the finished form already, but without "osm:node:" it is not accepted as
        // an OSM identifier.
        QTest::newRow("other poi id") << QByteArray(R"j({"embedded_type": "poi", "name": "Café",
            "poi": {"id": "poi:n4037878821"}})j")
                                      << QStringLiteral("Café") << int(Location::Place) << nan << QString() << QString()
                                      << QString() << QString() << QString();
        // Coordinates are read from strings only. JSON numbers count as missing, and then no time
        // zone can be derived either.
        QTest::newRow("coordinate as numbers") << QByteArray(R"j({"embedded_type": "address", "name": "A",
            "address": {"coord": {"lat": 48.8, "lon": 2.3}}})j")
                                               << QStringLiteral("A") << int(Location::Place) << nan << QString()
                                               << QString() << QString() << QString() << QString();
        // One bad half voids the whole coordinate: the latitude 48.8 is readable, yet it is
        // dropped together with the longitude. A half-set location would point to a wrong place.
        QTest::newRow("coordinate not a number") << QByteArray(R"j({"embedded_type": "address", "name": "A",
            "address": {"coord": {"lat": "48.8", "lon": "east"}}})j")
                                                 << QStringLiteral("A") << int(Location::Place) << nan << QString()
                                                 << QString() << QString() << QString() << QString();
        // The entry is kept as a plain place with its outer name. The member named after the type
        // is not read, so its label "Paris (75)" does not appear.
        QTest::newRow("unknown embedded type") << QByteArray(R"j({"embedded_type": "administrative_region",
            "name": "Paris", "administrative_region": {"label": "Paris (75)"}})j")
                                               << QStringLiteral("Paris") << int(Location::Place) << nan << QString()
                                               << QString() << QString() << QString() << QString();
    }
    // Puts the row's entry into a complete answer and parses it by the public route for places, so
    // the tests of single values also cover the list around them.
    void location()
    {
        QFETCH(QByteArray, place);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(float, latitude);
        QFETCH(QString, timeZone);
        QFETCH(QString, locality);
        QFETCH(QString, postalCode);
        QFETCH(QString, uic);
        QFETCH(QString, osm);

        NavitiaParser parser;
        const auto locations = parser.parsePlaces("{\"places\": [" + place + "]}");
        QCOMPARE(locations.size(), 1u);
        const auto &loc = locations.front();
        QCOMPARE(loc.name(), name);
        QCOMPARE(int(loc.type()), type);
        if (std::isnan(latitude)) {
            QVERIFY(std::isnan(loc.latitude()));
            QVERIFY(std::isnan(loc.longitude()));
        } else {
            QCOMPARE(loc.latitude(), latitude);
        }
        // An invalid time zone has an empty id, so an empty column means that no zone was found.
        QCOMPARE(QString::fromUtf8(loc.timeZone().id()), timeZone);
        QCOMPARE(loc.locality(), locality);
        QCOMPARE(loc.postalCode(), postalCode);
        QCOMPARE(loc.identifier(QStringLiteral("uic")), uic);
        QCOMPARE(loc.identifier(QStringLiteral("osm")), osm);
    }

    // Decides between a rental station and an ordinary point of interest, and checks what is known
    // about the stands. One location variable is reused for three answers from the same parser,
    // since each call returns a new list.
    void rentalStation()
    {
        NavitiaParser parser;
        // The place is written back to text first, because parsePlaces() takes a body and not an
        // object.
        auto loc = parser.parsePlaces(R"j({"places": [)j" + QJsonDocument(bicycleRentalPlace()).toJson() + "]}");
        QCOMPARE(loc.size(), 1u);
        QCOMPARE(loc.front().type(), Location::RentedVehicleStation);
        QCOMPARE(loc.front().identifier(QStringLiteral("osm")), QStringLiteral("n682262148"));
        auto station = loc.front().rentalVehicleStation();
        QCOMPARE(station.network().name(), QStringLiteral("Vélib'"));
        QCOMPARE(station.availableVehicles(), 4);
        // The capacity is "total_stands". Bikes and free places together would give 16.
        QCOMPARE(station.capacity(), 17);

        // Without stand information the numbers are unknown.
        loc = parser.parsePlaces(R"j({"places": [{"embedded_type": "poi", "name": "Station",
            "poi": {"poi_type": {"id": "poi_type:amenity:bicycle_rental"}}}]})j");
        // The "poi_type" id alone makes it a station; the missing stands do not turn it back into
        // a place.
        QCOMPARE(loc.front().type(), Location::RentedVehicleStation);
        station = loc.front().rentalVehicleStation();
        // -1 means unknown. It has to differ from 0, which would say that the station is empty.
        QCOMPARE(station.availableVehicles(), -1);
        QCOMPARE(station.capacity(), -1);

        // Other points of interest stay places.
        loc = parser.parsePlaces(R"j({"places": [{"embedded_type": "poi", "name": "Parking",
            "poi": {"poi_type": {"id": "poi_type:amenity:bicycle_parking"}, "stands": {"total_stands": 3}}}]})j");
        // Stand data do not make a station: with the type "bicycle_parking" the total of 3 is
        // ignored, and no station is attached to the location.
        QCOMPARE(loc.front().type(), Location::Place);
        QVERIFY(!loc.front().data().isValid());
    }

    void co2_data()
    {
        QTest::addColumn<QByteArray>("co2");
        QTest::addColumn<int>("expected");

        // The fraction is cut off, not rounded: 39.556 gives 39, where rounding would give 40.
        QTest::newRow("fraction") << QByteArray(R"j("co2_emission": {"unit": "gEC", "value": 39.556})j") << 39;
        // A true zero is a known emission and must stay apart from -1, the value for an unknown
        // one.
        QTest::newRow("zero") << QByteArray(R"j("co2_emission": {"unit": "", "value": 0.0})j") << 0;
        // The object around the value is not enough; without "value" the emission stays unknown.
        QTest::newRow("missing value") << QByteArray(R"j("co2_emission": {"unit": "gEC"})j") << -1;
        QTest::newRow("missing") << QByteArray(R"j("duration": 10)") << -1;
            QTest::newRow("out of range") << QByteArray(R"("co2_emission": {"value": 1e30})j")
                                 << -1;
    }
    // The row's text is pasted in as the last member of the section, so it carries no trailing
    // comma, unlike the freshness text in realTime_data().
    void co2()
    {
        QFETCH(QByteArray, co2);
        QFETCH(int, expected);

        NavitiaParser parser;
        QCOMPARE(
            parser.parseJourneySection(parseObject(R"j({"type": "public_transport", )j" + co2 + "}")).co2Emission(),
            expected);
    }

    // A section or departure names its disruptions by links, and the details stand once at the top
    // of the answer. The rows vary the link against the three disruptions of disruptionsAnswer()
    // and give the effect and the notes that should follow.
    void disruptions_data()
    {
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<bool>("noService");
        QTest::addColumn<QStringList>("notes");

        // Of the two messages only the one with "web" among its channels becomes a note; the
        // e-mail text before it is passed over.
        QTest::newRow("closed line") << QByteArray(R"j("links": [{"type": "disruption", "id": "d-closed"}])j") << true
                                     << QStringList {QStringLiteral("Line closed for works")};
        // Links inside the display information count as well. The severity "SIGNIFICANT_DELAYS"
        // leaves the effect at normal service, so such a disruption shows in the notes alone.
        QTest::newRow("from display information")
            << QByteArray(R"j("display_informations": {"links": [{"type": "disruption", "id": "d-other"}]})j") << false
            << QStringList {QStringLiteral("Other")};
        // Effect and notes are independent: the service is cancelled although there is no text to
        // show.
        QTest::newRow("no web message") << QByteArray(R"j("links": [{"type": "disruption", "id": "d-silent"}])j")
                                        << true << QStringList();
        // A link to an unknown disruption is passed over and neither sets an effect nor leaves an
        // empty note.
        QTest::newRow("not in the answer")
            << QByteArray(R"j("links": [{"type": "disruption", "id": "d-missing"}])j") << false << QStringList();
        // The id exists among the disruptions, but a link of another type must not be looked up
        // there.
        QTest::newRow("other link type") << QByteArray(R"j("links": [{"type": "line", "id": "d-closed"}])j") << false
                                         << QStringList();
        // Two links to the same disruption give its text once, so a traveller does not read it
        // twice.
        QTest::newRow("twice") << QByteArray(R"j("links": [{"type": "disruption", "id": "d-other"},
                                                           {"type": "disruption", "id": "d-other"}])j")
                               << false << QStringList {QStringLiteral("Other")};
    }
    // Runs each row through a journey section and then through a departure, which have to treat
    // links alike.
    void disruptions()
    {
        QFETCH(QByteArray, links);
        QFETCH(bool, noService);
        QFETCH(QStringList, notes);
        // The table needs just two outcomes, so a bool stands for them: a cancelled service, or
        // the default effect.
        const auto effect = noService ? Disruption::NoService : Disruption::NormalService;

        NavitiaParser parser;
        // The row's text follows the type as the last member of the section, so its closing
        // brackets are added here.
        const auto journeys = parser.parseJourneys(
            disruptionsAnswer("journeys", R"j({"sections": [{"type": "public_transport", )j" + links + "}]}"));
        QCOMPARE(journeys.size(), 1u);
        const auto &section = journeys.front().sections().front();
        QCOMPARE(section.disruptionEffect(), effect);
        QCOMPARE(section.notes(), notes);

        // Here the text makes up the whole departure object. The second call brings its own copy
        // of the disruptions, so it does not lean on those of the first.
        const auto departures = parser.parseDepartures(disruptionsAnswer("departures", "{" + links + "}"));
        QCOMPARE(departures.size(), 1u);
        QCOMPARE(departures.front().disruptionEffect(), effect);
        QCOMPARE(departures.front().notes(), notes);
    }

    // Disruption ids have a meaning within one answer only. If old entries stayed, a link in a
    // later answer could pick up the text of an earlier one.
    void disruptionsArePerAnswer()
    {
        NavitiaParser parser;
        // The single empty journey is filler; only the disruptions at the top of the answer
        // matter.
        parser.parseJourneys(disruptionsAnswer("journeys", "{}"));
        QVERIFY(!parser.findDisruption(QStringLiteral("d-closed")).isEmpty());
        // The lookup returns the JSON object of the disruption itself, hence the check of its
        // "uri", the member that links refer to.
        QCOMPARE(parser.findDisruption(QStringLiteral("d-closed")).value(QLatin1String("uri")).toString(),
                 QStringLiteral("d-closed"));
        // This answer has no "disruptions" member at all, and even so the stored ones have to go.
        parser.parseDepartures(R"j({"departures": []})j");
        QVERIFY(parser.findDisruption(QStringLiteral("d-closed")).isEmpty());
    }

    // Paging links are picked by "rel" with exact letter case. Of two "next" links the later one
    // wins, n=2 over n=1, while "Prev" is not recognised and leaves p=1 in place. The raw literal
    // keeps the escaped slashes for the JSON parser to resolve.
    void links()
    {
        NavitiaParser parser;
        parser.parseJourneys(R"j({"journeys": [], "links": [
            {"rel": "first", "href": "https:\/\/api.example.org/v1/journeys?first"},
            {"rel": "next", "href": "https:\/\/api.example.org/v1/journeys?n=1"},
            {"rel": "prev", "href": "https:\/\/api.example.org/v1/journeys?p=1"},
            {"rel": "next", "href": "https:\/\/api.example.org/v1/journeys?n=2&from=2.3;48.8"},
            {"rel": "Prev", "href": "https:\/\/api.example.org/v1/journeys?p=2"},
            {"rel": "stop_points", "href": "https:\/\/api.example.org/v1/stop_points/{stop_point.id}", "templated": true}
        ]})j");
        // The query has to survive with its semicolon, which separates longitude and latitude in
        // "from".
        QCOMPARE(parser.nextLink, QUrl(QStringLiteral("https://api.example.org/v1/journeys?n=2&from=2.3;48.8")));
        QCOMPARE(parser.prevLink, QUrl(QStringLiteral("https://api.example.org/v1/journeys?p=1")));
        QVERIFY(!parser.parseError);

        // A parser that has seen no links keeps both URLs invalid, which is how a caller can tell
        // that there is no further page.
        NavitiaParser withoutLinks;
        withoutLinks.parseDepartures(R"j({"departures": []})j");
        QVERIFY(!withoutLinks.nextLink.isValid());
        QVERIFY(!withoutLinks.prevLink.isValid());
    }

    // Publisher addresses end up as https: an http scheme is replaced, a bare host gets one, and
    // https stays. An empty text must remain an empty URL and not become a scheme without a host.
    void attributions_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QUrl>("expected");

        QTest::newRow("http") << QStringLiteral("http://www.vianavigo.com")
                              << QUrl(QStringLiteral("https://www.vianavigo.com"));
        QTest::newRow("https") << QStringLiteral("https://data.example.org/feed")
                               << QUrl(QStringLiteral("https://data.example.org/feed"));
        QTest::newRow("bare host") << QStringLiteral("www.navitia.io")
                                   << QUrl(QStringLiteral("https://www.navitia.io"));
        QTest::newRow("empty") << QString() << QUrl();
    }
    // Gives the first publisher directly as an array and the second through a whole places answer,
    // so both ways lead to the same list.
    void attributions()
    {
        QFETCH(QString, url);
        QFETCH(QUrl, expected);

        NavitiaParser parser;
        const QJsonObject publisher {{QStringLiteral("id"), QStringLiteral("OIF")},
                                     {QStringLiteral("name"), QStringLiteral("OIF - STIF Ile de France")},
                                     {QStringLiteral("license"), QStringLiteral("ODbL")},
                                     {QStringLiteral("url"), url}};
        parser.parseAttributions(QJsonArray {publisher});
        // Attributions accumulate over several answers.
        parser.parsePlaces(R"j({"places": [], "feed_publishers": [{"name": "Second"}]})j");
        // The second answer adds to the list and does not replace it, the opposite of what happens
        // to disruptions. The order of arrival is kept, which the index checks below rely on.
        QCOMPARE(parser.attributions.size(), 2u);
        QCOMPARE(parser.attributions[0].name(), QStringLiteral("OIF - STIF Ile de France"));
        QCOMPARE(parser.attributions[0].license(), QStringLiteral("ODbL"));
        QCOMPARE(parser.attributions[0].url(), expected);
        QCOMPARE(parser.attributions[1].name(), QStringLiteral("Second"));
    }

    // When path elements have start coordinates, each one begins at the nearest point of the line
    // and ends where the next begins. Neighbouring sections share that point, and the last one
    // runs to the end of the line.
    void pathByStartCoordinates_data()
    {
        QTest::addColumn<QPolygonF>("polygon");
        QTest::addColumn<QList<int>>("starts");
        QTest::addColumn<QStringList>("ranges");

        // starts: for every path element after the first, the point of the five-point line its start
        // coordinate lies next to.
        const auto line = meridianPolygon(5);
        // The second element starts at point 2, so the line of five is cut there and the point
        // belongs to both halves.
        QTest::newRow("two elements") << line << QList<int> {2}
                                      << QStringList {QStringLiteral("0-2"), QStringLiteral("2-4")};
        QTest::newRow("three elements") << line << QList<int> {1, 3}
                                        << QStringList {QStringLiteral("0-1"), QStringLiteral("1-3"),
                                                        QStringLiteral("3-4")};
        // A start never moves backwards. After point 3 the search covers only points 3 and 4; the
        // one closest to point 0 is 3 again, so the middle element gets that single point and the
        // last one goes on from there.
        QTest::newRow("start behind") << line << QList<int> {3, 0}
                                      << QStringList {QStringLiteral("0-3"), QStringLiteral("3"),
                                                      QStringLiteral("3-4")};
        // The line comes back to point 1: the earlier of two equally near points wins.
        auto loop = line;
        // The line now visits points 0, 1, 2, 1, 4. A start near point 1 is equally close to
        // indexes 1 and 3; taking the later one would give "0-3" for the first element.
        loop[3] = loop[1];
        QTest::newRow("tie takes the earlier")
            << loop << QList<int> {1} << QStringList {QStringLiteral("0-1"), QStringLiteral("1-4")};
        // With nothing to cut at, the only element receives the whole line.
        QTest::newRow("one element") << line << QList<int>() << QStringList {QStringLiteral("0-4")};
        // Each of the three elements still gets a section, with no points, so that the
        // instructions are not lost with the geometry.
        QTest::newRow("no geometry") << QPolygonF() << QList<int> {2, 3}
                                     << QStringList {QString(), QString(), QString()};
    }
    // Builds one path element per start, plus the first one at the beginning of the line, and
    // compares the cuts as index ranges. The elements carry no lengths, so the coordinates alone
    // decide.
    void pathByStartCoordinates()
    {
        QFETCH(QPolygonF, polygon);
        QFETCH(QList<int>, starts);
        QFETCH(QStringList, ranges);

        // Start coordinates are taken from an unchanged line, because the row's own polygon can be
        // empty and could then not be indexed.
        const auto reference = meridianPolygon(5);
        QJsonArray path;
        path.push_back(QJsonObject {{QStringLiteral("instruction"), QStringLiteral("Start")},
                                    {QStringLiteral("instruction_start_coordinate"),
                                     QJsonObject {{QStringLiteral("lat"), QStringLiteral("48.85")},
                                                  {QStringLiteral("lon"), QStringLiteral("2.35")}}}});
        // Longitude 2.3501 lies about 7 m beside the meridian, while the points are about 100 m
        // apart, so the intended point is clearly the nearest.
        for (int index : starts) {
            // Slightly east of the point, so it is nearest without being on it.
            path.push_back(
                QJsonObject {{QStringLiteral("name"), QStringLiteral("Street %1").arg(index)},
                             {QStringLiteral("instruction_start_coordinate"),
                              QJsonObject {{QStringLiteral("lat"), QString::number(reference.at(index).y(), 'g', 10)},
                                           {QStringLiteral("lon"), QStringLiteral("2.3501")}}}});
        }

        NavitiaParser parser;
        const auto section = parser.parseJourneySection(sectionWithPath(polygon, path));
        QCOMPARE(pathRanges(section.path(), polygon), ranges);
        QCOMPARE(section.path().sections().front().description(), QStringLiteral("Start"));
        // Without further starts there is only one section, and index 1 would be out of range.
        if (!starts.isEmpty()) {
            QCOMPARE(section.path().sections()[1].description(), QStringLiteral("Street %1").arg(starts.front()));
        }
    }

    // Without start coordinates the lengths decide where to cut. An element ends at the point
    // closest to its length but takes at least one segment while there are any left, and the last
    // one takes the rest of the line.
    void pathByLengths_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<QStringList>("ranges");

        // As the only element it is also the last, so the zero does not matter and it covers all
        // five points.
        QTest::newRow("one zero length") << 5 << QList<int> {0} << QStringList {QStringLiteral("0-4")};
        // The first element moves on by the minimum of one segment, and the second takes the
        // remaining three although its length is zero too.
        QTest::newRow("two zero lengths")
            << 5 << QList<int> {0, 0} << QStringList {QStringLiteral("0-1"), QStringLiteral("1-4")};
        // Four elements on four segments: the minimum of one segment each uses up the line
        // exactly.
        QTest::newRow("four zero lengths")
            << 5 << QList<int> {0, 0, 0, 0}
            << QStringList {QStringLiteral("0-1"), QStringLiteral("1-2"), QStringLiteral("2-3"), QStringLiteral("3-4")};
        // Three points have two segments for five elements. The first two take one each, the third
        // is left with the end point 2 alone, and the others stay empty. The number of sections
        // still equals the number of instructions.
        QTest::newRow("more elements than segments")
            << 3 << QList<int> {0, 0, 0, 0, 0}
            << QStringList {QStringLiteral("0-1"), QStringLiteral("1-2"), QStringLiteral("2"), QString(), QString()};
        // Points are 100 m apart: 140 m ends nearer to point 1 than to 2, 160 m nearer to 2.
        QTest::newRow("nearest end") << 5 << QList<int> {140, 240}
                                     << QStringList {QStringLiteral("0-1"), QStringLiteral("1-4")};
        // 160 m is 60 m past point 1 but 40 m short of point 2, so the cut goes to 2. The last
        // element covers 200 m against its stated 190, as the one in the row above covers 300
        // against 240: its own length has no influence.
        QTest::newRow("overshoot wins") << 5 << QList<int> {160, 190}
                                        << QStringList {QStringLiteral("0-2"), QStringLiteral("2-4")};
        // 5000 m is far beyond the 300 m of this line. The first element stops at the last point,
        // and the second remains as an empty section.
        QTest::newRow("longer than the geometry")
            << 4 << QList<int> {5000, 10} << QStringList {QStringLiteral("0-3"), QString()};
        QTest::newRow("no geometry") << 0 << QList<int> {100, 200} << QStringList {QString(), QString()};
    }
    // The elements have a length and a name but no start coordinate, which is what makes the
    // parser cut by length.
    void pathByLengths()
    {
        QFETCH(int, points);
        QFETCH(QList<int>, lengths);
        QFETCH(QStringList, ranges);

        // A geometry with 0 points reaches the parser as an empty coordinate list, not as a
        // missing one.
        const auto polygon = meridianPolygon(points);
        QJsonArray path;
        for (int length : lengths) {
            path.push_back(
                QJsonObject {{QStringLiteral("length"), length}, {QStringLiteral("name"), QStringLiteral("Rue")}});
        }
        NavitiaParser parser;
        const auto section = parser.parseJourneySection(sectionWithPath(polygon, path));
        QCOMPARE(pathRanges(section.path(), polygon), ranges);
    }

    // Covers what happens when instructions, geometry or description texts are missing. Three
    // sections are parsed one after another with the same parser.
    void pathFallbacks()
    {
        const auto polygon = meridianPolygon(3);
        NavitiaParser parser;

        // No instructions: the whole geometry is one section.
        auto section = parser.parseJourneySection(sectionWithPath(polygon, {}));
        QCOMPARE(section.path().sections().size(), 1u);
        // The geometry must come through unchanged, point for point.
        QCOMPARE(section.path().sections().front().path(), polygon);
        QVERIFY(section.path().sections().front().description().isEmpty());

        // Neither: no path.
        section = parser.parseJourneySection(sectionWithPath({}, {}));
        // With neither points nor instructions the path is empty, and no section without content
        // is made up.
        QVERIFY(section.path().isEmpty());

        // The instruction is the description, the street name only when there is none.
        const QJsonArray path {QJsonObject {{QStringLiteral("instruction"), QStringLiteral("Turn left onto Rue Abel")},
                                            {QStringLiteral("name"), QStringLiteral("Rue Abel")}},
                               QJsonObject {{QStringLiteral("instruction"), QString()},
                                            {QStringLiteral("name"), QStringLiteral("Quai Branly")}}};
        // The elements have neither lengths nor coordinates, yet both get a section. The empty
        // instruction of the second counts as none, so its street name is used.
        section = parser.parseJourneySection(sectionWithPath(polygon, path));
        QCOMPARE(section.path().sections().size(), 2u);
        QCOMPARE(section.path().sections()[0].description(), QStringLiteral("Turn left onto Rue Abel"));
        QCOMPARE(section.path().sections()[1].description(), QStringLiteral("Quai Branly"));
    }

    // A complete departure entry with all four times. It keeps the stop in "stop_point", the times
    // in "stop_date_time" and the end of the line in "route", so the values of one stopover are
    // gathered from several members.
    void departure()
    {
        NavitiaParser parser;
        const auto departures = parser.parseDepartures(R"j({"departures": [{
            "display_informations": {"label": "4", "color": "BB4D98", "commercial_mode": "Métro", "network": "METRO",
                                     "direction": "Mairie de Montrouge (Montrouge)"},
            "links": [{"type": "physical_mode", "id": "physical_mode:Metro"}],
            "route": {"direction": {"embedded_type": "stop_area", "name": "Mairie de Montrouge (Montrouge)",
                                    "stop_area": {"label": "Mairie de Montrouge",
                                                  "coord": {"lat": "48.818488", "lon": "2.320202"}}}},
            "stop_point": {"label": "Odéon (Paris)", "stop_area": {"timezone": "Europe/Paris"}},
            "stop_date_time": {"base_departure_date_time": "20170427T170500", "departure_date_time": "20170427T170700",
                               "base_arrival_date_time": "20170427T170400", "arrival_date_time": "20170427T170600",
                               "data_freshness": "realtime"}
        }]})j");
        QCOMPARE(departures.size(), 1u);
        const auto &dep = departures.front();
        QCOMPARE(dep.route().line().name(), QStringLiteral("4"));
        QCOMPARE(dep.route().line().mode(), Line::Metro);
        QCOMPARE(dep.route().line().modeString(), QStringLiteral("Métro"));
        QCOMPARE(dep.route().direction(), QStringLiteral("Mairie de Montrouge (Montrouge)"));
        // The destination is a place of its own, read from the route's direction; its outer name
        // is used, not the shorter label. The direction checked above is just the text of the
        // display information.
        QCOMPARE(dep.route().destination().name(), QStringLiteral("Mairie de Montrouge (Montrouge)"));
        QCOMPARE(dep.route().destination().type(), Location::Stop);
        // The stop point stands here without an outer name around it, so its label has to serve as
        // the name.
        QCOMPARE(dep.stopPoint().name(), QStringLiteral("Odéon (Paris)"));
        QCOMPARE(dep.scheduledDepartureTime(), parisTime(2017, 4, 27, 17, 5));
        QCOMPARE(dep.expectedDepartureTime(), parisTime(2017, 4, 27, 17, 7));
        QCOMPARE(dep.scheduledArrivalTime(), parisTime(2017, 4, 27, 17, 4));
        QCOMPARE(dep.expectedArrivalTime(), parisTime(2017, 4, 27, 17, 6));
        // In minutes: expected 17:07 less scheduled 17:05.
        QCOMPARE(dep.departureDelay(), 2);
    }

    // Arrivals and departures are read from different members. Asking for the one that is missing
    // gives an empty list and no parse error, because the body itself is readable. The empty
    // object counts as an entry, hence two arrivals.
    void arrivalsMember()
    {
        const QByteArray answer = R"j({"arrivals": [{"display_informations": {"label": "B"}}, {}]})j";
        NavitiaParser parser;
        QCOMPARE(parser.parseArrivals(answer).size(), 2u);
        QCOMPARE(parser.parseDepartures(answer).size(), 0u);
        QVERIFY(!parser.parseError);
    }

    // A body is an error when it is not a JSON object. The array row is valid JSON and still
    // fails, while the empty object is readable and simply holds no results.
    void unreadableBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("error");

        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("html") << QByteArray("<html><body>Bad gateway</body></html>") << true;
        QTest::newRow("array") << QByteArray(R"j([{"journeys": []}])j") << true;
        QTest::newRow("truncated") << QByteArray(R"j({"journeys": [{"sections": [)j") << true;
        QTest::newRow("empty object") << QByteArray("{}") << false;
    }
    // The same body goes through four parse methods of one parser. All have to return an empty
    // list, whether the body is broken or merely empty, so the list alone cannot tell the two
    // apart; parseError does.
    void unreadableBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, error);

        NavitiaParser parser;
        QVERIFY(parser.parseJourneys(body).empty());
        QVERIFY(parser.parseDepartures(body).empty());
        QVERIFY(parser.parsePlaces(body).empty());
        QVERIFY(parser.parsePlacesNearby(body).empty());
        // Read once after the four calls, so it shows the state that the last of them leaves
        // behind.
        QCOMPARE(parser.parseError, error);
        // The text and the flag go together: there is an error text exactly when the flag is set.
        QCOMPARE(parser.parseErrorString.isEmpty(), !error);
        QVERIFY(!parser.nextLink.isValid());
        QVERIFY(parser.attributions.empty());
    }

    // Just the "message" inside "error" counts. A "message" at the top level is ignored, and a
    // body that is not JSON gives an empty text instead of being passed on as the message.
    void errorMessage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        QTest::newRow("message") << QByteArray(R"j({"error": {"id": "no_solution", "message": "no solution found"}})j")
                                 << QStringLiteral("no solution found");
        QTest::newRow("no message") << QByteArray(R"j({"error": {"id": "no_solution"}})j") << QString();
        QTest::newRow("no error") << QByteArray(R"j({"message": "x"})j") << QString();
        QTest::newRow("not json") << QByteArray("Not Found") << QString();
    }
    // The method is static, so it needs no parser and leaves the state of none behind. QString
    // compares a null and an empty text as equal, so the rows do not tell these two apart.
    void errorMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(NavitiaParser::parseErrorMessage(body), message);
    }

    // Recorded answers of real services.

    void recordedError()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        QCOMPARE(NavitiaParser::parseErrorMessage(fixture("error-404-bad-filter.json")),
                 QStringLiteral("ptref : Filters: Unable to find object"));
    }

    // Walks through a complete answer with two journeys, so that the rules tested one by one above
    // are also seen working together.
    void recordedJourneys()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        NavitiaParser parser;
        const auto journeys = parser.parseJourneys(fixture("paris-journeys-oif.json"));
        QVERIFY(!parser.parseError);
        QCOMPARE(journeys.size(), 2u);

        QCOMPARE(parser.nextLink.path(), QStringLiteral("/v1/coverage/fr-idf/journeys"));
        // The manager test follows this link for later journeys and expects the same date and time
        // in its request.
        QVERIFY(parser.nextLink.query().contains(QLatin1String("datetime=20170413T133946")));
        // Earlier journeys are asked for by their arrival time, so this parameter has to be kept
        // in the link.
        QVERIFY(parser.prevLink.query().contains(QLatin1String("datetime_represents=arrival")));
        QCOMPARE(parser.attributions.size(), 1u);
        QCOMPARE(parser.attributions.front().name(), QStringLiteral("OIF - STIF Ile de France"));
        QCOMPARE(parser.attributions.front().license(), QStringLiteral("ODbL"));
        QCOMPARE(parser.attributions.front().url(), QUrl(QStringLiteral("https://www.vianavigo.com")));

        // The "best" journey: walk, RER C, walk.
        const auto &best = journeys[0].sections();
        QCOMPARE(best.size(), 3u);
        QCOMPARE(best[0].mode(), JourneySection::Walking);
        QCOMPARE(best[0].from().name(), QStringLiteral("9 Rue Abel (Paris)"));
        QCOMPARE(best[0].from().locality(), QStringLiteral("Paris"));
        // The answer has seconds, which the helper cannot express; the first walk leaves at
        // 13:39:45.
        QCOMPARE(best[0].scheduledDepartureTime(), parisTime(2017, 4, 13, 13, 39).addSecs(45));
        // The stored length or the longer geometry.
        QVERIFY(best[0].distance() >= 957);
        QCOMPARE(best[0].path().sections().size(), 9u);
        QCOMPARE(best[0].path().sections().front().description(), QStringLiteral("Rue Abel"));
        // The first point of the first piece is the beginning of the geometry, with the longitude
        // as x.
        QCOMPARE(best[0].path().sections().front().path().first(), QPointF(2.3749393938, 48.8467686088));

        const auto &rer = best[1];
        QCOMPARE(rer.mode(), JourneySection::PublicTransport);
        QCOMPARE(rer.route().line().name(), QStringLiteral("C"));
        QCOMPARE(rer.route().line().mode(), Line::RapidTransit);
        QCOMPARE(rer.route().line().color(), QColor(0xFC, 0xD9, 0x46));
        QCOMPARE(rer.route().direction(), QStringLiteral("Gare de Versailles Château - Rive Gauche (Versailles)"));
        QCOMPARE(rer.from().name(), QStringLiteral("Gare d'Austerlitz RER C (Paris)"));
        QCOMPARE(rer.from().type(), Location::Stop);
        QCOMPARE(rer.from().latitude(), 48.842528f);
        QCOMPARE(rer.to().name(), QStringLiteral("Champ de Mars Tour Eiffel (Paris)"));
        QCOMPARE(rer.scheduledDepartureTime(), parisTime(2017, 4, 13, 13, 54));
        QCOMPARE(rer.scheduledArrivalTime(), parisTime(2017, 4, 13, 14, 8));
        // Equal to the schedule, as this train has no delay.
        QCOMPARE(rer.expectedArrivalTime(), parisTime(2017, 4, 13, 14, 8));
        QCOMPARE(rer.co2Emission(), 39);
        QCOMPARE(rer.intermediateStops().size(), 4u);
        QCOMPARE(rer.intermediateStops().front().stopPoint().name(),
                 QStringLiteral("Saint-Michel Notre-Dame RER C (Paris)"));
        QCOMPARE(rer.intermediateStops().front().scheduledDepartureTime(), parisTime(2017, 4, 13, 13, 58));
        // Without instructions the geometry is one path section.
        QCOMPARE(rer.path().sections().size(), 1u);
        QCOMPARE(rer.path().sections().front().path().size(), 6);

        QCOMPARE(best[2].mode(), JourneySection::Walking);
        QCOMPARE(best[2].to().name(), QStringLiteral("69 Quai Branly (Paris)"));
        QCOMPARE(journeys[0].scheduledArrivalTime(), parisTime(2017, 4, 13, 14, 11).addSecs(46));

        // Every walking path covers its geometry, consecutive sections sharing their boundary point.
        for (const auto &journey : journeys) {
            for (const auto &section : journey.sections()) {
                const auto &pieces = section.path().sections();
                // Begins at the second piece and looks back, so paths with one piece or none need
                // no special case.
                for (std::size_t i = 1; i < pieces.size(); ++i) {
                    // A piece can be empty when there are more instructions than segments, as in
                    // pathByLengths(), and then has no first or last point to compare.
                    if (!pieces[i].path().isEmpty() && !pieces[i - 1].path().isEmpty()) {
                        QCOMPARE(pieces[i].path().first(), pieces[i - 1].path().last());
                    }
                }
            }
        }

        // The other one: walk, metro 1, transfer, waiting, bus 82, walk.
        QList<int> modes;
        // Comparing the modes as one list checks their number and order at once, before single
        // sections are picked by index below.
        for (const auto &section : journeys[1].sections()) {
            modes.push_back(section.mode());
        }
        // The extra parentheses keep the commas of the initialiser from splitting the macro's
        // arguments.
        QCOMPARE(modes,
                 (QList<int> {JourneySection::Walking, JourneySection::PublicTransport, JourneySection::Transfer,
                              JourneySection::Waiting, JourneySection::PublicTransport, JourneySection::Walking}));
        QCOMPARE(journeys[1].sections()[1].route().line().mode(), Line::Metro);
        QCOMPARE(journeys[1].sections()[4].route().line().name(), QStringLiteral("82"));
        // Local time, unlike the sections around it: the waiting section is read without the zone
        // of a place, as in scheduleWithoutBaseTimes().
        QCOMPARE(journeys[1].sections()[3].scheduledDepartureTime(), localTime(2017, 4, 13, 14, 11).addSecs(36));
        // Two public transport sections make one change; the transfer and the waiting between them
        // do not count.
        QCOMPARE(journeys[1].numberOfChanges(), 1);
    }

    // An answer with base-schedule data only and a journey of five sections, the first and last on
    // foot. It complements recordedJourneys() with a long ride and with missing top-level members.
    void recordedCrowFlyJourney()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        NavitiaParser parser;
        const auto journeys = parser.parseJourneys(fixture("idf-journeys-crow-fly.json"));
        QVERIFY(!parser.parseError);
        QCOMPARE(journeys.size(), 1u);
        // Trimmed answer: no paging links, no publishers.
        QVERIFY(!parser.nextLink.isValid());
        QVERIFY(parser.attributions.empty());

        const auto &sections = journeys.front().sections();
        QCOMPARE(sections.size(), 5u);
        QCOMPARE(sections[0].mode(), JourneySection::Walking);
        QCOMPARE(sections[0].from().name(), QStringLiteral("Saint-Rémy-lès-Chevreuse"));
        QCOMPARE(sections[0].from().type(), Location::Stop);
        // The walking section has the Paris zone, because its start is a stop whose zone is known.
        QCOMPARE(sections[0].scheduledDepartureTime(), parisTime(2024, 5, 22, 18, 21));

        const auto &rerB = sections[1];
        QCOMPARE(rerB.mode(), JourneySection::PublicTransport);
        QCOMPARE(rerB.route().line().name(), QStringLiteral("B"));
        QCOMPARE(rerB.route().line().mode(), Line::RapidTransit);
        QCOMPARE(rerB.route().direction(), QStringLiteral("Mitry"));
        QCOMPARE(rerB.to().name(), QStringLiteral("Châtelet les Halles (Paris)"));
        QCOMPARE(rerB.scheduledArrivalTime().time(), QTime(19, 10));
        // Base schedule only: no real-time times, also not at the 19 intermediate stops.
        QVERIFY(!rerB.hasExpectedDepartureTime());
        QVERIFY(!rerB.hasExpectedArrivalTime());
        // The first and last stop date-time are left out again, so 19 stops correspond to 21
        // entries.
        QCOMPARE(rerB.intermediateStops().size(), 19u);
        QCOMPARE(rerB.intermediateStops().front().stopPoint().name(), QStringLiteral("Courcelle"));
        QVERIFY(!rerB.intermediateStops().front().hasExpectedDepartureTime());
        QCOMPARE(rerB.co2Emission(), 232);

        QCOMPARE(sections[2].mode(), JourneySection::Waiting);
        QCOMPARE(sections[3].route().line().name(), QStringLiteral("A"));
        QCOMPARE(sections[4].mode(), JourneySection::Walking);
        QCOMPARE(sections[4].to().name(), QStringLiteral("La Grande Arche de la Défense"));
        // The journey's own departure is that of its first section, the walk, not that of the
        // train.
        QCOMPARE(journeys.front().scheduledDepartureTime(), parisTime(2024, 5, 22, 18, 21));
    }

    // A departure board with several lines at one place. The first entry is checked in detail, the
    // others by line name.
    void recordedDepartures()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        NavitiaParser parser;
        const auto departures = parser.parseDepartures(fixture("paris-departures-odeon.json"));
        QVERIFY(!parser.parseError);
        QCOMPARE(departures.size(), 10u);
        QCOMPARE(parser.attributions.size(), 1u);
        QCOMPARE(parser.attributions.front().name(), QStringLiteral("OIF - STIF Ile de France"));

        const auto &first = departures.front();
        QCOMPARE(first.route().line().name(), QStringLiteral("4"));
        QCOMPARE(first.route().line().mode(), Line::Metro);
        QCOMPARE(first.route().line().color(), QColor(0xBB, 0x4D, 0x98));
        QCOMPARE(first.route().line().operatorName(), QStringLiteral("METRO"));
        QCOMPARE(first.route().destination().name(), QStringLiteral("Mairie de Montrouge (Montrouge)"));
        // The destination is a full place with a coordinate, not merely the text on the vehicle.
        QCOMPARE(first.route().destination().latitude(), 48.818488f);
        QCOMPARE(first.stopPoint().name(), QStringLiteral("Odéon (Paris)"));
        QCOMPARE(first.stopPoint().locality(), QStringLiteral("Paris"));
        QCOMPARE(first.scheduledDepartureTime(), parisTime(2017, 4, 27, 17, 5));
        QVERIFY(!first.hasExpectedDepartureTime());

        // Collects one name per entry, so a dropped, merged or reordered departure shows up. Lines
        // recur in the list because each entry is one departure.
        QStringList lines;
        for (const auto &dep : departures) {
            lines.push_back(dep.route().line().name());
        }
        QCOMPARE(lines,
                 (QStringList {QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("58"), QStringLiteral("70"),
                               QStringLiteral("58"), QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("4"),
                               QStringLiteral("4"), QStringLiteral("4")}));
        QCOMPARE(departures[2].route().line().mode(), Line::Bus);
        QCOMPARE(departures.back().scheduledDepartureTime(), parisTime(2017, 4, 27, 17, 8));
    }

    // One recorded answer serves both directions, and the flag says whether it is rewritten as an
    // arrival board first.
    void recordedDeparturesAndArrivals_data()
    {
        QTest::addColumn<bool>("arrivals");
        QTest::newRow("departures") << false;
        QTest::newRow("arrivals") << true;
    }
    void recordedDeparturesAndArrivals()
    {
        QFETCH(bool, arrivals);
        VELMORA_REQUIRE_SHARED_FIXTURES();
        auto body = fixture("idf-departures-saint-remy.json");
        if (arrivals) {
            // An arrival board keeps the same entries under "arrivals".
            auto obj = QJsonDocument::fromJson(body).object();
            // take() removes the list from its old member while returning it, so the arrivals run
            // cannot succeed by reading "departures".
            obj.insert(QStringLiteral("arrivals"), obj.take(QStringLiteral("departures")));
            body = QJsonDocument(obj).toJson(QJsonDocument::Compact);
        }

        NavitiaParser parser;
        const auto stopovers = arrivals ? parser.parseArrivals(body) : parser.parseDepartures(body);
        QCOMPARE(stopovers.size(), 10u);
        const auto &first = stopovers.front();
        QCOMPARE(first.route().line().name(), QStringLiteral("B"));
        QCOMPARE(first.route().line().mode(), Line::RapidTransit);
        QCOMPARE(first.route().direction(), QStringLiteral("Aéroport"));
        QCOMPARE(first.stopPoint().name(), QStringLiteral("(Saint-Rémy-lès-Chevreuse)"));
        QCOMPARE(first.scheduledDepartureTime(), parisTime(2024, 5, 19, 14, 8));
        // Each entry has both times in either direction, so the same checks fit both runs.
        QCOMPARE(first.scheduledArrivalTime(), parisTime(2024, 5, 19, 14, 8));
        QCOMPARE(stopovers[1].scheduledDepartureTime(), parisTime(2024, 5, 19, 14, 23));
    }

    // Two place searches with mixed results: stops and rental stations in the first, rental
    // stations and bicycle parkings in the second, which also lacks publishers.
    void recordedPlaces()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        NavitiaParser parser;
        const auto places = parser.parsePlaces(fixture("paris-places-rue.json"));
        QVERIFY(!parser.parseError);
        QCOMPARE(places.size(), 10u);
        QCOMPARE(places[0].name(), QStringLiteral("Rue du Bac (Paris)"));
        QCOMPARE(places[0].type(), Location::Stop);
        QCOMPARE(places[0].timeZone(), QTimeZone("Europe/Paris"));
        QCOMPARE(places[0].latitude(), 48.855756f);
        QCOMPARE(places[0].longitude(), 2.325569f);
        QCOMPARE(places[1].type(), Location::Stop);
        QCOMPARE(places[1].locality(), QStringLiteral("Malakoff"));
        // The first two results are the stops checked above; the remaining eight all have to be
        // stations of the same network.
        for (std::size_t i = 2; i < places.size(); ++i) {
            QCOMPARE(places[i].type(), Location::RentedVehicleStation);
            QCOMPARE(places[i].rentalVehicleStation().network().name(), QStringLiteral("Vélib'"));
        }
        QCOMPARE(places[2].name(), QStringLiteral("Rue Chabanais (Paris)"));
        // The search result gives no stand numbers for this station, so the capacity is unknown
        // and not 0.
        QCOMPARE(places[2].rentalVehicleStation().capacity(), -1);
        QCOMPARE(parser.attributions.size(), 1u);
        QCOMPARE(parser.attributions.front().name(), QStringLiteral("RAT - RATP Paris Metro"));
        QCOMPARE(parser.attributions.front().url(), QUrl(QStringLiteral("https://www.navitia.io")));

        // A new parser is needed here: attributions accumulate, so the first one would still hold
        // the publisher of the earlier answer and the list could not be empty.
        NavitiaParser second;
        const auto avenues = second.parsePlaces(fixture("paris-places-avenue-no-publishers.json"));
        QCOMPARE(avenues.size(), 10u);
        QVERIFY(second.attributions.empty());
        QCOMPARE(avenues[0].type(), Location::RentedVehicleStation);
        // Bicycle parkings are places, not rental stations.
        QCOMPARE(avenues[1].name(), QStringLiteral("13, Avenue Foch (Paris)"));
        QCOMPARE(avenues[1].type(), Location::Place);
    }

    // Compares the two kinds of place answers. A search keeps its entries under "places", a nearby
    // query under a member of its own, and the matching method has to be used for each.
    void recordedStopArea()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        NavitiaParser parser;
        const auto places = parser.parsePlaces(fixture("idf-places-la-defense.json"));
        QCOMPARE(places.size(), 1u);
        QCOMPARE(places[0].name(), QStringLiteral("La Grande Arche de la Défense (Puteaux)"));
        QCOMPARE(places[0].type(), Location::Stop);
        QCOMPARE(places[0].latitude(), 48.891718f);
        QCOMPARE(places[0].locality(), QStringLiteral("Puteaux"));
        QCOMPARE(places[0].timeZone(), QTimeZone("Europe/Paris"));

        // Entries of a nearby answer give the same kind of location as those of a search, with
        // name, type and coordinate.
        const auto nearby = parser.parsePlacesNearby(fixture("idf-places-nearby-saint-remy.json"));
        QCOMPARE(nearby.size(), 2u);
        QCOMPARE(nearby[0].name(), QStringLiteral("Saint-Rémy-lès-Chevreuse"));
        QCOMPARE(nearby[0].type(), Location::Stop);
        QCOMPARE(nearby[1].type(), Location::Stop);
        QCOMPARE(nearby[1].longitude(), 2.070924f);
        // The nearby answer has no "places" member, and the other way round.
        QVERIFY(parser.parsePlaces(fixture("idf-places-nearby-saint-remy.json")).empty());
    }
};

VELMORA_TEST_MAIN(NavitiaParserTest)

#include "tst_navitiaparser.moc"
