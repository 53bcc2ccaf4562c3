/*
 * Runs whole queries through the manager against a local test server and checks both ends: the
 * request the server received and the reply built from its answer. Each query test sets up a
 * harness, registers an answer, sends a request limited to one backend, waits for the reply, and
 * then inspects the recorded requests and the result. The answer has to be registered before the
 * query is sent. The HAFAS tests replay recorded fixtures, while the vehicle layout test uses
 * short inline answers from two other backends.
 */
#include "backendtestutil.h"
#include "hafastestutil.h"
#include "managerharness.h"
#include "testmain.h"

#include <backend.h>
#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <manager.h>
#include <pagingcontext.h>
#include <path.h>
#include <route.h>
#include <stopover.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>
#include <vehicle.h>
#include <vehiclelayoutreply.h>
#include <vehiclelayoutrequest.h>
#include <vehiclesection.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using namespace Velmora;
using Test::HttpResponse;
using Test::HttpRoute;

namespace {

// Passed to setBackendIds() in the HAFAS queries so that only this backend answers, which is what
// lets those tests expect exactly one request on the server.
constexpr const char backendId[] = "xx_hafasmgate";

/** Answers every request to the test network's endpoint with the recorded service result @p file. */
void serveRecordedAnswer(Test::ManagerHarness &harness, const QByteArray &method, const QString &file)
{
    // The fixture holds just the service result, so it is wrapped for the given method first. The
    // route matches on POST, path and host together.
    harness.server.addRoute(HttpRoute::post(QStringLiteral("/bin/mgate.exe")).onHost(QStringLiteral("hafas.example")),
                            HttpResponse::json(HafasTest::wrapServiceResult(
                                method, Test::readSharedFixture(QLatin1String("hafas-mgate/") + file))));
}

/** The service request the server received in @p body. */
QJsonObject serviceRequest(const QByteArray &body)
{
    // Takes the first entry of the request list. If the body is not JSON or the list is empty, Qt
    // yields an empty object here, so the test then fails on comparing "meth" instead of crashing.
    return QJsonDocument::fromJson(body).object().value(QLatin1String("svcReqL")).toArray().at(0).toObject();
}

} // namespace

// Each test function creates its own harness, so the request counts they compare cover only their
// own queries.
class HafasMgateManagerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Checks that the manager offers the test network at all, under the identifier the other HAFAS
    // tests select it by.
    void configured()
    {
        Test::ManagerHarness harness;
        const auto &backends = harness.manager.backends();
        // Searches by identifier, so the test does not depend on the position of the backend in
        // the list.
        const auto it = std::find_if(backends.begin(), backends.end(), [](const Backend &backend) {
            return backend.identifier() == QLatin1String(backendId);
        });
        // QVERIFY leaves the function on failure, so the iterator is not dereferenced below when
        // the backend was not found.
        QVERIFY(it != backends.end());
        QCOMPARE(it->name(), QStringLiteral("HAFAS mgate test network"));
        QVERIFY(it->isSecure());
    }

    // Follows a departure query from the stop's identifier and the local time to the station board
    // request, then from the recorded board back to the stopovers.
    void departures()
    {
        // Has to come before serveRecordedAnswer(), which reads one of the shared fixtures.
        VELMORA_REQUIRE_SHARED_FIXTURES();
        Test::ManagerHarness harness;
        serveRecordedAnswer(harness, "StationBoard", QStringLiteral("vbb-departures.json"));

        Location stop;
        stop.setName(QStringLiteral("S+U Jannowitzbrücke"));
        stop.setCoordinate(52.515503f, 13.418027f);
        // The identifier type ties the stop to the network: this value has to turn up as "extId"
        // in the request below.
        stop.setIdentifier(QStringLiteral("de_test"), QStringLiteral("900100004"));
        StopoverRequest request(stop);
        // The zone matters, as the request carries wall clock time without an offset. 17:44 in
        // Berlin is 15:44 UTC on this day, so a conversion to UTC would send 154400 instead of the
        // expected 174400.
        request.setDateTime(QDateTime(QDate(2021, 10, 12), QTime(17, 44), QTimeZone("Europe/Berlin")));
        request.setBackendIds({QLatin1String(backendId)});

        // The caller owns the reply. It is declared after the harness and therefore destroyed
        // before the manager that produced it.
        std::unique_ptr<StopoverReply> reply(harness.manager.queryStopover(request));
        QVERIFY(Test::waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);

        // one signed request of the station board
        const auto requests = harness.server.requests();
        // Also guards the access to requests[0] below, as a failed comparison ends the test here.
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].originalUrl.scheme() == QLatin1String("https"));
        const QUrlQuery query(requests[0].originalUrl);
        // Only the length of the two checksums is compared, not their value. A missing query item
        // yields an empty string and fails as well.
        QCOMPARE(query.queryItemValue(QStringLiteral("mic")).size(), 32);
        QCOMPARE(query.queryItemValue(QStringLiteral("mac")).size(), 32);
        const auto svc = serviceRequest(requests[0].body);
        QCOMPARE(svc.value(QLatin1String("meth")).toString(), QStringLiteral("StationBoard"));
        const auto req = svc.value(QLatin1String("req")).toObject();
        QCOMPARE(req.value(QLatin1String("stbLoc")).toObject().value(QLatin1String("extId")).toString(),
                 QStringLiteral("900100004"));
        // Date and time travel as separate strings of digits, with the seconds filled in: 17:44
        // becomes 174400.
        QCOMPARE(req.value(QLatin1String("date")).toString(), QStringLiteral("20211012"));
        QCOMPARE(req.value(QLatin1String("time")).toString(), QStringLiteral("174400"));

        // the board of the recorded answer, sorted by time, in the network's zone
        const auto &board = reply->result();
        QCOMPARE(board.size(), std::size_t(12));
        const auto &first = board.front();
        QCOMPARE(first.route().line().name(), QStringLiteral("S3"));
        QCOMPARE(first.route().line().mode(), Line::RapidTransit);
        QCOMPARE(first.route().direction(), QStringLiteral("S Erkner Bhf"));
        QCOMPARE(first.scheduledDepartureTime(),
                 QDateTime(QDate(2021, 10, 12), QTime(17, 44), QTimeZone("Europe/Berlin")));
        // Comparing two QDateTime values compares the instant only, so 15:44 UTC would have passed
        // the check above. The zone needs its own check.
        QCOMPARE(first.scheduledDepartureTime().timeZone().id(), QByteArray("Europe/Berlin"));
        QCOMPARE(first.scheduledPlatform(), QStringLiteral("3"));
        QCOMPARE(first.stopPoint().name(), QStringLiteral("S+U Jannowitzbrücke (Berlin)"));
        // Starts at the second entry to compare each departure with the one before it. Equal times
        // are allowed.
        for (std::size_t i = 1; i < board.size(); ++i) {
            QVERIFY(board[i - 1].scheduledDepartureTime() <= board[i].scheduledDepartureTime());
        }
        QCOMPARE(reply->attributions().size(), std::size_t(1));
        QCOMPARE(reply->attributions().front().name(), QStringLiteral("HAFAS mgate test network"));
        // One context for the previous request means that the reply can be paged back to earlier
        // departures.
        QVERIFY(reply->previousRequest().pagingContexts().size() == 1);
    }

    // Searches a location by name, then repeats the search to see that the second reply comes from
    // the cache.
    void locations()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        Test::ManagerHarness harness;
        serveRecordedAnswer(harness, "LocMatch", QStringLiteral("insa-stop.json"));

        Location searched;
        // Neither coordinate nor identifier is set, so the name is all the backend has to search
        // by. It is expected unchanged in the request.
        searched.setName(QStringLiteral("SKET Industriepark"));
        LocationRequest request(searched);
        request.setBackendIds({QLatin1String(backendId)});

        // Must be registered before the query that logs the URL. QTest fails the test if the
        // message does not appear. The pattern is open at the end, since the checksum after "mic="
        // is not fixed here.
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression(QStringLiteral("^QUrl\\(\"https://hafas.example/bin/mgate.exe\\?mic=")));
        std::unique_ptr<LocationReply> reply(harness.manager.queryLocation(request));
        QVERIFY(Test::waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);

        const auto requests = harness.server.requests();
        QCOMPARE(requests.size(), 1);
        const auto svc = serviceRequest(requests[0].body);
        QCOMPARE(svc.value(QLatin1String("meth")).toString(), QStringLiteral("LocMatch"));
        // A missing key anywhere in this chain gives an undefined value and so an empty string,
        // which fails the comparison.
        QCOMPARE(svc.value(QLatin1String("req"))[QLatin1String("input")][QLatin1String("loc")][QLatin1String("name")]
                     .toString(),
                 QStringLiteral("SKET Industriepark"));

        const auto &locations = reply->result();
        QCOMPARE(locations.size(), std::size_t(1));
        QCOMPARE(locations.front().name(), QStringLiteral("Magdeburg, S-Bahnhof SKET Industriepark"));
        QCOMPARE(locations.front().identifier(QStringLiteral("de_test")), QStringLiteral("7341"));
        // QCOMPARE compares floats with a tolerance, so rounding in the conversion from the
        // answer's numbers does no harm.
        QCOMPARE(locations.front().latitude(), 52.096849f);
        QCOMPARE(locations.front().longitude(), 11.637444f);

        // the answer is cached: asking again needs no request
        std::unique_ptr<LocationReply> again(harness.manager.queryLocation(request));
        // A cached reply is waited for like one from the network, so the test does not depend on
        // when it finishes.
        QVERIFY(Test::waitForFinished(again.get()));
        QCOMPARE(again->result().size(), std::size_t(1));
        // Asks the server again, because the list fetched earlier is a copy from before the second
        // query.
        QCOMPARE(harness.server.requests().size(), 1);
    }

    // Follows a trip search between two stops of the network, from the request to the sections of
    // the journey found and the contexts for paging.
    void journey()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        Test::ManagerHarness harness;
        serveRecordedAnswer(harness, "TripSearch", QStringLiteral("bvg-journey.json"));

        Location from;
        from.setName(QStringLiteral("Berlin, Bodemuseum"));
        from.setIdentifier(QStringLiteral("de_test"), QStringLiteral("900980968"));
        Location to;
        to.setName(QStringLiteral("S Südkreuz"));
        to.setIdentifier(QStringLiteral("de_test"), QStringLiteral("900058101"));
        JourneyRequest request(from, to);
        request.setDateTime(QDateTime(QDate(2019, 8, 18), QTime(14, 5), QTimeZone("Europe/Berlin")));
        request.setBackendIds({QLatin1String(backendId)});

        std::unique_ptr<JourneyReply> reply(harness.manager.queryJourney(request));
        QVERIFY(Test::waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);

        const auto requests = harness.server.requests();
        QCOMPARE(requests.size(), 1);
        const auto svc = serviceRequest(requests[0].body);
        QCOMPARE(svc.value(QLatin1String("meth")).toString(), QStringLiteral("TripSearch"));
        const auto req = svc.value(QLatin1String("req")).toObject();
        // Origin and destination are lists in the request. The first entry of each has to carry
        // the identifier set on the location.
        QCOMPARE(req[QLatin1String("depLocL")][0][QLatin1String("extId")].toString(), QStringLiteral("900980968"));
        QCOMPARE(req[QLatin1String("arrLocL")][0][QLatin1String("extId")].toString(), QStringLiteral("900058101"));
        QCOMPARE(req.value(QLatin1String("outDate")).toString(), QStringLiteral("20190818"));
        QCOMPARE(req.value(QLatin1String("outTime")).toString(), QStringLiteral("140500"));

        // a walk to the S-Bahn, then the train, in the network's zone
        const auto &journeys = reply->result();
        // The sizes are checked before indexing, here and for the sections below.
        QCOMPARE(journeys.size(), std::size_t(1));
        const auto &sections = journeys[0].sections();
        QCOMPARE(sections.size(), std::size_t(2));
        QCOMPARE(sections[0].mode(), JourneySection::Walking);
        QCOMPARE(sections[0].from().name(), QStringLiteral("Berlin, Bodemuseum"));
        // The walk starts at 14:06, one minute after the requested 14:05, so this time must stem
        // from the answer and not from the request.
        QCOMPARE(sections[0].scheduledDepartureTime(),
                 QDateTime(QDate(2019, 8, 18), QTime(14, 6), QTimeZone("Europe/Berlin")));
        QCOMPARE(sections[0].scheduledDepartureTime().timeZone().id(), QByteArray("Europe/Berlin"));
        QCOMPARE(sections[1].mode(), JourneySection::PublicTransport);
        QCOMPARE(sections[1].route().line().name(), QStringLiteral("S2"));
        QCOMPARE(sections[1].route().line().mode(), Line::RapidTransit);
        // This is the name given by the answer. The request called the same stop "S Südkreuz".
        QCOMPARE(sections[1].to().name(), QStringLiteral("S Südkreuz Bhf (Berlin)"));
        QCOMPARE(sections[1].scheduledArrivalTime(),
                 QDateTime(QDate(2019, 8, 18), QTime(14, 29), QTimeZone("Europe/Berlin")));
        QCOMPARE(sections[1].intermediateStops().size(), std::size_t(5));
        // Five stops on the way split the ride into six parts, and the path has one section for
        // each.
        QCOMPARE(sections[1].path().sections().size(), std::size_t(6));
        QCOMPARE(reply->attributions().size(), std::size_t(1));

        // the scroll contexts of the answer page on
        const auto &next = reply->nextRequest().pagingContexts();
        QCOMPARE(next.size(), std::size_t(1));
        // Only the start of the context is compared. The two directions differ in "OF" and "OB",
        // so contexts mixed up between next and previous would be noticed.
        QVERIFY(next[0].backendData.toString().startsWith(QLatin1String("1|OF|MT#11#13806")));
        const auto &previous = reply->previousRequest().pagingContexts();
        QCOMPARE(previous.size(), std::size_t(1));
        QVERIFY(previous[0].backendData.toString().startsWith(QLatin1String("1|OB|MT#11#13806")));
    }

    // The values of each row have to follow the order and the exact types of these columns, since
    // QFETCH looks them up by name and type.
    void vehicleLayouts_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<float>("latitude");
        QTest::addColumn<float>("longitude");
        QTest::addColumn<QString>("ibnr");

        // The two vehicles adjoin at 50 on a platform from 0 to 100. The number of the second one
        // is expected as the section name "2".
        QTest::newRow("deutschebahn")
            << QStringLiteral("xx_deutschebahn") << QStringLiteral("www.bahn.de")
            << QStringLiteral("/web/api/reisebegleitung/wagenreihung/vehicle-sequence")
            << QByteArray(R"({"platform": {"name": "7", "start": 0, "end": 100}, "groups": [{"vehicles": [
                   {"platformPosition": {"start": 0, "end": 50}, "wagonIdentificationNumber": 1},
                   {"platformPosition": {"start": 50, "end": 100}, "wagonIdentificationNumber": 2}]}]})")
            << 52.52f << 13.37f << QStringLiteral("8011160");
        // Two wagons of length 50 fill the platform of 100. The platform is a number here, unlike
        // in the row above, but must still end up as the name "7".
        QTest::newRow("oebb") << QStringLiteral("xx_oebb") << QStringLiteral("live.oebb.at")
                              << QStringLiteral("/backend/info")
                              << QByteArray(R"({"platform": {"platform": 7, "length": 100}, "train": {"wagons": [
                                     {"kind": 0, "ranking": 1, "lengthOverBuffers": 50},
                                     {"kind": 0, "ranking": 2, "lengthOverBuffers": 50}]}})")
                              << 48.185f << 16.376f << QStringLiteral("8103000");
    }
    // Runs the same checks for both backends, as their differently built answers describe the same
    // layout: two sections on platform 7.
    void vehicleLayouts()
    {
        QFETCH(QString, backend);
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QByteArray, answer);
        QFETCH(float, latitude);
        QFETCH(float, longitude);
        QFETCH(QString, ibnr);

        Test::ManagerHarness harness;
        harness.server.addRoute(HttpRoute::get(path).onHost(host), HttpResponse::json(answer));

        // The departure is the same kind for both rows and differs in the position and the station
        // number.
        VehicleLayoutRequest request(Test::ice599Departure(latitude, longitude, ibnr));
        request.setBackendIds({backend});

        std::unique_ptr<VehicleLayoutReply> reply(harness.manager.queryVehicleLayout(request));
        QVERIFY(Test::waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(harness.server.requests().size(), 1);
        // The request has to go to the host of the selected backend, which shows that the row's
        // backend was the one asked.
        QCOMPARE(harness.server.requests()[0].originalUrl.host(), host);
        const auto layout = reply->stopover().vehicleLayout();
        QCOMPARE(layout.sections().size(), std::size_t(2));
        QCOMPARE(layout.sections()[1].name(), QStringLiteral("2"));
        QCOMPARE(reply->stopover().platformLayout().name(), QStringLiteral("7"));
    }
};

VELMORA_TEST_MAIN(HafasMgateManagerTest)

#include "tst_hafasmgatemanager.moc"
