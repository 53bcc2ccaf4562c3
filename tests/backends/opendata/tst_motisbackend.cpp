/*
 * Checks the MOTIS backend from both ends: the JSON messages it posts for location, stopover and
 * journey queries, and the results, errors, cache entries and paging data it makes of the answers.
 * A Service, here called Setup, bundles the backend, a local HTTP server and the network access
 * manager. A test registers canned answers, usually by the content type of the request, drives a
 * query to its end with `runQuery` and then reads the reply or the recorded messages.
 * `journeyContent` shortens this for tests that look just at the journey request. With paths
 * requested, a journey query sends a second message for the walking section before the reply
 * finishes.
 */
#include "httpserver.h"
#include "motistestsupport.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <cache.h>
#include <individualtransport.h>
#include <journey.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <pagingcontext.h>
#include <path.h>
#include <pathsection.h>
#include <route.h>
#include <stopover.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <type_traits>

using namespace Velmora;
using namespace Velmora::Test;
using namespace MotisTest;

// Needed by the failure tests, which keep whole responses in a data column.
Q_DECLARE_METATYPE(Velmora::Test::HttpResponse)

namespace {

constexpr qint64 t0 = 1709280000; // 2024-03-01 08:00 UTC

QDateTime utc(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

// Turns JSON into text for comparison. QJsonObject keeps its keys sorted, so the order in which
// expected members are written does not matter, and a failed comparison prints both texts.
QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

// Unlike object members, array elements keep their order, so lists of modes or classes have to
// match in sequence too.
QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A stop that carries the identifier type of the backend under test. This is what allows it to be
// sent as a station without a lookup, as the rows of needsLocationQuery show.
Location stationLocation(const QString &id, const QString &name, float lat, float lon)
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(name);
    loc.setCoordinate(lat, lon);
    loc.setIdentifier(idType(), id);
    return loc;
}

// Has neither name nor identifier, so it can be used directly in a journey query just when the
// backend has modes configured.
Location coordinateLocation(float lat, float lon)
{
    Location loc;
    loc.setCoordinate(lat, lon);
    return loc;
}

// Has no coordinate and no identifier, so it needs a lookup even if modes are configured.
Location namedLocation(const QString &name)
{
    Location loc;
    loc.setName(name);
    return loc;
}

// The float parameters matter. 52.51f widened to double is about 52.5099983, and that is the
// number the backend writes; with double parameters the expected text would contain 52.51 and
// differ.
QJsonObject latLng(float lat, float lon)
{
    return QJsonObject {{QStringLiteral("lat"), double(lat)}, {QStringLiteral("lng"), double(lon)}};
}

// Shape of a station in a request. The endpoint rows expect it for a position without coordinate
// as well.
QJsonObject idName(const QString &id, const QString &name)
{
    return QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

// Start and goal of the default journey. Both are constructed before main() runs, so
// stationLocation() and idType() must not need an application object.
const Location alex = stationLocation(QStringLiteral("alex"), QStringLiteral("Alexanderplatz"), 52.5219f, 13.4132f);
const Location zoo = stationLocation(QStringLiteral("zoo"), QStringLiteral("Zoologischer Garten"), 52.5066f, 13.3324f);

// Expected JSON for walking. The limit sits in a nested `search_options` object beside the profile
// name, unlike the flat limit that maxDuration() writes.
QJsonObject footPpr()
{
    return QJsonObject {{QStringLiteral("mode_type"), QStringLiteral("FootPPR")},
                        {QStringLiteral("mode"),
                         QJsonObject {{QStringLiteral("search_options"),
                                       QJsonObject {{QStringLiteral("profile"), QStringLiteral("default")},
                                                    {QStringLiteral("duration_limit"), 900}}}}}};
}

// Expected JSON for modes that have a single flat limit; the rows use it for Bike and Car.
QJsonObject maxDuration(const QString &modeType)
{
    return QJsonObject {{QStringLiteral("mode_type"), modeType},
                        {QStringLiteral("mode"), QJsonObject {{QStringLiteral("max_duration"), 900}}}};
}

// Combines both shapes: a flat limit for the car and, under a key of its own, the same profile and
// limit that footPpr() has.
QJsonObject carParking()
{
    return QJsonObject {{QStringLiteral("mode_type"), QStringLiteral("CarParking")},
                        {QStringLiteral("mode"),
                         QJsonObject {{QStringLiteral("max_car_duration"), 900},
                                      {QStringLiteral("ppr_search_options"),
                                       QJsonObject {{QStringLiteral("profile"), QStringLiteral("default")},
                                                    {QStringLiteral("duration_limit"), 900}}}}}};
}

using Setup = Service;

/** Runs a query to its end. */
template<typename R, typename Q>
bool runQuery(Setup &setup, TestReply<R, Q> &reply, const Q &request)
{
    // Has to exist before the query starts, or an early finished signal would be missed.
    QSignalSpy spy(&reply, &Reply::finished);
    bool isStarted = false;
    // The branches must be dropped at compile time, since each query method takes its own request
    // and reply types and the others would not compile. A request that is neither a journey nor a
    // stopover request goes to queryLocation.
    if constexpr (std::is_same_v<Q, JourneyRequest>) {
        isStarted = setup.backend->queryJourney(request, &reply, &setup.nam);
    } else if constexpr (std::is_same_v<Q, StopoverRequest>) {
        isStarted = setup.backend->queryStopover(request, &reply, &setup.nam);
    } else {
        isStarted = setup.backend->queryLocation(request, &reply, &setup.nam);
    }
    started(&reply, isStarted);
    // False if the backend declined the query as well as if the reply did not finish in time. The
    // short circuit keeps a declined query from waiting for a signal that nothing would send.
    return isStarted && waitForFinished(spy);
}

// The limit of 4 results comes back as `min_connection_count` in journeyInterval, and t0 is the
// base of the intervals expected there.
JourneyRequest journeyRequest(const Location &from = alex, const Location &to = zoo)
{
    JourneyRequest request(from, to);
    request.setDateTime(utc(t0));
    request.setMaximumResults(4);
    return request;
}

/** The content of the only journey message of a query of @p request. */
QJsonObject journeyContent(Setup &setup, const JourneyRequest &request)
{
    // An answer without connections will do, because the request is what the callers examine.
    setup.answer(QStringLiteral("IntermodalRoutingRequest"), HttpResponse::json(connections({})));
    TestJourneyReply reply(request);
    if (!runQuery(setup, reply, request)) {
        // QVERIFY cannot be used in a function that returns a value. An empty object stands for
        // the failure instead and makes the callers' comparisons with non-empty values fail.
        return {};
    }
    const auto messages = setup.messages();
    // Checks number, target and content type of the messages here, so that callers can go straight
    // to the content.
    if (messages.size() != 1 || target(messages.front()) != QLatin1String("/intermodal") ||
        messages.front().value(QLatin1String("content_type")).toString() != QLatin1String("IntermodalRoutingRequest")) {
        return {};
    }
    return content(messages.front());
}

} // namespace

// Each test builds its own Setup, so registered answers and recorded requests do not carry over
// from one row to the next. The location cache is reached through static functions and is not part
// of a Setup.
class MotisBackendTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options()
    {
        Setup setup({QStringLiteral("FootPPR"), QStringLiteral("Bike")});
        QVERIFY(setup.backend);
        QCOMPARE(setup.backend->endpoint(), QUrl(QStringLiteral("https://motis.example.org/api/")));
        QCOMPARE(setup.backend->locationIdentifierType(), idType());
        QCOMPARE(setup.backend->supportedModes(), (QStringList {QStringLiteral("FootPPR"), QStringLiteral("Bike")}));
        // The superclass must be AbstractBackend itself, with no class in between. className()
        // includes the namespace.
        QCOMPARE(QByteArray(MotisBackend::staticMetaObject.superClass()->className()),
                 QByteArray("Velmora::AbstractBackend"));

        // A backend that was not configured must not come with an endpoint, identifier type or
        // modes of its own.
        const MotisBackend defaults;
        QVERIFY(defaults.endpoint().isEmpty());
        QVERIFY(defaults.locationIdentifierType().isEmpty());
        QVERIFY(defaults.supportedModes().isEmpty());
    }

    // Compares the whole flag word. 0x3e has five bits set and 0x3f has the same five plus the
    // lowest, so https adds exactly one capability and takes none away.
    void capabilities_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("capabilities");
        QTest::newRow("http") << QStringLiteral("http") << 0x3e;
        QTest::newRow("https") << QStringLiteral("https") << 0x3f;
    }
    void capabilities()
    {
        QFETCH(QString, scheme);
        QFETCH(int, capabilities);
        Setup setup({}, scheme);
        QCOMPARE(setup.backend->capabilities(), capabilities);
    }

    // A location needs a lookup unless the backend can send it as it is. That holds for a station
    // with the backend's own identifier type, and for a coordinate in a journey query when modes
    // are configured.
    void needsLocationQuery_data()
    {
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<Location>("location");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("needed");

        const auto journey = int(AbstractBackend::JourneyLookup);
        const auto stopover = int(AbstractBackend::StopoverLookup);
        const QStringList foot {QStringLiteral("FootPPR")};
        auto otherId = coordinateLocation(52.5f, 13.4f);
        otherId.setIdentifier(QStringLiteral("uic"), QStringLiteral("8011160"));

        QTest::newRow("station, journey") << QStringList() << alex << journey << false;
        QTest::newRow("station, board") << QStringList() << alex << stopover << false;
        QTest::newRow("coordinate, no modes") << QStringList() << coordinateLocation(52.5f, 13.4f) << journey << true;
        QTest::newRow("coordinate, modes, journey") << foot << coordinateLocation(52.5f, 13.4f) << journey << false;
        // Modes do not help here: a board is requested for a station id, which a coordinate cannot
        // supply.
        QTest::newRow("coordinate, modes, board") << foot << coordinateLocation(52.5f, 13.4f) << stopover << true;
        QTest::newRow("name only, modes") << foot << namedLocation(QStringLiteral("Berlin")) << journey << true;
        // Having some identifier is not enough. This one is of another type, and without modes the
        // coordinate cannot be used either.
        QTest::newRow("other identifier") << QStringList() << otherId << journey << true;
    }
    void needsLocationQuery()
    {
        QFETCH(QStringList, modes);
        QFETCH(Location, location);
        QFETCH(int, type);
        QFETCH(bool, needed);
        Setup setup(modes);
        QCOMPARE(setup.backend->needsLocationQuery(location, AbstractBackend::QueryType(type)), needed);
    }

    // A lookup by coordinate and one by name differ in target, content type and content: the first
    // sends a position with a radius, the second a text with a number of guesses.
    void locationRequest_data()
    {
        QTest::addColumn<LocationRequest>("request");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QJsonObject>("content");

        LocationRequest byCoordinate;
        byCoordinate.setCoordinate(52.52f, 13.405f);
        byCoordinate.setMaximumDistance(500);
        // The coordinate takes precedence. The name is set as well, but the expected content has
        // no trace of it.
        byCoordinate.setName(QStringLiteral("ignored"));
        QTest::newRow("coordinate") << byCoordinate << QStringLiteral("/lookup/geo_station")
                                    << QStringLiteral("LookupGeoStationRequest")
                                    << QJsonObject {{QStringLiteral("pos"), latLng(52.52f, 13.405f)},
                                                    {QStringLiteral("max_radius"), 500}};
        LocationRequest byName;
        byName.setName(QStringLiteral("Alexanderplatz"));
        byName.setMaximumResults(7);
        QTest::newRow("name") << byName << QStringLiteral("/guesser") << QStringLiteral("StationGuesserRequest")
                              << QJsonObject {{QStringLiteral("input"), QStringLiteral("Alexanderplatz")},
                                              {QStringLiteral("guess_count"), 7}};
    }
    void locationRequest()
    {
        QFETCH(LocationRequest, request);
        QFETCH(QString, target);
        QFETCH(QString, contentType);
        QFETCH(QJsonObject, content);

        Setup setup;
        // Both rows get the same empty guesser answer, registered under the content type of their
        // own request, because this test is about what was sent.
        setup.answer(contentType,
                     HttpResponse::json(envelope(QStringLiteral("StationGuesserResponse"),
                                                 QJsonObject {{QStringLiteral("guesses"), QJsonArray {}}})));
        TestLocationReply reply(request);
        QVERIFY(runQuery(setup, reply, request));

        const auto requests = setup.server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.front().method, QByteArray("POST"));
        // Both lookups are posted to the endpoint itself. Which operation is meant is told by the
        // target inside the message, not by the URL.
        QCOMPARE(requests.front().originalUrl, setup.backend->endpoint());
        QCOMPARE(requests.front().header("Content-Type"), QByteArray("application/json"));
        const auto msg = message(requests.front().body);
        QCOMPARE(compact(msg.value(QLatin1String("destination")).toObject()),
                 compact(QJsonObject {{QStringLiteral("type"), QStringLiteral("Module")},
                                      {QStringLiteral("target"), target}}));
        QCOMPARE(msg.value(QLatin1String("content_type")).toString(), contentType);
        // Needs the qualifier, since the fetched column `content` hides the function of the same
        // name.
        QCOMPARE(compact(MotisTest::content(msg)), compact(content));
        // The three members are destination, content type and content, so an additional one would
        // be noticed.
        QCOMPARE(msg.size(), 3);
    }

    // A station found by name must reach the reply with its id under the backend's identifier
    // type, and also the location cache under the request's key.
    void locationResults()
    {
        Setup setup;
        setup.answer(QStringLiteral("StationGuesserRequest"),
                     HttpResponse::json(envelope(
                         QStringLiteral("StationGuesserResponse"),
                         QJsonObject {{QStringLiteral("guesses"),
                                       QJsonArray {station(QStringLiteral("alex"), QStringLiteral("Alexanderplatz"),
                                                           52.5219, 13.4132)}}})));
        LocationRequest request;
        request.setName(QStringLiteral("Alex"));
        TestLocationReply reply(request);
        QVERIFY(runQuery(setup, reply, request));
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), 1);
        QCOMPARE(reply.result().front().identifier(idType()), QStringLiteral("alex"));

        const auto cached = Cache::lookupLocation(setup.backend->backendId(), request.cacheKey());
        QCOMPARE(cached.type, CacheHitType::PositiveHit);
        QCOMPARE(cached.data.size(), 1);
        QCOMPARE(cached.data.front().name(), QStringLiteral("Alexanderplatz"));
    }

    void locationWithoutStations()
    {
        // Nothing found is still an answer worth keeping: an empty positive entry.
        Setup setup;
        setup.answer(QStringLiteral("LookupGeoStationRequest"),
                     HttpResponse::json(envelope(QStringLiteral("LookupGeoStationResponse"),
                                                 QJsonObject {{QStringLiteral("stations"), QJsonArray {}}})));
        LocationRequest request;
        request.setCoordinate(-33.9f, 18.4f);
        TestLocationReply reply(request);
        QVERIFY(runQuery(setup, reply, request));
        QVERIFY(reply.result().empty());
        const auto cached = Cache::lookupLocation(setup.backend->backendId(), request.cacheKey());
        QCOMPARE(cached.type, CacheHitType::PositiveHit);
        QVERIFY(cached.data.empty());
    }

    // Asks for rented vehicles and their stations but for no stops. The backend declines by
    // returning false, and nothing may be sent.
    void locationWithoutStops()
    {
        Setup setup;
        LocationRequest request;
        request.setName(QStringLiteral("Alex"));
        request.setTypes(Location::RentedVehicleStation | Location::RentedVehicle);
        TestLocationReply reply(request);
        QVERIFY(!setup.backend->queryLocation(request, &reply, &setup.nam));
        // A request sent in spite of that would reach the server once the event loop runs, so it
        // gets a moment to do so.
        QTest::qWait(20);
        QVERIFY(setup.server.requests().isEmpty());
    }

    // The time column is what the message must contain: t0 on the first page, the time of the
    // paging context afterwards. The direction follows the paging and not the kind of board, so
    // first-page arrivals are also searched LATER.
    void stopoverRequest_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("contextKind");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("direction");

        const int departure = StopoverRequest::QueryDeparture;
        const int arrival = StopoverRequest::QueryArrival;
        QTest::newRow("departures") << departure << int(PagingContext::Unset) << t0 << QStringLiteral("LATER");
        QTest::newRow("arrivals") << arrival << int(PagingContext::Unset) << t0 << QStringLiteral("LATER");
        QTest::newRow("next page") << departure << int(PagingContext::Next) << t0 + 3600 << QStringLiteral("LATER");
        QTest::newRow("previous page") << arrival << int(PagingContext::Previous) << t0 - 3600
                                       << QStringLiteral("EARLIER");
    }
    void stopoverRequest()
    {
        QFETCH(int, mode);
        QFETCH(int, contextKind);
        QFETCH(qint64, time);
        QFETCH(QString, direction);

        Setup setup;
        setup.answer(QStringLiteral("RailVizStationRequest"),
                     HttpResponse::json(envelope(QStringLiteral("RailVizStationResponse"), QJsonObject {})));
        StopoverRequest request(alex);
        request.setDateTime(utc(t0));
        request.setMode(StopoverRequest::Mode(mode));
        request.setMaximumResults(5);
        // The request keeps t0 as its own time, so the rows one hour off, at t0 + 3600 and t0 -
        // 3600, show that the paging context wins.
        if (contextKind != PagingContext::Unset) {
            setPagingContext(request, setup.backend.get(), PagingContext::Kind(contextKind), utc(time));
        }
        TestStopoverReply reply(request);
        QVERIFY(runQuery(setup, reply, request));

        const auto messages = setup.messages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(target(messages.front()), QStringLiteral("/railviz/get_station"));
        QCOMPARE(messages.front().value(QLatin1String("content_type")).toString(),
                 QStringLiteral("RailVizStationRequest"));
        // The message has no member for departures or arrivals, so its answer may contain both;
        // stopoverBoardSide covers the sorting out. `event_count` is the maximum set above.
        QCOMPARE(compact(content(messages.front())),
                 compact(QJsonObject {{QStringLiteral("time"), time},
                                      {QStringLiteral("direction"), direction},
                                      {QStringLiteral("station_id"), QStringLiteral("alex")},
                                      {QStringLiteral("event_count"), 5},
                                      {QStringLiteral("by_schedule_time"), false}}));
    }

    // The same four events are answered in both rows, and the backend has to pick those that
    // belong to the requested board.
    void stopoverBoardSide_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("departures") << int(StopoverRequest::QueryDeparture)
                                    << QStringList {QStringLiteral("departs"), QStringLiteral("passes")};
        QTest::newRow("arrivals") << int(StopoverRequest::QueryArrival)
                                  << QStringList {QStringLiteral("arrives"), QStringLiteral("passes")};
    }
    void stopoverBoardSide()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, lines);

        // Builds a minimal board event. The trip text serves as id and as line name, which lets
        // the results be told apart by name.
        const auto event = [](const QString &type, qint64 time, const QString &trip) {
            return QJsonObject {{QStringLiteral("type"), type},
                                {QStringLiteral("event"), eventInfo(time)},
                                {QStringLiteral("trips"),
                                 QJsonArray {QJsonObject {
                                     {QStringLiteral("id"), QJsonObject {{QStringLiteral("id"), trip}}},
                                     {QStringLiteral("transport"),
                                      QJsonObject {{QStringLiteral("clasz"), 10}, {QStringLiteral("name"), trip}}}}}}};
        };
        // `passes` arrives at t0 + 60 and leaves at t0 + 120, so it belongs on both boards, once
        // on each. `arrives` has no departure and `departs` has no arrival, so each must be
        // missing from the opposite board.
        const auto events = QJsonArray {
            event(QStringLiteral("ARR"), t0, QStringLiteral("arrives")),
            event(QStringLiteral("ARR"), t0 + 60, QStringLiteral("passes")),
            event(QStringLiteral("DEP"), t0 + 120, QStringLiteral("passes")),
            event(QStringLiteral("DEP"), t0 + 180, QStringLiteral("departs")),
        };
        Setup setup;
        setup.answer(
            QStringLiteral("RailVizStationRequest"),
            HttpResponse::json(envelope(
                QStringLiteral("RailVizStationResponse"),
                QJsonObject {{QStringLiteral("station"),
                              station(QStringLiteral("alex"), QStringLiteral("Alexanderplatz"), 52.5219, 13.4132)},
                             {QStringLiteral("events"), events}})));
        StopoverRequest request(alex);
        request.setDateTime(utc(t0));
        request.setMode(StopoverRequest::Mode(mode));
        TestStopoverReply reply(request);
        QVERIFY(runQuery(setup, reply, request));
        QCOMPARE(reply.error(), Reply::NoError);
        QStringList actual;
        for (const auto &stopover : reply.result()) {
            actual.push_back(stopover.route().line().name());
        }
        // Which trips are on the board matters here, not their order. The expected lists are
        // written in alphabetical order to match.
        actual.sort();
        QCOMPARE(actual, lines);
    }

    // The search window is 1800 seconds long. It begins at the reference time for departures and
    // ends there for arrivals. MOTIS may widen it both ways on the first page, but on later pages
    // just in the direction of paging, away from the results already delivered.
    void journeyInterval_data()
    {
        QTest::addColumn<int>("dateTimeMode");
        QTest::addColumn<int>("contextKind");
        QTest::addColumn<qint64>("begin");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<bool>("later");

        const int dep = JourneyRequest::Departure;
        const int arr = JourneyRequest::Arrival;
        // Two hours after the request's own time, so an interval built from the wrong one of the
        // two would not match.
        const qint64 t = t0 + 7200; // the paging data
        QTest::newRow("departure") << dep << int(PagingContext::Unset) << t0 << t0 + 1800 << true << true;
        QTest::newRow("arrival") << arr << int(PagingContext::Unset) << t0 - 1800 << t0 << true << true;
        QTest::newRow("next") << dep << int(PagingContext::Next) << t << t + 1800 << false << true;
        // Paging back puts the window before the reference time although the mode is Departure: it
        // runs from t0 + 5400 to t0 + 7200.
        QTest::newRow("previous") << dep << int(PagingContext::Previous) << t - 1800 << t << true << false;
    }
    void journeyInterval()
    {
        QFETCH(int, dateTimeMode);
        QFETCH(int, contextKind);
        QFETCH(qint64, begin);
        QFETCH(qint64, end);
        QFETCH(bool, earlier);
        QFETCH(bool, later);

        Setup setup;
        auto request = journeyRequest();
        request.setDateTimeMode(JourneyRequest::DateTimeMode(dateTimeMode));
        if (contextKind != PagingContext::Unset) {
            // The date time is left invalid on purpose, which makes the backend data the one
            // source for the time of the page. It is a qint64 with seconds since the epoch.
            setPagingContext(request, setup.backend.get(), PagingContext::Kind(contextKind), QDateTime(),
                             QVariant::fromValue<qint64>(t0 + 7200));
        }
        const auto content = journeyContent(setup, request);
        const auto start = content.value(QLatin1String("start")).toObject();
        QCOMPARE(compact(start.value(QLatin1String("interval")).toObject()),
                 compact(QJsonObject {{QStringLiteral("begin"), begin}, {QStringLiteral("end"), end}}));
        // Compared as QJsonValue, because a missing key gives an undefined value, which toBool()
        // would pass off as false.
        QCOMPARE(start.value(QLatin1String("extend_interval_earlier")), QJsonValue(earlier));
        QCOMPARE(start.value(QLatin1String("extend_interval_later")), QJsonValue(later));
        QCOMPARE(start.value(QLatin1String("min_connection_count")), QJsonValue(4));
        // The search direction depends on the date time mode alone. The previous page of a
        // departure search therefore stays Forward.
        QCOMPARE(content.value(QLatin1String("search_dir")).toString(),
                 dateTimeMode == JourneyRequest::Departure ? QStringLiteral("Forward") : QStringLiteral("Backward"));
        QCOMPARE(content.value(QLatin1String("search_type")).toString(), QStringLiteral("Default"));
        QCOMPARE(content.value(QLatin1String("router")), QJsonValue(QStringLiteral("")));
        // Without line modes the filter is left out. That differs from the empty list expected in
        // journeyLineModes, where modes were given but none has a class.
        QVERIFY(!content.contains(QLatin1String("allowed_claszes")));
    }

    // `start` is where the search starts, not necessarily the journey: an arrival search begins at
    // the goal. A coordinate turns into a position, with an intermodal start type if it is the
    // start. A station stays a station even if modes are configured.
    void journeyEndpoints_data()
    {
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<int>("dateTimeMode");
        QTest::addColumn<Location>("from");
        QTest::addColumn<Location>("to");
        QTest::addColumn<QString>("startType");
        QTest::addColumn<QString>("startKey");
        QTest::addColumn<QJsonObject>("start");
        QTest::addColumn<QString>("destinationType");
        QTest::addColumn<QJsonObject>("destination");

        const QStringList foot {QStringLiteral("FootPPR")};
        const int dep = JourneyRequest::Departure;
        const auto here = coordinateLocation(52.51f, 13.39f);
        const auto alexId = idName(QStringLiteral("alex"), QStringLiteral("Alexanderplatz"));
        const auto zooId = idName(QStringLiteral("zoo"), QStringLiteral("Zoologischer Garten"));

        QTest::newRow("stations") << QStringList() << dep << alex << zoo << QStringLiteral("PretripStart")
                                  << QStringLiteral("station") << alexId << QStringLiteral("InputStation") << zooId;
        QTest::newRow("stations, intermodal")
            << foot << dep << alex << zoo << QStringLiteral("PretripStart") << QStringLiteral("station") << alexId
            << QStringLiteral("InputStation") << zooId;
        QTest::newRow("from a coordinate")
            << foot << dep << here << zoo << QStringLiteral("IntermodalPretripStart") << QStringLiteral("position")
            << latLng(52.51f, 13.39f) << QStringLiteral("InputStation") << zooId;
        QTest::newRow("to a coordinate") << foot << dep << alex << here << QStringLiteral("PretripStart")
                                         << QStringLiteral("station") << alexId << QStringLiteral("InputPosition")
                                         << latLng(52.51f, 13.39f);
        // The search runs backwards from the zoo, so that station is the start. The coordinate
        // becomes the destination of the search although the journey begins there.
        QTest::newRow("arrival from a coordinate")
            << foot << int(JourneyRequest::Arrival) << here << zoo << QStringLiteral("PretripStart")
            << QStringLiteral("station") << zooId << QStringLiteral("InputPosition") << latLng(52.51f, 13.39f);
        // With modes configured a location known by name alone is treated as a position too.
        // Lacking a coordinate, it is written as an id and name object instead of lat and lng.
        QTest::newRow("position without coordinate")
            << foot << dep << namedLocation(QStringLiteral("Somewhere")) << zoo
            << QStringLiteral("IntermodalPretripStart") << QStringLiteral("position")
            << idName(QString(), QStringLiteral("Somewhere")) << QStringLiteral("InputStation") << zooId;
    }
    void journeyEndpoints()
    {
        QFETCH(QStringList, modes);
        QFETCH(int, dateTimeMode);
        QFETCH(Location, from);
        QFETCH(Location, to);
        QFETCH(QString, startType);
        QFETCH(QString, startKey);
        QFETCH(QJsonObject, start);
        QFETCH(QString, destinationType);
        QFETCH(QJsonObject, destination);

        Setup setup(modes);
        auto request = journeyRequest(from, to);
        request.setDateTimeMode(JourneyRequest::DateTimeMode(dateTimeMode));
        const auto content = journeyContent(setup, request);
        QCOMPARE(content.value(QLatin1String("start_type")).toString(), startType);
        const auto startObj = content.value(QLatin1String("start")).toObject();
        // The five are the endpoint, the interval, the connection count and the two extend flags.
        // A second endpoint key next to the expected one would make it six.
        QCOMPARE(startObj.size(), 5);
        QCOMPARE(compact(startObj.value(startKey).toObject()), compact(start));
        QCOMPARE(content.value(QLatin1String("destination_type")).toString(), destinationType);
        QCOMPARE(compact(content.value(QLatin1String("destination")).toObject()), compact(destination));
    }

    // Requested modes are translated to those the backend has configured, in the order of the
    // request. What has no configured counterpart is dropped without failing the query, so a list
    // may end up empty.
    void journeyModes_data()
    {
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<int>("dateTimeMode");
        QTest::addColumn<QList<IndividualTransport>>("access");
        QTest::addColumn<QList<IndividualTransport>>("egress");
        QTest::addColumn<QJsonArray>("startModes");
        QTest::addColumn<QJsonArray>("destinationModes");

        const QStringList all {QStringLiteral("FootPPR"), QStringLiteral("Bike"), QStringLiteral("Car"),
                               QStringLiteral("CarParking")};
        const int dep = JourneyRequest::Departure;
        const IndividualTransport walk(IndividualTransport::Walk, IndividualTransport::None);
        const IndividualTransport bike(IndividualTransport::Bike, IndividualTransport::None);
        const IndividualTransport bikePark(IndividualTransport::Bike, IndividualTransport::Park);
        const IndividualTransport bikeRent(IndividualTransport::Bike, IndividualTransport::Rent);
        const IndividualTransport car(IndividualTransport::Car, IndividualTransport::None);
        const IndividualTransport carPark(IndividualTransport::Car, IndividualTransport::Park);
        const IndividualTransport carRent(IndividualTransport::Car, IndividualTransport::Rent);
        const IndividualTransport carDropoff(IndividualTransport::Car, IndividualTransport::Dropoff);

        QTest::newRow("nothing supported")
            << QStringList() << dep << QList {walk, bike, carPark} << QList {walk} << QJsonArray {} << QJsonArray {};
        QTest::newRow("walking") << QStringList {QStringLiteral("FootPPR")} << dep << QList {walk} << QList {walk}
                                 << QJsonArray {footPpr()} << QJsonArray {footPpr()};
        // Six access modes give four entries, as the rented bike and the rented car add nothing.
        // On the egress side a parked bike and a car dropoff are sent as plain Bike and Car.
        QTest::newRow("everything") << all << dep << QList {walk, bike, carPark, bikeRent, car, carRent}
                                    << QList {bikePark, carDropoff}
                                    << QJsonArray {footPpr(), maxDuration(QStringLiteral("Bike")), carParking(),
                                                   maxDuration(QStringLiteral("Car"))}
                                    << QJsonArray {maxDuration(QStringLiteral("Bike")),
                                                   maxDuration(QStringLiteral("Car"))};
        // Gives one entry, not two: with CarParking missing from the configuration, the parked car
        // adds nothing beyond the plain Car.
        QTest::newRow("car without parking")
            << QStringList {QStringLiteral("Car")} << dep << QList {carPark, car} << QList {walk}
            << QJsonArray {maxDuration(QStringLiteral("Car"))} << QJsonArray {};
        // The reverse case: the plain car finds no match, and CarParking is sent once for the
        // parked one.
        QTest::newRow("parking only") << QStringList {QStringLiteral("CarParking")} << dep << QList {car, carPark}
                                      << QList {walk} << QJsonArray {carParking()} << QJsonArray {};
        // As the search starts at the goal, the egress modes go with the start and the access
        // modes with the destination. This has to stay in step with the swapped endpoints, or the
        // bike would be offered at the wrong end.
        QTest::newRow("arrival swaps the lists")
            << all << int(JourneyRequest::Arrival) << QList {bike} << QList {walk} << QJsonArray {footPpr()}
            << QJsonArray {maxDuration(QStringLiteral("Bike"))};
    }
    void journeyModes()
    {
        QFETCH(QStringList, modes);
        QFETCH(int, dateTimeMode);
        QFETCH(QList<IndividualTransport>, access);
        QFETCH(QList<IndividualTransport>, egress);
        QFETCH(QJsonArray, startModes);
        QFETCH(QJsonArray, destinationModes);

        Setup setup(modes);
        auto request = journeyRequest();
        request.setDateTimeMode(JourneyRequest::DateTimeMode(dateTimeMode));
        request.setAccessModes(std::vector<IndividualTransport>(access.begin(), access.end()));
        request.setEgressModes(std::vector<IndividualTransport>(egress.begin(), egress.end()));
        const auto content = journeyContent(setup, request);
        QCOMPARE(compact(content.value(QLatin1String("start_modes")).toArray()), compact(startModes));
        QCOMPARE(compact(content.value(QLatin1String("destination_modes")).toArray()), compact(destinationModes));
    }

    // The expected list is the union of the classes of the requested modes, ascending and without
    // duplicates.
    void journeyLineModes_data()
    {
        QTest::addColumn<QList<int>>("lineModes");
        QTest::addColumn<QList<int>>("classes");

        QTest::newRow("trains") << QList<int> {Line::LongDistanceTrain, Line::LocalTrain, Line::Train}
                                << QList<int> {1, 2, 4, 5, 6};
        // One mode can need more than one class, and classes are shared between modes: 6 also
        // occurs for the trains and 9 for the city modes.
        QTest::newRow("funicular") << QList<int> {Line::Funicular} << QList<int> {6, 9};
        QTest::newRow("buses") << QList<int> {Line::Coach, Line::Bus, Line::BusRapidTransit} << QList<int> {3, 10};
        QTest::newRow("water and air") << QList<int> {Line::Boat, Line::Ferry, Line::Air} << QList<int> {0, 11};
        QTest::newRow("on demand") << QList<int> {Line::Taxi, Line::RideShare, Line::Shuttle, Line::RailShuttle}
                                   << QList<int> {6, 12};
        QTest::newRow("city") << QList<int> {Line::Tramway, Line::Metro, Line::RapidTransit} << QList<int> {7, 8, 9};
        // The filter must be sent with an empty list. Leaving it out would look like a request
        // without line modes, which does not restrict the search.
        QTest::newRow("no class") << QList<int> {Line::AerialLift, Line::Unknown} << QList<int> {};
    }
    void journeyLineModes()
    {
        QFETCH(QList<int>, lineModes);
        QFETCH(QList<int>, classes);

        Setup setup;
        auto request = journeyRequest();
        std::vector<Line::Mode> modes;
        for (const int m : lineModes) {
            modes.push_back(Line::Mode(m));
        }
        request.setLineModes(std::move(modes));
        const auto content = journeyContent(setup, request);
        // Has to be checked separately, since toArray() also gives an empty array for a missing
        // key and the row without classes would pass.
        QVERIFY(content.contains(QLatin1String("allowed_claszes")));
        QJsonArray expected;
        for (const int c : classes) {
            expected.push_back(c);
        }
        QCOMPARE(compact(content.value(QLatin1String("allowed_claszes")).toArray()), compact(expected));
    }

    // Follows one answer through to the next page. The walk and the train become two sections, and
    // the interval of the answer becomes the paging data, its end for the next and its begin for
    // the previous request.
    void journeyResultsAndPaging()
    {
        Setup setup;
        setup.answer(QStringLiteral("IntermodalRoutingRequest"), HttpResponse::json(walkThenTrain(t0)));
        const auto request = journeyRequest();
        TestJourneyReply reply(request);
        QVERIFY(runQuery(setup, reply, request));
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), 1);
        const auto &sections = reply.result().front().sections();
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections[0].mode(), JourneySection::Walking);
        // Paths were not requested, so the walk comes without one.
        QVERIFY(sections[0].path().isEmpty());
        QCOMPARE(sections[1].route().line().name(), QStringLiteral("S 5"));

        const auto next = reply.nextRequest().pagingContext(setup.backend.get());
        QCOMPARE(next.kind, PagingContext::Next);
        // Comes from the answer and not from the request, whose own window would have ended at t0
        // + 1800.
        QCOMPARE(next.backendData.toLongLong(), t0 + 3000);
        const auto previous = reply.previousRequest().pagingContext(setup.backend.get());
        QCOMPARE(previous.kind, PagingContext::Previous);
        QCOMPARE(previous.backendData.toLongLong(), t0 - 600);

        // The follow-up request continues where the answer's interval ended.
        setup.server.clearRequests();
        const auto nextRequest = reply.nextRequest();
        TestJourneyReply nextReply(nextRequest);
        // The server gives the same answer again, which does not matter, as what follows reads
        // just the request.
        QVERIFY(runQuery(setup, nextReply, nextRequest));
        const auto messages = setup.messages();
        QCOMPARE(messages.size(), 1);
        const auto interval = searchInterval(messages.front());
        // The new window takes up where the old one ended and is again 1800 seconds long: t0 +
        // 3000 to t0 + 4800.
        QCOMPARE(interval.value(QLatin1String("begin")).toInteger(), t0 + 3000);
        QCOMPARE(interval.value(QLatin1String("end")).toInteger(), t0 + 4800);
    }

    void pagingWithoutInterval()
    {
        // An answer without interval must not make the next page start at the epoch.
        Setup setup;
        // The points have the longitude first and the latitude second, the reverse of the Location
        // helpers above. The first two are joined by the walk, the last two by the ride.
        const QList<QPointF> points {{13.4, 52.5}, {13.4, 52.505}, {13.5, 52.55}};
        setup.answer(QStringLiteral("IntermodalRoutingRequest"),
                     HttpResponse::json(connections(
                         QJsonArray {connection(stopsAt(points, t0), QJsonArray {walk(0, 1), transport(1, 2)})})));
        const auto request = journeyRequest();
        TestJourneyReply reply(request);
        QVERIFY(runQuery(setup, reply, request));
        QCOMPARE(reply.result().size(), 1);

        const auto nextRequest = reply.nextRequest();
        const auto next = nextRequest.pagingContext(setup.backend.get());
        // Must be invalid rather than zero. A zero would be taken for a time, and the next search
        // would begin in 1970.
        QVERIFY(!next.backendData.isValid());
        setup.server.clearRequests();
        TestJourneyReply nextReply(nextRequest);
        QVERIFY(runQuery(setup, nextReply, nextRequest));
        const auto messages = setup.messages();
        QCOMPARE(messages.size(), 1);
        const auto begin = searchInterval(messages.front()).value(QLatin1String("begin")).toInteger();
        // Accepts the time of the paging context if it has one, and otherwise that of the first
        // request.
        const qint64 expected =
            next.dateTime.isValid() ? next.dateTime.toSecsSinceEpoch() : request.dateTime().toSecsSinceEpoch();
        QCOMPARE(begin, expected);
        // Guards the expectation itself: if both times were wrong in the same way, the comparison
        // above would still pass. One day of slack leaves room for the fallback and is far from
        // the epoch.
        QVERIFY(begin >= t0 - 86400);
    }

    // Rows with a reason expect exactly that text in the reply; an empty message column means that
    // some text is required but its wording is left open.
    void failures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");

        // Adds a row for each kind of query, so locations, boards and journeys are held to the
        // same error handling. The index is the value failures() branches on and has to match the
        // order of the names.
        const auto rows = [](const char *name, const HttpResponse &response, int error, const QString &message) {
            const char *kinds[] = {"locations", "board", "journeys"};
            for (int kind = 0; kind < 3; ++kind) {
                QTest::addRow("%s, %s", name, kinds[kind]) << kind << response << error << message;
            }
        };
        const QString reason = QStringLiteral("journey search: station not found");
        rows("MOTIS error", HttpResponse::json(motisError(reason)), Reply::BadRequest, reason);
        // An error message from MOTIS outranks the HTTP status: the reply reports BadRequest with
        // the reason, not a network error.
        rows("MOTIS error with HTTP 500", HttpResponse::json(motisError(reason), 500), Reply::BadRequest, reason);
        rows("HTTP 500", HttpResponse(500, "oops", "text/plain"), Reply::NetworkError, QString());
        rows("dropped connection", HttpResponse::droppedConnection(), Reply::NetworkError, QString());
        // The transfer succeeded and MOTIS reported nothing, but the body cannot be used. That is
        // neither a network error nor a bad request.
        rows("not JSON", HttpResponse(200, "<html></html>", "text/html"), Reply::UnknownError, QString());
        rows("empty answer", HttpResponse(200, {}, "application/json"), Reply::UnknownError, QString());
    }
    void failures()
    {
        QFETCH(int, kind);
        QFETCH(HttpResponse, response);
        QFETCH(int, error);
        QFETCH(QString, message);

        Setup setup;
        // Added for the path as a whole, without regard to the content type, so one route serves
        // the three kinds of query.
        setup.server.addRoute(HttpRoute::post(Service::apiPath()), response);
        // Shared by the three branches. A failing check leaves just the lambda, but Qt Test still
        // marks the test as failed.
        const auto check = [&](Reply &reply, bool empty) {
            QCOMPARE(int(reply.error()), error);
            if (message.isEmpty()) {
                QVERIFY(!reply.errorString().isEmpty());
            } else {
                QCOMPARE(reply.errorString(), message);
            }
            QVERIFY(empty);
        };
        if (kind == 0) {
            LocationRequest request;
            request.setName(QStringLiteral("Alex"));
            TestLocationReply reply(request);
            // A failed query was nevertheless started, so runQuery must return true: the error
            // arrives through the finished reply.
            QVERIFY(runQuery(setup, reply, request));
            check(reply, reply.result().empty());
        } else if (kind == 1) {
            const StopoverRequest request(alex);
            TestStopoverReply reply(request);
            QVERIFY(runQuery(setup, reply, request));
            check(reply, reply.result().empty());
        } else {
            const auto request = journeyRequest();
            TestJourneyReply reply(request);
            QVERIFY(runQuery(setup, reply, request));
            check(reply, reply.result().empty());
        }
    }

    // With paths requested, the journey answer is followed by a routing request for the walk. The
    // reply may finish only after that, because the path has to be there when the caller reads the
    // result.
    void journeyPaths()
    {
        Setup setup({QStringLiteral("FootPPR")});
        setup.answer(QStringLiteral("IntermodalRoutingRequest"), HttpResponse::json(walkThenTrain(t0)));
        setup.answer(QStringLiteral("FootRoutingRequest"),
                     HttpResponse::json(pprRoute({{13.4, 52.5}, {13.401, 52.5025}, {13.4, 52.505}})));
        auto request = journeyRequest();
        request.setIncludePaths(true);
        TestJourneyReply reply(request);
        // Counts the signals over the whole test, whereas the spy inside runQuery is gone when
        // that returns.
        QSignalSpy finished(&reply, &Reply::finished);
        QVERIFY(runQuery(setup, reply, request));
        // Leaves time for a second finished signal, as would come if each of the two answers ended
        // the reply.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(reply.result().size(), 1);
        const auto path = reply.result().front().sections().front().path();
        QCOMPARE(path.sections().size(), 1);
        // The three points are those of the routing answer. The walk's two stops alone would give
        // a path of two.
        QCOMPARE(path.sections().front().path().size(), 3);

        const auto messages = setup.messages();
        // One message for the journey and one for the walk. The train section does not cause a
        // request of its own.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(target(messages[1]), QStringLiteral("/ppr/route"));
        // The walk's two stops become the start and a destination list with a single entry. The
        // limit is 1800 here, while the walking mode of the journey request has 900.
        QCOMPARE(compact(content(messages[1])),
                 compact(QJsonObject {
                     {QStringLiteral("start"), latLng(52.5f, 13.4f)},
                     {QStringLiteral("destinations"), QJsonArray {latLng(52.505f, 13.4f)}},
                     {QStringLiteral("include_edges"), true},
                     {QStringLiteral("include_path"), true},
                     {QStringLiteral("include_steps"), true},
                     {QStringLiteral("search_options"),
                      QJsonObject {{QStringLiteral("duration_limit"), 1800},
                                   {QStringLiteral("profile"), QStringLiteral("default")}}},
                 }));
    }

    // The routing request fails once at the HTTP level and once with an error message from MOTIS;
    // the outcome has to be the same.
    void journeyPathsFail_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::newRow("HTTP 500") << HttpResponse(500);
        QTest::newRow("MOTIS error") << HttpResponse::json(motisError(QStringLiteral("ppr: no route")));
    }
    // A failed path request must still count as completed, or the reply would wait for it forever
    // and the journeys would be lost.
    void journeyPathsFail()
    {
        QFETCH(HttpResponse, response);

        Setup setup({QStringLiteral("FootPPR")});
        setup.answer(QStringLiteral("IntermodalRoutingRequest"), HttpResponse::json(walkThenTrain(t0)));
        setup.answer(QStringLiteral("FootRoutingRequest"), response);
        auto request = journeyRequest();
        request.setIncludePaths(true);
        TestJourneyReply reply(request);
        QSignalSpy finished(&reply, &Reply::finished);
        QVERIFY(runQuery(setup, reply, request));
        QTest::qWait(50);
        // Delivered without the path, and no error: the journeys themselves are fine.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), 1);
        QVERIFY(reply.result().front().sections().front().path().isEmpty());
        // The journey request and one attempt at the path, so a failed path is not requested
        // again.
        QCOMPARE(setup.server.requests().size(), 2);
    }

    // Walking is configured and the journey contains a walk, but includePaths was not set. No
    // routing answer is registered either, since that request must not be sent.
    void journeyWithoutPathsAsksOnce()
    {
        Setup setup({QStringLiteral("FootPPR")});
        setup.answer(QStringLiteral("IntermodalRoutingRequest"), HttpResponse::json(walkThenTrain(t0)));
        const auto request = journeyRequest();
        TestJourneyReply reply(request);
        QVERIFY(runQuery(setup, reply, request));
        QCOMPARE(reply.result().size(), 1);
        QCOMPARE(setup.server.requests().size(), 1);
    }

    // The reply goes away after the journey answer was processed and before the path arrives. The
    // late answer has to be dropped without using the deleted reply.
    void replyDeletedWhilePathsLoad()
    {
        Setup setup({QStringLiteral("FootPPR")});
        setup.answer(QStringLiteral("IntermodalRoutingRequest"), HttpResponse::json(walkThenTrain(t0)));
        // The delay holds the path answer back long enough for the test to delete the reply first.
        setup.answer(QStringLiteral("FootRoutingRequest"),
                     HttpResponse::json(pprRoute({{13.4, 52.5}, {13.4, 52.505}})).withDelay(300));
        auto request = journeyRequest();
        request.setIncludePaths(true);
        // Lives on the heap because the test ends its life halfway through the query.
        QPointer<TestJourneyReply> reply = new TestJourneyReply(request);
        bool touched = false;
        QObject::connect(reply, &Reply::finished, &setup.server, [&touched]() { touched = true; });
        // Started by hand, since runQuery would wait for the reply to finish.
        started(reply.data(), setup.backend->queryJourney(request, reply, &setup.nam));

        // Created before the event loop runs again, so neither of the two requests is missed.
        QSignalSpy received(&setup.server, &HttpServer::requestReceived);
        // The second request is the one for the path. Its arrival proves that the journey answer
        // was processed and that the backend is now waiting for the routing.
        QTRY_COMPARE(received.count(), 2);
        delete reply;
        // Longer than the 300 ms delay, so the late answer falls within the time the test is
        // watching.
        QTest::qWait(500);
        QVERIFY(!touched);
        QCOMPARE(setup.server.requests().size(), 2);
    }
};

VELMORA_TEST_MAIN(MotisBackendTest)

#include "tst_motisbackend.moc"
