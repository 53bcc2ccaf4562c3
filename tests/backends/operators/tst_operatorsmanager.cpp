/*
 * Runs journey and location queries through a Manager against an HTTP server that answers with
 * canned responses. Each test adds its routes, builds a request from place names, picks one
 * backend by id and waits for the reply. The order matters: routes and expected log messages have
 * to be in place before the query starts, and the reply has to finish before its result is read. A
 * ManagerHarness of its own for each test means that the request counts checked at the end refer
 * to that test alone.
 */
#include "managerharness.h"
#include "operatortestutil.h"
#include "testmain.h"

#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <manager.h>

#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Sets neither a type nor an identifier, so a backend that plans by station code has to look the
// place up first.
Location named(const QString &name, const QString &country)
{
    Location location;
    location.setName(name);
    location.setCountry(country);
    return location;
}

// Each call covers one message, and Qt Test fails a test whose announced message never comes. So
// call this once, before the query that loads the station list, and only where that list is
// expected to give the warning.
void ignoreMissingStationWarnings()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Missing station data for")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^To fix this")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Usually, the issue is a name mismatch")));
}

} // namespace

/** Journeys between stations given by name only, through the Manager: it resolves both ends with the
 *  backend's own station search (which first downloads the operator's station list), then plans.
 */
class OperatorsManagerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void srbijavoz()
    {
        ManagerHarness harness;
        const auto host = QStringLiteral("webapi1.srbvoz.rs");
        harness.server.addRoute(HttpRoute::get(QStringLiteral("/ekarta/api/stanica")).onHost(host),
                                HttpResponse::json(fixture(QStringLiteral("srbijavoz/stations.json"))));
        // Pins down just the two station codes; the date and the other items the backend sends do
        // not stop the route from matching. The codes show that both names were resolved: 16052
        // for Beograd Centar, 16319 for Novi Sad.
        harness.server.addRoute(HttpRoute::get(QStringLiteral("/ekarta/api/listavozova/ListaVozova_Web"))
                                    .onHost(host)
                                    .withQuery(QUrlQuery(QStringLiteral("stanicaod=16052&stanicado=16319"))),
                                HttpResponse::json(fixture(QStringLiteral("srbijavoz/trains.json"))));
        ignoreMissingStationWarnings();

        JourneyRequest request(named(QStringLiteral("Beograd Centar"), QStringLiteral("RS")),
                               named(QStringLiteral("Novi Sad"), QStringLiteral("RS")));
        request.setDepartureTime(QDateTime(QDate(2022, 3, 19), QTime(12, 0), QTimeZone("Europe/Belgrade")));
        request.setBackendIds({QStringLiteral("xx_srbijavoz_e2e")});
        // The test owns the reply. Being declared after the harness, it is destroyed first, while
        // the Manager still exists.
        std::unique_ptr<JourneyReply> reply(harness.manager.queryJourney(request));
        QVERIFY(waitForFinished(reply.get()));

        QCOMPARE(reply->error(), Reply::NoError);
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
        // QCOMPARE leaves the test on a mismatch, so front() below is not reached with an empty
        // result.
        QCOMPARE(reply->result().size(), 1u);
        const auto &section = reply->result().front().sections().front();
        QCOMPARE(section.route().line().name(), QStringLiteral("7401"));
        QCOMPARE(section.scheduledArrivalTime(),
                 QDateTime(QDate(2022, 3, 20), QTime(0, 40), QTimeZone("Europe/Belgrade")));
        QVERIFY(attributionNames(reply.get()).contains(QStringLiteral("Srbija Voz")));
        // Two ends are resolved and a journey is planned, yet the list is downloaded once.
        QCOMPARE(requestsFor(harness.server, QStringLiteral("/ekarta/api/stanica")).size(), 1);
    }

    void zpcg()
    {
        ManagerHarness harness;
        // The requests of this service share the path "/", so the query alone has to tell them
        // apart.
        const auto route = [](const QString &query) {
            return HttpRoute::get(QStringLiteral("/")).onHost(QStringLiteral("zpcg.me")).withQuery(QUrlQuery(query));
        };
        harness.server.addRoute(route(QStringLiteral("r=api/stations")),
                                HttpResponse::json(fixture(QStringLiteral("zpcg/stations.json"))));
        harness.server.addRoute(route(QStringLiteral("r=api/search&from=Podgorica&to=Bar&date=2024-05-01")),
                                HttpResponse::json(fixture(QStringLiteral("zpcg/search.json"))));
        // A details request for a timetable other than 101 or 102 would find no route and fail the
        // unmatchedRequests() check below.
        for (const auto id : {"101", "102"}) {
            harness.server.addRoute(route(QLatin1String("r=api/details&timetable=") + QLatin1String(id)),
                                    HttpResponse::json(fixture(QLatin1String("zpcg/timetable-") + QLatin1String(id) +
                                                               QLatin1String(".json"))));
        }
        ignoreMissingStationWarnings();

        JourneyRequest request(named(QStringLiteral("Podgorica"), QStringLiteral("ME")),
                               named(QStringLiteral("Bar"), QStringLiteral("ME")));
        // The day has to agree with date=2024-05-01 in the search route, or the search goes
        // unmatched.
        request.setDepartureTime(QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone("Europe/Podgorica")));
        request.setBackendIds({QStringLiteral("xx_zpcg_e2e")});
        std::unique_ptr<JourneyReply> reply(harness.manager.queryJourney(request));
        QVERIFY(waitForFinished(reply.get()));

        QCOMPARE(reply->error(), Reply::NoError);
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
        QCOMPARE(reply->result().size(), 2u);
        QCOMPARE(reply->result().front().sections().front().route().line().name(), QStringLiteral("6100"));
        QVERIFY(attributionNames(reply.get()).contains(QStringLiteral("ŽPCG")));
        QVERIFY(attributionNames(reply.get()).contains(QStringLiteral("OpenStreetMap®")));
    }

    void ltglink()
    {
        ManagerHarness harness;
        harness.server.addRoute(
            HttpRoute::get(QStringLiteral("/api/turnit/search")).onHost(QStringLiteral("stops.ltglink.invalid")),
            HttpResponse::json(fixture(QStringLiteral("ltglink/stops.json"))));
        harness.server.addRoute(HttpRoute::get(QStringLiteral("/api/v2021/en-gb/journeys/search"))
                                    .onHost(QStringLiteral("bilietas.ltglink.lt"))
                                    .withQuery(QUrlQuery(QStringLiteral("OriginStopId=42&DestinationStopId=3"))),
                                HttpResponse::json(fixture(QStringLiteral("ltglink/search.json"))));
        harness.server.addRoute(HttpRoute::get(QStringLiteral("/api/v2021/en-gb/journeys/J1/route")),
                                HttpResponse::json(fixture(QStringLiteral("ltglink/route-J1.json"))));
        // Takes what the routes above leave over and answers without legs. As no request can go
        // unmatched with it, this test does not check unmatchedRequests() the way srbijavoz() and
        // zpcg() do.
        harness.server.addRoute(HttpRoute::any(), HttpResponse::json("{\"Legs\": []}"));
        // Expected as well as ignored: the test fails if the backend does not log it.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^ltglink: Unknown transportation type")));

        JourneyRequest request(named(QStringLiteral("Vilnius Paneriai"), QStringLiteral("LT")),
                               named(QStringLiteral("Kaunas"), QStringLiteral("LT")));
        request.setDepartureTime(QDateTime(QDate(2024, 5, 1), QTime(9, 0), QTimeZone("Europe/Vilnius")));
        request.setBackendIds({QStringLiteral("xx_ltglink_e2e")});
        std::unique_ptr<JourneyReply> reply(harness.manager.queryJourney(request));
        QVERIFY(waitForFinished(reply.get()));

        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(reply->result().size(), 2u);
        QCOMPARE(reply->result().front().sections().size(), 2u);
        QVERIFY(attributionNames(reply.get()).contains(QStringLiteral("LTG Link")));
        QCOMPARE(requestsFor(harness.server, QStringLiteral("/api/turnit/search")).size(), 1);
    }

    void stationSearch()
    {
        ManagerHarness harness;
        // Leaves the host open; ltglink() is the test that ties this path to its host.
        harness.server.addRoute(HttpRoute::get(QStringLiteral("/api/turnit/search")),
                                HttpResponse::json(fixture(QStringLiteral("ltglink/stops.json"))));
        LocationRequest request(named(QStringLiteral("Vilnius"), QStringLiteral("LT")));
        request.setBackendIds({QStringLiteral("xx_ltglink_e2e")});
        std::unique_ptr<LocationReply> reply(harness.manager.queryLocation(request));
        QVERIFY(waitForFinished(reply.get()));
        QCOMPARE(reply->error(), Reply::NoError);
        // The name is looked up in the same stop list that ltglink() uses, and here two stops
        // match.
        QCOMPARE(reply->result().size(), 2u);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it, as done
// below.
VELMORA_TEST_MAIN(OperatorsManagerTest)

#include "tst_operatorsmanager.moc"
