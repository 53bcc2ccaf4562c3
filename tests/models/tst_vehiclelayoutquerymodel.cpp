/*
 * Tests how VehicleLayoutQueryModel turns a layout answer into rows with platform positions, and
 * what it exposes while a query loads, fails or is cleared. The helpers build a request and an
 * answer for the same departure; the answer is serialised to JSON, served under the layout route
 * of backendA, and read back through the model's roles and properties. Each test makes its own
 * fixture, while the backend registration is shared and the response cache is cleared before each
 * run.
 */
#include "managerharness.h"
#include "querytestbackend.h"
#include "testmain.h"

#include <manager.h>
#include <platform.h>
#include <platformsection.h>
#include <vehicle.h>
#include <vehiclelayoutquerymodel.h>
#include <vehiclesection.h>

#include <QSignalSpy>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

const auto lineName = QStringLiteral("ICE 1");

Stopover trainAtStation()
{
    Stopover stopover;
    stopover.setStopPoint(namedPlace(QStringLiteral("Central Station")));
    stopover.setRoute(routeNamed(lineName, QStringLiteral("Terminus")));
    stopover.setScheduledDepartureTime(at(9, 0));
    return stopover;
}

VehicleLayoutRequest layoutRequest()
{
    VehicleLayoutRequest request(trainAtStation());
    // Limits the query to one backend, so the layout route of backendA is the one the tests have
    // to serve.
    request.setBackendIds({backendA});
    return request;
}

/** Sections A to D, each a quarter of the platform. */
Platform quarteredPlatform()
{
    std::vector<PlatformSection> sections;
    // Each section begins where the one before it ended: 0 to 0.25, 0.25 to 0.5, 0.5 to 0.75, 0.75
    // to 1. Quarters are exact in binary floating point, so the repeated addition gathers no
    // rounding error and the expected lists can be compared exactly.
    float begin = 0.0f;
    for (const auto name : {"A", "B", "C", "D"}) {
        PlatformSection section;
        section.setName(QLatin1String(name));
        section.setBegin(begin);
        begin += 0.25f;
        section.setEnd(begin);
        sections.push_back(section);
    }
    Platform platform;
    platform.setName(QStringLiteral("5"));
    platform.setSections(std::move(sections));
    return platform;
}

/** The answer of the layout service: coaches "1", "2", ... in the named platform sections, at @p positions
 *  (begin and end per coach) when given.
 */
Stopover layoutAnswer(const QStringList &sectionNames, const QList<float> &positions, bool withPlatform)
{
    std::vector<VehicleSection> coaches;
    for (qsizetype i = 0; i < sectionNames.size(); ++i) {
        VehicleSection coach;
        coach.setName(QString::number(i + 1));
        coach.setPlatformSectionName(sectionNames.at(i));
        // An empty list leaves the coaches' positions unset, so the model has to work them out.
        // Otherwise the list needs two entries per coach: the coach at i = 1 takes entries 2 and
        // 3.
        if (!positions.isEmpty()) {
            coach.setPlatformPositionBegin(positions.at(2 * i));
            coach.setPlatformPositionEnd(positions.at(2 * i + 1));
        }
        coaches.push_back(coach);
    }
    Vehicle vehicle;
    vehicle.setName(lineName);
    vehicle.setSections(std::move(coaches));
    auto stopover = trainAtStation();
    stopover.setVehicleLayout(vehicle);
    if (withPlatform) {
        stopover.setPlatformLayout(quarteredPlatform());
    }
    return stopover;
}

HttpResponse layoutResponse(const Stopover &stopover, int delayMs = 0)
{
    return HttpResponse::json(QJsonDocument(Stopover::toJson(stopover)).toJson()).withDelay(delayMs);
}

QList<float> positionsOf(const VehicleLayoutQueryModel &model)
{
    // Reads through data() as a view would, not from vehicle(), so the values compared are those
    // the rows deliver. The list is flat, begin and end per row, the same arrangement that
    // layoutAnswer() takes.
    QList<float> positions;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto coach =
            model.data(model.index(row, 0), VehicleLayoutQueryModel::VehicleSectionRole).value<VehicleSection>();
        positions << coach.platformPositionBegin() << coach.platformPositionEnd();
    }
    return positions;
}

} // namespace

class VehicleLayoutQueryModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerQueryTestBackend(); }
    void cleanupTestCase() { BackendFactory::clearTestBackends(); }
    // Runs before each data row too. The rows all send the same request, so a cached answer of one
    // row could otherwise be taken for the answer to the next.
    void init() { clearResponseCache(); }

    void platformPositions_data()
    {
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QList<float>>("given");
        QTest::addColumn<bool>("withPlatform");
        QTest::addColumn<QList<float>>("expected");
        QTest::addColumn<QString>("missing");
        const auto a = QStringLiteral("A");
        const auto b = QStringLiteral("B");
        const auto c = QStringLiteral("C");
        // A begin and end of -1 is what a coach without a position reports; the rows below expect
        // it wherever nothing could be laid out.
        const QList<float> unknown {-1.0f, -1.0f};

        // The end runs take the narrowest coach width: A is laid out again to end where its section ends.
        QTest::newRow("forward") << QStringList {a, b, b, c} << QList<float>() << true
                                 << QList<float> {0.125f, 0.25f, 0.25f, 0.375f, 0.375f, 0.5f, 0.5f, 0.625f}
                                 << QString();
        // Section A carries the last coach's name and comes first on the platform.
        QTest::newRow("backward") << QStringList {c, b, b, a} << QList<float>() << true
                                  << QList<float> {0.5f, 0.625f, 0.375f, 0.5f, 0.25f, 0.375f, 0.125f, 0.25f}
                                  << QString();
        // Section B spans 0.25 to 0.5 and is shared by two coaches, which gives each a width of
        // 0.125.
        QTest::newRow("one run") << QStringList {b, b} << QList<float>() << true
                                 << QList<float> {0.25f, 0.375f, 0.375f, 0.5f} << QString();
        // The fill stops at the unknown name; what was laid out before stays.
        QTest::newRow("unknown section") << QStringList {a, QStringLiteral("X"), b} << QList<float>() << true
                                         << (QList<float> {0.0f, 0.25f} + unknown + unknown) << QStringLiteral("X");
        // Positions that come with the answer are kept. Laying the coaches out by section name
        // would start the first one at 0 instead of 0.1.
        QTest::newRow("positions given") << QStringList {a, b} << QList<float> {0.1f, 0.2f, 0.2f, 0.3f} << true
                                         << QList<float> {0.1f, 0.2f, 0.2f, 0.3f} << QString();
        // One nameless coach is enough to leave the whole train without positions, including the
        // coach in A.
        QTest::newRow("a coach without section name")
            << QStringList {a, QString()} << QList<float>() << true << (unknown + unknown) << QString();
        QTest::newRow("no platform layout")
            << QStringList {a, b} << QList<float>() << false << (unknown + unknown) << QString();
    }

    void platformPositions()
    {
        QFETCH(QStringList, sections);
        QFETCH(QList<float>, given);
        QFETCH(bool, withPlatform);
        QFETCH(QList<float>, expected);
        QFETCH(QString, missing);
        ModelFixture<VehicleLayoutQueryModel> f;
        f.harness.server.addRoute(routeOf(backendA, "layout"),
                                  layoutResponse(layoutAnswer(sections, given, withPlatform)));
        // The warning has to be announced before the query runs. It is then also required: QTest
        // fails the row when it does not appear.
        if (!missing.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QLatin1String("Failed to find platform section \"") + missing + u'"'));
        }
        QVERIFY(f.run(layoutRequest()));
        QCOMPARE(f.model.rowCount(), sections.size());
        QCOMPARE(positionsOf(f.model), expected);
        // Coaches keep their order.
        QCOMPARE(f.model.vehicle().sections().back().name(), QString::number(sections.size()));
        QCOMPARE(f.model.platform().sections().size(), withPlatform ? std::size_t(4) : std::size_t(0));
    }

    void content()
    {
        ModelFixture<VehicleLayoutQueryModel> f;
        auto answer = layoutAnswer({QStringLiteral("A"), QStringLiteral("B")}, {}, true);
        // The two answers are used in turn: the first request gets the layout after 200 ms, which
        // leaves time to look at the loading state, and the second a server error.
        f.harness.server.addRoute(routeOf(backendA, "layout"),
                                  QList<HttpResponse> {layoutResponse(answer, 200), HttpResponse(500, "broken")});
        QSignalSpy content(&f.model, &VehicleLayoutQueryModel::contentChanged);
        QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);

        // While loading, what the request knows.
        f.model.setRequest(layoutRequest());
        QTRY_VERIFY(f.model.isLoading());
        QCOMPARE(content.size(), 1);
        QCOMPARE(f.model.stopover().route().line().name(), lineName);
        QCOMPARE(f.model.rowCount(), 0);
        QVERIFY(f.waitForLoading());
        // The count runs from the first setRequest(): one change for the request's own stopover,
        // one for the answer.
        QCOMPARE(content.size(), 2);
        QCOMPARE(reset.size(), 2);
        QCOMPARE(f.model.rowCount(), 2);
        QCOMPARE(f.model.vehicle().name(), lineName);
        QCOMPARE(f.model.property("platform").value<Platform>().name(), QStringLiteral("5"));
        QCOMPARE(f.model.property("stopover").value<Stopover>().platformLayout().name(), QStringLiteral("5"));
        QVERIFY(!f.model.data(f.model.index(0, 0), Qt::DisplayRole).isValid());

        // A failed query still shows what its reply holds: the request's stopover.
        f.model.setRequest(layoutRequest());
        QVERIFY(f.waitForLoading());
        QVERIFY(!f.model.errorMessage().isEmpty());
        QCOMPARE(f.model.rowCount(), 0);
        QCOMPARE(f.model.stopover().route().line().name(), lineName);

        // The clearing before an invalid request resets only a model with rows.
        f.model.setRequest(VehicleLayoutRequest());
        // No signal tells that nothing happened, so the event loop gets 20 ms in which a query
        // started by the invalid request would show up.
        QTest::qWait(20);
        QVERIFY(!f.model.isLoading());
        QCOMPARE(f.model.stopover().route().line().name(), lineName);
    }
};

VELMORA_TEST_MAIN(VehicleLayoutQueryModelTest)

#include "tst_vehiclelayoutquerymodel.moc"
