/*
 * Pins down how a journey section behaves: the values it derives, the rules for comparing and
 * merging two sections, and its JSON form. Small helpers build times, places, routes and two
 * standard sections, and the tests vary a few fields of those. Many tests are table-driven: a data
 * slot fills rows, and the slot of the same name fetches them one by one. Distance, emission and
 * icon are worked out on reading, so getters, the property system and written JSON are checked
 * against the same expectations. Copies made before a change are checked after it, because copies
 * must stay independent.
 */
#include "testmain.h"

#include <gadgetjson.h>
#include <individualtransport.h>
#include <journeysection.h>
#include <line.h>
#include <linemetadata.h>
#include <loadinfo.h>
#include <location.h>
#include <path.h>
#include <pathsection.h>
#include <platform.h>
#include <platformsection.h>
#include <rentalvehicle.h>
#include <route.h>
#include <stopover.h>
#include <vehicle.h>
#include <vehiclesection.h>

#include <QFile>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPolygonF>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// A winter day, so Berlin is one hour ahead of UTC with no summer time: berlin(11, 0) and utc(10,
// 0) are the same instant.
const QDate Day(2024, 1, 15);

// Takes the same wall-clock numbers as local() and berlin() but gives them in UTC form. The kind
// of time matters to the merge and JSON tests, although == on QDateTime compares instants and
// ignores it.
QDateTime utc(int h, int m, int s = 0)
{
    return QDateTime(Day, QTime(h, m, s), Qt::UTC);
}

// The instant depends on the time zone the process runs in. Rows that pair this with berlin(),
// such as 10:00 against 10:03 giving a delay of 3, hold only where that zone has Berlin's offset
// on this day.
QDateTime local(int h, int m, int s = 0)
{
    return QDateTime(Day, QTime(h, m, s), Qt::LocalTime);
}

QDateTime berlin(int h, int m, int s = 0)
{
    return QDateTime(Day, QTime(h, m, s), QTimeZone("Europe/Berlin"));
}

// Kind of time (local, UTC, offset, zone), zone and wall-clock time with offset: equal descriptions mean the
// same value in the same form.
QString describe(const QDateTime &dt)
{
    if (!dt.isValid()) {
        return u"invalid"_s;
    }
    // utc(10, 0) becomes "2024-01-15T10:00:00Z spec 1", and berlin(10, 5) becomes
    // "2024-01-15T10:05:00+01:00 spec 3 zone Europe/Berlin". The zone id is added because several
    // zones share an offset, so the ISO text alone would not tell them apart.
    QString s = dt.toString(Qt::ISODate) + u" spec "_s + QString::number(dt.timeSpec());
    if (dt.timeSpec() == Qt::TimeZone) {
        s += u" zone "_s + QString::fromUtf8(dt.timeZone().id());
    }
    return s;
}

// Three real places a few kilometres apart. The isSame rows shift these values slightly to get
// stops at a known distance, for example 0.0013 degrees of latitude for about 145 m.
constexpr float AlexLat = 52.5219f;
constexpr float AlexLon = 13.4132f;
constexpr float HbfLat = 52.5251f;
constexpr float HbfLon = 13.3694f;
constexpr float ZooLat = 52.5073f;
constexpr float ZooLon = 13.3324f;

// NaN stands for "no coordinate", because 0, 0 is a valid point and is used by one of the distance
// rows. Only the latitude is tested, so pass both values or neither.
Location place(const QString &name, float lat = NAN, float lon = NAN)
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(name);
    if (!std::isnan(lat)) {
        loc.setCoordinate(lat, lon);
    }
    return loc;
}

// Leaves the route's own name empty. The merge tests rely on that: a name found on a merged route
// must have come from the side that set one. The default line mode also fixes the emission factor
// that testSharing expects for ride().
Route route(const QString &lineName, const QString &direction, Line::Mode mode = Line::RapidTransit)
{
    Line line;
    line.setName(lineName);
    line.setMode(mode);
    Route r;
    r.setLine(line);
    r.setDirection(direction);
    return r;
}

// Without a second argument the departure is an invalid QDateTime, which is enough for tests that
// need just the place. The stop gets no route here; tests that need one set it themselves.
Stopover stop(const Location &stopPoint, const QDateTime &departure = {})
{
    Stopover s;
    s.setStopPoint(stopPoint);
    s.setScheduledDepartureTime(departure);
    return s;
}

// The sections carry a numbered description and no polygon. They serve to count sections and to
// show which path a merge kept, not to give a length.
Path pathWithSections(int count)
{
    std::vector<PathSection> sections;
    for (int i = 0; i < count; ++i) {
        PathSection section;
        section.setDescription(QString::number(i));
        sections.push_back(section);
    }
    Path p;
    p.setSections(std::move(sections));
    return p;
}

// Points are x = longitude, y = latitude, the reverse of the argument order of place(). The length
// of such a path comes from this polygon alone.
Path pathAlong(const QPolygonF &polygon)
{
    PathSection section;
    section.setPath(polygon);
    Path p;
    p.setSections({section});
    return p;
}

// The public-transport leg the isSame and merge cases vary.
JourneySection ride()
{
    // Both ends have coordinates and no distance is stored, so distance() has to derive one.
    // Platforms, notes, load, stops and expected times stay unset, which lets a test add just the
    // field it is about.
    JourneySection s;
    s.setMode(JourneySection::PublicTransport);
    s.setScheduledDepartureTime(utc(10, 0));
    s.setScheduledArrivalTime(utc(10, 15));
    s.setFrom(place(u"Alexanderplatz"_s, AlexLat, AlexLon));
    s.setTo(place(u"Hauptbahnhof"_s, HbfLat, HbfLon));
    s.setRoute(route(u"S5"_s, u"Spandau"_s));
    return s;
}

// Same times and places as ride(), so two results of this function differ in the means of
// transport alone. The qualifier is None; the parked car row replaces the whole value to change
// it.
JourneySection individual(IndividualTransport::Mode mode)
{
    JourneySection s;
    s.setMode(JourneySection::IndividualTransport);
    s.setIndividualTransport(IndividualTransport(mode, IndividualTransport::None));
    s.setScheduledDepartureTime(utc(10, 0));
    s.setScheduledArrivalTime(utc(10, 15));
    s.setFrom(place(u"Alexanderplatz"_s, AlexLat, AlexLon));
    s.setTo(place(u"Hauptbahnhof"_s, HbfLat, HbfLon));
    return s;
}

// Builds one entry per pair, in the order given. A merge matches entries by seating class, so
// tests reuse a class such as "2" on both sides to make two entries meet.
std::vector<LoadInfo> loads(std::initializer_list<std::pair<const char *, Load::Category>> l)
{
    std::vector<LoadInfo> infos;
    for (const auto &[seatingClass, category] : l) {
        LoadInfo info;
        info.setSeatingClass(QString::fromLatin1(seatingClass));
        info.setLoad(category);
        infos.push_back(info);
    }
    return infos;
}

// QJsonObject keeps its keys sorted, so equal objects give equal bytes. Expected texts must
// therefore list their keys in alphabetical order, whatever the order in which the writer inserted
// them.
QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

// Goes through the static meta-object instead of calling the getter, so a test can see that the
// declared property gives the derived value and not a raw field. JourneySection is a gadget and no
// QObject, hence readOnGadget().
QVariant readProperty(const JourneySection &section, const char *name)
{
    const auto &mo = JourneySection::staticMetaObject;
    return mo.property(mo.indexOfProperty(name)).readOnGadget(&section);
}

QString resourcePath(const QString &iconUrl)
{
    return iconUrl.startsWith("qrc:"_L1) ? iconUrl.mid(4).replace("///"_L1, "/"_L1).prepend(u':') : iconUrl;
}

} // namespace

// Qt Test runs the private slots as test functions and treats a slot ending in _data as the table
// for the one without that ending. A failed QCOMPARE or QVERIFY leaves the current function, so
// size checks placed before an index access also protect that access.
class JourneySectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The stored, writable properties are the JSON schema; their order and flags are a file format.
    void testPropertySurface()
    {
        const auto &mo = JourneySection::staticMetaObject;
        QStringList all;
        QStringList schema;
        // Properties are numbered in the order of their declaration, so both lists follow the
        // class and a moved declaration shows up as a failure here.
        for (int i = 0; i < mo.propertyCount(); ++i) {
            const auto prop = mo.property(i);
            all.push_back(QString::fromLatin1(prop.name()));
            // Computed values such as duration or the delays are listed above but have no place in
            // the schema, because a reader could not set them.
            if (prop.isStored() && prop.isWritable()) {
                schema.push_back(QString::fromLatin1(prop.name()));
            }
        }
        const QStringList expectedAll = {
            u"mode"_s,
            u"scheduledDepartureTime"_s,
            u"expectedDepartureTime"_s,
            u"hasExpectedDepartureTime"_s,
            u"departureDelay"_s,
            u"scheduledArrivalTime"_s,
            u"expectedArrivalTime"_s,
            u"hasExpectedArrivalTime"_s,
            u"arrivalDelay"_s,
            u"duration"_s,
            u"distance"_s,
            u"from"_s,
            u"to"_s,
            u"route"_s,
            u"scheduledDeparturePlatform"_s,
            u"expectedDeparturePlatform"_s,
            u"hasExpectedDeparturePlatform"_s,
            u"departurePlatformChanged"_s,
            u"scheduledArrivalPlatform"_s,
            u"expectedArrivalPlatform"_s,
            u"hasExpectedArrivalPlatform"_s,
            u"arrivalPlatformChanged"_s,
            u"disruptionEffect"_s,
            u"notes"_s,
            u"intermediateStops"_s,
            u"departure"_s,
            u"arrival"_s,
            u"co2Emission"_s,
            u"loadInformation"_s,
            u"rentalVehicle"_s,
            u"path"_s,
            u"departureVehicleLayout"_s,
            u"departurePlatformLayout"_s,
            u"arrivalVehicleLayout"_s,
            u"arrivalPlatformLayout"_s,
            u"individualTransport"_s,
            u"features"_s,
            u"iconName"_s,
        };
        QCOMPARE(all, expectedAll);
        const QStringList expectedSchema = {
            u"mode"_s,
            u"scheduledDepartureTime"_s,
            u"expectedDepartureTime"_s,
            u"scheduledArrivalTime"_s,
            u"expectedArrivalTime"_s,
            u"distance"_s,
            u"from"_s,
            u"to"_s,
            u"route"_s,
            u"scheduledDeparturePlatform"_s,
            u"expectedDeparturePlatform"_s,
            u"scheduledArrivalPlatform"_s,
            u"expectedArrivalPlatform"_s,
            u"disruptionEffect"_s,
            u"notes"_s,
            u"co2Emission"_s,
            u"rentalVehicle"_s,
            u"path"_s,
            u"departureVehicleLayout"_s,
            u"departurePlatformLayout"_s,
            u"arrivalVehicleLayout"_s,
            u"arrivalPlatformLayout"_s,
            u"individualTransport"_s,
        };
        QCOMPARE(schema, expectedSchema);
        // The stops are stored but cannot be written as a property, so they fall outside the
        // schema list. The JSON still has them, as testJsonRoundTrip expects, which means they
        // need handling of their own beside the writable properties.
        QVERIFY(mo.property(mo.indexOfProperty("intermediateStops")).isStored());
        QVERIFY(!mo.property(mo.indexOfProperty("intermediateStops")).isWritable());
        QVERIFY(!mo.property(mo.indexOfProperty("features")).isWritable());
    }

    // The values are powers of two so that modes can be combined as flags, with 0 for no mode. A
    // new mode needs the next free bit; the icon test uses 64 as a value that has no enumerator
    // yet.
    void testModeKeys_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("Invalid") << 0 << QByteArray("Invalid");
        QTest::newRow("PublicTransport") << 1 << QByteArray("PublicTransport");
        QTest::newRow("Transfer") << 2 << QByteArray("Transfer");
        QTest::newRow("Walking") << 4 << QByteArray("Walking");
        QTest::newRow("Waiting") << 8 << QByteArray("Waiting");
        QTest::newRow("RentedVehicle") << 16 << QByteArray("RentedVehicle");
        QTest::newRow("IndividualTransport") << 32 << QByteArray("IndividualTransport");
    }

    void testModeKeys()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, key);
        const auto me = QMetaEnum::fromType<JourneySection::Mode>();
        QCOMPARE(QByteArray(me.valueToKey(value)), key);

        JourneySection s;
        s.setMode(static_cast<JourneySection::Mode>(value));
        s.setScheduledDeparturePlatform(u"1"_s); // enough to make the object worth writing
        // The JSON holds the key and not the number. Renaming an enumerator therefore changes the
        // format and makes stored sections unreadable, even if its value stays the same.
        QCOMPARE(JourneySection::toJson(s).value("mode"_L1).toString(), QString::fromLatin1(key));
        QCOMPARE(JourneySection::fromJson(JourneySection::toJson(s)).mode(), s.mode());
    }

    void testModesFlags()
    {
        const auto &mo = JourneySection::staticMetaObject;
        const auto flags = mo.enumerator(mo.indexOfEnumerator("Modes"));
        QVERIFY(flags.isValid());
        QVERIFY(flags.isFlag());
        const JourneySection::Modes modes = JourneySection::Walking | JourneySection::RentedVehicle;
        // Walking is 4 and RentedVehicle 16, so the combined value 20 splits into exactly these
        // two keys. In the other direction PublicTransport and IndividualTransport give 1 + 32 =
        // 33.
        QCOMPARE(flags.valueToKeys(int(modes)), QByteArray("Walking|RentedVehicle"));
        QCOMPARE(flags.keysToValue("PublicTransport|IndividualTransport"), 33);
    }

    // The rows describe one rule: the result is the largest of the stored distance, the line from
    // start to end through the stops that have coordinates, and the length of the path. Waiting is
    // the exception and is always 0, and a sum too large for int stops at the highest int.
    void testDistance_data()
    {
        QTest::addColumn<JourneySection>("section");
        QTest::addColumn<int>("distance");

        const auto a = place(u"A"_s, AlexLat, AlexLon);
        const auto b = place(u"B"_s, HbfLat, HbfLon);
        const auto c = place(u"C"_s, ZooLat, ZooLon);
        // Expected lengths come from Location::distance() itself, so the rows test how legs are
        // combined and do not depend on the exact formula for one leg.
        const int ac = int(Location::distance(AlexLat, AlexLon, ZooLat, ZooLon));
        // Repeats the rounding of a running int total to which float legs are added: the first leg
        // is cut to whole metres before the second is added, and the sum is cut again. Leaving out
        // the inner int could give a result one metre off.
        const int abc = int(float(int(Location::distance(AlexLat, AlexLon, HbfLat, HbfLon))) +
                            Location::distance(HbfLat, HbfLon, ZooLat, ZooLon));
        // The detour has to be longer than the direct line, or the rows with and without the stop
        // could not be told apart.
        QVERIFY(abc > ac);

        JourneySection direct;
        direct.setMode(JourneySection::PublicTransport);
        direct.setFrom(a);
        direct.setTo(c);
        QTest::newRow("straight line") << direct << ac;

        auto viaUnknown = direct;
        // A stop of unknown position is passed over. Taking it as 0, 0 would send the line to the
        // Gulf of Guinea and back.
        viaUnknown.setIntermediateStops({stop(place(u"B"_s))});
        QTest::newRow("via stop without coordinate") << viaUnknown << ac;

        auto via = direct;
        // The unknown stop comes first on purpose: skipping it must not end the walk, so the leg
        // from A still reaches B and then C.
        via.setIntermediateStops({stop(place(u"X"_s)), stop(b)});
        QTest::newRow("via stop with coordinate") << via << abc;

        auto stored = via;
        stored.setDistance(abc + 1000);
        QTest::newRow("stored larger") << stored << abc + 1000;

        auto storedSmaller = via;
        storedSmaller.setDistance(10);
        QTest::newRow("stored smaller") << storedSmaller << abc;

        auto noFrom = via;
        // B and C still have coordinates, but without a start no partial length is offered: the
        // derived part is 0 and what counts is a stored distance or a path, as the next rows show.
        noFrom.setFrom(place(u"A"_s));
        QTest::newRow("no coordinate at one end") << noFrom << 0;

        auto noFromStored = noFrom;
        noFromStored.setDistance(500);
        QTest::newRow("no coordinate, stored") << noFromStored << 500;

        // about 6.8 km along the polygon (longitude x, latitude y), longer than the 5.4 km straight line
        const QPolygonF polygon({{AlexLon, AlexLat}, {13.40, 52.55}, {ZooLon, ZooLat}});
        const auto pathLength = pathAlong(polygon).distance();
        QVERIFY(pathLength > ac);
        auto withPath = direct;
        withPath.setPath(pathAlong(polygon));
        QTest::newRow("path longer") << withPath << pathLength;

        auto onlyPath = noFrom;
        // The path has its own geometry, so it gives a length even where the straight line cannot
        // be worked out.
        onlyPath.setPath(pathAlong(polygon));
        QTest::newRow("path without endpoints") << onlyPath << pathLength;

        auto waiting = via;
        // Coordinates, a stored 700 and a path are all present, to show that none of them counts
        // while waiting.
        waiting.setMode(JourneySection::Waiting);
        waiting.setDistance(700);
        waiting.setPath(pathAlong(polygon));
        QTest::newRow("waiting") << waiting << 0;

        QTest::newRow("default") << JourneySection() << 0;

        // 20015 km between neighbours, 121 times
        JourneySection zigzag;
        zigzag.setMode(JourneySection::PublicTransport);
        zigzag.setFrom(place(u"W"_s, 0.0, 0.0));
        zigzag.setTo(place(u"E"_s, 0.0, 180.0));
        std::vector<Stopover> hops;
        for (int i = 0; i < 120; ++i) {
            // Even hops lie at 180 degrees and odd ones at 0, so each leg from W through the 120
            // stops to E crosses half the globe. The sum is about 2.42 billion metres against an
            // int maximum of 2147483647; the 108th leg already passes it. The total must be capped
            // there, not converted or wrapped.
            hops.push_back(stop(place(u"H"_s, 0.0, i % 2 ? 0.0 : 180.0)));
        }
        zigzag.setIntermediateStops(std::move(hops));
        QTest::newRow("stops round the world beyond int") << zigzag << std::numeric_limits<int>::max();
    }

    void testDistance()
    {
        QFETCH(JourneySection, section);
        QFETCH(int, distance);
        QCOMPARE(section.distance(), distance);
        QCOMPARE(readProperty(section, "distance").toInt(), distance); // the property reads the derived value
    }

    // A stored value of 0 or more is returned as it is. Otherwise the estimate is the distance in
    // metres times the grams per kilometre of the line mode, divided by 1000; 10000 m by
    // long-distance train at 14 g/km gives 140. Line modes without a factor give -1.
    void testCo2Emission_data()
    {
        QTest::addColumn<int>("lineMode");
        QTest::addColumn<int>("storedDistance");
        QTest::addColumn<int>("storedCo2");
        QTest::addColumn<int>("co2");

        QTest::newRow("long-distance train 10 km") << int(Line::LongDistanceTrain) << 10000 << -1 << 140;
        // Zero is a real statement, no emission at all, and must not be taken for a missing value.
        // If it were, this row would give the estimate of 140.
        QTest::newRow("stored 0 wins") << int(Line::LongDistanceTrain) << 10000 << 0 << 0;
        QTest::newRow("stored value wins") << int(Line::Bus) << 10000 << 55 << 55;
        // The sign alone marks a value as unknown, so -7 acts like -1 and the bus estimate of 68
        // g/km over 10 km is used.
        QTest::newRow("any negative is unknown") << int(Line::Bus) << 10000 << -7 << 680;
        QTest::newRow("funicular has none") << int(Line::Funicular) << 10000 << -1 << -1;
        QTest::newRow("unknown mode has none") << int(Line::Unknown) << 10000 << -1 << -1;
        QTest::newRow("aerial lift has none") << int(Line::AerialLift) << 10000 << -1 << -1;
        QTest::newRow("air") << int(Line::Air) << 1000 << -1 << 285;
        QTest::newRow("boat") << int(Line::Boat) << 1000 << -1 << 245;
        QTest::newRow("ferry") << int(Line::Ferry) << 1000 << -1 << 245;
        QTest::newRow("coach") << int(Line::Coach) << 1000 << -1 << 68;
        QTest::newRow("bus rapid transit") << int(Line::BusRapidTransit) << 1000 << -1 << 68;
        QTest::newRow("local train") << int(Line::LocalTrain) << 1000 << -1 << 14;
        QTest::newRow("train") << int(Line::Train) << 1000 << -1 << 14;
        QTest::newRow("taxi") << int(Line::Taxi) << 1000 << -1 << 158;
        // 999 m at 11 g/km is 10989, and the integer division by 1000 leaves 10; rounding would
        // give 11.
        QTest::newRow("metro truncates") << int(Line::Metro) << 999 << -1 << 10;
        QTest::newRow("rapid transit") << int(Line::RapidTransit) << 2000 << -1 << 22;
        QTest::newRow("tramway") << int(Line::Tramway) << 2000 << -1 << 22;
        // A known factor with no distance gives 0, which differs from the -1 of a mode that has no
        // factor.
        QTest::newRow("no distance") << int(Line::Bus) << 0 << -1 << 0;
        // 285 g/km over 8000 km overflows a 32-bit product
        QTest::newRow("long flight") << int(Line::Air) << 8000000 << -1 << 2280000;
        // The product needs 64 bits, but after the division the result is 612032839 and fits an
        // int again.
        QTest::newRow("longest flight") << int(Line::Air) << std::numeric_limits<int>::max() << -1
                                        << int(285LL * std::numeric_limits<int>::max() / 1000);
    }

    void testCo2Emission()
    {
        QFETCH(int, lineMode);
        QFETCH(int, storedDistance);
        QFETCH(int, storedCo2);
        QFETCH(int, co2);

        JourneySection s;
        s.setMode(JourneySection::PublicTransport);
        s.setRoute(route(u"X"_s, u"Y"_s, static_cast<Line::Mode>(lineMode)));
        // The section has no endpoints and no path, so the stored distance is exactly what
        // distance() returns and what the estimate is based on.
        s.setDistance(storedDistance);
        s.setCo2Emission(storedCo2);
        QCOMPARE(s.co2Emission(), co2);
        QCOMPARE(readProperty(s, "co2Emission").toInt(), co2);

        // only a stored value is written, never an estimate
        const auto obj = JourneySection::toJson(s);
        // Writing an estimate would turn it into a stored value on the next read, and it would
        // then no longer follow changes of distance or line mode. A negative value such as -7 is
        // left out as well.
        QCOMPARE(obj.contains("co2Emission"_L1), storedCo2 >= 0);
        if (storedCo2 >= 0) {
            QCOMPARE(obj.value("co2Emission"_L1).toInt(), storedCo2);
        }
    }

    void testCo2EmissionUsesLineModeNotSectionMode()
    {
        JourneySection walk;
        walk.setMode(JourneySection::Walking);
        walk.setDistance(1000);
        // The mode Walking does not stand for zero emission here. With no line mode set there is
        // no factor, so the answer is "unknown".
        QCOMPARE(walk.co2Emission(), -1);

        // the line mode decides even for a section that is no public-transport ride
        walk.setRoute(route(u"X"_s, u"Y"_s, Line::Taxi));
        QCOMPARE(walk.co2Emission(), 158);
    }

    // Delays are whole minutes cut towards zero, so anything under a minute counts as on time in
    // both directions. Having an expected time is a separate question from having a delay.
    void testTimes_data()
    {
        QTest::addColumn<QDateTime>("scheduled");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<bool>("hasExpected");
        QTest::addColumn<int>("delay");

        QTest::newRow("no expected") << utc(10, 0) << QDateTime() << false << 0;
        QTest::newRow("on time") << utc(10, 0) << utc(10, 0) << true << 0;
        QTest::newRow("59 s late") << utc(10, 0) << utc(10, 0, 59) << true << 0;
        QTest::newRow("61 s late") << utc(10, 0) << utc(10, 1, 1) << true << 1;
        QTest::newRow("5 min late") << utc(10, 0) << utc(10, 5) << true << 5;
        QTest::newRow("59 s early") << utc(10, 0) << utc(9, 59, 1) << true << 0;
        // -119 s divided by 60 and cut towards zero is -1; rounding down would give -2.
        QTest::newRow("119 s early") << utc(10, 0) << utc(9, 58, 1) << true << -1;
        // An expected time without a scheduled one still counts as present, but there is nothing
        // to measure it against, so the delay is 0.
        QTest::newRow("no scheduled") << QDateTime() << utc(10, 5) << true << 0;
        QTest::newRow("local against zone") << local(10, 0) << berlin(10, 3) << true << 3;
    }

    void testTimes()
    {
        QFETCH(QDateTime, scheduled);
        QFETCH(QDateTime, expected);
        QFETCH(bool, hasExpected);
        QFETCH(int, delay);

        JourneySection s;
        s.setScheduledDepartureTime(scheduled);
        s.setExpectedDepartureTime(expected);
        QCOMPARE(s.hasExpectedDepartureTime(), hasExpected);
        QCOMPARE(s.departureDelay(), delay);
        // The same values go through departure first and then through arrival in a second object.
        // Checking the untouched end each time shows that the two pairs of fields do not leak into
        // each other.
        QCOMPARE(s.hasExpectedArrivalTime(), false);
        QCOMPARE(s.arrivalDelay(), 0);

        JourneySection a;
        a.setScheduledArrivalTime(scheduled);
        a.setExpectedArrivalTime(expected);
        QCOMPARE(a.hasExpectedArrivalTime(), hasExpected);
        QCOMPARE(a.arrivalDelay(), delay);
        QCOMPARE(readProperty(a, "arrivalDelay").toInt(), delay);
        QCOMPARE(a.departureDelay(), 0);
    }

    // Unlike the delays, a duration is in seconds: 15 minutes and 30 seconds give 930. If either
    // end is missing the result is 0 and not an error value.
    void testDuration_data()
    {
        QTest::addColumn<QDateTime>("departure");
        QTest::addColumn<QDateTime>("arrival");
        QTest::addColumn<int>("duration");

        QTest::newRow("quarter of an hour") << utc(10, 0) << utc(10, 15, 30) << 930;
        QTest::newRow("no departure") << QDateTime() << utc(10, 15) << 0;
        QTest::newRow("no arrival") << utc(10, 0) << QDateTime() << 0;
        // 11:00 in Berlin is 10:00 UTC, so the ride takes half an hour. Subtracting the wall-clock
        // times would give a negative value.
        QTest::newRow("zone and utc") << berlin(11, 0) << utc(10, 30) << 1800;
    }

    void testDuration()
    {
        QFETCH(QDateTime, departure);
        QFETCH(QDateTime, arrival);
        QFETCH(int, duration);
        JourneySection s;
        s.setScheduledDepartureTime(departure);
        s.setScheduledArrivalTime(arrival);
        s.setExpectedArrivalTime(utc(23, 0)); // expected times do not count
        // If the expected arrival counted, the first row would give 13 hours, or 46800, instead of
        // 930.
        QCOMPARE(s.duration(), duration);
    }

    void testPlatforms()
    {
        JourneySection s;
        s.setScheduledDeparturePlatform(u"Gleis 5"_s);
        s.setExpectedDeparturePlatform(u"Platform 6"_s);
        s.setScheduledArrivalPlatform(u"Bstg. 1"_s);
        // The setters cut off words such as "Gleis", "Platform" and "Bstg." and keep the bare
        // platform. Without that, "Gleis 5" and "Platform 5" would look like a change of platform.
        QCOMPARE(s.scheduledDeparturePlatform(), u"5"_s);
        QCOMPARE(s.expectedDeparturePlatform(), u"6"_s);
        QCOMPARE(s.scheduledArrivalPlatform(), u"1"_s);
        QVERIFY(s.hasExpectedDeparturePlatform());
        QVERIFY(s.departurePlatformChanged());
        QVERIFY(!s.hasExpectedArrivalPlatform());
        // A platform counts as changed only when an expected one is known and differs from the
        // scheduled one. Unknown is not a change, and neither is the equal "1" set below.
        QVERIFY(!s.arrivalPlatformChanged());

        s.setExpectedArrivalPlatform(u"1"_s);
        QVERIFY(s.hasExpectedArrivalPlatform());
        QVERIFY(!s.arrivalPlatformChanged());

        // the generic reader goes through the normalising setters
        const auto read = JourneySection::fromJson(
            QJsonObject {{"mode"_L1, "Walking"_L1}, {"scheduledArrivalPlatform"_L1, "Gleis 7"_L1}});
        QCOMPARE(read.scheduledArrivalPlatform(), u"7"_s);
    }

    void testIconName_data()
    {
        QTest::addColumn<JourneySection>("section");
        QTest::addColumn<QString>("iconName");

        // No mode is a valid state without an icon, so the name is empty. That differs from the
        // last row, where a value outside the enumeration gets a visible placeholder.
        QTest::newRow("invalid") << JourneySection() << QString();

        auto pt = ride();
        pt.setRoute(route(u"100"_s, u"Zoo"_s, Line::Bus));
        QTest::newRow("public transport") << pt << Line::modeIconName(Line::Bus);

        JourneySection transfer;
        transfer.setMode(JourneySection::Transfer);
        QTest::newRow("transfer") << transfer << u"qrc:///org.zanthe.velmora/assets/images/transfer.svg"_s;

        JourneySection walking;
        // No individual transport is set here: the mode Walking alone leads to the same icon as
        // walking as individual transport.
        walking.setMode(JourneySection::Walking);
        QTest::newRow("walking") << walking << IndividualTransport::modeIconName(IndividualTransport::Walk);

        JourneySection waiting;
        waiting.setMode(JourneySection::Waiting);
        QTest::newRow("waiting") << waiting << u"qrc:///org.zanthe.velmora/assets/images/wait.svg"_s;

        JourneySection rented;
        rented.setMode(JourneySection::RentedVehicle);
        // The icon follows the type of the vehicle, so a rented section needs its vehicle set
        // before the name means anything.
        RentalVehicle vehicle;
        vehicle.setType(RentalVehicle::ElectricKickScooter);
        rented.setRentalVehicle(vehicle);
        QTest::newRow("rented vehicle") << rented
                                        << RentalVehicle::vehicleTypeIconName(RentalVehicle::ElectricKickScooter);

        QTest::newRow("individual transport")
            << individual(IndividualTransport::Car) << IndividualTransport::modeIconName(IndividualTransport::Car);

        JourneySection unknown;
        unknown.setMode(static_cast<JourneySection::Mode>(64));
        QTest::newRow("no such mode") << unknown << u"question"_s;
    }

    void testIconName()
    {
        QFETCH(JourneySection, section);
        QFETCH(QString, iconName);
        QCOMPARE(section.iconName(), iconName);
        // Names in qrc: form point to files built into the program and can be checked. A plain
        // name such as "question" is no such path and is left out.
        if (iconName.startsWith("qrc:"_L1)) {
            QVERIFY2(QFile::exists(resourcePath(iconName)), qPrintable(iconName));
        }
    }

    // Checks the files by name, apart from any section, so an icon missing from the resources is
    // reported under its own row.
    void testIconResources_data()
    {
        QTest::addColumn<QString>("fileName");
        for (const char *name : {"transfer.svg", "wait.svg", "walk.svg", "bike.svg", "car.svg"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void testIconResources()
    {
        QFETCH(QString, fileName);
        QVERIFY(QFile::exists(":/org.zanthe.velmora/assets/images/"_L1 + fileName));
    }

    void testNotes()
    {
        JourneySection s;
        // Adding a note cleans it first: the entity becomes a space and the double space a single
        // one. Comparison with the existing notes works on the cleaned text.
        s.addNote(u"Bike&nbsp;transport  possible"_s);
        QCOMPARE(s.notes(), QStringList {u"Bike transport possible"_s});

        // contained in an existing note: dropped, without touching shared copies
        const auto copy = s;
        s.addNote(u"transport"_s);
        QCOMPARE(s.notes().size(), 1);

        // extends an existing note: replaces it in place
        s.addNotes({u"First"_s, u"Bike transport possible, reservation required"_s});
        QCOMPARE(s.notes(), (QStringList {u"Bike transport possible, reservation required"_s, u"First"_s}));
        QCOMPARE(copy.notes(), QStringList {u"Bike transport possible"_s});

        // setNotes takes the list as it is
        s.setNotes({u"a&nbsp;b"_s, u"a&nbsp;b"_s});
        QCOMPARE(s.notes().size(), 2);
        // An empty note is dropped and the count stays at 2.
        s.addNote(QString());
        QCOMPARE(s.notes().size(), 2);
    }

    void testDepartureAndArrival()
    {
        auto s = ride();
        s.setExpectedDepartureTime(utc(10, 2));
        s.setExpectedArrivalTime(utc(10, 18));
        s.setScheduledDeparturePlatform(u"1"_s);
        s.setExpectedDeparturePlatform(u"2"_s);
        s.setScheduledArrivalPlatform(u"11"_s);
        s.setExpectedArrivalPlatform(u"12"_s);
        s.setNotes({u"a&nbsp;note"_s});
        s.setDisruptionEffect(Disruption::NoService);
        s.setLoadInformation(loads({{"2", Load::High}}));
        // Vehicles and platforms get different names at the two ends, so a mix-up between
        // departure and arrival would be seen.
        Vehicle depVehicle;
        depVehicle.setName(u"ICE 1"_s);
        Vehicle arrVehicle;
        arrVehicle.setName(u"ICE 2"_s);
        Platform depPlatform;
        depPlatform.setName(u"1"_s);
        Platform arrPlatform;
        arrPlatform.setName(u"11"_s);
        s.setDepartureVehicleLayout(depVehicle);
        s.setArrivalVehicleLayout(arrVehicle);
        s.setDeparturePlatformLayout(depPlatform);
        s.setArrivalPlatformLayout(arrPlatform);

        // Each stopover is put together from the section's fields for one end. Route and
        // disruption go to both, while times, platforms and layouts go to the end they belong to.
        const auto dep = s.departure();
        QCOMPARE(dep.stopPoint().name(), u"Alexanderplatz"_s);
        QVERIFY(Route::isSame(dep.route(), s.route()));
        QCOMPARE(dep.scheduledDepartureTime(), utc(10, 0));
        QCOMPARE(dep.expectedDepartureTime(), utc(10, 2));
        // A departure stopover says nothing about arriving at that stop; the section's arrival
        // time belongs to the other end and would be wrong here.
        QVERIFY(!dep.scheduledArrivalTime().isValid());
        QVERIFY(!dep.expectedArrivalTime().isValid());
        QCOMPARE(dep.scheduledPlatform(), u"1"_s);
        QCOMPARE(dep.expectedPlatform(), u"2"_s);
        QCOMPARE(dep.notes(), QStringList {u"a note"_s}); // normalised again on the way in
        QCOMPARE(dep.disruptionEffect(), Disruption::NoService);
        QCOMPARE(dep.vehicleLayout().name(), u"ICE 1"_s);
        QCOMPARE(dep.platformLayout().name(), u"1"_s);
        // The load of the section is not handed on, although one was set above.
        QVERIFY(dep.loadInformation().empty());

        const auto arr = s.arrival();
        QCOMPARE(arr.stopPoint().name(), u"Hauptbahnhof"_s);
        QVERIFY(Route::isSame(arr.route(), s.route()));
        QCOMPARE(arr.scheduledArrivalTime(), utc(10, 15));
        QCOMPARE(arr.expectedArrivalTime(), utc(10, 18));
        QVERIFY(!arr.scheduledDepartureTime().isValid());
        QVERIFY(!arr.expectedDepartureTime().isValid());
        QCOMPARE(arr.scheduledPlatform(), u"11"_s);
        QCOMPARE(arr.expectedPlatform(), u"12"_s);
        // Notes belong to the whole section and are passed on with the departure alone. Handing
        // them to both ends would show them twice to a user who sees both stops.
        QVERIFY(arr.notes().isEmpty());
        QCOMPARE(arr.disruptionEffect(), Disruption::NoService);
        QCOMPARE(arr.vehicleLayout().name(), u"ICE 2"_s);
        QCOMPARE(arr.platformLayout().name(), u"11"_s);

        QCOMPARE(readProperty(s, "departure").value<Stopover>().stopPoint().name(), u"Alexanderplatz"_s);
    }

    void testSetDepartureAndArrival()
    {
        // The stopover differs from ride() in each field it sets, so the checks below can tell
        // what setDeparture() copied and what it left alone.
        Stopover dep;
        dep.setStopPoint(place(u"Zoo"_s, ZooLat, ZooLon));
        dep.setScheduledDepartureTime(utc(9, 0));
        dep.setExpectedDepartureTime(utc(9, 1));
        dep.setScheduledArrivalTime(utc(8, 58)); // not the section's arrival
        dep.setScheduledPlatform(u"3"_s);
        dep.setExpectedPlatform(u"4"_s);
        dep.setRoute(route(u"S7"_s, u"Potsdam"_s));
        dep.setDisruptionEffect(Disruption::NoService);
        dep.setNotes({u"stopover note"_s});
        dep.setLoadInformation(loads({{"1", Load::Full}}));
        Vehicle vehicle;
        vehicle.setName(u"RE 1"_s);
        dep.setVehicleLayout(vehicle);
        Platform platform;
        platform.setName(u"3"_s);
        dep.setPlatformLayout(platform);

        auto s = ride();
        s.setNotes({u"section note"_s});
        s.setDeparture(dep);
        QCOMPARE(s.from().name(), u"Zoo"_s);
        QCOMPARE(s.scheduledDepartureTime(), utc(9, 0));
        QCOMPARE(s.expectedDepartureTime(), utc(9, 1));
        // Still the value from ride(): the 8:58 is when the vehicle reached the first stop, and
        // taking it would make the section end before it starts.
        QCOMPARE(s.scheduledArrivalTime(), utc(10, 15));
        QCOMPARE(s.scheduledDeparturePlatform(), u"3"_s);
        QCOMPARE(s.expectedDeparturePlatform(), u"4"_s);
        QCOMPARE(s.departureVehicleLayout().name(), u"RE 1"_s);
        QCOMPARE(s.departurePlatformLayout().name(), u"3"_s);
        // route, disruption, notes and load stay the section's own
        QCOMPARE(s.route().line().name(), u"S5"_s);
        QCOMPARE(s.disruptionEffect(), Disruption::NormalService);
        QCOMPARE(s.notes(), QStringList {u"section note"_s});
        QVERIFY(s.loadInformation().empty());

        Stopover arr;
        arr.setStopPoint(place(u"Ostbahnhof"_s));
        arr.setScheduledArrivalTime(utc(11, 0));
        arr.setExpectedArrivalTime(utc(11, 4));
        // The arrival goes through the same platform cleaning as the setters, so "Gleis 8" is read
        // back as "8".
        arr.setScheduledPlatform(u"Gleis 8"_s);
        arr.setVehicleLayout(vehicle);
        arr.setPlatformLayout(platform);
        s.setArrival(arr);
        QCOMPARE(s.to().name(), u"Ostbahnhof"_s);
        QCOMPARE(s.scheduledArrivalTime(), utc(11, 0));
        QCOMPARE(s.expectedArrivalTime(), utc(11, 4));
        QCOMPARE(s.scheduledArrivalPlatform(), u"8"_s);
        QVERIFY(s.expectedArrivalPlatform().isEmpty());
        QCOMPARE(s.arrivalVehicleLayout().name(), u"RE 1"_s);
        QCOMPARE(s.arrivalPlatformLayout().name(), u"3"_s);
        // setArrival() must leave the other end as setDeparture() made it, so the two can be
        // called one after the other.
        QCOMPARE(s.scheduledDepartureTime(), utc(9, 0));
    }

    void testListsAndSharing()
    {
        auto s = ride();
        s.setIntermediateStops({stop(place(u"A"_s)), stop(place(u"B"_s))});
        s.setLoadInformation(loads({{"1", Load::Low}}));
        // The variant lists hold the same elements in the same order for callers that work with
        // QVariant, and the property of the same name returns that list too.
        QCOMPARE(s.intermediateStopsVariant().size(), 2);
        QCOMPARE(s.intermediateStopsVariant().at(1).value<Stopover>().stopPoint().name(), u"B"_s);
        QCOMPARE(readProperty(s, "intermediateStops").toList().size(), 2);
        QCOMPARE(s.loadInformationVariant().size(), 1);

        // Taken before the lists are moved out. The take methods empty the section they are called
        // on, so it has to have data of its own by then; otherwise the copy would lose its lists
        // as well.
        const auto copy = s;
        const auto stops = s.takeIntermediateStops();
        const auto load = s.takeLoadInformation();
        QCOMPARE(stops.size(), 2u);
        QCOMPARE(load.size(), 1u);
        QVERIFY(s.intermediateStops().empty());
        QVERIFY(s.loadInformation().empty());
        QCOMPARE(copy.intermediateStops().size(), 2u);
        QCOMPARE(copy.loadInformation().size(), 1u);

        Feature wifi;
        wifi.setType(Feature::Restaurant);
        s.setFeatures({wifi});
        QCOMPARE(s.features().size(), 1u);
        // Features set on the section turn up in the departure vehicle layout. Replacing that
        // layout or its features therefore touches what the section reports.
        QCOMPARE(s.departureVehicleLayout().features().size(), 1u);
        const auto withFeatures = s;
        QCOMPARE(s.takeFeatures().size(), 1u);
        QVERIFY(s.features().empty());
        QCOMPARE(withFeatures.features().size(), 1u);
    }

    // The lookup of line data needs two things: a public-transport section and a start with a
    // coordinate. Without either, the call leaves the route as it was and reports nothing.
    void testApplyMetaData()
    {
        auto s = ride();
        s.setRoute(route(u"M4"_s, u"Hackescher Markt"_s, Line::Tramway));
        s.setIntermediateStops({stop(place(u"A"_s)), stop(place(u"B"_s))});

        auto walking = s;
        walking.setMode(JourneySection::Walking);
        walking.applyMetaData(false);
        QVERIFY(walking.route().line().metaData().isNull());

        auto noCoordinate = s;
        noCoordinate.setFrom(place(u"Alexanderplatz"_s));
        noCoordinate.applyMetaData(false);
        QVERIFY(noCoordinate.route().line().metaData().isNull());

        // The positive case needs the line data to know a tramway M4 at the start of the ride. The
        // copy is made first to show that adding the data leaves other holders untouched.
        const auto copy = s;
        s.applyMetaData(false);
        QVERIFY(!s.route().line().metaData().isNull());
        // The stops were built without a route, so line data found on them has to come from the
        // section. The call updates the stops together with the section's own route.
        for (const auto &stop : s.intermediateStops()) {
            QVERIFY(!stop.route().line().metaData().isNull());
        }
        QVERIFY(copy.route().line().metaData().isNull());
        QVERIFY(copy.intermediateStops()[0].route().line().metaData().isNull());

        // reading JSON looks the line up again
        const auto read = JourneySection::fromJson(JourneySection::toJson(copy));
        QVERIFY(!read.route().line().metaData().isNull());
    }

    void testIsSame_data()
    {
        QTest::addColumn<JourneySection>("lhs");
        QTest::addColumn<JourneySection>("rhs");
        QTest::addColumn<bool>("same");

        // The sums in the notes below count five things: departure time, arrival time, start, end
        // and route. With four points two sections are the same, with three they are not, and a
        // clear contradiction in one of them rules a match out whatever the rest says.
        const auto base = ride();
        QTest::newRow("identical") << base << base << true;

        // The variable r is changed step by step and some rows build on the one before. The row
        // keeps a copy of the value it was given, so later changes do not affect it, but a new row
        // in between has to reset r first.
        auto r = base;
        r.setScheduledDepartureTime(utc(10, 0, 59));
        r.setScheduledArrivalTime(utc(10, 15, 59));
        QTest::newRow("59 s at both ends") << base << r << true;

        // The departure is still 59 s off from the row before, which was accepted, so the 61 s at
        // the arrival are what decides.
        r.setScheduledArrivalTime(utc(10, 16, 1));
        QTest::newRow("arrival 61 s apart") << base << r << false;

        r = base;
        r.setScheduledArrivalTime(utc(10, 16));
        QTest::newRow("arrival exactly 60 s apart") << base << r << true; // 1 + 0 + 1 + 1 + 1

        r.setScheduledDepartureTime(utc(10, 1));
        QTest::newRow("both ends exactly 60 s apart") << base << r << false; // 0 + 0 + 1 + 1 + 1

        r = base;
        r.setScheduledDepartureTime(utc(10, 1, 1));
        QTest::newRow("departure 61 s apart") << base << r << false;

        r = base;
        // Missing times do not speak against a match; places and route are enough to accept the
        // pair.
        r.setScheduledDepartureTime(QDateTime());
        r.setScheduledArrivalTime(QDateTime());
        QTest::newRow("no scheduled times") << base << r << true;

        r = base;
        r.setMode(JourneySection::Walking);
        QTest::newRow("different modes") << base << r << false;

        QTest::newRow("walk and bike") << individual(IndividualTransport::Walk) << individual(IndividualTransport::Bike)
                                       << false;
        auto parkedCar = individual(IndividualTransport::Car);
        // The qualifier counts too: driving a car and parking one are different sections, although
        // times, places and mode agree.
        parkedCar.setIndividualTransport(IndividualTransport(IndividualTransport::Car, IndividualTransport::Park));
        QTest::newRow("car and parked car") << individual(IndividualTransport::Car) << parkedCar << false;
        QTest::newRow("walk and walk") << individual(IndividualTransport::Walk) << individual(IndividualTransport::Walk)
                                       << true;

        // a walk has no individual transport to compare
        auto walk1 = base;
        walk1.setMode(JourneySection::Walking);
        auto walk2 = walk1;
        walk2.setIndividualTransport(IndividualTransport(IndividualTransport::Bike, IndividualTransport::None));
        QTest::newRow("walking ignores individual transport") << walk1 << walk2 << true;

        auto lp = base;
        // Two known platforms that differ rule a match out, while a platform known on one side
        // only is ignored. Sources often lack platforms, so a gap must not split one ride in two.
        lp.setScheduledDeparturePlatform(u"1"_s);
        r = base;
        r.setScheduledDeparturePlatform(u"2"_s);
        QTest::newRow("different platforms") << lp << r << false;
        QTest::newRow("one platform empty") << lp << base << true;
        r.setScheduledDeparturePlatform(u"1"_s);
        QTest::newRow("same platform") << lp << r << true;

        // near but different stop: neutral, so one more neutral term tips it
        r = base;
        r.setFrom(place(u"Memhardstraße"_s, AlexLat + 0.0013f, AlexLon)); // ~145 m
        QTest::newRow("from nearby") << base << r << true;
        r.setScheduledArrivalTime(utc(10, 16));
        QTest::newRow("from nearby, arrival 60 s") << base << r << false;
        r = base;
        r.setFrom(place(u"Jannowitzbrücke"_s, AlexLat - 0.008f, AlexLon)); // ~890 m
        QTest::newRow("from far") << base << r << false;
        r = base;
        // About 1.3 km from Hauptbahnhof, which is too far for the same stop.
        r.setTo(place(u"Friedrichstraße"_s, HbfLat - 0.005f, HbfLon + 0.018f));
        QTest::newRow("to far") << base << r << false;
        r = base;
        // Without a coordinate the name has to decide: an equal name is accepted here, and a
        // different one is refused in the next row.
        r.setTo(place(u"Hauptbahnhof"_s));
        QTest::newRow("to by name only") << base << r << true;
        r.setTo(place(u"Ostkreuz"_s));
        QTest::newRow("to differs, no coordinate") << base << r << false;

        r = base;
        // Agreement in either line or direction is enough to keep the match, since sources may
        // name one of them differently. The pair is refused when both differ.
        r.setRoute(route(u"S5"_s, u"Westkreuz"_s));
        QTest::newRow("same line, other direction") << base << r << true;
        r.setRoute(route(u"S7"_s, u"Spandau"_s));
        QTest::newRow("other line, same direction") << base << r << true;
        r.setRoute(route(u"S7"_s, u"Potsdam"_s));
        QTest::newRow("other line and direction") << base << r << false;
    }

    void testIsSame()
    {
        QFETCH(JourneySection, lhs);
        QFETCH(JourneySection, rhs);
        QFETCH(bool, same);
        QCOMPARE(JourneySection::isSame(lhs, rhs), same);
        // The order of the arguments must not matter, so each row is checked both ways round.
        QCOMPARE(JourneySection::isSame(rhs, lhs), same);
    }

    void testMergeTimes_data()
    {
        QTest::addColumn<QDateTime>("lhs");
        QTest::addColumn<QDateTime>("rhs");
        QTest::addColumn<QDateTime>("scheduledDeparture");
        QTest::addColumn<QDateTime>("later");

        // Both sides may be the same instant, but the zoned form is kept because a local time does
        // not say where it applies.
        QTest::newRow("local and zone") << local(10, 0) << berlin(10, 0) << berlin(10, 0) << berlin(10, 0);
        // In this row and the next both sides are UTC, so neither has better zone information. The
        // scheduled departure then takes rhs, be it later or earlier, while the other three fields
        // take the later time.
        QTest::newRow("earlier utc lhs") << utc(10, 0) << utc(10, 5) << utc(10, 5) << utc(10, 5);
        QTest::newRow("later utc lhs") << utc(10, 5) << utc(10, 0) << utc(10, 0) << utc(10, 5);
        QTest::newRow("invalid rhs") << utc(10, 5) << QDateTime() << utc(10, 5) << utc(10, 5);
        QTest::newRow("invalid lhs") << QDateTime() << local(10, 0) << local(10, 0) << local(10, 0);
        // The later value is neither of the inputs: 10:05 is taken from lhs and put into the zone
        // known from rhs. The scheduled departure goes to the zoned 10:03 although it is the
        // earlier one.
        QTest::newRow("later local, zoned rhs") << local(10, 5) << berlin(10, 3) << berlin(10, 3) << berlin(10, 5);
    }

    // The scheduled departure takes the better zone information, the other three times the later value.
    void testMergeTimes()
    {
        QFETCH(QDateTime, lhs);
        QFETCH(QDateTime, rhs);
        QFETCH(QDateTime, scheduledDeparture);
        QFETCH(QDateTime, later);

        // One pair of times goes into all four fields, so a single merge shows both rules side by
        // side.
        JourneySection l;
        l.setScheduledDepartureTime(lhs);
        l.setExpectedDepartureTime(lhs);
        l.setScheduledArrivalTime(lhs);
        l.setExpectedArrivalTime(lhs);
        JourneySection r;
        r.setScheduledDepartureTime(rhs);
        r.setExpectedDepartureTime(rhs);
        r.setScheduledArrivalTime(rhs);
        r.setExpectedArrivalTime(rhs);

        const auto m = JourneySection::merge(l, r);
        // Comparing descriptions is necessary because a plain QDateTime comparison would accept a
        // local result where a zoned one is wanted.
        QCOMPARE(describe(m.scheduledDepartureTime()), describe(scheduledDeparture));
        QCOMPARE(describe(m.expectedDepartureTime()), describe(later));
        QCOMPARE(describe(m.scheduledArrivalTime()), describe(later));
        QCOMPARE(describe(m.expectedArrivalTime()), describe(later));
    }

    // A known platform beats an empty one in both columns. Beyond that, the scheduled platform
    // does not depend on argument order: the longer text wins, then the one that sorts first, so
    // "4" beats "5". An expected platform stays with lhs unless that is empty.
    void testMergePlatforms_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        QTest::addColumn<QString>("scheduled");
        QTest::addColumn<QString>("expected");

        QTest::newRow("lhs empty") << QString() << u"4"_s << u"4"_s << u"4"_s;
        QTest::newRow("rhs empty") << u"4"_s << QString() << u"4"_s << u"4"_s;
        QTest::newRow("longer wins, expected keeps lhs") << u"4"_s << u"4a"_s << u"4a"_s << u"4"_s;
        QTest::newRow("longer lhs") << u"12b"_s << u"12"_s << u"12b"_s << u"12b"_s;
        QTest::newRow("same length, first in order") << u"5"_s << u"4"_s << u"4"_s << u"5"_s;
    }

    void testMergePlatforms()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(QString, scheduled);
        QFETCH(QString, expected);

        JourneySection l;
        l.setScheduledDeparturePlatform(lhs);
        l.setExpectedDeparturePlatform(lhs);
        l.setScheduledArrivalPlatform(lhs);
        l.setExpectedArrivalPlatform(lhs);
        JourneySection r;
        r.setScheduledDeparturePlatform(rhs);
        r.setExpectedDeparturePlatform(rhs);
        r.setScheduledArrivalPlatform(rhs);
        r.setExpectedArrivalPlatform(rhs);

        const auto m = JourneySection::merge(l, r);
        QCOMPARE(m.scheduledDeparturePlatform(), scheduled);
        QCOMPARE(m.scheduledArrivalPlatform(), scheduled);
        QCOMPARE(m.expectedDeparturePlatform(), expected);
        QCOMPARE(m.expectedArrivalPlatform(), expected);
    }

    void testMergeFields()
    {
        // The two sides differ in many fields so that the result shows which side each came from.
        // In the choices below lhs supplies what kind of section it is, and the fuller or worse
        // information wins elsewhere.
        auto l = ride();
        l.setFrom(place(u"Alexanderplatz"_s)); // no coordinate: the merge takes rhs's
        l.setIndividualTransport(IndividualTransport(IndividualTransport::Bike, IndividualTransport::Park));
        l.setNotes({u"first"_s});
        l.setCo2Emission(-1);
        l.setLoadInformation(loads({{"2", Load::Low}}));
        RentalVehicle lv;
        lv.setType(RentalVehicle::Bicycle);
        l.setRentalVehicle(lv);
        l.setPath(pathWithSections(1));
        Platform lp;
        lp.setName(u"1"_s);
        l.setDeparturePlatformLayout(lp);

        auto r = ride();
        r.setMode(JourneySection::Walking);
        r.setIndividualTransport(IndividualTransport(IndividualTransport::Car, IndividualTransport::None));
        r.setRoute(route(u"S5"_s, u"Spandau"_s));
        // The route is changed through a copy and set again, since changing the copy alone would
        // not reach the section. Only rhs has a route name, so the merged name must come from
        // there.
        auto rr = r.route();
        rr.setName(u"Ring route"_s);
        r.setRoute(rr);
        r.setTo(place(u"Berlin Hauptbahnhof"_s, HbfLat, HbfLon));
        r.setDisruptionEffect(Disruption::NoService);
        r.setNotes({u"first, extended"_s, u"second"_s});
        r.setCo2Emission(120);
        r.setLoadInformation(loads({{"2", Load::High}}));
        RentalVehicle rv;
        rv.setType(RentalVehicle::Pedelec);
        RentalVehicleNetwork network;
        network.setName(u"Bikes"_s);
        rv.setNetwork(network);
        r.setRentalVehicle(rv);
        r.setPath(pathWithSections(3));
        Platform rp;
        rp.setName(u"2"_s);
        std::vector<PlatformSection> sections(1);
        sections[0].setName(u"A"_s);
        rp.setSections(std::move(sections));
        r.setDeparturePlatformLayout(rp);
        Vehicle rvLayout;
        rvLayout.setName(u"IC 2"_s);
        r.setArrivalVehicleLayout(rvLayout);

        const auto m = JourneySection::merge(l, r);
        // lhs's own kind of section
        QCOMPARE(m.mode(), JourneySection::PublicTransport);
        QCOMPARE(m.individualTransport(), IndividualTransport(IndividualTransport::Bike, IndividualTransport::Park));
        // endpoints and route combined
        QVERIFY(m.from().hasCoordinate());
        QCOMPARE(m.to().name(), u"Berlin Hauptbahnhof"_s);
        QCOMPARE(m.route().name(), u"Ring route"_s);
        QCOMPARE(m.disruptionEffect(), Disruption::NoService);
        // The second text contains "first" and replaces it, as with addNote(), so a plain joined
        // list of three notes would be wrong.
        QCOMPARE(m.notes(), (QStringList {u"first, extended"_s, u"second"_s}));
        // Unknown on one side gives way to the stored 120 of the other. The same value is expected
        // at the end with the arguments swapped.
        QCOMPARE(m.co2Emission(), 120);
        QCOMPARE(m.loadInformation().size(), 1u);
        // Both sides have an entry for class "2". They become one entry with the higher load, not
        // two entries for the same class.
        QCOMPARE(m.loadInformation()[0].load(), Load::High);
        QCOMPARE(m.rentalVehicle().type(), RentalVehicle::Pedelec);
        QCOMPARE(m.rentalVehicle().network().name(), u"Bikes"_s);
        QCOMPARE(m.path().sectionCount(), 3);
        QCOMPARE(m.departurePlatformLayout().name(), u"2"_s); // the one with sections
        QCOMPARE(m.arrivalVehicleLayout().name(), u"IC 2"_s);

        // the path is taken whole, never combined; a tie keeps lhs's
        QCOMPARE(JourneySection::merge(r, l).path().sectionCount(), 3);
        auto tie = r;
        tie.setPath(pathWithSections(1));
        QCOMPARE(JourneySection::merge(l, tie).path().sections()[0].description(), u"0"_s);
        QCOMPARE(JourneySection::merge(r, l).co2Emission(), 120);
    }

    void testMergeDistance()
    {
        // lhs derives its length from coordinates, rhs has a stored one; the larger derived value is stored
        JourneySection l;
        l.setMode(JourneySection::Walking);
        l.setFrom(place(u"A"_s, AlexLat, AlexLon));
        l.setTo(place(u"B"_s, HbfLat, HbfLon));
        // Nothing is stored in l, so this number is the straight line between the two coordinates.
        const int straight = l.distance();
        QVERIFY(straight > 2000);

        JourneySection r;
        r.setMode(JourneySection::Walking);
        r.setDistance(1000);

        // 1000 m stored in r is less than the line derived from l, so the merge has to compare
        // what distance() returns and not the stored fields, where l has nothing.
        auto m = JourneySection::merge(r, l);
        QCOMPARE(m.distance(), straight);
        m.setFrom(place(u"A"_s)); // drop the coordinate: the stored value remains
        QCOMPARE(m.distance(), straight);

        // Five metres more than the line makes the stored side the larger one, and with swapped
        // arguments it must win again.
        r.setDistance(straight + 5);
        QCOMPARE(JourneySection::merge(l, r).distance(), straight + 5);
    }

    void testMergeIntermediateStops_data()
    {
        QTest::addColumn<int>("lhsCount");
        QTest::addColumn<int>("rhsCount");
        QTest::addColumn<bool>("merged");

        // Stops are merged in pairs by position, which makes sense only for lists of equal length.
        // With different counts the list of lhs is kept whole, even when it is empty as in the
        // last row.
        QTest::newRow("3 and 3") << 3 << 3 << true;
        QTest::newRow("3 and 4") << 3 << 4 << false;
        QTest::newRow("4 and 3") << 4 << 3 << false;
        QTest::newRow("0 and 2") << 0 << 2 << false;
    }

    void testMergeIntermediateStops()
    {
        QFETCH(int, lhsCount);
        QFETCH(int, rhsCount);
        QFETCH(bool, merged);

        // The flag adds an expected departure one minute after the scheduled one. It is set for
        // rhs alone, so finding an expected time in the result proves that the pairs were merged.
        const auto makeStops = [](int count, bool expected) {
            std::vector<Stopover> stops;
            for (int i = 0; i < count; ++i) {
                auto s = stop(place(QString::number(i)), utc(10, i));
                if (expected) {
                    s.setExpectedDepartureTime(utc(10, i + 1));
                }
                s.setRoute(route(u"S5"_s, u"Spandau"_s));
                stops.push_back(s);
            }
            return stops;
        };

        auto l = ride();
        l.setIntermediateStops(makeStops(lhsCount, false));
        auto r = ride();
        auto rr = r.route();
        // The stops of both sides are made with an unnamed route. A merged stop can therefore have
        // this name only if it took over the merged route of the section.
        rr.setName(u"Ring route"_s);
        r.setRoute(rr);
        r.setIntermediateStops(makeStops(rhsCount, true));

        const auto m = JourneySection::merge(l, r);
        QCOMPARE(int(m.intermediateStops().size()), lhsCount);
        for (const auto &s : m.intermediateStops()) {
            QCOMPARE(s.hasExpectedDepartureTime(), merged);
            QCOMPARE(s.route().name(), merged ? u"Ring route"_s : QString());
        }
    }

    void testJsonMinimal_data()
    {
        QTest::addColumn<JourneySection>("section");
        QTest::addColumn<QByteArray>("json");

        // A section with nothing worth keeping is written as an empty object. Mode, distance and
        // disruption alone do not count, but once another field does they are written along with
        // it.
        QTest::newRow("default") << JourneySection() << QByteArray("{}");

        JourneySection walk;
        walk.setMode(JourneySection::Walking);
        walk.setDistance(300);
        walk.setDisruptionEffect(Disruption::NoService);
        QTest::newRow("walking with distance") << walk << QByteArray("{}");

        auto walkFrom = walk;
        // One place is enough to make the section worth writing, and the distance and disruption
        // that were left out in the row before now appear.
        walkFrom.setFrom(place(u"A"_s));
        QTest::newRow("walking with from")
            << walkFrom
            << QByteArray(R"({"disruptionEffect":"NoService","distance":300,"from":{"name":"A","type":"Stop"},)"
                          R"("mode":"Walking"})");

        auto walkCo2 = walk;
        walkCo2.setCo2Emission(0);
        QTest::newRow("stored co2 is worth writing")
            << walkCo2
            << QByteArray(R"({"co2Emission":0,"disruptionEffect":"NoService","distance":300,"mode":"Walking"})");

        JourneySection waiting;
        // The waiting place follows from the neighbouring sections, so the endpoints are neither
        // written nor a reason to write the object.
        waiting.setMode(JourneySection::Waiting);
        waiting.setFrom(place(u"A"_s, AlexLat, AlexLon));
        waiting.setTo(place(u"A"_s, AlexLat, AlexLon));
        waiting.setDistance(50);
        QTest::newRow("waiting without endpoints") << waiting << QByteArray("{}");
        // A time is a reason to write the section. The endpoints still do not appear, and distance
        // is 0 in spite of the stored 50, because the derived value is written.
        waiting.setScheduledDepartureTime(utc(10, 0));
        QTest::newRow("waiting") << waiting
                                 << QByteArray(R"({"disruptionEffect":"NormalService","distance":0,"mode":"Waiting",)"
                                               R"("scheduledDepartureTime":"2024-01-15T10:00:00Z"})");

        // route, stops and load belong to public-transport rides only
        auto walkRoute = walk;
        walkRoute.setRoute(route(u"S5"_s, u"Spandau"_s));
        walkRoute.setIntermediateStops({stop(place(u"B"_s))});
        walkRoute.setLoadInformation(loads({{"2", Load::High}}));
        // Individual transport is written for sections of that mode alone, so on a walk it is left
        // out and gives no reason to write the object.
        walkRoute.setIndividualTransport(IndividualTransport(IndividualTransport::Car, IndividualTransport::Park));
        QTest::newRow("walking with route, stops, load") << walkRoute << QByteArray("{}");

        JourneySection emptyPlatform;
        emptyPlatform.setScheduledDeparturePlatform(u""_s);
        QTest::newRow("empty platform") << emptyPlatform << QByteArray("{}");

        JourneySection individualSection;
        // This mode is worth writing by itself, because the means of transport says something even
        // at its default of walking without a qualifier.
        individualSection.setMode(JourneySection::IndividualTransport);
        QTest::newRow("individual transport")
            << individualSection
            << QByteArray(R"({"disruptionEffect":"NormalService","distance":0,)"
                          R"("individualTransport":{"mode":"Walk","qualifier":"None"},"mode":"IndividualTransport"})");

        JourneySection rented;
        rented.setMode(JourneySection::Walking);
        RentalVehicle vehicle;
        vehicle.setType(RentalVehicle::Bicycle);
        rented.setRentalVehicle(vehicle);
        QTest::newRow("rental vehicle whatever the mode")
            << rented
            << QByteArray(R"({"disruptionEffect":"NormalService","distance":0,"mode":"Walking",)"
                          R"("rentalVehicle":{"type":"Bicycle"}})");
    }

    void testJsonMinimal()
    {
        QFETCH(JourneySection, section);
        QFETCH(QByteArray, json);
        QCOMPARE(compact(JourneySection::toJson(section)), json);
    }

    void testJsonRoundTrip()
    {
        auto s = ride();
        // One time in a named zone among UTC times: the zone has to come through the JSON as a
        // zone, not just as an offset of +01:00.
        s.setExpectedDepartureTime(berlin(11, 2));
        s.setExpectedArrivalTime(utc(10, 17));
        s.setScheduledDeparturePlatform(u"1"_s);
        s.setExpectedDeparturePlatform(u"2"_s);
        s.setScheduledArrivalPlatform(u"11"_s);
        s.setExpectedArrivalPlatform(u"12"_s);
        s.setDisruptionEffect(Disruption::NoService);
        s.setNotes({u"note 1"_s, u"note 2"_s});
        s.setIntermediateStops({stop(place(u"Friedrichstraße"_s, 52.5202f, 13.3869f), utc(10, 5))});
        s.setCo2Emission(42);
        s.setLoadInformation(loads({{"1", Load::Low}, {"2", Load::High}}));
        RentalVehicle vehicle;
        vehicle.setType(RentalVehicle::Car);
        s.setRentalVehicle(vehicle);
        s.setPath(pathAlong(QPolygonF({{AlexLon, AlexLat}, {HbfLon, HbfLat}})));
        Vehicle layout;
        layout.setName(u"ICE 9"_s);
        s.setDepartureVehicleLayout(layout);
        s.setArrivalVehicleLayout(layout);
        Platform platform;
        platform.setName(u"1"_s);
        platform.setLength(400);
        s.setDeparturePlatformLayout(platform);
        s.setArrivalPlatformLayout(platform);
        s.applyMetaData(false); // as reading does, so both forms carry the same line data

        const auto obj = JourneySection::toJson(s);
        // The section above has a value for each of these, so a missing key means the writer
        // dropped it. The load is stored as "load", which differs from the property name
        // loadInformation.
        for (const char *key : {"mode",
                                "scheduledDepartureTime",
                                "expectedDepartureTime",
                                "scheduledArrivalTime",
                                "expectedArrivalTime",
                                "distance",
                                "scheduledDeparturePlatform",
                                "expectedDeparturePlatform",
                                "scheduledArrivalPlatform",
                                "expectedArrivalPlatform",
                                "disruptionEffect",
                                "notes",
                                "co2Emission",
                                "from",
                                "to",
                                "route",
                                "intermediateStops",
                                "load",
                                "rentalVehicle",
                                "path",
                                "departureVehicleLayout",
                                "departurePlatformLayout",
                                "arrivalVehicleLayout",
                                "arrivalPlatformLayout"}) {
            QVERIFY2(obj.contains(QLatin1String(key)), key);
        }
        // Left out because this is a public-transport ride; features and the icon name are
        // read-only properties and no part of the schema.
        QVERIFY(!obj.contains("individualTransport"_L1));
        QVERIFY(!obj.contains("features"_L1));
        QVERIFY(!obj.contains("iconName"_L1));
        QCOMPARE(obj.value("distance"_L1).toInt(), s.distance());

        const auto read = JourneySection::fromJson(obj);
        // Writing the result again and comparing whole objects covers the fields that have no
        // check of their own below.
        QCOMPARE(JourneySection::toJson(read), obj);
        QCOMPARE(describe(read.expectedDepartureTime()), describe(berlin(11, 2)));
        QCOMPARE(read.intermediateStops().size(), 1u);
        QCOMPARE(read.loadInformation().size(), 2u);
        QCOMPARE(read.arrivalPlatformLayout().length(), 400);
        QVERIFY(JourneySection::isSame(read, s));
    }

    // "distance" carries the derived length, which is stored when read back.
    void testJsonDistanceIsStored()
    {
        JourneySection s;
        s.setMode(JourneySection::Walking);
        s.setFrom(place(u"A"_s, AlexLat, AlexLon));
        s.setTo(place(u"B"_s, HbfLat, HbfLon));
        const int written = s.distance();
        QVERIFY(written > 0);

        auto read = JourneySection::fromJson(JourneySection::toJson(s));
        // Removing the coordinates takes away the means to derive a length, so the number that
        // remains can only be the one stored on reading.
        read.setFrom(place(u"A"_s));
        read.setTo(place(u"B"_s));
        QCOMPARE(read.distance(), written);
    }

    void testJsonReadingOddInput()
    {
        // unknown mode key, wrong types, unknown keys
        const auto odd = JourneySection::fromJson(QJsonObject {{"mode"_L1, "Teleport"_L1},
                                                               {"distance"_L1, "far"_L1},
                                                               {"from"_L1, 5},
                                                               {"intermediateStops"_L1, "none"_L1},
                                                               {"iconName"_L1, "x"_L1},
                                                               {"unknown"_L1, true}});
        // An unknown key gives -1, the "not found" value of QMetaEnum, and not Invalid. As a bit
        // pattern -1 matches any flag, so code testing modes as flags has to expect this.
        QCOMPARE(int(odd.mode()), -1);
        QCOMPARE(odd.iconName(), u"question"_s);
        // Values of the wrong type fall back to a default and do not stop the reading: the text
        // "far" counts as no distance, and the stops that are no array become an empty list.
        QCOMPARE(odd.distance(), 0);
        QVERIFY(odd.from().isEmpty());
        QVERIFY(odd.intermediateStops().empty());
        QCOMPARE(odd.co2Emission(), -1);

        const auto empty = JourneySection::fromJson(QJsonObject());
        // An absent mode keeps the default, unlike an unknown one. The fallback is what an empty
        // object written for a default section relies on.
        QCOMPARE(empty.mode(), JourneySection::Invalid);
        QCOMPARE(empty.disruptionEffect(), Disruption::NormalService);

        // nested values are read whatever the mode
        const auto walking = JourneySection::fromJson(QJsonObject {
            {"mode"_L1, "Walking"_L1},
            {"route"_L1, QJsonObject {{"direction"_L1, "Spandau"_L1}}},
            {"individualTransport"_L1, QJsonObject {{"mode"_L1, "Bike"_L1}}},
        });
        // The writer leaves both out for a walk, but the reader does not filter by mode, so input
        // from elsewhere keeps what it contains.
        QCOMPARE(walking.route().direction(), u"Spandau"_s);
        QCOMPARE(walking.individualTransport().mode(), IndividualTransport::Bike);
    }

    void testJsonLists()
    {
        JourneySection walk;
        walk.setMode(JourneySection::Walking);
        walk.setFrom(place(u"A"_s));
        const std::vector<JourneySection> sections = {ride(), JourneySection(), walk};

        const auto array = JourneySection::toJson(sections);
        QCOMPARE(array.size(), 3);
        // The empty section keeps its place as an empty object. Skipping it would shift the
        // sections after it and break any use of the position.
        QCOMPARE(array.at(1).toObject(), QJsonObject());
        QCOMPARE(array.at(2).toObject().value("mode"_L1).toString(), u"Walking"_s);

        auto withJunk = array;
        // A number is no object and is read as an empty one, so it becomes a default section and
        // is not skipped: four elements in, four sections out.
        withJunk.append(42);
        const auto read = JourneySection::fromJson(withJunk);
        QCOMPARE(read.size(), 4u);
        QCOMPARE(read[0].mode(), JourneySection::PublicTransport);
        QCOMPARE(read[1].mode(), JourneySection::Invalid);
        QCOMPARE(read[2].from().name(), u"A"_s);
        QCOMPARE(read[3].mode(), JourneySection::Invalid);
        QVERIFY(JourneySection::fromJson(QJsonArray()).empty());
    }

    void testSharing()
    {
        auto s = ride();
        // The copy is made before the changes, and each setter has to give s its own data first or
        // the changes would show up here too.
        const auto copy = s;
        s.setScheduledDeparturePlatform(u"9"_s);
        s.setDistance(77);
        s.setCo2Emission(5);
        QVERIFY(copy.scheduledDeparturePlatform().isEmpty());
        // 11 g/km is the rapid-transit factor that applies to the default line mode of route().
        // The distance is read from the copy, so the check also covers that the 5 stored in s did
        // not reach it.
        QCOMPARE(copy.co2Emission(), int(11LL * copy.distance() / 1000)); // still the estimate
        QCOMPARE(s.co2Emission(), 5);

        // through the property system as QML writes it
        QVariant v = QVariant::fromValue(s);
        QCOMPARE(v.value<JourneySection>().scheduledDeparturePlatform(), u"9"_s);
        JourneySection written;
        QVERIFY(JourneySection::staticMetaObject.property(JourneySection::staticMetaObject.indexOfProperty("distance"))
                    .writeOnGadget(&written, 123));
        // No endpoints and no path are set, so the written number is returned as it is and not
        // replaced by a longer derived one.
        QCOMPARE(written.distance(), 123);
    }
};

VELMORA_TEST_MAIN(JourneySectionTest)

#include "tst_journeysection.moc"
