/*
 * Runs OebbBackend's vehicle layout query against a local HTTP server and checks both ends of it:
 * the request sent, and the stopover parsed from the answer. Helpers build a fixed departure and
 * variants of it. A test then installs a canned answer, runs the query to its end and compares the
 * result. Parsed data is read back from the cache rather than from the reply, so the backend and
 * the lookups must use the same backend id. Server routes, recorded requests and the cache are
 * shared state, which is emptied before each data row.
 */
#include "hafastestutil.h"
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <cache.h>
#include <feature.h>
#include <line.h>
#include <location.h>
#include <oebbbackend.h>
#include <platform.h>
#include <platformsection.h>
#include <route.h>
#include <stopover.h>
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
using HafasTest::jsonObject;
using Test::HttpResponse;
using Test::HttpRoute;

namespace {

// Part of the cache key: makeBackend() hands it to the backend, while parse() and failures() look
// entries up under it. With two differing ids the lookups would miss.
constexpr const char backendId[] = "test_oebb";
using TestVehicleLayoutReply = HafasTest::TestReply<VehicleLayoutReply>;

// The time zone passed here decides which calendar day a UTC time falls on, which the late arrival
// row of requests_data() depends on. The endpoint is mere configuration for these tests: the one
// request they expect goes to /backend/info on another host.
std::unique_ptr<OebbBackend> makeBackend()
{
    return HafasTest::makeMgateBackend<OebbBackend>(
        jsonObject(R"({"endpoint": "https://mgate.example/bin/mgate.exe", "ver": "1.45"})"), QLatin1String(backendId),
        "Europe/Vienna");
}

/** Railjet 765 departing from Wien Hbf at 10:00 UTC. */
Stopover viennaDeparture()
{
    Location stop;
    stop.setName(QStringLiteral("Wien Hbf"));
    stop.setIdentifier(QStringLiteral("ibnr"), QStringLiteral("8103000"));
    Line line;
    line.setName(QStringLiteral("RJX 765"));
    Route route;
    route.setLine(line);
    route.setName(QStringLiteral("RJX 765"));
    Stopover stopover;
    stopover.setStopPoint(stop);
    stopover.setRoute(route);
    stopover.setScheduledDepartureTime(QDateTime(QDate(2024, 3, 15), QTime(10, 0), Qt::UTC));
    return stopover;
}

// The getters' results are held in local copies, so a change has to be written back from the
// inside out: line into route, then route into stopover. The stopover is taken by value, which
// leaves the caller's base unchanged for its next row.
Stopover withRoute(Stopover stopover, const QString &routeName, const QString &lineName)
{
    auto route = stopover.route();
    auto line = route.line();
    line.setName(lineName);
    route.setLine(line);
    route.setName(routeName);
    stopover.setRoute(route);
    return stopover;
}

// Replaces the station code but keeps the stop's name, so a row differs from the base in the code
// alone. A null string stands for a stop without a code.
Stopover withStation(Stopover stopover, const QString &ibnr)
{
    auto stop = stopover.stopPoint();
    stop.setIdentifier(QStringLiteral("ibnr"), ibnr);
    stopover.setStopPoint(stop);
    return stopover;
}

/** An answer whose root members are @p members (JSON object text without braces). */
QByteArray answer(const QByteArray &members)
{
    // Plain concatenation without a JSON check: members needs its own commas between entries and
    // none at the end, or the backend receives a body that does not parse.
    return "{" + members + "}";
}

/** "begin-end" of every coach, as fractions with three decimals. */
QStringList positions(const Vehicle &vehicle)
{
    // Rounding to three decimals keeps float noise out of the comparison, for example 29.5 / 160 =
    // 0.184375 becomes 0.184. If the platform length is unknown, the backend may leave metres in
    // these fields, and the texts then read like 70.000-90.000.
    QStringList texts;
    for (const auto &section : vehicle.sections()) {
        texts.push_back(QStringLiteral("%1-%2")
                            .arg(double(section.platformPositionBegin()), 0, 'f', 3)
                            .arg(double(section.platformPositionEnd()), 0, 'f', 3));
    }
    return texts;
}

} // namespace

// Qt Test calls initTestCase() once, then init() before each row of each test function. A function
// with the suffix _data supplies the rows for the function of the same name.
class OebbBackendTest : public QObject
{
    Q_OBJECT
private:
    // Declared before the access manager, which keeps a pointer to it: members are constructed in
    // this order and destroyed in reverse, so the server outlives its user.
    Test::HttpServer m_server;
    Test::RedirectingNetworkAccessManager m_nam {&m_server};

    void serve(const HttpResponse &response)
    {
        // Dropping the earlier routes makes a second call replace the answer instead of adding a
        // rival route for the same path.
        m_server.clearRoutes();
        m_server.addRoute(HttpRoute::get(QStringLiteral("/backend/info")).onHost(QStringLiteral("live.oebb.at")),
                          response);
    }

    /** Asks for the layout of @p stopover; the reply has finished when it is returned. */
    std::unique_ptr<TestVehicleLayoutReply> query(const Stopover &stopover)
    {
        // The backend lives just as long as this call, so the wait for the reply has to happen in
        // here, before it is destroyed.
        const auto backend = makeBackend();
        const VehicleLayoutRequest request(stopover);
        auto reply = std::make_unique<TestVehicleLayoutReply>(request);
        // The short circuit matters: if the backend declines the query, nothing would ever finish
        // the reply, so it is not waited for. Either failure merely logs a warning, and the caller
        // still gets a reply whose state it has to check.
        if (!backend->queryVehicleLayout(request, reply.get(), &m_nam) || !reply->waitForFinished()) {
            qWarning() << "no answer";
        }
        return reply;
    }

    /** The stopover of the answer @p body as the backend parsed and cached it. */
    Stopover parse(const QByteArray &body)
    {
        // The answer has to be in place before the query starts. The departure asked for is the
        // same for each body, so names, times and platforms that differ from it in the result come
        // from the answer.
        serve(HttpResponse::json(body));
        const auto reply = query(viennaDeparture());
        // An error does not end the test here, since a helper with a return value cannot use the
        // QtTest macros for that. The warning explains why the caller's comparisons fail
        // afterwards.
        if (reply->error() != Reply::NoError) {
            qWarning() << "failed:" << reply->error();
        }
        return HafasTest::cachedVehicleLayout(QLatin1String(backendId), *reply);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        // Has to come before the first query, as the backend addresses the public host name and
        // the access manager is to lead that to the local server.
        m_nam.allowHost(QStringLiteral("live.oebb.at"));
    }

    void init()
    {
        // Leftovers would falsify later rows: an old request breaks the count in requests(), and
        // an old cache entry could look like the result of the current query in failures().
        m_server.clearRoutes();
        m_server.clearRequests();
        HafasTest::clearCache();
    }

    void requests_data()
    {
        QTest::addColumn<Stopover>("stopover");
        QTest::addColumn<QString>("trainNr");
        QTest::addColumn<QString>("date");

        const auto base = viennaDeparture();
        QTest::newRow("route name") << base << QStringLiteral("765") << QStringLiteral("2024-03-15");
        // The train number comes from the route name first. If that is empty, or has no number as
        // with "Railjet" in the next row, the line name supplies it: "RJ 860" gives 860.
        QTest::newRow("line name") << withRoute(base, QString(), QStringLiteral("RJ 860")) << QStringLiteral("860")
                                   << QStringLiteral("2024-03-15");
        QTest::newRow("route name without number")
            << withRoute(base, QStringLiteral("Railjet"), QStringLiteral("EC 163")) << QStringLiteral("163")
            << QStringLiteral("2024-03-15");
        // Without a departure the arrival time is used. 23:30 UTC on 15 March is 00:30 on the 16th
        // in Vienna, which is one hour ahead in winter, so the date sent must be the local one.
        auto stopover = base;
        stopover.setScheduledDepartureTime({});
        stopover.setScheduledArrivalTime(QDateTime(QDate(2024, 3, 15), QTime(23, 30), Qt::UTC));
        QTest::newRow("late arrival is the next day in Vienna")
            << stopover << QStringLiteral("765") << QStringLiteral("2024-03-16");
    }
    void requests()
    {
        QFETCH(Stopover, stopover);
        QFETCH(QString, trainNr);
        QFETCH(QString, date);
        // A date and a time are the least this answer needs to count as a result, see the last row
        // of failures_data(). Without them the error check below would fail although the request
        // was right.
        serve(HttpResponse::json(R"({"timeTableInfo": {"date": "2024-03-15", "time": "xx10:00"}})"));
        const auto reply = query(stopover);
        QCOMPARE(reply->error(), Reply::NoError);

        const auto requests = m_server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        // The URL as the backend asked for it, before the redirection to the local server, hence
        // the https scheme.
        const auto url = requests[0].originalUrl;
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.path(), QStringLiteral("/backend/info"));
        const QList<QPair<QString, QString>> expected {
            {QStringLiteral("trainNr"), trainNr},
            {QStringLiteral("station"), QStringLiteral("8103000")},
            {QStringLiteral("date"), date},
        };
        // Compares lists of pairs, so the order of the parameters and the absence of further ones
        // are checked as well as their values.
        QCOMPARE(QUrlQuery(url).queryItems(QUrl::FullyDecoded), expected);
    }

    void noRequest_data()
    {
        QTest::addColumn<Stopover>("stopover");
        const auto base = viennaDeparture();
        // A usable code has seven digits and no leading zero, like 8103000. The first two rows
        // each break one of these conditions: 0810300 has the right length, 81030000 the right
        // start.
        QTest::newRow("station code with leading 0") << withStation(base, QStringLiteral("0810300"));
        QTest::newRow("eight digits") << withStation(base, QStringLiteral("81030000"));
        QTest::newRow("no station code") << withStation(base, QString());
        // "13A" contains digits but is no train number, so a search for just any digits in the
        // name would be too lax here.
        QTest::newRow("bus") << withRoute(base, QString(), QStringLiteral("13A"));
        auto stopover = base;
        stopover.setScheduledDepartureTime({});
        QTest::newRow("no time") << stopover;
    }
    void noRequest()
    {
        QFETCH(Stopover, stopover);
        // Calls the backend directly instead of through query(), because the return value is what
        // counts: false means that the query was declined and the reply will not finish.
        const auto backend = makeBackend();
        const VehicleLayoutRequest request(stopover);
        TestVehicleLayoutReply reply(request);
        QVERIFY(!backend->queryVehicleLayout(request, &reply, &m_nam));
        // Lets the event loop run briefly, so that a request sent in spite of the refusal would
        // reach the server and be recorded before the check.
        QTest::qWait(20);
        QVERIFY(m_server.requests().isEmpty());
    }

    void formation()
    {
        const auto stopover = parse(answer(R"(
            "platform": {"platform": 7, "length": 150,
                         "sectors": [{"name": "A", "length": 50}, {"name": "B", "length": 50}, {"name": "C", "length": 60}]},
            "trainOnPlatform": {"departureTowardsFirstSector": true, "position": 10},
            "train": {"wagons": [
                {"uicNumber": "918110160001", "kind": "Taurus", "ranking": 9, "lengthOverBuffers": 19.5},
                {"uicNumber": "", "kind": 1, "ranking": 1, "lengthOverBuffers": 26.5, "capacityBusinessClass": 4,
                 "capacityFirstClass": 10, "hasWifi": false, "isDining": false, "capacityWheelChair": 2,
                 "numPassengerIcons": 3, "features": 69},
                {"kind": 0, "ranking": 2, "lengthOverBuffers": 26.5, "capacitySecondClass": 60, "hasWifi": true,
                 "isQuietZone": true, "isBicycleAllowed": false, "isLocked": true, "numPassengerIcons": 5}
            ]},
            "timeTableInfo": {"stationName": "Wien Hbf", "trainName": "", "renderedTrainName": "RJX 765",
                              "trainNr": 765, "date": "2024-03-15",
                              "time": {"scheduled": "xx10:00", "reported": {"hours": 10, "minutes": 5}},
                              "platform": {"scheduled": 7, "reported": 8},
                              "sectors": {"scheduled": "A-C", "reported": ""}}
        )"));

        // The sectors add up to 50 + 50 + 60 = 160 m and take precedence over the stated length of
        // 150. Their borders are fractions of that sum: 50 / 160 = 0.3125 and 100 / 160 = 0.625.
        const auto platform = stopover.platformLayout();
        QCOMPARE(platform.name(), QStringLiteral("7"));
        QCOMPARE(platform.length(), 160);
        QCOMPARE(platform.sections().size(), std::size_t(3));
        QCOMPARE(platform.sections()[0].end(), 0.3125f);
        QCOMPARE(platform.sections()[1].begin(), 0.3125f);
        QCOMPARE(platform.sections()[2].begin(), 0.625f);
        QCOMPARE(platform.sections()[2].end(), 1.0f);

        // The coaches measure 19.5, 26.5 and 26.5 m, so from 10 m their borders lie at 29.5, 56
        // and 82.5 m. Divided by 160 that gives 0.184, 0.350 and 0.516.
        const auto vehicle = stopover.vehicleLayout();
        QCOMPARE(vehicle.direction(), Vehicle::Forward);
        // from 10 m, one coach after the other
        QCOMPARE(
            positions(vehicle),
            QStringList({QStringLiteral("0.063-0.184"), QStringLiteral("0.184-0.350"), QStringLiteral("0.350-0.516")}));
        const auto &coaches = vehicle.sections();

        // A kind given as text, here "Taurus", yields an engine, whereas the numbers 1 and 0 yield
        // a control car and a passenger car below. An engine gets no name even though it has a
        // ranking, while the control car is named after its own.
        QCOMPARE(coaches[0].type(), VehicleSection::Engine);
        QCOMPARE(coaches[0].connectedSides(), VehicleSection::NoSide);
        QVERIFY(coaches[0].name().isEmpty());

        QCOMPARE(coaches[1].type(), VehicleSection::ControlCar);
        QCOMPARE(coaches[1].name(), QStringLiteral("1"));
        QCOMPARE(coaches[1].classes(), VehicleSection::FirstClass);
        // Three passenger icons mean a high load. The five icons of the next coach are outside the
        // known range and give Unknown instead of being clamped to the highest level.
        QCOMPARE(coaches[1].load(), Load::High);
        QCOMPARE(coaches[1].feature(Feature::BusinessArea).quantity(), 4);
        QCOMPARE(coaches[1].feature(Feature::WiFi).availability(), Feature::Unavailable);
        // isDining is false for this coach and the restaurant is still expected, so a false flag
        // here does not rule the feature out. With hasWifi it is different: false is kept as an
        // explicit Unavailable.
        QCOMPARE(coaches[1].feature(Feature::Restaurant).availability(), Feature::Available);
        QCOMPARE(coaches[1].feature(Feature::WheelchairAccessible).quantity(), 2);
        QCOMPARE(coaches[1].feature(Feature::BikeStorage).availability(), Feature::Available);
        QCOMPARE(coaches[1].sectionFeatures().size(), std::size_t(5));
        QCOMPARE(coaches[1].disruptionEffect(), Disruption::NormalService);

        QCOMPARE(coaches[2].type(), VehicleSection::PassengerCar);
        QCOMPARE(coaches[2].classes(), VehicleSection::SecondClass);
        QCOMPARE(coaches[2].load(), Load::Unknown);
        // Follows from isLocked. The coach stays in the layout and keeps its class and features,
        // it is just marked as not in service.
        QCOMPARE(coaches[2].disruptionEffect(), Disruption::NoService);
        QCOMPARE(coaches[2].feature(Feature::WiFi).availability(), Feature::Available);
        QCOMPARE(coaches[2].feature(Feature::SilentArea).availability(), Feature::Available);
        // WiFi and the quiet zone. The false isBicycleAllowed adds no entry, not even an
        // unavailable one.
        QCOMPARE(coaches[2].sectionFeatures().size(), std::size_t(2));

        QCOMPARE(stopover.stopPoint().name(), QStringLiteral("Wien Hbf"));
        QCOMPARE(stopover.stopPoint().type(), Location::Stop);
        QCOMPARE(stopover.route().line().name(), QStringLiteral("RJX 765"));
        QCOMPARE(stopover.route().line().mode(), Line::LongDistanceTrain);
        // The train number 765 is already part of the line name "RJX 765", so it is not repeated
        // as route name. Compare "REX 7" with number 2345 in timetable_data(), where the route
        // name is set.
        QVERIFY(stopover.route().name().isEmpty());
        QCOMPARE(stopover.scheduledDepartureTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        // The time has no zone of its own after the cache, and the expected values are built as
        // local times too. The comparisons therefore do not depend on the zone of the machine
        // running the test.
        QCOMPARE(stopover.scheduledDepartureTime().timeSpec(), Qt::LocalTime);
        QCOMPARE(stopover.expectedDepartureTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 5)));
        // Platform and sectors are joined by a space. The reported sectors are empty, so the
        // expected platform below is just "8" without a trailing space.
        QCOMPARE(stopover.scheduledPlatform(), QStringLiteral("7 A-C"));
        QCOMPARE(stopover.expectedPlatform(), QStringLiteral("8"));
    }

    void wagonPositions_data()
    {
        QTest::addColumn<QByteArray>("trainOnPlatform");
        QTest::addColumn<QByteArray>("stoppingPoint");
        // In metres, with -1 for an answer that does not mention the length at all. The last
        // column is the length expected in the result, which can differ from this one.
        QTest::addColumn<int>("platformLength");
        QTest::addColumn<QStringList>("positions");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("length");

        QTest::newRow("from the train's position")
            << QByteArray(R"({"departureTowardsFirstSector": false, "position": 10})") << QByteArray() << 100
            << QStringList {QStringLiteral("0.100-0.300"), QStringLiteral("0.300-0.500")} << int(Vehicle::Backward)
            << 100;
        // A stopping point wins over the train's position of 10. With "Back" and "Top" the 90 m
        // mark is where the train's first wagon ends, and the wagons are laid out towards zero: 70
        // to 90, then 50 to 70.
        QTest::newRow("stopping point, back and top")
            << QByteArray(R"({"position": 10})")
            << QByteArray(R"({"distance": 90, "direction": "Back", "position": "Top"})") << 100
            << QStringList {QStringLiteral("0.700-0.900"), QStringLiteral("0.500-0.700")} << int(Vehicle::Backward)
            << 100;
        // With "Bottom" the same direction counts upwards from the mark: 30 to 50, then 50 to 70.
        QTest::newRow("stopping point, back")
            << QByteArray() << QByteArray(R"({"distance": 30, "direction": "Back", "position": "Bottom"})") << 100
            << QStringList {QStringLiteral("0.300-0.500"), QStringLiteral("0.500-0.700")} << int(Vehicle::Backward)
            << 100;
        // The direction of the stopping point also overrides departureTowardsFirstSector, which
        // alone would give Backward as in the first row.
        QTest::newRow("stopping point, front")
            << QByteArray(R"({"departureTowardsFirstSector": false})")
            << QByteArray(R"({"distance": 30, "direction": "Front", "position": "Top"})") << 100
            << QStringList {QStringLiteral("0.300-0.500"), QStringLiteral("0.500-0.700")} << int(Vehicle::Forward)
            << 100;
        // The end of the last wagon serves as platform length: 10 + 20 + 20 = 50 m, hence 10 / 50
        // = 0.2 and 30 / 50 = 0.6. Nothing in this answer tells the direction.
        QTest::newRow("no platform length: up to the last wagon")
            << QByteArray(R"({"position": 10})") << QByteArray() << -1
            << QStringList {QStringLiteral("0.200-0.600"), QStringLiteral("0.600-1.000")}
            << int(Vehicle::UnknownDirection) << 50;
        // Laid out downwards, the last wagon ends at 70 m while the first reaches 90 m, so its end
        // is no use as a length. The positions stay in metres and the platform has no length.
        QTest::newRow("no platform length, backward: metres")
            << QByteArray() << QByteArray(R"({"distance": 90, "direction": "Back", "position": "Top"})") << -1
            << QStringList {QStringLiteral("70.000-90.000"), QStringLiteral("50.000-70.000")} << int(Vehicle::Backward)
            << 0;
    }
    void wagonPositions()
    {
        QFETCH(QByteArray, trainOnPlatform);
        QFETCH(QByteArray, stoppingPoint);
        QFETCH(int, platformLength);
        QFETCH(QStringList, positions);
        QFETCH(int, direction);
        QFETCH(int, length);

        QJsonObject platform;
        // Leaves the member out instead of sending -1, because the rows are about an absent
        // length. Empty texts are treated likewise below.
        if (platformLength >= 0) {
            platform.insert(QLatin1String("length"), platformLength);
        }
        if (!stoppingPoint.isEmpty()) {
            platform.insert(QLatin1String("stoppingPoint"), jsonObject(stoppingPoint));
        }
        auto root = jsonObject(R"({"train": {"wagons": [{"kind": 0, "lengthOverBuffers": 20},
                                                         {"kind": 0, "lengthOverBuffers": 20}]}})");
        root.insert(QLatin1String("platform"), platform);
        if (!trainOnPlatform.isEmpty()) {
            root.insert(QLatin1String("trainOnPlatform"), jsonObject(trainOnPlatform));
        }
        const auto stopover = parse(QJsonDocument(root).toJson());
        // The fetched column hides the helper function of the same name, which therefore needs the
        // leading colons.
        QCOMPARE(::positions(stopover.vehicleLayout()), positions);
        QCOMPARE(int(stopover.vehicleLayout().direction()), direction);
        // an empty platform comes back from the cache with the default length
        QCOMPARE(std::max(stopover.platformLayout().length(), 0), length);
    }

    void timetable_data()
    {
        QTest::addColumn<QByteArray>("timetable");
        QTest::addColumn<QDateTime>("scheduled");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<QString>("scheduledPlatform");
        QTest::addColumn<QString>("expectedPlatform");
        QTest::addColumn<QString>("routeName");
        QTest::addColumn<int>("mode");

        // Builds local times in March 2024, matching the zoneless times the backend returns.
        const auto at = [](int d, int h, int m) {
            return QDateTime(QDate(2024, 3, d), QTime(h, m));
        };
        // Text before the clock time is skipped. A single time counts as both scheduled and
        // expected, but a single platform fills the scheduled one alone.
        QTest::newRow("time text")
            << QByteArray(R"({"trainName": "RJ 860", "date": "2024-03-15", "time": "T 12:34", "platform": "5"})")
            << at(15, 12, 34) << at(15, 12, 34) << QStringLiteral("5") << QString() << QString()
            << int(Line::LongDistanceTrain);
        QTest::newRow("time text with seconds")
            << QByteArray(R"({"trainName": "NJ 40466", "date": "2024-03-15", "time": "ab23:59:30"})")
            << QDateTime(QDate(2024, 3, 15), QTime(23, 59, 30)) << QDateTime(QDate(2024, 3, 15), QTime(23, 59, 30))
            << QString() << QString() << QString() << int(Line::LongDistanceTrain);
        // Hours may exceed 23 and are added to the date: 25 hours after the start of 15 March is
        // 01:00 on the 16th.
        QTest::newRow("past midnight")
            << QByteArray(
                   R"({"trainName": "REX 7", "trainNr": 2345, "date": "2024-03-15", "time": {"scheduled": {"hours": 25}, "reported": {"hours": 25, "minutes": 2}}})")
            << at(16, 1, 0) << at(16, 1, 2) << QString() << QString() << QStringLiteral("2345")
            << int(Line::LocalTrain);
        // Days, hours and minutes add up, so 1 day, 2 hours and 3 minutes give 02:03 on the 16th.
        // The reported days are a string and count as zero, which leaves midnight on the 15th. The
        // train number, in contrast, is accepted as number or string.
        QTest::newRow("days and minutes")
            << QByteArray(R"({"trainName": "S 50", "trainNr": "24518", "date": "2024-03-15",
                             "time": {"scheduled": {"days": 1, "hours": 2, "minutes": 3}, "reported": {"days": "1"}}})")
            << at(16, 2, 3) << at(15, 0, 0) << QString() << QString() << QStringLiteral("24518")
            << int(Line::RapidTransit);
        // Sectors are used along with a platform. "A" is reported without one, so the expected
        // platform stays empty.
        QTest::newRow("scheduled and reported") << QByteArray(R"({"trainName": "IC 504", "date": "2024-03-15",
                             "time": {"scheduled": "xx08:15", "reported": "xx08:20"},
                             "platform": {"scheduled": 3}, "sectors": {"scheduled": "D-F", "reported": "A"}})")
                                                << at(15, 8, 15) << at(15, 8, 20) << QStringLiteral("3 D-F")
                                                << QString() << QString() << int(Line::LongDistanceTrain);
        // A bare number is not read as a time: 1015 does not become 10:15, and both times stay
        // invalid.
        QTest::newRow("no time") << QByteArray(R"({"trainName": "CJX 5", "date": "2024-03-15", "time": 1015})")
                                 << QDateTime() << QDateTime() << QString() << QString() << QString()
                                 << int(Line::Train);
    }
    void timetable()
    {
        QFETCH(QByteArray, timetable);
        QFETCH(QDateTime, scheduled);
        QFETCH(QDateTime, expected);
        QFETCH(QString, scheduledPlatform);
        QFETCH(QString, expectedPlatform);
        QFETCH(QString, routeName);
        QFETCH(int, mode);
        // a platform, so that the answer counts without times
        const auto stopover = parse(answer(R"("platform": {"platform": 1}, "timeTableInfo": )" + timetable));
        // The platform member put in by this test does not show up here: rows without a platform
        // in their timetable expect an empty text, not "1".
        QCOMPARE(stopover.scheduledDepartureTime(), scheduled);
        QCOMPARE(stopover.expectedDepartureTime(), expected);
        QCOMPARE(stopover.scheduledPlatform(), scheduledPlatform);
        QCOMPARE(stopover.expectedPlatform(), expectedPlatform);
        QCOMPARE(stopover.route().name(), routeName);
        QCOMPARE(int(stopover.route().line().mode()), mode);
    }

    void failures_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("cache");
        // A 404 is a definite answer that there is no layout, and it is remembered as a negative
        // hit. The other failures leave no cache entry, so a later query can try again.
        QTest::newRow("not found") << HttpResponse(404, "{}", "application/json") << int(Reply::NoResults)
                                   << int(CacheHitType::NegativeHit);
        QTest::newRow("server error") << HttpResponse(500, "{}", "application/json") << int(Reply::NetworkError)
                                      << int(CacheHitType::Miss);
        // Valid JSON with nothing but a station name is an error, whereas the date and time of the
        // last row suffice for a result that is cached.
        QTest::newRow("nothing in it") << HttpResponse::json(R"({"timeTableInfo": {"stationName": "Wien Hbf"}})")
                                       << int(Reply::UnknownError) << int(CacheHitType::Miss);
        QTest::newRow("not JSON") << HttpResponse(200, "<html></html>", "text/html") << int(Reply::UnknownError)
                                  << int(CacheHitType::Miss);
        QTest::newRow("only a time") << HttpResponse::json(
                                            R"({"timeTableInfo": {"date": "2024-03-15", "time": "xx10:00"}})")
                                     << int(Reply::NoError) << int(CacheHitType::PositiveHit);
    }
    void failures()
    {
        QFETCH(HttpResponse, response);
        QFETCH(int, error);
        QFETCH(int, cache);
        serve(response);
        const auto reply = query(viennaDeparture());
        QCOMPARE(int(reply->error()), error);
        if (error != Reply::NoError) {
            QVERIFY(!reply->errorString().isEmpty());
        }
        // Checked for failures and success alike, using the key of the reply's own request. The
        // type tells a remembered absence from no entry at all.
        QCOMPARE(int(Cache::lookupVehicleLayout(QLatin1String(backendId), reply->request().cacheKey()).type), cache);
    }
};

VELMORA_TEST_MAIN(OebbBackendTest)

#include "tst_oebbbackend.moc"
