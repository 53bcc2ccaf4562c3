/*
 * Checks how the task that fetches walking, cycling and driving routes for journey sections
 * behaves against a local HTTP server. A test builds journeys from a few fixed points, has the
 * server answer with routes derived from the request, runs the task, and then looks at both the
 * recorded requests and the paths in the task's journeys. Answers must be registered on the server
 * before the task runs. The fixture owns the parent object of the tasks, so journeys can still be
 * read after the finished signal.
 */
#include "httpserver.h"
#include "motistestsupport.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <individualtransport.h>
#include <journey.h>
#include <journeysection.h>
#include <location.h>
#include <motispathquerytask_p.h>
#include <path.h>
#include <pathsection.h>

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;
using namespace MotisTest;

// Needed because HttpResponse is the type of a test data column, which QTest stores by meta type.
// The macro has to stand outside any namespace, hence the fully qualified name.
Q_DECLARE_METATYPE(Velmora::Test::HttpResponse)

namespace {

/** About one metre of latitude, in degrees. */
constexpr double metre = 1.0 / 111195.0;

// Takes latitude first, while the QPointF values in these tests hold longitude as x and latitude
// as y. The coordinates are narrowed to float here, so they no longer equal the double constants
// exactly.
Location place(double lat, double lon)
{
    Location loc;
    loc.setCoordinate(float(lat), float(lon));
    return loc;
}

// Swaps each point into the latitude, longitude order that place() expects. The argument itMode
// only has an effect when mode is IndividualTransport; for a walk, a transfer or a train it is
// ignored.
JourneySection section(JourneySection::Mode mode, const QPointF &from, const QPointF &to, int distance = 0,
                       IndividualTransport::Mode itMode = IndividualTransport::Walk)
{
    JourneySection s;
    s.setMode(mode);
    s.setFrom(place(from.y(), from.x()));
    s.setTo(place(to.y(), to.x()));
    s.setDistance(distance);
    if (mode == JourneySection::IndividualTransport) {
        s.setIndividualTransport(IndividualTransport(itMode, IndividualTransport::None));
    }
    return s;
}

Journey journeyOf(std::initializer_list<JourneySection> sections)
{
    Journey journey;
    journey.setSections(std::vector<JourneySection>(sections));
    return journey;
}

// A walk of about 1.1 km and a train ride.
const QPointF homePoint(13.40, 52.50);
const QPointF stationPoint(13.40, 52.51);
const QPointF cityPoint(13.50, 52.55);

// Passes a distance of 0 although the points lie 0.01 degrees of latitude apart, about 1112 m.
// Tests that expect a request for this walk therefore also show that a zero distance isn't taken
// for a short walk.
JourneySection homeToStation(JourneySection::Mode mode = JourneySection::Walking,
                             IndividualTransport::Mode itMode = IndividualTransport::Walk)
{
    return section(mode, homePoint, stationPoint, 0, itMode);
}

JourneySection train()
{
    return section(JourneySection::PublicTransport, stationPoint, cityPoint);
}

// Gives x = longitude and y = latitude, like the point constants above. A missing key or a value
// that isn't an object reads as 0.0 instead of failing.
QPointF pointOf(const QJsonValue &latLng)
{
    const auto obj = latLng.toObject();
    return QPointF(obj.value(QLatin1String("lng")).toDouble(), obj.value(QLatin1String("lat")).toDouble());
}

/** The endpoints of a path request. */
QPair<QPointF, QPointF> endpoints(const QJsonObject &message)
{
    const auto c = content(message);
    // The two request kinds store their ends differently: a foot request has one start and a list
    // of destinations, of which the first is read, while the other kind has a list of waypoints
    // with start and end at 0 and 1.
    if (target(message) == QLatin1String("/ppr/route")) {
        return {pointOf(c.value(QLatin1String("start"))),
                pointOf(c.value(QLatin1String("destinations")).toArray().at(0))};
    }
    const auto waypoints = c.value(QLatin1String("waypoints")).toArray();
    return {pointOf(waypoints.at(0)), pointOf(waypoints.at(1))};
}

// Adds route answers and task creation to the service fixture. The inherited constructor takes the
// list of modes the backend is set up with, so a test chooses there which kinds of section can be
// asked for.
class Setup : public Service
{
public:
    using Service::Service;

    /** Answers every path request with a route between its endpoints, the start moved north by
     *  @p startOffset metres, through a point between them.
     */
    void answerWithRoutes(double startOffset = 0)
    {
        // The offset is captured by value because the handler runs when a request arrives, after
        // this method has returned. An offset of 15 moves the start by 15 / 111195, about 0.000135
        // degrees of latitude. The middle point is computed after the shift, so the answer has
        // three points.
        server.addRoute(HttpRoute::post(Service::apiPath()), [startOffset](const RecordedRequest &request) {
            const auto msg = message(request.body);
            auto [from, to] = endpoints(msg);
            from.ry() += startOffset * metre;
            const QList<QPointF> points {from, (from + to) / 2, to};
            return HttpResponse::json(target(msg) == QLatin1String("/ppr/route") ? pprRoute(points)
                                                                                 : osrmRoute(points));
        });
    }

    // The returned task belongs to the parent member, so callers don't delete it. It is not
    // started: a test can attach its signal spies first.
    MotisPathQueryTask *makeTask(std::vector<Journey> &&journeys)
    {
        return new MotisPathQueryTask(std::move(journeys), backend.get(), &nam, &parent);
    }

    // As a member of the derived class this is destroyed before the members of Service. The tasks
    // it owns thus go away before the backend and the network access manager whose pointers they
    // were given.
    QObject parent;
};

/** Runs @p task until it finished; false when it did not, or finished more than once. */
bool runToEnd(MotisPathQueryTask *task)
{
    // The spy must exist before run(), since a task with nothing to ask emits finished from inside
    // run().
    QSignalSpy spy(task, &AbstractAsyncTask::finished);
    task->run();
    // QSignalSpy::wait() only reacts to a new emission. Without the isEmpty() check, a task that
    // had already finished would use up the five seconds and be reported as failed.
    if (spy.isEmpty() && !spy.wait(5000)) {
        return false;
    }
    // Keeps the event loop going a little longer, so that a second finished signal would still be
    // counted and turn the result to false.
    QTest::qWait(20);
    return spy.count() == 1;
}

bool hasPath(const JourneySection &section)
{
    return !section.path().isEmpty();
}

} // namespace

class MotisPathQueryTaskTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs the enabled modes with a section that must not lead to a request, either
    // because of its kind, its length, a mode that isn't enabled or a path it already has.
    void nothingToAsk_data()
    {
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<JourneySection>("section");

        const QStringList all {QStringLiteral("FootPPR"), QStringLiteral("Bike"), QStringLiteral("Car")};
        auto withPath = homeToStation();
        PathSection ps;
        ps.setPath(QPolygonF(QList<QPointF> {homePoint, stationPoint}));
        withPath.setPath([&ps]() {
            Path p;
            p.setSections({ps});
            return p;
        }());

        QTest::newRow("public transport") << all << train();
        // Both ends are the same point, so only the stated distance of 10 m can count. Together
        // with the 11 m row of requests_data() this pins the limit: 10 is skipped, 11 is asked
        // for.
        QTest::newRow("walk of 10 m") << all << section(JourneySection::Walking, homePoint, homePoint, 10);
        QTest::newRow("walk without FootPPR")
            << QStringList {QStringLiteral("Bike"), QStringLiteral("Car")} << homeToStation();
        QTest::newRow("bike without Bike")
            << QStringList {QStringLiteral("FootPPR"), QStringLiteral("Car")}
            << homeToStation(JourneySection::IndividualTransport, IndividualTransport::Bike);
        // CarParking is enabled here to show that it doesn't stand in for Car.
        QTest::newRow("car without Car") << QStringList {QStringLiteral("FootPPR"), QStringLiteral("CarParking")}
                                         << homeToStation(JourneySection::IndividualTransport,
                                                          IndividualTransport::Car);
        // Foot routing is enabled, yet only sections of mode Walking are asked for. A walk
        // expressed as individual transport and the transfer in the next row are left alone, even
        // at 1.1 km.
        QTest::newRow("walk as individual transport")
            << all << homeToStation(JourneySection::IndividualTransport, IndividualTransport::Walk);
        QTest::newRow("transfer") << all << homeToStation(JourneySection::Transfer);
        QTest::newRow("path already there") << all << withPath;
    }
    void nothingToAsk()
    {
        QFETCH(QStringList, modes);
        QFETCH(JourneySection, section);

        Setup setup(modes);
        // The second journey has no sections at all. It must neither upset the task nor be dropped
        // from the result, which is why two journeys are expected below.
        std::vector<Journey> journeys {journeyOf({section, train()}), Journey()};
        auto task = setup.makeTask(std::move(journeys));
        QSignalSpy spy(task, &AbstractAsyncTask::finished);
        task->run();
        // Finished before run() returned, without a request.
        QCOMPARE(spy.count(), 1);
        // Lets the event loop run, so that a request sent in spite of the finished signal would
        // reach the server before the list is checked.
        QTest::qWait(20);
        QVERIFY(setup.server.requests().isEmpty());
        QCOMPARE(task->journeys().size(), 2);
        QCOMPARE(task->journeys().front().sections().size(), 2);
    }

    // An empty list must still end the task, and do so within run(): the count is read without
    // returning to the event loop.
    void noJourneys()
    {
        Setup setup({QStringLiteral("FootPPR")});
        auto task = setup.makeTask({});
        QSignalSpy spy(task, &AbstractAsyncTask::finished);
        task->run();
        QCOMPARE(spy.count(), 1);
    }

    // An empty profile marks the rows that expect a foot request; requests() uses it to choose
    // which fields of the message to check.
    void requests_data()
    {
        QTest::addColumn<JourneySection>("section");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("profile");

        QTest::newRow("walk of 11 m") << section(JourneySection::Walking, homePoint, homePoint, 11)
                                      << QStringLiteral("/ppr/route") << QStringLiteral("FootRoutingRequest")
                                      << QString();
        QTest::newRow("walk") << homeToStation() << QStringLiteral("/ppr/route") << QStringLiteral("FootRoutingRequest")
                              << QString();
        QTest::newRow("bike") << homeToStation(JourneySection::IndividualTransport, IndividualTransport::Bike)
                              << QStringLiteral("/osrm/via") << QStringLiteral("OSRMViaRouteRequest")
                              << QStringLiteral("bike");
        QTest::newRow("car") << homeToStation(JourneySection::IndividualTransport, IndividualTransport::Car)
                             << QStringLiteral("/osrm/via") << QStringLiteral("OSRMViaRouteRequest")
                             << QStringLiteral("car");
    }
    void requests()
    {
        QFETCH(JourneySection, section);
        QFETCH(QString, target);
        QFETCH(QString, contentType);
        QFETCH(QString, profile);

        Setup setup({QStringLiteral("FootPPR"), QStringLiteral("Bike"), QStringLiteral("Car")});
        setup.answerWithRoutes();
        auto task = setup.makeTask({journeyOf({section, train()})});
        QVERIFY(runToEnd(task));

        const auto messages = setup.messages();
        QCOMPARE(messages.size(), 1);
        const auto &msg = messages.front();
        // The fetched column hides the helper function of the same name, so the call has to be
        // qualified.
        QCOMPARE(MotisTest::target(msg), target);
        QCOMPARE(msg.value(QLatin1String("content_type")).toString(), contentType);
        const auto c = content(msg);
        if (profile.isEmpty()) {
            QCOMPARE(c.value(QLatin1String("include_path")), QJsonValue(true));
            QCOMPARE(c.value(QLatin1String("destinations")).toArray().size(), 1);
        } else {
            QCOMPARE(c.value(QLatin1String("profile")).toString(), profile);
            QCOMPARE(c.value(QLatin1String("waypoints")).toArray().size(), 2);
        }
        const auto [from, to] = endpoints(msg);
        // The expected value goes through the section's float coordinates. Comparing with the
        // constants would fail: near 52.5 neighbouring floats are about 0.000004 degrees apart,
        // far more than the tolerance QPointF allows when comparing.
        QCOMPARE(from, QPointF(double(section.from().longitude()), double(section.from().latitude())));
        QCOMPARE(to, QPointF(double(section.to().longitude()), double(section.to().latitude())));

        const auto &sections = task->journeys().front().sections();
        QVERIFY(hasPath(sections[0]));
        // Three points are what answerWithRoutes() sends: start, middle and end. The train behind
        // the section stays without a path.
        QCOMPARE(sections[0].path().sections().front().path().size(), 3);
        QVERIFY(!hasPath(sections[1]));
    }

    void modesAreNotShared()
    {
        // A ride by bike and one by car between the same places are different routes.
        Setup setup({QStringLiteral("Bike"), QStringLiteral("Car")});
        setup.answerWithRoutes();
        auto task = setup.makeTask({
            journeyOf({homeToStation(JourneySection::IndividualTransport, IndividualTransport::Bike), train()}),
            journeyOf({homeToStation(JourneySection::IndividualTransport, IndividualTransport::Car), train()}),
        });
        QVERIFY(runToEnd(task));
        const auto messages = setup.messages();
        // Both sections have the same ends, so a lookup of earlier routes by place alone would
        // answer the car ride with the bike route and leave one message here.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(content(messages[0]).value(QLatin1String("profile")).toString(), QStringLiteral("bike"));
        QCOMPARE(content(messages[1]).value(QLatin1String("profile")).toString(), QStringLiteral("car"));
        QVERIFY(hasPath(task->journeys()[0].sections()[0]));
        QVERIFY(hasPath(task->journeys()[1].sections()[0]));
    }

    // The offset is how far the returned route starts from the place asked for, and requestCount
    // is the number of requests the three identical walks should cause. At 8 m the first route
    // serves all three; at 15 m it is too far off to be reused, so each walk is asked for again.
    void reuse_data()
    {
        QTest::addColumn<double>("startOffset");
        QTest::addColumn<int>("requestCount");
        QTest::newRow("same walk") << 0.0 << 1;
        QTest::newRow("within 10 m") << 8.0 << 1;
        QTest::newRow("15 m away") << 15.0 << 3;
    }
    void reuse()
    {
        QFETCH(double, startOffset);
        QFETCH(int, requestCount);

        Setup setup({QStringLiteral("FootPPR")});
        setup.answerWithRoutes(startOffset);
        // The same walk leads to the train in three journeys, and back from it in the last one.
        auto task = setup.makeTask({
            journeyOf({homeToStation(), train()}),
            journeyOf({homeToStation(), train()}),
            journeyOf({homeToStation(), train(), section(JourneySection::Walking, cityPoint, homePoint)}),
        });
        QVERIFY(runToEnd(task));
        // With the walk back added, the rows expect 2, 2 and 4 messages.
        const auto messages = setup.messages();
        // The walk back is asked for once in every case.
        QCOMPARE(messages.size(), requestCount + 1);
        const auto first = task->journeys()[0].sections()[0].path();
        for (const auto &journey : task->journeys()) {
            QVERIFY(hasPath(journey.sections()[0]));
            if (requestCount == 1) {
                QCOMPARE(journey.sections()[0].path().sections().front().path(), first.sections().front().path());
            }
            QVERIFY(!hasPath(journey.sections()[1]));
        }
        QVERIFY(hasPath(task->journeys()[2].sections()[2]));
    }

    void failedRequestEndsTask_data()
    {
        QTest::addColumn<HttpResponse>("failure");
        QTest::newRow("HTTP 500") << HttpResponse(500);
        QTest::newRow("MOTIS error") << HttpResponse::json(motisError(QStringLiteral("ppr: timeout")));
        QTest::newRow("dropped connection") << HttpResponse::droppedConnection();
    }
    // The three walks differ in their ends, so none can be served from an earlier route. The first
    // request gets a route and the second the failure; the path already set must survive, and the
    // third walk stays without one.
    void failedRequestEndsTask()
    {
        QFETCH(HttpResponse, failure);

        Setup setup({QStringLiteral("FootPPR")});
        setup.server.addRoute(HttpRoute::post(Service::apiPath()),
                              {HttpResponse::json(pprRoute({homePoint, stationPoint})), failure});
        auto task = setup.makeTask({
            journeyOf({homeToStation(), train()}),
            journeyOf({section(JourneySection::Walking, homePoint, cityPoint), train()}),
            journeyOf({section(JourneySection::Walking, stationPoint, cityPoint), train()}),
        });
        QVERIFY(runToEnd(task));
        QVERIFY(hasPath(task->journeys()[0].sections()[0]));
        QVERIFY(!hasPath(task->journeys()[1].sections()[0]));
        QVERIFY(!hasPath(task->journeys()[2].sections()[0]));
        // Nothing is asked after the failure (a dropped POST is sent twice by the network stack).
        const int expected = failure.failure == HttpResponse::DropConnection ? 3 : 2;
        QCOMPARE(setup.server.requests().size(), expected);
    }

    // A valid answer with no points is not treated as a failure: the first walk gets no path, but
    // the task goes on and asks for the walk after the train.
    void answerWithoutCoordinates()
    {
        Setup setup({QStringLiteral("FootPPR")});
        setup.server.addRoute(
            HttpRoute::post(Service::apiPath()),
            {HttpResponse::json(pprRoute({})), HttpResponse::json(pprRoute({stationPoint, cityPoint}))});
        auto task = setup.makeTask({
            journeyOf({homeToStation(), train(), section(JourneySection::Walking, cityPoint, stationPoint)}),
        });
        QVERIFY(runToEnd(task));
        const auto &sections = task->journeys()[0].sections();
        QVERIFY(!hasPath(sections[0]));
        QVERIFY(hasPath(sections[2]));
        QCOMPARE(setup.server.requests().size(), 2);
    }

    // Deleting the parent destroys the task while its request is pending. The late answer must
    // then cause neither a crash nor a finished signal.
    void parentDeletedWhileAsking()
    {
        auto setup = std::make_unique<Setup>(QStringList {QStringLiteral("FootPPR")});
        setup->server.addRoute(HttpRoute::post(Service::apiPath()),
                               HttpResponse::json(pprRoute({homePoint, stationPoint})).withDelay(300));
        // A parent separate from the fixture's own, so that the task can be deleted while server,
        // backend and network access manager live on.
        auto parent = new QObject;
        auto task =
            new MotisPathQueryTask({journeyOf({homeToStation(), train()})}, setup->backend.get(), &setup->nam, parent);
        bool finished = false;
        QObject::connect(task, &AbstractAsyncTask::finished, &setup->server, [&finished]() { finished = true; });
        QSignalSpy received(&setup->server, &HttpServer::requestReceived);
        task->run();
        // Makes sure the request is under way before the parent is deleted; otherwise the test
        // could miss the case it is for.
        QVERIFY(received.wait(5000));
        delete parent;
        // Waits longer than the 300 ms delay of the answer, so the moment at which it would arrive
        // has passed before the flag is checked.
        QTest::qWait(500);
        QVERIFY(!finished);
    }

    void replyDumpName()
    {
        QTemporaryDir logDir;
        QVERIFY(logDir.isValid());
        qputenv("VELMORA_LOG_DIR", logDir.path().toUtf8());
        Setup setup({QStringLiteral("FootPPR")});
        setup.answerWithRoutes();
        auto task = setup.makeTask({journeyOf({homeToStation(), train()})});
        // Has to be set up before the task runs. QTest also fails the test if the expected message
        // never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Logging requests to:")));
        // The result is kept instead of being verified at once, because a failing QVERIFY returns
        // from the function and would leave the variable set for the rest of the process.
        const bool done = runToEnd(task);
        qunsetenv("VELMORA_LOG_DIR");
        QVERIFY(done);
        const QDir dir(logDir.path() + QLatin1String("/un_motistest"));
        // The leading wildcard covers the part of the name that isn't fixed. A single walk is
        // asked for, so exactly one reply file and one request file are expected.
        QCOMPARE(dir.entryList({QStringLiteral("*-AbstractAsyncTask-5-reply-data.json")}, QDir::Files).size(), 1);
        QCOMPARE(dir.entryList({QStringLiteral("*-JourneyRequest-1-request.json")}, QDir::Files).size(), 1);
    }
};

VELMORA_TEST_MAIN(MotisPathQueryTaskTest)

#include "tst_motispathquerytask.moc"
