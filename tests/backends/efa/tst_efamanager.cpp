/*
 * Runs one journey search through the manager against an HTTP harness that replies with a recorded
 * trip answer. The request first has to match the registered route in host, path and query, so the
 * test covers both the way a journey request becomes a URL and the way the XML becomes journeys.
 * The reply is then checked for its number of journeys, their order, the zone of the times and the
 * attributions.
 */
#include "managerharness.h"
#include "testmain.h"

#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <manager.h>
#include <route.h>

#include <QLoggingCategory>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Used twice: as the type of the stop identifiers and as the one backend the request may go to.
// The ids filed under it have to reach name_origin and name_destination of the query.
const auto backendId = QStringLiteral("xx_efa_vrr");

Location stop(const QString &id, const QString &name)
{
    Location location;
    location.setType(Location::Stop);
    location.setName(name);
    location.setCountry(QStringLiteral("DE"));
    location.setIdentifier(backendId, id);
    return location;
}

} // namespace

class EfaManagerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The recorded answers give coordinates in a system the parser does not read.
        QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.warning=false"));
    }

    void testJourneyThroughManager()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        const auto answer = Test::readSharedFixture(QStringLiteral("efa/vrr-trip-essen-hbf-koeln-hbf-ice.xml"));
        QVERIFY(!answer.isEmpty());

        ManagerHarness harness;
        harness.server.addRoute(
            HttpRoute::get(QStringLiteral("/vrr/XML_TRIP_REQUEST2"))
                .onHost(QStringLiteral("efa.example.test"))
                .withQuery(QUrlQuery(QStringLiteral("type_origin=stop&name_origin=20009289&"
                                                    "type_destination=stop&name_destination=22000751&"
                                                    "itdDate=20111128&itdTime=2030"))),
            HttpResponse(200, answer, "text/xml"));

        JourneyRequest request(stop(QStringLiteral("20009289"), QStringLiteral("Essen Hbf")),
                               stop(QStringLiteral("22000751"), QStringLiteral("Köln Hbf")));
        // With the zone spelled out, the expected itdTime=2030 does not depend on the zone of the
        // machine that runs the test.
        request.setDepartureTime(QDateTime(QDate(2011, 11, 28), QTime(20, 30), QTimeZone("Europe/Berlin")));
        request.setBackendIds({backendId});
        auto reply = harness.manager.queryJourney(request);
        QVERIFY(waitForFinished(reply));

        QCOMPARE(harness.server.requests().size(), 1);
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
        QCOMPARE(reply->error(), Reply::NoError);
        const auto &journeys = reply->result();
        QCOMPARE(journeys.size(), 4u);
        // Sorted by departure; times in the network's zone.
        const auto &first = journeys.front().sections().at(0);
        QCOMPARE(first.route().line().name(), QStringLiteral("544"));
        QCOMPARE(first.route().line().mode(), Line::Train);
        QCOMPARE(first.from().name(), QStringLiteral("Essen Hauptbahnhof"));
        QCOMPARE(first.to().name(), QStringLiteral("Köln, Dom/Hbf"));
        // QDateTime compares points in time, so a 20:36 read at any other UTC offset than Berlin's
        // would fail here.
        QCOMPARE(first.scheduledDepartureTime(),
                 QDateTime(QDate(2011, 11, 28), QTime(20, 36), QTimeZone("Europe/Berlin")));
        QCOMPARE(first.scheduledArrivalTime(),
                 QDateTime(QDate(2011, 11, 28), QTime(21, 33), QTimeZone("Europe/Berlin")));
        // Starting at 1 keeps i - 1 in range; equal departure times are accepted.
        for (std::size_t i = 1; i < journeys.size(); ++i) {
            QVERIFY(journeys[i - 1].scheduledDepartureTime() <= journeys[i].scheduledDepartureTime());
        }
        QVERIFY(!reply->attributions().empty());
        delete reply;
    }
};

VELMORA_TEST_MAIN(EfaManagerTest)

#include "tst_efamanager.moc"
