/*
 * Checks Location from its stored enum keys to merging and JSON. Helpers in the unnamed namespace
 * build locations at a chosen distance or with a chosen payload, so a row can vary one property at
 * a time. The isSame table follows the order of the rules: large distance, types, IFOPT, other
 * identifiers, payloads, names and finally short distance, where a later rule counts only if the
 * earlier ones left the matter open. Expected JSON is written out as text because it is a storage
 * format, and several checks look at JSON to tell a stored value from a computed one.
 */
#include "testmain.h"

#include <location.h>

#include <QJsonDocument>
#include <QMetaEnum>
#include <QMetaProperty>

#include <cmath>
#include <limits>

using namespace Velmora;

namespace {
// Stands for a coordinate that is not set. NaN is unequal to everything including itself, which is
// why the tests ask std::isnan instead of comparing.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Length of one degree of latitude on a sphere of radius 6371000 m: the radius times pi/180, about
// 111194.93 m. This is also the expected value of the one-degree row in testDistance_data. If
// Location::distance used another radius, the rows placed close to a limit would shift.
constexpr double metresPerDegree = 12742000.0 / 2.0 * 0.017453292519943295;

// Plain aggregate, so that identifiers can be written as nested braces in the tables.
struct Id
{
    QString type;
    QString value;
};

// Without lat and lon the location has no coordinate, which takes distance out of a comparison and
// leaves names and identifiers to decide. An Id with a null value still creates an entry, and some
// rows rely on that.
Location makeLocation(Location::Type type, const QString &name, float lat = NaN, float lon = NaN,
                      std::initializer_list<Id> ids = {})
{
    Location loc;
    loc.setType(type);
    loc.setName(name);
    loc.setCoordinate(lat, lon);
    for (const auto &id : ids) {
        loc.setIdentifier(id.type, id.value);
    }
    return loc;
}

// A point @p metres north of (0, 10); near the equator a float latitude resolves far below a millimetre.
Location northOfOrigin(Location::Type type, const QString &name, double metres, std::initializer_list<Id> ids = {})
{
    // Moves along a meridian, so the distance does not depend on the cosine of the latitude. For
    // example, 25 m becomes about 0.000225 degrees.
    return makeLocation(type, name, float(metres / metresPerDegree), 10.0f, ids);
}

QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

RentalVehicleNetwork network(const QString &name)
{
    RentalVehicleNetwork n;
    n.setName(name);
    return n;
}

Location stationLocation(const QString &name, const QString &networkName)
{
    // Stations share one position, so two of them with the same name differ in nothing but their
    // network. A null network name is how the tests write a station without a network.
    auto loc = makeLocation(Location::RentedVehicleStation, name, 0.0f, 10.0f);
    RentalVehicleStation station;
    station.setNetwork(network(networkName));
    loc.setRentalVehicleStation(station);
    return loc;
}

Location equipmentLocation(const QString &name, Equipment::Type type)
{
    auto loc = makeLocation(Location::Equipment, name, 0.0f, 10.0f);
    Equipment e;
    e.setType(type);
    // The type given to makeLocation and the payload are set separately and do not follow from
    // each other; both are needed for a complete equipment location.
    loc.setData(e);
    return loc;
}
} // namespace

class LocationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Keys and values are stored in files; they must never change.
    void testTypeEnum()
    {
        const auto &mo = Location::staticMetaObject;
        const auto type = mo.enumerator(mo.indexOfEnumerator("Type"));
        const auto types = mo.enumerator(mo.indexOfEnumerator("Types"));
        // Type is the plain enum and Types the flag set over it. Both are registered with the meta
        // object and have to list the same keys, but they differ in isFlag().
        QVERIFY(type.isValid());
        QVERIFY(!type.isFlag());
        QVERIFY(types.isValid());
        QVERIFY(types.isFlag());
        // Apart from Place the values are single bits, so that types can be combined. Place is 0
        // and therefore cannot be seen in a combination.
        const std::vector<std::pair<const char *, int>> expected = {
            {"Place", 0},         {"Stop", 1},      {"RentedVehicleStation", 2},
            {"RentedVehicle", 4}, {"Equipment", 8}, {"CarpoolPickupDropoff", 16}};
        for (const auto &me : {type, types}) {
            QCOMPARE(me.keyCount(), int(expected.size()));
            for (int i = 0; i < me.keyCount(); ++i) {
                // QCOMPARE on two C strings compares the text and not the pointers.
                QCOMPARE(me.key(i), expected[i].first);
                QCOMPARE(me.value(i), expected[i].second);
            }
        }
        // Stop | Equipment is 1 | 8 = 9, which has to be split back into the two names.
        QCOMPARE(types.valueToKeys(Location::Stop | Location::Equipment), QByteArray("Stop|Equipment"));
    }

    void testProperties()
    {
        const auto &mo = Location::staticMetaObject;
        // The position in this list is the property index, so the order of declaration is checked
        // too. The flag is true for properties that are both stored and writable; the false ones
        // are derived from the coordinate or from data.
        const std::vector<std::pair<const char *, bool>> expected = {
            {"type", true},           {"name", true},           {"latitude", true}, {"longitude", true},
            {"streetAddress", true},  {"postalCode", true},     {"locality", true}, {"region", true},
            {"country", true},        {"hasCoordinate", false}, {"data", true},     {"rentalVehicleStation", false},
            {"rentalVehicle", false}, {"equipment", false}};
        QCOMPARE(mo.propertyCount(), int(expected.size()));
        for (int i = 0; i < mo.propertyCount(); ++i) {
            const auto prop = mo.property(i);
            QCOMPARE(prop.name(), expected[i].first);
            QCOMPARE(prop.isStored() && prop.isWritable(), expected[i].second);
        }
        // The meta object uses normalized signatures, in which a const QString & parameter is
        // spelled QString.
        QVERIFY(mo.indexOfMethod("identifier(QString)") >= 0);

        // derived properties read through the gadget
        auto loc = makeLocation(Location::Stop, QStringLiteral("A"), 52.5f, 13.4f);
        // Location is a value type and no QObject, so the property is read through a pointer to
        // the value.
        QCOMPARE(mo.property(mo.indexOfProperty("hasCoordinate")).readOnGadget(&loc).toBool(), true);
        QString id;
        loc.setIdentifier(QStringLiteral("uic"), QStringLiteral("8011160"));
        // invokeOnGadget returns false when the method or its argument types do not fit, so such a
        // failure shows here and not as an empty id below.
        QVERIFY(mo.method(mo.indexOfMethod("identifier(QString)"))
                    .invokeOnGadget(&loc, Q_RETURN_ARG(QString, id), Q_ARG(QString, QStringLiteral("uic"))));
        QCOMPARE(id, QStringLiteral("8011160"));
    }

    void testDefaults()
    {
        Location loc;
        QCOMPARE(loc.type(), Location::Place);
        // Unset texts are null and not merely empty.
        QVERIFY(loc.name().isNull());
        QVERIFY(std::isnan(loc.latitude()));
        QVERIFY(std::isnan(loc.longitude()));
        QVERIFY(!loc.hasCoordinate());
        QVERIFY(loc.isEmpty());
        QVERIFY(!loc.timeZone().isValid());
        QVERIFY(loc.identifiers().isEmpty());
        // Asking for an unknown identifier type gives a null string.
        QVERIFY(loc.identifier(QStringLiteral("uic")).isNull());
        QVERIFY(!loc.data().isValid());
        QVERIFY(loc.streetAddress().isNull());
        QVERIFY(!loc.rentalVehicleStation().isValid());
        // Without a payload the accessors return default objects, so calls can be chained without
        // checking first.
        QVERIFY(!loc.rentalVehicle().network().isValid());
        QCOMPARE(loc.equipment().type(), Equipment::Unknown);
    }

    void testImplicitSharing()
    {
        // The copy is changed in its name, coordinate, identifiers and zone, since a setter that
        // failed to detach would write into the data shared with a.
        auto a = makeLocation(Location::Stop, QStringLiteral("A"), 1.0f, 2.0f,
                              {{QStringLiteral("uic"), QStringLiteral("1")}});
        auto b = a;
        b.setName(QStringLiteral("B"));
        b.setCoordinate(3.0f, 4.0f);
        b.setIdentifier(QStringLiteral("uic"), QStringLiteral("2"));
        b.setTimeZone(QTimeZone("Europe/Berlin"));
        QCOMPARE(a.name(), QStringLiteral("A"));
        QCOMPARE(a.latitude(), 1.0f);
        QCOMPARE(a.identifier(QStringLiteral("uic")), QStringLiteral("1"));
        // The zone is checked through JSON because timeZone() would look one up from a's
        // coordinate and so could not show whether b's zone had leaked into a.
        QVERIFY(!Location::toJson(a).contains(QLatin1String("timezone")));

        const QVariant v = b;
        QCOMPARE(v.value<Location>().name(), QStringLiteral("B"));
    }

    void testHasCoordinate_data()
    {
        QTest::addColumn<float>("lat");
        QTest::addColumn<float>("lon");
        QTest::addColumn<bool>("valid");

        QTest::newRow("berlin") << 52.52f << 13.405f << true;
        // Zero is an ordinary coordinate and must not be taken for "not set".
        QTest::newRow("null island") << 0.0f << 0.0f << true;
        // The limits themselves are valid: 90 and 180 are accepted with either sign, 90.5 and 181
        // are not.
        QTest::newRow("limits") << 90.0f << 180.0f << true;
        QTest::newRow("negative limits") << -90.0f << -180.0f << true;
        QTest::newRow("latitude 91") << 91.0f << 10.0f << false;
        QTest::newRow("latitude -90.5") << -90.5f << 10.0f << false;
        QTest::newRow("longitude 181") << 10.0f << 181.0f << false;
        QTest::newRow("latitude NaN") << NaN << 10.0f << false;
        QTest::newRow("longitude NaN") << 10.0f << NaN << false;
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 0.0f << false;
    }

    void testHasCoordinate()
    {
        QFETCH(float, lat);
        QFETCH(float, lon);
        QFETCH(bool, valid);
        Location loc;
        // Latitude and longitude are set one by one here, while most other tests use
        // setCoordinate.
        loc.setLatitude(lat);
        loc.setLongitude(lon);
        QCOMPARE(loc.hasCoordinate(), valid);
        Location other;
        other.setCoordinate(52.0f, 13.0f);
        // The largest float means "no distance". One location without a usable coordinate is
        // enough to get it, whichever argument it is.
        QCOMPARE(Location::distance(loc, other) == std::numeric_limits<float>::max(), !valid);
        QCOMPARE(Location::distance(other, loc) == std::numeric_limits<float>::max(), !valid);
    }

    void testIsEmpty()
    {
        QVERIFY(Location().isEmpty());

        Location loc;
        // An empty text that is not null still counts as no name.
        loc.setName(QStringLiteral(""));
        QVERIFY(loc.isEmpty());
        loc.setLocality(QStringLiteral("Berlin"));
        loc.setCountry(QStringLiteral("DE"));
        QVERIFY(loc.isEmpty()); // only name, coordinate, identifiers and street address count
        // An out-of-range coordinate counts as none, so the location stays empty although numbers
        // have been set.
        loc.setCoordinate(91.0f, 10.0f);
        QVERIFY(loc.isEmpty());

        auto named = Location();
        named.setName(QStringLiteral("X"));
        QVERIFY(!named.isEmpty());
        auto located = Location();
        // The coordinate 0/0 is valid and so makes the location non-empty.
        located.setCoordinate(0.0f, 0.0f);
        QVERIFY(!located.isEmpty());
        auto address = Location();
        address.setStreetAddress(QStringLiteral("Hauptstraße 1"));
        QVERIFY(!address.isEmpty());

        // an identifier entry counts even when its value is empty, yet hasIdentifier() is false
        auto identified = Location();
        identified.setIdentifier(QStringLiteral("uic"), QStringLiteral(""));
        QVERIFY(!identified.isEmpty());
        QVERIFY(!identified.hasIdentifier(QStringLiteral("uic")));
        QVERIFY(identified.identifiers().contains(QStringLiteral("uic")));
    }

    void testIdentifiers()
    {
        Location loc;
        loc.setIdentifier(QStringLiteral("uic"), QStringLiteral("8011160"));
        loc.setIdentifier(QStringLiteral("ifopt"), QStringLiteral("de:11000:900003201"));
        QVERIFY(loc.hasIdentifier(QStringLiteral("uic")));
        QVERIFY(!loc.hasIdentifier(QStringLiteral("db")));
        QVERIFY(loc.identifier(QStringLiteral("db")).isNull());
        // Setting a type again replaces its value, so the size stays at 2.
        loc.setIdentifier(QStringLiteral("uic"), QStringLiteral("8098160"));
        QCOMPARE(loc.identifier(QStringLiteral("uic")), QStringLiteral("8098160"));
        QCOMPARE(loc.identifiers().size(), 2);
        // A null value does not remove the entry: hasIdentifier() turns false, but the map keeps
        // both keys.
        loc.setIdentifier(QStringLiteral("uic"), QString());
        QVERIFY(!loc.hasIdentifier(QStringLiteral("uic")));
        QCOMPARE(loc.identifiers().size(), 2);
    }

    void testPayloadAccessors()
    {
        Location loc;
        RentalVehicleStation station;
        station.setCapacity(12);
        loc.setRentalVehicleStation(station);
        QCOMPARE(loc.rentalVehicleStation().capacity(), 12);
        // a payload of another type reads as a default value
        QCOMPARE(loc.rentalVehicle().remainingRange(), RentalVehicle().remainingRange());
        QCOMPARE(loc.equipment().type(), Equipment::Unknown);

        // There is room for one payload, so the vehicle replaces the station, and the station
        // accessor goes back to a default value. The location is still a Place throughout, which
        // shows that the accessors go by the type of the data held and not by type().
        RentalVehicle vehicle;
        vehicle.setType(RentalVehicle::Pedelec);
        loc.setData(vehicle);
        QCOMPARE(loc.rentalVehicle().type(), RentalVehicle::Pedelec);
        QVERIFY(!loc.rentalVehicleStation().isValid());

        Equipment equipment;
        equipment.setType(Equipment::Escalator);
        loc.setData(equipment);
        QCOMPARE(loc.equipment().type(), Equipment::Escalator);
    }

    void testDistance_data()
    {
        QTest::addColumn<float>("lat1");
        QTest::addColumn<float>("lon1");
        QTest::addColumn<float>("lat2");
        QTest::addColumn<float>("lon2");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("tolerance");

        // The expected value is 6371000 m times pi/180. Floats of this size are about 0.008 apart,
        // so the tolerance of 0.01 leaves little more than one step of rounding.
        QTest::newRow("one degree on the equator") << 0.0f << 0.0f << 1.0f << 0.0f << 111194.93 << 0.01;
        // The tolerance is zero: identical points must give exactly 0, without a rounding residue
        // or NaN.
        QTest::newRow("same point") << 52.52f << 13.405f << 52.52f << 13.405f << 0.0 << 0.0;
        // published great-circle distances of city centres
        QTest::newRow("Berlin-Paris") << 52.52f << 13.405f << 48.8566f << 2.3522f << 877500.0 << 1500.0;
        QTest::newRow("Berlin-Munich") << 52.5251f << 13.3694f << 48.1402f << 11.5586f << 504200.0 << 1000.0;
        // The city rows have tolerances of a kilometre or more because rounded reference distances
        // are compared with a spherical model.
        QTest::newRow("London-New York") << 51.5074f << -0.1278f << 40.7128f << -74.006f << 5570000.0 << 5000.0;
        QTest::newRow("Tokyo-Sydney") << 35.6762f << 139.6503f << -33.8688f << 151.2093f << 7825000.0 << 8000.0;
        // The longitudes differ by 359 degrees as numbers but are one degree apart on the globe.
        QTest::newRow("across the antimeridian") << 0.0f << 179.5f << 0.0f << -179.5f << 111194.93 << 1.0;
    }

    void testDistance()
    {
        QFETCH(float, lat1);
        QFETCH(float, lon1);
        QFETCH(float, lat2);
        QFETCH(float, lon2);
        QFETCH(double, expected);
        QFETCH(double, tolerance);

        const float d = Location::distance(lat1, lon1, lat2, lon2);
        // Prints the computed distance on failure, since the condition alone would not tell by how
        // much it missed.
        QVERIFY2(std::abs(d - expected) <= tolerance, qPrintable(QString::number(d, 'f', 3)));
        // Swapping the points must not change the result.
        QCOMPARE(Location::distance(lat2, lon2, lat1, lon1), d);
        // The overload for locations has to agree with the one for plain numbers, and the types,
        // here Place and Stop, play no part in it.
        QCOMPARE(Location::distance(makeLocation(Location::Place, {}, lat1, lon1),
                                    makeLocation(Location::Stop, {}, lat2, lon2)),
                 d);
    }

    void testDistanceWithoutCoordinate()
    {
        // The overload for plain numbers lets NaN through, while the one for locations replaces it
        // with the largest float. A "below the limit" test is false for either result.
        QVERIFY(std::isnan(Location::distance(NaN, 0.0f, 1.0f, 1.0f)));
        QVERIFY(std::isnan(Location::distance(0.0f, 0.0f, 1.0f, NaN)));
        const auto berlin = makeLocation(Location::Place, {}, 52.52f, 13.405f);
        // The written-out number is the largest float, which fixes the actual value and not just
        // the constant.
        QCOMPARE(Location::distance(berlin, Location()), 3.4028235e38f);
        QCOMPARE(Location::distance(Location(), Location()), std::numeric_limits<float>::max());
    }

    void testTimeZone()
    {
        // No zone is set, so timeZone() derives it from the coordinate.
        auto berlin = makeLocation(Location::Stop, QStringLiteral("Berlin Hbf"), 52.5251f, 13.3694f);
        QCOMPARE(berlin.timeZone().id(), QByteArray("Europe/Berlin"));
        // the looked-up zone is not stored
        QVERIFY(!Location::toJson(berlin).contains(QLatin1String("timezone")));

        // A stored zone takes precedence over the lookup, even where the coordinate lies in
        // another zone.
        auto stored = berlin;
        stored.setTimeZone(QTimeZone("America/New_York"));
        QCOMPARE(stored.timeZone().id(), QByteArray("America/New_York"));

        auto tokyo = makeLocation(Location::Place, {}, 35.6762f, 139.6503f);
        QCOMPARE(tokyo.timeZone().id(), QByteArray("Asia/Tokyo"));

        // without a usable coordinate there is no zone (and never the system's zone)
        QVERIFY(!Location().timeZone().isValid());
        // A latitude of 91 is out of range and a NaN longitude is not set; neither may reach the
        // lookup as if it were a place.
        QVERIFY(!makeLocation(Location::Place, {}, 91.0f, 10.0f).timeZone().isValid());
        QVERIFY(!makeLocation(Location::Place, {}, 52.0f, NaN).timeZone().isValid());

        // an invalid stored zone falls back to the lookup
        auto invalid = berlin;
        // QTimeZone built from an unknown id is invalid, which has to be treated like no stored
        // zone.
        invalid.setTimeZone(QTimeZone("Nowhere/Nothing"));
        QCOMPARE(invalid.timeZone().id(), QByteArray("Europe/Berlin"));
    }

    void testIsSame_data()
    {
        QTest::addColumn<Location>("lhs");
        QTest::addColumn<Location>("rhs");
        QTest::addColumn<bool>("same");

        const auto uic = QStringLiteral("uic");
        const auto ifopt = QStringLiteral("ifopt");
        const auto db = QStringLiteral("db");
        // The two names have nothing in common, so a pair using both of them cannot be the same by
        // name.
        const auto a = QStringLiteral("Alpha");
        const auto z = QStringLiteral("Omega");
        const auto S = Location::Stop;
        const auto P = Location::Place;

        // rule 1: more than 1000 m apart
        QTest::newRow("1000.5 m, equal names and ids")
            << northOfOrigin(S, a, 0, {{uic, QStringLiteral("1")}})
            << northOfOrigin(S, a, 1000.5, {{uic, QStringLiteral("1")}}) << false;
        // Below 1000 m the distance no longer rules a match out, and the equal uic decides
        // although the names differ.
        QTest::newRow("999 m, equal uic") << northOfOrigin(S, a, 0, {{uic, QStringLiteral("1")}})
                                          << northOfOrigin(S, z, 999, {{uic, QStringLiteral("1")}}) << true;
        // Together with the 1000.5 m row this encloses the limit: half a metre less lets equal
        // names count, half a metre more overrules even equal identifiers.
        QTest::newRow("999.5 m, equal names") << northOfOrigin(S, a, 0) << northOfOrigin(S, a, 999.5) << true;

        // rule 2: types
        QTest::newRow("place and stop by name") << makeLocation(P, a) << makeLocation(S, a) << true;
        // Name and position are equal, so the types alone cause the refusal.
        QTest::newRow("stop and rental station never")
            << makeLocation(S, a, 0, 10) << makeLocation(Location::RentedVehicleStation, a, 0, 10) << false;
        // A place may stand for a stop, but not for a carpool point.
        QTest::newRow("place and carpool")
            << makeLocation(P, a) << makeLocation(Location::CarpoolPickupDropoff, a) << false;

        // rule 3: IFOPT with a stop
        QTest::newRow("ifopt same stop place, names differ")
            << makeLocation(S, a, NaN, NaN, {{ifopt, QStringLiteral("de:08215:1234:1:2")}})
            << makeLocation(S, z, NaN, NaN, {{ifopt, QStringLiteral("de:08215:1234:2:1")}}) << true;
        // The first three parts of an IFOPT identify the stop place. 1234 against 9999 settles the
        // matter as different before the equal uic and the equal names are considered.
        QTest::newRow("ifopt other stop place beats equal names and uic")
            << makeLocation(S, a, NaN, NaN, {{ifopt, QStringLiteral("de:08215:1234")}, {uic, QStringLiteral("1")}})
            << makeLocation(S, a, NaN, NaN, {{ifopt, QStringLiteral("de:08215:9999")}, {uic, QStringLiteral("1")}})
            << false;
        // One stop in the pair is enough to compare by stop place. The trailing parts :1 and :2
        // are ignored and the differing names do not matter.
        QTest::newRow("ifopt place and stop")
            << makeLocation(P, a, NaN, NaN, {{ifopt, QStringLiteral("de:08215:1234:1")}})
            << makeLocation(S, z, NaN, NaN, {{ifopt, QStringLiteral("de:08215:1234:2")}}) << true;
        // The types are checked first, so the equal IFOPT does not help.
        QTest::newRow("place and equipment never reach ifopt")
            << makeLocation(P, a, NaN, NaN, {{ifopt, QStringLiteral("de:08215:1234")}})
            << makeLocation(Location::Equipment, a, NaN, NaN, {{ifopt, QStringLiteral("de:08215:1234")}}) << false;
        // Without a stop the IFOPT is compared in full like other identifiers, so the differing
        // last part is a conflict that outweighs the equal names.
        QTest::newRow("two places compare ifopt as a plain identifier")
            << makeLocation(P, a, NaN, NaN, {{ifopt, QStringLiteral("de:08215:1234:1")}})
            << makeLocation(P, a, NaN, NaN, {{ifopt, QStringLiteral("de:08215:1234:2")}}) << false;
        // A null IFOPT is treated as missing. The decision passes on to the uic, which is equal
        // and makes the pair the same despite different names.
        QTest::newRow("empty ifopt does not decide")
            << makeLocation(S, a, NaN, NaN, {{ifopt, QString()}, {uic, QStringLiteral("1")}})
            << makeLocation(S, z, NaN, NaN, {{ifopt, QStringLiteral("de:08215:1234")}, {uic, QStringLiteral("1")}})
            << true;

        // rule 4: other identifiers
        QTest::newRow("conflicting identifier beats equal names")
            << makeLocation(S, a, 0, 10, {{uic, QStringLiteral("1")}, {db, QStringLiteral("x")}})
            << makeLocation(S, a, 0, 10, {{uic, QStringLiteral("1")}, {db, QStringLiteral("y")}}) << false;
        // An equal identifier is enough at 500 m, far beyond the short-distance limit for stops.
        // It loses only to a conflict in another identifier, as in the row above, where the db
        // values x and y outweigh the equal uic.
        QTest::newRow("equal identifier beats names and distance")
            << northOfOrigin(S, a, 0, {{uic, QStringLiteral("1")}})
            << northOfOrigin(S, z, 500, {{uic, QStringLiteral("1")}}) << true;
        // The value "1" is the same but belongs to different types, so nothing can be compared and
        // the equal names decide.
        QTest::newRow("identifier on one side only")
            << makeLocation(S, a, NaN, NaN, {{uic, QStringLiteral("1")}})
            << makeLocation(S, a, NaN, NaN, {{db, QStringLiteral("1")}}) << true;
        // An empty value says nothing, so this is decided by name as if the identifier were
        // missing.
        QTest::newRow("empty value on one side is no conflict")
            << makeLocation(S, a, NaN, NaN, {{uic, QString()}})
            << makeLocation(S, a, NaN, NaN, {{uic, QStringLiteral("2")}}) << true;
        // Counterpart to the one-side-only row: with no identifier in common, no coordinate and
        // different names, nothing is left to support a match.
        QTest::newRow("no shared identifier, names differ")
            << makeLocation(S, a, NaN, NaN, {{uic, QStringLiteral("1")}})
            << makeLocation(S, z, NaN, NaN, {{db, QStringLiteral("1")}}) << false;

        // rule 5 and 6: payloads
        QTest::newRow("stations of different networks") << stationLocation(a, QStringLiteral("nextbike"))
                                                        << stationLocation(a, QStringLiteral("Call a Bike")) << false;
        QTest::newRow("stations of one network")
            << stationLocation(a, QStringLiteral("nextbike")) << stationLocation(a, QStringLiteral("nextbike")) << true;
        // A missing network does not contradict a known one, so the pair falls through to the
        // equal names.
        QTest::newRow("one station without network")
            << stationLocation(a, QStringLiteral("nextbike")) << stationLocation(a, QString()) << true;
        // Two kinds of equipment at one position are separate things, even when name and position
        // are equal.
        QTest::newRow("elevator and escalator")
            << equipmentLocation(a, Equipment::Elevator) << equipmentLocation(a, Equipment::Escalator) << false;
        QTest::newRow("two elevators") << equipmentLocation(a, Equipment::Elevator)
                                       << equipmentLocation(a, Equipment::Elevator) << true;

        // rule 7 and 8: names, then distance below the smaller limit
        QTest::newRow("names differ, no coordinates") << makeLocation(S, a) << makeLocation(S, z) << false;
        // A single coordinate gives no distance, so the short-distance rule cannot apply.
        QTest::newRow("names differ, one coordinate") << makeLocation(S, a, 0, 10) << makeLocation(S, z) << false;
        // "Hbf" and "Hauptbahnhof" must count as the same word. At 900 m the short-distance rule
        // is out of reach, so the name alone has to carry the match.
        QTest::newRow("equal names, 900 m") << northOfOrigin(S, QStringLiteral("Berlin Hbf"), 0)
                                            << northOfOrigin(S, QStringLiteral("Berlin Hauptbahnhof"), 900) << true;
        // Distance in metres below which two differently named locations of these types are still
        // the same. Small objects such as vehicles need a tighter limit than stops, because
        // several can stand side by side.
        const struct
        {
            Location::Type lhs;
            Location::Type rhs;
            double limit;
        } limits[] = {
            {S, S, 25},
            {S, P, 25},
            {P, P, 25},
            {Location::RentedVehicleStation, Location::RentedVehicleStation, 5},
            {Location::RentedVehicle, Location::RentedVehicle, 3},
            {Location::Equipment, Location::Equipment, 3},
            {Location::CarpoolPickupDropoff, Location::CarpoolPickupDropoff, 10},
        };
        // addRow formats its title in printf style and needs a C string; valueToKey returns one
        // that lives as long as the meta object.
        const auto typeKey = [](Location::Type t) {
            return QMetaEnum::fromType<Location::Type>().valueToKey(t);
        };
        for (const auto &l : limits) {
            // Tests both sides of a limit: for stops 24.9 m must match and 25.1 m must not. A
            // negative offset is inside the limit, so offset < 0 is also the expected result.
            for (const double offset : {-0.1, 0.1}) {
                const double metres = l.limit + offset;
                QTest::addRow("%s/%s %.1f m", typeKey(l.lhs), typeKey(l.rhs), metres)
                    << northOfOrigin(l.lhs, a, 0) << northOfOrigin(l.rhs, z, metres) << (offset < 0);
            }
        }
        QTest::newRow("stops 20 m") << northOfOrigin(S, a, 0) << northOfOrigin(S, z, 20) << true;
        QTest::newRow("stop and place 20 m") << northOfOrigin(S, a, 0) << northOfOrigin(P, z, 20) << true;
        QTest::newRow("rented vehicles 2 m")
            << northOfOrigin(Location::RentedVehicle, a, 0) << northOfOrigin(Location::RentedVehicle, z, 2) << true;
        // Four metres is too far for rented vehicles, although the same gap would be well inside
        // the limit for stops.
        QTest::newRow("rented vehicles 4 m")
            << northOfOrigin(Location::RentedVehicle, a, 0) << northOfOrigin(Location::RentedVehicle, z, 4) << false;
    }

    void testIsSame()
    {
        QFETCH(Location, lhs);
        QFETCH(Location, rhs);
        QFETCH(bool, same);
        QCOMPARE(Location::isSame(lhs, rhs), same);
        // The answer must not depend on the order of the arguments, so a rule that looks at one
        // side only would fail here.
        QCOMPARE(Location::isSame(rhs, lhs), same);
    }

    void testMergeTypeAndCoordinate()
    {
        const auto place = makeLocation(Location::Place, QStringLiteral("A"), 52.0f, 13.0f);
        const auto stop = makeLocation(Location::Stop, QStringLiteral("A"), 52.2f, 13.2f);
        // Both orders must give the same type and position.
        for (const auto &merged : {Location::merge(place, stop), Location::merge(stop, place)}) {
            // The type with the higher enum value is expected: Stop (1) over Place (0), and
            // further down CarpoolPickupDropoff (16) over Equipment (8).
            QCOMPARE(merged.type(), Location::Stop);
            // The position is the mean of the two inputs: (52.0 + 52.2) / 2 = 52.1.
            QCOMPARE(merged.latitude(), 52.1f);
            QCOMPARE(merged.longitude(), 13.1f);
        }
        QCOMPARE(place.type(), Location::Place); // inputs stay unchanged
        QCOMPARE(place.latitude(), 52.0f);

        QCOMPARE(
            Location::merge(makeLocation(Location::Equipment, {}), makeLocation(Location::CarpoolPickupDropoff, {}))
                .type(),
            Location::CarpoolPickupDropoff);
    }

    void testMergeCoordinate_data()
    {
        QTest::addColumn<float>("lhs");
        QTest::addColumn<float>("rhs");
        QTest::addColumn<float>("expected");

        QTest::newRow("mean") << 10.0f << 20.0f << 15.0f;
        // These longitudes are 179 degrees apart, just short of half the globe, so the plain mean
        // (-100 + 79) / 2 = -10.5 holds. The "across, wide" row is 181 degrees apart and lies on
        // the other side of this boundary.
        QTest::newRow("negative mean") << -100.0f << 79.0f << -10.5f;
        // When one side is missing the other is taken as it is, not averaged with anything.
        QTest::newRow("lhs NaN") << NaN << 13.5f << 13.5f;
        QTest::newRow("rhs NaN") << 13.5f << NaN << 13.5f;
        QTest::newRow("both NaN") << NaN << NaN << NaN;
        // longitudes on either side of the 180° meridian meet across it
        QTest::newRow("across, east side") << 170.0f << -178.0f << 176.0f;
        // The plain mean is 4, on the wrong side of the globe. The midpoint across the meridian is
        // 184, which is written as -176.
        QTest::newRow("across, west side") << 178.0f << -170.0f << -176.0f;
        // The shorter way between these two crosses the meridian: the plain mean is -9.5, and
        // adding 180 gives 170.5.
        QTest::newRow("across, wide") << -100.0f << 81.0f << 170.5f;
        // The midpoint is the meridian itself, for which both 180 and -180 are correct; the
        // comparison in testMergeCoordinate allows for that.
        QTest::newRow("across, symmetric") << 179.0f << -179.0f << 180.0f;
    }

    void testMergeCoordinate()
    {
        QFETCH(float, lhs);
        QFETCH(float, rhs);
        QFETCH(float, expected);

        // The row values are used as longitudes, with latitudes fixed at 10 and 20, so the two
        // axes can be checked separately.
        const auto merged = Location::merge(makeLocation(Location::Place, {}, 10.0f, lhs),
                                            makeLocation(Location::Place, {}, 20.0f, rhs));
        QCOMPARE(merged.latitude(), 15.0f); // latitudes always by plain mean
        if (std::isnan(expected)) {
            QVERIFY(std::isnan(merged.longitude()));
        } else {
            // remainder() folds the difference into -180 to 180, so 180 and -180 count as equal.
            // The tolerance covers float rounding.
            QVERIFY2(std::abs(std::remainder(double(merged.longitude()) - expected, 360.0)) < 1e-4,
                     qPrintable(QString::number(merged.longitude())));
            // Needed beside the comparison above, which would also accept 184 for -176.
            QVERIFY(std::abs(merged.longitude()) <= 180.0f);
        }

        // latitude rules, independently of the longitude
        if (std::isnan(lhs) || std::isnan(rhs)) {
            // Reuses the rows with a missing value as latitudes. The other rows are left out
            // because they contain values beyond 90 and expect the wrap-around, which latitudes do
            // not have.
            const auto lat = Location::merge(makeLocation(Location::Place, {}, lhs, 1.0f),
                                             makeLocation(Location::Place, {}, rhs, 2.0f));
            QCOMPARE(std::isnan(lat.latitude()), std::isnan(expected));
            if (!std::isnan(expected)) {
                QCOMPARE(lat.latitude(), expected);
            }
            // The longitudes 1 and 2 still give their mean when a latitude is missing, so the axes
            // are merged independently.
            QCOMPARE(lat.longitude(), 1.5f);
        }
    }

    void testMergeIdentifiers()
    {
        const auto uic = QStringLiteral("uic");
        const auto db = QStringLiteral("db");
        const auto ifopt = QStringLiteral("ifopt");
        const auto ext = QStringLiteral("ext");

        // The entries of the two sides are paired so that each one exercises a different rule: a
        // conflict, an empty value, a type missing on this side and a partly equal IFOPT.
        const auto lhs = makeLocation(
            Location::Stop, {}, NaN, NaN,
            {{uic, QStringLiteral("8011160")}, {ext, QString()}, {ifopt, QStringLiteral("de:11000:900003201:1:50")}});
        const auto rhs = makeLocation(Location::Stop, {}, NaN, NaN,
                                      {{uic, QStringLiteral("8098160")},
                                       {db, QStringLiteral("BLS")},
                                       {ext, QStringLiteral("42")},
                                       {ifopt, QStringLiteral("de:11000:900003201:2:51")}});
        const auto merged = Location::merge(lhs, rhs);
        QCOMPARE(merged.identifier(uic), QStringLiteral("8011160")); // lhs's non-empty value stays
        QCOMPARE(merged.identifier(db), QStringLiteral("BLS")); // types lhs lacks are added
        QCOMPARE(merged.identifier(ext), QStringLiteral("42")); // an empty lhs value is replaced
        // The values agree up to 900003201 and then differ in 1 against 2, so the merged
        // identifier is cut back to the part both share.
        QCOMPARE(merged.identifier(ifopt), QStringLiteral("de:11000:900003201")); // common stop place
        // The union of the types is uic, ext, ifopt and db, with none lost or duplicated.
        QCOMPARE(merged.identifiers().size(), 4);

        // ifopt only on the right
        const auto onlyRhs = Location::merge(Location(), rhs);
        // With nothing to compare against, the IFOPT is taken over in full and is not shortened to
        // the stop place.
        QCOMPARE(onlyRhs.identifier(ifopt), QStringLiteral("de:11000:900003201:2:51"));
        // same quay prefix
        const auto quay = Location::merge(
            makeLocation(Location::Stop, {}, NaN, NaN, {{ifopt, QStringLiteral("de:11000:900003201:1:50")}}),
            makeLocation(Location::Stop, {}, NaN, NaN, {{ifopt, QStringLiteral("de:11000:900003201:1:51")}}));
        // Here the next part, 1, agrees as well and is kept; only the last part, 50 against 51, is
        // dropped.
        QCOMPARE(quay.identifier(ifopt), QStringLiteral("de:11000:900003201:1"));
        // lhs keeps its own when rhs has none
        QCOMPARE(Location::merge(lhs, Location()).identifiers(), lhs.identifiers());
    }

    void testMergeTexts()
    {
        // The longer texts are spread over both sides, so always preferring one argument would
        // fail. Postal code and region are set on one side only and must survive.
        Location lhs;
        lhs.setName(QStringLiteral("Berlin"));
        lhs.setStreetAddress(QStringLiteral("Europaplatz 1"));
        lhs.setPostalCode(QStringLiteral("10557"));
        lhs.setLocality(QStringLiteral("Berlin"));
        lhs.setCountry(QStringLiteral("DE"));
        Location rhs;
        rhs.setName(QStringLiteral("Berlin Hbf"));
        rhs.setStreetAddress(QStringLiteral("Europaplatz"));
        rhs.setLocality(QStringLiteral("Berlin-Moabit"));
        rhs.setRegion(QStringLiteral("Berlin"));
        rhs.setCountry(QStringLiteral("AT"));

        // Texts are chosen by length and, for equal length, by sort order. Neither depends on the
        // argument order, so both directions give the same result.
        for (const auto &merged : {Location::merge(lhs, rhs), Location::merge(rhs, lhs)}) {
            QCOMPARE(merged.name(), QStringLiteral("Berlin Hbf"));
            QCOMPARE(merged.streetAddress(), QStringLiteral("Europaplatz 1"));
            QCOMPARE(merged.postalCode(), QStringLiteral("10557"));
            // Fields are chosen one at a time, so the merged address can combine the street of one
            // side with the locality of the other.
            QCOMPARE(merged.locality(), QStringLiteral("Berlin-Moabit"));
            QCOMPARE(merged.region(), QStringLiteral("Berlin"));
            QCOMPARE(merged.country(), QStringLiteral("AT")); // equal length: the one sorting first
        }
    }

    void testMergeTimeZone()
    {
        // These locations have no coordinate, so timeZone() can return nothing but a stored zone.
        Location berlin;
        berlin.setTimeZone(QTimeZone("Europe/Berlin"));
        Location newYork;
        newYork.setTimeZone(QTimeZone("America/New_York"));
        QCOMPARE(Location::merge(Location(), berlin).timeZone().id(), QByteArray("Europe/Berlin"));
        // When both sides store a zone, the left one is kept; the right one fills in only if the
        // left has none.
        QCOMPARE(Location::merge(newYork, berlin).timeZone().id(), QByteArray("America/New_York"));
        QCOMPARE(Location::merge(berlin, Location()).timeZone().id(), QByteArray("Europe/Berlin"));

        // only stored zones take part: lhs in Berlin without a zone does not take rhs's looked-up one
        auto lhs = makeLocation(Location::Place, {}, 52.52f, 13.405f);
        auto rhs = makeLocation(Location::Place, {}, 40.7128f, -74.006f);
        const auto merged = Location::merge(lhs, rhs);
        // Asked through JSON, because timeZone() on the merged location could return a looked-up
        // zone and hide whether one was stored.
        QVERIFY(!Location::toJson(merged).contains(QLatin1String("timezone")));
        rhs.setTimeZone(QTimeZone("America/New_York"));
        // Once the right side stores a zone it is taken over, even though the coordinate on the
        // left lies in another zone.
        QCOMPARE(Location::merge(lhs, rhs).timeZone().id(), QByteArray("America/New_York"));
    }

    void testMergePayload()
    {
        // equipment
        auto lhs = equipmentLocation(QStringLiteral("A"), Equipment::Elevator);
        auto rhs = equipmentLocation(QStringLiteral("A"), Equipment::Elevator);
        // The accessor is read into a local copy, so a change takes effect only after setData puts
        // it back.
        auto broken = rhs.equipment();
        broken.setDisruptionEffect(Disruption::NoService);
        rhs.setData(broken);
        // The disruption is known on the right side alone and must not be lost because the left
        // side has a payload of its own.
        QCOMPARE(Location::merge(lhs, rhs).equipment().disruptionEffect(), Disruption::NoService);

        // rental vehicle
        auto vehicleLhs = makeLocation(Location::RentedVehicle, QStringLiteral("Bike"));
        // Leaves network and range unset, so the values in the merged vehicle can only come from
        // the other side.
        RentalVehicle v1;
        v1.setType(RentalVehicle::Bicycle);
        vehicleLhs.setData(v1);
        auto vehicleRhs = makeLocation(Location::RentedVehicle, QStringLiteral("Bike"));
        RentalVehicle v2;
        v2.setType(RentalVehicle::Bicycle);
        v2.setNetwork(network(QStringLiteral("nextbike")));
        v2.setRemainingRange(5000);
        vehicleRhs.setData(v2);
        const auto vehicle = Location::merge(vehicleLhs, vehicleRhs).rentalVehicle();
        QCOMPARE(vehicle.network().name(), QStringLiteral("nextbike"));
        QCOMPARE(vehicle.remainingRange(), 5000);

        // rental station
        auto stationLhs = stationLocation(QStringLiteral("S"), QString());
        auto stationRhs = stationLocation(QStringLiteral("S"), QStringLiteral("nextbike"));
        auto s = stationRhs.rentalVehicleStation();
        s.setCapacity(20);
        stationRhs.setRentalVehicleStation(s);
        // The left station has neither network nor capacity, so both are filled in from the right
        // one.
        const auto station = Location::merge(stationLhs, stationRhs).rentalVehicleStation();
        QCOMPARE(station.network().name(), QStringLiteral("nextbike"));
        QCOMPARE(station.capacity(), 20);

        // by the result's type: a stop merged with a station becomes a station with merged payload
        const auto upgraded = Location::merge(makeLocation(Location::Stop, QStringLiteral("S")), stationRhs);
        QCOMPARE(upgraded.type(), Location::RentedVehicleStation);
        QCOMPARE(upgraded.rentalVehicleStation().capacity(), 20);

        // other types keep lhs's data
        auto stopLhs = makeLocation(Location::Stop, QStringLiteral("A"));
        // Uses a plain string as data to show that for a stop the payload is kept as it is,
        // whatever its type.
        stopLhs.setData(QStringLiteral("lhs"));
        auto stopRhs = makeLocation(Location::Stop, QStringLiteral("A"));
        stopRhs.setData(QStringLiteral("rhs"));
        QCOMPARE(Location::merge(stopLhs, stopRhs).data().toString(), QStringLiteral("lhs"));
        // For these types the right side's data is not taken over even when the left has none.
        QVERIFY(!Location::merge(Location(), stopRhs).data().isValid());
    }

    void testJsonMinimal()
    {
        // Unset fields are left out, and so is the default type Place, which makes an unset
        // location an empty object.
        QCOMPARE(compact(Location::toJson(Location())), QByteArray("{}"));
        QCOMPARE(compact(Location::toJson(makeLocation(Location::Place, QStringLiteral("X")))),
                 QByteArray(R"({"name":"X"})"));
        // A type other than Place is written by its enum key, not by its number.
        QCOMPARE(compact(Location::toJson(makeLocation(Location::Stop, QStringLiteral("X")))),
                 QByteArray(R"({"name":"X","type":"Stop"})"));
        QCOMPARE(compact(Location::toJson(makeLocation(Location::CarpoolPickupDropoff, QStringLiteral("X")))),
                 QByteArray(R"({"name":"X","type":"CarpoolPickupDropoff"})"));
    }

    void testJsonStop()
    {
        // The db identifier has a null value on purpose: its entry must be written as an empty
        // string and still be there after reading.
        auto stop = makeLocation(Location::Stop, QStringLiteral("Berlin Hbf"), 52.52f, 13.405f,
                                 {{QStringLiteral("uic"), QStringLiteral("8011160")},
                                  {QStringLiteral("ifopt"), QStringLiteral("de:11000:900003201")},
                                  {QStringLiteral("db"), QString()}});
        stop.setTimeZone(QTimeZone("Europe/Berlin"));
        stop.setStreetAddress(QStringLiteral("Europaplatz 1"));
        stop.setPostalCode(QStringLiteral("10557"));
        stop.setLocality(QStringLiteral("Berlin"));
        stop.setRegion(QStringLiteral("BE"));
        stop.setCountry(QStringLiteral("DE"));
        const auto obj = Location::toJson(stop);
        // The keys come out sorted because QJsonObject stores them that way. Coordinates are
        // floats widened to double, so 52.52 appears as 52.52000045776367.
        QCOMPARE(compact(obj),
                 QByteArray(R"({"country":"DE","identifier":{"db":"","ifopt":"de:11000:900003201","uic":"8011160"},)"
                            R"("latitude":52.52000045776367,"locality":"Berlin","longitude":13.404999732971191,)"
                            R"("name":"Berlin Hbf","postalCode":"10557","region":"BE","streetAddress":"Europaplatz 1",)"
                            R"("timezone":"Europe/Berlin","type":"Stop"})"));

        const auto read = Location::fromJson(obj);
        QCOMPARE(read.type(), Location::Stop);
        QCOMPARE(read.name(), stop.name());
        // Narrowing the long decimal back to float restores the original value, so storing and
        // reading loses no precision.
        QCOMPARE(read.latitude(), 52.52f);
        QCOMPARE(read.longitude(), 13.405f);
        QCOMPARE(read.timeZone().id(), QByteArray("Europe/Berlin"));
        // The null db value comes back from an empty JSON string. QString treats null and empty as
        // equal, so the maps still compare equal.
        QCOMPARE(read.identifiers(), stop.identifiers());
        QCOMPARE(read.streetAddress(), stop.streetAddress());
        QCOMPARE(read.postalCode(), stop.postalCode());
        QCOMPARE(read.locality(), stop.locality());
        QCOMPARE(read.region(), stop.region());
        QCOMPARE(read.country(), stop.country());
        // Writing the location again must give the same object, which covers fields that have no
        // check of their own here.
        QCOMPARE(Location::toJson(read), obj);
    }

    void testJsonPayload_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<QString>("payloadKey");
        QTest::addColumn<QJsonObject>("payload");

        auto station = stationLocation(QStringLiteral("S"), QStringLiteral("nextbike"));
        // The accessor's value is changed in a local copy and put back, and the same copy then
        // supplies the expected JSON.
        auto s = station.rentalVehicleStation();
        s.setCapacity(10);
        s.setAvailableVehicles(RentalVehicle::Bicycle, 3);
        station.setRentalVehicleStation(s);
        QTest::newRow("station") << station << QStringLiteral("rentalVehicleStation")
                                 << RentalVehicleStation::toJson(s);

        auto vehicleLoc = makeLocation(Location::RentedVehicle, QStringLiteral("Scooter"), 48.1f, 11.5f);
        RentalVehicle vehicle;
        vehicle.setType(RentalVehicle::ElectricKickScooter);
        vehicle.setRemainingRange(12000);
        vehicle.setNetwork(network(QStringLiteral("Tier")));
        vehicleLoc.setData(vehicle);
        QTest::newRow("vehicle") << vehicleLoc << QStringLiteral("rentalVehicle") << RentalVehicle::toJson(vehicle);

        auto equipment = equipmentLocation(QStringLiteral("Elevator to platform 1"), Equipment::Elevator);
        auto e = equipment.equipment();
        e.setDisruptionEffect(Disruption::NoService);
        e.setNotes({QStringLiteral("Out of order")});
        equipment.setData(e);
        QTest::newRow("equipment") << equipment << QStringLiteral("equipment") << Velmora::Equipment::toJson(e);

        // a payload that does not match the type is not written
        auto stop = makeLocation(Location::Stop, QStringLiteral("Stop"));
        // The data itself is valid equipment, but the location is a stop. The null key in this row
        // means that no payload key may appear.
        stop.setData(e);
        QTest::newRow("stop with equipment data") << stop << QString() << QJsonObject();
    }

    void testJsonPayload()
    {
        QFETCH(Location, location);
        QFETCH(QString, payloadKey);
        QFETCH(QJsonObject, payload);

        const auto obj = Location::toJson(location);
        // Goes through all candidate keys, so a payload written under a second name is noticed
        // too. A null payloadKey equals none of them.
        for (const auto key : {QLatin1String("rentalVehicleStation"), QLatin1String("rentalVehicle"),
                               QLatin1String("equipment"), QLatin1String("data")}) {
            QCOMPARE(obj.contains(key), key == payloadKey);
        }
        // Nothing was written in this case, so there is no payload to read back and compare.
        if (payloadKey.isEmpty()) {
            return;
        }
        QCOMPARE(obj.value(payloadKey).toObject(), payload);

        const auto read = Location::fromJson(obj);
        QCOMPARE(read.type(), location.type());
        QCOMPARE(Location::toJson(read), obj);
        // Makes sure that the payload comes back as its own C++ type and not as generic JSON data.
        QCOMPARE(read.data().metaType(), location.data().metaType());
    }

    void testJsonRead()
    {
        // the payload key is only read for the matching type
        auto read = Location::fromJson(
            QJsonDocument::fromJson(R"({"name":"X","rentalVehicle":{"type":"Bicycle","remainingRange":100}})")
                .object());
        // The object has no type key and is therefore a Place, so the rentalVehicle entry is
        // ignored although it is well-formed.
        QCOMPARE(read.type(), Location::Place);
        QVERIFY(!read.data().isValid());

        read = Location::fromJson(
            QJsonDocument::fromJson(
                R"({"type":"Equipment","equipment":{"type":"Escalator"},"rentalVehicle":{"type":"Bicycle"}})")
                .object());
        QCOMPARE(read.type(), Location::Equipment);
        // The entry that fits the type is read, and the additional rentalVehicle entry does not
        // replace it.
        QCOMPARE(read.equipment().type(), Equipment::Escalator);

        // identifiers: non-string values become null strings
        read = Location::fromJson(QJsonDocument::fromJson(R"({"identifier":{"uic":8011160,"db":"BLS"}})").object());
        QVERIFY(read.identifiers().contains(QStringLiteral("uic")));
        QVERIFY(read.identifier(QStringLiteral("uic")).isNull());
        QVERIFY(!read.hasIdentifier(QStringLiteral("uic")));
        // One unusable value does not stop the remaining identifiers from being read.
        QCOMPARE(read.identifier(QStringLiteral("db")), QStringLiteral("BLS"));

        // exact key names only
        read = Location::fromJson(
            QJsonDocument::fromJson(R"({"timeZone":"Europe/Berlin","identifiers":{"uic":"1"},"Type":"Stop"})")
                .object());
        // "timeZone", "identifiers" and "Type" differ from the real keys in case or spelling. They
        // are ignored, so the location stays empty.
        QVERIFY(read.isEmpty());
        QCOMPARE(read.type(), Location::Place);
        QVERIFY(!read.timeZone().isValid());

        // an empty or unknown zone stores nothing usable
        read = Location::fromJson(QJsonDocument::fromJson(R"({"timezone":"","name":"X"})").object());
        // The object has no coordinate, so the lookup cannot supply a zone and hide what was read.
        QVERIFY(!read.timeZone().isValid());
        read = Location::fromJson(QJsonDocument::fromJson(R"({"timezone":"Nowhere/Nothing","name":"X"})").object());
        QVERIFY(!read.timeZone().isValid());
    }

    void testJsonList()
    {
        // The last element is a default location. It is written as {} and keeps its place in the
        // list instead of being dropped.
        std::vector<Location> locations = {makeLocation(Location::Place, QStringLiteral("A")),
                                           makeLocation(Location::Stop, QStringLiteral("B"), 1.0f, 2.0f), Location()};
        const auto array = Location::toJson(locations);
        QCOMPARE(QJsonDocument(array).toJson(QJsonDocument::Compact),
                 QByteArray(R"([{"name":"A"},{"latitude":1,"longitude":2,"name":"B","type":"Stop"},{}])"));
        const auto read = Location::fromJson(array);
        // Compared before the loop, because a failure here returns and keeps locations[i] within
        // range.
        QCOMPARE(read.size(), locations.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            // The elements are compared through their JSON form, which covers the fields that get
            // written.
            QCOMPARE(Location::toJson(read[i]), Location::toJson(locations[i]));
        }
        // An empty array is valid input and gives an empty list.
        QVERIFY(Location::fromJson(QJsonArray()).empty());
    }
};

VELMORA_TEST_MAIN(LocationTest)

#include "tst_location.moc"
