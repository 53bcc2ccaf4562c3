/*
 * Runs a LocationQueryModel against a local HTTP server with canned answers and checks which
 * locations end up as rows. Each test adds its routes to the server of a fresh fixture, sends a
 * request through the model and reads the rows, roles, signals and received requests once the
 * event loop has delivered the answers. The coordinate helpers supply results right at the edge of
 * the distance filter. The test backends are registered for the whole run, while the response
 * cache is cleared before each test, because tests reuse backends and request names with different
 * answers.
 */
#include "managerharness.h"
#include "querytestbackend.h"
#include "testmain.h"

#include <locationquerymodel.h>
#include <manager.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

constexpr float centreLatitude = 52.5f;
constexpr float centreLongitude = 13.4f;

// A NAN latitude leaves the location without a coordinate. Only the latitude is tested, so callers
// pass NAN for both values or for neither.
Location stop(const QString &name, float latitude, float longitude, Location::Type type = Location::Stop)
{
    auto location = namedPlace(name);
    location.setType(type);
    if (!std::isnan(latitude)) {
        location.setCoordinate(latitude, longitude);
    }
    return location;
}

/** A coordinate whose distance from the centre is exactly @p metres, or, with @p beyond, the nearest one
 *  east of it that is farther away. Distances are floats of float coordinates, so only some coordinates
 *  on the circle give exactly @p metres: the search walks the circle in steps of one float latitude.
 */
std::pair<float, float> coordinateAt(float metres, bool beyond)
{
    // Length of one degree of longitude at the centre: about 111195 * cos(52.5°) = 67690 m. It
    // only serves to estimate where to look; Location::distance() decides whether a coordinate
    // fits.
    const float metresPerDegree = 111195.0f * std::cos(centreLatitude * 0.017453292f);
    const auto distanceTo = [](float latitude, float longitude) {
        return Location::distance(centreLatitude, centreLongitude, latitude, longitude);
    };
    if (beyond) {
        float longitude = centreLongitude + metres / metresPerDegree;
        // For 1000 m the estimate is about 0.0148 degrees east. Rounding can leave it at or inside
        // the limit, so it moves east by one float at a time, some 6 cm here, until the computed
        // distance is really greater.
        while (distanceTo(centreLatitude, longitude) <= metres) {
            longitude = std::nextafter(longitude, 180.0f);
        }
        return {centreLatitude, longitude};
    }
    // The radius in degrees of latitude, about 0.009 for 1000 m. One float of latitude is roughly
    // 0.4 m here, so the loop tries several thousand latitudes from south to north.
    const float radius = metres / 111195.0f;
    for (float latitude = centreLatitude - radius; latitude < centreLatitude + radius;
         latitude = std::nextafter(latitude, 90.0f)) {
        const float north = (latitude - centreLatitude) * 111195.0f;
        // Pythagoras gives the eastward part: 600 m north on a 1000 m circle leaves 800 m east. At
        // the ends of the circle rounding can make north slightly longer than the radius, and
        // without the lower bound of 0 the root would be NAN.
        const float east = std::sqrt(std::max(0.0f, metres * metres - north * north)) / metresPerDegree;
        for (const float side : {1.0f, -1.0f}) {
            float longitude = centreLongitude + side * east;
            // Backs up four floats towards the centre, so that the eight candidates below run from
            // four steps inside the estimate to three steps outside it.
            for (int i = 0; i < 4; ++i) {
                longitude = std::nextafter(longitude, -side * 180.0f);
            }
            for (int i = 0; i < 8; ++i, longitude = std::nextafter(longitude, side * 180.0f)) {
                // The comparison is exact on purpose: a value merely close to the limit would not
                // show whether the limit itself is included.
                if (distanceTo(latitude, longitude) == metres) {
                    return {latitude, longitude};
                }
            }
        }
    }
    // NAN tells the caller that no float coordinate gave the exact distance; filter() checks for
    // it.
    return {NAN, NAN};
}

QStringList names(const LocationQueryModel &model)
{
    QStringList result;
    for (const auto &location : model.locations()) {
        result.push_back(location.name());
    }
    return result;
}

} // namespace

class LocationQueryModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerQueryTestBackend(); }
    void cleanupTestCase() { BackendFactory::clearTestBackends(); }
    // Qt Test calls this before each test function and also before each data row. The rows of
    // filter() ask for the same name but expect different answers, so an answer kept from an
    // earlier row would spoil the next one.
    void init() { clearResponseCache(); }

    // The rows fix the rules for dropping a result: its type was not asked for, or it is farther
    // from the request's coordinate than the maximum distance. Whatever cannot be judged is kept.
    void filter_data()
    {
        QTest::addColumn<int>("types");
        QTest::addColumn<bool>("around");
        QTest::addColumn<int>("maximumDistance");
        QTest::addColumn<int>("resultType");
        // Metres from the centre; negative: no coordinate. 1000.0 exactly and just beyond are searched for.
        QTest::addColumn<float>("resultDistance");
        QTest::addColumn<bool>("beyond");
        QTest::addColumn<bool>("kept");
        const int stops = Location::Stop;
        QTest::newRow("wanted type") << stops << false << 1000 << int(Location::Stop) << -1.0f << false << true;
        QTest::newRow("unwanted type") << stops << false << 1000 << int(Location::RentedVehicleStation) << -1.0f
                                       << false << false;
        // Only stops are asked for, yet a result of type Place is kept.
        QTest::newRow("a place passes any types")
            << stops << false << 1000 << int(Location::Place) << -1.0f << false << true;
        // An empty set of types means no type filter, not that nothing matches.
        QTest::newRow("no types asked for") << 0 << false << 1000 << int(Location::Equipment) << -1.0f << false << true;
        // The limit is inclusive: a computed distance of exactly 1000 m stays, and the next row
        // shows that the first one above it goes.
        QTest::newRow("exactly at the maximum distance")
            << stops << true << 1000 << int(Location::Stop) << 1000.0f << false << true;
        QTest::newRow("just beyond it") << stops << true << 1000 << int(Location::Stop) << 1000.0f << true << false;
        // A maximum distance of 0 means no limit, so even a result 50 km away stays.
        QTest::newRow("far, without maximum distance")
            << stops << true << 0 << int(Location::Stop) << 50000.0f << true << true;
        // Without a coordinate in the request there is nothing to measure from, so the limit of
        // 1000 m has no effect.
        QTest::newRow("far, request without coordinate")
            << stops << false << 1000 << int(Location::Stop) << 50000.0f << true << true;
        QTest::newRow("result without coordinate")
            << stops << true << 1000 << int(Location::Stop) << -1.0f << false << true;
    }

    void filter()
    {
        QFETCH(int, types);
        QFETCH(bool, around);
        QFETCH(int, maximumDistance);
        QFETCH(int, resultType);
        QFETCH(float, resultDistance);
        QFETCH(bool, beyond);
        QFETCH(bool, kept);

        float latitude = NAN;
        float longitude = NAN;
        if (resultDistance >= 0.0f) {
            std::tie(latitude, longitude) = coordinateAt(resultDistance, beyond);
            // Stops the row if the search found nothing. Otherwise stop() would leave the
            // coordinate out, and the row would test a result without coordinate instead.
            QVERIFY(!std::isnan(latitude));
        }
        ModelFixture<LocationQueryModel> f;
        f.harness.server.addRoute(
            routeOf(backendA, "locations"),
            jsonResponse(std::vector<Location> {
                stop(QStringLiteral("Result"), latitude, longitude, static_cast<Location::Type>(resultType))}));
        auto request = locationRequest(QStringLiteral("Result"), {backendA});
        request.setTypes(Location::Types(types));
        request.setMaximumDistance(maximumDistance);
        if (around) {
            request.setCoordinate(centreLatitude, centreLongitude);
        }
        QVERIFY(f.run(request));
        QCOMPARE(f.model.rowCount(), kept ? 1 : 0);
        // Filtering out the only result leaves an empty model, but that does not count as an
        // error.
        QVERIFY(f.model.errorMessage().isEmpty());
    }

    void mergeOfTwoBackends()
    {
        ModelFixture<LocationQueryModel> f;
        f.harness.server.addRoute(routeOf(backendA, "locations"),
                                  jsonResponse(std::vector<Location> {stop(QStringLiteral("Market"), 52.51f, 13.41f),
                                                                      stop(QStringLiteral("Bahnhof"), 52.5f, 13.4f)}));
        // The same stop under a longer name: merged into its row, which does not move although the new name
        // sorts after the other row.
        f.harness.server.addRoute(
            routeOf(backendB, "locations"),
            jsonResponse(std::vector<Location> {stop(QStringLiteral("Zoologischer Bahnhof"), 52.5f, 13.4f)}, 150));
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);

        QVERIFY(f.run(locationRequest(QStringLiteral("Somewhere"), {backendA, backendB})));
        // Backend A sends Market first, but the model sorts Bahnhof above it. Backend B then
        // renames row 0; sorting afresh would put Market on top. This order therefore needs A's
        // rows to be in place before B's answer is handled.
        QCOMPARE(names(f.model), (QStringList {QStringLiteral("Zoologischer Bahnhof"), QStringLiteral("Market")}));
        // Three results give two insertions of one row each, as the third one only changes an
        // existing row.
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(reset.size(), 0);
        QVERIFY(changed.size() >= 1);
        // The first two arguments are the top left and bottom right index; being equal, they show
        // that each change is confined to one row.
        for (const auto &args : changed) {
            QCOMPARE(args.at(0).toModelIndex(), args.at(1).toModelIndex());
        }
        QStringList attributions;
        for (const auto &attribution : f.model.attributions()) {
            attributions.push_back(attribution.name());
        }
        QCOMPARE(attributions, (QStringList {QStringLiteral("QA Data"), QStringLiteral("QB Data")}));
    }

    void roles()
    {
        ModelFixture<LocationQueryModel> f;
        f.harness.server.addRoute(routeOf(backendA, "locations"),
                                  jsonResponse(std::vector<Location> {stop(QStringLiteral("Market"), 52.5f, 13.4f)}));
        QVERIFY(f.run(locationRequest(QStringLiteral("Market"), {backendA})));
        const auto index = f.model.index(0, 0);
        QCOMPARE(f.model.data(index, Qt::DisplayRole).toString(), QStringLiteral("Market"));
        QCOMPARE(f.model.data(index, LocationQueryModel::LocationRole).value<Location>().name(),
                 QStringLiteral("Market"));
        // Neither a role past LocationRole nor a row past the only one may yield a value.
        QVERIFY(!f.model.data(index, LocationQueryModel::LocationRole + 1).isValid());
        QVERIFY(!f.model.data(f.model.index(1, 0), Qt::DisplayRole).isValid());
    }

    void queryDelay()
    {
        ModelFixture<LocationQueryModel> f;
        f.harness.server.addRoute(routeOf(backendA, "locations"),
                                  jsonResponse(std::vector<Location> {stop(QStringLiteral("Market"), 52.5f, 13.4f)}));
        QSignalSpy delayChanged(&f.model, &LocationQueryModel::queryDelayChanged);
        QCOMPARE(f.model.queryDelay(), 0);
        // Setting the value it already has must not emit the change signal.
        f.model.setQueryDelay(0);
        QCOMPARE(delayChanged.size(), 0);
        // Goes through the property system, so that the property's name and setter are tested
        // along with the getter.
        f.model.setProperty("queryDelay", 300);
        QCOMPARE(f.model.queryDelay(), 300);
        QCOMPARE(delayChanged.size(), 1);

        // Typing: five changes 60 ms apart make one query, once the changes stopped for the delay.
        QElapsedTimer sinceLastChange;
        // Stays -1 until the first request reaches the server, then keeps the time since the last
        // change. The check below asks for 270 ms, which leaves a timer of 300 ms some room to
        // fire early.
        qint64 started = -1;
        connect(&f.harness.server, &HttpServer::requestReceived, this, [&sinceLastChange, &started]() {
            if (started < 0) {
                started = sinceLastChange.elapsed();
            }
        });
        const QString typed = QStringLiteral("Marke");
        // Sends "M", "Ma" and so on up to "Marke". The pauses of 60 ms are shorter than the delay
        // of 300 ms, so each change has to restart the wait before it runs out.
        for (int i = 1; i <= typed.size(); ++i) {
            f.model.setRequest(locationRequest(typed.left(i), {backendA}));
            sinceLastChange.start();
            QTest::qWait(60);
        }
        // Only about 60 ms have passed since the last change, so nothing may have been sent yet.
        QVERIFY(f.harness.server.requests().isEmpty());
        QTRY_VERIFY(f.model.rowCount() == 1 && !f.model.isLoading());
        QCOMPARE(f.harness.server.requests().size(), 1);
        QCOMPARE(f.harness.server.requests().front().query().queryItemValue(QStringLiteral("name")), typed);
        // Coarse timers may fire a little early.
        QVERIFY2(started >= 270, qPrintable(QString::number(started)));

        // Without a delay the query starts from the next pass of the event loop.
        f.model.setQueryDelay(-5);
        f.model.setRequest(locationRequest(QStringLiteral("Market"), {backendA}));
        // The limit of 200 ms is shorter than the former delay of 300 ms, so the check fails if
        // the negative value leaves the old delay in force.
        QTRY_COMPARE_WITH_TIMEOUT(f.harness.server.requests().size(), 2, 200);
    }

    // Changes the request from within rowsInserted, while the model is still adding the three
    // results of the first answer. The model must drop the rest of that answer and show only the
    // result of the new request.
    void requestChangedWhileInserting()
    {
        ModelFixture<LocationQueryModel> f;
        f.harness.server.addRoute(routeOf(backendA, "locations"),
                                  jsonResponse(std::vector<Location> {stop(QStringLiteral("A1"), 52.5f, 13.4f),
                                                                      stop(QStringLiteral("A2"), 52.6f, 13.5f),
                                                                      stop(QStringLiteral("A3"), 52.7f, 13.6f)}));
        f.harness.server.addRoute(routeOf(backendB, "locations"),
                                  jsonResponse(std::vector<Location> {stop(QStringLiteral("B1"), 48.1f, 11.5f)}));
        const auto other = locationRequest(QStringLiteral("B"), {backendB});
        // The lambda needs the connection's handle to disconnect itself, but connect() returns it
        // only after the lambda was made. Both therefore share one object that is filled in
        // afterwards.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(&f.model, &QAbstractItemModel::rowsInserted, this, [&f, other, connection]() {
            // Disconnecting comes first, so that the insertion of B1 does not set the request once
            // more.
            disconnect(*connection);
            f.model.setRequest(other);
        });
        // Keeps the row count from just before the latest reset, or -1 if there was none. A value
        // of 1 shows that A2 and A3 were not added after the request had changed.
        int rowsWhenCleared = -1;
        connect(&f.model, &QAbstractItemModel::modelAboutToBeReset, this,
                [&f, &rowsWhenCleared]() { rowsWhenCleared = f.model.rowCount(); });

        f.model.setRequest(locationRequest(QStringLiteral("A"), {backendA}));
        QTRY_COMPARE(f.harness.server.requests().size(), 2);
        QTRY_VERIFY(!f.model.isLoading() && f.model.rowCount() == 1);
        QCOMPARE(rowsWhenCleared, 1);
        QCOMPARE(names(f.model), QStringList {QStringLiteral("B1")});
    }
};

VELMORA_TEST_MAIN(LocationQueryModelTest)

#include "tst_locationquerymodel.moc"
