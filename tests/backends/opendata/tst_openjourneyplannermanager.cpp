#include "managerharness.h"
#include "testmain.h"

#include <backend.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <manager.h>
#include <stationcodecheck.h>

#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// As in the test network configurations xx_ojp_e2e.json and xx_trias_e2e.json.
const QString ojpBackend = QStringLiteral("xx_ojp_e2e");
const QString triasBackend = QStringLiteral("xx_trias_e2e");
const QByteArray authorization = "Bearer 5d41402abc4b2a76b9719d911017c592";

Location uicStop(const QString &name, const QString &uic)
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(name);
    loc.setIdentifier(StationCodeCheck::uicIdentifierType(), uic);
    return loc;
}

/** The text of the first element named @p name in @p document. */
QString elementText(const QByteArray &document, const QString &name)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == name) {
            return reader.readElementText();
        }
    }
    return {};
}

const Backend *findBackend(const Manager &manager, const QString &id)
{
    const auto &backends = manager.backends();
    const auto it =
        std::find_if(backends.begin(), backends.end(), [&id](const Backend &b) { return b.identifier() == id; });
    return it == backends.end() ? nullptr : &*it;
}

} // namespace

class OpenJourneyPlannerManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void configured()
    {
        ManagerHarness harness;
        const auto ojp = findBackend(harness.manager, ojpBackend);
        QVERIFY(ojp);
        QCOMPARE(ojp->name(), QStringLiteral("OJP test service"));
        QVERIFY(ojp->isSecure());
        const auto trias = findBackend(harness.manager, triasBackend);
        QVERIFY(trias);
        QVERIFY(!trias->isSecure());
    }

    void journeyQuery()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        ManagerHarness harness;
        harness.server.addRoute(
            HttpRoute::post(QStringLiteral("/ojp/v1")).onHost(QStringLiteral("ojp.test")),
            HttpResponse(200, Test::readSharedFixture(QStringLiteral("ojp/sbbtest-tr-kreuzplatz-stadelhofen.xml")),
                         "application/xml"));

        JourneyRequest request(uicStop(QStringLiteral("Zürich Kreuzplatz"), QStringLiteral("8530813")),
                               uicStop(QStringLiteral("Zürich Stadelhofen"), QStringLiteral("8503059")));
        request.setDepartureTime(QDateTime(QDate(2020, 1, 13), QTime(10, 58), QTimeZone("Europe/Zurich")));
        request.setBackendIds({ojpBackend});
        auto reply = harness.manager.queryJourney(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::NoError);

        // Sorted by departure: tram 8, the walk, tram 11, the Forchbahn.
        const auto &journeys = reply->result();
        QCOMPARE(journeys.size(), 4u);
        QStringList lines;
        for (const auto &journey : journeys) {
            QCOMPARE(journey.sections().size(), 1u);
            lines.push_back(journey.sections().front().route().line().name());
        }
        QCOMPARE(lines, (QStringList {QStringLiteral("8"), QString(), QStringLiteral("11"), QStringLiteral("186")}));
        const auto &tram = journeys.front().sections().front();
        QCOMPARE(tram.mode(), JourneySection::PublicTransport);
        QCOMPARE(tram.from().name(), QStringLiteral("Zürich Kreuzplatz"));
        QCOMPARE(tram.from().identifier(QStringLiteral("uic")), QStringLiteral("8530813"));
        QCOMPARE(tram.scheduledDepartureTime(),
                 QDateTime(QDate(2020, 1, 13), QTime(10, 59), QTimeZone("Europe/Zurich")));
        QCOMPARE(tram.scheduledDepartureTime().timeZone(), QTimeZone("Europe/Zurich"));
        QCOMPARE(journeys[1].sections().front().mode(), JourneySection::Walking);
        QVERIFY(std::any_of(reply->attributions().begin(), reply->attributions().end(),
                            [](const Attribution &a) { return a.name() == QLatin1String("OJP test data"); }));

        const auto requests = harness.server.requests();
        QCOMPARE(requests.size(), 1);
        const auto &posted = requests.front();
        QCOMPARE(posted.originalUrl, QUrl(QStringLiteral("https://ojp.test/ojp/v1")));
        QCOMPARE(posted.header("Authorization"), authorization);
        QCOMPARE(posted.header("Content-Type"), QByteArrayLiteral("application/xml"));
        QCOMPARE(elementText(posted.body, QStringLiteral("StopPlaceRef")), QStringLiteral("8530813"));
        QCOMPARE(elementText(posted.body, QStringLiteral("DepArrTime")), QStringLiteral("2020-01-13T09:58:00Z"));
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
    }

    void triasLocationQuery()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        ManagerHarness harness;
        // The TRIAS service is spoken to over plain HTTP.
        harness.manager.setAllowInsecureBackends(true);
        harness.server.addRoute(
            HttpRoute::post(QStringLiteral("/trias")).onHost(QStringLiteral("trias.test")),
            HttpResponse(200, Test::readSharedFixture(QStringLiteral("trias/ch-lir-zuerich.xml")), "text/xml"));

        Location place;
        place.setName(QStringLiteral("Zürich"));
        LocationRequest request(place);
        request.setBackendIds({triasBackend});
        auto reply = harness.manager.queryLocation(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::NoError);
        const auto &locations = reply->result();
        QCOMPARE(locations.size(), 6u);
        const auto hb = std::find_if(locations.begin(), locations.end(),
                                     [](const Location &l) { return l.name() == QStringLiteral("Zürich HB"); });
        QVERIFY(hb != locations.end());
        QCOMPARE(hb->identifier(triasBackend), QStringLiteral("8503000"));
        QCOMPARE(hb->latitude(), 47.37818f);
        QCOMPARE(hb->longitude(), 8.54021f);

        const auto requests = harness.server.requests();
        QCOMPARE(requests.size(), 1);
        const auto &posted = requests.front();
        QCOMPARE(posted.originalUrl, QUrl(QStringLiteral("http://trias.test:8080/trias")));
        QCOMPARE(posted.header("Content-Type"), QByteArrayLiteral("text/xml"));
        QVERIFY(!posted.hasHeader("Authorization"));
        QCOMPARE(elementText(posted.body, QStringLiteral("RequestorRef")), QStringLiteral("XX_TEST_REF"));
        QCOMPARE(elementText(posted.body, QStringLiteral("LocationName")), QStringLiteral("Zürich"));
    }
};

VELMORA_TEST_MAIN(OpenJourneyPlannerManagerTest)

#include "tst_openjourneyplannermanager.moc"
