/*
 * Tests the backend directly, without a Manager, against a server that plays the operator's web
 * service. A location or journey query first needs the station list; once that is loaded, location
 * queries are answered from memory and journeys need just the train list. The tests therefore
 * either call loadStations() first or start queries while the list is still on its way, to check
 * that they share one download, fail together and survive the deletion of a reply or of the
 * backend. Routes and expected warnings have to be set before the query that triggers them.
 */
#include "operatortestutil.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <srbijavozbackend.h>

#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

const QString serviceHost = QStringLiteral("webapi1.srbvoz.rs");
const QString stationListPath = QStringLiteral("/ekarta/api/stanica");
const QString trainListPath = QStringLiteral("/ekarta/api/listavozova/ListaVozova_Web");
// Has to be the identifier type the backend itself uses: station() writes codes under it and
// codes() reads them back.
const QString identifierType = QStringLiteral("srbvozid");

// Carries a code but no name, so the backend can plan with it without a location query.
Location station(int code)
{
    Location location;
    location.setType(Location::Stop);
    location.setIdentifier(identifierType, QString::number(code));
    return location;
}

// The month is fixed to March 2022, so only the day varies: belgrade(20, 0, 40) is 00:40 on 20
// March, local time.
QDateTime belgrade(int day, int hour, int minute)
{
    return QDateTime(QDate(2022, 3, day), QTime(hour, minute), QTimeZone("Europe/Belgrade"));
}

// The default of 12:00 lies between the two trains of the fixture, so 7400 is dropped and 7401,
// leaving at 23:50, remains.
JourneyRequest journeyRequest(const QDateTime &departure = belgrade(19, 12, 0))
{
    JourneyRequest request(station(16052), station(16319));
    request.setDepartureTime(departure);
    return request;
}

// Sorted and without duplicates, so expected lists must be ascending, and a station returned twice
// goes unnoticed here; tests that care check the size of the result too. A location without a code
// is not skipped but shows up as 0, since toInt() gives 0 for an empty string.
QList<int> codes(const std::vector<Location> &locations)
{
    QList<int> result;
    for (const auto &location : locations) {
        const auto code = location.identifier(identifierType).toInt();
        if (!result.contains(code)) {
            result.push_back(code);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Reads the first section of each journey, which therefore must have one. Unlike codes() it keeps
// duplicates, so a train reported twice makes the comparison fail.
QStringList trainNumbers(const std::vector<Journey> &journeys)
{
    QStringList result;
    for (const auto &journey : journeys) {
        result.push_back(journey.sections().front().route().line().name());
    }
    // Makes the comparison independent of the order in which the backend returns the journeys.
    result.sort();
    return result;
}

/** The operator lists "Lapovo Station", which no station of the file is called. */
void expectMissingStationWarnings()
{
    // To be called once per station list that is really read, and before the query: Qt Test also
    // fails when an announced message does not come. Tests in which the list fails to load or is
    // never processed must not call it.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Missing station data for \"Lapovo Station\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^To fix this")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Usually, the issue is a name mismatch")));
}

} // namespace

// QObject has to stay the first base class, as moc requires. The fixture base supplies the server,
// the backend and the helpers for starting queries.
class SrbijavozBackendTest
    : public QObject
    , public BackendTestFixture<SrbijavozBackend>
{
    Q_OBJECT

    void serveStationList(const HttpResponse &response)
    {
        // Takes any response, so tests can delay the list to keep a download open while they act.
        server->addRoute(HttpRoute::get(stationListPath).onHost(serviceHost), response);
    }
    void serveStationList()
    {
        serveStationList(HttpResponse::json(fixture(QStringLiteral("srbijavoz/stations.json"))));
    }
    void serveTrains(const HttpResponse &response)
    {
        server->addRoute(HttpRoute::get(trainListPath).onHost(serviceHost), response);
    }

    /** Reads the station list with a first location query. */
    void loadStations()
    {
        // Afterwards the backend holds the list, so later location queries need no request. This
        // one adds one request for the list, which tests that count requests have to include.
        serveStationList();
        expectMissingStationWarnings();
        auto query = locate(QStringLiteral("Novi Sad"));
        QVERIFY(query.started);
        QVERIFY(query.finishesOnce());
        QCOMPARE(codes(query.reply->result()), QList<int> {16319});
    }

private Q_SLOTS:
    void init()
    {
        // Every name of the manual mapping must be in the station file.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Error in manual mapping")));
        // Qt Test runs init() before each data row too, so every row starts with a backend that
        // has no station list. The warning pattern above also has to be set here, since Qt Test
        // clears it after each test function.
        setUp({serviceHost}, QStringLiteral("rs_srbijavoz"), "Europe/Belgrade", {QStringLiteral("sr")});
    }
    void cleanup() { tearDown(); }

    void capabilities()
    {
        // Compares the whole set of flags, so an additional capability fails the test as well.
        QCOMPARE(backend->capabilities(), int(AbstractBackend::SecureTransport));
        Location named;
        named.setName(QStringLiteral("Novi Sad"));
        QVERIFY(backend->needsLocationQuery(named, AbstractBackend::JourneyLookup));
        QVERIFY(backend->needsLocationQuery(named, AbstractBackend::StopoverLookup));
        // With a code there is nothing to resolve; by name alone, both kinds of lookup above need
        // a location query first.
        QVERIFY(!backend->needsLocationQuery(station(16319), AbstractBackend::JourneyLookup));
    }

    void locationSearch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("codes");

        // The search name is Latin, while the station found has a Cyrillic name; locationDetails()
        // checks that name for the same query.
        QTest::newRow("manual mapping") << QStringLiteral("Subotica Predgrade") << QList<int> {16402};
        QTest::newRow("manual mapping to a cyrillic name") << QStringLiteral("Gugalj") << QList<int> {12000};
        QTest::newRow("cyrillic search") << QStringLiteral("Гугаљ") << QList<int> {12000};
        QTest::newRow("diacritics") << QStringLiteral("Pančevo glavna") << QList<int> {16500};
        QTest::newRow("ending ce meets ca") << QStringLiteral("Užice") << QList<int> {16600};
        QTest::newRow("word station removed") << QStringLiteral("Zemun") << QList<int> {16100};
        // "Lapovo Station" keeps its capitalised word: it does not meet the file's Lapovo.
        QTest::newRow("word Station kept") << QStringLiteral("Lapovo") << QList<int> {16200};
        QTest::newRow("built-in station") << QStringLiteral("Subotica Javna") << QList<int> {16410};
        // Part of a name is enough: both the suburb, 16402, and the built-in station, 16410, are
        // found.
        QTest::newRow("substring") << QStringLiteral("Subotica") << QList<int> {16402, 16410};
        QTest::newRow("empty key matches every coded station")
            << QString() << QList<int> {12000, 16052, 16100, 16200, 16319, 16402, 16410, 16500, 16600};
        // The station must be missing from the result altogether. If it were returned without a
        // code, codes() would give {0}, not an empty list.
        QTest::newRow("station without code") << QStringLiteral("Kraljevo") << QList<int> {};
    }
    void locationSearch()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, codes);

        serveStationList();
        expectMissingStationWarnings();
        auto query = locate(name);
        QVERIFY(query.started);
        QVERIFY(query.finishesOnce());
        // The :: is needed because QFETCH declares a local variable codes that hides the function.
        QCOMPARE(::codes(query.reply->result()), codes);

        const auto requests = server->requests();
        // The search itself happens locally: whatever the name, the only request is the one for
        // the full list.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.front().originalUrl, QUrl(QLatin1String("https://") + serviceHost + stationListPath));
    }

    void locationDetails()
    {
        loadStations();

        // Loaded: answered at once.
        auto query = locate(QStringLiteral("Subotica Predgrade"));
        // Not started means that no asynchronous work is pending, yet the reply still has to
        // finish, and exactly once.
        QVERIFY(!query.started);
        QVERIFY(query.finishesOnce());
        QCOMPARE(query.reply->result().size(), 1u);
        const auto &predgradje = query.reply->result().front();
        QCOMPARE(predgradje.type(), Location::Stop);
        QCOMPARE(predgradje.name(), QStringLiteral("Суботица предграђе"));
        QCOMPARE(predgradje.latitude(), 46.09f);
        QCOMPARE(predgradje.longitude(), 19.67f);

        auto builtIn = locate(QStringLiteral("Subotica Javna"));
        QVERIFY(builtIn.finishesOnce());
        QCOMPARE(builtIn.reply->result().size(), 1u);
        QCOMPARE(builtIn.reply->result().front().name(), QStringLiteral("Subotica Javna Skladista"));
        QCOMPARE(builtIn.reply->result().front().latitude(), 46.094215f);
        QCOMPARE(builtIn.reply->result().front().longitude(), 19.696104f);

        auto unmatched = locate(QStringLiteral("Lapovo"));
        QVERIFY(unmatched.finishesOnce());
        QCOMPARE(unmatched.reply->result().size(), 1u);
        QCOMPARE(unmatched.reply->result().front().name(), QStringLiteral("Lapovo Station"));
        // Without a match in the station file there is no position. The station is still returned,
        // under the operator's name, with NaN as its latitude.
        QVERIFY(std::isnan(unmatched.reply->result().front().latitude()));

        // The one request is that of loadStations(); none of the three searches above added
        // another.
        QCOMPARE(requestsFor(*server, stationListPath).size(), 1);
    }

    void journeyRequestAndTimeWindow_data()
    {
        QTest::addColumn<bool>("arrival");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QStringList>("trains");

        // Both trains run on the requested day. Departing from 12:00 leaves 7401, from 9:00 both,
        // and arriving by 11:00 leaves 7400.
        QTest::newRow("departure, earlier train dropped") << false << belgrade(19, 12, 0) << strings({"7401"});
        QTest::newRow("departure, both") << false << belgrade(19, 9, 0) << strings({"7400", "7401"});
        QTest::newRow("arrival") << true << belgrade(19, 11, 0) << strings({"7400"});
    }
    void journeyRequestAndTimeWindow()
    {
        QFETCH(bool, arrival);
        QFETCH(QDateTime, dateTime);
        QFETCH(QStringList, trains);

        loadStations();
        serveTrains(HttpResponse::json(fixture(QStringLiteral("srbijavoz/trains.json"))));
        auto request = journeyRequest();
        // journeyRequest() has already set a departure at 12:00, so the arrival has to replace it.
        // If both limits applied, no train could leave after 12:00 and arrive by 11:00, and 7400
        // would not be found.
        if (arrival) {
            request.setArrivalTime(dateTime);
        } else {
            request.setDepartureTime(dateTime);
        }
        auto query = plan(request);
        QVERIFY(query.started);
        QVERIFY(query.finishesOnce());
        QCOMPARE(query.reply->error(), Reply::NoError);
        QCOMPARE(trainNumbers(query.reply->result()), trains);

        const auto sent = requestsFor(*server, trainListPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.front().originalUrl.scheme(), QStringLiteral("https"));
        QCOMPARE(sent.front().originalUrl.host(), serviceHost);
        // The date goes out as month-day-year and no time is sent, so the service cannot apply the
        // time window; the backend does so on the answer.
        QCOMPARE(queryItems(sent.front()),
                 strings({"stanicaod=16052", "stanicado=16319", "datum=03-19-2022", "brojputnika=1", "razred=2"}));
    }

    void journeyDetails_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");

        QTest::newRow("serbian") << QStringLiteral("sr") << QStringLiteral("Воз саобраћа свакодневно");
        QTest::newRow("english") << QStringLiteral("en") << QStringLiteral("Runs daily");
    }
    void journeyDetails()
    {
        QFETCH(QString, language);
        QFETCH(QString, note);

        // Has to come before loadStations(), so that the list is loaded into the backend with this
        // language and not into the one made by init().
        makeBackend({language});
        loadStations();
        serveTrains(HttpResponse::json(fixture(QStringLiteral("srbijavoz/trains.json"))));
        auto query = plan(journeyRequest());
        QVERIFY(query.finishesOnce());
        QCOMPARE(query.reply->result().size(), 1u);

        const auto &journey = query.reply->result().front();
        QCOMPARE(journey.sections().size(), 1u);
        const auto &section = journey.sections().front();
        QCOMPARE(section.mode(), JourneySection::PublicTransport);
        QCOMPARE(section.route().line().name(), QStringLiteral("7401"));
        QCOMPARE(section.route().line().mode(), Line::Train);
        // The train runs on past the requested station: its destination is 16402, while the
        // section ends at 16319.
        QCOMPARE(section.route().destination().identifier(identifierType), QStringLiteral("16402"));
        QCOMPARE(section.from().identifier(identifierType), QStringLiteral("16052"));
        QCOMPARE(section.to().identifier(identifierType), QStringLiteral("16319"));
        // The request held only a code, so the position must have been filled in from the station
        // data.
        QCOMPARE(section.from().latitude(), 44.79f);
        // Past midnight: the arrival is on the next day.
        QCOMPARE(section.scheduledDepartureTime(), belgrade(19, 23, 50));
        QCOMPARE(section.scheduledArrivalTime(), belgrade(20, 0, 40));
        QCOMPARE(section.notes(), QStringList {note});

        // Strictly between boarding and alighting; the stop with an unknown code is left out.
        const auto &stops = section.intermediateStops();
        // Also guards the indexing below, as QCOMPARE leaves the test on a mismatch.
        QCOMPARE(stops.size(), 2u);
        QCOMPARE(stops[0].stopPoint().identifier(identifierType), QStringLiteral("16100"));
        QCOMPARE(stops[0].scheduledArrivalTime(), belgrade(19, 23, 58));
        QCOMPARE(stops[0].scheduledDepartureTime(), belgrade(19, 23, 59));
        QCOMPARE(stops[1].stopPoint().identifier(identifierType), QStringLiteral("16200"));
        // The day changes between two stops: 16100 is left at 23:59 on the 19th and 16200 reached
        // at 00:05 on the 20th. Each time needs its own day, not just the final arrival.
        QCOMPARE(stops[1].scheduledArrivalTime(), belgrade(20, 0, 5));
        QCOMPARE(stops[1].scheduledDepartureTime(), belgrade(20, 0, 6));

        const auto attributions = attributionNames(query.reply.get());
        QVERIFY(attributions.contains(QStringLiteral("Srbija Voz")));
        QVERIFY(attributions.contains(QStringLiteral("OpenStreetMap®")));
    }

    void journeyWaitsForStationList()
    {
        // The delay keeps the download open until both queries have been started.
        serveStationList(HttpResponse::json(fixture(QStringLiteral("srbijavoz/stations.json"))).withDelay(100));
        serveTrains(HttpResponse::json(fixture(QStringLiteral("srbijavoz/trains.json"))));
        expectMissingStationWarnings();
        auto first = plan(journeyRequest());
        auto second = locate(QStringLiteral("Novi Sad"));
        QVERIFY(first.started);
        QVERIFY(second.started);
        QVERIFY(first.finishesOnce());
        QVERIFY(second.finishesOnce());
        QCOMPARE(trainNumbers(first.reply->result()), strings({"7401"}));
        QCOMPARE(codes(second.reply->result()), QList<int> {16319});

        // One station list for both, then the train list.
        const auto requests = server->requests();
        // The journey must not ask for trains before the stations are known, and the second query
        // must not start a download of its own.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path(), stationListPath);
        QCOMPARE(requests[1].path(), trainListPath);
    }

    void journeyWithoutStationCodes()
    {
        Location named;
        named.setName(QStringLiteral("Novi Sad"));
        // The origin has a name only. The backend does not resolve it itself when planning, so the
        // query is refused.
        auto query = plan(JourneyRequest(named, station(16319)));
        QVERIFY(!query.started);
        // Lets the event loop run, so that a request sent late would still reach the server and be
        // noticed.
        QTest::qWait(50);
        QVERIFY(server->requests().isEmpty());
    }

    void trainListFailure()
    {
        loadStations();
        // The stations are already loaded, so the error can only come from the train list.
        serveTrains(HttpResponse(500, "broken"));
        auto query = plan(journeyRequest());
        QVERIFY(query.finishesOnce());
        QCOMPARE(query.reply->error(), Reply::NetworkError);
        QVERIFY(!query.reply->errorString().isEmpty());
        QVERIFY(query.reply->result().empty());
    }

    void stationListFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("server error") << 500 << QByteArray("broken");
        // A successful status is not enough: an empty array and a JSON object both count as a
        // failed load, just like a 500.
        QTest::newRow("empty list") << 200 << QByteArray("[]");
        QTest::newRow("not a list") << 200 << QByteArray("{}");
    }
    void stationListFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        // Served once, so the failure is used up by the first download and the route added by
        // loadStations() can answer the next.
        server->addRoute(HttpRoute::get(stationListPath), {HttpResponse(status, body, "application/json")},
                         HttpServer::ServeOnce);
        auto location = locate(QStringLiteral("Novi Sad"));
        // Started while the location query is still waiting, so both depend on the same download
        // and must report the same error text.
        auto journey = plan(journeyRequest());
        QVERIFY(location.finishesOnce());
        QVERIFY(journey.finishesOnce());
        QCOMPARE(location.reply->error(), Reply::NetworkError);
        QCOMPARE(journey.reply->error(), Reply::NetworkError);
        QVERIFY(!location.reply->errorString().isEmpty());
        QCOMPARE(journey.reply->errorString(), location.reply->errorString());

        // A later query tries again.
        loadStations();
        // One failed download shared by two queries, plus the retry. A third would mean that they
        // did not share it, or that the failure was not forgotten cleanly.
        QCOMPARE(requestsFor(*server, stationListPath).size(), 2);
    }

    void replyDeletedWhileOthersWait()
    {
        serveStationList(HttpResponse::json(fixture(QStringLiteral("srbijavoz/stations.json"))).withDelay(200));
        serveTrains(HttpResponse::json(fixture(QStringLiteral("srbijavoz/trains.json"))));
        expectMissingStationWarnings();
        // The first query's reply owns the download; the second waits for it.
        auto first = locate(QStringLiteral("Novi Sad"));
        auto waiting = plan(journeyRequest());
        QVERIFY(first.started);
        QVERIFY(waiting.started);
        // Long enough for the request to go out, but well under the delay of 200 ms, so the reply
        // is deleted in the middle of the download.
        QTest::qWait(50);
        first.reply.reset();

        // The waiting query must neither hang nor fail with the deleted reply; it still gets the
        // stations and then its train.
        QVERIFY(waiting.finishesOnce());
        QCOMPARE(waiting.reply->error(), Reply::NoError);
        QCOMPARE(trainNumbers(waiting.reply->result()), strings({"7401"}));
    }

    void backendDestroyedWhileQueriesWait()
    {
        // No warnings are announced here: the list must never be processed, and Qt Test would fail
        // the test for messages that did not come.
        serveStationList(HttpResponse::json(fixture(QStringLiteral("srbijavoz/stations.json"))).withDelay(100));
        auto first = locate(QStringLiteral("Novi Sad"));
        auto waiting = plan(journeyRequest());
        QVERIFY(waiting.started);
        // Both queries are still open at this point, because the answer is held back for 100 ms.
        backend.reset();
        // The task goes with the first reply; nothing may run on the backend that is gone.
        first.reply.reset();
        // Longer than the delay, so a response still being handled would arrive within this wait
        // and touch the destroyed backend.
        QTest::qWait(200);
        // The waiting reply outlives the backend but is not finished by it.
        QVERIFY(waiting.finished->isEmpty());
    }
};

VELMORA_TEST_MAIN(SrbijavozBackendTest)

#include "tst_srbijavozbackend.moc"
