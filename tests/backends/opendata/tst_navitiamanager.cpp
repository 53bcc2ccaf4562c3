/*
 * Runs the manager against the harness's HTTP server to check that a configured Navitia backend
 * sends the expected requests and turns recorded answers into results. A test registers a route
 * with its answer, queries one backend id, waits for the reply, then compares both the result and
 * the request that the server recorded. Routes are registered before the query, so that the answer
 * is ready when the request arrives.
 */
#include "managerharness.h"
#include "testmain.h"

#include <backend.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <manager.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// As in the test network configuration xx_navitia_e2e.json.
const QString backendId = QStringLiteral("xx_navitia_e2e");
const QString endpointHost = QStringLiteral("api.navitia.test");
// Compared with the whole Authorization header in journeyQuery, so the value has to be sent as it
// is, with no scheme word before it.
const QByteArray authorization = "3f2c9d1e-7b4a-4e8f-a6d2-5c1b0e9f8a7d";

// Takes latitude first, while the requests checked below write longitude first. No name or
// identifier is set, so the queries have to work from the coordinate alone.
Location stopAt(float lat, float lon)
{
    Location loc;
    loc.setCoordinate(lat, lon);
    return loc;
}

// Matches the whole name, case included, and is false for a reply without attributions. The reply
// is dereferenced unchecked, so it must not be null.
bool hasAttribution(const Reply *reply, const QString &name)
{
    const auto &attributions = reply->attributions();
    return std::any_of(attributions.begin(), attributions.end(),
                       [&name](const Attribution &attribution) { return attribution.name() == name; });
}

} // namespace

class NavitiaManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void configured()
    {
        ManagerHarness harness;
        const auto &backends = harness.manager.backends();
        const auto it = std::find_if(backends.begin(), backends.end(),
                                     [](const Backend &b) { return b.identifier() == backendId; });
        // Ends the test when the backend is not loaded, before the end iterator would be
        // dereferenced below.
        QVERIFY(it != backends.end());
        QCOMPARE(it->name(), QStringLiteral("Navitia test service"));
        QVERIFY(it->isSecure());
    }

    void journeyQuery()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        ManagerHarness harness;
        // The route names path and host but no query parameters, so it also answers the follow-up
        // request, whose parameters differ.
        harness.server.addRoute(
            HttpRoute::get(QStringLiteral("/v1/coverage/fr-idf/journeys")).onHost(endpointHost),
            HttpResponse::json(Test::readSharedFixture(QStringLiteral("navitia/paris-journeys-oif.json"))));

        // 9 Rue Abel to 69 Quai Branly, as in the recorded answer.
        JourneyRequest request(stopAt(48.8467927f, 2.3749036f), stopAt(48.8583736f, 2.2922926f));
        request.setDepartureTime(QDateTime(QDate(2017, 4, 13), QTime(13, 39, 46), QTimeZone("Europe/Paris")));
        request.setBackendIds({backendId});
        auto reply = harness.manager.queryJourney(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(reply->result().size(), 2u);

        // Sorted by departure: the RER C journey leaves first.
        const auto &first = reply->result().front();
        QCOMPARE(first.scheduledDepartureTime(),
                 QDateTime(QDate(2017, 4, 13), QTime(13, 39, 45), QTimeZone("Europe/Paris")));
        QCOMPARE(first.sections().size(), 3u);
        QCOMPARE(first.sections()[1].route().line().name(), QStringLiteral("C"));
        QCOMPARE(first.sections()[1].route().line().mode(), Line::RapidTransit);
        QCOMPARE(first.sections()[1].from().name(), QStringLiteral("Gare d'Austerlitz RER C (Paris)"));
        QVERIFY(hasAttribution(reply, QStringLiteral("OIF - STIF Ile de France")));
        // The recorded answer has a single publisher, as recordedJourneys in the parser tests
        // shows, so this second name has to be added outside the parser.
        QVERIFY(hasAttribution(reply, QStringLiteral("Navitia test data")));

        const auto requests = harness.server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.front().originalUrl.scheme(), QStringLiteral("https"));
        QCOMPARE(requests.front().originalUrl.host(), endpointHost);
        QCOMPARE(requests.front().header("Authorization"), authorization);
        // Longitude comes first and both values are rounded to four decimals: 2.3749036 becomes
        // 2.3749 and 48.8467927 becomes 48.8468.
        QCOMPARE(requests.front().query().queryItemValue(QStringLiteral("from")), QStringLiteral("2.3749;48.8468"));
        QCOMPARE(requests.front().query().queryItemValue(QStringLiteral("datetime")),
                 QStringLiteral("20170413T133946"));

        // Later journeys continue at the answer's own "next" link.
        harness.server.clearRequests();
        auto next = harness.manager.queryJourney(reply->nextRequest());
        QVERIFY(waitForFinished(next));
        const auto followUps = harness.server.requests();
        QCOMPARE(followUps.size(), 1);
        QCOMPARE(followUps.front().originalUrl.host(), endpointHost);
        QCOMPARE(followUps.front().query().queryItemValue(QStringLiteral("datetime")),
                 QStringLiteral("20170413T133946"));
        // Seven decimals instead of four show that the link's query is passed on as it stands
        // rather than built again from the request.
        QCOMPARE(followUps.front().query().queryItemValue(QStringLiteral("from")),
                 QStringLiteral("2.3749036;48.8467927"));
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
    }

    // Here the coordinate is part of the path, rounded as in journeyQuery: 48.852201 and 2.338799
    // become 2.3388;48.8522. A wrong order or precision would miss the route.
    void departureQuery()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        ManagerHarness harness;
        harness.server.addRoute(
            HttpRoute::get(QStringLiteral("/v1/coverage/fr-idf/coord/2.3388;48.8522/departures")),
            HttpResponse::json(Test::readSharedFixture(QStringLiteral("navitia/paris-departures-odeon.json"))));

        StopoverRequest request(stopAt(48.852201f, 2.338799f));
        request.setDateTime(QDateTime(QDate(2017, 4, 27), QTime(17, 5), QTimeZone("Europe/Paris")));
        request.setBackendIds({backendId});
        auto reply = harness.manager.queryStopover(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::NoError);
        QVERIFY(!reply->result().empty());
        QCOMPARE(reply->result().front().stopPoint().name(), QStringLiteral("Odéon (Paris)"));
        QCOMPARE(reply->result().front().scheduledDepartureTime(),
                 QDateTime(QDate(2017, 4, 27), QTime(17, 5), QTimeZone("Europe/Paris")));
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
    }
};

VELMORA_TEST_MAIN(NavitiaManagerTest)

#include "tst_navitiamanager.moc"
