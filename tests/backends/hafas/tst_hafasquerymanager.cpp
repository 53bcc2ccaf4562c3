/*
 * Checks the HAFAS query backend through the Manager, from a public request to the finished reply.
 * Each test creates its own harness, registers answers on the harness's server and restricts its
 * request to one backend id. The routes match host, path and selected query parameters, so they
 * verify the outgoing requests as well: one with other values would go unmatched. Replies are
 * awaited before their contents or the number of requests are checked.
 */
#include "hafasqueryjourneywriter.h"
#include "managerharness.h"
#include "testmain.h"

#include <backend.h>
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

#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using namespace Velmora;
using Test::HttpResponse;
using Test::HttpRoute;

namespace {

// Has to equal the identifier of a backend the harness loads. The requests below name it so that
// no other backend contributes results or traffic.
const auto backendId = QStringLiteral("xx_hafasquery");
const auto host = QStringLiteral("hafas-query.example");

// Builds expected times in the zone of the network, so the tests can state them as local
// wall-clock times while the requests are given in UTC.
QDateTime berlin(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin"));
}

} // namespace

class HafasQueryManagerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void configured()
    {
        Test::ManagerHarness harness;
        const auto &backends = harness.manager.backends();
        const auto it = std::find_if(backends.begin(), backends.end(),
                                     [](const Backend &backend) { return backend.identifier() == backendId; });
        // Must come before the iterator is used, because dereferencing end() is undefined.
        QVERIFY(it != backends.end());
        QCOMPARE(it->name(), QStringLiteral("HAFAS query test network"));
        QVERIFY(it->isSecure());
    }

    void departures()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        Test::ManagerHarness harness;
        // The time in the route is local: the request below asks for 12:15 UTC, which is 14:15 in
        // Berlin in June. The language part of the path is "de" here, taken from the backend's
        // configuration and not the "en" fallback.
        harness.server.addRoute(
            HttpRoute::get(QStringLiteral("/bin//stboard.exe/de"))
                .onHost(host)
                .withQuery(QUrlQuery(QStringLiteral("boardType=dep&input=90102&date=13.06.20&"
                                                    "time=14:15"))),
            HttpResponse(200, Test::readSharedFixture(QStringLiteral("hafas-query/nasa-wernigerode-hbf.xml")),
                         "text/xml"));

        Location stop;
        stop.setName(QStringLiteral("Wernigerode Hbf"));
        stop.setCoordinate(51.8371f, 10.7857f);
        // The identifier makes a prior location lookup unnecessary, so a single request is
        // expected below. Its value is what arrives as "input".
        stop.setIdentifier(QStringLiteral("de_query"), QStringLiteral("90102"));
        StopoverRequest request(stop);
        request.setDateTime(QDateTime(QDate(2020, 6, 13), QTime(12, 15), Qt::UTC));
        request.setBackendIds({backendId});

        // The manager hands out a raw pointer that the caller owns. Declared after the harness,
        // the reply is destroyed before the manager and server it came from.
        std::unique_ptr<StopoverReply> reply(harness.manager.queryStopover(request));
        QVERIFY(Test::waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(harness.server.requests().size(), 1);
        QVERIFY(harness.server.unmatchedRequests().isEmpty());

        const auto &board = reply->result();
        QCOMPARE(board.size(), std::size_t(15));
        const auto &first = board.front();
        QCOMPARE(first.route().line().name(), QStringLiteral("RE21"));
        QCOMPARE(first.route().line().mode(), Line::LocalTrain);
        QCOMPARE(first.route().direction(), QStringLiteral("Goslar"));
        QCOMPARE(first.scheduledDepartureTime(), berlin(2020, 6, 13, 14, 18));
        // Comparing two QDateTime values only compares the instant, so a result in UTC would pass
        // the check above. The zone therefore needs a check of its own.
        QCOMPARE(first.scheduledDepartureTime().timeZone().id(), QByteArray("Europe/Berlin"));
        QCOMPARE(first.expectedDepartureTime(), berlin(2020, 6, 13, 14, 19));
        QCOMPARE(first.scheduledPlatform(), QStringLiteral("1"));
        QCOMPARE(first.stopPoint().identifier(QStringLiteral("de_query")), QStringLiteral("90102"));
        // The board must be in order of scheduled departure; equal times are allowed. Starting at
        // 1 gives each entry a predecessor to compare with.
        for (std::size_t i = 1; i < board.size(); ++i) {
            QVERIFY(board[i - 1].scheduledDepartureTime() <= board[i].scheduledDepartureTime());
        }
        QCOMPARE(reply->attributions().size(), std::size_t(1));
        QCOMPARE(reply->attributions().front().name(), QStringLiteral("HAFAS query test network"));
    }

    // Two requests in sequence: the origin has only a name and must be resolved first, while the
    // destination already has an identifier. The journey query can only be sent once the first
    // answer is in.
    void journeyFromName()
    {
        Test::ManagerHarness harness;
        // the origin is looked up by name first
        harness.server.addRoute(
            HttpRoute::get(QStringLiteral("/bin//ajax-getstop.exe/de"))
                .onHost(host)
                .withQuery(QUrlQuery(QStringLiteral("REQ0JourneyStopsS0G=Berlin%20Hbf&REQ0JourneyStopsB=1"))),
            HttpResponse(200,
                         "SLs.sls={\"suggestions\":[{\"value\":\"Berlin Hbf\",\"extId\":\"8011160\","
                         "\"xcoord\":\"13369549\",\"ycoord\":\"52525589\"}]};SLs.showSuggestion();",
                         "application/json; charset=UTF-8"));

        auto w = HafasTest::trainDocument();
        // This is a reference into the document, so the platform and direction set here are part
        // of it when w.build() runs below. A copy would leave the document unchanged.
        auto &train = w.connections[0].sections[0];
        train.departurePlatform = "14";
        train.attributes.push_back({"Direction", "Hamburg-Altona"});
        // The origin id 8011160 appears only in the answer to the name lookup, so this route
        // matches only if that result was carried over. The date and time correspond to 08:00 UTC,
        // one hour behind Berlin in mid-March.
        harness.server.addRoute(
            HttpRoute::get(QStringLiteral("/bin//query.exe/de"))
                .onHost(host)
                .withQuery(QUrlQuery(QStringLiteral("REQ0JourneyStopsS0ID=A%3D1@L%3D8011160&"
                                                    "REQ0JourneyStopsZ0ID=A%3D1@L%3D8002549&"
                                                    "REQ0JourneyDate=15.03.24&REQ0JourneyTime=09:00"))),
            HttpResponse(200, HafasTest::zlibFramed(w.build()), "application/octet-stream"));

        Location from;
        from.setName(QStringLiteral("Berlin Hbf"));
        Location to;
        to.setName(QStringLiteral("Hamburg Hbf"));
        to.setIdentifier(QStringLiteral("ibnr"), QStringLiteral("8002549"));
        JourneyRequest request(from, to);
        request.setDateTime(QDateTime(QDate(2024, 3, 15), QTime(8, 0), Qt::UTC));
        request.setBackendIds({backendId});

        std::unique_ptr<JourneyReply> reply(harness.manager.queryJourney(request));
        QVERIFY(Test::waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);
        // Together with the count of two, this shows that the lookup and the journey query each
        // reached their route and nothing else was sent.
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
        QCOMPARE(harness.server.requests().size(), 2);

        QCOMPARE(reply->result().size(), std::size_t(1));
        const auto &section = reply->result().front().sections().front();
        QCOMPARE(section.mode(), JourneySection::PublicTransport);
        QCOMPARE(section.route().line().name(), QStringLiteral("ICE 802"));
        QCOMPARE(section.route().line().mode(), Line::LongDistanceTrain);
        QCOMPARE(section.route().direction(), QStringLiteral("Hamburg-Altona"));
        QCOMPARE(section.scheduledDepartureTime(), berlin(2024, 3, 15, 9, 10));
        QCOMPARE(section.scheduledArrivalTime(), berlin(2024, 3, 15, 11, 5));
        QCOMPARE(section.scheduledDeparturePlatform(), QStringLiteral("14"));
        // The destination keeps an "ibnr" identifier in the result, so it can be used for a
        // further query.
        QCOMPARE(section.to().identifier(QStringLiteral("ibnr")), QStringLiteral("8002549"));
    }

    void locations()
    {
        Test::ManagerHarness harness;
        // The route lists only the parameters that mark a coordinate search; the coordinates and
        // limits are sent too but not matched. The path ends in "dey", the language "de" with the
        // "y" of this search appended.
        harness.server.addRoute(HttpRoute::get(QStringLiteral("/bin//query.exe/dey"))
                                    .onHost(host)
                                    .withQuery(QUrlQuery(QStringLiteral("performLocating=2&tpl=stop2json"))),
                                HttpResponse(200,
                                             "{\"stops\":[{\"extId\":\"8010159\",\"name\":\"Halle (Saale) Hbf\","
                                             "\"x\":\"11987088\",\"y\":\"51477284\"}]}",
                                             "application/json"));
        LocationRequest request;
        request.setCoordinate(51.4773f, 11.9871f);
        request.setBackendIds({backendId});
        std::unique_ptr<LocationReply> reply(harness.manager.queryLocation(request));
        QVERIFY(Test::waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(reply->result().size(), std::size_t(1));
        QCOMPARE(reply->result().front().name(), QStringLiteral("Halle (Saale) Hbf"));
        QCOMPARE(reply->result().front().identifier(QStringLiteral("ibnr")), QStringLiteral("8010159"));

        // the answer is cached: asking again needs no request
        std::unique_ptr<LocationReply> again(harness.manager.queryLocation(request));
        QVERIFY(Test::waitForFinished(again.get()));
        QCOMPARE(again->result().size(), std::size_t(1));
        // The server still counts the first query, so a total of 1 means the second was answered
        // without any network access.
        QCOMPARE(harness.server.requests().size(), 1);
    }
};

VELMORA_TEST_MAIN(HafasQueryManagerTest)

#include "tst_hafasquerymanager.moc"
