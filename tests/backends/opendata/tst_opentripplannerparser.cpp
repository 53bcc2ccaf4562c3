/*
 * Feeds JSON straight into OpenTripPlannerParser and compares the locations, lines, departures and
 * journeys that come out, with no network involved. Small inline documents pin down single rules,
 * often as table rows, and the two fixture tests at the end run recorded GraphQL and REST answers
 * through the same methods. The parser carries state: known rental networks have to be set before
 * parsing, paging contexts are read back after parseJourneys, and route alerts must not leak from
 * one departure into the next. Several tests therefore reuse one parser instance on purpose.
 */
#include "testmain.h"

#include <ifoptutil.h>
#include <individualtransport.h>
#include <journey.h>
#include <line.h>
#include <opentripplannerparser.h>
#include <path.h>
#include <pathsection.h>
#include <rentalvehicle.h>
#include <rentalvehiclestation.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPolygonF>
#include <QTest>
#include <QTimeZone>

using namespace Velmora;

namespace {

// Handed to the parser as the type under which it files stop ids. The tests ask for identifiers
// with the same value, or they would get an empty string back.
const QString idType = QStringLiteral("otp-test");

// Aborts the test program on malformed JSON. Without that, a typo in a literal would turn into an
// empty object, which several tests here use as legitimate input, and the mistake would look like
// a parser result.
QJsonObject object(const char *json)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError) {
        qFatal("bad JSON in test: %s", qPrintable(error.errorString()));
    }
    return doc.object();
}

// Parse errors are not reported here: unreadable content gives an empty object, which then shows
// up as a failed size check in the caller.
QJsonObject fixtureObject(const QString &path)
{
    return QJsonDocument::fromJson(Test::readSharedFixture(path)).object();
}

QJsonArray fixtureArray(const QString &path)
{
    return QJsonDocument::fromJson(Test::readSharedFixture(path)).array();
}

// Takes seconds, while leg times in the JSON are in milliseconds: 1691096940000 there is
// utc(1691096940) here.
QDateTime utc(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

/** @p points (longitude, latitude) as an encoded polyline of 5 decimals. */
QString encodePolyline(const QPolygonF &points)
{
    // The format stores differences between points, latitude before longitude, although the
    // polygon has the longitude in x.
    QByteArray out;
    const auto encodeValue = [&out](qint64 value) {
        // Moves the sign into the lowest bit: 1000 becomes 2000 and -1000 becomes 1999. The shift
        // is done on an unsigned value so that negative input is well defined.
        quint64 v = value < 0 ? ~(quint64(value) << 1) : quint64(value) << 1;
        // Cuts the value into groups of 5 bits, lowest first, with 0x20 marking that more follow.
        // 2000 gives 16, 30 and 1, written as "o}@". A difference of 0 skips the loop and is
        // written as "?".
        while (v >= 0x20) {
            out.append(char((0x20 | (v & 0x1f)) + 63));
            v >>= 5;
        }
        out.append(char(v + 63));
    };
    qint64 lat = 0;
    qint64 lon = 0;
    for (const auto &p : points) {
        // Rounding comes before subtracting, and the rounded value is remembered, so rounding
        // errors do not add up along the line.
        const qint64 newLat = qRound64(p.y() * 1e5);
        const qint64 newLon = qRound64(p.x() * 1e5);
        encodeValue(newLat - lat);
        encodeValue(newLon - lon);
        lat = newLat;
        lon = newLon;
    }
    return QString::fromLatin1(out);
}

} // namespace

// Qt Test calls the slot ending in _data first and then runs the slot of the same name once per
// row. QFETCH needs exactly the type given to addColumn, hence the enums cast to int and the f
// suffix on latitudes.
class OpenTripPlannerParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The stop's own latitude is 1.0 and the parent station's is 3.0, so the latitude column tells
    // which of the two objects was used.
    void place_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("ifoptPrefix");
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("latitude");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("ifopt");
        QTest::addColumn<QString>("timeZone");

        // The parent station replaces the stop altogether: name, coordinate, id and time zone come
        // from it, and nothing of P1 remains.
        QTest::newRow("stop with parent station")
            << QByteArray(R"({"id":"P1","name":"Platform 1","lat":1.0,"lon":2.0,"vehicleMode":"BUS",
                "parentStation":{"id":"S","name":"Station","lat":3.0,"lon":4.0,"timezone":"Europe/Berlin"}})")
            << QString() << QStringLiteral("Station") << 3.0f << int(Location::Stop) << QStringLiteral("S") << QString()
            << QStringLiteral("Europe/Berlin");
        // The platform's name is not used as a substitute, since it would label the whole station
        // as "Platform 1". The parent station alone is enough to make this a Stop, as no
        // vehicleMode is given.
        QTest::newRow("parent station without name")
            << QByteArray(
                   R"({"id":"P1","name":"Platform 1","lat":1.0,"lon":2.0,"parentStation":{"id":"S","lat":3.0,"lon":4.0}})")
            << QString() << QString() << 3.0f << int(Location::Stop) << QStringLiteral("S") << QString() << QString();
        QTest::newRow("carpool") << QByteArray(R"({"id":"C","name":"P+M","lat":1.0,"lon":2.0,"vehicleMode":"CARPOOL"})")
                                 << QString() << QStringLiteral("P+M") << 1.0f << int(Location::CarpoolPickupDropoff)
                                 << QStringLiteral("C") << QString() << QString();
        // With neither a vehicle mode nor a parent station, nothing marks this as a stop, so it
        // stays a plain Place.
        QTest::newRow("no vehicle mode") << QByteArray(R"({"id":"X","name":"X","lat":1.0,"lon":2.0})") << QString()
                                         << QStringLiteral("X") << 1.0f << int(Location::Place) << QStringLiteral("X")
                                         << QString() << QString();
        // The configured prefix and its colon are cut off, and the rest, de:08115:4512:1:2, is
        // stored as a second identifier. The full id is kept unchanged under the parser's own
        // type.
        QTest::newRow("ifopt") << QByteArray(R"({"id":"hbg:de:08115:4512:1:2","name":"A","lat":1.0,"lon":2.0})")
                               << QStringLiteral("hbg") << QStringLiteral("A") << 1.0f << int(Location::Place)
                               << QStringLiteral("hbg:de:08115:4512:1:2") << QStringLiteral("de:08115:4512:1:2")
                               << QString();
        // What follows vvs: has the form of an IFOPT too, but the prefix is not the configured
        // one, so no IFOPT is set.
        QTest::newRow("other prefix") << QByteArray(R"({"id":"vvs:de:08115:4512","name":"A","lat":1.0,"lon":2.0})")
                                      << QStringLiteral("hbg") << QStringLiteral("A") << 1.0f << int(Location::Place)
                                      << QStringLiteral("vvs:de:08115:4512") << QString() << QString();
        // A matching prefix is not enough: the remainder 12345678 is not a valid IFOPT and is left
        // out.
        QTest::newRow("invalid ifopt") << QByteArray(R"({"id":"hbg:12345678","name":"A","lat":1.0,"lon":2.0})")
                                       << QStringLiteral("hbg") << QStringLiteral("A") << 1.0f << int(Location::Place)
                                       << QStringLiteral("hbg:12345678") << QString() << QString();
        // Nothing is left after the prefix, which must give no IFOPT and must not disturb the
        // plain identifier.
        QTest::newRow("prefix only") << QByteArray(R"({"id":"hbg:","name":"A","lat":1.0,"lon":2.0})")
                                     << QStringLiteral("hbg") << QStringLiteral("A") << 1.0f << int(Location::Place)
                                     << QStringLiteral("hbg:") << QString() << QString();
    }
    void place()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, ifoptPrefix);
        QFETCH(QString, name);
        QFETCH(float, latitude);
        QFETCH(int, type);
        QFETCH(QString, id);
        QFETCH(QString, ifopt);
        QFETCH(QString, timeZone);

        // An empty prefix is passed for the rows that do not deal with IFOPT; they expect no such
        // identifier.
        const OpenTripPlannerParser parser(idType, ifoptPrefix);
        const auto locations =
            parser.parseLocationsByName(QJsonObject {{QLatin1String("stations"), QJsonArray {object(json)}}});
        // Kept by name searches even without a name: they have a coordinate.
        QCOMPARE(locations.size(), 1);
        const auto &loc = locations.front();
        QCOMPARE(loc.name(), name);
        QCOMPARE(loc.latitude(), latitude);
        QCOMPARE(int(loc.type()), type);
        QCOMPARE(loc.identifier(idType), id);
        QCOMPARE(loc.identifier(IfoptUtil::identifierType()), ifopt);
        // Rows without a zone make no statement about it, so a time zone set in one of them would
        // go unnoticed here.
        if (!timeZone.isEmpty()) {
            QCOMPARE(QString::fromUtf8(loc.timeZone().id()), timeZone);
        }
    }

    // A capacity or availability of -1 means the count is unknown, as opposed to 0, which is a
    // real count. The two numbers in the vehicle row are placeholders, as that branch of the test
    // does not read them.
    void rentalData_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isVehicle");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("available");

        // No free spaces and exactly one bike is taken as a single free-floating vehicle. The next
        // two rows change one number each, to 2 bikes or 5 spaces, and both become stations.
        QTest::newRow("single vehicle") << QByteArray(R"({"spacesAvailable":0,"bikesAvailable":1})") << true << 0 << 0;
        QTest::newRow("full station") << QByteArray(R"({"spacesAvailable":0,"bikesAvailable":2})") << false << 0 << 2;
        // The expected capacity is spacesAvailable as it stands: 5 spaces with 1 bike give 5.
        QTest::newRow("station") << QByteArray(R"({"spacesAvailable":5,"bikesAvailable":1})") << false << 5 << 1;
        QTest::newRow("unknown counts") << QByteArray(R"({})") << false << -1 << -1;
    }
    void rentalData()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isVehicle);
        QFETCH(int, capacity);
        QFETCH(int, available);

        OpenTripPlannerParser parser(idType);
        auto network = RentalVehicleNetwork::fromJson(object(R"({"name":"Bikes","vehicleTypes":"Pedelec"})"));
        // The key is matched against the ids in the networks array. The display name "Bikes"
        // checked below can come only from this entry, as the JSON has just the id "bikes".
        parser.setKnownRentalVehicleNetworks({{QStringLiteral("bikes"), network}});
        auto obj = object(json);
        obj.insert(QLatin1String("networks"), QJsonArray {QStringLiteral("bikes")});
        const auto data = parser.parseRentalVehicleData(obj);
        if (isVehicle) {
            QVERIFY(data.canConvert<RentalVehicle>());
            const auto vehicle = data.value<RentalVehicle>();
            QCOMPARE(vehicle.network().name(), QStringLiteral("Bikes"));
            // The JSON says nothing about the kind of vehicle; Pedelec is taken from the vehicle
            // types of the known network.
            QCOMPARE(vehicle.type(), RentalVehicle::Pedelec);
        } else {
            // Compares the exact type held by the variant, so a vehicle that merely converts to a
            // station would not pass.
            QCOMPARE(data.metaType(), QMetaType::fromType<RentalVehicleStation>());
            const auto station = data.value<RentalVehicleStation>();
            QCOMPARE(station.network().name(), QStringLiteral("Bikes"));
            QCOMPARE(station.capacity(), capacity);
            QCOMPARE(station.availableVehicles(), available);
        }
    }

    void locationsByCoordinate()
    {
        OpenTripPlannerParser parser(idType);
        // Mapping an id to a default-constructed network is how a network is switched off: its
        // stations are dropped from the results.
        parser.setKnownRentalVehicleNetworks({{QStringLiteral("hidden"), RentalVehicleNetwork()}});
        const auto data = object(R"({"stopsByRadius":{"edges":[
            {"node":{"stop":{"id":"B","name":"Second B","lat":1.0,"lon":1.0},"bikeRentalStation":{}}},
            {"node":{"stop":{"id":"B","name":"Bravo","lat":1.0,"lon":1.0}}},
            {"node":{"stop":{"id":"P1","name":"P1","lat":2.0,"lon":2.0,"parentStation":{"id":"A","name":"Alpha","lat":2.0,"lon":2.0}}}},
            {"node":{"stop":{"id":"P2","name":"P2","lat":2.0,"lon":2.0,"parentStation":{"id":"A","name":"Alpha","lat":2.0,"lon":2.0}}}},
            {"node":{"stop":{},"bikeRentalStation":{"id":"H1","name":"Hidden","lat":3.0,"lon":3.0,"networks":["hidden"],"spacesAvailable":3,"bikesAvailable":3}}},
            {"node":{"bikeRentalStation":{"id":"R1","name":"Rack","lat":4.0,"lon":4.0,"networks":["nextbike"],"spacesAvailable":3,"bikesAvailable":3}}},
            {"node":{"stop":{},"bikeRentalStation":{}}}
        ]}})");
        // Seven edges shrink to three locations. P1 and P2 merge into their parent Alpha, the two
        // entries with id B become one, the hidden network's station goes, and the last edge holds
        // just empty objects, which count as absent.
        const auto locations = parser.parseLocationsByCoordinate(data);
        QCOMPARE(locations.size(), 3);
        // Alpha comes first although its edges follow those of B, so stops are not left in input
        // order.
        QCOMPARE(locations[0].name(), QStringLiteral("Alpha"));
        QCOMPARE(locations[0].type(), Location::Stop);
        // Of the two stops with id B, the first in the answer is kept, name included, so Bravo
        // disappears. The empty bikeRentalStation beside it does not turn it into a rental
        // station.
        QCOMPARE(locations[1].name(), QStringLiteral("Second B"));
        // Rental stations come after the stops; sorted by name across both, Rack would stand
        // before Second B.
        QCOMPARE(locations[2].name(), QStringLiteral("Rack"));
        QCOMPARE(locations[2].type(), Location::RentedVehicleStation);
        // This id is not among the known networks, so the id itself serves as the name and the
        // station is kept.
        QCOMPARE(locations[2].rentalVehicleStation().network().name(), QStringLiteral("nextbike"));
        QCOMPARE(locations[2].rentalVehicleStation().capacity(), 3);

        // Name searches drop the configured-away network as well.
        const auto byName = parser.parseLocationsByName(object(R"({"stations":[
            {"name":"Hidden","lat":3.0,"lon":3.0,"bikeRentalStation":{"networks":["hidden"]}}]})"));
        QVERIFY(byName.empty());
    }

    // Both methods return one entry per array element here, including elements with little or no
    // content, so result indexes match the input.
    void restLocations()
    {
        const OpenTripPlannerParser parser(idType);
        const auto stops = parser.parseLocationsArray(QJsonArray {
            object(R"({"id":"1:2","name":"Hlemmur","lat":64.14,"lon":-21.9})"),
            object(R"({"bikeRentalStation":{"networks":[]}})"),
        });
        QCOMPARE(stops.size(), 2);
        QCOMPARE(stops[0].identifier(idType), QStringLiteral("1:2"));
        // An empty networks list and no other data yield an empty location rather than a rental
        // station.
        QVERIFY(stops[1].isEmpty());

        const auto geocoded = parser.parseGeocodeResult(QJsonArray {
            object(R"({"description":"stop Main St","lat":29.7,"lng":-95.3,"id":"Houston:1"})"),
            object(R"({"description":"Stop Main St"})"),
        });
        QCOMPARE(geocoded.size(), 2);
        // The lower-case "stop " in front is removed, while "Stop Main St" with a capital S stays
        // whole. Geocoder results also name the longitude lng, not lon as elsewhere.
        QCOMPARE(geocoded[0].name(), QStringLiteral("Main St"));
        QCOMPARE(geocoded[0].longitude(), -95.3f);
        QCOMPARE(geocoded[0].identifier(idType), QStringLiteral("Houston:1"));
        QCOMPARE(geocoded[1].name(), QStringLiteral("Stop Main St"));
        // The second entry has no coordinate, and its latitude is expected to read as 0.0, not
        // NaN.
        QCOMPARE(geocoded[1].latitude(), 0.0f);
    }

    // Departure times come either as seconds counted from serviceDay or as ISO strings. In the
    // first row the service day starts at 04:00 UTC on 2023-08-04; 64200 seconds later is 21:50
    // UTC, and the real-time value is two minutes after that.
    void departureTimes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QDateTime>("scheduled");
        QTest::addColumn<QDateTime>("expected");

        QTest::newRow("numbers after the service day")
            << QByteArray(
                   R"({"serviceDay":1691121600,"scheduledDeparture":64200,"realtime":true,"realtimeDeparture":64320})")
            << utc(1691121600 + 64200) << utc(1691121600 + 64320);
        // The same numbers with realtime set to false: realtimeDeparture is present but must not
        // be reported as an expected time.
        QTest::newRow("not real time")
            << QByteArray(
                   R"({"serviceDay":1691121600,"scheduledDeparture":64200,"realtime":false,"realtimeDeparture":64320})")
            << utc(1691121600 + 64200) << QDateTime();
        // A string is already a full date and time, so adding serviceDay would be wrong. Its
        // offset of two hours is to be kept, not converted to UTC.
        QTest::newRow("ISO strings ignore the service day")
            << QByteArray(
                   R"({"serviceDay":1691121600,"scheduledDeparture":"2024-05-01T10:00:00+02:00","realtime":true,"realtimeDeparture":"2024-05-01T10:02:00+02:00"})")
            << QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::OffsetFromUTC, 7200)
            << QDateTime(QDate(2024, 5, 1), QTime(10, 2), Qt::OffsetFromUTC, 7200);
        // The realtime flag without any time must not produce one, such as the start of the epoch.
        // In the row after this, 1e300 and -1e19 both lie outside a 64-bit integer, whose lowest
        // value is about -9.2e18; converting such a double is undefined, so its range has to be
        // tested first.
        QTest::newRow("missing") << QByteArray(R"({"realtime":true})") << QDateTime() << QDateTime();
        // Numbers no date-time can hold give no time.
        QTest::newRow("beyond any date")
            << QByteArray(
                   R"({"serviceDay":1691121600,"scheduledDeparture":1e300,"realtime":true,"realtimeDeparture":-1e19})")
            << QDateTime() << QDateTime();
        // Here the seconds are ordinary and the service day is out of range, which must void both
        // times rather than leave the bare seconds as a date in 1970.
        QTest::newRow("service day beyond any date")
            << QByteArray(
                   R"({"serviceDay":1e300,"scheduledDeparture":64200,"realtime":true,"realtimeDeparture":64320})")
            << QDateTime() << QDateTime();
    }
    void departureTimes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QDateTime, scheduled);
        QFETCH(QDateTime, expected);

        const OpenTripPlannerParser parser(idType);
        const auto departure = parser.parseDeparture(object(json));
        QCOMPARE(departure.scheduledDepartureTime(), scheduled);
        QCOMPARE(departure.expectedDepartureTime(), expected);
        // Two QDateTime values are equal when they denote the same instant, whatever their
        // offsets: 10:00+02:00 equals 08:00 UTC. The offset therefore needs a comparison of its
        // own.
        if (scheduled.isValid()) {
            QCOMPARE(departure.scheduledDepartureTime().offsetFromUtc(), scheduled.offsetFromUtc());
        }
    }

    // A bikeFeature of -1 stands for no feature at all. That differs from Feature::Unknown, which
    // is expected when the server explicitly answers NO_INFORMATION.
    void line_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("bikeFeature");

        // Colours arrive as bare hex digits, which QColor does not accept without a leading #. The
        // null text colour has to stay invalid.
        QTest::newRow("GTFS route type")
            << QByteArray(
                   R"({"shortName":"U2","type":1,"color":"FF0000","textColor":null,"bikesAllowed":"NO_INFORMATION"})")
            << QStringLiteral("U2") << int(Line::Metro) << QColor(Qt::red) << int(Feature::Unknown);
        // An empty short name counts as missing, so the long name is used. The type may also be a
        // word: SUBWAY leads to the same mode as the number 1 above.
        QTest::newRow("long name, mode name")
            << QByteArray(R"({"shortName":"","longName":"Blue","type":"SUBWAY","bikesAllowed":"NOT_ALLOWED"})")
            << QStringLiteral("Blue") << int(Line::Metro) << QColor() << int(Feature::Unavailable);
        // In this form type is null and the mode comes from transportMode, the colour sits inside
        // presentation, and the bike value is in lower case.
        QTest::newRow("transmodel")
            << QByteArray(
                   R"({"shortName":"L1","type":null,"transportMode":"rail","presentation":{"color":"00FF00"},"bikesAllowed":"allowed"})")
            << QStringLiteral("L1") << int(Line::Train) << QColor(Qt::green) << int(Feature::Available);
        // Without bikesAllowed no feature is added, and a colour that is not hex gives an invalid
        // QColor.
        QTest::newRow("no bike information") << QByteArray(R"({"shortName":"7","type":3,"color":"zz"})")
                                             << QStringLiteral("7") << int(Line::Bus) << QColor() << -1;
    }
    void line()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(QColor, color);
        QFETCH(int, bikeFeature);

        const OpenTripPlannerParser parser(idType);
        const auto result = parser.parseLine(object(json));
        const auto line = result.route.line();
        QCOMPARE(line.name(), name);
        QCOMPARE(int(line.mode()), mode);
        QCOMPARE(line.color(), color);
        // Checked for every row: the text colour is either null or absent in all of them.
        QVERIFY(!line.textColor().isValid());
        if (bikeFeature < 0) {
            QVERIFY(result.features.empty());
        } else {
            QCOMPARE(result.features.size(), 1);
            QCOMPARE(result.features[0].type(), Feature::BikeStorage);
            QCOMPARE(int(result.features[0].availability()), bikeFeature);
        }
    }

    void routes()
    {
        const OpenTripPlannerParser parser(idType);
        // The route has no name of its own, so the trip's short name becomes the line name. The
        // headsign becomes the direction.
        auto route = parser.detectAndParseRoute(
            object(R"({"trip":{"tripShortName":"RE 5","tripHeadsign":"Wismar","route":{"type":2}}})"));
        QCOMPARE(route.route.line().name(), QStringLiteral("RE 5"));
        QCOMPARE(route.route.direction(), QStringLiteral("Wismar"));

        // A line object instead of a trip leads to the same result type, with the mode read from
        // transportMode.
        route = parser.detectAndParseRoute(object(R"({"line":{"shortName":"L2","transportMode":"bus"}})"));
        QCOMPARE(route.route.line().name(), QStringLiteral("L2"));
        QCOMPARE(route.route.line().mode(), Line::Bus);

        // REST legs: the route's names stand in for a missing trip name.
        route = parser.detectAndParseRoute(object(
            R"({"routeType":3,"routeShortName":"12","routeLongName":"Barbur","headsign":"Sandy","routeColor":"0000FF"})"));
        // Short name wins over long name: 12, not Barbur.
        QCOMPARE(route.route.line().name(), QStringLiteral("12"));
        QCOMPARE(route.route.line().mode(), Line::Bus);
        QCOMPARE(route.route.line().color(), QColor(Qt::blue));
        QCOMPARE(route.route.direction(), QStringLiteral("Sandy"));
        // With just the long name left, that one is used. No routeType is given, so the mode stays
        // Unknown rather than defaulting to some vehicle.
        route = parser.detectAndParseRoute(object(R"({"routeLongName":"Barbur"})"));
        QCOMPARE(route.route.line().name(), QStringLiteral("Barbur"));
        QCOMPARE(route.route.line().mode(), Line::Unknown);
        // A trip name takes precedence over the route's names, so the order tried is trip, short
        // name, long name.
        route = parser.detectAndParseRoute(object(R"({"tripShortName":"MAX","routeShortName":"Blue"})"));
        QCOMPARE(route.route.line().name(), QStringLiteral("MAX"));
    }

    void alerts()
    {
        // One const parser handles both departures. With a fresh one for the second, alerts left
        // over from the first could not be noticed.
        const OpenTripPlannerParser parser(idType);
        const auto departure = parser.parseDeparture(object(R"({"trip":{"route":{"shortName":"1","alerts":[
            {"alertDescriptionTextTranslations":[{"language":"xx","text":"First"},{"language":"yy","text":"Other"}]},
            {"alertDescriptionTextTranslations":[]},
            {"alertHeaderTextTranslations":[{"language":"xx","text":"Header only"}]}]}}})"));
        // One note comes from three alerts: the first listed translation of the first alert. An
        // empty translation list adds no blank note, and an alert that has just a header adds
        // nothing.
        QCOMPARE(departure.notes(), QStringList {QStringLiteral("First")});
        // Consumed by that departure.
        QVERIFY(parser.parseDeparture(object(R"({"trip":{"route":{"shortName":"2"}}})")).notes().isEmpty());
    }

    // The leg starts at 21:09 and ends at 21:23 UTC on 2023-08-03. Expected times come in two
    // forms: the departure as a delay of 120 seconds on the schedule, giving 21:11, and the
    // arrival as a complete ISO time, 21:25.
    void legTimes()
    {
        const OpenTripPlannerParser parser(idType);
        const auto section = parser.parseJourneySection(object(R"({"startTime":1691096940000,"endTime":1691097780000,
            "realTime":true,"departureDelay":120,"expectedEndTime":"2023-08-03T21:25:00Z","mode":"WALK","transitLeg":false,
            "distance":493.9})"));
        QCOMPARE(section.scheduledDepartureTime(), utc(1691096940));
        QCOMPARE(section.expectedDepartureTime(), utc(1691096940 + 120));
        QCOMPARE(section.expectedArrivalTime(), QDateTime(QDate(2023, 8, 3), QTime(21, 25), Qt::UTC));
        QCOMPARE(section.mode(), JourneySection::Walking);
        // The fraction is cut off, not rounded: 493.9 gives 493.
        QCOMPARE(section.distance(), 493);
    }

    // A delay can only be added to a valid scheduled time, so the 60 seconds here must not create
    // an expected departure. The distance of 1e12 does not fit an int and is dropped to 0 instead
    // of being converted, which would be undefined.
    void legNumbersBeyondRange()
    {
        const OpenTripPlannerParser parser(idType);
        const auto section = parser.parseJourneySection(
            object(R"({"startTime":1.11111e31,"endTime":-1e300,"realTime":true,"departureDelay":60,"distance":1e12})"));
        QVERIFY(!section.scheduledDepartureTime().isValid());
        QVERIFY(!section.scheduledArrivalTime().isValid());
        QVERIFY(!section.expectedDepartureTime().isValid());
        QCOMPARE(section.distance(), 0);
    }

    // An individualMode of -1 means the column is not checked. Network and vehicleType are
    // compared just for rented vehicles, so the other rows hold fillers there.
    void legModes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("individualMode");
        QTest::addColumn<QString>("network");
        QTest::addColumn<int>("vehicleType");

        // Mode names are accepted in lower case as well; the other rows use capitals.
        QTest::newRow("foot") << QByteArray(R"({"mode":"foot"})") << int(JourneySection::Walking) << -1 << QString()
                              << 0;
        QTest::newRow("car") << QByteArray(R"({"mode":"CAR"})") << int(JourneySection::IndividualTransport)
                             << int(IndividualTransport::Car) << QString() << 0;
        // The same mode value as in the rental rows below. Without rentedBike or a rental station
        // at either end, it is the traveller's own bike.
        QTest::newRow("own bike") << QByteArray(R"({"mode":"BICYCLE"})") << int(JourneySection::IndividualTransport)
                                  << int(IndividualTransport::Bike) << QString() << 0;
        // The flag alone makes it a rental. No network is known then, so its name stays empty and
        // the type falls back to Bicycle.
        QTest::newRow("rented without station")
            << QByteArray(R"({"mode":"BICYCLE","rentedBike":true})") << int(JourneySection::RentedVehicle) << -1
            << QString() << int(RentalVehicle::Bicycle);
        // The leg's mode says BICYCLE, but the known network offers kick scooters, and the network
        // decides the vehicle type.
        QTest::newRow("from a station") << QByteArray(R"({"mode":"BICYCLE","from":{"name":"Rack","lat":1.0,"lon":1.0,
                "bikeRentalStation":{"networks":["scooters"],"spacesAvailable":4,"bikesAvailable":2}}})")
                                        << int(JourneySection::RentedVehicle) << -1 << QStringLiteral("Scooters")
                                        << int(RentalVehicle::ElectricKickScooter);
        // A rental station at the destination is enough. The network is not a known one, so its id
        // serves as the name and the type is Bicycle.
        QTest::newRow("to a station") << QByteArray(R"({"mode":"BICYCLE","to":{"name":"Rack","lat":1.0,"lon":1.0,
                "bikeRentalStation":{"networks":["citybike"],"spacesAvailable":4,"bikesAvailable":2}}})")
                                      << int(JourneySection::RentedVehicle) << -1 << QStringLiteral("citybike")
                                      << int(RentalVehicle::Bicycle);
        // No spaces and one bike make the starting point a vehicle rather than a station. The leg
        // has to take its network and type from that as well.
        QTest::newRow("free-floating") << QByteArray(R"({"mode":"BICYCLE","from":{"name":"Scooter","lat":1.0,"lon":1.0,
                "bikeRentalStation":{"networks":["scooters"],"spacesAvailable":0,"bikesAvailable":1}}})")
                                       << int(JourneySection::RentedVehicle) << -1 << QStringLiteral("Scooters")
                                       << int(RentalVehicle::ElectricKickScooter);
        QTest::newRow("unknown") << QByteArray(R"({"mode":"HOVERCRAFT"})") << int(JourneySection::Invalid) << -1
                                 << QString() << 0;
    }
    void legModes()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, mode);
        QFETCH(int, individualMode);
        QFETCH(QString, network);
        QFETCH(int, vehicleType);

        OpenTripPlannerParser parser(idType);
        parser.setKnownRentalVehicleNetworks(
            {{QStringLiteral("scooters"),
              RentalVehicleNetwork::fromJson(object(R"({"name":"Scooters","vehicleTypes":"ElectricKickScooter"})"))}});
        if (mode == JourneySection::Invalid) {
            // Must be set before parsing, as it applies to messages that come later. The text has
            // to match exactly, and the test fails if the warning does not appear.
            QTest::ignoreMessage(QtWarningMsg, "Unhandled OTP mode: \"HOVERCRAFT\"");
        }
        const auto section = parser.parseJourneySection(object(json));
        QCOMPARE(int(section.mode()), mode);
        if (individualMode >= 0) {
            QCOMPARE(int(section.individualTransport().mode()), individualMode);
            // An own car or bike carries no qualifier; renting is expressed by the section mode
            // instead.
            QCOMPARE(section.individualTransport().qualifier(), IndividualTransport::None);
        }
        if (mode == JourneySection::RentedVehicle) {
            QCOMPARE(section.rentalVehicle().network().name(), network);
            QCOMPARE(int(section.rentalVehicle().type()), vehicleType);
        }
    }

    // Steps cut the leg's line into path sections, each step taking the nearest point as its
    // start. The last two steps are slightly off the line, such as -120.9 against -120.95, and
    // still have to find their points.
    void paths()
    {
        const OpenTripPlannerParser parser(idType);
        // Points (38.5, -120.2), (40.7, -120.95), (43.252, -126.453).
        auto leg = object(R"({"mode":"WALK","legGeometry":{"length":3,"points":"_p~iF~ps|U_ulLnnqC_mqNvxq`@"},
            "steps":[{"lat":0.0,"lon":0.0,"legStepText":"Start"},{"lat":40.7,"lon":-120.9,"legStepText":"Turn"},
                     {"lat":43.2,"lon":-126.4,"legStepText":"Arrive"}]})");
        auto section = parser.parseJourneySection(leg);
        const auto &sections = section.path().sections();
        // Three points give sections of 2, 2 and 1 points, because the point where one section
        // ends is repeated as the start of the next. The last step begins at the final point and
        // so has that one alone.
        QCOMPARE(sections.size(), 3);
        QCOMPARE(sections[0].description(), QStringLiteral("Start"));
        QCOMPARE(sections[0].path().size(), 2);
        // The first step's coordinate is 0,0, far from the line, yet its section starts at the
        // first point: the beginning of the path must not depend on a match.
        QCOMPARE(sections[0].path().first(), QPointF(-120.2, 38.5));
        QCOMPARE(sections[0].path().last(), sections[1].path().first());
        QCOMPARE(sections[1].path().size(), 2);
        QCOMPARE(sections[1].path().last(), sections[2].path().first());
        QCOMPARE(sections[2].path().size(), 1);
        QCOMPARE(sections[2].path().first(), QPointF(-126.453, 43.252));

        // Without steps the geometry is still used, as one section with all three points and no
        // description.
        leg.remove(QLatin1String("steps"));
        section = parser.parseJourneySection(leg);
        QCOMPARE(section.path().sections().size(), 1);
        QCOMPARE(section.path().sections()[0].path().size(), 3);
        QVERIFY(section.path().sections()[0].description().isEmpty());

        // With the geometry gone as well, the path is empty rather than holding an empty section.
        leg.remove(QLatin1String("legGeometry"));
        QVERIFY(parser.parseJourneySection(leg).path().isEmpty());
    }

    // The sizes follow from the chosen indexes. For the tie, step b matches index 1 of a, b, b, c,
    // giving 0..1 and 1..3, so 2 and 3 points; index 2 would give 3 and 2. For the distance row, b
    // is 0.02 degrees of latitude, about 2.2 km, from the third point, but 0.04 degrees of
    // longitude, about 2.7 km, from the second, so the third is chosen.
    void pathSplitPoints_data()
    {
        QTest::addColumn<QPolygonF>("polygon");
        QTest::addColumn<QPolygonF>("steps");
        QTest::addColumn<QList<int>>("sizes");

        const QPointF a(13.40, 52.50);
        const QPointF b(13.41, 52.51);
        const QPointF c(13.42, 52.50);
        // Used to end the there-and-back line a, b, c, b, d. Step c matches index 2, and the
        // search for b goes on from there to index 3. Starting over would find index 1, before the
        // previous cut.
        const QPointF d(13.43, 52.52);
        // A repeated point: the earlier one ends the section.
        QTest::newRow("tie") << QPolygonF({a, b, b, c}) << QPolygonF({a, b}) << QList<int> {2, 3};
        // There and back: the second visit counts once the search has passed the first.
        QTest::newRow("passed point") << QPolygonF({a, b, c, b, d}) << QPolygonF({a, c, b}) << QList<int> {3, 2, 2};
        // Nearest by distance: neither the point nearest in latitude nor the one nearest in longitude.
        QTest::newRow("distance") << QPolygonF({QPointF(13.30, 52.40), QPointF(13.45, 52.5101), QPointF(13.4101, 52.49),
                                                QPointF(13.60, 52.70)})
                                  << QPolygonF({a, b, QPointF(13.60, 52.70)}) << QList<int> {3, 2, 1};
    }

    // Turns the row's polygon into an encoded line first, so decoding and splitting are tested
    // together. The coordinates have at most four decimals and survive the five-decimal encoding.
    void pathSplitPoints()
    {
        QFETCH(QPolygonF, polygon);
        QFETCH(QPolygonF, steps);
        QFETCH(QList<int>, sizes);

        QJsonArray stepArray;
        for (const auto &step : steps) {
            stepArray.push_back(QJsonObject {{QLatin1String("lat"), step.y()}, {QLatin1String("lon"), step.x()}});
        }
        const QJsonObject leg {
            {QLatin1String("mode"), QStringLiteral("WALK")},
            {QLatin1String("legGeometry"), QJsonObject {{QLatin1String("points"), encodePolyline(polygon)}}},
            {QLatin1String("steps"), stepArray},
        };
        const OpenTripPlannerParser parser(idType);
        // Copies the path out of the temporary section, so that the loops below work on an object
        // that is still alive.
        const auto path = parser.parseJourneySection(leg).path();
        QList<int> found;
        for (const auto &section : path.sections()) {
            found.push_back(int(section.path().size()));
        }
        // Compared as a list, so a wrong cut shows up in the sizes before the joints are looked
        // at.
        QCOMPARE(found, sizes);
        // Neighbouring sections have to share a point, or the drawn path would have a gap.
        // Starting at 1 also covers a path with fewer than two sections.
        for (std::size_t i = 1; i < path.sections().size(); ++i) {
            QCOMPARE(path.sections()[i - 1].path().last(), path.sections()[i].path().first());
        }
    }

    // No mode is given; transitLeg alone has to make this a public transport section.
    void intermediateStops()
    {
        const OpenTripPlannerParser parser(idType);
        const auto section = parser.parseJourneySection(object(R"({"transitLeg":true,"intermediateStops":[
            {"stop":{"id":"S1","name":"Mid","lat":1.0,"lon":2.0,"platformCode":"3"},"platformCode":"4",
             "scheduledArrivalTime":1691097000000,"scheduledDepartureTime":1691097060000,
             "expectedDepartureTime":"2023-08-03T21:12:00Z"}]})"));
        QCOMPARE(section.mode(), JourneySection::PublicTransport);
        const auto &stops = section.intermediateStops();
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops[0].stopPoint().name(), QStringLiteral("Mid"));
        QCOMPARE(stops[0].stopPoint().identifier(idType), QStringLiteral("S1"));
        // The platform given for the call itself, 4, wins over the stop's general platform code,
        // 3.
        QCOMPARE(stops[0].scheduledPlatform(), QStringLiteral("4"));
        // Scheduled times are in milliseconds, 21:10 and 21:11 UTC, while the expected departure
        // is an ISO string one minute later.
        QCOMPARE(stops[0].scheduledArrivalTime(), utc(1691097000));
        QCOMPARE(stops[0].scheduledDepartureTime(), utc(1691097060));
        QCOMPARE(stops[0].expectedDepartureTime(), QDateTime(QDate(2023, 8, 3), QTime(21, 12), Qt::UTC));
    }

    // parseJourneys leaves the paging data in the parser, where it can be read until the next call
    // replaces it. An itinerary with no legs still counts as a journey.
    void pagingContexts()
    {
        OpenTripPlannerParser parser(idType);
        auto journeys = parser.parseJourneys(object(R"({"plan":{"itineraries":[{"legs":[]}],
            "nextDateTime":1691098000000,"prevDateTime":1691090000000,"searchWindowUsed":3600}})"));
        QCOMPARE(journeys.size(), 1);
        // The times arrive in milliseconds, while the search window is passed on unchanged as
        // 3600.
        QCOMPARE(parser.nextJourneyContext().dateTime, utc(1691098000));
        QCOMPARE(parser.nextJourneyContext().searchWindow, 3600);
        QCOMPARE(parser.previousJourneyContext().dateTime, utc(1691090000));

        // The second answer has no paging fields. Values from the first must be cleared, or a
        // later request would page from an unrelated search.
        journeys = parser.parseJourneys(object(R"({"plan":{"itineraries":[]}})"));
        QVERIFY(journeys.empty());
        QVERIFY(!parser.nextJourneyContext().dateTime.isValid());
        QVERIFY(!parser.previousJourneyContext().dateTime.isValid());
        QCOMPARE(parser.nextJourneyContext().searchWindow, 0);

        // Error answers of the REST interface carry no plan.
        QVERIFY(parser.parseJourneys(object(R"({"error":{"id":404,"msg":"No trip found"}})")).empty());
    }

    void graphQLFixtures()
    {
        // Has to stand before the first fixture is read, as the helper functions make no check for
        // missing files.
        VELMORA_REQUIRE_SHARED_FIXTURES();
        const OpenTripPlannerParser parser(idType);

        // The recorded files include the outer data object of a GraphQL answer. The parser expects
        // its content, so that layer is taken off first.
        const auto stops = parser.parseLocationsByCoordinate(
            fixtureObject(QStringLiteral("otp-graphql/marta-stops-by-radius-decatur.json"))
                .value(QLatin1String("data"))
                .toObject());
        QCOMPARE(stops.size(), 3);
        QCOMPARE(stops[0].identifier(idType), QStringLiteral("MARTA:800"));
        QCOMPARE(stops[1].identifier(idType), QStringLiteral("MARTA:803"));
        QCOMPARE(stops[1].name(), QStringLiteral("Avondale Station"));
        QCOMPARE(stops[1].latitude(), 33.775214f);
        QCOMPARE(stops[1].longitude(), -84.282466f);

        // The recording lists its entries under stops, whereas the name search reads stations, so
        // the array is put under the other key.
        const auto byName =
            parser.parseLocationsByName({{QLatin1String("stations"),
                                          fixtureObject(QStringLiteral("otp-graphql/otp-test-stops.json"))
                                              .value(QLatin1String("data"))
                                              .toObject()
                                              .value(QLatin1String("stops"))}});
        QVERIFY(!byName.empty());
        QCOMPARE(byName[0].name(), QStringLiteral("A"));
        QCOMPARE(byName[0].type(), Location::Stop);

        OpenTripPlannerParser journeyParser(idType);
        const auto journeys =
            journeyParser.parseJourneys(fixtureObject(QStringLiteral("otp-graphql/marta-plan-subway.json"))
                                            .value(QLatin1String("data"))
                                            .toObject());
        QCOMPARE(journeys.size(), 2);
        const auto &sections = journeys[0].sections();
        QCOMPARE(sections.size(), 3);
        QCOMPARE(sections[0].mode(), JourneySection::Walking);
        QCOMPARE(sections[0].from().name(), QStringLiteral("Opus Music Store, Decatur, GA"));
        // 21:02:11 UTC on 2023-08-03; the ride that follows arrives at 21:23:00.
        QCOMPARE(sections[0].scheduledDepartureTime(), QDateTime::fromMSecsSinceEpoch(1691096531000, Qt::UTC));
        QCOMPARE(sections[0].path().sections().size(), 7);
        QCOMPARE(sections[1].mode(), JourneySection::PublicTransport);
        QCOMPARE(sections[1].from().name(), QStringLiteral("Decatur Station"));
        QCOMPARE(sections[1].to().name(), QStringLiteral("Five Points Station"));
        QCOMPARE(sections[1].scheduledArrivalTime(), QDateTime::fromMSecsSinceEpoch(1691097780000, Qt::UTC));
        QCOMPARE(sections[1].intermediateStops().size(), 5);
        QCOMPARE(sections[1].intermediateStops()[0].stopPoint().name(), QStringLiteral("East Lake Station"));
        // At least the stated distance; the path may be longer.
        QVERIFY(sections[1].distance() >= 10171);
        QVERIFY(!sections[1].path().isEmpty());
        QCOMPARE(sections[2].mode(), JourneySection::Walking);

        // Parsed with the same instance as the subway plan, so the result must not depend on the
        // earlier call.
        const auto bicycle =
            journeyParser.parseJourneys(fixtureObject(QStringLiteral("otp-graphql/marta-plan-bicycle.json"))
                                            .value(QLatin1String("data"))
                                            .toObject());
        QCOMPARE(bicycle.size(), 1);
        const auto &ride = bicycle[0].sections().front();
        // A BICYCLE leg without rental data, so it has to come out as the traveller's own bike.
        QCOMPARE(ride.mode(), JourneySection::IndividualTransport);
        QCOMPARE(ride.individualTransport().mode(), IndividualTransport::Bike);
        QCOMPARE(ride.path().sections().size(), 14);
        // The sections cover the whole polygon, end to end.
        const auto &pathSections = ride.path().sections();
        // Checks the joints on recorded data, where the 14 step positions come from a real answer
        // and not from points chosen for the test.
        for (std::size_t i = 1; i < pathSections.size(); ++i) {
            QCOMPARE(pathSections[i - 1].path().last(), pathSections[i].path().first());
        }
    }

    // The REST answers have no data wrapper, and lists of stops and departures are plain arrays at
    // the top level.
    void restFixtures()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        OpenTripPlannerParser parser(idType);

        const auto stops =
            parser.parseLocationsArray(fixtureArray(QStringLiteral("otp-rest/houston-index-stops.json")));
        QCOMPARE(stops.size(), 225);
        QCOMPARE(stops[0].identifier(idType), QStringLiteral("Houston:3388"));
        QCOMPARE(stops[0].name(), QStringLiteral("W Dallas St @ Gulf Freeway"));
        QCOMPARE(stops[0].latitude(), 29.757695f);

        const auto departures =
            parser.parseDeparturesArray(fixtureArray(QStringLiteral("otp-rest/marta-stoptimes-avondale.json")));
        QCOMPARE(departures.size(), 3);
        // Again service day plus seconds, 21:50 UTC on 2023-08-04. With no real-time data in the
        // recording, an expected time must be absent rather than equal to the schedule.
        QCOMPARE(departures[0].scheduledDepartureTime(), utc(1691121600 + 64200));
        QVERIFY(!departures[0].hasExpectedDepartureTime());

        auto journeys = parser.parseJourneys(fixtureObject(QStringLiteral("otp-rest/houston-plan.json")));
        QCOMPARE(journeys.size(), 3);
        // Refers into journeys, so it may be used only until journeys is assigned again further
        // down.
        const auto &bus = journeys[0].sections()[1];
        QCOMPARE(bus.mode(), JourneySection::PublicTransport);
        QCOMPARE(bus.route().line().name(), QStringLiteral("WHEIMER"));
        QCOMPARE(bus.route().line().mode(), Line::Bus);
        QCOMPARE(bus.route().line().color(), QColor(QStringLiteral("#004080")));
        QCOMPARE(bus.route().direction(), QStringLiteral("DOWNTOWN"));
        QCOMPARE(bus.from().name(), QStringLiteral("Travis St @ St Joseph Pkwy"));
        QCOMPARE(bus.scheduledDepartureTime(), QDateTime::fromMSecsSinceEpoch(1628083380000, Qt::UTC));
        QCOMPARE(bus.intermediateStops().size(), 4);
        QVERIFY(!journeys[0].sections()[0].path().isEmpty());

        // This recording is a single itinerary, so it is wrapped in the plan and itineraries
        // levels that parseJourneys looks for.
        const auto itinerary = fixtureObject(QStringLiteral("otp-rest/itinerary-bike-rental-transit-bike-rental.json"));
        journeys = parser.parseJourneys(
            {{QLatin1String("plan"), QJsonObject {{QLatin1String("itineraries"), QJsonArray {itinerary}}}}});
        QCOMPARE(journeys.size(), 1);
        const auto &legs = journeys[0].sections();
        QCOMPARE(legs.size(), 7);
        // In this chain of seven legs, the rental ride at index 1 and the transit ride at index 3
        // have to be told apart by their own data.
        QCOMPARE(legs[1].mode(), JourneySection::RentedVehicle);
        QCOMPARE(legs[3].mode(), JourneySection::PublicTransport);
        // Only the route's short name is given for this leg.
        QCOMPARE(legs[3].route().line().name(), QStringLiteral("12"));
    }
};

// The .moc file included after this holds the meta-object code of the class. It is needed here
// because a Q_OBJECT class is defined in a source file and not in a header.
VELMORA_TEST_MAIN(OpenTripPlannerParserTest)

#include "tst_opentripplannerparser.moc"
