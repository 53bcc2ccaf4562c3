/*
 * Runs JourneyQueryModel against a local test server that plays two backends, and checks how
 * replies end up as rows. A request goes out through the Manager, each backend's answer is merged
 * into the rows in departure order, and further pages extend the list at either end. Delayed
 * answers put the second backend's result after the first, which makes the merge steps visible in
 * the model's signals. The other tests cover when paging is refused and what happens if the
 * request changes in the middle of a merge.
 */
#include "managerharness.h"
#include "querytestbackend.h"
#include "testmain.h"

#include <journeyquerymodel.h>
#include <manager.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

/** A walk from "Origin" to "Destination", long enough to be kept. */
Journey walk(const QDateTime &departure, const QDateTime &arrival)
{
    // The section has no line, so lineNames() reports such a journey as "walk".
    auto section = journeySection(JourneySection::Walking, departure, arrival);
    section.setDistance(1500);
    Journey journey;
    journey.setSections({section});
    return journey;
}

// Gives one label per row, taken from the first section only. The emptiness check has to come
// before front(), which must not be called on an empty list.
QStringList lineNames(const JourneyQueryModel &model)
{
    QStringList names;
    for (const auto &journey : model.journeys()) {
        const auto &sections = journey.sections();
        const bool transport = !sections.empty() && sections.front().mode() == JourneySection::PublicTransport;
        names.push_back(transport ? sections.front().route().line().name() : QStringLiteral("walk"));
    }
    return names;
}

// Lists the page of each request the server has recorded, in the order recorded, so a test can
// check which pages were asked for and how often.
QStringList requestedPages(const HttpServer &server)
{
    QStringList pages;
    for (const auto &request : server.requests()) {
        pages.push_back(request.query().queryItemValue(QStringLiteral("page")));
    }
    return pages;
}

} // namespace

class JourneyQueryModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerQueryTestBackend(); }
    void cleanupTestCase() { BackendFactory::clearTestBackends(); }
    // Runs before each test function and each of its data rows, so an answer cached by one cannot
    // stand in for a request in the next. The tests that count requests depend on it.
    void init() { clearResponseCache(); }

    void mergeOfTwoBackends()
    {
        ModelFixture<JourneyQueryModel> f;
        const auto shared = busJourney(at(8, 0), at(8, 30), QStringLiteral("1"));
        auto later = shared;
        // The list and its first section are copied out, changed and put back, so that the
        // platform ends up in this journey and the first backend's answer goes without one.
        auto sections = later.sections();
        auto first = sections.front();
        first.setScheduledDeparturePlatform(QStringLiteral("4"));
        sections.front() = first;
        later.setSections(std::move(sections));
        f.harness.server.addRoute(
            routeOf(backendA, "journeys"),
            jsonResponse(std::vector<Journey> {shared, busJourney(at(8, 20), at(8, 50), QStringLiteral("2"))}));
        // Later, so that the reply is updated twice.
        f.harness.server.addRoute(routeOf(backendB, "journeys"), jsonResponse(std::vector<Journey> {later}, 150));
        // The spies are connected before the request is made, so they see the insertions of the
        // first batch as well.
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);

        QVERIFY(f.run(journeyRequest({backendA, backendB})));
        QCOMPARE(lineNames(f.model), (QStringList {QStringLiteral("1"), QStringLiteral("2")}));
        // One insertion per journey, never a reset; the second batch changed rows in place.
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(reset.size(), 0);
        // The number of change signals is left open, as the merge may touch a row more than once.
        // What each signal has to look like is checked below.
        QVERIFY(changed.size() >= 1);
        // Top left and bottom right are the same index, so each signal covers one row. The empty
        // role list means that any role may have changed, so views read the whole row again.
        for (const auto &args : changed) {
            QCOMPARE(args.at(0).toModelIndex(), args.at(1).toModelIndex());
            QCOMPARE(args.at(2).value<QList<int>>(), QList<int>());
        }
        // The first answer had no platform, so this value can only come from the second one.
        QCOMPARE(f.model.journeys().front().sections().front().scheduledDeparturePlatform(), QStringLiteral("4"));
    }

    // Checks the row at which each journey goes in, not just the final order. The first answer is
    // deliberately out of order.
    void insertPositions()
    {
        ModelFixture<JourneyQueryModel> f;
        f.harness.server.addRoute(
            routeOf(backendA, "journeys"),
            jsonResponse(std::vector<Journey> {busJourney(at(8, 30), at(9, 0), QStringLiteral("3")),
                                               busJourney(at(8, 0), at(8, 30), QStringLiteral("1")),
                                               busJourney(at(8, 0), at(8, 45), QStringLiteral("2"))}));
        // Another journey leaving at 8:00 goes after both 8:00 rows; one without public transport is ordered
        // by its own departure.
        f.harness.server.addRoute(
            routeOf(backendB, "journeys"),
            jsonResponse(
                std::vector<Journey> {busJourney(at(8, 0), at(8, 50), QStringLiteral("4")), walk(at(8, 15), at(8, 40))},
                150));
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);

        QVERIFY(f.run(journeyRequest({backendA, backendB})));
        QCOMPARE(lineNames(f.model),
                 (QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("walk"),
                               QStringLiteral("3")}));
        QCOMPARE(inserted.size(), 5);
        QCOMPARE(inserted.at(3).at(1).toInt(), 2);
        QCOMPARE(inserted.at(4).at(1).toInt(), 3);
    }

    void roles()
    {
        ModelFixture<JourneyQueryModel> f;
        const auto journey = busJourney(at(8, 0), at(8, 30), QStringLiteral("1"));
        f.harness.server.addRoute(routeOf(backendA, "journeys"), jsonResponse(std::vector<Journey> {journey}));
        QVERIFY(f.run(journeyRequest({backendA})));
        const auto index = f.model.index(0, 0);
        QCOMPARE(f.model.data(index, JourneyQueryModel::JourneyRole).value<Journey>().sections().size(),
                 std::size_t(1));
        QCOMPARE(f.model.data(index, JourneyQueryModel::ScheduledDepartureTime).toDateTime(), at(8, 0));
        QCOMPARE(f.model.data(index, JourneyQueryModel::ScheduledArrivalTime).toDateTime(), at(8, 30));
        QVERIFY(!f.model.data(index, Qt::DisplayRole).isValid());
        // There is one row, so index(1, 0) is already invalid, like the default index after it.
        // data() has to answer both with an invalid value.
        QVERIFY(!f.model.data(f.model.index(1, 0), JourneyQueryModel::JourneyRole).isValid());
        QVERIFY(!f.model.data(QModelIndex(), JourneyQueryModel::JourneyRole).isValid());
        QCOMPARE(f.model.rowCount(index), 0);
    }

    // The server answers by page. "next" holds two responses that are used one after the other, so
    // the first step forward succeeds and the second fails.
    void paging()
    {
        ModelFixture<JourneyQueryModel> f;
        auto &server = f.harness.server;
        server.addRoute(routeOf(backendA, "journeys", "first"),
                        jsonResponse(std::vector<Journey> {busJourney(at(8, 0), at(8, 30), QStringLiteral("8"))}));
        server.addRoute(routeOf(backendA, "journeys", "next"),
                        QList<HttpResponse> {
                            jsonResponse(std::vector<Journey> {busJourney(at(9, 0), at(9, 30), QStringLiteral("9"))}),
                            HttpResponse(500, "broken")});
        server.addRoute(routeOf(backendA, "journeys", "previous"),
                        jsonResponse(std::vector<Journey> {busJourney(at(7, 0), at(7, 30), QStringLiteral("7"))}));
        QSignalSpy prevNext(&f.model, &JourneyQueryModel::canQueryPrevNextChanged);

        QVERIFY(f.run(journeyRequest({backendA})));
        QVERIFY(f.model.canQueryNext());
        QVERIFY(f.model.canQueryPrevious());
        // The same value read by property name, which is how QML gets at it.
        QVERIFY(f.model.property("canQueryNext").toBool());

        // Drops the signals of the first query, so that the count below belongs to queryNext()
        // alone.
        prevNext.clear();
        f.model.queryNext();
        QVERIFY(f.model.isLoading());
        // Both directions close while one page loads, which keeps two page requests from running
        // at once. One signal covers both properties, hence 1 and not 2.
        QVERIFY(!f.model.canQueryNext());
        QVERIFY(!f.model.canQueryPrevious());
        QCOMPARE(prevNext.size(), 1);
        QVERIFY(f.waitForLoading());
        // The new page is added to the rows, and leaving at 9:00 it comes after the row for 8:00.
        QCOMPARE(lineNames(f.model), (QStringList {QStringLiteral("8"), QStringLiteral("9")}));
        QVERIFY(f.model.canQueryNext());
        QVERIFY(f.model.canQueryPrevious());

        // A failed page ends paging in its own direction only; the rows stay.
        f.model.queryNext();
        QVERIFY(f.waitForLoading());
        QVERIFY(!f.model.canQueryNext());
        // Going back must still be possible, because the failure came from the request for later
        // journeys.
        QVERIFY(f.model.canQueryPrevious());
        QVERIFY(!f.model.errorMessage().isEmpty());
        QCOMPARE(f.model.rowCount(), 2);

        f.model.queryPrevious();
        QVERIFY(f.waitForLoading());
        // The earlier page goes in front of the two rows kept through the failure. The error does
        // not reopen the other direction, so canQueryNext() is still false.
        QCOMPARE(lineNames(f.model), (QStringList {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
        QVERIFY(!f.model.canQueryNext());
        QCOMPARE(requestedPages(server),
                 (QStringList {QStringLiteral("first"), QStringLiteral("next"), QStringLiteral("next"),
                               QStringLiteral("previous")}));

        // A new query starts over with what its own reply offers.
        QVERIFY(f.run(journeyRequest({backendA})));
        // One row, not four: the rows of the earlier query are dropped. The failed page is
        // forgotten as well, so going forward is offered again.
        QCOMPARE(f.model.rowCount(), 1);
        QVERIFY(f.model.canQueryNext());
    }

    void cannotQuery_data()
    {
        // The text alone drives the setup in cannotQuery(); whatever the situation, the outcome is
        // the same: both directions closed, a warning for each call and no request.
        QTest::addColumn<QString>("situation");
        QTest::newRow("while loading") << QStringLiteral("loading");
        QTest::newRow("without rows") << QStringLiteral("empty");
        QTest::newRow("without follow-up") << QStringLiteral("arrival search");
        QTest::newRow("without manager") << QStringLiteral("no manager");
    }

    void cannotQuery()
    {
        QFETCH(QString, situation);
        ModelFixture<JourneyQueryModel> f;
        const bool empty = situation == QLatin1String("empty");
        std::vector<Journey> journeys;
        if (!empty) {
            journeys.push_back(busJourney(at(8, 0), at(8, 30), QStringLiteral("1")));
        }
        // Only the loading case is delayed, so that its reply is still on its way while the checks
        // below run.
        f.harness.server.addRoute(routeOf(backendA, "journeys"),
                                  jsonResponse(journeys, situation == QLatin1String("loading") ? 300 : 0));
        auto request = journeyRequest({backendA});
        // Arrival searches are not continued by time.
        if (situation == QLatin1String("arrival search")) {
            request.setArrivalTime(at(9, 0));
        }
        f.model.setRequest(request);
        if (situation == QLatin1String("loading")) {
            QTRY_VERIFY(f.model.isLoading());
            // Waits until the first request has reached the server. Otherwise it could arrive
            // after the count is taken below and look like one sent by queryNext().
            QTRY_COMPARE(f.harness.server.requests().size(), 1);
        } else {
            QVERIFY(f.waitForLoading());
            QCOMPARE(f.model.rowCount(), empty ? 0 : 1);
        }
        if (situation == QLatin1String("no manager")) {
            // Paging has to be possible first, so that removing the Manager is what ends it.
            QVERIFY(f.model.canQueryNext());
            QSignalSpy prevNext(&f.model, &JourneyQueryModel::canQueryPrevNextChanged);
            f.model.setManager(nullptr);
            QCOMPARE(prevNext.size(), 1);
        }
        QVERIFY(!f.model.canQueryNext());
        QVERIFY(!f.model.canQueryPrevious());

        const auto requests = f.harness.server.requests().size();
        // The expected warning has to be announced before the call that prints it. The test also
        // fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, "Cannot query next journeys");
        f.model.queryNext();
        QTest::ignoreMessage(QtWarningMsg, "Cannot query previous journeys");
        f.model.queryPrevious();
        // Runs the event loop for a moment, so that a request sent by mistake would have time to
        // reach the server and be counted.
        QTest::qWait(20);
        QCOMPARE(f.harness.server.requests().size(), requests);
    }

    void requestChangedWhileInserting()
    {
        ModelFixture<JourneyQueryModel> f;
        f.harness.server.addRoute(
            routeOf(backendA, "journeys"),
            jsonResponse(std::vector<Journey> {busJourney(at(8, 0), at(8, 30), QStringLiteral("1")),
                                               busJourney(at(8, 10), at(8, 40), QStringLiteral("2")),
                                               busJourney(at(8, 20), at(8, 50), QStringLiteral("3"))}));
        f.harness.server.addRoute(
            routeOf(backendB, "journeys"),
            jsonResponse(std::vector<Journey> {busJourney(at(9, 0), at(9, 30), QStringLiteral("B1")),
                                               busJourney(at(9, 10), at(9, 40), QStringLiteral("B2"))}));
        const auto other = journeyRequest({backendB});
        // The first insertion changes the request, which cancels (deletes) the reply being merged.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(&f.model, &QAbstractItemModel::rowsInserted, this, [&f, other, connection]() {
            disconnect(*connection);
            f.model.setRequest(other);
        });
        // Stays at -1 if no reset comes. The signal is sent before the rows are dropped, so the
        // handler still sees how many had been merged.
        int rowsWhenCleared = -1;
        connect(&f.model, &QAbstractItemModel::modelAboutToBeReset, this,
                [&f, &rowsWhenCleared]() { rowsWhenCleared = f.model.rowCount(); });

        f.model.setRequest(journeyRequest({backendA}));
        QTRY_COMPARE(f.harness.server.requests().size(), 2);
        // Two rows can only be the second backend's answer, as the first one complete would give
        // three.
        QTRY_VERIFY(!f.model.isLoading() && f.model.rowCount() == 2);
        // The rest of the cancelled batch was not merged.
        QCOMPARE(rowsWhenCleared, 1);
        QCOMPARE(lineNames(f.model), (QStringList {QStringLiteral("B1"), QStringLiteral("B2")}));
    }
};

VELMORA_TEST_MAIN(JourneyQueryModelTest)

#include "tst_journeyquerymodel.moc"
