/*
 * Sends journey queries through a Manager to a test HTTP server and checks both directions: what
 * the parsed reply holds and what the outgoing request looked like. Each test registers one canned
 * answer for a host and path, asks a single named backend for a journey, waits for the reply to
 * finish, then compares the result and the one recorded request. The route has to be registered
 * before the query is sent. The first test goes through the GraphQL interface, the second through
 * the REST one.
 */
#include "managerharness.h"
#include "testmain.h"

#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <line.h>
#include <location.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Sets a position and nothing else, so a request built from it has no name or identifier to give
// the backend.
Location coordinate(float lat, float lon)
{
    Location loc;
    loc.setCoordinate(lat, lon);
    return loc;
}

} // namespace

/** Journey queries through the Manager, configured from network files like the embedded ones. */
class OpenTripPlannerManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The canned leg runs from 09:00 to 09:30 UTC on 2024-05-01, and nextDateTime is 10:00 UTC,
    // from which the paging context checked below is expected.
    void graphQLJourney()
    {
        ManagerHarness h;
        h.server.addRoute(HttpRoute::post(QStringLiteral("/otp/routers/default/index/graphql"))
                              .onHost(QStringLiteral("otp-graphql.test")),
                          HttpResponse::json(R"({"data":{"plan":{"nextDateTime":1714557600000,"itineraries":[{"legs":[
                {"startTime":1714554000000,"endTime":1714555800000,"mode":"RAIL","transitLeg":true,"distance":12000,
                 "from":{"name":"Berlin Hbf","lat":52.525,"lon":13.369,"stop":{"id":"de:11000:900003201","platformCode":"14"}},
                 "to":{"name":"Potsdam Hbf","lat":52.391,"lon":13.067,"stop":{"id":"de:12054:900230999"}},
                 "trip":{"tripHeadsign":"Brandenburg","route":{"shortName":"RE1","type":2,"color":"E2001A"}}}]}]}}})"));
        JourneyRequest request(coordinate(52.525f, 13.369f), coordinate(52.391f, 13.067f));
        request.setDepartureTime(QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
        request.setBackendIds({QStringLiteral("xx_otp_graphql")});
        // The caller owns the returned reply. Declared after the harness, it is destroyed before
        // it, while the manager and server still exist.
        std::unique_ptr<JourneyReply> reply(h.manager.queryJourney(request));
        QVERIFY(waitForFinished(reply.get()));

        QCOMPARE(reply->error(), Reply::NoError);
        // QCOMPARE leaves the method on a mismatch, so the element access below is not reached
        // with an empty result.
        QCOMPARE(reply->result().size(), 1);
        const auto &section = reply->result()[0].sections()[0];
        QCOMPARE(section.mode(), JourneySection::PublicTransport);
        QCOMPARE(section.route().line().name(), QStringLiteral("RE1"));
        QCOMPARE(section.route().direction(), QStringLiteral("Brandenburg"));
        QCOMPARE(section.from().name(), QStringLiteral("Berlin Hbf"));
        QCOMPARE(section.scheduledDeparturePlatform(), QStringLiteral("14"));
        QVERIFY(reply->nextRequest().pagingContexts().size() == 1);

        // The options of the network file reached the request.
        QCOMPARE(h.server.requests().size(), 1);
        const auto recorded = h.server.requests().constFirst();
        QCOMPARE(recorded.header("X-Test-Key"), QByteArray("xx-test-key"));
        const auto vars = QJsonDocument::fromJson(recorded.body).object().value(QLatin1String("variables")).toObject();
        // 08:00 UTC goes out as 10:00:00: the time sent is local time, here two hours ahead of
        // UTC.
        QCOMPARE(vars.value(QLatin1String("time")).toString(), QStringLiteral("10:00:00"));
        // The order of the array counts in this comparison. Object keys do not depend on insertion
        // order, as QJsonObject sorts them, so mode stands before qualifier.
        QCOMPARE(
            QJsonDocument(vars.value(QLatin1String("modes")).toArray()).toJson(QJsonDocument::Compact),
            QByteArray(
                R"([{"mode":"BICYCLE","qualifier":"RENT"},{"mode":"CARPOOL"},{"mode":"TRANSIT"},{"mode":"WALK"}])"));
    }

    // The canned bus leg leaves at 13:23:00 UTC on 2021-08-04, three minutes after the requested
    // departure.
    void restJourney()
    {
        ManagerHarness h;
        h.server.addRoute(
            HttpRoute::get(QStringLiteral("/otp/routers/default/plan")).onHost(QStringLiteral("otp-rest.test")),
            HttpResponse::json(R"({"plan":{"itineraries":[{"legs":[
                {"startTime":1628083380000,"endTime":1628083561000,"mode":"BUS","transitLeg":true,"routeType":3,
                 "routeShortName":"82","headsign":"DOWNTOWN",
                 "from":{"name":"Travis St @ St Joseph Pkwy","lat":29.7446,"lon":-95.3799,"stopId":"Houston:624"},
                 "to":{"name":"Travis St @ Prairie St","lat":29.7607,"lon":-95.3632,"stopId":"Houston:667"}}]}]}})"));
        JourneyRequest request(coordinate(29.7446f, -95.3799f), coordinate(29.7607f, -95.3632f));
        request.setDepartureTime(QDateTime(QDate(2021, 8, 4), QTime(13, 20), Qt::UTC));
        request.setBackendIds({QStringLiteral("xx_otp_rest")});
        std::unique_ptr<JourneyReply> reply(h.manager.queryJourney(request));
        QVERIFY(waitForFinished(reply.get()));

        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(reply->result().size(), 1);
        const auto &section = reply->result()[0].sections()[0];
        QCOMPARE(section.route().line().name(), QStringLiteral("82"));
        QCOMPARE(section.route().line().mode(), Line::Bus);
        QCOMPARE(section.to().name(), QStringLiteral("Travis St @ Prairie St"));

        QCOMPARE(h.server.requests().size(), 1);
        const auto query = h.server.requests().constFirst().query();
        // The coordinates were passed as floats. Widened to double, 29.7446f is about 29.7446003,
        // so the text has to be shortened to match this exactly.
        QCOMPARE(query.queryItemValue(QStringLiteral("fromPlace")), QStringLiteral("29.7446,-95.3799"));
        // 13:20 UTC becomes 08:20:00, local time five hours behind UTC.
        QCOMPARE(query.queryItemValue(QStringLiteral("time")), QStringLiteral("08:20:00"));
        QCOMPARE(query.queryItemValue(QStringLiteral("arriveBy")), QStringLiteral("false"));
    }
};

VELMORA_TEST_MAIN(OpenTripPlannerManagerTest)

#include "tst_opentripplannermanager.moc"
