/*
 * Checks the location request value type together with the LocationUtil functions that build cache
 * keys and sort results for it. Most checks are table driven: a slot ending in _data fills named
 * columns, and Qt Test then runs the slot of the same name once per row. The helpers at the top
 * build the inputs, so a row states little more than a name, a coordinate or a distance in metres.
 * Hashed cache keys are written as the plain text that goes into the hash and put through a local
 * SHA-1 helper. The slots share no mutable state, so each can be run on its own.
 */
#include "testmain.h"

#include <location.h>
#include <locationrequest.h>
#include <locationutil.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaProperty>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Velmora;

namespace {

// Stands for a missing coordinate, as defaults() confirms for a fresh request. NaN does not
// compare equal to itself, which is why the checks there go through std::isnan().
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// metres per degree of latitude with the library's Earth diameter (12742 km)
constexpr double metresPerDegree = 12742000.0 * 3.14159265358979323846 / 360.0;

// Leaving out lat and lon gives a location without a coordinate, which sends both the cache key
// and the sort order down their name-based path.
Location makeLocation(const QString &name, float lat = NaN, float lon = NaN)
{
    Location loc;
    loc.setName(name);
    loc.setCoordinate(lat, lon);
    return loc;
}

/** A location @p metres north of 52.5/13.4. */
Location northOf(const QString &name, double metres)
{
    // The sum is made in double and narrowed at the end. One degree is about 111195 metres, so 100
    // metres add roughly 0.0009 degrees. Floats near 52.5 are about 0.4 metres apart, so rows that
    // differ by 100 metres or more keep their order.
    return makeLocation(name, float(52.5 + metres / metresPerDegree), 13.4f);
}

// Hashes the UTF-8 bytes and returns lower-case hex. The encoding matters for the rows with ü,
// Greek or Arabic text: hashing UTF-16 or Latin-1 data would give other keys.
QString sha1(const QString &input)
{
    return QString::fromLatin1(QCryptographicHash::hash(input.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

// Needs Q_OBJECT because Qt Test finds the test cases as private slots in the meta-object. As the
// class lives in a .cpp file, the generated moc file has to be included after it.
class LocationRequestTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaults()
    {
        const LocationRequest req;
        QCOMPARE(req.maximumDistance(), 1000);
        QCOMPARE(req.maximumResults(), 10);
        QCOMPARE(req.types(), Location::Stop | Location::RentedVehicleStation);
        // Pins the numeric value as well as the names: renumbering the enum would pass the
        // comparison above but fail here.
        QCOMPARE(static_cast<int>(req.types()), 3);
        QVERIFY(req.backendIds().isEmpty());
        QVERIFY(std::isnan(req.latitude()));
        QVERIFY(std::isnan(req.longitude()));
        QVERIFY(!req.hasCoordinate());
        QVERIFY(!req.isValid());

        // Building a request from a location takes over its name and coordinate, while the limits
        // keep their defaults.
        const LocationRequest fromLocation(makeLocation(QStringLiteral("Zoo"), 52.5f, 13.3f));
        QCOMPARE(fromLocation.name(), QStringLiteral("Zoo"));
        QCOMPARE(fromLocation.latitude(), 52.5f);
        QCOMPARE(fromLocation.maximumResults(), 10);
    }

    void properties()
    {
        // the order and the stored flags are what QML and the JSON form see
        const auto &mo = LocationRequest::staticMetaObject;
        QStringList names;
        QStringList stored;
        // Starting at propertyOffset() leaves out anything inherited, so the lists below cover
        // what the class itself declares.
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
            const auto prop = mo.property(i);
            names.push_back(QString::fromLatin1(prop.name()));
            QVERIFY(prop.isWritable());
            if (prop.isStored()) {
                stored.push_back(QString::fromLatin1(prop.name()));
            }
        }
        QCOMPARE(names,
                 QStringList({QStringLiteral("location"), QStringLiteral("latitude"), QStringLiteral("longitude"),
                              QStringLiteral("name"), QStringLiteral("backends"), QStringLiteral("maximumDistance"),
                              QStringLiteral("maximumResults"), QStringLiteral("types")}));
        // latitude, longitude and name are absent because the stored location already carries
        // them. json() checks the result: neither name nor latitude turns up as a key of its own.
        QCOMPARE(stored,
                 QStringList({QStringLiteral("location"), QStringLiteral("backends"), QStringLiteral("maximumDistance"),
                              QStringLiteral("maximumResults"), QStringLiteral("types")}));
    }

    // Changes a copy through several setters and then reads the original. A setter that wrote into
    // shared data without detaching first would show up in a.
    void implicitSharing()
    {
        LocationRequest a(makeLocation(QStringLiteral("Zoo"), 52.5f, 13.3f));
        a.setBackendIds({QStringLiteral("de_db")});
        LocationRequest b(a);
        // Name and coordinate belong to the location inside the request, so the two copies have to
        // stay apart at that inner level as well as in the request's own fields.
        b.setName(QStringLiteral("Alexanderplatz"));
        b.setCoordinate(48.1f, 11.5f);
        b.setMaximumResults(3);
        b.setBackendIds({});
        QCOMPARE(a.name(), QStringLiteral("Zoo"));
        QCOMPARE(a.location().name(), QStringLiteral("Zoo"));
        QCOMPARE(a.latitude(), 52.5f);
        QCOMPARE(a.maximumResults(), 10);
        QCOMPARE(a.backendIds(), QStringList({QStringLiteral("de_db")}));
        QCOMPARE(b.name(), QStringLiteral("Alexanderplatz"));
        QCOMPARE(b.latitude(), 48.1f);

        // the location handed in is not changed through the request either
        Location loc = makeLocation(QStringLiteral("Zoo"));
        // Sets the two halves of the coordinate one after the other. The request counts as having
        // a coordinate once both are there, and loc still has none.
        LocationRequest c(loc);
        c.setLatitude(1.0f);
        c.setLongitude(2.0f);
        QVERIFY(!loc.hasCoordinate());
        QVERIFY(c.hasCoordinate());

        // QVariant does not convert from arbitrary types by itself, so this line relies on the
        // conversion the request type provides. Reading the value back must keep the name and the
        // backend list.
        const QVariant v = a;
        QCOMPARE(v.value<LocationRequest>().name(), QStringLiteral("Zoo"));
        QCOMPARE(v.value<LocationRequest>().backendIds(), QStringList({QStringLiteral("de_db")}));
    }

    // Shows that name() and isValid() follow different rules. name() falls back to the locality
    // followed by the street address, but isValid() wants a real name or a coordinate. The
    // "address only" row therefore has the name "Berlin Hauptstraße 1" and is still invalid, so a
    // non-empty name() does not prove a valid request.
    void nameAndValidity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("locality");
        QTest::addColumn<bool>("coordinate");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<bool>("valid");

        const QString berlin = QStringLiteral("Berlin");
        const QString street = QStringLiteral("Hauptstraße 1");
        QTest::newRow("name") << QStringLiteral("Zoo") << street << berlin << false << QStringLiteral("Zoo") << true;
        QTest::newRow("address only") << QString() << street << berlin << false
                                      << QStringLiteral("Berlin Hauptstraße 1") << false;
        QTest::newRow("locality only") << QString() << QString() << berlin << false << berlin << false;
        QTest::newRow("street only") << QString() << street << QString() << false << street << false;
        QTest::newRow("coordinate only") << QString() << QString() << QString() << true << QString() << true;
        QTest::newRow("nothing") << QString() << QString() << QString() << false << QString() << false;
    }
    void nameAndValidity()
    {
        QFETCH(QString, name);
        QFETCH(QString, street);
        QFETCH(QString, locality);
        QFETCH(bool, coordinate);

        Location loc;
        loc.setName(name);
        loc.setStreetAddress(street);
        loc.setLocality(locality);
        if (coordinate) {
            loc.setCoordinate(52.5f, 13.4f);
        }
        const LocationRequest req(loc);
        QTEST(req.name(), "expectedName");
        QTEST(req.isValid(), "valid");
    }

    // With a coordinate the key is latitude and longitude, multiplied by 1000000, cut to whole
    // numbers and joined by an x. Without one it is the SHA-1 of the name and address text,
    // reduced to lower-case letters and digits.
    void locationCacheKey_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<QString>("key");

        QTest::newRow("Berlin") << makeLocation({}, 52.52f, 13.405f) << QStringLiteral("52520000x13405000");
        // single-precision products: not what the decimal text suggests
        QTest::newRow("Munich") << makeLocation({}, 48.137154f, 11.576124f) << QStringLiteral("48137152x11576124");
        // Floats of this size are 16 apart, so the product lands on 151209312. The same
        // multiplication in double would give 151209304 and thus a different key, so the precision
        // is part of the key format.
        QTest::newRow("Sydney") << makeLocation({}, -33.8688f, 151.2093f) << QStringLiteral("-33868800x151209312");
        // The products are about 1.9 and -1.9. Truncation gives 1 and -1, where rounding would
        // give 2 and -2 and flooring would turn the second into -2.
        QTest::newRow("truncated toward zero") << makeLocation({}, 0.0000019f, -0.0000019f) << QStringLiteral("1x-1");
        QTest::newRow("name ignored with coordinate")
            << makeLocation(QStringLiteral("Zoo"), 52.52f, 13.405f) << QStringLiteral("52520000x13405000");
        // The ends of the range still count as a coordinate; compare the latitude of 91 further
        // down, which does not.
        QTest::newRow("limits") << makeLocation({}, -90.0f, 180.0f) << QStringLiteral("-90000000x180000000");

        // without a coordinate: hash of the folded letters and digits
        QTest::newRow("name") << makeLocation(QStringLiteral("Bahnhof Süd")) << sha1(QStringLiteral("bahnhofsüd"));
        // Has the same key as the row above: case, space and exclamation mark do not count. The ü
        // is kept and not reduced to u.
        QTest::newRow("name punctuation")
            << makeLocation(QStringLiteral("bahnhof süd!")) << sha1(QStringLiteral("bahnhofsüd"));
        QTest::newRow("out of range is no coordinate")
            << makeLocation(QStringLiteral("Zoo"), 91.0f, 13.0f) << sha1(QStringLiteral("zoo"));
        QTest::newRow("empty") << Location() << sha1(QString());
        // The Arabic digit counts as a digit and stays as it is, without being turned into an
        // ASCII 3. Spaces and brackets are dropped.
        QTest::newRow("digits beyond ASCII")
            << makeLocation(QString::fromUtf8("Gleis ٣ (Nord)")) << sha1(QString::fromUtf8("gleis٣nord"));
        // The Σ at the end of the word becomes σ and not the final form ς, so folding does not
        // depend on where a letter stands in the word.
        QTest::newRow("final sigma") << makeLocation(QString::fromUtf8("ΟΔΟΣ")) << sha1(QString::fromUtf8("οδοσ"));
        // a letter outside the BMP (Deseret) arrives as a surrogate pair and folds as one code point
        QTest::newRow("surrogate pair") << makeLocation(QString::fromUtf8("\xF0\x90\x90\x80-1"))
                                        << sha1(QString::fromUtf8("\xF0\x90\x90\xA8"
                                                                  "1"));

        // Fixes the order in which the fields enter the hash: name, street, postal code, locality,
        // region, country. The run "110557" is the house number 1 followed directly by the postal
        // code 10557.
        Location address;
        address.setName(QStringLiteral("Hbf"));
        address.setStreetAddress(QStringLiteral("Europaplatz 1"));
        address.setPostalCode(QStringLiteral("10557"));
        address.setLocality(QStringLiteral("Berlin"));
        address.setRegion(QStringLiteral("BE"));
        address.setCountry(QStringLiteral("DE"));
        QTest::newRow("address fields in order") << address << sha1(QStringLiteral("hbfeuropaplatz110557berlinbede"));
    }
    void locationCacheKey()
    {
        QFETCH(Location, location);
        QFETCH(QString, key);
        QCOMPARE(LocationUtil::cacheKey(location), key);
    }

    // The text before hashing is the location's cache key, the type names, the maximum distance
    // and the maximum number of results, with nothing between them. In the first row "100010" is
    // therefore 1000 followed by 10.
    void requestCacheKey_data()
    {
        QTest::addColumn<LocationRequest>("request");
        QTest::addColumn<QString>("hashInput");

        const LocationRequest berlin(makeLocation({}, 52.52f, 13.405f));
        QTest::newRow("default") << berlin << QStringLiteral("52520000x13405000Stop|RentedVehicleStation100010");

        auto req = berlin;
        req.setTypes(Location::Place);
        QTest::newRow("no type") << req << QStringLiteral("52520000x13405000Place100010");

        req = berlin;
        // Equipment is named first here but Stop comes first in the expected text: combined flags
        // keep no order, so the names come out in a fixed one. "2503" is 250 followed by 3.
        req.setTypes(Location::Equipment | Location::Stop);
        req.setMaximumDistance(250);
        req.setMaximumResults(3);
        QTest::newRow("limits") << req << QStringLiteral("52520000x13405000Stop|Equipment2503");

        req = berlin;
        // The expected text equals that of the default row, so requests that differ only in their
        // backends share a key. Whoever stores results per backend has to keep the backend id
        // beside the key.
        req.setBackendIds({QStringLiteral("de_db"), QStringLiteral("de_vbb")});
        QTest::newRow("backends do not count")
            << req << QStringLiteral("52520000x13405000Stop|RentedVehicleStation100010");

        // Hashed twice: the location part is already a SHA-1 in hex, and requestCacheKey() hashes
        // it again with the rest appended.
        const LocationRequest byName(makeLocation(QStringLiteral("Bahnhof Süd")));
        QTest::newRow("by name") << byName
                                 << sha1(QStringLiteral("bahnhofsüd")) +
                QStringLiteral("Stop|RentedVehicleStation100010");
    }
    void requestCacheKey()
    {
        QFETCH(LocationRequest, request);
        QFETCH(QString, hashInput);
        const auto key = request.cacheKey();
        QCOMPARE(key, sha1(hashInput));
        // A SHA-1 is 20 bytes long, which makes 40 hex digits.
        QCOMPARE(key.size(), 40);
        QCOMPARE(key, key.toLower());
    }

    void json()
    {
        LocationRequest req(makeLocation(QStringLiteral("Zoo"), 52.5f, 13.3f));
        auto obj = LocationRequest::toJson(req);
        // QJsonObject returns its keys sorted, so this says nothing about the order of insertion.
        // It does show that an empty backend list is left out altogether.
        QCOMPARE(obj.keys(),
                 QStringList({QStringLiteral("location"), QStringLiteral("maximumDistance"),
                              QStringLiteral("maximumResults"), QStringLiteral("types")}));
        QCOMPARE(obj.value(QLatin1String("maximumDistance")).toInt(), 1000);
        QCOMPARE(obj.value(QLatin1String("maximumResults")).toInt(), 10);
        QCOMPARE(obj.value(QLatin1String("types")).toString(), QStringLiteral("Stop|RentedVehicleStation"));
        QCOMPARE(obj.value(QLatin1String("location")).toObject(), Location::toJson(req.location()));

        req.setBackendIds({QStringLiteral("de_db"), QStringLiteral("de_vbb")});
        req.setTypes(Location::Place);
        obj = LocationRequest::toJson(req);
        QCOMPARE(obj.value(QLatin1String("backends")).toArray(),
                 QJsonArray({QStringLiteral("de_db"), QStringLiteral("de_vbb")}));
        QCOMPARE(obj.value(QLatin1String("types")).toString(), QStringLiteral("Place"));
        QVERIFY(!obj.contains(QLatin1String("name")));
        QVERIFY(!obj.contains(QLatin1String("latitude")));
    }

    // lessThan is the expected result for lhs against rhs and greaterThan the one with both
    // swapped. False in both columns means that neither goes first.
    void sortLessThan_data()
    {
        QTest::addColumn<LocationRequest>("request");
        QTest::addColumn<Location>("lhs");
        QTest::addColumn<Location>("rhs");
        QTest::addColumn<bool>("lessThan");
        QTest::addColumn<bool>("greaterThan");

        const LocationRequest near(makeLocation({}, 52.5f, 13.4f));
        // The nearer location is called Z and the farther one A, so an order by name would give
        // the opposite result.
        QTest::newRow("nearer first") << near << northOf(QStringLiteral("Z"), 100) << northOf(QStringLiteral("A"), 200)
                                      << true << false;
        // Equal distances are not decided by name, although A would come before Z.
        QTest::newRow("same distance") << near << northOf(QStringLiteral("Z"), 100) << northOf(QStringLiteral("A"), 100)
                                       << false << false;
        QTest::newRow("without coordinate last")
            << near << northOf(QStringLiteral("Z"), 900) << makeLocation(QStringLiteral("A")) << true << false;
        // Compared without regard to case; by character code the capital B would come before a.
        QTest::newRow("both without coordinate by name")
            << near << makeLocation(QStringLiteral("a")) << makeLocation(QStringLiteral("B")) << true << false;

        const LocationRequest alex(makeLocation(QStringLiteral("Alexanderplatz")));
        QTest::newRow("name match first") << alex << makeLocation(QStringLiteral("Alexanderplatz"))
                                          << makeLocation(QStringLiteral("Zoo")) << true << false;
        const LocationRequest munich(makeLocation(QStringLiteral("München Hbf")));
        // A match is looser here than in the cache key: "ue" counts as ü and "Hauptbahnhof" as
        // "Hbf", whereas the cache key keeps such spellings apart.
        QTest::newRow("name match beats alphabet") << munich << makeLocation(QStringLiteral("Muenchen Hauptbahnhof"))
                                                   << makeLocation(QStringLiteral("Augsburg Hbf")) << true << false;
        QTest::newRow("partial name is no match") << alex << makeLocation(QStringLiteral("Berlin Alexanderplatz"))
                                                  << makeLocation(QStringLiteral("Aachen")) << false << true;
        QTest::newRow("then case-insensitive") << alex << makeLocation(QStringLiteral("Zoo"))
                                               << makeLocation(QStringLiteral("zoologischer Garten")) << true << false;
        QTest::newRow("equal names") << alex << makeLocation(QStringLiteral("zoo"))
                                     << makeLocation(QStringLiteral("Zoo")) << false << false;
        QTest::newRow("request coordinate ignored for names")
            << alex << northOf(QStringLiteral("Zoo"), 5000) << northOf(QStringLiteral("Alexanderplatz"), 10) << false
            << true;

        // The request has no name of its own, so the match uses the one name() builds from
        // locality and street, "Berlin Alexanderplatz".
        Location address;
        address.setLocality(QStringLiteral("Berlin"));
        address.setStreetAddress(QStringLiteral("Alexanderplatz"));
        QTest::newRow("address as name") << LocationRequest(address)
                                         << makeLocation(QStringLiteral("Berlin Alexanderplatz"))
                                         << makeLocation(QStringLiteral("Aachen")) << true << false;
    }
    void sortLessThan()
    {
        QFETCH(LocationRequest, request);
        QFETCH(Location, lhs);
        QFETCH(Location, rhs);
        QTEST(LocationUtil::sortLessThan(request, lhs, rhs), "lessThan");
        QTEST(LocationUtil::sortLessThan(request, rhs, lhs), "greaterThan");
        // A location must never come before itself; standard sorting algorithms require this of a
        // comparison.
        QVERIFY(!LocationUtil::sortLessThan(request, lhs, lhs));
    }

    void sortList_data()
    {
        QTest::addColumn<LocationRequest>("request");
        QTest::addColumn<QStringList>("expected");

        // The two locations without a coordinate follow those with one, ordered by name between
        // themselves.
        QTest::newRow("by distance") << LocationRequest(makeLocation({}, 52.5f, 13.4f))
                                     << QStringList({QStringLiteral("n100"), QStringLiteral("n300"),
                                                     QStringLiteral("n700"), QStringLiteral("Alexanderplatz"),
                                                     QStringLiteral("x")});
        QTest::newRow("by name") << LocationRequest(makeLocation(QStringLiteral("Alexanderplatz")))
                                 << QStringList({QStringLiteral("Alexanderplatz"), QStringLiteral("n100"),
                                                 QStringLiteral("n300"), QStringLiteral("n700"), QStringLiteral("x")});
    }
    void sortList()
    {
        // LocationUtil::sort computes the keys once; it must give the order of sortLessThan
        QFETCH(LocationRequest, request);
        // Starts in an order that fits neither expected list, so a sort that did nothing would
        // fail both rows.
        std::vector<Location> list {northOf(QStringLiteral("n700"), 700), makeLocation(QStringLiteral("x")),
                                    northOf(QStringLiteral("n100"), 100),
                                    makeLocation(QStringLiteral("Alexanderplatz")),
                                    northOf(QStringLiteral("n300"), 300)};
        LocationUtil::sort(request, list);
        QStringList names;
        for (const auto &loc : list) {
            names.push_back(loc.name());
        }
        QTEST(names, "expected");
        // Ties the two functions together: no element may belong before its predecessor according
        // to sortLessThan(), so a change to one of them has to be made in the other too.
        QVERIFY(std::is_sorted(list.begin(), list.end(), [&request](const auto &lhs, const auto &rhs) {
            return LocationUtil::sortLessThan(request, lhs, rhs);
        }));
    }
};

VELMORA_TEST_MAIN(LocationRequestTest)

#include "tst_locationrequest.moc"
