/*
 * Runs the backend's location and journey queries against a local HTTP server and checks the
 * replies as well as the requests the server recorded. A journey query passes through three
 * stages: the stop list, the search, and one route request for each journey found. A loaded stop
 * list stays in the backend, so tests about the later stages call loadStops() first. Canned
 * answers are registered before the query they serve, and the search answer goes in ahead of
 * serveRoutes(). init() rebuilds server, network manager and backend, so neither stops nor
 * recorded requests carry over to the next test.
 */
#include "operatortestutil.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <ltglinkbackend.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

const QString ticketShopHost = QStringLiteral("bilietas.ltglink.lt");
const QString stopListHost = QStringLiteral("stops.ltglink.invalid");
const QString stopListPath = QStringLiteral("/api/turnit/search");
const QString searchPath = QStringLiteral("/api/v2021/en-gb/journeys/search");
// Requests are built and results are read under this one key. If the backend stored its stop
// numbers under another, identifier() would find nothing here and the id comparisons would fail.
const QString identifierType = QStringLiteral("ltglinkint");

Location stop(int id)
{
    Location location;
    location.setType(Location::Stop);
    location.setIdentifier(identifierType, QString::number(id));
    return location;
}

// QDateTime compares instants, not clock faces: vilnius(10, 0) equals 07:00 UTC, because Vilnius
// is three hours ahead on this date.
QDateTime vilnius(int hour, int minute)
{
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute), QTimeZone("Europe/Vilnius"));
}

// Both ends carry an identifier, so neither needs a name lookup first. The 09:00 departure is the
// lower bound of the time window; J1 leaves at 10:00 and passes.
JourneyRequest journeyRequest()
{
    JourneyRequest request(stop(17), stop(3));
    request.setDepartureTime(vilnius(9, 0));
    return request;
}

// Sorted, so that comparisons do not depend on the order in which the backend returns stops. A
// location without the identifier shows up as 0, which no expected list contains.
QList<int> ids(const std::vector<Location> &locations)
{
    QList<int> result;
    for (const auto &location : locations) {
        result.push_back(location.identifier(identifierType).toInt());
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Inserts the id as written. For "J4 a/b?c" the slash and question mark stay in the string, while
// the request target checked in journeys() has them percent-encoded.
QString routePath(const QString &journeyId)
{
    return QLatin1String("/api/v2021/en-gb/journeys/") + journeyId + QLatin1String("/route");
}

/** The search fixture with only the journeys of @p journeyIds. */
QByteArray searchWith(const QStringList &journeyIds)
{
    // Journeys are copied whole and keep the fixture's order, whatever the order of journeyIds. An
    // id that the fixture lacks is skipped silently. No server is involved, so the _data()
    // functions can call this too.
    const auto all = QJsonDocument::fromJson(fixture(QStringLiteral("ltglink/search.json")))
                         .object()
                         .value(QLatin1String("Journeys"))
                         .toArray();
    QJsonArray journeys;
    for (const auto &journey : all) {
        if (journeyIds.contains(journey.toObject().value(QLatin1String("Id")).toString())) {
            journeys.push_back(journey);
        }
    }
    return QJsonDocument(QJsonObject {{QStringLiteral("Journeys"), journeys}}).toJson();
}

void expectUnknownTransportationType()
{
    // Has to run before the query that logs the message, and covers one occurrence. QTest also
    // fails a test whose expected message never comes, so call this only when the search answer
    // contains J1.
    QTest::ignoreMessage(
        QtDebugMsg,
        QRegularExpression(QStringLiteral("^ltglink: Unknown transportation type \"LINE_TRANSPORTATION_TYPE.BUS\"")));
}

} // namespace

// moc requires QObject to be the first base class. The fixture template comes second and supplies
// server, nam and backend.
class LTGLinkBackendTest
    : public QObject
    , public BackendTestFixture<LTGLinkBackend>
{
    Q_OBJECT

    void serveStopList(const HttpResponse &response)
    {
        server->addRoute(HttpRoute::get(stopListPath).onHost(stopListHost), response);
    }
    void serveStopList() { serveStopList(HttpResponse::json(fixture(QStringLiteral("ltglink/stops.json")))); }
    void serveSearch(const HttpResponse &response)
    {
        server->addRoute(HttpRoute::get(searchPath).onHost(ticketShopHost), response);
    }
    /** Route answers: J1's from its fixture (or @p failing status), every other one without legs. */
    void serveRoutes(const QStringList &failing = {})
    {
        // Failing routes go in first because the earliest matching route has to win. With failing
        // = {"J1"} the same path gets both this 500 and the fixture below, and routeFailure()
        // expects the 500.
        for (const auto &id : failing) {
            server->addRoute(HttpRoute::get(routePath(id)), HttpResponse(500, "broken"));
        }
        server->addRoute(HttpRoute::get(routePath(QStringLiteral("J1"))),
                         HttpResponse::json(fixture(QStringLiteral("ltglink/route-J1.json"))));
        // The empty path stands for any path on this host. Registered ahead of the search route,
        // it would answer the search as well, so serveSearch() comes before serveRoutes().
        server->addRoute(HttpRoute(QByteArray("GET"), QString()).onHost(ticketShopHost),
                         HttpResponse::json("{\"Legs\": [{\"IntermediateStops\": []}]}"));
    }
    QList<RecordedRequest> routeRequests() const
    {
        // Selects by suffix, which leaves out the search request: its path starts the same way but
        // ends in "/search".
        return requestsWhere(
            *server, [](const RecordedRequest &request) { return request.path().endsWith(QLatin1String("/route")); });
    }

    void loadStops()
    {
        // The backend fetches the list on its first location query, so one lookup is enough to
        // fill it. This adds one request for stopListPath to the server's record, which the tests
        // that count those requests include.
        serveStopList();
        auto query = locate(QStringLiteral("Kaunas"));
        QVERIFY(query.started);
        QVERIFY(query.finishesOnce());
        QCOMPARE(ids(query.reply->result()), QList<int> {3});
    }

private Q_SLOTS:
    void init()
    {
        // The language given here comes back as "locale=lt" in the stop list request that
        // locationSearch() checks.
        setUp({ticketShopHost, stopListHost}, QStringLiteral("lt_ltglink"), "Europe/Vilnius", {QStringLiteral("lt")});
    }
    void cleanup() { tearDown(); }

    void classAndCapabilities()
    {
        verifyQObjectBackend(backend.get());
        // A location with just a name must be looked up before a journey query; one that already
        // has the backend's identifier must not.
        QVERIFY(backend->needsLocationQuery(nameSearch(QStringLiteral("Kaunas")).location(),
                                            AbstractBackend::JourneyLookup));
        QVERIFY(!backend->needsLocationQuery(stop(3), AbstractBackend::JourneyLookup));
    }

    void locationSearch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("ids");

        QTest::newRow("town") << QStringLiteral("Vilnius") << QList<int> {17, 42};
        // The bracketed part plays no role in the match, so this row finds the same two stops as
        // the plain town name.
        QTest::newRow("bracketed addition") << QStringLiteral("Vilnius (Lithuania)") << QList<int> {17, 42};
        QTest::newRow("capitals") << QStringLiteral("KAUNAS") << QList<int> {3};
        QTest::newRow("empty key matches every stop") << QString() << QList<int> {3, 17, 42};
        QTest::newRow("unknown") << QStringLiteral("Riga") << QList<int> {};
    }
    void locationSearch()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, ids);

        serveStopList();
        auto query = locate(name);
        QVERIFY(query.started);
        QVERIFY(query.finishesOnce());
        // The leading :: selects the helper function, since QFETCH has declared a local variable
        // of the same name.
        QCOMPARE(::ids(query.reply->result()), ids);

        const auto requests = server->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.front().originalUrl,
                 QUrl(QLatin1String("https://") + stopListHost + stopListPath + QLatin1String("?locale=lt")));
    }

    void locationDetails()
    {
        loadStops();
        // Loaded: answered at once; of two stops with one id the first stays.
        auto query = locate(QStringLiteral("Vilnius"));
        // Not started means no pending query, yet finished() must still come exactly once.
        // startQuery() attaches its spy before calling the backend, so a signal sent during the
        // call is counted too.
        QVERIFY(!query.started);
        QVERIFY(query.finishesOnce());
        const auto &result = query.reply->result();
        const auto it = std::find_if(result.begin(), result.end(), [](const Location &location) {
            return location.identifier(identifierType) == QLatin1String("17");
        });
        QVERIFY(it != result.end());
        QCOMPARE(it->type(), Location::Stop);
        QCOMPARE(it->name(), QStringLiteral("Vilnius"));
        QCOMPARE(it->latitude(), 54.67f);
        QCOMPARE(it->longitude(), 25.28f);
        // Still the single request made by loadStops(): the second lookup was answered from
        // memory.
        QCOMPARE(requestsFor(*server, stopListPath).size(), 1);
    }

    void journeys()
    {
        loadStops();
        serveSearch(HttpResponse::json(fixture(QStringLiteral("ltglink/search.json"))));
        serveRoutes();
        expectUnknownTransportationType();
        auto query = plan(journeyRequest());
        QVERIFY(query.started);
        QVERIFY(query.finishesOnce());
        QCOMPARE(query.reply->error(), Reply::NoError);
        // A request to a path without a registered answer would be listed here, so this catches
        // wrongly built URLs.
        QVERIFY(server->unmatchedRequests().isEmpty());

        const auto searches = requestsFor(*server, searchPath);
        QCOMPARE(searches.size(), 1);
        // The comma's encoding is visible only in the raw target, because queryItems() decodes it.
        // The closing "&" makes sure the value ends after the 1.
        QVERIFY(searches.front().target.contains("Passengers=BONUS_SCHEME_GROUP.ADULT%2C1&"));
        QCOMPARE(queryItems(searches.front()),
                 strings({"departureDate=2024-05-01", "currencyId=CURRENCY.EUR",
                          "Passengers=BONUS_SCHEME_GROUP.ADULT,1", "OriginStopId=17", "DestinationStopId=3"}));
        // Every journey's route is asked for; the identifier stays one path segment.
        const auto routes = routeRequests();
        // Four requests for two resulting journeys: J2 and J3 are asked for as well, although both
        // are dropped from the result.
        QCOMPARE(routes.size(), 4);
        QVERIFY(std::any_of(routes.cbegin(), routes.cend(), [](const RecordedRequest &request) {
            return request.target == "/api/v2021/en-gb/journeys/J4%20a%2Fb%3Fc/route?includeIntermediateStops=true";
        }));

        // Outside the time window (J2) and with an unknown stop (J3): left out as a whole.
        const auto &result = query.reply->result();
        // J1 comes first and J4 last, which the checks on front() and back() rely on.
        QCOMPARE(result.size(), 2u);
        const auto &sections = result.front().sections();
        QCOMPARE(sections.size(), 2u);
        QCOMPARE(sections[0].mode(), JourneySection::PublicTransport);
        QCOMPARE(sections[0].from().identifier(identifierType), QStringLiteral("17"));
        QCOMPARE(sections[0].to().identifier(identifierType), QStringLiteral("42"));
        // The request's stop(17) has no coordinates; this value equals the one locationDetails()
        // sees for the same stop in the loaded list.
        QCOMPARE(sections[0].from().latitude(), 54.67f);
        QCOMPARE(sections[0].scheduledDepartureTime(), vilnius(10, 0));
        // Scheduled and expected times are kept apart: planned for 10:00, expected at 10:05, and
        // likewise five minutes late on arrival.
        QCOMPARE(sections[0].expectedDepartureTime(), vilnius(10, 5));
        QCOMPARE(sections[0].scheduledArrivalTime(), vilnius(10, 20));
        QCOMPARE(sections[0].expectedArrivalTime(), vilnius(10, 25));
        QCOMPARE(sections[0].notes(), QStringList {QStringLiteral("Vilnius - Kaunas")});
        QCOMPARE(sections[0].route().line().name(), QStringLiteral("101"));
        QCOMPARE(sections[0].route().line().mode(), Line::Train);
        // The written time is kept and read in the stop's zone.
        QCOMPARE(sections[1].scheduledDepartureTime(), vilnius(10, 30));
        QVERIFY(sections[1].notes().isEmpty());
        QCOMPARE(sections[1].route().line().name(), QStringLiteral("701"));
        // J1 is the journey that triggers the unknown type message, yet both its sections are
        // trains. An unknown type therefore neither drops the section nor changes its mode.
        QCOMPARE(sections[1].route().line().mode(), Line::Train);

        // Route leg j gives the intermediate stops of section j.
        QCOMPARE(sections[0].intermediateStops().size(), 1u);
        const auto &lentvaris = sections[0].intermediateStops().front();
        QCOMPARE(lentvaris.stopPoint().name(), QStringLiteral("Lentvaris"));
        QCOMPARE(lentvaris.stopPoint().type(), Location::Place);
        QCOMPARE(lentvaris.stopPoint().timeZone(), QTimeZone("Europe/Vilnius"));
        QCOMPARE(lentvaris.stopPoint().country(), QStringLiteral("Lithuania"));
        QCOMPARE(lentvaris.scheduledArrivalTime(), vilnius(10, 12));
        QCOMPARE(lentvaris.scheduledDepartureTime(), vilnius(10, 13));
        // One stop in the first section and two in the second, so swapped legs would be noticed.
        QCOMPARE(sections[1].intermediateStops().size(), 2u);
        QCOMPARE(sections[1].intermediateStops().back().stopPoint().name(), QStringLiteral("Palemonas"));

        QCOMPARE(result.back().sections().front().route().line().name(), QStringLiteral("103"));
        // The attribution comes with found journeys; searchWithoutJourneys() checks that it is
        // absent otherwise.
        QVERIFY(attributionNames(query.reply.get()).contains(QStringLiteral("LTG Link")));
    }

    void routeFailure_data()
    {
        QTest::addColumn<QStringList>("journeyIds");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<int>("journeys");
        QTest::addColumn<int>("error");

        // A failed route request costs a journey its intermediate stops, not its place in the
        // result, and leaves no error while at least one journey remains.
        QTest::newRow("journey kept without its stops")
            << strings({"J1"}) << strings({"J1"}) << 1 << int(Reply::NoError);
        QTest::newRow("one of two fails")
            << strings({"J1", "J4 a/b?c"}) << strings({"J4 a/b?c"}) << 2 << int(Reply::NoError);
        // J2 lies outside the time window, so nothing is left and the route failure becomes the
        // reply's error. With a working route the same journey gives no network error, as
        // searchWithoutJourneys() shows.
        QTest::newRow("nothing arrived") << strings({"J2"}) << strings({"J2"}) << 0 << int(Reply::NetworkError);
    }
    void routeFailure()
    {
        QFETCH(QStringList, journeyIds);
        QFETCH(QStringList, failing);
        QFETCH(int, journeys);
        QFETCH(int, error);

        loadStops();
        serveSearch(HttpResponse::json(searchWith(journeyIds)));
        serveRoutes(failing);
        if (journeyIds.contains(QStringLiteral("J1"))) {
            expectUnknownTransportationType();
        }
        auto query = plan(journeyRequest());
        QVERIFY(query.finishesOnce());
        QCOMPARE(int(query.reply->result().size()), journeys);
        QCOMPARE(int(query.reply->error()), error);
        // The rows that fail J1 expect at least one journey, and the count has been compared
        // above, so front() exists.
        if (failing.contains(QStringLiteral("J1"))) {
            for (const auto &section : query.reply->result().front().sections()) {
                QVERIFY(section.intermediateStops().empty());
            }
        }
    }

    void searchWithoutJourneys_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no journeys") << QByteArray("{\"Journeys\": []}");
        QTest::newRow("only a journey outside the time window") << searchWith(strings({"J2"}));
        QTest::newRow("not JSON") << QByteArray("<html></html>");
    }
    void searchWithoutJourneys()
    {
        QFETCH(QByteArray, body);
        loadStops();
        serveSearch(HttpResponse::json(body));
        serveRoutes();
        auto query = plan(journeyRequest());
        QVERIFY(query.finishesOnce());
        QVERIFY(query.reply->result().empty());
        // A search answer that arrives but yields nothing is not a network failure, even when it
        // is not JSON. The stop list is treated more strictly, see stopListFailure_data().
        QVERIFY(query.reply->error() != Reply::NetworkError);
        QVERIFY(!attributionNames(query.reply.get()).contains(QStringLiteral("LTG Link")));
    }

    void searchFailure()
    {
        loadStops();
        serveSearch(HttpResponse(500, "broken"));
        auto query = plan(journeyRequest());
        QVERIFY(query.finishesOnce());
        QCOMPARE(query.reply->error(), Reply::NetworkError);
        QVERIFY(!query.reply->errorString().isEmpty());
        // Without a search answer there are no journey ids, so no route may be requested.
        QVERIFY(routeRequests().isEmpty());
    }

    void journeyWaitsForStopList()
    {
        // The delay keeps the list under way while both queries start. J4 is used because it logs
        // no unknown type message.
        serveStopList(HttpResponse::json(fixture(QStringLiteral("ltglink/stops.json"))).withDelay(100));
        serveSearch(HttpResponse::json(searchWith(strings({"J4 a/b?c"}))));
        serveRoutes();
        // The journey query comes first and triggers the load; the location query joins it. The
        // event loop does not run between the two calls, so the list cannot arrive early.
        auto journey = plan(journeyRequest());
        auto location = locate(QStringLiteral("Kaunas"));
        QVERIFY(journey.started);
        QVERIFY(location.started);
        QVERIFY(journey.finishesOnce());
        QVERIFY(location.finishesOnce());
        QCOMPARE(journey.reply->result().size(), 1u);
        QCOMPARE(ids(location.reply->result()), QList<int> {3});
        QCOMPARE(requestsFor(*server, stopListPath).size(), 1);
    }

    void stopListFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("server error") << 500 << QByteArray("broken");
        // A list without stops counts as a failure despite its status 200. Otherwise an empty list
        // would be kept and later queries would not try again.
        QTest::newRow("no stops") << 200 << QByteArray("{\"Stops\": {\"Countries\": []}}");
        QTest::newRow("not JSON") << 200 << QByteArray("<html></html>");
    }
    void stopListFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        // Served once, so that the good answer which loadStops() registers later gets the second
        // request.
        server->addRoute(HttpRoute::get(stopListPath), {HttpResponse(status, body, "application/json")},
                         HttpServer::ServeOnce);
        // Here the location query triggers the load and the journey query waits, the reverse of
        // journeyWaitsForStopList(). One failed request has to finish both.
        auto location = locate(QStringLiteral("Kaunas"));
        auto journey = plan(journeyRequest());
        QVERIFY(location.finishesOnce());
        QVERIFY(journey.finishesOnce());
        QCOMPARE(location.reply->error(), Reply::NetworkError);
        QCOMPARE(journey.reply->error(), Reply::NetworkError);
        QVERIFY(!journey.reply->errorString().isEmpty());
        QVERIFY(requestsFor(*server, searchPath).isEmpty());

        // A later query tries again.
        loadStops();
        // One failed request shared by the two queries, plus one for the retry.
        QCOMPARE(requestsFor(*server, stopListPath).size(), 2);
    }
};

VELMORA_TEST_MAIN(LTGLinkBackendTest)

#include "tst_ltglinkbackend.moc"
