/*
 * Pins rental vehicles, their networks and their stations: meta-object tables, icon names, counts
 * per vehicle type, copying, merging and JSON. Many checks go through toJson and compact, so one
 * string shows the stored values at once, while parse feeds in handwritten JSON. The vehicle types
 * are single bits that combine into flags, but a count or an icon belongs to one type, so several
 * cases pass combinations on purpose. For counts and ranges -1 means unknown and is kept apart
 * from a known 0.
 */
#include "testmain.h"

#include <rentalvehicle.h>
#include <rentalvehiclenetwork.h>
#include <rentalvehiclestation.h>

#include <QFile>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QUrl>

using namespace Velmora;

using RV = RentalVehicle;

// QJsonObject sorts its keys, so expected strings must list them alphabetically:
// availabilitiesByType, availableVehicles, capacitiesByType, capacity, network. The order of the
// setter calls makes no difference.
static QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

// Text that does not parse, or that holds something other than an object at the top, gives an
// empty object. A slip in a test's JSON therefore shows up as default values and not as a parse
// error.
static QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Left out, types is the empty set of flags, which appears in JSON as "Unknown". An empty name
// makes the network invalid, whatever its types are.
static RentalVehicleNetwork makeNetwork(const QString &name, RV::VehicleTypes types = {})
{
    RentalVehicleNetwork n;
    n.setName(name);
    n.setVehicleTypes(types);
    return n;
}

// Unknown is listed too because counts can be stored under it like under the other types; see the
// row "unknown type slot". A new vehicle type has to be added here or the loops will not cover it.
static constexpr RV::VehicleType allTypes[] = {RV::Unknown,       RV::Bicycle, RV::Pedelec, RV::ElectricKickScooter,
                                               RV::ElectricMoped, RV::Car};

class RentalVehicleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The values have to stay separate bits so that types can be combined, and the key names are
    // what the JSON contains, so renaming one changes the format.
    void testEnumKeys()
    {
        const auto &mo = RV::staticMetaObject;
        const QStringList expected {QStringLiteral("Unknown:0"),       QStringLiteral("Bicycle:1"),
                                    QStringLiteral("Pedelec:2"),       QStringLiteral("ElectricKickScooter:4"),
                                    QStringLiteral("ElectricMoped:8"), QStringLiteral("Car:16")};
        // The enum and its flags type are registered under separate names and must offer the same
        // keys; only the plural one is marked as flags.
        for (const char *name : {"VehicleType", "VehicleTypes"}) {
            const int idx = mo.indexOfEnumerator(name);
            // A name that is not registered gives -1, which must be caught before it is used as an
            // index.
            QVERIFY2(idx >= 0, name);
            const auto me = mo.enumerator(idx);
            QCOMPARE(me.isFlag(), qstrcmp(name, "VehicleTypes") == 0);
            QStringList actual;
            for (int i = 0; i < me.keyCount(); ++i) {
                actual.push_back(QString::fromLatin1(me.key(i)) + QLatin1Char(':') + QString::number(me.value(i)));
            }
            QCOMPARE(actual, expected);
        }
    }

    // The JSON schema and the QML surface are the property tables: names, order and flags.
    void testProperties_data()
    {
        // An entry holds the property name, then w if it is writable, then s if it is stored, with
        // a dash for no. For example, "isValid - -" is a derived value that can only be read.
        QTest::addColumn<const QMetaObject *>("mo");
        QTest::addColumn<QStringList>("properties");
        // The icon name cannot be written but still counts as stored, which is the default for a
        // property. It is absent from the JSON all the same, as the rows of testVehicleJson show.
        QTest::newRow("RentalVehicle") << &RV::staticMetaObject
                                       << QStringList {QStringLiteral("type w s"), QStringLiteral("network w s"),
                                                       QStringLiteral("remainingRange w s"),
                                                       QStringLiteral("vehicleTypeIconName - s")};
        QTest::newRow("RentalVehicleNetwork")
            << &RentalVehicleNetwork::staticMetaObject
            << QStringList {QStringLiteral("name w s"), QStringLiteral("vehicleTypes w s"),
                            QStringLiteral("isValid - -")};
        // The counts per type have no property of their own; toJson writes them separately as
        // capacitiesByType and availabilitiesByType. The last three entries are derived from other
        // values, so they are neither writable nor stored.
        QTest::newRow("RentalVehicleStation") << &RentalVehicleStation::staticMetaObject
                                              << QStringList {QStringLiteral("availableVehicles w s"),
                                                              QStringLiteral("capacity w s"),
                                                              QStringLiteral("network w s"),
                                                              QStringLiteral("isValid - -"),
                                                              QStringLiteral("supportedVehicleTypes - -"),
                                                              QStringLiteral("availableVehicleTypes - -")};
    }

    void testProperties()
    {
        QFETCH(const QMetaObject *, mo);
        QFETCH(QStringList, properties);
        QStringList actual;
        for (int i = 0; i < mo->propertyCount(); ++i) {
            const auto p = mo->property(i);
            actual.push_back(QString::fromLatin1(p.name()) +
                             (p.isWritable() ? QLatin1String(" w") : QLatin1String(" -")) +
                             (p.isStored() ? QLatin1String(" s") : QLatin1String(" -")));
        }
        QCOMPARE(actual, properties);
    }

    void testFlagPropertiesResolve()
    {
        // flags declared in RentalVehicle must still be recognised as flags on the other types
        const auto &nmo = RentalVehicleNetwork::staticMetaObject;
        QVERIFY(nmo.property(nmo.indexOfProperty("vehicleTypes")).isFlagType());
        const auto &smo = RentalVehicleStation::staticMetaObject;
        QVERIFY(smo.property(smo.indexOfProperty("supportedVehicleTypes")).isFlagType());
        // indexOfMethod compares signatures as text, so the parameter type must be registered with
        // its full namespace. A shortened name in the declaration would give -1 here.
        QVERIFY(smo.indexOfMethod("capacity(Velmora::RentalVehicle::VehicleType)") >= 0);
        QVERIFY(smo.indexOfMethod("availableVehicles(Velmora::RentalVehicle::VehicleType)") >= 0);
        QVERIFY(RV::staticMetaObject.indexOfMethod("vehicleTypeIconName(Velmora::RentalVehicle::VehicleType)") >= 0);
    }

    void testVehicleTypeIconName_data()
    {
        // The type travels as an int so that a combination of flags fits in the same column as the
        // single types.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("icon");
        const QString prefix = QStringLiteral("qrc:///org.zanthe.velmora/assets/images/");
        QTest::newRow("unknown") << int(RV::Unknown) << QStringLiteral("question");
        QTest::newRow("bicycle") << int(RV::Bicycle) << prefix + QLatin1String("bike.svg");
        QTest::newRow("pedelec") << int(RV::Pedelec) << prefix + QLatin1String("bike.svg");
        QTest::newRow("kick scooter") << int(RV::ElectricKickScooter) << prefix + QLatin1String("scooter.svg");
        QTest::newRow("moped") << int(RV::ElectricMoped) << prefix + QLatin1String("motorcycle.svg");
        QTest::newRow("car") << int(RV::Car) << prefix + QLatin1String("car.svg");
        // Bicycle and Car together are 1 | 16 = 17, which equals none of the single types, so the
        // icon is the same as for Unknown.
        QTest::newRow("combination") << int(RV::Bicycle | RV::Car) << QStringLiteral("question");
    }

    void testVehicleTypeIconName()
    {
        QFETCH(int, type);
        QFETCH(QString, icon);
        // The same name has to come out of all three ways in: the static function, the member
        // function and the property.
        QCOMPARE(RV::vehicleTypeIconName(static_cast<RV::VehicleType>(type)), icon);
        RV v;
        v.setType(static_cast<RV::VehicleType>(type));
        QCOMPARE(v.vehicleTypeIconName(), icon);
        const auto &mo = RV::staticMetaObject;
        QCOMPARE(mo.property(mo.indexOfProperty("vehicleTypeIconName")).readOnGadget(&v).toString(), icon);
        // "question" is a bare name and not a qrc address, so there is no resource file to look
        // for.
        if (icon != QLatin1String("question")) {
            QVERIFY2(QFile::exists(QLatin1Char(':') + QUrl(icon).path()), qPrintable(icon));
        }
    }

    // walk.svg is not among the icons that the vehicle types use in the test above, so this is the
    // one place here that checks for it.
    void testIconFilesExist_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *name : {"walk.svg", "bike.svg", "car.svg", "scooter.svg", "motorcycle.svg"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void testIconFilesExist()
    {
        QFETCH(QString, file);
        QVERIFY(QFile::exists(QLatin1String(":/org.zanthe.velmora/assets/images/") + file));
    }

    void testNetwork()
    {
        RentalVehicleNetwork n;
        QVERIFY(!n.isValid());
        QCOMPARE(n.vehicleTypes(), RV::VehicleTypes());
        // An empty set of flags is written as Unknown, the key with the value 0. The types are
        // written even when nothing is set, the name only when it is not empty.
        QCOMPARE(compact(RentalVehicleNetwork::toJson(n)), QByteArray(R"({"vehicleTypes":"Unknown"})"));

        n = makeNetwork(QStringLiteral("nextbike"), RV::Bicycle | RV::Pedelec);
        QVERIFY(n.isValid());
        const auto obj = RentalVehicleNetwork::toJson(n);
        // Combined types are joined with a bar, here in the order of the enum.
        QCOMPARE(compact(obj), QByteArray(R"({"name":"nextbike","vehicleTypes":"Bicycle|Pedelec"})"));
        const auto back = RentalVehicleNetwork::fromJson(obj);
        QCOMPARE(back.name(), n.name());
        QCOMPARE(back.vehicleTypes(), n.vehicleTypes());

        // Identity rests on the name alone: the second network has no vehicle types and still
        // matches. The name is compared with its case, and two unnamed networks count as the same.
        QVERIFY(RentalVehicleNetwork::isSame(n, makeNetwork(QStringLiteral("nextbike"))));
        QVERIFY(!RentalVehicleNetwork::isSame(n, makeNetwork(QStringLiteral("NextBike"))));
        QVERIFY(RentalVehicleNetwork::isSame(RentalVehicleNetwork(), RentalVehicleNetwork()));
    }

    void testStationValidity_data()
    {
        QTest::addColumn<RentalVehicleStation>("station");
        QTest::addColumn<bool>("valid");
        // One station serves all rows. A row stores its own copy, so changing or resetting s
        // afterwards leaves the earlier rows as they were.
        RentalVehicleStation s;
        QTest::newRow("default") << s << false;
        s.setNetwork(makeNetwork(QStringLiteral("N")));
        QTest::newRow("named network") << s << true;
        s = {};
        // A count of 0 is known information and makes the station valid; only -1 counts as
        // missing.
        s.setCapacity(0);
        QTest::newRow("capacity 0") << s << true;
        s = {};
        s.setAvailableVehicles(0);
        QTest::newRow("available 0") << s << true;
        s = {};
        // Counts per type are not enough for validity. It takes a known total or a network with a
        // name.
        s.setCapacity(RV::Bicycle, 4);
        QTest::newRow("per-type only") << s << false;
    }

    void testStationValidity()
    {
        QFETCH(RentalVehicleStation, station);
        QFETCH(bool, valid);
        QCOMPARE(station.isValid(), valid);
    }

    void testStationPerType()
    {
        RentalVehicleStation s;
        QCOMPARE(s.capacity(), -1);
        QCOMPARE(s.availableVehicles(), -1);
        s.setCapacity(RV::Car, 5);
        // After one type is set, the others must still read -1. Slots created along the way and
        // filled with 0 would claim that the station is known to have no room for them.
        for (auto type : allTypes) {
            QCOMPARE(s.capacity(type), type == RV::Car ? 5 : -1);
            QCOMPARE(s.availableVehicles(type), -1);
        }
        QCOMPARE(s.supportedVehicleTypes(), RV::VehicleTypes(RV::Car));
        QCOMPARE(s.availableVehicleTypes(), RV::VehicleTypes());
        QCOMPARE(s.capacity(), -1); // the total is separate

        // 0 available is a known count, so the kick scooter joins the available types even though
        // none can be rented right now.
        s.setAvailableVehicles(RV::ElectricKickScooter, 0);
        QCOMPARE(s.availableVehicleTypes(), RV::VehicleTypes(RV::ElectricKickScooter));
        // A type counts as supported if its capacity or its availability is known. Car comes from
        // the capacity set above and the kick scooter from its availability, whose own capacity is
        // still unknown.
        QCOMPARE(s.supportedVehicleTypes(), RV::Car | RV::ElectricKickScooter);
        QCOMPARE(s.availableVehicles(RV::ElectricKickScooter), 0);

        // values that are no single type read as unknown
        QCOMPARE(s.capacity(static_cast<RV::VehicleType>(3)), -1);
        // 32 is the bit after Car, 3 joins Bicycle and Pedelec, and -1 has all bits set. None of
        // them may be used to pick a slot, since 32 and -1 would point outside the known types.
        QCOMPARE(s.capacity(static_cast<RV::VehicleType>(32)), -1);
        QCOMPARE(s.capacity(static_cast<RV::VehicleType>(-1)), -1);
    }

    // A count for a combination is ignored and not spread over its members: writing 9 for Bicycle
    // and Car leaves Bicycle at 2 and Car unknown. The same holds for availability.
    void testStationSetCombination()
    {
        RentalVehicleStation s;
        s.setCapacity(RV::Bicycle, 2);
        // Taking the whole JSON as a snapshot also reveals side effects in fields that are not
        // checked one by one, such as an availability map that a rejected call had created.
        const auto before = compact(RentalVehicleStation::toJson(s));
        s.setCapacity(static_cast<RV::VehicleType>(int(RV::Bicycle | RV::Car)), 9);
        s.setAvailableVehicles(static_cast<RV::VehicleType>(int(RV::Pedelec | RV::Car)), 9);
        QCOMPARE(compact(RentalVehicleStation::toJson(s)), before);
        QCOMPARE(s.capacity(RV::Bicycle), 2);
        QCOMPARE(s.capacity(RV::Car), -1);
        QCOMPARE(s.supportedVehicleTypes(), RV::VehicleTypes(RV::Bicycle));
    }

    // If the copy uses the same data as a, it must detach before it is changed. The first write
    // replaces a count that a has, the second adds one where a has none, and neither may appear in
    // a.
    void testStationCopyOnWrite()
    {
        RentalVehicleStation a;
        a.setCapacity(RV::Bicycle, 3);
        RentalVehicleStation b = a;
        b.setCapacity(RV::Bicycle, 7);
        b.setAvailableVehicles(RV::Pedelec, 1);
        QCOMPARE(a.capacity(RV::Bicycle), 3);
        QCOMPARE(a.availableVehicles(RV::Pedelec), -1);
        QCOMPARE(b.capacity(RV::Bicycle), 7);
        QCOMPARE(b.availableVehicles(RV::Pedelec), 1);
    }

    // The two totals are written even when they are -1. The maps per type appear only when they
    // hold a known count, and the network only when it is valid.
    void testStationJson_data()
    {
        QTest::addColumn<RentalVehicleStation>("station");
        QTest::addColumn<QByteArray>("json");
        RentalVehicleStation s;
        QTest::newRow("default") << s << QByteArray(R"({"availableVehicles":-1,"capacity":-1})");
        s.setAvailableVehicles(RV::Bicycle, 3);
        QTest::newRow("availability only")
            << s << QByteArray(R"({"availabilitiesByType":{"Bicycle":3},"availableVehicles":-1,"capacity":-1})");
        s = {};
        // Unknown has a slot of its own, and a known 0 in it is written like any other count.
        s.setCapacity(RV::Unknown, 0);
        QTest::newRow("unknown type slot")
            << s << QByteArray(R"({"availableVehicles":-1,"capacitiesByType":{"Unknown":0},"capacity":-1})");
        s = {};
        s.setCapacity(12);
        s.setAvailableVehicles(4);
        s.setNetwork(makeNetwork(QStringLiteral("Call a Bike"), RV::Bicycle));
        s.setCapacity(RV::Bicycle, 10);
        s.setCapacity(RV::Pedelec, 2);
        s.setAvailableVehicles(RV::Bicycle, 3);
        s.setAvailableVehicles(RV::Pedelec, 1);
        QTest::newRow("full") << s
                              << QByteArray(
                                     R"({"availabilitiesByType":{"Bicycle":3,"Pedelec":1},"availableVehicles":4,)"
                                     R"("capacitiesByType":{"Bicycle":10,"Pedelec":2},"capacity":12,)"
                                     R"("network":{"name":"Call a Bike","vehicleTypes":"Bicycle"}})");
        s = {};
        // Without a name the network is invalid and is left out as a whole, so its vehicle type
        // Car is lost as well.
        s.setNetwork(makeNetwork(QString(), RV::Car));
        QTest::newRow("unnamed network left out") << s << QByteArray(R"({"availableVehicles":-1,"capacity":-1})");
    }

    void testStationJson()
    {
        QFETCH(RentalVehicleStation, station);
        QFETCH(QByteArray, json);
        const auto obj = RentalVehicleStation::toJson(station);
        QCOMPARE(compact(obj), json);
        const auto back = RentalVehicleStation::fromJson(obj);
        // An unnamed network is not written, so it cannot come back as it was. What has to match
        // is the text after a second pass, together with the totals and the counts per type below.
        QCOMPARE(compact(RentalVehicleStation::toJson(back)), json);
        QCOMPARE(back.capacity(), station.capacity());
        QCOMPARE(back.availableVehicles(), station.availableVehicles());
        for (auto type : allTypes) {
            QCOMPARE(back.capacity(type), station.capacity(type));
            QCOMPARE(back.availableVehicles(type), station.availableVehicles(type));
        }
    }

    void testStationFromJson()
    {
        // Usable entries stand beside a key that is no vehicle type, a text where a number belongs
        // and an empty map. A bad entry is passed over by itself: the Car next to it is still read
        // as 5.
        const auto s = RentalVehicleStation::fromJson(parse(
            R"({"capacity":8,"capacitiesByType":{"Car":5,"Bogus":1,"Pedelec":"x"},"availabilitiesByType":{},)"
            R"("network":{"name":"N","vehicleTypes":"Car|Bicycle"},"isValid":false,"supportedVehicleTypes":"Car"})"));
        QCOMPARE(s.capacity(), 8);
        QCOMPARE(s.availableVehicles(), -1);
        QCOMPARE(s.capacity(RV::Car), 5);
        QCOMPARE(s.capacity(RV::Pedelec), -1); // not a number: unknown, not zero docks
        QCOMPARE(s.capacity(RV::Bicycle), -1);
        // If the unreadable Pedelec entry had been stored as 0, Pedelec would appear here, because
        // a known 0 counts as supported.
        QCOMPARE(s.supportedVehicleTypes(), RV::VehicleTypes(RV::Car));
        QCOMPARE(s.availableVehicleTypes(), RV::VehicleTypes());
        QCOMPARE(s.network().name(), QLatin1String("N"));
        // The order of the keys in the text does not matter; Car|Bicycle gives the same flags as
        // Bicycle|Car.
        QCOMPARE(s.network().vehicleTypes(), RV::Car | RV::Bicycle);

        const auto empty = RentalVehicleStation::fromJson(QJsonObject());
        QVERIFY(!empty.isValid());
        QCOMPARE(empty.capacity(), -1);
        QVERIFY(!empty.network().isValid());
    }

    // Stations are compared by network name. The first pair differs in vehicle types and capacity
    // and still matches, while a change from N to n is enough to tell them apart.
    void testStationIsSame()
    {
        RentalVehicleStation a;
        RentalVehicleStation b;
        a.setNetwork(makeNetwork(QStringLiteral("N")));
        b.setNetwork(makeNetwork(QStringLiteral("N"), RV::Car));
        b.setCapacity(20);
        QVERIFY(RentalVehicleStation::isSame(a, b));
        b.setNetwork(makeNetwork(QStringLiteral("n")));
        QVERIFY(!RentalVehicleStation::isSame(a, b));
    }

    void testStationMerge_data()
    {
        QTest::addColumn<RentalVehicleStation>("lhs");
        QTest::addColumn<RentalVehicleStation>("rhs");
        QTest::addColumn<QByteArray>("json");

        RentalVehicleStation a;
        RentalVehicleStation b;
        a.setCapacity(10);
        b.setCapacity(-1);
        // The larger total wins. Since unknown is -1, a known value beats it from either side: 10
        // and -1 give 10 in both orders.
        QTest::newRow("capacity 10 and -1") << a << b << QByteArray(R"({"availableVehicles":-1,"capacity":10})");
        QTest::newRow("capacity -1 and 10") << b << a << QByteArray(R"({"availableVehicles":-1,"capacity":10})");

        a = {};
        b = {};
        a.setAvailableVehicles(2);
        b.setAvailableVehicles(5);
        b.setNetwork(makeNetwork(QStringLiteral("B")));
        QTest::newRow("network from rhs, larger availability")
            << a << b
            << QByteArray(R"({"availableVehicles":5,"capacity":-1,"network":{"name":"B","vehicleTypes":"Unknown"}})");
        // Each field is merged on its own, so the network can come from lhs while the availability
        // of 5 still comes from rhs. a and b keep their counts of 2 and 5 from the row before.
        a.setNetwork(makeNetwork(QStringLiteral("A")));
        QTest::newRow("lhs network kept")
            << a << b
            << QByteArray(R"({"availableVehicles":5,"capacity":-1,"network":{"name":"A","vehicleTypes":"Unknown"}})");

        a = {};
        b = {};
        a.setCapacity(RV::Bicycle, 4);
        b.setCapacity(RV::Bicycle, 9);
        b.setCapacity(RV::Car, 1);
        b.setAvailableVehicles(RV::Car, 1);
        // A list per type is taken whole from one side, not merged entry by entry. lhs has
        // capacities, so Bicycle stays at 4 and not 9, and the Car of rhs is not added. Its
        // availabilities are empty, so those of rhs are used.
        QTest::newRow("per-type lists of lhs kept, rhs's fill an empty one")
            << a << b
            << QByteArray(
                   R"({"availabilitiesByType":{"Car":1},"availableVehicles":-1,"capacitiesByType":{"Bicycle":4},"capacity":-1})");
        QTest::newRow("per-type from rhs when lhs has none")
            << RentalVehicleStation() << b
            << QByteArray(
                   R"({"availabilitiesByType":{"Car":1},"availableVehicles":-1,"capacitiesByType":{"Bicycle":9,"Car":1},"capacity":-1})");
    }

    void testStationMerge()
    {
        QFETCH(RentalVehicleStation, lhs);
        QFETCH(RentalVehicleStation, rhs);
        QFETCH(QByteArray, json);
        // The merge result may start as a copy of lhs. Writing to it without detaching would
        // change the argument too, which this snapshot would show.
        const auto lhsBefore = compact(RentalVehicleStation::toJson(lhs));
        QCOMPARE(compact(RentalVehicleStation::toJson(RentalVehicleStation::merge(lhs, rhs))), json);
        QCOMPARE(compact(RentalVehicleStation::toJson(lhs)), lhsBefore);
    }

    // The type is written even when Unknown. The range appears only from 0 upwards and the network
    // only when it has a name.
    void testVehicleJson_data()
    {
        QTest::addColumn<RentalVehicle>("vehicle");
        QTest::addColumn<QByteArray>("json");
        RV v;
        QTest::newRow("default") << v << QByteArray(R"({"type":"Unknown"})");
        v.setRemainingRange(0);
        QTest::newRow("range 0") << v << QByteArray(R"({"remainingRange":0,"type":"Unknown"})");
        v.setType(RV::ElectricKickScooter);
        v.setRemainingRange(12500);
        v.setNetwork(makeNetwork(QStringLiteral("Tier"), RV::ElectricKickScooter | RV::ElectricMoped));
        QTest::newRow("full") << v
                              << QByteArray(
                                     R"({"network":{"name":"Tier","vehicleTypes":"ElectricKickScooter|ElectricMoped"},)"
                                     R"("remainingRange":12500,"type":"ElectricKickScooter"})");
        v = {};
        v.setType(RV::Car);
        // A negative range other than -1 also means unknown, so it is left out of the JSON.
        v.setRemainingRange(-5);
        v.setNetwork(makeNetwork(QString(), RV::Car));
        QTest::newRow("negative range, unnamed network") << v << QByteArray(R"({"type":"Car"})");
    }

    void testVehicleJson()
    {
        QFETCH(RentalVehicle, vehicle);
        QFETCH(QByteArray, json);
        const auto obj = RV::toJson(vehicle);
        QCOMPARE(compact(obj), json);
        const auto back = RV::fromJson(obj);
        QCOMPARE(compact(RV::toJson(back)), json);
        QCOMPARE(back.type(), vehicle.type());
        // The exact negative value does not survive the round trip: -5 is not written and comes
        // back as -1. A range of 0 or more comes back unchanged.
        QCOMPARE(back.remainingRange(), vehicle.remainingRange() < 0 ? -1 : vehicle.remainingRange());
        QCOMPARE(back.network().name(), vehicle.network().name());
    }

    void testVehicleFromJson()
    {
        // The icon name follows from the type, so a value for it in the input must not disturb
        // reading the other fields.
        auto v = RV::fromJson(parse(R"({"type":"Pedelec","vehicleTypeIconName":"x"})"));
        QCOMPARE(v.type(), RV::Pedelec);
        QCOMPARE(v.remainingRange(), -1);
        QVERIFY(!v.network().isValid());
        v = RV::fromJson(QJsonObject());
        QCOMPARE(v.type(), RV::Unknown);
        QCOMPARE(v.remainingRange(), -1);
    }

    // A known type beats Unknown from either side, so the first two rows give the same result with
    // their arguments swapped.
    void testVehicleMerge_data()
    {
        QTest::addColumn<RentalVehicle>("lhs");
        QTest::addColumn<RentalVehicle>("rhs");
        QTest::addColumn<QByteArray>("json");
        RV a;
        RV b;
        b.setType(RV::Pedelec);
        QTest::newRow("unknown and pedelec") << a << b << QByteArray(R"({"type":"Pedelec"})");
        QTest::newRow("pedelec and unknown") << b << a << QByteArray(R"({"type":"Pedelec"})");

        a = {};
        b = {};
        a.setType(RV::Car);
        a.setRemainingRange(100);
        b.setType(RV::Bicycle);
        b.setRemainingRange(900);
        b.setNetwork(makeNetwork(QStringLiteral("B")));
        // The range is not merged like the counts of a station: lhs keeps its 100 although rhs has
        // the larger 900. Only the network, which lhs lacks, is taken from rhs.
        QTest::newRow("network from rhs, lhs range kept")
            << a << b
            << QByteArray(R"({"network":{"name":"B","vehicleTypes":"Unknown"},"remainingRange":100,"type":"Car"})");
        a.setNetwork(makeNetwork(QStringLiteral("A")));
        a.setRemainingRange(-1);
        // a and b carry over from the row before. Now that the range of lhs is unknown, the 900 of
        // rhs fills it, while the network A stays.
        QTest::newRow("lhs network kept, unknown range filled")
            << a << b
            << QByteArray(R"({"network":{"name":"A","vehicleTypes":"Unknown"},"remainingRange":900,"type":"Car"})");
    }

    void testVehicleMerge()
    {
        QFETCH(RentalVehicle, lhs);
        QFETCH(RentalVehicle, rhs);
        QFETCH(QByteArray, json);
        QCOMPARE(compact(RV::toJson(RV::merge(lhs, rhs))), json);
    }

    // The values must convert to QVariant without an explicit call and come back with their
    // content. The check of the meta type makes sure that the variant holds the vehicle itself and
    // not something it was converted to.
    void testVariant()
    {
        RV v;
        v.setType(RV::ElectricMoped);
        const QVariant var = v;
        QCOMPARE(var.metaType(), QMetaType::fromType<RentalVehicle>());
        QCOMPARE(var.value<RentalVehicle>().type(), RV::ElectricMoped);
        RentalVehicleStation s;
        s.setCapacity(3);
        const QVariant svar = s;
        QCOMPARE(svar.value<RentalVehicleStation>().capacity(), 3);
    }
};

VELMORA_TEST_MAIN(RentalVehicleTest)

#include "tst_rentalvehicle.moc"
