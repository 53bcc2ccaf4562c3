// Faulty HTTP answers to the mgate and EFA backends, through the Manager: every query ends with exactly one
// finished(), a clear error, and no cache entry that would hide the good answer asked for afterwards.

#include "managerharness.h"
#include "testmain.h"

#include <cache.h>
#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <manager.h>
#include <stopover.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <memory>

using namespace Velmora;
using Test::HttpResponse;
using Test::HttpRoute;

namespace {

enum class Service { Mgate, Efa };
enum class Query { Departures, Locations, Journeys };
enum class Fault {
    ServerErrorPage,
    NotFound,
    EmptyBody,
    HtmlPage,
    CutOffDocument,
    DroppedMidBody,
    ClosedWithoutAnswer,
    NoAnswer,
    RedirectLoop,
    HugeBody,
};

constexpr qsizetype hugeBodySize = 20 * 1024 * 1024;
constexpr int transferTimeoutMs = 300;

QString backendId(Service service)
{
    return service == Service::Mgate ? QStringLiteral("xx_hafasmgate") : QStringLiteral("xx_efa_vrr");
}

QString path(Service service, Query query)
{
    if (service == Service::Mgate) {
        return QStringLiteral("/bin/mgate.exe");
    }
    const char *command = query == Query::Departures ? "XML_DM_REQUEST"
        : query == Query::Locations                  ? "XML_STOPFINDER_REQUEST"
                                                     : "XML_TRIP_REQUEST2";
    return QLatin1String("/vrr/") + QLatin1String(command);
}

HttpRoute route(Service service, Query query)
{
    // Any method: a redirect turns the POST into a GET.
    return HttpRoute({}, path(service, query))
        .onHost(service == Service::Mgate ? QStringLiteral("hafas.example") : QStringLiteral("efa.example.test"));
}

/** @p count copies of @p pattern, each with its number in place of "%1", or none when @p count is 0. */
QByteArray repeated(const QByteArray &pattern, int count)
{
    QByteArray bulk;
    bulk.reserve(qsizetype(count) * (pattern.size() + 6));
    for (int i = 0; i < count; ++i) {
        QByteArray item = pattern;
        bulk += item.replace("%1", QByteArray::number(i));
    }
    return bulk;
}

/** A good answer with one result; with @p huge, grown past 20 MB by content the parser reads through
 *  without making results of it (a result list that big would only measure the merging of results).
 *  Long names keep the number of items, and so the memory the test needs, moderate.
 */
QByteArray answer(Service service, Query query, bool huge)
{
    const QByteArray longName = "Stop %1 " + QByteArray(1000, 'x');
    const auto bulk = [huge](const QByteArray &pattern) -> QByteArray {
        return huge ? repeated(pattern, int(hugeBodySize / (pattern.size() - 2)) + 1) : QByteArray();
    };
    if (service == Service::Mgate) {
        const QByteArray stop("{\"type\":\"S\",\"name\":\"Jannowitzbr\xC3\xBC"
                              "cke\",\"extId\":\"900100004\",\"crd\":{\"x\":13418027,\"y\":52515503}}");
        const QByteArray moreStops = bulk(",{\"type\":\"S\",\"name\":\"" + longName +
                                          "\",\"extId\":\"9%1\",\"crd\":{\"x\":13418027,\"y\":52515503}}");
        if (query == Query::Departures) {
            return "{\"svcResL\":[{\"meth\":\"StationBoard\",\"err\":\"OK\",\"res\":{\"common\":{\"locL\":[" + stop +
                moreStops +
                "],\"prodL\":[{\"name\":\"S3\",\"cls\":1}]},\"type\":\"DEP\",\"jnyL\":[{\"prodX\":0,"
                "\"dirTxt\":\"Erkner\",\"date\":\"20211012\",\"stbStop\":{\"locX\":0,\"dTimeS\":\"174400\"}}]}}]}";
        }
        if (query == Query::Journeys) {
            return "{\"svcResL\":[{\"meth\":\"TripSearch\",\"err\":\"OK\",\"res\":{\"common\":{\"locL\":[" + stop +
                "," + stop + moreStops +
                "],\"prodL\":[{\"name\":\"ICE 1\",\"cls\":32}]},\"outConL\":[{\"date\":\"20111128\","
                "\"secL\":[{\"type\":\"JNY\",\"dep\":{\"locX\":0,\"dTimeS\":\"203600\"},\"arr\":{\"locX\":1,"
                "\"aTimeS\":\"213300\"},\"jny\":{\"prodX\":0,\"dirTxt\":\"K\"}}]}]}}]}";
        }
        return "{\"svcResL\":[{\"meth\":\"LocMatch\",\"err\":\"OK\",\"res\":{\"common\":{\"locL\":[" + stop +
            moreStops + "]},\"match\":{\"locL\":[" + stop + "]}}}]}";
    }

    const QByteArray head("<?xml version=\"1.0\" encoding=\"UTF-8\"?><itdRequest sessionID=\"S1\">");
    if (query == Query::Departures) {
        return head + "<itdDepartureMonitorRequest requestID=\"1\"><itdOdv><itdOdvAssignedStops>" +
            bulk("<itdOdvAssignedStop stopID=\"%1\" x=\"7.01\" y=\"51.45\" nameWithPlace=\"" + longName +
                 "\">Stop</itdOdvAssignedStop>") +
            "</itdOdvAssignedStops></itdOdv><itdDepartureList><itdDeparture stopID=\"20009289\" "
            "platformName=\"3\" stopName=\"Essen Hbf\"><itdDateTime><itdDate year=\"2011\" month=\"11\" "
            "day=\"28\"/><itdTime hour=\"20\" minute=\"36\"/></itdDateTime><itdServingLine number=\"107\" "
            "motType=\"4\" direction=\"Gelsenkirchen\"/></itdDeparture></itdDepartureList>"
            "</itdDepartureMonitorRequest></itdRequest>";
    }
    if (query == Query::Locations) {
        return head + "<itdStopFinderRequest requestID=\"1\"><itdOdv usage=\"sf\"><itdOdvName state=\"list\">" +
            bulk("<odvNameElem anyType=\"street\" x=\"7\" y=\"51\">Street %1</odvNameElem>") +
            "<odvNameElem stopID=\"20009289\" anyType=\"stop\" x=\"7.01\" y=\"51.45\" "
            "mapName=\"WGS84[DD.ddddd]\">Essen Hbf</odvNameElem></itdOdvName></itdOdv></itdStopFinderRequest>"
            "</itdRequest>";
    }
    const auto point = [](const char *usage, const char *id, const char *minute) -> QByteArray {
        return QByteArray("<itdPoint usage=\"") + usage + "\" stopID=\"" + id +
            "\" name=\"Stop\"><itdDateTimeTarget><itdDate year=\"2011\" month=\"11\" day=\"28\"/>"
            "<itdTime hour=\"20\" minute=\"" +
            minute + "\"/></itdDateTimeTarget></itdPoint>";
    };
    // A long path: one point per bulk item.
    return head +
        "<itdTripRequest requestID=\"1\"><itdItinerary><itdRouteList><itdRoute><itdPartialRouteList>"
        "<itdPartialRoute type=\"PT\">" +
        point("departure", "20009289", "36") + point("arrival", "22000751", "59") +
        "<itdMeansOfTransport type=\"0\" motType=\"0\" shortname=\"ICE\" productName=\"ICE\" destination=\"K\"/>"
        "<itdPathCoordinates><itdCoordinateString>7.01,51.45" +
        bulk(" 7.0%1,51.0") +
        " 6.95,50.94</itdCoordinateString></itdPathCoordinates></itdPartialRoute></itdPartialRouteList>"
        "</itdRoute></itdRouteList></itdItinerary></itdTripRequest></itdRequest>";
}

QList<HttpResponse> faultyResponses(Fault fault, Service service, Query query)
{
    const auto good = answer(service, query, false);
    const QByteArray type = service == Service::Mgate ? "application/json" : "text/xml";
    switch (fault) {
    case Fault::ServerErrorPage:
        return {HttpResponse(500, "<html><body><h1>Internal Server Error</h1></body></html>", "text/html")};
    case Fault::NotFound:
        return {HttpResponse(404, "Not Found", "text/plain")};
    case Fault::EmptyBody:
        return {HttpResponse(200, {}, type)};
    case Fault::HtmlPage:
        // What a captive portal answers in place of the service.
        return {HttpResponse(200, "<html><head><title>Login</title></head><body><p>Please log in</p></body></html>",
                             "text/html")};
    case Fault::CutOffDocument:
        return {HttpResponse(200, good.left(good.size() / 2), type)};
    case Fault::DroppedMidBody:
        return {HttpResponse(200, good, type).truncated()};
    case Fault::ClosedWithoutAnswer:
        return {HttpResponse::droppedConnection()};
    case Fault::NoAnswer:
        return {HttpResponse(200, good, type).withDelay(transferTimeoutMs * 20)};
    case Fault::RedirectLoop:
        return {HttpResponse::redirect(QUrl(path(service, query)))};
    case Fault::HugeBody:
        return {HttpResponse(200, answer(service, query, true), type)};
    }
    return {};
}

Location stop(Service service, const char *id)
{
    Location location;
    location.setType(Location::Stop);
    location.setName(QStringLiteral("Essen Hbf"));
    location.setIdentifier(service == Service::Mgate ? QStringLiteral("de_test") : backendId(service),
                           QString::fromLatin1(id));
    return location;
}

/** The outcome of one query, and the state of the cache entry it might have written. */
struct Outcome
{
    int finishedCount = 0;
    Reply::Error error = Reply::NoError;
    QString errorString;
    std::size_t results = 0;
    CacheHitType cached = CacheHitType::Miss;
};

template<typename ReplyT>
Outcome waitFor(ReplyT *reply, const std::function<CacheHitType()> &lookup)
{
    std::unique_ptr<ReplyT> owner(reply);
    QSignalSpy finished(reply, &Reply::finished);
    Outcome outcome;
    if (!finished.wait(30000)) {
        return outcome;
    }
    // A second finished() would come through the event loop too.
    QTest::qWait(50);
    outcome.finishedCount = finished.size();
    outcome.error = reply->error();
    outcome.errorString = reply->errorString();
    outcome.results = reply->result().size();
    outcome.cached = lookup();
    return outcome;
}

Outcome runQuery(Test::ManagerHarness &harness, Service service, Query query)
{
    const auto id = backendId(service);
    switch (query) {
    case Query::Departures: {
        StopoverRequest request(stop(service, service == Service::Mgate ? "900100004" : "20009289"));
        request.setDateTime(QDateTime(QDate(2011, 11, 28), QTime(20, 30), QTimeZone("Europe/Berlin")));
        request.setBackendIds({id});
        return waitFor(harness.manager.queryStopover(request),
                       [&]() { return Cache::lookupDeparture(id, request.cacheKey()).type; });
    }
    case Query::Locations: {
        Location searched;
        searched.setName(QStringLiteral("Essen Hbf"));
        LocationRequest request(searched);
        request.setBackendIds({id});
        return waitFor(harness.manager.queryLocation(request),
                       [&]() { return Cache::lookupLocation(id, request.cacheKey()).type; });
    }
    case Query::Journeys: {
        JourneyRequest request(stop(service, "20009289"), stop(service, "22000751"));
        request.setDepartureTime(QDateTime(QDate(2011, 11, 28), QTime(20, 30), QTimeZone("Europe/Berlin")));
        request.setBackendIds({id});
        return waitFor(harness.manager.queryJourney(request),
                       [&]() { return Cache::lookupJourney(id, request.cacheKey()).type; });
    }
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Service)
Q_DECLARE_METATYPE(Query)
Q_DECLARE_METATYPE(Fault)

class BackendHttpFaultsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Unreadable answers are logged as warnings; that is expected here.
        QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.warning=false\ndefault.debug=false"));
    }

    void init()
    {
        // Each case starts without the entries the good answers of earlier cases left.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
             QLatin1String("/org.zanthe.velmora"))
            .removeRecursively();
    }

    void testFault_data()
    {
        QTest::addColumn<Service>("service");
        QTest::addColumn<Query>("query");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Reply::Error>("expectedError");

        const struct
        {
            Service service;
            const char *name;
        } services[] = {{Service::Mgate, "mgate"}, {Service::Efa, "efa"}};
        const struct
        {
            Fault fault;
            const char *name;
            Reply::Error error;
        } faults[] = {
            {Fault::ServerErrorPage, "500 with an HTML page", Reply::NetworkError},
            {Fault::NotFound, "404", Reply::NetworkError},
            {Fault::EmptyBody, "empty 200", Reply::UnknownError},
            {Fault::HtmlPage, "HTML page with 200", Reply::UnknownError},
            {Fault::CutOffDocument, "document cut off", Reply::UnknownError},
            {Fault::DroppedMidBody, "connection dropped mid-body", Reply::NetworkError},
            {Fault::ClosedWithoutAnswer, "connection closed without answer", Reply::NetworkError},
            {Fault::NoAnswer, "no answer", Reply::NetworkError},
            {Fault::RedirectLoop, "redirect loop", Reply::NetworkError},
            {Fault::HugeBody, "20 MB body", Reply::NoError},
        };
        const char *queryNames[] = {"departures", "locations", "journeys"};
        for (const auto &service : services) {
            for (const auto query : {Query::Departures, Query::Locations, Query::Journeys}) {
                for (const auto &fault : faults) {
                    QTest::addRow("%s %s, %s", service.name, queryNames[int(query)], fault.name)
                        << service.service << query << fault.fault << fault.error;
                }
            }
        }
    }

    void testFault()
    {
        QFETCH(Service, service);
        QFETCH(Query, query);
        QFETCH(Fault, fault);
        QFETCH(Reply::Error, expectedError);

        Test::ManagerHarness harness;
        harness.nam.setTransferTimeout(transferTimeoutMs);
        harness.server.addRoute(route(service, query), faultyResponses(fault, service, query));

        const auto outcome = runQuery(harness, service, query);
        QCOMPARE(outcome.finishedCount, 1);
        QCOMPARE(outcome.error, expectedError);
        if (expectedError == Reply::NoError) {
            QCOMPARE(outcome.results, std::size_t(1));
        } else {
            QVERIFY2(!outcome.errorString.isEmpty(), "no error message");
            QCOMPARE(outcome.results, std::size_t(0));
            QCOMPARE(outcome.cached, CacheHitType::Miss);
        }

        // The service recovers: its good answer gets through.
        harness.server.clearRoutes();
        harness.server.clearRequests();
        harness.server.addRoute(route(service, query), HttpResponse(200, answer(service, query, false)));
        const auto next = runQuery(harness, service, query);
        QCOMPARE(next.finishedCount, 1);
        QCOMPARE(next.error, Reply::NoError);
        QCOMPARE(next.results, std::size_t(1));
        if (expectedError != Reply::NoError) {
            QCOMPARE(harness.server.requests().size(), 1);
        }
    }
};

VELMORA_TEST_MAIN(BackendHttpFaultsTest)

#include "tst_backendhttpfaults.moc"
