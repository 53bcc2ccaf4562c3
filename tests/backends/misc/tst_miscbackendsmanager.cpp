/*
 * Runs backends through the Manager against canned HTTP answers and checks both the request sent
 * and the objects parsed from the reply. Each test builds its own harness, registers a route that
 * spells out the expected query, starts one query restricted to a single backend, and waits for
 * the reply to finish. It then checks the error state and that no request missed the route before
 * it looks at results, so a wrongly built URL shows up separately from a parsing mistake. Routes
 * have to be registered before the query starts, because the answer is looked up when the request
 * arrives.
 */
#include "managerharness.h"
#include "testmain.h"

#include <backend.h>
#include <equipment.h>
#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <line.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <manager.h>
#include <route.h>
#include <stopover.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using namespace Velmora;
using Test::HttpResponse;
using Test::HttpRoute;

namespace {

const auto ivvAssId = QStringLiteral("xx_ivvass");
const auto a11yId = QStringLiteral("xx_a11y");

// The stop carries both a coordinate and an "ifopt" identifier. The departure test expects the
// identifier in the query's "i" parameter, so it also pins down that the identifier wins over the
// position.
Location bonnHbf()
{
    Location stop;
    stop.setName(QStringLiteral("Bonn Hbf"));
    stop.setCoordinate(50.7374f, 7.09823f);
    stop.setIdentifier(QStringLiteral("ifopt"), QStringLiteral("de:05314:61101"));
    return stop;
}

} // namespace

/** The IVV ASS and accessibility-data backends, built from network configurations and asked by the Manager. */
class MiscBackendsManagerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void configured()
    {
        Test::ManagerHarness harness;
        const auto &backends = harness.manager.backends();
        for (const auto &id : {ivvAssId, a11yId}) {
            const auto it = std::find_if(backends.begin(), backends.end(),
                                         [&id](const Backend &backend) { return backend.identifier() == id; });
            // QVERIFY leaves the test function on failure, so the iterator is not dereferenced
            // below when a backend is absent. The second identifier is then not checked in that
            // run.
            QVERIFY(it != backends.end());
            QVERIFY(it->isSecure());
        }
    }

    void ivvAssDepartures()
    {
        Test::ManagerHarness harness;
        harness.server.addRoute(
            HttpRoute::get(QStringLiteral("/index.php"))
                .onHost(QStringLiteral("ivvass.example"))
                .withQuery(QUrlQuery(QStringLiteral("eID=tx_vrsinfo_ass2_timetable&i=de:05314:61101&"
                                                    "t=2024-02-01T13:05:00"))),
            HttpResponse::fromFile(QStringLiteral(":/ivvass/departures.json"), "application/json"));
        StopoverRequest request(bonnHbf());
        // The time is given in UTC while the route expects local time: 12:05 UTC on 1 February is
        // 13:05 in Berlin (UTC+1 in winter), hence "t=2024-02-01T13:05:00" above.
        request.setDateTime(QDateTime(QDate(2024, 2, 1), QTime(12, 5), Qt::UTC));
        request.setBackendIds({ivvAssId});
        // Has to be registered before the query starts, since the warning is emitted while the
        // answer is processed. Qt Test also fails the function if this exact text never appears,
        // so the line asserts that the unknown product type is reported.
        QTest::ignoreMessage(QtWarningMsg, "Unknown IVV ASS product type: \"Hovercraft\"");
        // The caller owns the reply. Being declared after the harness, it is destroyed before the
        // harness and its manager.
        std::unique_ptr<StopoverReply> reply(harness.manager.queryStopover(request));
        QVERIFY(Test::waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
        // Checked before front() is called, which must not be used on an empty result.
        QCOMPARE(reply->result().size(), std::size_t(3));
        const auto &first = reply->result().front();
        QCOMPARE(first.route().line().name(), QStringLiteral("66"));
        // QDateTime compares points in time, so this proves the right instant, equal to the
        // requested 12:05 UTC, but not which time zone the result carries.
        QCOMPARE(first.scheduledDepartureTime(),
                 QDateTime(QDate(2024, 2, 1), QTime(13, 5), QTimeZone("Europe/Berlin")));
        QCOMPARE(first.scheduledPlatform(), QStringLiteral("3"));
        QCOMPARE(reply->attributions().size(), std::size_t(1));
        QCOMPARE(reply->attributions().front().name(), QStringLiteral("IVV ASS test network"));
    }

    void ivvAssJourney()
    {
        Test::ManagerHarness harness;
        // The two ends take different forms: the start has only a coordinate and is sent as
        // "latitude,longitude", the destination has an identifier and is sent as that.
        harness.server.addRoute(HttpRoute::get(QStringLiteral("/index.php"))
                                    .onHost(QStringLiteral("ivvass.example"))
                                    .withQuery(QUrlQuery(QStringLiteral("eID=tx_vrsinfo_ass2_router&f=50.735,7.101&"
                                                                        "t=de:05315:11201"))),
                                HttpResponse::fromFile(QStringLiteral(":/ivvass/journeys.json"), "application/json"));
        Location from;
        from.setCoordinate(50.735f, 7.101f);
        Location to;
        to.setName(QStringLiteral("Köln Hbf"));
        to.setIdentifier(QStringLiteral("ifopt"), QStringLiteral("de:05315:11201"));
        JourneyRequest request(from, to);
        request.setDateTime(QDateTime(QDate(2024, 2, 1), QTime(11, 50), Qt::UTC));
        request.setBackendIds({ivvAssId});
        std::unique_ptr<JourneyReply> reply(harness.manager.queryJourney(request));
        QVERIFY(Test::waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
        QCOMPARE(reply->result().size(), std::size_t(1));
        const auto &sections = reply->result().front().sections();
        // Guards the indexed accesses below: a walk first, then the train.
        QCOMPARE(sections.size(), std::size_t(2));
        QCOMPARE(sections[0].mode(), JourneySection::Walking);
        QCOMPARE(sections[1].route().line().name(), QStringLiteral("RE 5"));
        QCOMPARE(sections[1].intermediateStops().size(), std::size_t(2));
    }

    void equipment()
    {
        Test::ManagerHarness harness;
        // A GeoJSON feature, so its coordinates are longitude first, whereas setCoordinate() below
        // takes latitude first. The point lies about 4 m from the requested position, well inside
        // the 300 m radius.
        const QJsonObject feature {
            {QStringLiteral("type"), QStringLiteral("Feature")},
            {QStringLiteral("geometry"),
             QJsonObject {{QStringLiteral("type"), QStringLiteral("Point")},
                          {QStringLiteral("coordinates"), QJsonArray {13.41144, 52.52157}}}},
            {QStringLiteral("properties"),
             QJsonObject {{QStringLiteral("category"), QStringLiteral("elevator")},
                          {QStringLiteral("isWorking"), false},
                          {QStringLiteral("description"), QStringLiteral("Alexanderplatz, Aufzug zu Gleis 1")},
                          {QStringLiteral("sourceId"), QStringLiteral("bvg-source")},
                          {QStringLiteral("originalId"), QStringLiteral("900100003-1")},
                          {QStringLiteral("sourceOrganizationId"), QStringLiteral("bvg")},
                          {QStringLiteral("organizationName"), QStringLiteral("BVG")}}},
        };
        // The licence is tied to the feature through "organizationId", which equals the feature's
        // "sourceOrganizationId". The two values must stay the same for the attribution check at
        // the end to hold.
        const QJsonObject licenses {{QStringLiteral("L"),
                                     QJsonObject {{QStringLiteral("organizationId"), QStringLiteral("bvg")},
                                                  {QStringLiteral("name"), QStringLiteral("CC-BY 4.0")}}}};
        const QJsonObject body {{QStringLiteral("features"), QJsonArray {feature}},
                                {QStringLiteral("related"), QJsonObject {{QStringLiteral("licenses"), licenses}}}};
        harness.server.addRoute(HttpRoute::get(QStringLiteral("/equipment-infos"))
                                    .withQuery(QUrlQuery(QStringLiteral("appToken=testAppToken&accuracy=300"))),
                                HttpResponse::json(QJsonDocument(body).toJson()));

        LocationRequest request;
        request.setCoordinate(52.5216f, 13.4114f);
        request.setTypes(Location::Equipment);
        // Reaches the service as "accuracy=300" in the route above, so both numbers have to change
        // together.
        request.setMaximumDistance(300);
        request.setBackendIds({a11yId});
        std::unique_ptr<LocationReply> reply(harness.manager.queryLocation(request));
        QVERIFY(Test::waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
        // Looks at the URL as first requested, to make sure the backend asked for https even
        // though the harness server answers.
        QCOMPARE(harness.server.requests().constFirst().originalUrl.scheme(), QStringLiteral("https"));
        QCOMPARE(reply->result().size(), std::size_t(1));
        const auto &elevator = reply->result().front();
        QCOMPARE(elevator.type(), Location::Equipment);
        QCOMPARE(elevator.equipment().type(), Equipment::Elevator);
        // Derived from "isWorking" being false in the feature.
        QCOMPARE(elevator.equipment().disruptionEffect(), Disruption::NoService);
        // The identifier joins "sourceId" and "originalId" with a colon: "bvg-source" and
        // "900100003-1" give "bvg-source:900100003-1".
        QCOMPARE(elevator.identifier(QStringLiteral("a11ycloud")), QStringLiteral("bvg-source:900100003-1"));
        const auto &attributions = reply->attributions();
        // Name and licence must sit on the same attribution: the name comes from the feature's
        // "organizationName", the licence from the related data. Further attributions in any order
        // are accepted.
        QVERIFY(std::any_of(attributions.begin(), attributions.end(), [](const Attribution &attribution) {
            return attribution.name() == QLatin1String("BVG") && attribution.license() == QLatin1String("CC-BY 4.0");
        }));
    }
};

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file, and it must come after the class definition.
VELMORA_TEST_MAIN(MiscBackendsManagerTest)

#include "tst_miscbackendsmanager.moc"
