/*
 * Sends journey queries through a manager from the test harness to a scripted HTTP server that
 * plays the MOTIS endpoint. A journey test first registers prepared answers with answer(), then
 * starts a query, waits for its reply, and checks both the parsed result and the messages the
 * server recorded. The answers have to be in place before the query starts. The constants for
 * backend, host and identifier type must agree with the test network configuration, because the
 * server routes and the identifier checks depend on them.
 */
#include "managerharness.h"
#include "motistestsupport.h"
#include "testmain.h"

#include <backend.h>
#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <location.h>
#include <manager.h>
#include <path.h>

#include <QTest>

#include <algorithm>

using namespace Velmora;
using namespace Velmora::Test;
using namespace MotisTest;

namespace {

// As in the test network configuration xx_motis_e2e.json.
const QString backendId = QStringLiteral("xx_motis_e2e");
const QString endpointHost = QStringLiteral("routing.motis.test");
const QString identifierType = QStringLiteral("motistest");

constexpr qint64 t0 = 1709280000; // 2024-03-01 08:00 UTC

// Carries an identifier of the service's own type, so this end of the journey needs no station
// lookup. The message counts in the tests below rely on that.
Location destination()
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(QStringLiteral("Stop 2"));
    loc.setCoordinate(52.55f, 13.5f);
    loc.setIdentifier(identifierType, QStringLiteral("s2"));
    return loc;
}

// The endpoint has a single path, so the prepared answers are told apart by the content type
// inside the request body. The match is on literal text: key, colon and value must follow each
// other without spaces, so it holds only for compact JSON.
void answer(ManagerHarness &harness, const char *contentType, const QByteArray &body)
{
    harness.server.addRoute(
        HttpRoute::post(QStringLiteral("/api/"))
            .onHost(endpointHost)
            .withBody(QByteArray("\"content_type\":\"") + contentType + '"', HttpRoute::BodyContains),
        HttpResponse::json(body));
}

} // namespace

class MotisManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void configured()
    {
        ManagerHarness harness;
        const auto &backends = harness.manager.backends();
        const auto it = std::find_if(backends.begin(), backends.end(),
                                     [](const Backend &b) { return b.identifier() == backendId; });
        // QVERIFY leaves the test function on failure, so the iterator is not dereferenced below
        // when the backend was not found.
        QVERIFY(it != backends.end());
        QCOMPARE(it->name(), QStringLiteral("MOTIS test service"));
        QVERIFY(it->isSecure());
    }

    void journeyWithPaths()
    {
        ManagerHarness harness;
        answer(harness, "IntermodalRoutingRequest", walkThenTrain(t0));
        // Points are x = longitude, y = latitude, the reverse of the argument order of
        // setCoordinate() below.
        answer(harness, "FootRoutingRequest", pprRoute({{13.4, 52.5}, {13.401, 52.5025}, {13.4, 52.505}}));

        // From a bare coordinate: with foot routing configured it goes out as a position, unresolved.
        Location from;
        from.setCoordinate(52.5f, 13.4f);
        JourneyRequest request(from, destination());
        request.setDepartureTime(QDateTime::fromSecsSinceEpoch(t0, Qt::UTC));
        // This is what makes the second message, the foot routing request, necessary. The other
        // journey test leaves it unset and expects no such message.
        request.setIncludePaths(true);
        request.setBackendIds({backendId});
        auto reply = harness.manager.queryJourney(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(reply->result().size(), 1u);
        const auto &sections = reply->result().front().sections();
        QCOMPARE(sections.size(), 2u);
        QCOMPARE(sections[0].mode(), JourneySection::Walking);
        QVERIFY(!sections[0].path().isEmpty());
        QCOMPARE(sections[1].to().identifier(identifierType), QStringLiteral("s2"));
        // The configured attribution, and only that: the answer brings none of its own.
        QCOMPARE(reply->attributions().size(), 1u);
        QCOMPARE(reply->attributions().front().name(), QStringLiteral("MOTIS Test Data"));

        const auto messages = receivedMessages(harness.server);
        QCOMPARE(messages.size(), 2);
        // The order is fixed: the walk to be routed is known only once the routing answer has
        // arrived.
        QCOMPARE(target(messages[0]), QStringLiteral("/intermodal"));
        QCOMPARE(target(messages[1]), QStringLiteral("/ppr/route"));
        const auto routing = content(messages[0]);
        QCOMPARE(routing.value(QLatin1String("start_type")).toString(), QStringLiteral("IntermodalPretripStart"));
        // The configured mode list arrived as a list.
        const auto startModes = routing.value(QLatin1String("start_modes")).toArray();
        QCOMPARE(startModes.size(), 1);
        QCOMPARE(startModes.at(0).toObject().value(QLatin1String("mode_type")).toString(), QStringLiteral("FootPPR"));
        QCOMPARE(routing.value(QLatin1String("destination")).toObject().value(QLatin1String("id")).toString(),
                 QStringLiteral("s2"));
        const auto requests = harness.server.requests();
        QCOMPARE(requests.front().originalUrl, QUrl(QStringLiteral("https://routing.motis.test/api/")));

        // Later journeys start where the answer's interval ended.
        harness.server.clearRequests();
        // With the record cleared, the first message found afterwards belongs to this follow-up
        // query. The registered answers stay in use, which the last check of this test confirms.
        auto next = harness.manager.queryJourney(reply->nextRequest());
        QVERIFY(waitForFinished(next));
        const auto followUps = receivedMessages(harness.server);
        QVERIFY(!followUps.isEmpty());
        const auto interval = searchInterval(followUps.front());
        // In clock time the search runs from 08:50 to 09:20 UTC, a window of 1800 seconds.
        QCOMPARE(interval.value(QLatin1String("begin")).toInteger(), t0 + 3000);
        QCOMPARE(interval.value(QLatin1String("end")).toInteger(), t0 + 4800);
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
    }

    void journeyFromResolvedName()
    {
        ManagerHarness harness;
        answer(
            harness, "StationGuesserRequest",
            envelope(QStringLiteral("StationGuesserResponse"),
                     QJsonObject {{QStringLiteral("guesses"),
                                   QJsonArray {station(QStringLiteral("s0"), QStringLiteral("Stop 0"), 52.5, 13.4)}}}));
        answer(harness, "IntermodalRoutingRequest", walkThenTrain(t0));

        // A name alone is first looked up as a station of the service.
        Location from;
        from.setName(QStringLiteral("Stop 0"));
        JourneyRequest request(from, destination());
        request.setDepartureTime(QDateTime::fromSecsSinceEpoch(t0, Qt::UTC));
        request.setBackendIds({backendId});
        auto reply = harness.manager.queryJourney(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(reply->result().size(), 1u);

        const auto messages = receivedMessages(harness.server);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(target(messages[0]), QStringLiteral("/guesser"));
        const auto routing = content(messages[1]);
        // A start known by station is sent as PretripStart with the station's identifier, while
        // the bare coordinate in journeyWithPaths() gives IntermodalPretripStart. The s0 expected
        // below comes from the guesser answer, so it ties the two messages together.
        QCOMPARE(routing.value(QLatin1String("start_type")).toString(), QStringLiteral("PretripStart"));
        QCOMPARE(routing.value(QLatin1String("start"))
                     .toObject()
                     .value(QLatin1String("station"))
                     .toObject()
                     .value(QLatin1String("id"))
                     .toString(),
                 QStringLiteral("s0"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class is complete.
VELMORA_TEST_MAIN(MotisManagerTest)

#include "tst_motismanager.moc"
