/*
 * Runs the backend's location queries against made-up and recorded feeds on a local HTTP server,
 * and checks which stations and vehicles come back and with what data. A test serves one or two
 * systems through System, registers their records with setServices() and passes a request to
 * query(), which returns the finished reply for inspection. Tests of refused or abandoned queries
 * call the backend directly, because no finished reply is to be expected there. The server, the
 * network manager, the service list and the feed cache are set up afresh around every test
 * function and data row, while the backend object stays the same throughout.
 */
#include "gbfstestsupport.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <gbfsbackend.h>
#include <gbfsfeedcache.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <rentalvehicle.h>

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Velmora;
using namespace Velmora::Test;
using namespace GbfsTest;

namespace {

// Requests start from this point, and generated stations and vehicles are placed north or south of
// it.
constexpr double lat0 = 52.52;
constexpr double lon0 = 13.40;
/** Degrees of latitude per metre, on the sphere the distances are computed on. */
constexpr double degreesPerMetre = 1.0 / 111194.92664455873;

// QRectF takes x, y, width and height, so longitude comes first: this covers 13.2 to 13.6 east and
// 52.4 to 52.7 north, with the request point inside.
const QRectF box(13.2, 52.4, 0.4, 0.3);

// Sets no maximum distance, so the default of LocationRequest applies. testStationsAndVehicles()
// depends on that default lying between 999 and 1001 metres.
LocationRequest request(Location::Types types = Location::RentedVehicleStation | Location::RentedVehicle)
{
    Location loc;
    loc.setCoordinate(lat0, lon0);
    LocationRequest req(loc);
    req.setTypes(types);
    return req;
}

// Shifts only the latitude, so the distance to the request point is simply metresNorth: 999 metres
// add 999 / 111194.93, about 0.00898 degrees. A "name" passed in extra is overwritten.
QJsonObject station(const QString &id, double metresNorth, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("name"), QString(QStringLiteral("Station ") + id));
    return place(QStringLiteral("station_id"), id, lat0 + metresNorth * degreesPerMetre, lon0, extra);
}

// Unlike station(), this adds no name; the name expected in a result then comes from the vehicle
// type or the system.
QJsonObject bike(const QString &id, double metresNorth, QJsonObject extra = {})
{
    return place(QStringLiteral("bike_id"), id, lat0 + metresNorth * degreesPerMetre, lon0, extra);
}

// The type is the system id under which results carry their identifiers. The returned pointer
// leads into the given vector, so it may be used only while that vector exists unchanged; it is
// null when nothing matches, hence the check before each dereference.
const Location *findById(const std::vector<Location> &locations, const QString &type, const QString &id)
{
    const auto it = std::find_if(locations.begin(), locations.end(),
                                 [&](const Location &loc) { return loc.identifier(type) == id; });
    return it == locations.end() ? nullptr : &*it;
}

// "bike" has no name on purpose, so its vehicles must fall back to the system's name, while
// "ebike" supplies its own. The propulsion type tells the two apart, since both have the form
// factor "bicycle".
QJsonObject vehicleTypes()
{
    return feed(QStringLiteral("vehicle_types"),
                QJsonArray {QJsonObject {{QStringLiteral("vehicle_type_id"), QStringLiteral("bike")},
                                         {QStringLiteral("form_factor"), QStringLiteral("bicycle")},
                                         {QStringLiteral("propulsion_type"), QStringLiteral("human")}},
                            QJsonObject {{QStringLiteral("vehicle_type_id"), QStringLiteral("ebike")},
                                         {QStringLiteral("name"), QStringLiteral("E-Bike 2000")},
                                         {QStringLiteral("form_factor"), QStringLiteral("bicycle")},
                                         {QStringLiteral("propulsion_type"), QStringLiteral("electric_assist")}}});
}

// Extra members for the system information. A system served with them is expected to yield an
// attribution, one served without them none.
QJsonObject licensed(const QString &licence)
{
    return {{QStringLiteral("license_id"), licence},
            {QStringLiteral("url"), QStringLiteral("https://bikes.example.test/")}};
}

/** A reply whose pending count the test sets, as the Manager does after its fan-out. */
class TestLocationReply : public LocationReply
{
public:
    // The reply gets no parent, so the unique_ptr made in query() is its sole owner.
    explicit TestLocationReply(const LocationRequest &request)
        : LocationReply(request, nullptr)
    { }
    using LocationReply::setPendingQueryCount;
};

} // namespace

// Data-driven fixture: a slot ending in _data supplies the rows for the slot of the same name, and
// init() and cleanup() enclose each row.
class GbfsBackendTest : public QObject
{
    Q_OBJECT
private:
    // Declared before the network manager, which is given a raw pointer to it; members are
    // destroyed in reverse order, so the server outlives its user.
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<RedirectingNetworkAccessManager> m_nam;
    GBFSBackend m_backend;

    // Replaces the whole list through the reference that services() returns, so records set
    // earlier in the same test are dropped.
    void setServices(std::vector<GBFSService> &&services) { GBFSServiceRepository::services() = std::move(services); }

    /** Runs a query to its end; the reply's error and results are then final. */
    std::unique_ptr<TestLocationReply> query(const LocationRequest &req, bool expectPending = true)
    {
        auto reply = std::make_unique<TestLocationReply>(req);
        // The spy has to exist before the query starts, or a finished() emitted during
        // queryLocation() would be missed.
        QSignalSpy spy(reply.get(), &Reply::finished);
        const bool pending = m_backend.queryLocation(req, reply.get(), m_nam.get());
        // The count can be set only now, as it depends on whether the backend accepted the query:
        // one outstanding answer if it did, otherwise zero.
        reply->setPendingQueryCount(pending ? 1 : 0);
        // A mismatch, like the timeout below, gives a null pointer, so callers must verify the
        // reply before they use it.
        if (pending != expectPending) {
            qWarning() << "queryLocation returned" << pending;
            return {};
        }
        // wait() looks only for a further emission. If finished() has already been recorded,
        // calling it would use up the five seconds and report a failure.
        if (spy.isEmpty() && !spy.wait(5000)) {
            return {};
        }
        return reply;
    }

private Q_SLOTS:
    // Called by Qt Test before each test function and each data row.
    void init()
    {
        // Rows reuse the same URLs with different content. testRemainingRange(), for example,
        // serves another range in the same file each time, and a cached copy would bring back the
        // value of the previous row.
        QDir(GBFSFeedCache::feedRoot()).removeRecursively();
        m_server = std::make_unique<HttpServer>();
        m_nam = std::make_unique<RedirectingNetworkAccessManager>(m_server.get());
        // The service URLs name a made-up host, yet the server created above has to answer them.
        m_nam->setRedirectEverything(true);
    }

    // Also runs after a failed check, since QVERIFY and QCOMPARE merely return from the test
    // function. The network manager goes before the server it points to.
    void cleanup()
    {
        GBFSServiceRepository::services().clear();
        m_nam.reset();
        m_server.reset();
    }

    // Each row spoils one condition and keeps the others valid, so a query that is wrongly
    // accepted points to the one check that let it through.
    void testNotAsked_data()
    {
        QTest::addColumn<Location::Types>("types");
        QTest::addColumn<bool>("withCoordinate");
        QTest::addColumn<QString>("discoveryUrl");
        QTest::addColumn<QRectF>("serviceBox");
        QTest::newRow("stops only") << Location::Types(Location::Stop) << true
                                    << "https://gbfs.example.test/a/gbfs.json" << box;
        QTest::newRow("no coordinate") << Location::Types(Location::RentedVehicle) << false
                                       << "https://gbfs.example.test/a/gbfs.json" << box;
        QTest::newRow("plain http") << Location::Types(Location::RentedVehicle) << true
                                    << "http://gbfs.example.test/a/gbfs.json" << box;
        // This box starts at 13.5 degrees east, while the request lies at 13.40; the latitude
        // would fit.
        QTest::newRow("outside the box") << Location::Types(Location::RentedVehicle) << true
                                         << "https://gbfs.example.test/a/gbfs.json" << QRectF(13.5, 52.4, 0.4, 0.3);
        // The corner of this box is the request point itself, but without width and height it
        // covers no area and must not match.
        QTest::newRow("empty box") << Location::Types(Location::RentedVehicle) << true
                                   << "https://gbfs.example.test/a/gbfs.json" << QRectF(lon0, lat0, 0, 0);
    }
    void testNotAsked()
    {
        QFETCH(Location::Types, types);
        QFETCH(bool, withCoordinate);
        QFETCH(QString, discoveryUrl);
        QFETCH(QRectF, serviceBox);
        GBFSService service;
        service.systemId = QStringLiteral("a");
        service.discoveryUrl = QUrl(discoveryUrl);
        service.boudingBox = serviceBox;
        setServices({service});

        // A location that has only a name replaces the one with lat0 and lon0, so the request
        // keeps its types but loses its position.
        auto req = request(types);
        if (!withCoordinate) {
            Location named;
            named.setName(QStringLiteral("Alexanderplatz"));
            req.setLocation(named);
        }
        // query() is not used here, as it would wait for a reply to finish; a refused query has to
        // show in the return value alone.
        LocationReply reply(req, nullptr);
        QVERIFY(!m_backend.queryLocation(req, &reply, m_nam.get()));
        // Runs the event loop briefly, so that a request started in spite of the refusal would
        // reach the server before its list is checked.
        QTest::qWait(20);
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(m_backend.capabilities(), int(AbstractBackend::SecureTransport));
    }

    // Puts the lower corner of the box exactly on the request point, which must count as inside.
    // As a float, 13.40 becomes about 13.3999996, so an edge at the double value would lie just
    // east of the request and exclude it.
    void testBoxEdgeMatches()
    {
        const System system(*m_server, QStringLiteral("edge"));
        system.serveSystem(QStringLiteral("edge"), QStringLiteral("Edge"),
                           {{QStringLiteral("station_information"),
                             feed(QStringLiteral("stations"), QJsonArray {station(QStringLiteral("1"), 10)})}});
        // Request coordinates are floats: the edge lies at the float value.
        setServices({system.service(QStringLiteral("edge"), QRectF(float(lon0), float(lat0), 0.5, 0.5))});
        const auto reply = query(request());
        QVERIFY(reply);
        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(reply->result().size(), 1u);
    }

    // One large system in which each entry stands for one rule: the distance limit, missing
    // positions, reserved and disabled vehicles, parked vehicles, the older type member and ids
    // that are not strings.
    void testStationsAndVehicles()
    {
        const System system(*m_server, QStringLiteral("city"));
        // "near" and "far" lie one metre on either side of the default distance limit. "number"
        // has an address made up only of digits, and "nowhere" has no coordinates, so it cannot be
        // placed.
        const QJsonArray stations {
            station(QStringLiteral("near"), 999,
                    {{QStringLiteral("address"), QStringLiteral("Hauptstraße 1")},
                     {QStringLiteral("post_code"), QStringLiteral("10178")},
                     {QStringLiteral("city"), QStringLiteral("Berlin")},
                     {QStringLiteral("capacity"), 12},
                     {QStringLiteral("vehicle_capacity"),
                      QJsonObject {{QStringLiteral("bike"), 8}, {QStringLiteral("ebike"), 4}}}}),
            station(QStringLiteral("far"), 1001),
            station(QStringLiteral("number"), 500, {{QStringLiteral("address"), QStringLiteral("12")}}),
            QJsonObject {{QStringLiteral("station_id"), QStringLiteral("nowhere")},
                         {QStringLiteral("name"), QStringLiteral("No position")}},
        };
        // The total for "near" equals the sum of its types, 3 + 2 = 5. "number" has no status, so
        // its availability must stay unknown, and the status of "far" belongs to a station that is
        // filtered out.
        const QJsonArray statuses {
            QJsonObject {{QStringLiteral("station_id"), QStringLiteral("near")},
                         {QStringLiteral("num_bikes_available"), 5},
                         {QStringLiteral("vehicle_types_available"),
                          QJsonArray {QJsonObject {{QStringLiteral("vehicle_type_id"), QStringLiteral("bike")},
                                                   {QStringLiteral("count"), 3}},
                                      QJsonObject {{QStringLiteral("vehicle_type_id"), QStringLiteral("ebike")},
                                                   {QStringLiteral("count"), 2}}}}},
            QJsonObject {{QStringLiteral("station_id"), QStringLiteral("far")},
                         {QStringLiteral("num_bikes_available"), 7}},
        };
        // "reserved" and "disabled" are only 50 metres away, so nothing but their flags can remove
        // them; "disabled" even names a station in range. "parked" and "away" are equally far off,
        // and only the station reference of "parked" keeps it. "legacy" gives its type under
        // "vehicle_type" instead of "vehicle_type_id".
        const QJsonArray bikes {
            bike(QStringLiteral("free"), 100,
                 {{QStringLiteral("vehicle_type_id"), QStringLiteral("ebike")},
                  {QStringLiteral("current_range_meters"), 6543.5}}),
            bike(QStringLiteral("parked"), 5000,
                 {{QStringLiteral("station_id"), QStringLiteral("number")},
                  {QStringLiteral("vehicle_type_id"), QStringLiteral("bike")}}),
            bike(QStringLiteral("reserved"), 50, {{QStringLiteral("is_reserved"), true}}),
            bike(QStringLiteral("disabled"), 50,
                 {{QStringLiteral("is_disabled"), true}, {QStringLiteral("station_id"), QStringLiteral("near")}}),
            bike(QStringLiteral("away"), 5000),
            bike(QStringLiteral("legacy"), 200, {{QStringLiteral("vehicle_type"), QStringLiteral("ebike")}}),
            place(QStringLiteral("bike_id"), 42, lat0 - 600 * degreesPerMetre, lon0),
        };
        system.serveSystem(QStringLiteral("city"), QStringLiteral("City Bikes"),
                           {{QStringLiteral("station_information"), feed(QStringLiteral("stations"), stations)},
                            {QStringLiteral("station_status"), feed(QStringLiteral("stations"), statuses)},
                            {QStringLiteral("free_bike_status"), feed(QStringLiteral("bikes"), bikes)},
                            {QStringLiteral("vehicle_types"), vehicleTypes()}},
                           licensed(QStringLiteral("CC0-1.0")));
        setServices({system.service(QStringLiteral("city"), box)});

        const auto reply = query(request());
        QVERIFY(reply);
        QCOMPARE(reply->error(), Reply::NoError);
        const auto &results = reply->result();
        const auto id = QStringLiteral("city");

        // Identifiers are stored under the system id, hence "city" as the type for each lookup.
        const auto near = findById(results, id, QStringLiteral("near"));
        QVERIFY(near);
        QCOMPARE(near->type(), Location::RentedVehicleStation);
        QCOMPARE(near->name(), QStringLiteral("Station near"));
        QCOMPARE(near->streetAddress(), QStringLiteral("Hauptstraße 1"));
        QCOMPARE(near->postalCode(), QStringLiteral("10178"));
        QCOMPARE(near->locality(), QStringLiteral("Berlin"));
        const auto nearStation = near->rentalVehicleStation();
        QCOMPARE(nearStation.network().name(), QStringLiteral("City Bikes"));
        QCOMPARE(nearStation.capacity(), 12);
        QCOMPARE(nearStation.capacity(RentalVehicle::Bicycle), 8);
        QCOMPARE(nearStation.capacity(RentalVehicle::Pedelec), 4);
        QCOMPARE(nearStation.availableVehicles(), 5);
        QCOMPARE(nearStation.availableVehicles(RentalVehicle::Bicycle), 3);
        QCOMPARE(nearStation.availableVehicles(RentalVehicle::Pedelec), 2);

        QVERIFY(!findById(results, id, QStringLiteral("far")));
        QVERIFY(!findById(results, id, QStringLiteral("nowhere")));
        const auto number = findById(results, id, QStringLiteral("number"));
        QVERIFY(number);
        // The address "12" is dropped, not passed on as a street.
        QVERIFY(number->streetAddress().isEmpty());
        // -1 stands for unknown, as distinct from a station that reports zero.
        QCOMPARE(number->rentalVehicleStation().capacity(), -1);
        QCOMPARE(number->rentalVehicleStation().availableVehicles(), -1);

        const auto free = findById(results, id, QStringLiteral("free"));
        QVERIFY(free);
        QCOMPARE(free->type(), Location::RentedVehicle);
        QCOMPARE(free->name(), QStringLiteral("E-Bike 2000"));
        QCOMPARE(free->rentalVehicle().type(), RentalVehicle::Pedelec);
        // The fraction is cut off: 6543.5 gives 6543, where rounding would give 6544.
        QCOMPARE(free->rentalVehicle().remainingRange(), 6543);
        QCOMPARE(free->rentalVehicle().network().name(), QStringLiteral("City Bikes"));

        // 5 km away, but parked at a station in range: shown at the station.
        const auto parked = findById(results, id, QStringLiteral("parked"));
        QVERIFY(parked);
        QCOMPARE(parked->latitude(), number->latitude());
        QCOMPARE(parked->longitude(), number->longitude());
        // Its type "bike" has no name, so the system's name is used.
        QCOMPARE(parked->name(), QStringLiteral("City Bikes"));
        QCOMPARE(parked->rentalVehicle().type(), RentalVehicle::Bicycle);

        for (const auto &absent : {QStringLiteral("reserved"), QStringLiteral("disabled"), QStringLiteral("away")}) {
            QVERIFY2(!findById(results, id, absent), qPrintable(absent));
        }
        const auto legacy = findById(results, id, QStringLiteral("legacy"));
        QVERIFY(legacy);
        QCOMPARE(legacy->rentalVehicle().type(), RentalVehicle::Pedelec);
        // A numeric vehicle id is no identifier.
        QCOMPARE(results.size(), 6u);
        // The vehicle with id 42 is still a result, but findById() cannot name it, so it is
        // counted by its empty identifier. The six results are the stations "near" and "number"
        // and the vehicles "free", "parked", "legacy" and this one.
        QCOMPARE(std::count_if(results.begin(), results.end(),
                               [&](const Location &loc) { return loc.identifier(id).isEmpty(); }),
                 1);

        QCOMPARE(reply->attributions().size(), 1u);
        QCOMPARE(reply->attributions().front().license(), QStringLiteral("CC0-1.0"));
        QCOMPARE(reply->attributions().front().name(), QStringLiteral("City Bikes"));
        QCOMPARE(reply->attributions().front().url(), QUrl(QStringLiteral("https://bikes.example.test/")));
    }

    // The feeds as downloaded and, on the next query, as read from the cache give the same results; statuses
    // and parked vehicles find their station by id in any order.
    void testDownloadedAndCachedFeedsAgree()
    {
        const System system(*m_server, QStringLiteral("twice"));
        const QJsonArray stations {station(QStringLiteral("a"), 100), station(QStringLiteral("b"), 200),
                                   station(QStringLiteral("c"), 300)};
        // The order differs from that of the stations, "x" matches no station and "b" has no
        // entry. Joining by position instead of by id would give "a" the count of "c".
        const QJsonArray statuses {
            QJsonObject {{QStringLiteral("station_id"), QStringLiteral("c")},
                         {QStringLiteral("num_bikes_available"), 3}},
            QJsonObject {{QStringLiteral("station_id"), QStringLiteral("x")},
                         {QStringLiteral("num_bikes_available"), 9}},
            QJsonObject {{QStringLiteral("station_id"), QStringLiteral("a")},
                         {QStringLiteral("num_bikes_available"), 1}},
        };
        // Both are far out of range at 9000 metres. "parked" is kept through station "b", while
        // "lost" names an unknown station and must be dropped, which leaves three stations and one
        // vehicle.
        const QJsonArray bikes {
            bike(QStringLiteral("parked"), 9000, {{QStringLiteral("station_id"), QStringLiteral("b")}}),
            bike(QStringLiteral("lost"), 9000, {{QStringLiteral("station_id"), QStringLiteral("x")}}),
        };
        system.serveSystem(QStringLiteral("twice"), QStringLiteral("Twice"),
                           {{QStringLiteral("station_information"), feed(QStringLiteral("stations"), stations)},
                            {QStringLiteral("station_status"), feed(QStringLiteral("stations"), statuses)},
                            {QStringLiteral("free_bike_status"), feed(QStringLiteral("bikes"), bikes)}});
        setServices({system.service(QStringLiteral("twice"), box)});

        const auto downloaded = query(request());
        QVERIFY(downloaded);
        // Taken between the two queries: if the number is unchanged afterwards, the second query
        // took every feed from the cache, even those that state a ttl of 0.
        const auto requests = m_server->requests().size();
        const auto cached = query(request());
        QVERIFY(cached);
        QCOMPARE(m_server->requests().size(), requests);

        const auto id = QStringLiteral("twice");
        // The same checks run on both replies, so a difference between parsing a download and
        // reading the cache shows up as a failure in one pass.
        for (const auto *reply : {downloaded.get(), cached.get()}) {
            const auto &results = reply->result();
            QCOMPARE(results.size(), 4u);
            const auto expected = {std::pair {"a", 1}, std::pair {"b", -1}, std::pair {"c", 3}};
            for (const auto &[stationId, available] : expected) {
                const auto loc = findById(results, id, QLatin1String(stationId));
                QVERIFY(loc);
                QCOMPARE(loc->rentalVehicleStation().availableVehicles(), available);
            }
            const auto parked = findById(results, id, QStringLiteral("parked"));
            QVERIFY(parked);
            // Qt compares floats with a relative tolerance of 1e-5, here about 0.0005 degrees or
            // 58 metres. The stations are 100 metres apart, so a match with the wrong one would
            // still be noticed.
            QCOMPARE(parked->latitude(), findById(results, id, QStringLiteral("b"))->latitude());
        }
    }

    // A range is kept only if it is a number whose whole part is at least 1 and fits into an int;
    // anything else becomes -1 for unknown.
    void testRemainingRange_data()
    {
        QTest::addColumn<QJsonValue>("metres");
        QTest::addColumn<int>("range");
        QTest::newRow("fraction") << QJsonValue(6543.9) << 6543;
        // Cutting 0.5 gives 0, which is reported as unknown and not as an empty battery.
        QTest::newRow("below one metre") << QJsonValue(0.5) << -1;
        QTest::newRow("negative") << QJsonValue(-20.0) << -1;
        // The largest 32-bit int is exact in a double and must survive. The next row is one more;
        // converting such a value to int is undefined in C++, so the limit has to be checked
        // before the cast.
        QTest::newRow("largest int") << QJsonValue(2147483647.0) << 2147483647;
        QTest::newRow("beyond int") << QJsonValue(2147483648.0) << -1;
        QTest::newRow("huge") << QJsonValue(1e300) << -1;
        // Digits in a string are not converted.
        QTest::newRow("string") << QJsonValue(QStringLiteral("500")) << -1;
    }
    void testRemainingRange()
    {
        QFETCH(QJsonValue, metres);
        QFETCH(int, range);

        const System system(*m_server, QStringLiteral("range"));
        const QJsonArray bikes {bike(QStringLiteral("b"), 100, {{QStringLiteral("current_range_meters"), metres}})};
        // No station feed is listed, so this also shows that free vehicles are found without one.
        system.serveSystem(QStringLiteral("range"), QStringLiteral("Range Bikes"),
                           {{QStringLiteral("free_bike_status"), feed(QStringLiteral("bikes"), bikes)}});
        setServices({system.service(QStringLiteral("range"), box)});

        const auto reply = query(request());
        QVERIFY(reply);
        QCOMPARE(reply->error(), Reply::NoError);
        const auto vehicle = findById(reply->result(), QStringLiteral("range"), QStringLiteral("b"));
        QVERIFY(vehicle);
        QCOMPARE(vehicle->rentalVehicle().remainingRange(), range);
    }

    // One system that answers is enough for success; an error is expected only if both fail. The
    // first system alone carries a licence, so the attribution count is 1 when it answers and 0
    // otherwise, even if the second one delivers a station.
    void testTwoSystems_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<int>("resultCount");
        QTest::addColumn<int>("attributionCount");
        QTest::addColumn<Reply::Error>("error");
        QTest::newRow("both answer") << 200 << 200 << 2 << 1 << Reply::NoError;
        QTest::newRow("one rate limited") << 429 << 200 << 1 << 0 << Reply::NoError;
        QTest::newRow("both fail") << 429 << 503 << 0 << 0 << Reply::NetworkError;
    }
    void testTwoSystems()
    {
        QFETCH(int, firstStatus);
        QFETCH(int, secondStatus);
        QFETCH(int, resultCount);
        QFETCH(int, attributionCount);
        QFETCH(Reply::Error, error);

        const System first(*m_server, QStringLiteral("first"));
        const System second(*m_server, QStringLiteral("second"));
        // Serves a complete system with one station for status 200, otherwise just a discovery
        // file that fails with that status. The delay applies to the failing answer only.
        const auto serve = [this](const System &system, int status, double metres, const QJsonObject &information,
                                  int delay) {
            if (status != 200) {
                m_server->addRoute(HttpRoute::get(system.discoveryUrl().path()), HttpResponse(status).withDelay(delay));
                return;
            }
            system.serveSystem(system.name(), system.name(),
                               {{QStringLiteral("station_information"),
                                 feed(QStringLiteral("stations"), QJsonArray {station(system.name(), metres)})}},
                               information);
        };
        serve(first, firstStatus, 100, licensed(QStringLiteral("ODbL-1.0")), 0);
        // The second one answers later, so its message is the last one.
        serve(second, secondStatus, 200, {}, 100);
        setServices({first.service(QStringLiteral("first"), box), second.service(QStringLiteral("second"), box)});

        const auto reply = query(request());
        QVERIFY(reply);
        QCOMPARE(reply->error(), error);
        QCOMPARE(int(reply->result().size()), resultCount);
        QCOMPARE(int(reply->attributions().size()), attributionCount);
        if (error != Reply::NoError) {
            // The first system's 429 contains neither text, so this holds only if the message of
            // the later failure is the one reported. The code and the reason phrase are both
            // accepted.
            QVERIFY(reply->errorString().contains(QLatin1String("503")) ||
                    reply->errorString().contains(QLatin1String("Service Unavailable")));
        }
    }

    // The caller may delete a reply while its download is still running, and the late answer must
    // then not touch the deleted object.
    void testReplyDeletedWhileRunning()
    {
        const System system(*m_server, QStringLiteral("slow"));
        m_server->addRoute(HttpRoute::get(system.discoveryUrl().path()), HttpResponse(200, "{}").withDelay(200));
        setServices({system.service(QStringLiteral("slow"), box)});
        // Created without query(), which would own the reply and wait for its end.
        auto reply = new LocationReply(request(), nullptr);
        QVERIFY(m_backend.queryLocation(request(), reply, m_nam.get()));
        QPointer<LocationReply> guard(reply);
        delete reply;
        // The discovery answer takes 200 milliseconds, so it arrives within this wait, after the
        // reply has gone. A use of the dead reply would happen here.
        QTest::qWait(400);
        QVERIFY(!guard);
    }

    void testRealFeeds()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        // Lillestrøm bysykkel, recorded; the request point is the railway station.
        const System system(*m_server, QStringLiteral("lillestrom"));
        const auto fixture = [](const char *name) {
            return readSharedFixture(QStringLiteral("gbfs/lillestrom-v2.2-%1.json").arg(QLatin1String(name)));
        };
        // The language block is "nb", so discovery must not depend on finding "en". No vehicle
        // feed is listed, and therefore every result has to be a station.
        system.serveDiscovery({QStringLiteral("system_information"), QStringLiteral("station_information"),
                               QStringLiteral("station_status"), QStringLiteral("vehicle_types")},
                              QStringLiteral("nb"));
        // The recorded bytes are served as they are, without being parsed and written again by the
        // test.
        for (const char *name : {"system_information", "station_information", "station_status", "vehicle_types"}) {
            system.serve(QLatin1String(name), fixture(name));
        }
        // The system id is left empty here. The identifiers checked below are expected under
        // "lillestrombysykkel", which therefore has to come from the system's own feeds.
        setServices({system.service({}, QRectF(10.9, 59.9, 0.3, 0.2))});

        Location loc;
        loc.setCoordinate(59.9536, 11.0443);
        LocationRequest req(loc);
        req.setMaximumDistance(2000);
        const auto reply = query(req);
        QVERIFY(reply);
        QCOMPARE(reply->error(), Reply::NoError);
        const auto &results = reply->result();
        QVERIFY(results.size() >= 3);
        for (const auto &result : results) {
            QCOMPARE(result.type(), Location::RentedVehicleStation);
            QVERIFY(!result.name().isEmpty());
            QVERIFY(result.identifier(QStringLiteral("lillestrombysykkel")).startsWith(QLatin1String("YLS:")));
            // The float literals match the precision in which the request holds its coordinates,
            // so that rounding does not shift a station across the limit.
            QVERIFY(Location::distance(result.latitude(), result.longitude(), 59.9536f, 11.0443f) <= 2000);
            const auto station = result.rentalVehicleStation();
            QCOMPARE(station.network().name(), QStringLiteral("Lillestrøm bysykkel"));
            // An unknown value would be -1, so these two checks also prove that capacity and
            // status were found for each station.
            QVERIFY(station.capacity() > 0);
            QVERIFY(station.availableVehicles() >= 0 && station.availableVehicles() <= 100);
        }
        // One known station is checked by name, with an address that contains a non-ASCII letter.
        const auto torvgata = std::find_if(results.begin(), results.end(),
                                           [](const Location &l) { return l.name() == QLatin1String("TORVGATA"); });
        QVERIFY(torvgata != results.end());
        QCOMPARE(torvgata->streetAddress(), QStringLiteral("Torvgata 8, Lillestrøm"));
    }

    // The column holds the fixture's file name, which differs from the feed name: for 3.0,
    // "vehicle_status-1" is the file served as "vehicle_status".
    void testPublishedExamples_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("vehicleFeed");
        QTest::newRow("2.3") << "v2.3"
                             << "free_bike_status-1";
        QTest::newRow("3.0") << "v3.0"
                             << "vehicle_status-1";
    }
    void testPublishedExamples()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        QFETCH(QString, version);
        QFETCH(QString, vehicleFeed);
        const System system(*m_server, QStringLiteral("examples"));
        // Version "v3.0" and name "vehicle_status-1" give spec-v3.0-vehicle_status-1.json.
        const auto fixture = [&](const QString &name) {
            return readSharedFixture(QStringLiteral("gbfs/spec-%1-%2.json").arg(version, name));
        };
        const QString info = version == QLatin1String("v2.3") ? QStringLiteral("system_information")
                                                              : QStringLiteral("system_information-1");
        // The vehicle feed is called differently in the two versions, and the name listed in
        // discovery is how the backend finds it.
        const QString vehicleName =
            version == QLatin1String("v2.3") ? QStringLiteral("free_bike_status") : QStringLiteral("vehicle_status");
        // Both versions are announced by the same 2.x style discovery file with a language block,
        // so the 3.0 row covers the format of the data feeds but not that of discovery.
        system.serveDiscovery({QStringLiteral("system_information"), vehicleName, QStringLiteral("vehicle_types")});
        system.serve(QStringLiteral("system_information"), fixture(info));
        system.serve(vehicleName, fixture(vehicleFeed));
        system.serve(QStringLiteral("vehicle_types"), fixture(QStringLiteral("vehicle_types")));
        // The example vehicle stands at 12.34, 56.78.
        setServices({system.service(QStringLiteral("examples"), QRectF(56.0, 12.0, 1.0, 1.0))});

        Location loc;
        // Off by 0.005 degrees in both directions, about 556 metres north and 543 metres east.
        // That makes some 780 metres in all, which is within the default distance limit.
        loc.setCoordinate(12.345, 56.785);
        const auto reply = query(LocationRequest(loc));
        QVERIFY(reply);
        QCOMPARE(reply->error(), Reply::NoError);
        const auto &results = reply->result();
        QCOMPARE(results.size(), 1u);
        const auto &vehicle = results.front();
        QCOMPARE(vehicle.type(), Location::RentedVehicle);
        QCOMPARE(vehicle.identifier(QStringLiteral("examples")),
                 QStringLiteral("973a5c94-c288-4a2b-afa6-de8aeb6ae2e5"));
        QCOMPARE(vehicle.name(), QStringLiteral("Example Basic Bike"));
        QCOMPARE(vehicle.rentalVehicle().type(), RentalVehicle::Bicycle);
        QCOMPARE(vehicle.rentalVehicle().network().name(), QStringLiteral("Example Bike Rental"));
    }
};

VELMORA_TEST_MAIN(GbfsBackendTest)

#include "tst_gbfsbackend.moc"
