/*
 * Pins down what the query models share: the properties, methods and roles they expose, and how a
 * query starts, ends, fails, is cancelled and is released. The behavioural tests run a
 * JourneyQueryModel, or in one case a LocationQueryModel, against a local HttpServer with
 * QueryTestBackend in between. A test adds its routes first, then gives the model a Manager and a
 * request, and lets the event loop run, because the query starts from there and not inside the
 * setters. Progress is read from signal counts: one query gives two loadingChanged signals, for
 * its start and its end, so totals of 2 and 4 mean one and two completed queries.
 */
#include "managerharness.h"
#include "querytestbackend.h"
#include "testmain.h"

#include <abstractquerymodel.h>
#include <assetrepository.h>
#include <journeyquerymodel.h>
#include <locationquerymodel.h>
#include <manager.h>
#include <reply.h>
#include <stopoverquerymodel.h>
#include <vehiclelayoutquerymodel.h>

#include <QAbstractItemModelTester>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Starting at propertyOffset() leaves out what the base classes declare, so a subclass row lists
// just its own additions. The names come in declaration order and surface() compares the lists
// exactly, so reordering the properties of a model fails the test as much as renaming one.
QStringList ownProperties(const QMetaObject &mo)
{
    QStringList names;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        names.push_back(QString::fromLatin1(mo.property(i).name()));
    }
    return names;
}

// The signatures carry parameter types but no return types, e.g. "clear()". moc numbers signals
// before slots and slots before invokable methods, whatever their order in the header, so expected
// lists begin with the signals.
QStringList ownMethods(const QMetaObject &mo)
{
    QStringList names;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        names.push_back(QString::fromLatin1(mo.method(i).methodSignature()));
    }
    return names;
}

/** Keys and values of the Roles enumeration, e.g. "JourneyRole=256". */
QStringList roleKeys(const QMetaObject &mo)
{
    QStringList keys;
    // indexOfEnumerator() also searches the base classes and gives -1 when none of them registers
    // the name. An empty result therefore means that neither the class nor an ancestor has a Roles
    // enumeration.
    const int index = mo.indexOfEnumerator("Roles");
    if (index < 0) {
        return keys;
    }
    const auto roles = mo.enumerator(index);
    for (int i = 0; i < roles.keyCount(); ++i) {
        keys.push_back(QString::fromLatin1(roles.key(i)) + QLatin1Char('=') + QString::number(roles.value(i)));
    }
    return keys;
}

/** The role names beyond those of every item model, e.g. "256=journey". */
QStringList ownRoleNames(const QAbstractItemModel &model)
{
    QStringList names;
    const auto roles = model.roleNames();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        // Qt::UserRole is 256, and the roles that Qt predefines for display, editing and the like
        // lie below it.
        if (it.key() >= Qt::UserRole) {
            names.push_back(QString::number(it.key()) + QLatin1Char('=') + QString::fromLatin1(it.value()));
        }
    }
    // roleNames() is a hash without a defined order, so the result is sorted to be comparable. The
    // sort is by text, which agrees with numeric order as long as the role numbers have the same
    // count of digits, as 256 to 258 do.
    names.sort();
    return names;
}

/** Three journeys on backend A, the first page of every journey query there. */
void addThreeJourneys(HttpServer &server, int delayMs = 0)
{
    // Tests rely on the number of journeys here: a successful query gives rowCount() 3, with 2 as
    // the last row. A delay keeps the answer back, so that a test can act while the query is still
    // loading.
    server.addRoute(routeOf(backendA, "journeys"),
                    jsonResponse(std::vector<Journey> {busJourney(at(8, 0), at(8, 30), QStringLiteral("1")),
                                                       busJourney(at(8, 10), at(8, 40), QStringLiteral("2")),
                                                       busJourney(at(8, 20), at(8, 50), QStringLiteral("3"))},
                                 delayMs));
}

} // namespace

// The slots share no members, but they do share process-wide state: the registered backend type,
// the response cache and the AssetRepository instance. A Manager that outlived its test would
// break assetRepositoryMadeAfterTheModel(), which needs to begin without a repository.
class AbstractQueryModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the backend type is known by the time a test makes a
    // Manager and queries the configured backends.
    void initTestCase() { registerQueryTestBackend(); }
    void cleanupTestCase() { BackendFactory::clearTestBackends(); }
    // QTest calls this before each test function and again before each data row, so a response
    // cached by one row cannot answer the query of the next.
    void init() { clearResponseCache(); }

    // The expected surface of each model, written out literally. A deliberate change to a
    // property, signal, slot or role has to be repeated here, including its position in the list.
    // The roles column holds the C++ enumeration keys, roleNames the names that views and QML use
    // for the same numbers.
    void surface_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("properties");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QStringList>("roleNames");
        // surface() makes no instance for this row, so its roleNames column is not compared. The
        // empty roles column is, and states that the base class has no Roles enumeration.
        QTest::newRow("base") << QStringLiteral("Velmora::AbstractQueryModel")
                              << QStringList {QStringLiteral("manager"), QStringLiteral("loading"),
                                              QStringLiteral("errorMessage"), QStringLiteral("attributions")}
                              << QStringList {QStringLiteral("managerChanged()"),
                                              QStringLiteral("loadingChanged()"),
                                              QStringLiteral("errorMessageChanged()"),
                                              QStringLiteral("attributionsChanged()"),
                                              QStringLiteral("cancel()"),
                                              QStringLiteral("clear()")}
                              << QStringList() << QStringList();
        // The two canQuery properties come with a single canQueryPrevNextChanged(), so a separate
        // signal for one of them would fail this row. The roles count up from Qt::UserRole, 256,
        // and inserting one before the others would shift the numbers checked here.
        QTest::newRow("journeys") << QStringLiteral("Velmora::JourneyQueryModel")
                                  << QStringList {QStringLiteral("request"), QStringLiteral("canQueryNext"),
                                                  QStringLiteral("canQueryPrevious")}
                                  << QStringList {QStringLiteral("requestChanged()"),
                                                  QStringLiteral("canQueryPrevNextChanged()"),
                                                  QStringLiteral("queryNext()"), QStringLiteral("queryPrevious()")}
                                  << QStringList {QStringLiteral("JourneyRole=256"),
                                                  QStringLiteral("ScheduledDepartureTime=257"),
                                                  QStringLiteral("ScheduledArrivalTime=258")}
                                  << QStringList {QStringLiteral("256=journey"),
                                                  QStringLiteral("257=scheduledDepartureTime"),
                                                  QStringLiteral("258=scheduledArrivalTime")};
        QTest::newRow("stopovers") << QStringLiteral("Velmora::StopoverQueryModel")
                                   << QStringList {QStringLiteral("request"), QStringLiteral("canQueryNext"),
                                                   QStringLiteral("canQueryPrevious")}
                                   << QStringList {QStringLiteral("requestChanged()"),
                                                   QStringLiteral("canQueryPrevNextChanged()"),
                                                   QStringLiteral("queryNext()"), QStringLiteral("queryPrevious()")}
                                   << QStringList {QStringLiteral("DepartureRole=256")}
                                   << QStringList {QStringLiteral("256=departure")};
        QTest::newRow("locations") << QStringLiteral("Velmora::LocationQueryModel")
                                   << QStringList {QStringLiteral("request"), QStringLiteral("queryDelay")}
                                   << QStringList {QStringLiteral("requestChanged()"),
                                                   QStringLiteral("queryDelayChanged()")}
                                   << QStringList {QStringLiteral("LocationRole=256")}
                                   << QStringList {QStringLiteral("256=location")};
        // Vehicle, platform and stopover have one contentChanged() between them in the method
        // list, next to requestChanged() for the input.
        QTest::newRow("vehicle layouts") << QStringLiteral("Velmora::VehicleLayoutQueryModel")
                                         << QStringList {QStringLiteral("request"), QStringLiteral("vehicle"),
                                                         QStringLiteral("platform"), QStringLiteral("stopover")}
                                         << QStringList {QStringLiteral("requestChanged()"),
                                                         QStringLiteral("contentChanged()")}
                                         << QStringList {QStringLiteral("VehicleSectionRole=256")}
                                         << QStringList {QStringLiteral("256=vehicleSection")};
    }

    void surface()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, properties);
        QFETCH(QStringList, methods);
        QFETCH(QStringList, roles);
        QFETCH(QStringList, roleNames);

        std::unique_ptr<AbstractQueryModel> instance;
        // The base class is the starting value and stays when no branch below matches. A row with
        // a mistyped model name therefore doesn't pass unnoticed: it reaches the className()
        // comparison with the base class and fails there.
        const QMetaObject *mo = &AbstractQueryModel::staticMetaObject;
        if (model.endsWith(QLatin1String("JourneyQueryModel"))) {
            instance = std::make_unique<JourneyQueryModel>();
        } else if (model.endsWith(QLatin1String("StopoverQueryModel"))) {
            instance = std::make_unique<StopoverQueryModel>();
        } else if (model.endsWith(QLatin1String("LocationQueryModel"))) {
            instance = std::make_unique<LocationQueryModel>();
        } else if (model.endsWith(QLatin1String("VehicleLayoutQueryModel"))) {
            instance = std::make_unique<VehicleLayoutQueryModel>();
        }
        if (instance) {
            mo = instance->metaObject();
            // The model must derive directly from AbstractQueryModel. With a class in between, the
            // offsets used by ownProperties() and ownMethods() would hide the members of that
            // class from the comparison.
            QCOMPARE(mo->superClass(), &AbstractQueryModel::staticMetaObject);
            QCOMPARE(ownRoleNames(*instance), roleNames);
            // The roles every item model has stay.
            QCOMPARE(instance->roleNames().value(Qt::DisplayRole), QByteArray("display"));
        }
        QCOMPARE(QString::fromLatin1(mo->className()), model);
        QCOMPARE(ownProperties(*mo), properties);
        QCOMPARE(ownMethods(*mo), methods);
        QCOMPARE(roleKeys(*mo), roles);
    }

    void oneQueryForSeveralChanges_data()
    {
        QTest::addColumn<bool>("managerFirst");
        QTest::newRow("request, then manager") << false;
        QTest::newRow("manager, then request") << true;
    }

    // Setting the manager and the request in either order, and then the request again, must lead
    // to one query. The setters only schedule it, so changes made before control returns to the
    // event loop are merged.
    void oneQueryForSeveralChanges()
    {
        QFETCH(bool, managerFirst);
        ManagerHarness harness;
        addThreeJourneys(harness.server);
        JourneyQueryModel model;
        // Checks the item model contract on every change the model signals, and reports a
        // violation as a failure of the running test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy loading(&model, &AbstractQueryModel::loadingChanged);
        QSignalSpy managerChanged(&model, &AbstractQueryModel::managerChanged);
        QSignalSpy requestChanged(&model, &JourneyQueryModel::requestChanged);

        auto request = journeyRequest({backendA});
        if (managerFirst) {
            model.setManager(&harness.manager);
            model.setRequest(request);
        } else {
            model.setRequest(request);
            model.setManager(&harness.manager);
        }
        model.setRequest(request);
        // Two calls of setRequest() give two signals although the request is the same: the setter
        // doesn't compare it with the old one.
        QCOMPARE(requestChanged.size(), 2);
        QCOMPARE(managerChanged.size(), 1);
        // Nothing starts inside the calls.
        QVERIFY(!model.isLoading());
        // Start and end of the single query. The server then has seen one request, although three
        // setter calls came before it.
        QTRY_COMPARE(loading.size(), 2);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(harness.server.requests().size(), 1);

        // The same Manager again is no change; the same request again is.
        model.setManager(&harness.manager);
        QCOMPARE(managerChanged.size(), 1);
        // Gives the event loop time to start an unwanted query. Without the pause the count below
        // would hold trivially, as nothing can start before control returns to the loop.
        QTest::qWait(20);
        QCOMPARE(loading.size(), 2);
        model.setRequest(request);
        // The second query takes the count from 2 to 4. The rows are replaced and not appended, so
        // there are 3 afterwards and not 6.
        QTRY_COMPARE(loading.size(), 4);
        QCOMPARE(harness.server.requests().size(), 2);
        QCOMPARE(model.rowCount(), 3);
    }

    void nothingToQuery_data()
    {
        QTest::addColumn<bool>("withManager");
        QTest::addColumn<bool>("validRequest");
        QTest::newRow("no manager") << false << true;
        QTest::newRow("invalid request") << true << false;
    }

    // With either the manager or a valid request missing, the model stays silent: no loading, no
    // error message, no reply object and nothing sent to the server. A default-constructed
    // JourneyRequest serves as the invalid one.
    void nothingToQuery()
    {
        QFETCH(bool, withManager);
        QFETCH(bool, validRequest);
        ManagerHarness harness;
        addThreeJourneys(harness.server);
        JourneyQueryModel model;
        QSignalSpy loading(&model, &AbstractQueryModel::loadingChanged);
        QSignalSpy error(&model, &AbstractQueryModel::errorMessageChanged);
        if (withManager) {
            model.setManager(&harness.manager);
        }
        model.setRequest(validRequest ? journeyRequest({backendA}) : JourneyRequest());
        // The checks below all expect nothing to have happened, so they mean something only after
        // the event loop had a chance to start a query.
        QTest::qWait(50);
        QCOMPARE(loading.size(), 0);
        QCOMPARE(error.size(), 0);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(harness.server.requests().isEmpty());
        QVERIFY(harness.manager.findChildren<Reply *>().isEmpty());
    }

    void attributions_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("attributed") << backendA << QStringList {QStringLiteral("QA Data")};
        QTest::newRow("none") << backendN << QStringList();
    }

    // Follows the attributions from the reply into the model, through the typed getter and the
    // property, and out again through clear().
    void attributions()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, expected);
        ManagerHarness harness;
        harness.server.addRoute(
            routeOf(backend, "journeys"),
            jsonResponse(std::vector<Journey> {busJourney(at(8, 0), at(8, 30), QStringLiteral("1"))}));
        JourneyQueryModel model;
        QSignalSpy changed(&model, &AbstractQueryModel::attributionsChanged);
        model.setManager(&harness.manager);
        model.setRequest(journeyRequest({backend}));
        QTRY_VERIFY(model.rowCount() == 1 && !model.isLoading());
        // Once for each successful reply, even one without attributions.
        QCOMPARE(changed.size(), 1);
        QStringList names;
        for (const auto &attribution : model.attributions()) {
            names.push_back(attribution.name());
        }
        QCOMPARE(names, expected);
        // Reads the property as QML would: a list of variants, each holding an Attribution.
        const auto property = model.property("attributions").toList();
        QCOMPARE(property.size(), expected.size());
        // front() on an empty list is undefined, so the row without attributions stops at the size
        // comparison.
        if (!expected.isEmpty()) {
            QCOMPARE(property.front().value<Attribution>().name(), expected.front());
        }

        // clear() drops rows and attributions, each signalled once; the empty error message says nothing.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy error(&model, &AbstractQueryModel::errorMessageChanged);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(reset.size(), 1);
        // With an attribution the count goes from 1 to 2. Without one the list was empty already,
        // so clear() has no change to signal and the count stays at 1, while the rows are still
        // reset.
        QCOMPARE(changed.size(), expected.isEmpty() ? 1 : 2);
        QCOMPARE(error.size(), 0);
        // Nothing left to drop: nothing signalled.
        model.clear();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(changed.size(), expected.isEmpty() ? 1 : 2);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("backends");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("reportsError");
        QTest::addColumn<int>("rows");
        QTest::newRow("the only backend fails") << QStringList {backendA} << backendA << true << 0;
        // Once any backend delivered, the reply is a success.
        QTest::newRow("one of two fails") << QStringList {backendA, backendB} << backendB << false << 3;
    }

    // An error reaches the model only when no backend delivered. The two outcomes exclude each
    // other here: either one errorMessageChanged and no attributionsChanged, or the reverse.
    void failures()
    {
        QFETCH(QStringList, backends);
        QFETCH(QString, failing);
        QFETCH(bool, reportsError);
        QFETCH(int, rows);
        ManagerHarness harness;
        // Must be added before the three journeys. In the first row both routes are for backend A,
        // and the expected error depends on the earlier one answering. In the second row the
        // failure of B comes without delay and the journeys of A 50 ms later, so an early failure
        // must not end the query.
        harness.server.addRoute(routeOf(failing, "journeys"), HttpResponse(500, "broken"));
        addThreeJourneys(harness.server, 50);
        JourneyQueryModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy error(&model, &AbstractQueryModel::errorMessageChanged);
        QSignalSpy attributionsChanged(&model, &AbstractQueryModel::attributionsChanged);
        QSignalSpy loading(&model, &AbstractQueryModel::loadingChanged);
        model.setManager(&harness.manager);
        auto request = journeyRequest(backends);
        model.setRequest(request);
        QTRY_COMPARE(loading.size(), 2);
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(error.size(), reportsError ? 1 : 0);
        QCOMPARE(model.errorMessage().isEmpty(), !reportsError);
        QCOMPARE(attributionsChanged.size(), reportsError ? 0 : 1);

        // The next query starts without the old error.
        if (reportsError) {
            // Removes the failing route as well; if it stayed, it would go on answering for
            // backend A and the second query would fail like the first.
            harness.server.clearRoutes();
            addThreeJourneys(harness.server);
            model.setRequest(request);
            QTRY_COMPARE(loading.size(), 4);
            // One signal when the message was set, and a second when the new query emptied it.
            QCOMPARE(error.size(), 2);
            QVERIFY(model.errorMessage().isEmpty());
            QCOMPARE(model.rowCount(), 3);
        }
    }

    // cancel() takes effect before it returns: loading ends, the second loadingChanged is sent and
    // the reply is deleted. The 300 ms delay makes sure that the query is still waiting when it is
    // called.
    void cancelWhileLoading()
    {
        ManagerHarness harness;
        addThreeJourneys(harness.server, 300);
        JourneyQueryModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy loading(&model, &AbstractQueryModel::loadingChanged);
        QSignalSpy attributionsChanged(&model, &AbstractQueryModel::attributionsChanged);
        QSignalSpy error(&model, &AbstractQueryModel::errorMessageChanged);
        model.setManager(&harness.manager);
        model.setRequest(journeyRequest({backendA}));
        QTRY_VERIFY(model.isLoading());
        // Replies are children of the Manager, which is how these tests see whether one is still
        // alive.
        QCOMPARE(harness.manager.findChildren<Reply *>().size(), 1);

        model.cancel();
        QVERIFY(!model.isLoading());
        QCOMPARE(loading.size(), 2);
        // The reply is gone at once, so its answer is never seen.
        QVERIFY(harness.manager.findChildren<Reply *>().isEmpty());
        // Cancelling doesn't take back the request. The server may record it only after cancel()
        // returned, hence the retrying comparison.
        QTRY_COMPARE(harness.server.requests().size(), 1);
        // Longer than the 300 ms delay, so an answer that still got through to the model would
        // show up in the counts below.
        QTest::qWait(400);
        QCOMPARE(loading.size(), 2);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(attributionsChanged.size(), 0);
        QCOMPARE(error.size(), 0);
        // Nothing more to cancel.
        model.cancel();
        QCOMPARE(loading.size(), 2);
    }

    // Destroying the model must take its running reply along. The check follows without a return
    // to the event loop, so a deletion merely scheduled with deleteLater() would fail it.
    void destroyedWhileLoading()
    {
        ManagerHarness harness;
        addThreeJourneys(harness.server, 300);
        auto model = std::make_unique<JourneyQueryModel>();
        model->setManager(&harness.manager);
        model->setRequest(journeyRequest({backendA}));
        QTRY_VERIFY(model->isLoading());
        model.reset();
        QVERIFY(harness.manager.findChildren<Reply *>().isEmpty());
    }

    // A finished reply that nobody deleted would stay a child of the Manager for as long as that
    // lives, one more for each query.
    void finishedReplyIsReleased()
    {
        ManagerHarness harness;
        addThreeJourneys(harness.server);
        JourneyQueryModel model;
        model.setManager(&harness.manager);
        model.setRequest(journeyRequest({backendA}));
        QTRY_VERIFY(model.rowCount() == 3 && !model.isLoading());
        // Deleted from the event loop after its end.
        QTRY_VERIFY(harness.manager.findChildren<Reply *>().isEmpty());
    }

    // The test calls downloadNext() itself to set off the notification, in place of a real
    // download. The repository exists at this point because the harness has a Manager.
    void assetDownloadsRepaint()
    {
        ManagerHarness harness;
        addThreeJourneys(harness.server);
        JourneyQueryModel model;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Without rows there is nothing to repaint.
        AssetRepository::instance()->downloadNext();
        QCOMPARE(changed.size(), 0);

        model.setManager(&harness.manager);
        model.setRequest(journeyRequest({backendA}));
        QTRY_VERIFY(model.rowCount() == 3 && !model.isLoading());
        // Drops whatever was signalled while the rows were loaded, so the count below belongs to
        // the repaint alone.
        changed.clear();
        AssetRepository::instance()->downloadNext();
        QCOMPARE(changed.size(), 1);
        // One signal spans rows 0 to 2, instead of one signal per row. Its empty role list is Qt's
        // way of saying that any role may have changed.
        QCOMPARE(changed.front().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.front().at(1).toModelIndex().row(), 2);
        QCOMPARE(changed.front().at(2).value<QList<int>>(), QList<int>());
    }

    void assetRepositoryMadeAfterTheModel()
    {
        // A model made before any Manager, while there is no asset repository yet.
        QVERIFY(!AssetRepository::instance());
        LocationQueryModel model;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // Made before the harness, so that the repository belongs to this Manager and not to the
        // harness's. The later part of the test depends on it: destroying this one takes the
        // repository away while the model keeps its own Manager.
        auto first = std::make_unique<Manager>();
        ManagerHarness harness;
        harness.server.addRoute(routeOf(backendA, "locations"),
                                jsonResponse(std::vector<Location> {namedPlace(QStringLiteral("Somewhere"))}));
        model.setManager(&harness.manager);
        model.setRequest(locationRequest(QStringLiteral("Somewhere"), {backendA}));
        QTRY_VERIFY(model.rowCount() == 1 && !model.isLoading());
        changed.clear();
        AssetRepository::instance()->downloadNext();
        QCOMPARE(changed.size(), 1);

        // The repository goes with the first Manager; the one the other Manager makes next is heard too.
        const QPointer<AssetRepository> old = AssetRepository::instance();
        first.reset();
        // The QPointer turns null only when the object is really destroyed. Comparing plain
        // addresses could mislead, since the new repository might be allocated in the same place.
        QVERIFY(!old);
        QVERIFY(AssetRepository::instance());
        // The event loop runs before the new repository is used. The count then goes from 1 to 2
        // only if the model listens to the replacement.
        QTest::qWait(10);
        AssetRepository::instance()->downloadNext();
        QCOMPARE(changed.size(), 2);
    }

    // The Manager is destroyed in the middle of a query. The model must notice without the event
    // loop, forget the pointer and remain usable with another Manager.
    void managerGoesAway()
    {
        ManagerHarness harness;
        addThreeJourneys(harness.server, 300);
        auto other = std::make_unique<Manager>();
        // Sends the requests of this second Manager through the harness's network access, and so
        // to the same test server.
        other->setNetworkAccessManager(&harness.nam);
        JourneyQueryModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy loading(&model, &AbstractQueryModel::loadingChanged);
        model.setManager(other.get());
        model.setRequest(journeyRequest({backendA}));
        QTRY_VERIFY(model.isLoading());

        // Its reply goes with it: the query ends, and nothing points at either any more.
        other.reset();
        QVERIFY(!model.isLoading());
        QCOMPARE(loading.size(), 2);
        QCOMPARE(model.manager(), nullptr);
        // Neither call may touch the destroyed Manager. There is no query left to cancel, and the
        // new request has no Manager to run with, so the loading count stays at 2.
        model.cancel();
        model.setRequest(journeyRequest({backendA}));
        QTest::qWait(20);
        QCOMPARE(loading.size(), 2);

        // The request set while there was no Manager was kept. Supplying one is enough to start
        // its query, without setting the request again.
        model.setManager(&harness.manager);
        QTRY_VERIFY(model.rowCount() == 3 && !model.isLoading());
    }
};

// The include below brings in the meta-object code of the test class. It is needed because a class
// with Q_OBJECT is defined in a source file here and not in a header.
VELMORA_TEST_MAIN(AbstractQueryModelTest)

#include "tst_abstractquerymodel.moc"
