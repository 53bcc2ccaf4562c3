/*
 * Checks the request URLs that the backend builds and the replies it parses, without touching the
 * real network. Each test loads a canned answer into a local HTTP server, then runs a query
 * through a network access manager that redirects every request to that server. It then compares
 * both the request the server recorded and the result the reply collected. The server, manager and
 * backend are rebuilt for every test function and data row, so recorded requests never carry over.
 * Rejected queries are checked as well: they must return false and leave the server's request list
 * empty.
 */
#include "httpserver.h"
#include "opentripplannertestutil.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <journeyreply.h>
#include <journeyrequest.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <opentripplannerrestbackend.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <memory>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Serves as both the backend id set in init() and the key under which stopWithId() stores
// identifiers. The two must stay equal, because stop ids are stored and read back under this name.
const QString backendName = QStringLiteral("test-otp-rest");
// The trailing slash matters: expected URLs are formed by appending relative paths such as
// "index/stops" directly.
const QString endpoint = QStringLiteral("https://otp.example/otp/routers/default/");

Location coordinate(float lat, float lon)
{
    Location loc;
    loc.setCoordinate(lat, lon);
    return loc;
}

// Has an identifier and a name but no coordinate, so a query built from it can only refer to the
// stop by its id.
Location stopWithId(const QString &id)
{
    Location loc;
    loc.setName(QStringLiteral("Avondale"));
    loc.setIdentifier(backendName, id);
    return loc;
}

// Returns a list rather than a map, so comparisons also pin the order of the parameters and would
// notice duplicates. Values are percent-decoded here; tests that care about the encoding itself
// look at the raw target instead.
QList<QPair<QString, QString>> items(const RecordedRequest &request)
{
    return request.query().queryItems(QUrl::FullyDecoded);
}

} // namespace

class OpenTripPlannerRestBackendTest : public QObject
{
    Q_OBJECT

private:
    // The manager is built on a raw pointer to the server, so the server has to be created first
    // and destroyed last.
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<RedirectingNetworkAccessManager> m_nam;
    std::unique_ptr<OpenTripPlannerRestBackend> m_backend;

    // Yields a default-constructed request unless exactly one was recorded. A query that sends
    // nothing, or sends an extra request, therefore fails the comparisons that follow instead of
    // having an arbitrary request inspected.
    RecordedRequest onlyRequest() const
    {
        const auto requests = m_server->requests();
        return requests.size() == 1 ? requests.constFirst() : RecordedRequest();
    }

    void answer(const QByteArray &body, int status = 200)
    {
        // Drops the route registered earlier, at the latest by init(), so that only the new body
        // can be served. The same route answers stop, geocode, stop time and plan queries alike,
        // so a wrong path still gets an answer and tests must check the path themselves.
        m_server->clearRoutes();
        m_server->addRoute(HttpRoute::get(QString()), HttpResponse::json(body, status));
    }
    void answerWithFixture(const QString &path)
    {
        m_server->clearRoutes();
        m_server->addRoute(HttpRoute::get(QString()), HttpResponse::json(Test::readSharedFixture(path)));
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, and cleanup() after each
    // of them.
    void init()
    {
        m_server = std::make_unique<HttpServer>();
        m_nam = std::make_unique<RedirectingNetworkAccessManager>(m_server.get());
        // Lets the backend keep its https endpoint while the traffic ends up at the local server.
        // The URL as the backend built it stays available as originalUrl.
        m_nam->setRedirectEverything(true);
        m_backend = std::make_unique<OpenTripPlannerRestBackend>();
        QVERIFY(setOption(*m_backend, "endpoint", endpoint));
        m_backend->setBackendId(backendName);
        // A zone with an offset from UTC makes conversions visible: journey() passes 13:00 UTC and
        // expects 09:00 in the query.
        m_backend->setTimeZone(QTimeZone("America/New_York"));
        m_backend->init();
        answer("[]");
    }
    void cleanup()
    {
        // Tears down in the reverse order of init(), so the manager is gone before the server it
        // points to.
        m_backend.reset();
        m_nam.reset();
        m_server.reset();
    }

    void capabilities()
    {
        // The capability follows the scheme of the endpoint: https gives SecureTransport, plain
        // http gives 0. The cast to int gives QCOMPARE two operands of the same type.
        QCOMPARE(m_backend->capabilities(), int(AbstractBackend::SecureTransport));
        OpenTripPlannerRestBackend plain;
        QVERIFY(setOption(plain, "endpoint", QStringLiteral("http://otp.example/")));
        QCOMPARE(plain.capabilities(), 0);
        QCOMPARE(OpenTripPlannerRestBackend::staticMetaObject.superClass(), &AbstractBackend::staticMetaObject);
    }

    void needsLocationQuery()
    {
        // A coordinate is enough to plan a journey, but stop times are requested by stop id, so
        // only the stopover case needs a lookup first. A location with an id needs none in either
        // case, and one with just a name needs one even for a journey.
        const auto coord = coordinate(33.7f, -84.3f);
        QVERIFY(m_backend->needsLocationQuery(coord, AbstractBackend::StopoverLookup));
        QVERIFY(!m_backend->needsLocationQuery(coord, AbstractBackend::JourneyLookup));
        QVERIFY(
            !m_backend->needsLocationQuery(stopWithId(QStringLiteral("MARTA:803")), AbstractBackend::StopoverLookup));
        QVERIFY(
            !m_backend->needsLocationQuery(stopWithId(QStringLiteral("MARTA:803")), AbstractBackend::JourneyLookup));
        Location named;
        named.setName(QStringLiteral("Somewhere"));
        QVERIFY(m_backend->needsLocationQuery(named, AbstractBackend::JourneyLookup));
    }

    void locationByCoordinate_data()
    {
        QTest::addColumn<int>("maximumDistance");
        QTest::addColumn<QString>("radius");
        QTest::newRow("default") << 1000 << QStringLiteral("1000");
        // A distance of 0 is raised to a radius of 1 rather than sent as it is.
        QTest::newRow("zero") << 0 << QStringLiteral("1");
    }
    void locationByCoordinate()
    {
        QFETCH(int, maximumDistance);
        QFETCH(QString, radius);

        answer(R"([{"id":"MARTA:803","name":"Avondale Station","lat":33.775214,"lon":-84.282466}])");
        LocationRequest request(coordinate(33.775214f, -84.282466f));
        request.setMaximumDistance(maximumDistance);
        DrivenReply<LocationReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return m_backend->queryLocation(request, &reply, m_nam.get()); }));

        const auto recorded = onlyRequest();
        QCOMPARE(recorded.originalUrl.adjusted(QUrl::RemoveQuery), QUrl(endpoint + QLatin1String("index/stops")));
        // Coordinates are sent with six significant digits: 33.775214 becomes 33.7752 and
        // -84.282466 becomes -84.2825.
        const QList<QPair<QString, QString>> expected {{QStringLiteral("lat"), QStringLiteral("33.7752")},
                                                       {QStringLiteral("lon"), QStringLiteral("-84.2825")},
                                                       {QStringLiteral("radius"), radius}};
        QCOMPARE(items(recorded), expected);
        // QCOMPARE returns from the test function on a mismatch, so the index access below is not
        // reached with an empty result.
        QCOMPARE(reply.result().size(), 1);
        QCOMPARE(reply.result()[0].identifier(backendName), QStringLiteral("MARTA:803"));
    }

    void locationByName()
    {
        // The geocoder answer differs from the stop index: the label is in "description", and
        // longitude is "lng" instead of "lon". The leading "stop " is expected to be stripped from
        // the resulting name.
        answer(R"([{"description":"stop Main St & 5th","lat":29.7,"lng":-95.3,"id":"Houston:1"}])");
        // Braces are needed here; with parentheses this would declare a function instead of a
        // variable.
        LocationRequest request {Location()};
        request.setName(QStringLiteral("Main St & 5th+6th 100%"));
        DrivenReply<LocationReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return m_backend->queryLocation(request, &reply, m_nam.get()); }));

        const auto recorded = onlyRequest();
        QCOMPARE(recorded.path(), QStringLiteral("/otp/routers/default/geocode"));
        // Delimiters and '+' in the name arrive as typed.
        QVERIFY(recorded.target.contains("query=Main%20St%20%26%205th%2B6th%20100%25&"));
        // QUrlQuery leaves a literal '+' alone, so this decoded list would look the same whether
        // '+' was sent raw or as %2B. Only the check of the raw target above tells them apart.
        const QList<QPair<QString, QString>> expected {{QStringLiteral("query"), request.name()},
                                                       {QStringLiteral("stops"), QStringLiteral("true")},
                                                       {QStringLiteral("corners"), QStringLiteral("false")}};
        QCOMPARE(items(recorded), expected);
        QCOMPARE(reply.result().size(), 1);
        QCOMPARE(reply.result()[0].name(), QStringLiteral("Main St & 5th"));
    }

    void unservedRequests()
    {
        // With neither a name nor a coordinate there is nothing to search for.
        LocationRequest empty {Location()};
        DrivenReply<LocationReply> locationReply(empty, nullptr);
        QVERIFY(!m_backend->queryLocation(empty, &locationReply, m_nam.get()));

        LocationRequest rental(coordinate(1, 2));
        rental.setTypes(Location::RentedVehicleStation);
        QVERIFY(!m_backend->queryLocation(rental, &locationReply, m_nam.get()));

        JourneyRequest walk(coordinate(1, 2), coordinate(1.1f, 2.1f));
        walk.setModes(JourneySection::Walking);
        DrivenReply<JourneyReply> journeyReply(walk, nullptr);
        QVERIFY(!m_backend->queryJourney(walk, &journeyReply, m_nam.get()));
        // Returning false is not sufficient; none of the three rejected queries may have reached
        // the server either.
        QVERIFY(m_server->requests().isEmpty());
    }

    void stopover_data()
    {
        QTest::addColumn<QString>("stopId");
        // The enum travels as an int, so the column type needs no metatype registration;
        // stopover() casts it back.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("omitNonPickups");

        QTest::newRow("departures") << QStringLiteral("MARTA:803") << int(StopoverRequest::QueryDeparture)
                                    << QStringLiteral("index/stops/MARTA:803/stoptimes") << QStringLiteral("true");
        QTest::newRow("arrivals") << QStringLiteral("MARTA:803") << int(StopoverRequest::QueryArrival)
                                  << QStringLiteral("index/stops/MARTA:803/stoptimes") << QStringLiteral("false");
        // In the id, '/', '?', '#' and '%' have to be escaped or they would split the path or end
        // it early. The ':' between feed and stop stays literal.
        QTest::newRow("path characters") << QStringLiteral("1:a/b?c#d%") << int(StopoverRequest::QueryDeparture)
                                         << QStringLiteral("index/stops/1:a%2Fb%3Fc%23d%25/stoptimes")
                                         << QStringLiteral("true");
    }
    void stopover()
    {
        QFETCH(QString, stopId);
        QFETCH(int, mode);
        QFETCH(QString, path);
        QFETCH(QString, omitNonPickups);

        // Times are seconds relative to serviceDay: 1691121600 + 64200 gives 1691185800, which is
        // 5800 seconds after the requested time. The second entry has no scheduledArrival and must
        // still produce a result.
        answer(
            R"([{"pattern":{"id":"p"},"times":[{"serviceDay":1691121600,"scheduledDeparture":64200,"scheduledArrival":64200},
                                                 {"serviceDay":1691121600,"scheduledDeparture":65100}]}])");
        StopoverRequest request(stopWithId(stopId));
        request.setMode(StopoverRequest::Mode(mode));
        request.setDateTime(QDateTime::fromSecsSinceEpoch(1691180000, Qt::UTC));
        DrivenReply<StopoverReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return m_backend->queryStopover(request, &reply, m_nam.get()); }));

        const auto recorded = onlyRequest();
        // Taken from the raw target so that the percent escapes can be compared. An unescaped '?'
        // in the stop id would cut the path short here and fail the test.
        QCOMPARE(QString::fromLatin1(recorded.target.left(recorded.target.indexOf('?'))),
                 QStringLiteral("/otp/routers/default/") + path);
        const QList<QPair<QString, QString>> expected {{QStringLiteral("date"), QStringLiteral("1691180000")},
                                                       {QStringLiteral("numberOfDepartures"), QStringLiteral("12")},
                                                       {QStringLiteral("omitNonPickups"), omitNonPickups}};
        QCOMPARE(items(recorded), expected);
        QCOMPARE(reply.result().size(), 2);
        // The answer names no stop, so the id and name on each result can only come from the stop
        // in the request.
        for (const auto &departure : reply.result()) {
            QCOMPARE(departure.stopPoint().identifier(backendName), stopId);
            QCOMPARE(departure.stopPoint().name(), QStringLiteral("Avondale"));
        }
    }

    void journey()
    {
        // Leg times are milliseconds since the epoch, unlike the seconds used for stop times. The
        // answer is canned, so its places need not match the requested ones.
        answer(R"({"plan":{"itineraries":[{"legs":[{"mode":"BUS","transitLeg":true,"startTime":1628083380000,
            "endTime":1628083561000,"routeType":3,"routeShortName":"082","headsign":"DOWNTOWN",
            "from":{"name":"Travis St @ St Joseph Pkwy","lat":29.74,"lon":-95.38,"stopId":"Houston:624"},
            "to":{"name":"Travis St @ Prairie St","lat":29.76,"lon":-95.36}}]}]}})");
        Location stop = stopWithId(QStringLiteral("Houston:624"));
        JourneyRequest request(coordinate(52.521918f, 13.411344f), stop);
        request.setArrivalTime(QDateTime(QDate(2021, 8, 4), QTime(13, 0), Qt::UTC));
        DrivenReply<JourneyReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return m_backend->queryJourney(request, &reply, m_nam.get()); }));

        const auto recorded = onlyRequest();
        QCOMPARE(recorded.path(), QStringLiteral("/otp/routers/default/plan"));
        // A place is sent as "lat,lon" when it has only a coordinate and as the bare stop id when
        // it has one. Date and time are in the backend's time zone, and setting an arrival time
        // turns on arriveBy.
        const QList<QPair<QString, QString>> expected {{QStringLiteral("fromPlace"), QStringLiteral("52.5219,13.4113")},
                                                       {QStringLiteral("toPlace"), QStringLiteral("Houston:624")},
                                                       {QStringLiteral("date"), QStringLiteral("2021-08-04")},
                                                       {QStringLiteral("time"), QStringLiteral("09:00:00")},
                                                       {QStringLiteral("arriveBy"), QStringLiteral("true")}};
        QCOMPARE(items(recorded), expected);
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), 1);
        const auto &section = reply.result()[0].sections()[0];
        QCOMPARE(section.route().line().name(), QStringLiteral("082"));
        QCOMPARE(section.route().direction(), QStringLiteral("DOWNTOWN"));
        // No paging: the REST interface declares none.
        QVERIFY(reply.nextRequest().pagingContexts().empty());
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");

        QTest::newRow("HTTP error") << QByteArray("Bad gateway") << 502 << int(Reply::NetworkError);
        // The failure is reported inside a successful HTTP response, so it must be recognised from
        // the body; the 404 there is not the HTTP status.
        QTest::newRow("plan error") << QByteArray(R"({"error":{"id":404,"msg":"PATH_NOT_FOUND"}})") << 200
                                    << int(Reply::NoResults);
        QTest::newRow("not JSON") << QByteArray("<html></html>") << 200 << int(Reply::UnknownError);
        // Starts as a valid plan but ends inside the array, so it must count as a parse failure
        // and not as a plan without itineraries.
        QTest::newRow("cut off") << QByteArray(R"({"plan":{"itineraries":[)") << 200 << int(Reply::UnknownError);
    }
    void errors()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, error);

        answer(body, status);
        JourneyRequest request(coordinate(29.74f, -95.38f), coordinate(29.76f, -95.36f));
        DrivenReply<JourneyReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return m_backend->queryJourney(request, &reply, m_nam.get()); }));
        QVERIFY(reply.result().empty());
        // The expected code is compared exactly except in the NoResults row, where the value only
        // selects the other branch.
        if (error != Reply::NoResults) {
            QCOMPARE(int(reply.error()), error);
            QVERIFY(!reply.errorString().isEmpty());
        } else {
            // An empty list, not an error; the reply finishes without results.
            QVERIFY(reply.error() != Reply::NetworkError);
        }
    }

    void recordedAnswers()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();

        answerWithFixture(QStringLiteral("otp-rest/houston-plan.json"));
        JourneyRequest journeyRequest(coordinate(29.75f, -95.37f), coordinate(29.76f, -95.36f));
        DrivenReply<JourneyReply> journeyReply(journeyRequest, nullptr);
        QVERIFY(runQuery(journeyReply,
                         [&] { return m_backend->queryJourney(journeyRequest, &journeyReply, m_nam.get()); }));
        // The counts here and below belong to the recorded fixture files and have to change along
        // with them.
        QCOMPARE(journeyReply.result().size(), 3);
        for (const auto &journey : journeyReply.result()) {
            QVERIFY(journey.scheduledDepartureTime().isValid());
            QVERIFY(journey.scheduledArrivalTime() > journey.scheduledDepartureTime());
        }

        answerWithFixture(QStringLiteral("otp-rest/marta-stoptimes-avondale-by-date.json"));
        StopoverRequest stopoverRequest(stopWithId(QStringLiteral("MARTA:803")));
        DrivenReply<StopoverReply> stopoverReply(stopoverRequest, nullptr);
        QVERIFY(runQuery(stopoverReply,
                         [&] { return m_backend->queryStopover(stopoverRequest, &stopoverReply, m_nam.get()); }));
        // All 75 recorded entries come through, although stopover() shows a request with default
        // settings asking for 12; the reply is not trimmed on the client side.
        QCOMPARE(stopoverReply.result().size(), 75);
        QCOMPARE(stopoverReply.result()[0].stopPoint().identifier(backendName), QStringLiteral("MARTA:803"));
    }
};

// The class with Q_OBJECT is defined in a source file and not a header, so its generated moc code
// has to be included after it.
VELMORA_TEST_MAIN(OpenTripPlannerRestBackendTest)

#include "tst_opentripplannerrestbackend.moc"
