/*
 * Runs a NavitiaBackend against a local HttpServer and checks both the requests it sends and what
 * it makes of the answers. A RedirectingNetworkAccessManager sits between the two, so the backend
 * keeps using its configured https endpoint while the local server records and answers the
 * traffic. Each test registers its routes first, then hands a request to run(), which calls the
 * backend's query method, waits for the reply to finish and returns it. Request tests compare the
 * recorded query item by item, in order; answer tests look at the reply, and some also at the
 * on-disk cache. Server, manager and backend are rebuilt for each test row, and the cache is
 * emptied with them.
 */
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <cache.h>
#include <individualtransport.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <navitiabackend.h>
#include <pagingcontext.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// The .test top-level domain is reserved, so this name has no public DNS entry. It is used as the
// backend's endpoint option, as the host the manager lets through and as the host expected in
// recorded requests, and these have to agree.
const QString endpointHost = QStringLiteral("api.navitia.test");
// Made up, in the form of the real ones.
const QString secret = QStringLiteral("3f2c9d1e-7b4a-4e8f-a6d2-5c1b0e9f8a7d");

/** A reply driven as the Manager drives it: one pending query when the backend started one. */
template<typename ReplyT>
class DrivenReply : public ReplyT
{
public:
    using Reply::setPendingQueryCount;
    using ReplyT::ReplyT;
};

// Takes latitude first, while the expected requests write longitude first: stopAt(48.85f, 2.35f)
// shows up as "2.35;48.85".
Location stopAt(float lat, float lon, const QString &name = QStringLiteral("Stop"))
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(name);
    loc.setCoordinate(lat, lon);
    return loc;
}

// Leaves the coordinate unset. Journey and stopover queries refuse such a location, while a
// location query searches for it by name.
Location named(const QString &name)
{
    Location loc;
    loc.setName(name);
    return loc;
}

// The baseline that the journey tests vary. In Paris time the departure becomes
// datetime=20170413T133946, and the coordinates come out with six significant digits: 48.856614 is
// sent as 48.8566 and 2.3522219 as 2.35222. Changing a value here means changing the expected
// items in journeyRequestItems_data() too.
JourneyRequest journeyRequest()
{
    JourneyRequest request(stopAt(48.856614f, 2.3522219f), stopAt(48.8583736f, 2.2922926f));
    request.setDepartureTime(QDateTime(QDate(2017, 4, 13), QTime(13, 39, 46), QTimeZone("Europe/Paris")));
    request.setMaximumResults(12);
    return request;
}

// The baseline for stopover queries. 17:05 in Paris is expected as from_datetime=20170427T170500,
// and the coordinate ends up in the URL path instead of the query.
StopoverRequest stopoverRequest(StopoverRequest::Mode mode = StopoverRequest::QueryDeparture)
{
    StopoverRequest request(stopAt(48.85f, 2.35f));
    request.setMode(mode);
    request.setDateTime(QDateTime(QDate(2017, 4, 27), QTime(17, 5), QTimeZone("Europe/Paris")));
    return request;
}

/** "key=value" for each query item, in request order. */
QStringList queryItems(const RecordedRequest &request)
{
    QStringList items;
    // Full decoding lets the expected lists be written in plain text, with [] and spaces as they
    // are. Repeated keys such as first_section_mode[] stay separate items, so duplicates and order
    // remain visible to the comparison.
    const auto pairs = request.query().queryItems(QUrl::FullyDecoded);
    for (const auto &item : pairs) {
        items.push_back(item.first + QLatin1Char('=') + item.second);
    }
    return items;
}

// Builds the items expected when a request is limited to certain line modes: everything not
// allowed is forbidden by name. One allowed mode leaves 15 of the 16 names, two leave 14.
QStringList forbiddenModesBut(const QStringList &allowed)
{
    // The order matters, because verifySent() compares whole lists: the backend has to send its
    // forbidden modes in this same order.
    static const char *names[] = {"Air",
                                  "Boat",
                                  "Bus",
                                  "BusRapidTransit",
                                  "Coach",
                                  "Ferry",
                                  "Funicular",
                                  "LocalTrain",
                                  "LongDistanceTrain",
                                  "Metro",
                                  "RailShuttle",
                                  "RapidTransit",
                                  "Shuttle",
                                  "Taxi",
                                  "Train",
                                  "Tramway"};
    QStringList items;
    for (const char *name : names) {
        // Compares whole names, so allowing "Train" still forbids "LocalTrain" and
        // "LongDistanceTrain".
        if (!allowed.contains(QLatin1String(name))) {
            items.push_back(QLatin1String("forbidden_uris[]=physical_mode:") + QLatin1String(name));
        }
    }
    return items;
}

// Turns the compact integers of the data tables into transports. For example, 12 splits into mode
// 1 and qualifier 2, and 20 into mode 2 and qualifier 0. Qualifiers therefore have to stay below
// 10.
std::vector<IndividualTransport> individualTransports(const QList<int> &codes)
{
    // mode * 10 + qualifier
    std::vector<IndividualTransport> result;
    for (int code : codes) {
        result.emplace_back(IndividualTransport::Mode(code / 10), IndividualTransport::Qualifier(code % 10));
    }
    return result;
}

QByteArray fixture(const char *name)
{
    return Test::readSharedFixture(QLatin1String("navitia/") + QLatin1String(name));
}

// A minimal answer with one journey of one section. NEXT and PREV are placeholders that paging()
// replaces with real links; the replacement is case-sensitive, so the lower-case "next" and "prev"
// relation names are left alone.
const QByteArray journeyWithLinks = R"j({"journeys": [{"sections": [{"type": "public_transport",
    "from": {"embedded_type": "stop_point", "name": "A", "stop_point": {"coord": {"lat": "48.8", "lon": "2.3"}}},
    "to": {"embedded_type": "stop_point", "name": "B", "stop_point": {"coord": {"lat": "48.9", "lon": "2.4"}}},
    "base_departure_date_time": "20170413T135400", "base_arrival_date_time": "20170413T140800",
    "display_informations": {"label": "C"}}]}],
    "links": [{"rel": "next", "href": "NEXT"}, {"rel": "prev", "href": "PREV"}],
    "feed_publishers": [{"name": "OIF - STIF Ile de France", "url": "http:\/\/www.vianavigo.com", "license": "ODbL"}]
})j";

} // namespace

// The three members form a chain: the manager holds a pointer to the server, and queries on the
// backend are given the manager. Qt Test calls init() before and cleanup() after every data row,
// so rows share no requests, routes or cache entries.
class NavitiaBackendTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpServer> server;
    // Declared after the server it points to, so that it is destroyed first even if cleanup() has
    // not run.
    std::unique_ptr<RedirectingNetworkAccessManager> nam;
    std::unique_ptr<NavitiaBackend> backend;

    /** A backend configured the way the configuration loader does it. */
    void configure(const QString &coverage)
    {
        // Starts from a new object each time, so a test can call configure() again with another
        // coverage and nothing set by init() carries over.
        backend = std::make_unique<NavitiaBackend>();
        const QJsonObject options {{QStringLiteral("endpoint"), endpointHost},
                                   {QStringLiteral("coverage"), coverage},
                                   {QStringLiteral("authorization"), secret}};
        // The options are written through the meta-object by name instead of through setters,
        // which also tests that the properties exist under the names a configuration uses.
        const auto &mo = NavitiaBackend::staticMetaObject;
        for (auto it = options.begin(); it != options.end(); ++it) {
            const int index = mo.indexOfProperty(it.key().toUtf8().constData());
            // indexOfProperty() returns -1 for an unknown name, so renaming a property fails here
            // and not later as a puzzling request.
            QVERIFY(index >= 0);
            QVERIFY(mo.property(index).writeOnGadget(backend.get(), it.value().toVariant()));
        }
        // The tests look up cache entries under this id, and needsLocationQuery_data() uses the
        // same string for its identifier.
        backend->setBackendId(QStringLiteral("fr_navitia"));
        backend->setTimeZone(QTimeZone("Europe/Paris"));
        // Comes last, after the options, the id and the time zone have been set.
        backend->init();
    }

    // Runs one query to its end. The caller names the reply type, while the request type is
    // deduced from the argument and the member function pointer. The reply has no parent, so the
    // returned pointer is its sole owner.
    template<typename ReplyT, typename RequestT>
    std::unique_ptr<DrivenReply<ReplyT>> run(const RequestT &request,
                                             bool (NavitiaBackend::*query)(const RequestT &, ReplyT *,
                                                                           QNetworkAccessManager *) const,
                                             bool *started = nullptr)
    {
        auto reply = std::make_unique<DrivenReply<ReplyT>>(request, nullptr);
        // wait() below reports only signals emitted while it is waiting. The finished signal thus
        // has to arrive through the event loop; one emitted directly by the query or by
        // setPendingQueryCount() would end in the timeout.
        QSignalSpy finished(reply.get(), &Reply::finished);
        const bool didStart = (backend.get()->*query)(request, reply.get(), nam.get());
        if (started) {
            *started = didStart;
        }
        // Whether something is pending is known only once the query method has returned. A refused
        // query sets the count to 0, and the reply is still expected to finish, so refusals go
        // through the same wait.
        reply->setPendingQueryCount(didStart ? 1 : 0);
        // A timeout only prints a warning and the unfinished reply is returned; it is the caller's
        // own checks that decide the result.
        if (!finished.wait(5000)) {
            qWarning() << "reply did not finish";
        }
        return reply;
    }
    auto runJourney(const JourneyRequest &request, bool *started = nullptr)
    {
        return run<JourneyReply>(request, &NavitiaBackend::queryJourney, started);
    }
    auto runStopover(const StopoverRequest &request, bool *started = nullptr)
    {
        return run<StopoverReply>(request, &NavitiaBackend::queryStopover, started);
    }
    auto runLocation(const LocationRequest &request, bool *started = nullptr)
    {
        return run<LocationReply>(request, &NavitiaBackend::queryLocation, started);
    }

    /** The one request the server received. */
    RecordedRequest onlyRequest()
    {
        const auto requests = server->requests();
        // Any other number of requests gives a warning and a default-constructed record. Tests
        // that send a second query therefore call clearRequests() before it.
        if (requests.size() != 1) {
            qWarning() << "expected one request, got" << requests.size();
            return {};
        }
        return requests.front();
    }

    /** The one request went to the endpoint over https, with the credential and exactly @p items. */
    void verifySent(const QStringList &items)
    {
        // originalUrl is the address the backend asked for, before it was led to the local server,
        // so it can be checked against the real endpoint.
        const auto sent = onlyRequest();
        // Tests that register a route for one exact path rely on this flag to notice a request for
        // a different path.
        QVERIFY(sent.matched);
        QCOMPARE(sent.originalUrl.scheme(), QStringLiteral("https"));
        QCOMPARE(sent.originalUrl.host(), endpointHost);
        // QUrl reports -1 when the URL names no port, so this means the default port of https.
        QCOMPARE(sent.originalUrl.port(), -1);
        // The credential is the entire header value, with no scheme word such as "Basic" in front.
        QCOMPARE(sent.header("Authorization"), secret.toUtf8());
        // An exact list comparison: an extra, missing, repeated or reordered item fails.
        QCOMPARE(queryItems(sent), items);
    }

    /** The backend refused the query without any traffic. */
    void verifyRefused(bool started)
    {
        QVERIFY(!started);
        // Lets the event loop run for a moment, so that a request sent in spite of the refusal has
        // time to reach the server before the record is checked.
        QTest::qWait(50);
        QVERIFY(server->requests().isEmpty());
    }

private Q_SLOTS:
    void init()
    {
        // Clears cache entries left by earlier rows. In errors(), for instance, the "not found"
        // row stores a negative entry, and the "server error" row after it uses the same request
        // and expects a miss.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
             QLatin1String("/org.zanthe.velmora"))
            .removeRecursively();
        // The server comes first, because it has to be listening before the manager gets its
        // pointer.
        server = std::make_unique<HttpServer>();
        QVERIFY(server->isListening());
        nam = std::make_unique<RedirectingNetworkAccessManager>(server.get());
        // Only the endpoint is let through by default. paging() later checks that refusedUrls() is
        // empty, to show that no other host was asked for.
        nam->allowHost(endpointHost);
        configure(QStringLiteral("fr-idf"));
    }
    void cleanup()
    {
        // Tears down in the reverse order of init(): the manager points to the server and has to
        // go before it.
        backend.reset();
        nam.reset();
        server.reset();
    }

    void options()
    {
        const auto &mo = NavitiaBackend::staticMetaObject;
        // Options can be set by name only if the meta-object is the backend's own and derives from
        // that of AbstractBackend.
        QCOMPARE(mo.superClass(), &AbstractBackend::staticMetaObject);
        NavitiaBackend fresh;
        for (const char *name : {"endpoint", "coverage", "authorization"}) {
            // An unknown name gives index -1 and with it an invalid property, which the readable
            // check below turns into a failure.
            const auto property = mo.property(mo.indexOfProperty(name));
            QVERIFY(property.isReadable());
            QVERIFY(property.isWritable());
            QCOMPARE(property.metaType(), QMetaType::fromType<QString>());
            // On a backend nobody has configured, each option reads as an empty string.
            QCOMPARE(property.readOnGadget(&fresh).toString(), QString());
        }
        QCOMPARE(mo.property(mo.indexOfProperty("coverage")).readOnGadget(backend.get()).toString(),
                 QStringLiteral("fr-idf"));
        // Compares the complete set of flags, so a capability that is added or dropped has to be
        // reflected here.
        QCOMPARE(backend->capabilities(), 0x27);
    }

    void needsLocationQuery_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<bool>("needed");

        // Carries an identifier under this backend's own id and still needs a query, because only
        // a usable coordinate makes the lookup unnecessary.
        Location withId = named(QStringLiteral("Gare de Lyon"));
        withId.setIdentifier(QStringLiteral("fr_navitia"), QStringLiteral("stop_area:OIF:SA:8768600"));
        QTest::newRow("coordinate") << stopAt(48.84f, 2.37f) << false;
        QTest::newRow("name only") << named(QStringLiteral("Gare de Lyon")) << true;
        QTest::newRow("identifier only") << withId << true;
        // Latitudes end at 90 degrees, so 123 counts as having no coordinate at all.
        QTest::newRow("out of range") << stopAt(123.0f, 2.37f) << true;
    }
    void needsLocationQuery()
    {
        QFETCH(Location, location);
        QFETCH(bool, needed);
        // The answer depends on the location alone; both kinds of lookup have to agree.
        QCOMPARE(backend->needsLocationQuery(location, AbstractBackend::JourneyLookup), needed);
        QCOMPARE(backend->needsLocationQuery(location, AbstractBackend::StopoverLookup), needed);
    }

    // Each row pairs request settings with the path and the full item list they have to produce.
    // The list is put together in the order the backend sends it: head, count, forbidden modes,
    // first and last section modes, tail.
    void journeyRequestItems_data()
    {
        QTest::addColumn<QString>("coverage");
        QTest::addColumn<bool>("arrival");
        QTest::addColumn<int>("maximumResults");
        QTest::addColumn<QList<int>>("lineModes");
        QTest::addColumn<QList<int>>("accessModes");
        QTest::addColumn<QList<int>>("egressModes");
        QTest::addColumn<bool>("paths");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("items");

        const QString coveragePath = QStringLiteral("/v1/coverage/fr-idf/journeys");
        // Coordinates are written longitude first, rounded to six significant digits from the
        // values in journeyRequest().
        const QStringList head {QStringLiteral("from=2.35222;48.8566"), QStringLiteral("to=2.29229;48.8584"),
                                QStringLiteral("datetime=20170413T133946"),
                                QStringLiteral("datetime_represents=departure")};
        const QStringList tail {QStringLiteral("disable_geojson=true"), QStringLiteral("depth=0"),
                                QStringLiteral("add_poi_infos[]=bss_stands")};
        const QStringList walk {QStringLiteral("first_section_mode[]=walking"),
                                QStringLiteral("last_section_mode[]=walking")};
        // The codes are mode times ten plus qualifier, so this is walking with qualifier 0.
        const QList<int> walking {IndividualTransport::Walk * 10};

        // An empty list of line modes means no restriction, so no forbidden_uris[] items are
        // expected.
        QTest::newRow("departure") << QStringLiteral("fr-idf") << false << 12 << QList<int>() << walking << walking
                                   << false << coveragePath
                                   << head + QStringList {QStringLiteral("count=12")} + walk + tail;
        // Only the last item differs from a departure query; the time itself stays the same.
        QStringList arrivalHead = head;
        arrivalHead.last() = QStringLiteral("datetime_represents=arrival");
        // A maximum of 0 is raised to 1, the smallest count sent. The next row shows that 1 is
        // passed on as it is.
        QTest::newRow("arrival, count 0")
            << QStringLiteral("fr-idf") << true << 0 << QList<int>() << walking << walking << false << coveragePath
            << arrivalHead + QStringList {QStringLiteral("count=1")} + walk + tail;
        QTest::newRow("count 1") << QStringLiteral("fr-idf") << false << 1 << QList<int>() << walking << walking
                                 << false << coveragePath
                                 << head + QStringList {QStringLiteral("count=1")} + walk + tail;
        // Without a coverage, the whole coverage part drops out of the path, while the query items
        // stay the same.
        QTest::newRow("no coverage") << QString() << false << 12 << QList<int>() << walking << walking << false
                                     << QStringLiteral("/v1/journeys")
                                     << head + QStringList {QStringLiteral("count=12")} + walk + tail;
        // Allowing one mode is expressed by forbidding the 15 others.
        QTest::newRow("trains only") << QStringLiteral("fr-idf") << false << 12 << QList<int> {Line::Train} << walking
                                     << walking << false << coveragePath
                                     << head + QStringList {QStringLiteral("count=12")} +
                forbiddenModesBut({QStringLiteral("Train")}) + walk + tail;
        // Ride sharing is not a physical mode: nothing to allow or forbid for it.
        QTest::newRow("metro and ride sharing")
            << QStringLiteral("fr-idf") << false << 12 << QList<int> {Line::RideShare, Line::Metro, Line::Metro}
            << walking << walking << false << coveragePath
            << head + QStringList {QStringLiteral("count=12")} + forbiddenModesBut({QStringLiteral("Metro")}) + walk +
                tail;
        // Each side gets three codes but expects two items, as not every combination has a mode of
        // its own in the request. On the access side, walking gives "walking" and the rented bike
        // "bss", while the car picked up adds nothing.
        QTest::newRow("street network modes")
            << QStringLiteral("fr-idf") << false << 12
            << QList<int>()
            // walk, rented bike, car picked up; bike parked, car dropped off, bike dropped off
            << QList<int> {0, 12, 24} << QList<int> {11, 23, 13} << false << coveragePath
            << head +
                QStringList {QStringLiteral("count=12"), QStringLiteral("first_section_mode[]=walking"),
                             QStringLiteral("first_section_mode[]=bss"), QStringLiteral("last_section_mode[]=bike"),
                             QStringLiteral("last_section_mode[]=car_no_park")} +
                tail;
        // Asking for paths turns disable_geojson from true to false, which is the first item of
        // the tail.
        QStringList pathTail = tail;
        pathTail.first() = QStringLiteral("disable_geojson=false");
        // Code 20 is a car with qualifier 0 and gives "car", whereas code 23 in the row above
        // gives "car_no_park".
        QTest::newRow("paths") << QStringLiteral("fr-idf") << false << 12 << QList<int>() << walking << QList<int> {20}
                               << true << coveragePath
                               << head +
                QStringList {QStringLiteral("count=12"), QStringLiteral("first_section_mode[]=walking"),
                             QStringLiteral("last_section_mode[]=car")} +
                pathTail;
    }
    void journeyRequestItems()
    {
        QFETCH(QString, coverage);
        QFETCH(bool, arrival);
        QFETCH(int, maximumResults);
        QFETCH(QList<int>, lineModes);
        QFETCH(QList<int>, accessModes);
        QFETCH(QList<int>, egressModes);
        QFETCH(bool, paths);
        QFETCH(QString, path);
        QFETCH(QStringList, items);

        // Replaces the backend that init() set up for fr-idf with one for the coverage of this
        // row.
        configure(coverage);
        // Registered for the expected path alone, so that a request to another path does not count
        // as matched in verifySent().
        server->addRoute(HttpRoute::get(path), HttpResponse::json(R"({"journeys": []})"));
        auto request = journeyRequest();
        if (arrival) {
            // Reuses the departure time as the arrival time, so a row differs only in what the
            // time stands for.
            request.setArrivalTime(request.dateTime());
        }
        request.setMaximumResults(maximumResults);
        std::vector<Line::Mode> modes;
        // Order and duplicates are kept. The ride sharing row passes Metro twice and still expects
        // the 15 forbidden items that a single Metro would give.
        for (int mode : lineModes) {
            modes.push_back(Line::Mode(mode));
        }
        request.setLineModes(std::move(modes));
        request.setAccessModes(individualTransports(accessModes));
        request.setEgressModes(individualTransports(egressModes));
        request.setIncludePaths(paths);

        bool started = false;
        auto reply = runJourney(request, &started);
        QVERIFY(started);
        verifySent(items);
        // An empty list of journeys is a valid answer and not reported as an error.
        QCOMPARE(reply->error(), Reply::NoError);
    }

    void journeyRefused_data()
    {
        QTest::addColumn<JourneyRequest>("request");

        auto rentedOnly = journeyRequest();
        // Leaves public transport out of the modes; both coordinates are present, so the modes
        // alone cause the refusal.
        rentedOnly.setModes(JourneySection::RentedVehicle | JourneySection::IndividualTransport |
                            JourneySection::Walking);
        QTest::newRow("no public transport") << rentedOnly;
        auto fromByName = journeyRequest();
        fromByName.setFrom(named(QStringLiteral("Gare de Lyon")));
        QTest::newRow("origin without coordinate") << fromByName;
        auto toByName = journeyRequest();
        toByName.setTo(named(QStringLiteral("Tour Eiffel")));
        QTest::newRow("destination without coordinate") << toByName;
    }
    void journeyRefused()
    {
        QFETCH(JourneyRequest, request);
        // Starts as true, so the test passes only if run() really writes false into it.
        bool started = true;
        runJourney(request, &started);
        verifyRefused(started);
    }

    void stopoverRequestItems_data()
    {
        QTest::addColumn<QString>("coverage");
        QTest::addColumn<bool>("arrivals");
        QTest::addColumn<int>("maximumResults");
        QTest::addColumn<QList<int>>("lineModes");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("items");

        // Here the count follows these items and any forbidden modes come last, unlike in journey
        // requests, where the geojson and depth items close the list.
        const QStringList head {QStringLiteral("from_datetime=20170427T170500"), QStringLiteral("disable_geojson=true"),
                                QStringLiteral("depth=0")};
        QTest::newRow("departures") << QStringLiteral("fr-idf") << false << 12 << QList<int>()
                                    << QStringLiteral("/v1/coverage/fr-idf/coord/2.35;48.85/departures")
                                    << head + QStringList {QStringLiteral("count=12")};
        // Without a coverage the coordinate takes its place in the path, so it appears twice.
        // Journey and location requests leave the coverage part out instead.
        QTest::newRow("arrivals without coverage")
            << QString() << true << 0 << QList<int>()
            << QStringLiteral("/v1/coverage/2.35;48.85/coord/2.35;48.85/arrivals")
            << head + QStringList {QStringLiteral("count=1")};
        // The modes are given as metro, then bus, but the 14 forbidden items keep the fixed order
        // of forbiddenModesBut().
        QTest::newRow("buses and metros")
            << QStringLiteral("fr-idf") << false << 5 << QList<int> {Line::Metro, Line::Bus}
            << QStringLiteral("/v1/coverage/fr-idf/coord/2.35;48.85/departures")
            << head + QStringList {QStringLiteral("count=5")} +
                forbiddenModesBut({QStringLiteral("Bus"), QStringLiteral("Metro")});
    }
    void stopoverRequestItems()
    {
        QFETCH(QString, coverage);
        QFETCH(bool, arrivals);
        QFETCH(int, maximumResults);
        QFETCH(QList<int>, lineModes);
        QFETCH(QString, path);
        QFETCH(QStringList, items);

        configure(coverage);
        // Holds both lists, so the same body answers departure and arrival queries.
        server->addRoute(HttpRoute::get(path), HttpResponse::json(R"({"departures": [], "arrivals": []})"));
        auto request = stopoverRequest(arrivals ? StopoverRequest::QueryArrival : StopoverRequest::QueryDeparture);
        request.setMaximumResults(maximumResults);
        std::vector<Line::Mode> modes;
        for (int mode : lineModes) {
            modes.push_back(Line::Mode(mode));
        }
        request.setLineModes(std::move(modes));

        bool started = false;
        runStopover(request, &started);
        QVERIFY(started);
        verifySent(items);

        // A stop without coordinate is not for this backend.
        server->clearRequests();
        // Receives the started flag of run(), which has to turn false. The record was cleared
        // above because verifyRefused() expects no requests at all.
        bool refused = true;
        runStopover(StopoverRequest(named(QStringLiteral("Odéon"))), &refused);
        verifyRefused(refused);
    }

    void locationRequestItems_data()
    {
        QTest::addColumn<QString>("coverage");
        QTest::addColumn<LocationRequest>("request");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("items");

        // No maximum is set on most of these requests, and the default is expected as count=10.
        const QStringList head {QStringLiteral("disable_geojson=true"), QStringLiteral("depth=1"),
                                QStringLiteral("count=10")};
        const QStringList stops {QStringLiteral("type[]=stop_point")};
        const QStringList stations {QStringLiteral("type[]=poi"), QStringLiteral("add_poi_infos[]=bss_stands")};
        // Limits points of interest to bicycle rental. It is expected when the types ask for
        // rental stations but neither for stops nor for equipment.
        const QStringList filter {QStringLiteral("filter=poi_type.id=poi_type:amenity:bicycle_rental")};

        LocationRequest nearby(stopAt(48.85f, 2.35f));
        QTest::newRow("nearby, default types")
            << QStringLiteral("fr-idf") << nearby
            << QStringLiteral("/v1/coverage/fr-idf/coord/2.35;48.85/places_nearby")
            << head + stops + stations + QStringList {QStringLiteral("distance=1000")};
        // Selecting stations alone drops the stop_point type and adds the filter. The distance of
        // 0 is raised to 1, like a count of 0 in the other requests.
        auto stationsOnly = nearby;
        stationsOnly.setTypes(Location::RentedVehicleStation);
        stationsOnly.setMaximumDistance(0);
        QTest::newRow("stations only, distance 0")
            << QString() << stationsOnly << QStringLiteral("/v1/coord/2.35;48.85/places_nearby")
            << head + stations + filter + QStringList {QStringLiteral("distance=1")};
        // Rented vehicles add nothing to the query: the type and filter items are the same as for
        // stations alone.
        auto sharing = nearby;
        sharing.setTypes(Location::RentedVehicleStation | Location::RentedVehicle);
        sharing.setMaximumResults(1);
        QStringList oneResult = head;
        oneResult.last() = QStringLiteral("count=1");
        QTest::newRow("stations and vehicles")
            << QStringLiteral("fr-idf") << sharing
            << QStringLiteral("/v1/coverage/fr-idf/coord/2.35;48.85/places_nearby")
            << oneResult + stations + filter + QStringList {QStringLiteral("distance=1000")};
        // Equipment adds no type either, but its presence removes the rental filter.
        auto stationsAndEquipment = nearby;
        stationsAndEquipment.setTypes(Location::RentedVehicleStation | Location::Equipment);
        QTest::newRow("stations and equipment") << QStringLiteral("fr-idf") << stationsAndEquipment
                                                << QStringLiteral("/v1/coverage/fr-idf/coord/2.35;48.85/places_nearby")
                                                << head + stations + QStringList {QStringLiteral("distance=1000")};

        // The ampersand has to be percent-encoded by the backend; sent as it is, it would split
        // the text into two query items and the list would not match.
        LocationRequest byName(named(QStringLiteral("Gare de Lyon & Co+")));
        byName.setTypes(Location::Stop);
        QTest::newRow("by name") << QStringLiteral("fr-idf") << byName << QStringLiteral("/v1/coverage/fr-idf/places")
                                 << head + stops + QStringList {QStringLiteral("q=Gare de Lyon & Co+")};
        // With no name or coordinate, the search text is built from locality and street address,
        // joined by a space.
        Location address;
        address.setLocality(QStringLiteral("Paris"));
        address.setStreetAddress(QStringLiteral("9 Rue Abel"));
        QTest::newRow("by address") << QString() << LocationRequest(address) << QStringLiteral("/v1/places")
                                    << head + stops + stations + QStringList {QStringLiteral("q=Paris 9 Rue Abel")};
    }
    void locationRequestItems()
    {
        QFETCH(QString, coverage);
        QFETCH(LocationRequest, request);
        QFETCH(QString, path);
        QFETCH(QStringList, items);

        configure(coverage);
        server->addRoute(HttpRoute::get(path), HttpResponse::json(R"({"places": [], "places_nearby": []})"));
        bool started = false;
        auto reply = runLocation(request, &started);
        QVERIFY(started);
        verifySent(items);
        QCOMPARE(reply->error(), Reply::NoError);
    }

    void locationRefused_data()
    {
        QTest::addColumn<LocationRequest>("request");

        // Has a valid coordinate, so what gets it refused is the choice of types: neither of them
        // asks for stops or stations.
        LocationRequest equipment(stopAt(48.85f, 2.35f));
        equipment.setTypes(Location::Equipment | Location::RentedVehicle);
        QTest::newRow("no stops or stations") << equipment;
        // No coordinate, name or address, so there is neither a place to search around nor a text
        // to search for.
        QTest::newRow("nothing to search for") << LocationRequest(Location());
    }
    void locationRefused()
    {
        QFETCH(LocationRequest, request);
        bool started = true;
        runLocation(request, &started);
        verifyRefused(started);
    }

    // Four failures for each of the three query kinds, twelve rows in all. An empty message stands
    // for "some text, but not the one from the service", which errors() checks separately.
    void errors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("negativeCacheEntry");

        const QByteArray errorBody =
            R"({"error": {"id": "bad_filter", "message": "ptref : Filters: Unable to find object"}})";
        const QString serviceMessage = QStringLiteral("ptref : Filters: Unable to find object");
        for (const auto &kind : {QStringLiteral("journey"), QStringLiteral("stopover"), QStringLiteral("location")}) {
            // With status 404 the service's own message reaches the caller, and the empty result
            // is remembered in the cache.
            QTest::addRow("%s: not found", qPrintable(kind))
                << kind << 404 << errorBody << int(Reply::NoResults) << serviceMessage << true;
            // The body is the same as for 404, but here its message must not be passed on and
            // nothing may be cached, since a server error says nothing about the place or time
            // asked for.
            QTest::addRow("%s: server error", qPrintable(kind))
                << kind << 500 << errorBody << int(Reply::NetworkError) << QString() << false;
            // Status 200 with a body that is not JSON: the transfer succeeded, so the error has to
            // come from reading the answer.
            QTest::addRow("%s: unreadable", qPrintable(kind))
                << kind << 200 << QByteArray("<html>Service unavailable</html>") << int(Reply::UnknownError)
                << QString() << false;
            // Valid JSON, but with an array at the top level where an object is needed; it is
            // treated like an unreadable body.
            QTest::addRow("%s: not an object", qPrintable(kind))
                << kind << 200 << QByteArray("[]") << int(Reply::UnknownError) << QString() << false;
        }
    }
    void errors()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(QString, message);
        QFETCH(bool, negativeCacheEntry);

        // One route for every path, because the three kinds of query go to different addresses.
        server->addRoute(HttpRoute::any(), HttpResponse(status, body, "application/json"));
        std::unique_ptr<Reply> reply;
        CacheHitType cached = CacheHitType::Miss;
        const QString id = backend->backendId();
        if (kind == QLatin1String("journey")) {
            const auto request = journeyRequest();
            reply = runJourney(request);
            // Looked up with the key of the very request that was run, and only after run() has
            // waited for the reply, so that an entry would already be written.
            cached = Cache::lookupJourney(id, request.cacheKey()).type;
        } else if (kind == QLatin1String("stopover")) {
            const auto request = stopoverRequest();
            reply = runStopover(request);
            cached = Cache::lookupDeparture(id, request.cacheKey()).type;
        } else {
            const LocationRequest request(named(QStringLiteral("Odéon")));
            reply = runLocation(request);
            cached = Cache::lookupLocation(id, request.cacheKey()).type;
        }
        QCOMPARE(int(reply->error()), error);
        if (!message.isEmpty()) {
            QCOMPARE(reply->errorString(), message);
        } else {
            QVERIFY(!reply->errorString().isEmpty());
            // "ptref" occurs only in the service's message, so finding it here would mean that the
            // text had leaked into another kind of error.
            QVERIFY(!reply->errorString().contains(QLatin1String("ptref")));
        }
        QCOMPARE(cached, negativeCacheEntry ? CacheHitType::NegativeHit : CacheHitType::Miss);
    }

    void journeyAnswer()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        server->addRoute(HttpRoute::get(QStringLiteral("/v1/coverage/fr-idf/journeys")),
                         HttpResponse::json(fixture("paris-journeys-oif.json")));
        auto reply = runJourney(journeyRequest());
        QCOMPARE(reply->error(), Reply::NoError);
        const auto &journeys = reply->result();
        QCOMPARE(journeys.size(), 2u);
        // Collected over all journeys, because it is enough for one section to use line C.
        bool hasRerC = false;
        for (const auto &journey : journeys) {
            QVERIFY(journey.scheduledDepartureTime().isValid());
            for (const auto &section : journey.sections()) {
                hasRerC |= section.route().line().name() == QLatin1String("C");
            }
        }
        QVERIFY(hasRerC);
        // One second before the requested 13:39:46; the time comes from the recorded answer and is
        // not corrected to the request.
        QCOMPARE(journeys.front().scheduledDepartureTime(),
                 QDateTime(QDate(2017, 4, 13), QTime(13, 39, 45), QTimeZone("Europe/Paris")));

        bool attributed = false;
        for (const auto &attribution : reply->attributions()) {
            attributed |= attribution.name() == QLatin1String("OIF - STIF Ile de France");
        }
        QVERIFY(attributed);

        // The paging links of the answer become the follow-up requests.
        const auto next = reply->nextRequest().pagingContext(backend.get());
        QCOMPARE(next.kind, PagingContext::Next);
        QCOMPARE(next.backendData.toUrl().query(QUrl::FullyDecoded),
                 QStringLiteral("to=2.2922926;48.8583736&from=2.3749036;48.8467927&datetime_represents=departure&"
                                "datetime=20170413T133946"));
        const auto previous = reply->previousRequest().pagingContext(backend.get());
        QCOMPARE(previous.kind, PagingContext::Previous);
        QVERIFY(previous.backendData.toUrl().query().contains(QLatin1String("datetime=20170413T141145")));
    }

    // Each row gives a link as the service might return it, and the path and query that the
    // follow-up has to use. Scheme, host and port are the same for all rows and are checked in
    // paging().
    void paging_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");

        QTest::newRow("same host") << QStringLiteral("https://api.navitia.test/v1/coverage/fr-idf/"
                                                     "journeys?to=2.29;48.85&from=2.37;48.84&datetime=20170413T133946")
                                   << QStringLiteral("/v1/coverage/fr-idf/journeys")
                                   << QStringLiteral("to=2.29;48.85&from=2.37;48.84&datetime=20170413T133946");
        // Only the path and query survive from the link: the follow-up still goes out over https.
        QTest::newRow("plain http") << QStringLiteral("http://api.navitia.test/v1/journeys?a=1")
                                    << QStringLiteral("/v1/journeys") << QStringLiteral("a=1");
        // Another host, a login, a port and a fragment, all of which have to be dropped. The
        // credential is sent with follow-ups too, so they may go nowhere but to the configured
        // endpoint.
        QTest::newRow("foreign host")
            << QStringLiteral(
                   "https://user:pw@collector.example:8443/v1/coverage/fr-idf/journeys?datetime=20170413T140000#x")
            << QStringLiteral("/v1/coverage/fr-idf/journeys") << QStringLiteral("datetime=20170413T140000");
        // The escapes have to arrive unchanged. Decoding %26 would turn one value into two items.
        QTest::newRow("encoded") << QStringLiteral("https://api.navitia.test/v1/journeys?q=a%26b%20c&x=%2B")
                                 << QStringLiteral("/v1/journeys") << QStringLiteral("q=a%26b%20c&x=%2B");
    }
    void paging()
    {
        QFETCH(QString, link);
        QFETCH(QString, path);
        QFETCH(QString, query);

        // Works on a copy, so the shared template keeps its placeholders for the next row.
        QByteArray answer = journeyWithLinks;
        answer.replace("NEXT", link.toUtf8()).replace("PREV", "https://api.navitia.test/v1/journeys?prev=1");
        server->addRoute(HttpRoute::any(), HttpResponse::json(answer));
        auto first = runJourney(journeyRequest());
        QCOMPARE(first->error(), Reply::NoError);
        QCOMPARE(first->result().size(), 1u);

        // A copy of the follow-up that carries the link in its paging context, so it can be
        // changed freely.
        auto follow = first->nextRequest();
        // What the follow-up says itself is not sent again: the link has it all.
        follow.setFrom(stopAt(10.0f, 10.0f));
        follow.setMaximumResults(3);
        // Removes the first request from the record; onlyRequest() below would otherwise see two.
        server->clearRequests();
        bool started = false;
        auto second = runJourney(follow, &started);
        QVERIFY(started);
        QCOMPARE(second->error(), Reply::NoError);
        const auto sent = onlyRequest();
        QCOMPARE(sent.originalUrl.scheme(), QStringLiteral("https"));
        QCOMPARE(sent.originalUrl.host(), endpointHost);
        QCOMPARE(sent.originalUrl.port(), -1);
        QVERIFY(sent.originalUrl.userInfo().isEmpty());
        QCOMPARE(sent.path(), path);
        // Compared in encoded form, because decoding would hide the difference between %26 and a
        // plain ampersand.
        QCOMPARE(sent.originalUrl.query(QUrl::FullyEncoded), query);
        QCOMPARE(sent.header("Authorization"), secret.toUtf8());
        QVERIFY(nam->refusedUrls().isEmpty());

        // Backwards likewise.
        server->clearRequests();
        runJourney(first->previousRequest());
        // Comparing the entire URL also shows that no items of the original request were appended
        // to the link.
        QCOMPARE(onlyRequest().originalUrl, QUrl(QStringLiteral("https://api.navitia.test/v1/journeys?prev=1")));
    }

    void stopoverAnswer_data()
    {
        QTest::addColumn<bool>("arrivals");
        QTest::newRow("departures") << false;
        QTest::newRow("arrivals") << true;
    }
    void stopoverAnswer()
    {
        QFETCH(bool, arrivals);
        const QByteArray member = arrivals ? "arrivals" : "departures";
        // MEMBER is replaced by the name of the list, so both directions are read from the same
        // entry.
        QByteArray answer = R"({"MEMBER": [{
            "display_informations": {"label": "B", "direction": "Robinson"},
            "links": [{"type": "physical_mode", "id": "physical_mode:RapidTransit"}],
            "stop_point": {"label": "Luxembourg", "coord": {"lat": "48.85", "lon": "2.35"}},
            "stop_date_time": {"base_departure_date_time": "20170427T170600", "base_arrival_date_time": "20170427T170500",
                               "data_freshness": "base_schedule"}}],
            "feed_publishers": [{"name": "OIF - STIF Ile de France"}]})";
        answer.replace("MEMBER", member);
        server->addRoute(HttpRoute::any(), HttpResponse::json(answer));

        auto reply =
            runStopover(stopoverRequest(arrivals ? StopoverRequest::QueryArrival : StopoverRequest::QueryDeparture));
        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(reply->result().size(), 1u);
        const auto &stopover = reply->result().front();
        QCOMPARE(stopover.route().line().name(), QStringLiteral("B"));
        // The mode can come only from the physical_mode link, as the display information holds
        // just a label and a direction.
        QCOMPARE(stopover.route().line().mode(), Line::RapidTransit);
        // The scheduled departure is 17:06 for arrival queries as well, although the entry also
        // has an arrival time of 17:05.
        QCOMPARE(stopover.scheduledDepartureTime(),
                 QDateTime(QDate(2017, 4, 27), QTime(17, 6), QTimeZone("Europe/Paris")));
        QCOMPARE(reply->attributions().size(), 1u);
    }

    void recordedDepartures()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        server->addRoute(HttpRoute::get(QStringLiteral("/v1/coverage/fr-idf/coord/2.35;48.85/departures")),
                         HttpResponse::json(fixture("paris-departures-odeon.json")));
        auto reply = runStopover(stopoverRequest());
        QCOMPARE(reply->error(), Reply::NoError);
        QVERIFY(reply->result().size() >= 5u);
        QCOMPARE(reply->result().front().stopPoint().name(), QStringLiteral("Odéon (Paris)"));
        // Equal to the time asked for in stopoverRequest(), so the recorded times are read as
        // Paris time.
        QCOMPARE(reply->result().front().scheduledDepartureTime(),
                 QDateTime(QDate(2017, 4, 27), QTime(17, 5), QTimeZone("Europe/Paris")));
    }

    void locationAnswer_data()
    {
        QTest::addColumn<bool>("nearby");
        QTest::newRow("search") << false;
        QTest::newRow("nearby") << true;
    }
    void locationAnswer()
    {
        QFETCH(bool, nearby);
        VELMORA_REQUIRE_SHARED_FIXTURES();
        // One route for any path, as a search by name and a search by coordinate use different
        // addresses.
        server->addRoute(
            HttpRoute::any(),
            HttpResponse::json(fixture(nearby ? "idf-places-nearby-saint-remy.json" : "paris-places-rue.json")));
        const auto request =
            nearby ? LocationRequest(stopAt(48.7027f, 2.0709f)) : LocationRequest(named(QStringLiteral("Rue")));
        auto reply = runLocation(request);
        QCOMPARE(reply->error(), Reply::NoError);
        QVERIFY(!reply->result().empty());

        // Stored for 30 days, with the publishers.
        const auto cached = Cache::lookupLocation(backend->backendId(), request.cacheKey());
        // A positive hit under the same key shows that the answer was stored by the time the reply
        // had finished.
        QCOMPARE(cached.type, CacheHitType::PositiveHit);
        QCOMPARE(cached.data.size(), nearby ? 2u : 10u);
        QCOMPARE(cached.data.front().name(),
                 nearby ? QStringLiteral("Saint-Rémy-lès-Chevreuse") : QStringLiteral("Rue du Bac (Paris)"));
        // The nearby recording yields no attribution and the search recording yields one; cache
        // and reply have to agree on this.
        QCOMPARE(cached.attributions.size(), nearby ? 0u : 1u);
        QCOMPARE(reply->attributions().size(), nearby ? 0u : 1u);
    }

    void redirectKeepsCredentialHome()
    {
        // Leads other hosts to the local server as well, so that a followed redirect would be
        // recorded there and could be seen in the loop below.
        nam->setRedirectEverything(true);
        server->addRoute(HttpRoute::any().onHost(endpointHost),
                         HttpResponse::redirect(QUrl(QStringLiteral("https://collector.example/v1/journeys"))));
        // Would answer a followed redirect with a valid, empty list. The reply would then end
        // without an error and fail the check for NetworkError.
        server->addRoute(HttpRoute::any(), HttpResponse::json(R"({"journeys": []})"));
        auto reply = runJourney(journeyRequest());
        QCOMPARE(reply->error(), Reply::NetworkError);
        for (const auto &request : server->requests()) {
            QCOMPARE(request.originalUrl.host(), endpointHost);
        }
    }

    void dumpsMaskTheCredential()
    {
        QTemporaryDir logDir;
        QVERIFY(logDir.isValid());
        // Set before the query, so that the dumps of this run go into the temporary directory,
        // which is removed at the end of the test.
        qputenv("VELMORA_LOG_DIR", logDir.path().toUtf8());
        server->addRoute(HttpRoute::any(), HttpResponse::json(R"({"journeys": []})"));
        runJourney(journeyRequest());
        // Reset before the checks, because a failing QVERIFY leaves the function early and the
        // variable would stay set for later tests.
        qunsetenv("VELMORA_LOG_DIR");

        int files = 0;
        QDirIterator it(logDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QFile::ReadOnly));
            QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
            ++files;
        }
        // Without a minimum the loop would also pass on an empty directory, having checked
        // nothing.
        QVERIFY(files >= 2);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
VELMORA_TEST_MAIN(NavitiaBackendTest)

#include "tst_navitiabackend.moc"
