/*
 * Drives a shared-vehicle query through the public Manager, where the other GBFS tests run a job
 * directly. A small system is served over HTTP and registered in the global service list, and the
 * reply is then checked for places, licence and cached feeds. The list must be filled before the
 * query starts, and it is emptied again after each test.
 */
#include "gbfstestsupport.h"
#include "managerharness.h"
#include "testmain.h"

#include <backend.h>
#include <gbfsfeedcache.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <manager.h>
#include <rentalvehicle.h>

#include <QDir>
#include <QTest>

#include <algorithm>

using namespace Velmora;
using namespace Velmora::Test;
using namespace GbfsTest;

class GbfsManagerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function, even a failed one, so no registered service
    // leaks into the next test.
    void cleanup() { GBFSServiceRepository::services().clear(); }

    void testEmbeddedConfiguration()
    {
        Manager manager;
        const auto backends = manager.backends();
        const auto it = std::find_if(backends.begin(), backends.end(),
                                     [](const Backend &b) { return b.identifier() == QLatin1String("un_gbfs"); });
        // QVERIFY leaves the function on failure, so the iterator is not dereferenced at the end.
        QVERIFY(it != backends.end());
        QVERIFY(it->isSecure());
    }

    void testSharedVehiclesThroughManager()
    {
        ManagerHarness harness;
        const System system(harness.server, QStringLiteral("oslo"));
        // Both bikes and the station lie within about 340 m of the point queried below. The
        // station id is a JSON number on purpose, to exercise its conversion to text.
        system.serveSystem(
            QStringLiteral("oslo_bysykkel"), QStringLiteral("Oslo Bysykkel"),
            {{QStringLiteral("free_bike_status"),
              feed(QStringLiteral("bikes"),
                   QJsonArray {place(QStringLiteral("bike_id"), QStringLiteral("b1"), 59.9130, 10.7460,
                                     {{QStringLiteral("vehicle_type_id"), QStringLiteral("ebike")}}),
                               place(QStringLiteral("bike_id"), QStringLiteral("b2"), 59.9150, 10.7500)})},
             {QStringLiteral("station_information"),
              feed(QStringLiteral("stations"),
                   QJsonArray {place(QStringLiteral("station_id"), 7, 59.9120, 10.7440,
                                     {{QStringLiteral("name"), QStringLiteral("Rådhusplassen")}})})}},
            {{QStringLiteral("license_id"), QStringLiteral("NLOD-2.0")}});
        // Replaces the whole list, so this is the only service registered. QRectF takes longitude
        // first: the box spans 10.6 to 10.9 east and 59.8 to 60.1 north and so contains the
        // request point.
        GBFSServiceRepository::services() = {
            system.service(QStringLiteral("oslo_bysykkel"), QRectF(10.6, 59.8, 0.3, 0.3))};

        Location loc;
        loc.setCoordinate(59.9127f, 10.7461f);
        LocationRequest request(loc);
        request.setTypes(Location::RentedVehicle | Location::RentedVehicleStation);
        // Keeps other backends from adding results, which would upset the exact counts below.
        request.setBackendIds({QStringLiteral("un_gbfs")});
        auto reply = harness.manager.queryLocation(request);
        QVERIFY(waitForFinished(reply));

        QCOMPARE(reply->error(), Reply::NoError);
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
        const auto &results = reply->result();
        // Two bikes and one station.
        QCOMPARE(results.size(), 3u);
        const auto vehicles = std::count_if(results.begin(), results.end(), [](const Location &l) {
            return l.type() == Location::RentedVehicle &&
                l.rentalVehicle().network().name() == QLatin1String("Oslo Bysykkel");
        });
        QCOMPARE(vehicles, 2);
        const auto station = std::find_if(results.begin(), results.end(),
                                          [](const Location &l) { return l.type() == Location::RentedVehicleStation; });
        QVERIFY(station != results.end());
        // The number 7 from the feed has to come out as the string "7", filed under the system id.
        QCOMPARE(station->identifier(QStringLiteral("oslo_bysykkel")), QStringLiteral("7"));
        QCOMPARE(reply->attributions().size(), 1u);
        QCOMPARE(reply->attributions().front().license(), QStringLiteral("NLOD-2.0"));
        // The feeds went into this test's own cache.
        QVERIFY(GBFSFeedCache::feedRoot().startsWith(qEnvironmentVariable("VELMORA_TEST_HOME").isEmpty()
                                                         ? QDir::homePath()
                                                         : qEnvironmentVariable("VELMORA_TEST_HOME")));
        QVERIFY(GBFSFeedCache(QStringLiteral("oslo_bysykkel")).hasCurrentFeed(GBFS::FreeBikeStatus));
        delete reply;
    }
};

VELMORA_TEST_MAIN(GbfsManagerTest)

#include "tst_gbfsmanager.moc"
