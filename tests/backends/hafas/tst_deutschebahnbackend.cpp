/*
 * Runs vehicle layout queries of DeutscheBahnBackend against an HTTP server owned by the test and
 * checks both ends: the URL that was asked for and what became of the answer. serve() installs the
 * response, makeBackend() configures a backend, and query() sends the request through the
 * redirecting network manager and waits for the reply. Results are then read in two places, the
 * cache with the stopover as parsed and the reply with the merged one. The cache outlives a single
 * test function, so init() empties it together with the server's routes and recorded requests.
 */
#include "hafastestutil.h"
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <cache.h>
#include <deutschebahnbackend.h>
#include <feature.h>
#include <line.h>
#include <location.h>
#include <platform.h>
#include <platformsection.h>
#include <route.h>
#include <stopover.h>
#include <vehicle.h>
#include <vehiclelayoutreply.h>
#include <vehiclelayoutrequest.h>
#include <vehiclesection.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <memory>

using namespace Velmora;
using HafasTest::jsonObject;
using Test::HttpResponse;
using Test::HttpRoute;

namespace {

// Cache entries are looked up under this id. makeBackend() gives it to the backend, and
// cachedLayout() and failures() have to use the same one to find what the backend stored.
constexpr const char backendId[] = "test_db";
using TestVehicleLayoutReply = HafasTest::TestReply<VehicleLayoutReply>;

// The options are written as properties, as for a loaded configuration; a name or value that
// cannot be written ends the program through qFatal().
std::unique_ptr<DeutscheBahnBackend> makeBackend()
{
    return HafasTest::makeMgateBackend<DeutscheBahnBackend>(
        jsonObject(R"({"endpoint": "https://mgate.example/mgate.exe", "ver": "1.45",
                       "standardLocationIdentifierType": "ibnr"})"),
        QLatin1String(backendId), "Europe/Berlin");
}

// A time on a fixed day in March, before summer time starts. Berlin is then one hour ahead of UTC,
// so berlin(10, 0) is the 09:00Z that requests_data() expects.
QDateTime berlin(int h, int mi)
{
    return QDateTime(QDate(2024, 3, 15), QTime(h, mi), QTimeZone("Europe/Berlin"));
}

/** ICE 599 departing from Berlin Hbf at 10:00. */
Stopover berlinDeparture()
{
    // Holds all that a query needs: a coordinate in the covered area, the ibnr identifier that is
    // sent as evaNumber, a line name made of category and number, and a scheduled time. The rows
    // of noRequest_data() spoil one of these at a time.
    Location stop;
    stop.setName(QStringLiteral("Berlin Hbf"));
    stop.setCoordinate(52.52f, 13.37f);
    stop.setIdentifier(QStringLiteral("ibnr"), QStringLiteral("8011160"));
    Line line;
    line.setName(QStringLiteral("ICE 599"));
    Route route;
    route.setLine(line);
    Stopover stopover;
    stopover.setStopPoint(stop);
    stopover.setRoute(route);
    stopover.setScheduledDepartureTime(berlin(10, 0));
    return stopover;
}

/** A vehicle-sequence answer with @p groups (JSON array text) on platform 7 (0 to 400.5 m). */
QByteArray answer(const QByteArray &groups)
{
    // The two platform members differ, so a mix-up shows: "8" becomes the expected platform and
    // "Gleis 7" the scheduled one, there without its prefix. The groups are pasted in as they are
    // and have to be valid JSON; "[]" gives an answer without coaches.
    return QByteArray(R"({"departurePlatform": "8", "departurePlatformSchedule": "Gleis 7",
        "platform": {"name": "7", "start": 0, "end": 400.5, "sectors": [
            {"name": "A", "start": 0, "end": 100.25}, {"name": "B", "start": 100.25, "end": 400.5}]},
        "groups": )") +
        groups + "}";
}

/** A coach at @p begin to @p end metres, further members in @p extra. */
QByteArray coach(int begin, int end, const QByteArray &extra = {})
{
    // The comma before the further members is added here, so extra has to be bare members without
    // braces or a leading comma, such as "status": "OPEN".
    return "{\"platformPosition\": {\"start\": " + QByteArray::number(begin) + ", \"end\": " + QByteArray::number(end) +
        "}" + (extra.isEmpty() ? QByteArray() : ", " + extra) + "}";
}

} // namespace

class DeutscheBahnBackendTest : public QObject
{
    Q_OBJECT
private:
    // Declared before m_nam, which gets a pointer to it: members are destroyed in reverse order,
    // so the server outlives the manager.
    Test::HttpServer m_server;
    Test::RedirectingNetworkAccessManager m_nam {&m_server};

    // Replaces the routes of an earlier call, so that a single response is on offer at a time.
    void serve(const HttpResponse &response)
    {
        m_server.clearRoutes();
        m_server.addRoute(HttpRoute::get(QStringLiteral("/web/api/reisebegleitung/wagenreihung/vehicle-sequence")),
                          response);
    }

    /** Asks for the layout of @p stopover; the reply has finished when it is returned. */
    std::unique_ptr<TestVehicleLayoutReply> query(const DeutscheBahnBackend &backend, const Stopover &stopover)
    {
        const VehicleLayoutRequest request(stopover);
        auto reply = std::make_unique<TestVehicleLayoutReply>(request);
        // Has to be set up before the message is logged, and the test fails if the message never
        // comes. This makes query() unfit for requests that are refused; noRequest() calls the
        // backend directly.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^QUrl\\(\"https://www.bahn.de/")));
        // The wait is skipped for a refused query. A refusal or a timeout after 5 seconds only
        // logs a warning, and the reply is returned all the same, so it is up to the caller to
        // check its error or its content.
        if (!backend.queryVehicleLayout(request, reply.get(), &m_nam) || !reply->waitForFinished()) {
            qWarning() << "no answer";
        }
        return reply;
    }

    // Gives an empty stopover unless the cache holds exactly one result, so a missing entry shows
    // up as differing values in the calling test.
    static Stopover cachedLayout(const VehicleLayoutReply &reply)
    {
        return HafasTest::cachedVehicleLayout(QLatin1String(backendId), reply);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_nam.allowHost(QStringLiteral("www.bahn.de"));
    }

    // Qt Test calls this before each test function and again for each data row. It matters for
    // failures(), whose rows all ask for the same stopover and could otherwise find the entry of
    // the row before, and for requests(), which counts the recorded requests.
    void init()
    {
        m_server.clearRoutes();
        m_server.clearRequests();
        HafasTest::clearCache();
    }

    void mgateBackend()
    {
        const auto backend = makeBackend();
        // Compares the whole bit mask, so a single capability gained or lost fails here.
        QCOMPARE(backend->capabilities(), 0x37);
        QCOMPARE(backend->endpoint(), QStringLiteral("https://mgate.example/mgate.exe"));
        QCOMPARE(backend->ver(), QStringLiteral("1.45"));
    }

    // Each row pairs a stopover with the query values expected for it. The first rows differ in
    // where category and number are found, the last two in the time.
    void requests_data()
    {
        QTest::addColumn<Stopover>("stopover");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");

        const auto base = berlinDeparture();
        QTest::newRow("line name") << base << QStringLiteral("ICE") << QStringLiteral("599")
                                   << QStringLiteral("2024-03-15") << QStringLiteral("2024-03-15T09:00:00Z");

        // route and line are copies, so a change has to be put back with setLine() and setRoute().
        // They are also reused: what one row sets still holds in the next unless it is
        // overwritten.
        auto stopover = base;
        auto route = stopover.route();
        auto line = route.line();
        line.setModeString(QStringLiteral("IC"));
        line.setName(QStringLiteral("2013"));
        route.setLine(line);
        stopover.setRoute(route);
        QTest::newRow("mode string and line name")
            << stopover << QStringLiteral("IC") << QStringLiteral("2013") << QStringLiteral("2024-03-15")
            << QStringLiteral("2024-03-15T09:00:00Z");

        // Neither the line name nor the route name holds a category here, so ICE can only come
        // from the mode string.
        line.setModeString(QStringLiteral("ICE"));
        line.setName(QStringLiteral("599"));
        route.setLine(line);
        route.setName(QStringLiteral("599"));
        stopover.setRoute(route);
        QTest::newRow("route name of digits") << stopover << QStringLiteral("ICE") << QStringLiteral("599")
                                              << QStringLiteral("2024-03-15") << QStringLiteral("2024-03-15T09:00:00Z");

        // Cleared because ICE would otherwise remain from the row before. Line name and route name
        // now disagree, RE 7 against RE 4711, and the route name has to win.
        line.setModeString(QString());
        line.setName(QStringLiteral("RE 7"));
        route.setLine(line);
        route.setName(QStringLiteral("RE 4711"));
        stopover.setRoute(route);
        QTest::newRow("route name first") << stopover << QStringLiteral("RE") << QStringLiteral("4711")
                                          << QStringLiteral("2024-03-15") << QStringLiteral("2024-03-15T09:00:00Z");

        // Without a scheduled departure the scheduled arrival takes its place: 09:58 in Berlin is
        // 08:58Z.
        stopover = base;
        stopover.setScheduledDepartureTime({});
        stopover.setScheduledArrivalTime(berlin(9, 58));
        QTest::newRow("arrival") << stopover << QStringLiteral("ICE") << QStringLiteral("599")
                                 << QStringLiteral("2024-03-15") << QStringLiteral("2024-03-15T08:58:00Z");

        // Berlin is two hours ahead of UTC in July, so 23:30 becomes 21:30Z.
        stopover = base;
        stopover.setScheduledDepartureTime(QDateTime(QDate(2024, 7, 1), QTime(23, 30), QTimeZone("Europe/Berlin")));
        QTest::newRow("late evening in summer")
            << stopover << QStringLiteral("ICE") << QStringLiteral("599") << QStringLiteral("2024-07-01")
            << QStringLiteral("2024-07-01T21:30:00Z");
    }
    void requests()
    {
        QFETCH(Stopover, stopover);
        QFETCH(QString, category);
        QFETCH(QString, number);
        QFETCH(QString, date);
        QFETCH(QString, time);

        // An answer without groups still counts as a success, so the reply ends with NoError and
        // the rest of the test can deal with the request alone.
        serve(HttpResponse::json(answer("[]")));
        const auto backend = makeBackend();
        const auto reply = query(*backend, stopover);
        QCOMPARE(reply->error(), Reply::NoError);

        const auto requests = m_server.requests();
        QCOMPARE(requests.size(), 1);
        // The URL as the backend asked for it, with the scheme and host of the real service,
        // although the request arrived at the test server.
        const auto url = requests[0].originalUrl;
        QCOMPARE(requests[0].method, QByteArray("GET"));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("www.bahn.de"));
        QCOMPARE(url.path(), QStringLiteral("/web/api/reisebegleitung/wagenreihung/vehicle-sequence"));
        // Compared as a list, so the order of the query items counts as well as their values.
        const QList<QPair<QString, QString>> expected {
            {QStringLiteral("category"), category},
            {QStringLiteral("number"), number},
            {QStringLiteral("date"), date},
            {QStringLiteral("time"), time},
            {QStringLiteral("evaNumber"), QStringLiteral("8011160")},
        };
        QCOMPARE(QUrlQuery(url).queryItems(QUrl::FullyDecoded), expected);
    }

    // The column outside tells whether the refusal comes with the bounding box message. That holds
    // for the two rows with a bad coordinate; the other rows lack something that the URL is built
    // from.
    void noRequest_data()
    {
        QTest::addColumn<Stopover>("stopover");
        QTest::addColumn<bool>("outside");

        auto stopover = berlinDeparture();
        auto stop = stopover.stopPoint();
        stop.setCoordinate(48.86f, 2.35f);
        stopover.setStopPoint(stop);
        QTest::newRow("Paris") << stopover << true;

        // A missing coordinate has to be treated like a place outside the area. Comparisons with
        // NAN are false, so a range check has to be written in a way that still rejects it.
        stop.setCoordinate(NAN, NAN);
        stopover.setStopPoint(stop);
        QTest::newRow("no coordinate") << stopover << true;

        stopover = berlinDeparture();
        auto route = stopover.route();
        auto line = route.line();
        // Letters followed by a number, like the accepted names, so it is the category that is
        // refused. In an answer the same category is accepted, as noPositions() shows.
        line.setName(QStringLiteral("ALX 84100"));
        route.setLine(line);
        stopover.setRoute(route);
        QTest::newRow("unknown category") << stopover << false;

        line.setName(QStringLiteral("ICE"));
        route.setLine(line);
        stopover.setRoute(route);
        QTest::newRow("no number") << stopover << false;

        // Categories are case-sensitive on the request side, while coaches() expects lower-case
        // values in an answer to be understood.
        line.setName(QStringLiteral("ice 599"));
        route.setLine(line);
        stopover.setRoute(route);
        QTest::newRow("category in lower case") << stopover << false;

        stopover = berlinDeparture();
        stop = stopover.stopPoint();
        // The same number remains available as uic, but the query does not fall back to that type.
        stop.setIdentifier(QStringLiteral("ibnr"), QString());
        stop.setIdentifier(QStringLiteral("uic"), QStringLiteral("8011160"));
        stopover.setStopPoint(stop);
        QTest::newRow("no ibnr") << stopover << false;

        stopover = berlinDeparture();
        // An expected time is no substitute for a scheduled one, whereas a scheduled arrival is,
        // as in the "arrival" row of requests_data().
        stopover.setScheduledDepartureTime({});
        stopover.setExpectedDepartureTime(berlin(10, 0));
        QTest::newRow("no scheduled time") << stopover << false;
    }
    void noRequest()
    {
        QFETCH(Stopover, stopover);
        QFETCH(bool, outside);
        serve(HttpResponse::json(answer("[]")));
        if (outside) {
            QTest::ignoreMessage(QtDebugMsg, "request outside of bounding box");
        }
        const auto backend = makeBackend();
        const VehicleLayoutRequest request(stopover);
        TestVehicleLayoutReply reply(request);
        QVERIFY(!backend->queryVehicleLayout(request, &reply, &m_nam));
        // Runs the event loop for a moment. Without it a request sent in spite of the refusal
        // might not have reached the server yet, and the check below would pass by mistake.
        QTest::qWait(20);
        QVERIFY(m_server.requests().isEmpty());
    }

    void coaches()
    {
        // Five coaches listed from the far end of the platform, 390 to 400 m, down to 0 to 100 m;
        // the falling positions make the direction Backward. Upper and lower case are mixed in the
        // categories and amenities.
        const QByteArray groups = "[{\"transport\": {\"category\": \"ICE\", \"number\": 599, "
                                  "\"destination\": {\"name\": \"Hamburg-Altona\"}}, \"vehicles\": [" +
            coach(390, 400, R"("type": {"category": "locomotive"}, "wagonIdentificationNumber": 0)") + ", " +
            coach(300, 390,
                  R"("wagonIdentificationNumber": 5, "vehicleID": "938054011234", "status": "OPEN",
                     "type": {"category": "DOUBLEDECK_CONTROLCAR", "constructionType": "DBpbzfa"})") +
            ", " +
            coach(200, 300,
                  R"("wagonIdentificationNumber": 4, "vehicleID": "618088901234",
                     "type": {"category": "PASSENGERCARRIAGE_FIRST_SECOND", "constructionType": "WRmz"})") +
            ", " +
            coach(100, 200,
                  R"("wagonIdentificationNumber": 3, "vehicleID": "618020901234", "status": "CLOSED",
                     "type": {"category": "PASSENGERCARRIAGE_SECOND", "constructionType": "Bpmz"},
                     "amenities": [{"type": "air_condition", "amount": 3}, {"type": "BIKE_SPACE", "amount": 0},
                                   {"type": "SAUNA"}])") +
            ", " + coach(0, 100, R"("type": {"category": "POWERCAR"})") + "]}]";
        serve(HttpResponse::json(answer(groups)));
        // An unknown amenity only leads to this message; the coach itself and its other amenities
        // are kept.
        QTest::ignoreMessage(QtDebugMsg, "Unhandled vehicle section equipment: \"SAUNA\"");
        const auto backend = makeBackend();
        const auto reply = query(*backend, berlinDeparture());
        QCOMPARE(reply->error(), Reply::NoError);

        const auto stopover = cachedLayout(*reply);
        QCOMPARE(stopover.scheduledPlatform(), QStringLiteral("7"));
        QCOMPARE(stopover.expectedPlatform(), QStringLiteral("8"));

        const auto platform = stopover.platformLayout();
        QCOMPARE(platform.name(), QStringLiteral("7"));
        // The length is a whole number of metres, so 400.5 becomes 401. Positions are fractions of
        // that rounded length, which is why sector B ends at 400.5 / 401 and not at 1.
        QCOMPARE(platform.length(), 401);
        QCOMPARE(platform.sections().size(), std::size_t(2));
        QCOMPARE(platform.sections()[0].name(), QStringLiteral("A"));
        QCOMPARE(platform.sections()[0].begin(), 0.0f);
        QCOMPARE(platform.sections()[0].end(), 100.25f / 401.0f);
        QCOMPARE(platform.sections()[1].end(), 400.5f / 401.0f);

        const auto vehicle = stopover.vehicleLayout();
        QCOMPARE(vehicle.direction(), Vehicle::Backward);
        const auto &sections = vehicle.sections();
        QCOMPARE(sections.size(), std::size_t(5));
        QCOMPARE(sections[0].type(), VehicleSection::Engine);
        // A wagon number of 0 stands for no number and must not turn up as the name "0".
        QVERIFY(sections[0].name().isEmpty());
        QCOMPARE(sections[0].platformPositionBegin(), 390.0f / 401.0f);
        QCOMPARE(sections[0].platformPositionEnd(), 400.0f / 401.0f);
        QCOMPARE(sections[0].disruptionEffect(), Disruption::NormalService);

        QCOMPARE(sections[1].type(), VehicleSection::ControlCar);
        QCOMPARE(sections[1].name(), QStringLiteral("5"));
        QCOMPARE(sections[1].deckCount(), 2);
        QCOMPARE(sections[1].disruptionEffect(), Disruption::NormalService);

        // The category only speaks of a passenger carriage, so the restaurant car has to be
        // recognised from the other data of the coach.
        QCOMPARE(sections[2].type(), VehicleSection::RestaurantCar);

        QCOMPARE(sections[3].type(), VehicleSection::PassengerCar);
        QCOMPARE(sections[3].classes(), VehicleSection::SecondClass);
        // Of the coaches here only the one with status CLOSED is out of service; OPEN on coach 5
        // and no status at all on the locomotive both give NormalService.
        QCOMPARE(sections[3].disruptionEffect(), Disruption::NoService);
        const auto airConditioning = sections[3].feature(Feature::AirConditioning);
        QCOMPARE(airConditioning.availability(), Feature::Available);
        QCOMPARE(airConditioning.quantity(), 3);
        // An amount of 0 is kept as the quantity but does not make the feature unavailable: it is
        // enough that the amenity is listed.
        const auto bikes = sections[3].feature(Feature::BikeStorage);
        QCOMPARE(bikes.availability(), Feature::Available);
        QCOMPARE(bikes.quantity(), 0);

        QCOMPARE(sections[4].type(), VehicleSection::PowerCar);

        const auto route = stopover.route();
        QCOMPARE(route.line().modeString(), QStringLiteral("ICE"));
        QCOMPARE(route.line().mode(), Line::LongDistanceTrain);
        QCOMPARE(route.line().name(), QStringLiteral("599"));
        QCOMPARE(route.direction(), QStringLiteral("Hamburg-Altona"));

        // the reply has the layout in the requested stopover, in platform order
        const auto delivered = reply->stopover();
        // The cached stopover keeps the order of the answer with the locomotive first, while the
        // merged one starts with the power car at 0 m. The station name can only come from the
        // request, as the answer has none.
        QCOMPARE(delivered.vehicleLayout().sections().size(), std::size_t(5));
        QCOMPARE(delivered.vehicleLayout().sections()[0].type(), VehicleSection::PowerCar);
        QCOMPARE(delivered.stopPoint().name(), QStringLiteral("Berlin Hbf"));
        QCOMPARE(delivered.platformLayout().name(), QStringLiteral("7"));
    }

    // All coaches stand at 0 to 0, so their positions say nothing and are replaced by an even
    // spread: the third of the eight gets 2 / 8 = 0.25 to 0.375. Eighths are exact in binary
    // floating point, so the comparisons below need no tolerance.
    void noPositions()
    {
        QByteArray vehicles;
        for (int i = 0; i < 8; ++i) {
            vehicles += (i ? ", " : "") + coach(0, 0, "\"wagonIdentificationNumber\": " + QByteArray::number(i + 1));
        }
        serve(HttpResponse::json(R"({"groups": [{"transport": {"category": "ALX", "number": 0}, "vehicles": [)" +
                                 vehicles + "]}]}"));
        const auto backend = makeBackend();
        const auto reply = query(*backend, berlinDeparture());
        const auto stopover = cachedLayout(*reply);
        const auto vehicle = stopover.vehicleLayout();
        QCOMPARE(vehicle.sections().size(), std::size_t(8));
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(vehicle.sections()[i].platformPositionBegin(), i * 0.125f);
            QCOMPARE(vehicle.sections()[i].platformPositionEnd(), (i + 1) * 0.125f);
        }
        // decided while all positions were equal
        QCOMPARE(vehicle.direction(), Vehicle::Backward);
        // The answer has no platform object, so this length is worked out by the program and not
        // read from the service.
        QCOMPARE(stopover.platformLayout().length(), 200);
        // a category the table does not know, and no number
        QCOMPARE(stopover.route().line().mode(), Line::Train);
        QVERIFY(stopover.route().line().name().isEmpty());
    }

    void coupledTrain()
    {
        // Two groups with different train numbers. The coaches of both go into one layout, and
        // their rising positions make it Forward, but the line stays empty, even the category ICE
        // that both groups share.
        serve(HttpResponse::json(answer(
            R"([{"transport": {"category": "ICE", "number": 599}, "vehicles": [{"platformPosition": {"start": 10, "end": 20}}]},
                {"transport": {"category": "ICE", "number": 1599}, "vehicles": [{"platformPosition": {"start": 20, "end": 30}}]}])")));
        const auto backend = makeBackend();
        const auto reply = query(*backend, berlinDeparture());
        const auto stopover = cachedLayout(*reply);
        QCOMPARE(stopover.vehicleLayout().sections().size(), std::size_t(2));
        QCOMPARE(stopover.vehicleLayout().direction(), Vehicle::Forward);
        QVERIFY(stopover.route().line().name().isEmpty());
        QVERIFY(stopover.route().line().modeString().isEmpty());
    }

    // Lists the expected error and the kind of cache entry left behind. Only the 404 is stored as
    // a negative result; the network errors and the unreadable answer leave no entry.
    void failures_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("cache");
        QTest::newRow("not found") << HttpResponse(404, "{}", "application/json") << int(Reply::NoResults)
                                   << int(CacheHitType::NegativeHit);
        // no "not found" of the service: tells nothing about the train
        QTest::newRow("server error") << HttpResponse(500, "", "text/plain") << int(Reply::NetworkError)
                                      << int(CacheHitType::Miss);
        QTest::newRow("connection lost") << HttpResponse::droppedConnection() << int(Reply::NetworkError)
                                         << int(CacheHitType::Miss);
        QTest::newRow("not JSON") << HttpResponse(200, "<html></html>", "text/html") << int(Reply::UnknownError)
                                  << int(CacheHitType::Miss);
        // an answer, if an empty one
        QTest::newRow("empty object") << HttpResponse::json("{}") << int(Reply::NoError)
                                      << int(CacheHitType::PositiveHit);
    }
    void failures()
    {
        QFETCH(HttpResponse, response);
        QFETCH(int, error);
        QFETCH(int, cache);
        serve(response);
        const auto backend = makeBackend();
        const auto reply = query(*backend, berlinDeparture());
        QCOMPARE(int(reply->error()), error);
        if (error != Reply::NoError) {
            QVERIFY(!reply->errorString().isEmpty());
        }
        // Looks at the entry itself, because cachedLayout() returns only a stopover and not the
        // kind of hit.
        const auto entry = Cache::lookupVehicleLayout(QLatin1String(backendId), reply->request().cacheKey());
        QCOMPARE(int(entry.type), cache);
        // The data is touched only for a positive hit, where front() has an element. The empty
        // object yields such an entry, holding a stopover with neither coaches nor platform.
        if (entry.type == CacheHitType::PositiveHit) {
            QVERIFY(entry.data.front().vehicleLayout().isEmpty());
            QVERIFY(entry.data.front().platformLayout().isEmpty());
        }
    }
};

VELMORA_TEST_MAIN(DeutscheBahnBackendTest)

#include "tst_deutschebahnbackend.moc"
