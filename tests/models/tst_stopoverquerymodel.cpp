/*
 * Runs a StopoverQueryModel against a local HTTP server with canned boards and checks how answers
 * become rows. Stopovers from several backends or pages are merged or inserted at their place in
 * time, without resetting the model. Further tests cover sorting by arrival, paging to earlier and
 * later stopovers, a page that fails, and a board with nothing to page from. As line names are
 * unique within each test, the list of names is enough to check the order of the rows.
 */
#include "managerharness.h"
#include "querytestbackend.h"
#include "testmain.h"

#include <manager.h>
#include <stopoverquerymodel.h>

#include <QHash>
#include <QSignalSpy>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

QStringList lineNames(const StopoverQueryModel &model)
{
    QStringList names;
    for (const auto &stopover : model.departures()) {
        names.push_back(stopover.route().line().name());
    }
    return names;
}

/** A bus of line @p lineName, towards a terminus of its own (names that no name matching takes for the
 *  same place).
 */
Stopover bus(const QDateTime &time, const QString &lineName)
{
    // A line missing from this table would get an empty terminus, so a new line name in a test
    // needs an entry here.
    static const QHash<QString, QString> termini {
        {QStringLiteral("1"), QStringLiteral("Northfield")},  {QStringLiteral("2"), QStringLiteral("Southgate")},
        {QStringLiteral("3"), QStringLiteral("Eastwood")},    {QStringLiteral("4"), QStringLiteral("Westbury")},
        {QStringLiteral("5"), QStringLiteral("Hillcrest")},   {QStringLiteral("9"), QStringLiteral("Lakeside")},
        {QStringLiteral("10"), QStringLiteral("Ashford")},    {QStringLiteral("11"), QStringLiteral("Brookmere")},
        {QStringLiteral("late"), QStringLiteral("Claymoor")}, {QStringLiteral("early"), QStringLiteral("Dunmore")}};
    return busStopover(time, lineName, termini.value(lineName));
}

/** A bus of line @p lineName arriving at @p arrival and leaving at @p departure. */
Stopover arrivingBus(const QDateTime &arrival, const QDateTime &departure, const QString &lineName)
{
    // The departure is the time given to bus(); the arrival is set separately, so a test can order
    // the two as it likes.
    auto stopover = bus(departure, lineName);
    stopover.setScheduledArrivalTime(arrival);
    return stopover;
}

} // namespace

class StopoverQueryModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerQueryTestBackend(); }
    void cleanupTestCase() { BackendFactory::clearTestBackends(); }
    // Several tests send the same request to the same backend but expect different answers, so
    // none may be left over from the test before.
    void init() { clearResponseCache(); }

    void mergeAndInsertPositions()
    {
        ModelFixture<StopoverQueryModel> f;
        f.harness.server.addRoute(routeOf(backendA, "stopovers"),
                                  jsonResponse(std::vector<Stopover> {bus(at(10, 15, 5), QStringLiteral("1")),
                                                                      bus(at(10, 15, 20), QStringLiteral("2")),
                                                                      bus(at(10, 16), QStringLiteral("5"))}));
        // The same bus 35 seconds later in the same minute merges; another one of that minute goes after all
        // of it, one at 10:14:59 before.
        auto sameBus = bus(at(10, 15, 40), QStringLiteral("1"));
        // Only backend B's copy names this platform, so finding it in the merged row proves that
        // data from the second answer got in.
        sameBus.setScheduledPlatform(QStringLiteral("B"));
        f.harness.server.addRoute(routeOf(backendB, "stopovers"),
                                  jsonResponse(std::vector<Stopover> {sameBus, bus(at(10, 15, 30), QStringLiteral("3")),
                                                                      bus(at(10, 14, 59), QStringLiteral("4"))},
                                               150));
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);

        QVERIFY(f.run(stopoverRequest({backendA, backendB})));
        QCOMPARE(lineNames(f.model),
                 (QStringList {QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("5")}));
        QCOMPARE(inserted.size(), 5);
        QCOMPARE(reset.size(), 0);
        QVERIFY(changed.size() >= 1);
        // Merged as merge(row, new): of two UTC times the second one wins, the platform comes from the new one.
        const auto merged = f.model.data(f.model.index(1, 0), StopoverQueryModel::DepartureRole).value<Stopover>();
        QCOMPARE(merged.scheduledDepartureTime(), at(10, 15, 40));
        QCOMPARE(merged.scheduledPlatform(), QStringLiteral("B"));
        QVERIFY(!f.model.data(f.model.index(1, 0), Qt::DisplayRole).isValid());
        // The five rows end at index 4, so row 5 has nothing to return.
        QVERIFY(!f.model.data(f.model.index(5, 0), StopoverQueryModel::DepartureRole).isValid());
    }

    // The two buses are set up so that the sort keys disagree: "late" arrives at 10:20 but leaves
    // at 10:05, "early" arrives at 10:10 and leaves at 10:25. Sorting by departure, or keeping the
    // order of the answer, would put "late" first.
    void arrivalBoard()
    {
        ModelFixture<StopoverQueryModel> f;
        f.harness.server.addRoute(
            routeOf(backendA, "stopovers"),
            jsonResponse(std::vector<Stopover> {arrivingBus(at(10, 20), at(10, 5), QStringLiteral("late")),
                                                arrivingBus(at(10, 10), at(10, 25), QStringLiteral("early"))}));
        QVERIFY(f.run(stopoverRequest({backendA}, StopoverRequest::QueryArrival)));
        QCOMPARE(lineNames(f.model), (QStringList {QStringLiteral("early"), QStringLiteral("late")}));
        // The kind of board must also reach the backend, not just steer the sorting in the model.
        QCOMPARE(f.harness.server.requests().front().query().queryItemValue(QStringLiteral("board")),
                 QStringLiteral("arrival"));
    }

    void paging()
    {
        ModelFixture<StopoverQueryModel> f;
        auto &server = f.harness.server;
        server.addRoute(routeOf(backendA, "stopovers", "first"),
                        jsonResponse(std::vector<Stopover> {bus(at(10, 0), QStringLiteral("10"))}));
        // The two responses are used in turn: the first query for earlier stopovers gets the 9:50
        // bus, the second one a server error.
        server.addRoute(routeOf(backendA, "stopovers", "previous"),
                        QList<HttpResponse> {jsonResponse(std::vector<Stopover> {bus(at(9, 50), QStringLiteral("9"))}),
                                             HttpResponse(500, "broken")});
        server.addRoute(routeOf(backendA, "stopovers", "next"),
                        jsonResponse(std::vector<Stopover> {bus(at(10, 30), QStringLiteral("11"))}));

        QVERIFY(f.run(stopoverRequest({backendA})));
        QVERIFY(f.model.canQueryNext());
        QVERIFY(f.model.canQueryPrevious());

        f.model.queryPrevious();
        // Checked before the event loop runs again, so queryPrevious() itself has to block a
        // second query in that direction while the page is loading.
        QVERIFY(!f.model.canQueryPrevious());
        QVERIFY(f.waitForLoading());
        QCOMPARE(lineNames(f.model), (QStringList {QStringLiteral("9"), QStringLiteral("10")}));
        // The page that arrived can be paged from in turn, so the direction opens again.
        QVERIFY(f.model.canQueryPrevious());

        // A failed page ends paging in its own direction only; the rows stay.
        QSignalSpy prevNext(&f.model, &StopoverQueryModel::canQueryPrevNextChanged);
        f.model.queryPrevious();
        QVERIFY(f.waitForLoading());
        // Only a lower bound, so the model is free to emit the signal more often while the page
        // loads and fails.
        QVERIFY(prevNext.size() >= 2);
        QVERIFY(!f.model.canQueryPrevious());
        QVERIFY(f.model.canQueryNext());
        QCOMPARE(f.model.rowCount(), 2);
        QVERIFY(!f.model.errorMessage().isEmpty());

        // Paging forward still works after the failure, and the 10:30 bus is added at the end.
        f.model.queryNext();
        QVERIFY(f.waitForLoading());
        QCOMPARE(lineNames(f.model), (QStringList {QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11")}));
        // A successful page in one direction does not reopen the other one after its failure.
        QVERIFY(!f.model.canQueryPrevious());
    }

    void cannotQuery()
    {
        ModelFixture<StopoverQueryModel> f;
        // An empty board is an answer, and offers nothing to page from.
        f.harness.server.addRoute(routeOf(backendA, "stopovers"), jsonResponse(std::vector<Stopover>()));
        QVERIFY(f.run(stopoverRequest({backendA})));
        QVERIFY(f.model.errorMessage().isEmpty());
        QVERIFY(!f.model.canQueryNext());
        QVERIFY(!f.model.canQueryPrevious());
        // The expected warning has to be announced before the call that logs it. Qt Test compares
        // the text literally and fails the test if the message never comes, so the wording must
        // match the model's.
        QTest::ignoreMessage(QtWarningMsg, "Cannot query next journeys");
        f.model.queryNext();
        QTest::ignoreMessage(QtWarningMsg, "Cannot query previous journeys");
        f.model.queryPrevious();
        QVERIFY(!f.model.isLoading());
        // Gives the event loop time to deliver a request that was sent by mistake. The count of 1
        // is the initial query alone.
        QTest::qWait(20);
        QCOMPARE(f.harness.server.requests().size(), 1);
    }
};

VELMORA_TEST_MAIN(StopoverQueryModelTest)

#include "tst_stopoverquerymodel.moc"
