/*
 * Runs the backend against a test server that plays the operator's site, and checks both the
 * requests it sends and the results it builds from the answers. Requests share one host and path,
 * so routes and request counts tell them apart by the r item of the query. A journey takes three
 * steps: the station list, a search, then one timetable per accepted train. Most journey tests
 * therefore call loadStations() first, then register the search and timetable answers, and start
 * the query last. The fixture's server and backend are shared by the helpers and tests, and are
 * set up anew by init().
 */
#include "operatortestutil.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <zpcgbackend.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Used for setUp() as well as for the routes. Both have to name the same host, or the backend's
// requests would match no route.
const QString serviceHost = QStringLiteral("zpcg.me");
// The identifier type under which stations carry the operator's own spelling of their name.
// Requests need it to be usable without a lookup, and results are compared by it.
const QString identifierType = QStringLiteral("zpcgname");

// The name doubles as the identifier, so the location can go straight into a journey request. A
// location made by nameSearch() lacks the identifier and needs a location query first.
Location station(const QString &name)
{
    Location location;
    location.setType(Location::Stop);
    location.setName(name);
    location.setIdentifier(identifierType, name);
    return location;
}

// The month is fixed to May 2024, so podgorica(2, 0, 40) is 00:40 on 2 May. The zone is given
// explicitly to keep the comparisons independent of the machine's own time zone.
QDateTime podgorica(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute), QTimeZone("Europe/Podgorica"));
}

// The late hour matters: trains that leave after 23:00 on 1 May can arrive on 2 May, which the
// tests of the day change rely on. Moving it changes the expected dates and the rows of
// searchFiltering_data().
JourneyRequest journeyRequest()
{
    JourneyRequest request(station(QStringLiteral("Podgorica")), station(QStringLiteral("Bar")));
    request.setDepartureTime(podgorica(1, 23, 0));
    return request;
}

// The query lists only the items that must be present. A request with more of them still matches:
// the route r=api/stations also answers r=api/stations with locale=sr.
HttpRoute serviceRoute(const QString &query)
{
    return HttpRoute::get(QStringLiteral("/")).onHost(serviceHost).withQuery(QUrlQuery(query));
}

// Gives each identifier once and in sorted order, so that comparisons depend neither on the order
// of the results nor on duplicates. The sort is case-sensitive, which puts "BIJELO POLJE" before
// "Bar" in the expected lists.
QStringList identifiers(const std::vector<Location> &locations)
{
    QStringList result;
    for (const auto &location : locations) {
        const auto id = location.identifier(identifierType);
        if (!result.contains(id)) {
            result.push_back(id);
        }
    }
    result.sort();
    return result;
}

// Keeps order and duplicates, unlike identifiers(), because the sequence of the stops is part of
// what is checked.
QStringList names(const std::vector<Stopover> &stops)
{
    QStringList result;
    for (const auto &stop : stops) {
        result.push_back(stop.stopPoint().name());
    }
    return result;
}

// Must be called before the station list arrives, and only in tests where it is read successfully:
// Qt Test fails a test when an announced message does not come. Each call covers one message, so a
// list that is read twice needs two calls.
void expectMissingStationWarnings()
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Missing station data for \"unknownville\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^To fix this")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Usually, the issue is a name mismatch")));
}

/** Collects the debug lines of the library while it lives. */
class DebugCollector
{
public:
    DebugCollector()
    {
        // The list is static and outlives the collector, so lines from an earlier data row have to
        // be dropped first.
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.debug=true"));
        // A message handler is a plain function pointer, so the lambda can capture nothing and
        // reaches the list through the static lines(). While it is installed, messages of other
        // types are swallowed, so warnings announced with QTest::ignoreMessage() must have been
        // printed before a collector is created.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtDebugMsg) {
                lines().push_back(message);
            }
        });
    }
    ~DebugCollector()
    {
        // Without this, later tests would lose their messages to the collector, and Qt Test would
        // no longer see warnings.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList &lines()
    {
        // Created at first use and kept until the program ends, so the lines can still be read
        // after the collector is gone.
        static QStringList collected;
        return collected;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// QObject has to stay the first base class, as moc requires it. The second base supplies the
// server, the backend and the query helpers.
class ZPCGBackendTest
    : public QObject
    , public BackendTestFixture<ZPCGBackend>
{
    Q_OBJECT

    void serveStationList(const HttpResponse &response)
    {
        server->addRoute(serviceRoute(QStringLiteral("r=api/stations")), response);
    }
    // This fixture lists "Unknownville", for which there is no station data. A test that lets the
    // backend read it has to call expectMissingStationWarnings() as well.
    void serveStationList() { serveStationList(HttpResponse::json(fixture(QStringLiteral("zpcg/stations.json")))); }
    void serveSearch(const HttpResponse &response)
    {
        server->addRoute(serviceRoute(QStringLiteral("r=api/search")), response);
    }
    void serveTimetable(const QString &id, const HttpResponse &response)
    {
        // Each train gets its own route: id 101 gives r=api/details&timetable=101. This lets one
        // train's timetable fail or be late while another's is fine.
        server->addRoute(serviceRoute(QLatin1String("r=api/details&timetable=") + id), response);
    }
    void serveTimetable(const QString &id)
    {
        // Picks the fixture by train id, so 101 is answered with zpcg/timetable-101.json. A new id
        // needs a file of that name.
        serveTimetable(id, HttpResponse::json(fixture(QLatin1String("zpcg/timetable-") + id + QLatin1String(".json"))));
    }
    QList<RecordedRequest> requestsOf(const QString &route) const
    {
        // Counts requests from the whole test, including those made by loadStations(). Compare
        // with that in mind when asking for api/stations.
        return requestsWhere(*server, [&route](const RecordedRequest &request) {
            return request.query().queryItemValue(QStringLiteral("r")) == route;
        });
    }

    // Brings the backend into the state where it holds the station list, by way of an ordinary
    // location query. After it, location queries are answered without a request, and journey
    // queries begin directly with the search. It must run on a backend that has no list yet, since
    // it expects the query to start a download.
    void loadStations()
    {
        serveStationList();
        expectMissingStationWarnings();
        auto query = locate(QStringLiteral("Bar"));
        QVERIFY(query.started);
        QVERIFY(query.finishesOnce());
        QCOMPARE(identifiers(query.reply->result()), strings({"Bar"}));
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before every test function and every data row, so each one starts
        // with a backend that has no station list. The exact request counts in the tests depend on
        // this.
        setUp({serviceHost}, QStringLiteral("me_zpcg"), "Europe/Podgorica",
              {QStringLiteral("en"), QStringLiteral("sr")});
    }
    void cleanup() { tearDown(); }

    void classAndCapabilities()
    {
        verifyQObjectBackend(backend.get());
        // A location with only a name has to be looked up first, while one that carries the
        // operator's identifier can be used as it is.
        QVERIFY(
            backend->needsLocationQuery(nameSearch(QStringLiteral("Bar")).location(), AbstractBackend::JourneyLookup));
        QVERIFY(!backend->needsLocationQuery(station(QStringLiteral("Bar")), AbstractBackend::StopoverLookup));
    }

    void locationSearch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("identifiers");

        // With no name to filter by, the expected list is everything the backend knows. Neither
        // "Unknownville" nor "Kolašin" is in it, for the reasons given by their rows below.
        QTest::newRow("empty name lists every listed station")
            << QString()
            << strings({"BIJELO POLJE", "Bar", "Golubovci", "Nikšić", "Podgorica", "Sutomore", "Virpazar"});
        QTest::newRow("cyrillic") << QStringLiteral("Подгорица") << strings({"Podgorica"});
        QTest::newRow("without diacritics") << QStringLiteral("niksic") << strings({"Nikšić"});
        // The search text is lower case, but the identifier must come back in the operator's exact
        // spelling, since later requests send it.
        QTest::newRow("later operator name wins") << QStringLiteral("bijelo") << strings({"BIJELO POLJE"});
        // A station has to be known from both sides: listed by the operator and present in the
        // station data. This row and the next each leave out one of the two.
        QTest::newRow("not in the station file") << QStringLiteral("Unknownville") << QStringList {};
        QTest::newRow("not listed by the operator") << QStringLiteral("Kolašin") << QStringList {};
    }
    void locationSearch()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, identifiers);

        serveStationList();
        expectMissingStationWarnings();
        auto query = locate(name);
        QVERIFY(query.started);
        QVERIFY(query.finishesOnce());
        // The leading :: is needed because the local variable fetched above hides the function of
        // the same name.
        QCOMPARE(::identifiers(query.reply->result()), identifiers);

        const auto sent = requestsOf(QStringLiteral("api/stations"));
        QCOMPARE(sent.size(), 1);
        // originalUrl is the address as the backend asked for it, so the scheme can be https
        // although a test server answers.
        QCOMPARE(sent.front().originalUrl.scheme(), QStringLiteral("https"));
        QCOMPARE(sent.front().originalUrl.path(), QStringLiteral("/"));
        // The station list is requested with locale=sr, whereas journeys() expects locale=en for
        // the timetables.
        QCOMPARE(queryItems(sent.front()), strings({"r=api/stations", "locale=sr"}));
    }

    void locationDetails()
    {
        loadStations();
        auto query = locate(QStringLiteral("Podgorica"));
        // The list is already loaded, so no request is started, yet the reply still has to finish
        // exactly once.
        QVERIFY(!query.started);
        QVERIFY(query.finishesOnce());
        QCOMPARE(query.reply->result().size(), 1u);
        const auto &location = query.reply->result().front();
        QCOMPARE(location.type(), Location::Stop);
        QCOMPARE(location.name(), QStringLiteral("Podgorica"));
        QCOMPARE(location.latitude(), 42.43f);
        QCOMPARE(location.longitude(), 19.27f);
    }

    void journeys()
    {
        loadStations();
        // The answers must be registered before plan(), because the backend goes from the search
        // to the timetables on its own.
        serveSearch(HttpResponse::json(fixture(QStringLiteral("zpcg/search.json"))));
        serveTimetable(QStringLiteral("101"));
        serveTimetable(QStringLiteral("102"));
        auto query = plan(journeyRequest());
        QVERIFY(query.started);
        QVERIFY(query.finishesOnce());
        QCOMPARE(query.reply->error(), Reply::NoError);
        QVERIFY(server->unmatchedRequests().isEmpty());

        const auto searches = requestsOf(QStringLiteral("api/search"));
        QCOMPARE(searches.size(), 1);
        // Only the date is sent, not the hour. Trains that left before the requested time can thus
        // be in the answer, and the backend has to drop them itself.
        QCOMPARE(queryItems(searches.front()),
                 strings({"r=api/search", "from=Podgorica", "to=Bar", "date=2024-05-01"}));
        const auto timetables = requestsOf(QStringLiteral("api/details"));
        // One timetable request for each of the two trains, sent in the order of the search
        // result, so the first one asks for 101.
        QCOMPARE(timetables.size(), 2);
        QCOMPARE(queryItems(timetables.front()), strings({"r=api/details", "timetable=101", "locale=en"}));

        const auto &result = query.reply->result();
        QCOMPARE(result.size(), 2u);
        const auto &section = result.front().sections().front();
        QCOMPARE(section.mode(), JourneySection::PublicTransport);
        QCOMPARE(section.route().line().name(), QStringLiteral("6100"));
        QCOMPARE(section.route().line().mode(), Line::LongDistanceTrain);
        QCOMPARE(section.route().destination().identifier(identifierType), QStringLiteral("Bar"));
        QCOMPARE(section.from().identifier(identifierType), QStringLiteral("Podgorica"));
        QCOMPARE(section.from().latitude(), 42.43f);
        QCOMPARE(section.to().name(), QStringLiteral("Bar"));
        // The arrival at 00:40 is earlier in the day than the departure at 23:50, so it belongs to
        // 2 May although the search was for 1 May.
        QCOMPARE(section.scheduledDepartureTime(), podgorica(1, 23, 50));
        QCOMPARE(section.scheduledArrivalTime(), podgorica(2, 0, 40));
        // Each time earlier than the one before moves to the next day.
        const auto &stops = section.intermediateStops();
        QCOMPARE(names(stops), strings({"Golubovci", "Virpazar", "Sutomore"}));
        // Starting from 23:50, 23:58 is later and stays on 1 May. 00:10 is earlier than 23:58 and
        // moves to 2 May, and 00:26 is later than 00:10 and stays there.
        QCOMPARE(stops[0].scheduledArrivalTime(), podgorica(1, 23, 58));
        QCOMPARE(stops[1].scheduledArrivalTime(), podgorica(2, 0, 10));
        QCOMPARE(stops[2].scheduledDepartureTime(), podgorica(2, 0, 26));
        QCOMPARE(result.back().sections().front().route().line().mode(), Line::LocalTrain);
        QVERIFY(result.back().sections().front().intermediateStops().empty());

        const auto attributions = attributionNames(query.reply.get());
        // A result needs both attributions: one for the operator's timetable and one for the data
        // behind the stations.
        QVERIFY(attributions.contains(QStringLiteral("ŽPCG")));
        QVERIFY(attributions.contains(QStringLiteral("OpenStreetMap®")));
    }

    void searchFiltering_data()
    {
        // The column "requested" says whether the train is accepted, which shows both as a
        // timetable request and as a journey. "incomplete" says whether the train is reported as
        // unusable. A train that merely leaves too early is dropped without a report, so both are
        // false there.
        QTest::addColumn<QString>("departure");
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("incomplete");

        const auto pg = QStringLiteral("Podgorica");
        const auto bar = QStringLiteral("Bar");
        QTest::newRow("arrival after midnight") << "23:50"
                                                << "00:40" << pg << bar << true << false;
        // The request is at 23:00; a departure is never moved to the next day.
        QTest::newRow("departure after midnight") << "00:30"
                                                  << "01:30" << pg << bar << false << false;
        // An arrival equal to the departure is not taken for one a day later. The train counts as
        // incomplete, as do those with a missing or unreadable time or station in the rows below.
        QTest::newRow("equal times") << "23:30"
                                     << "23:30" << pg << bar << false << true;
        QTest::newRow("no departure") << ""
                                      << "23:40" << pg << bar << false << true;
        QTest::newRow("unreadable arrival") << "23:30"
                                            << "soon" << pg << bar << false << true;
        QTest::newRow("no start station") << "23:30"
                                          << "23:40" << QString() << bar << false << true;
        QTest::newRow("no destination") << "23:30"
                                        << "23:40" << pg << QString() << false << true;
    }
    void searchFiltering()
    {
        QFETCH(QString, departure);
        QFETCH(QString, arrival);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, requested);
        QFETCH(bool, incomplete);

        // Must come before the DebugCollector is created, as the expected station warnings would
        // otherwise never reach Qt Test.
        loadStations();
        const QJsonObject train {{QStringLiteral("i"), QStringLiteral("101")},
                                 {QStringLiteral("n"), QStringLiteral("6100")},
                                 {QStringLiteral("t"), QStringLiteral("fast")},
                                 {QStringLiteral("d"), departure},
                                 {QStringLiteral("a"), arrival}};
        // One result with one train, so each count checked below is either 0 or 1.
        const QJsonObject result {
            {QStringLiteral("f"), from}, {QStringLiteral("t"), to}, {QStringLiteral("s"), QJsonArray {train}}};
        serveSearch(HttpResponse::json(QJsonDocument(QJsonArray {result}).toJson()));
        // Served in rows that expect no timetable request too. An unwanted request then gets a
        // good answer and shows up in the counts below.
        serveTimetable(QStringLiteral("101"));

        DebugCollector debug;
        auto query = plan(journeyRequest());
        QVERIFY(query.finishesOnce());
        QCOMPARE(requestsOf(QStringLiteral("api/details")).size(), requested ? 1 : 0);
        QCOMPARE(query.reply->result().size(), requested ? 1u : 0u);
        // contains() compares whole lines, so the text must match exactly, including the prefix
        // and the word "one".
        QCOMPARE(DebugCollector::lines().contains(QStringLiteral("zpcg: Skipped one incomplete result")), incomplete);
    }

    void timetableFailure_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("journeys");

        // One failed timetable costs only its own journey. The query as a whole fails only when no
        // timetable is left.
        QTest::newRow("second fails") << 200 << 500 << 1;
        QTest::newRow("first fails") << 500 << 200 << 1;
        QTest::newRow("both fail") << 500 << 500 << 0;
    }
    void timetableFailure()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, journeys);

        loadStations();
        serveSearch(HttpResponse::json(fixture(QStringLiteral("zpcg/search.json"))));
        const auto timetable = [](const QString &id, int status) {
            return status == 200
                ? HttpResponse::json(fixture(QLatin1String("zpcg/timetable-") + id + QLatin1String(".json")))
                : HttpResponse(status, "broken");
        };
        serveTimetable(QStringLiteral("101"), timetable(QStringLiteral("101"), first));
        // The delay makes the second answer arrive last. "first fails" thus covers an error while
        // another timetable is still pending, and "second fails" an error that ends the query.
        serveTimetable(QStringLiteral("102"), timetable(QStringLiteral("102"), second).withDelay(50));
        auto query = plan(journeyRequest());
        QVERIFY(query.finishesOnce());
        QCOMPARE(int(query.reply->result().size()), journeys);
        // With one journey left the failure is not reported at all. NetworkError appears only when
        // both timetables are lost.
        QCOMPARE(query.reply->error(), journeys ? Reply::NoError : Reply::NetworkError);
        if (!journeys) {
            QVERIFY(!query.reply->errorString().isEmpty());
        }
    }

    void searchFailure()
    {
        loadStations();
        serveSearch(HttpResponse(500, "broken"));
        auto query = plan(journeyRequest());
        QVERIFY(query.finishesOnce());
        QCOMPARE(query.reply->error(), Reply::NetworkError);
        QVERIFY(!query.reply->errorString().isEmpty());
        // Without a search result there are no train ids, so nothing may be asked for.
        QVERIFY(requestsOf(QStringLiteral("api/details")).isEmpty());
    }

    void searchWithoutResults_data()
    {
        QTest::addColumn<QByteArray>("body");
        // There are two ways to have no trains: no result at all, or a result whose list is empty.
        // Neither may lead to a timetable request.
        QTest::newRow("empty") << QByteArray("[]");
        QTest::newRow("no trains") << QByteArray("[{\"f\": \"Podgorica\", \"t\": \"Bar\", \"s\": []}]");
    }
    void searchWithoutResults()
    {
        QFETCH(QByteArray, body);
        loadStations();
        serveSearch(HttpResponse::json(body));
        auto query = plan(journeyRequest());
        QVERIFY(query.finishesOnce());
        QVERIFY(query.reply->result().empty());
        // Leaves open which error is reported, as long as an empty answer is not mistaken for a
        // failed transfer.
        QVERIFY(query.reply->error() != Reply::NetworkError);
        QVERIFY(requestsOf(QStringLiteral("api/details")).isEmpty());
        QVERIFY(!attributionNames(query.reply.get()).contains(QStringLiteral("ŽPCG")));
    }

    void journeyWithoutStationNames()
    {
        auto request = journeyRequest();
        // The destination now has only a name and no identifier. The backend has to refuse the
        // query at once instead of looking the name up.
        request.setTo(nameSearch(QStringLiteral("Bar")).location());
        auto query = plan(request);
        QVERIFY(!query.started);
        // Gives a stray request time to arrive. The check after it covers every route, so not even
        // the station list may be fetched.
        QTest::qWait(50);
        QVERIFY(server->requests().isEmpty());
    }

    void journeyWaitsForStationList()
    {
        // The delay keeps the list pending while the journey query is already started. No
        // loadStations() here, since waiting for the list is what is tested.
        serveStationList(HttpResponse::json(fixture(QStringLiteral("zpcg/stations.json"))).withDelay(100));
        serveSearch(HttpResponse::json(fixture(QStringLiteral("zpcg/search.json"))));
        serveTimetable(QStringLiteral("101"));
        serveTimetable(QStringLiteral("102"));
        expectMissingStationWarnings();
        auto query = plan(journeyRequest());
        QVERIFY(query.started);
        QVERIFY(query.finishesOnce());
        QCOMPARE(query.reply->result().size(), 2u);
        const auto requests = server->requests();
        // One request for the station list, one search and two timetables. The search must come
        // second, because it can only be sent once the list is there.
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests[0].query().queryItemValue(QStringLiteral("r")), QStringLiteral("api/stations"));
        QCOMPARE(requests[1].query().queryItemValue(QStringLiteral("r")), QStringLiteral("api/search"));
    }

    void stationListFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("server error") << 500 << QByteArray("broken");
        // An empty list counts as a failure although the status is 200. It must not be kept as
        // loaded, or the later query below would find nothing.
        QTest::newRow("empty list") << 200 << QByteArray("[]");
    }
    void stationListFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        // ServeOnce uses up the faulty answer with the first request, so that the route added by
        // loadStations() answers the second.
        server->addRoute(serviceRoute(QStringLiteral("r=api/stations")),
                         {HttpResponse(status, body, "application/json")}, HttpServer::ServeOnce);
        // Both queries are started before the answer arrives, so they wait for the same download
        // and both have to be told of its failure.
        auto location = locate(QStringLiteral("Bar"));
        auto journey = plan(journeyRequest());
        QVERIFY(location.finishesOnce());
        QVERIFY(journey.finishesOnce());
        QCOMPARE(location.reply->error(), Reply::NetworkError);
        QCOMPARE(journey.reply->error(), Reply::NetworkError);
        QVERIFY(!journey.reply->errorString().isEmpty());

        // A later query tries again.
        loadStations();
        // One shared request for the two failed queries and one for the retry. A third would mean
        // that the waiting queries had each started a download.
        QCOMPARE(requestsOf(QStringLiteral("api/stations")).size(), 2);
    }

    void locationReplyDeletedDuringDownload()
    {
        serveStationList(HttpResponse::json(fixture(QStringLiteral("zpcg/stations.json"))).withDelay(100));
        expectMissingStationWarnings();
        auto first = locate(QStringLiteral("Bar"));
        QVERIFY(first.started);
        // The reply goes away before the answer has arrived. The download belongs to the backend
        // and must carry on without it.
        first.reply.reset();
        QTRY_COMPARE(requestsOf(QStringLiteral("api/stations")).size(), 1);
        // Longer than the delay of 100, so the list has been read by the time of the next query.
        QTest::qWait(200);

        auto later = locate(QStringLiteral("Bar"));
        // No new request: the list fetched for the deleted reply is kept and answers this query.
        QVERIFY(!later.started);
        QVERIFY(later.finishesOnce());
        QCOMPARE(identifiers(later.reply->result()), strings({"Bar"}));
        QCOMPARE(requestsOf(QStringLiteral("api/stations")).size(), 1);
    }

    // Announces no station warnings, because the list must not be read once the backend is gone.
    void backendDestroyedWhileQueriesWait()
    {
        serveStationList(HttpResponse::json(fixture(QStringLiteral("zpcg/stations.json"))).withDelay(100));
        auto waiting = locate(QStringLiteral("Bar"));
        QVERIFY(waiting.started);
        // Its station task goes with it; the waiting query must not run on the backend that is gone.
        backend.reset();
        // Runs the event loop past the delay of the answer, so that a callback left behind would
        // be called within the test.
        QTest::qWait(200);
        QVERIFY(waiting.finished->isEmpty());
    }
};

// The class is defined in a source file, so its moc output is included after it.
VELMORA_TEST_MAIN(ZPCGBackendTest)

#include "tst_zpcgbackend.moc"
