/*
 * Runs the mgate backend against a local HTTP server and checks both directions: the exact bytes
 * of the requests, and what becomes of the answers in results, errors, paging contexts and cache
 * entries. A typical test sets the answer, builds a backend from the base options plus its own
 * changes, starts a query with a reply object and waits for it to finish; only then are the
 * recorded request and the cache worth reading. Server, network access manager and the cache on
 * disk are shared between tests, so routes, recorded requests and cache are cleared before each
 * one.
 */
#include "hafastestutil.h"
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <cache.h>
#include <hafasmgatebackend.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <pagingcontext.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Velmora;
using Test::HttpResponse;
using Test::HttpRoute;

namespace {

// Has to be the same in makeBackend() and in the cache lookups, since cache entries are found by
// backend identifier and request key.
constexpr const char backendId[] = "test_mgate";

using HafasTest::TestReply;
using TestLocationReply = TestReply<LocationReply>;
using TestStopoverReply = TestReply<StopoverReply>;
using TestJourneyReply = TestReply<JourneyReply>;

// Stops the whole run on malformed JSON. An empty object would otherwise slip through, and the
// backend would be tested with other options than the test shows.
QJsonObject jsonObject(const char *json)
{
    const auto doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) {
        qFatal("test fixture is no JSON object: %s", json);
    }
    return doc.object();
}

// The expected bodies depend on these values: the client data and versions appear in envelope(),
// the bitmasks add up to the product filters (1 + 2 = 3 for long-distance trains) and the two
// connection groups decide on the group filter. A change here has to be followed there.
QJsonObject baseOptions()
{
    // moc misreads "//" and "#" inside raw strings, so those values are added apart
    auto options = jsonObject(R"({
        "auth": {"type": "AID", "aid": "secretAid"},
        "client": {"id": "TEST", "type": "WEB", "name": "webapp", "l": "vs_test", "v": 10000},
        "ext": "TEST.1",
        "ver": "1.34",
        "locationIdentifierType": "test",
        "standardLocationIdentifierType": "ibnr",
        "standardLocationIdentifierCountries": [80],
        "products": [
            {"id": "long", "bitmasks": [1, 2], "mode": "LongDistanceTrain"},
            {"id": "regional", "bitmasks": [4], "mode": "LocalTrain"},
            {"id": "bus", "bitmasks": [8], "mode": "Bus"}
        ],
        "conGroups": [
            {"access": {"mode": "Bike"}, "egress": {"mode": "Bike"}, "conGroup": "BIKE"},
            {"access": {"mode": "Car", "qualifier": "Park"}, "egress": {"mode": "Walk"}, "conGroup": "PARK"}
        ]
    })");
    options.insert(QLatin1String("endpoint"), QStringLiteral("https://hafas.example/bin/mgate.exe"));
    return options;
}

/** A backend configured as the loader does it, with @p changes applied to the base options. */
std::unique_ptr<HafasMgateBackend> makeBackend(const QJsonObject &changes = {}, bool withTimeZone = true)
{
    auto options = baseOptions();
    // Top-level values are replaced as a whole, not merged: a changed "auth" object loses the
    // members of the base one that it does not repeat.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        options.insert(it.key(), it.value());
    }
    auto backend = std::make_unique<HafasMgateBackend>();
    if (!HafasTest::writeOptions(*backend, HafasMgateBackend::staticMetaObject, options)) {
        qFatal("failed to write the options");
    }
    backend->setBackendId(QLatin1String(backendId));
    // With no zone set, request times are not converted to local time: 15:44 UTC goes out as
    // 154400 and not as 174400.
    if (withTimeZone) {
        backend->setTimeZone(QTimeZone("Europe/Berlin"));
    }
    backend->init();
    return backend;
}

/** The request body for one service request, with the envelope of the base options. */
QByteArray envelope(const QByteArray &serviceRequest, const QByteArray &ver = "1.34")
{
    // QJsonObject writes its keys in sorted order, whatever order they were set in, and that is
    // what makes a comparison byte by byte possible. The text here has to keep that order, and so
    // do the service requests passed in. An empty ver is still written, as "ver":"".
    return QByteArray(R"({"auth":{"aid":"secretAid","type":"AID"},)"
                      R"("client":{"id":"TEST","l":"vs_test","name":"webapp","type":"WEB","v":10000},)"
                      R"("ext":"TEST.1","formatted":false,"lang":"en","svcReqL":[)") +
        serviceRequest + QByteArray(R"(],"ver":")") + ver + QByteArray(R"("})");
}

// The location has a name besides its identifier. With a type that the backend is not configured
// for, it therefore acts as a location known by name only.
Location stop(const QString &type, const QString &id)
{
    Location loc;
    loc.setName(QStringLiteral("Stop ") + id);
    loc.setIdentifier(type, id);
    return loc;
}

Location coordinate(float lat, float lon)
{
    Location loc;
    loc.setCoordinate(lat, lon);
    return loc;
}

QByteArray readFixture(const QString &name)
{
    return Test::readSharedFixture(QLatin1String("hafas-mgate/") + name);
}

/** 17:44 in Berlin on 12 October 2021, given in UTC. */
QDateTime boardTime()
{
    return QDateTime(QDate(2021, 10, 12), QTime(15, 44), Qt::UTC);
}

QDateTime berlin(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin"));
}

std::vector<Line::Mode> lineModeList(const QVariantList &modes)
{
    std::vector<Line::Mode> list;
    for (const auto &mode : modes) {
        list.push_back(static_cast<Line::Mode>(mode.toInt()));
    }
    return list;
}

QVariant requestContext(const QDateTime &dt, int duration)
{
    return QVariant::fromValue(HafasMgateRequestContext {dt, duration});
}

} // namespace

class HafasMgateBackendTest : public QObject
{
    Q_OBJECT
private:
    // Has to stay above m_nam, which is given its address: members are destroyed in reverse order,
    // so the server outlives the manager.
    Test::HttpServer m_server;
    Test::RedirectingNetworkAccessManager m_nam {&m_server};

    /** Every request gets @p response. */
    void answer(const HttpResponse &response)
    {
        // Earlier routes have to go, because tests that call this twice expect the second answer
        // for their next request.
        m_server.clearRoutes();
        m_server.addRoute(HttpRoute::post(QStringLiteral("/bin/mgate.exe")), response);
    }
    QByteArray lastBody() const
    {
        return m_server.requests().isEmpty() ? QByteArray() : m_server.requests().last().body;
    }

    // The three cache helpers look up the entry with the key of the reply's own request and return
    // only whether it is a miss, a negative or a positive hit. They have to run after the reply
    // has finished, since the outcome that decides on the entry is not known earlier.
    static CacheHitType departureCache(const StopoverReply &reply)
    {
        return Cache::lookupDeparture(QLatin1String(backendId), reply.request().cacheKey()).type;
    }
    static CacheHitType locationCache(const LocationReply &reply)
    {
        return Cache::lookupLocation(QLatin1String(backendId), reply.request().cacheKey()).type;
    }
    static CacheHitType journeyCache(const JourneyReply &reply)
    {
        return Cache::lookupJourney(QLatin1String(backendId), reply.request().cacheKey()).type;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        // Requests for this host are answered by m_server, while originalUrl keeps the address the
        // backend asked for.
        m_nam.allowHost(QStringLiteral("hafas.example"));
    }

    // Runs before each test function and each data row. Leftovers would spoil the next row: a
    // recorded request would break the counts and constFirst(), and a cached entry would turn an
    // expected miss into a hit. The generic cache directory is removed as a whole.
    void init()
    {
        m_server.clearRoutes();
        m_server.clearRequests();
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).removeRecursively();
    }

    void metaObject()
    {
        const auto mo = &HafasMgateBackend::staticMetaObject;
        QCOMPARE(mo->className(), "Velmora::HafasMgateBackend");
        QCOMPARE(mo->superClass(), &HafasBackend::staticMetaObject);
        QCOMPARE(HafasTest::ownOptions(*mo),
                 QStringList({QStringLiteral("auth: QJsonObject"), QStringLiteral("client: QJsonObject"),
                              QStringLiteral("ext: QString"), QStringLiteral("ver: QString"),
                              QStringLiteral("rtMode: QString"), QStringLiteral("micMacSalt: QString"),
                              QStringLiteral("checksumSalt: QString"), QStringLiteral("conGroups: QJsonArray"),
                              QStringLiteral("productNameMappings: QJsonArray")}));
        // the base options are written through this meta-object too
        QVERIFY(mo->indexOfProperty("endpoint") >= 0);
        // pkcs12 is neither among the options of this class listed above nor among those that
        // HafasBackend adds, so it is inherited from further up the hierarchy.
        QVERIFY(mo->indexOfProperty("pkcs12") >= 0);

        const auto backend = makeBackend(jsonObject(R"({"micMacSalt": "00ff", "rtMode": "HYBRID"})"));
        QCOMPARE(backend->auth().value(QLatin1String("aid")).toString(), QStringLiteral("secretAid"));
        QCOMPARE(backend->client().value(QLatin1String("v")).toInt(), 10000);
        QCOMPARE(backend->ext(), QStringLiteral("TEST.1"));
        QCOMPARE(backend->ver(), QStringLiteral("1.34"));
        QCOMPARE(backend->rtMode(), QStringLiteral("HYBRID"));
        // secrets do not read back
        QVERIFY(mo->property(mo->indexOfProperty("micMacSalt")).readOnGadget(backend.get()).toString().isEmpty());

        // Paging stores this struct in a QVariant and gets it back by its type, which needs a
        // valid meta type.
        QVERIFY(QMetaType::fromName("Velmora::HafasMgateRequestContext").isValid());
        // value<HafasMgateRequestContext>() gives such a default struct when the QVariant holds
        // something else, so it has to be recognisable as empty.
        QCOMPARE(HafasMgateRequestContext().duration, 0);
        QVERIFY(!HafasMgateRequestContext().dateTime.isValid());
    }

    void capabilities_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("capabilities");
        // 0x37 and 0x36 differ in the lowest bit alone, which is set when the endpoint starts with
        // https. The comparison is case-sensitive: the HTTPS row gets the same value as the http
        // one.
        QTest::newRow("https") << QStringLiteral("https://hafas.example/bin/mgate.exe") << 0x37;
        QTest::newRow("http") << QStringLiteral("http://hafas.example/bin/mgate.exe") << 0x36;
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://hafas.example/bin/mgate.exe") << 0x36;
    }
    void capabilities()
    {
        QFETCH(QString, endpoint);
        QFETCH(int, capabilities);
        QCOMPARE(makeBackend({{QStringLiteral("endpoint"), endpoint}})->capabilities(), capabilities);
    }

    void needsLocationQuery_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<bool>("needed");
        // A name alone cannot be used in a departure or journey request; it has to be resolved to
        // an identifier or coordinate first.
        Location named;
        named.setName(QStringLiteral("Berlin Hbf"));
        QTest::newRow("name only") << named << true;
        QTest::newRow("coordinate") << coordinate(52.5f, 13.4f) << false;
        QTest::newRow("own identifier") << stop(QStringLiteral("test"), QStringLiteral("900100004")) << false;
        QTest::newRow("standard identifier") << stop(QStringLiteral("ibnr"), QStringLiteral("8011160")) << false;
        // Neither of the two configured types is uic, so the identifier is of no use and only the
        // name is left.
        QTest::newRow("other identifier") << stop(QStringLiteral("uic"), QStringLiteral("8011160")) << true;
    }
    void needsLocationQuery()
    {
        QFETCH(Location, location);
        QFETCH(bool, needed);
        const auto backend = makeBackend();
        QCOMPARE(backend->needsLocationQuery(location, AbstractBackend::StopoverLookup), needed);
        QCOMPARE(backend->needsLocationQuery(location, AbstractBackend::JourneyLookup), needed);
    }

    void locationToJson_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<QByteArray>("json");
        auto both = stop(QStringLiteral("test"), QStringLiteral("900100004"));
        both.setCoordinate(52.5f, 13.4f);
        QTest::newRow("identifier wins") << both << QByteArray(R"({"extId":"900100004","type":"S"})");
        // An empty own identifier is passed over as if it were absent, and the standard type is
        // tried next.
        auto standard = stop(QStringLiteral("ibnr"), QStringLiteral("8011160"));
        standard.setIdentifier(QStringLiteral("test"), QString());
        QTest::newRow("standard identifier") << standard << QByteArray(R"({"extId":"8011160","type":"S"})");
        // Coordinates go out as integer micro-degrees with the longitude in x and the latitude in
        // y: 13.4 becomes 13400000 and 52.5 becomes 52500000.
        QTest::newRow("coordinate") << coordinate(52.5f, 13.4f)
                                    << QByteArray(R"({"crd":{"x":13400000,"y":52500000},"type":"C"})");
        // The product is formed in float, whose neighbouring values are 16 apart near 151 million,
        // hence 151209312 and not 151209300.
        QTest::newRow("southern hemisphere")
            << coordinate(-33.8688f, 151.2093f) << QByteArray(R"({"crd":{"x":151209312,"y":-33868800},"type":"C"})");
        // 1.9 and -1.9 micro-degrees: truncated toward zero
        QTest::newRow("truncated") << coordinate(0.0000019f, -0.0000019f)
                                   << QByteArray(R"({"crd":{"x":-1,"y":1},"type":"C"})");
        // With neither a configured identifier type nor a coordinate the result is an empty
        // object; nothingToAsk() shows that queries for such a location are refused.
        QTest::newRow("nothing usable") << stop(QStringLiteral("other"), QStringLiteral("1")) << QByteArray("{}");
    }
    void locationToJson()
    {
        QFETCH(Location, location);
        QFETCH(QByteArray, json);
        QCOMPARE(QJsonDocument(makeBackend()->locationToJson(location)).toJson(QJsonDocument::Compact), json);
    }

    void lineModeFilter_data()
    {
        QTest::addColumn<QVariantList>("modes");
        QTest::addColumn<QByteArray>("filters");
        QTest::newRow("all modes") << QVariantList() << QByteArray("[]");
        // A mode that none of the configured products has adds no filter either; the query then
        // covers all products instead of none.
        QTest::newRow("no product carries them") << QVariantList({int(Line::Tramway)}) << QByteArray("[]");
        // The product's bitmasks are combined into one value, 1 | 2 = 3, and written as a decimal
        // string.
        QTest::newRow("several entries") << QVariantList({int(Line::LongDistanceTrain)})
                                         << QByteArray(R"([{"mode":"INC","type":"PROD","value":"3"}])");
        // All modes end up in one filter: 8 for the bus and 3 for long-distance trains give 11,
        // and the ferry, which no product has, adds nothing.
        QTest::newRow("several modes") << QVariantList({int(Line::Bus), int(Line::LongDistanceTrain), int(Line::Ferry)})
                                       << QByteArray(R"([{"mode":"INC","type":"PROD","value":"11"}])");
    }
    void lineModeFilter()
    {
        QFETCH(QVariantList, modes);
        QFETCH(QByteArray, filters);
        QJsonArray array;
        // The filter is appended to the array that is passed in, so that a journey request can put
        // it after its connection group filter.
        makeBackend()->addLineModeJourneyFilter(lineModeList(modes), array);
        QCOMPARE(QJsonDocument(array).toJson(QJsonDocument::Compact), filters);
    }

    void locationRequests_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Location>("location");
        QTest::addColumn<int>("maximumResults");
        QTest::addColumn<int>("maximumDistance");
        QTest::addColumn<QByteArray>("serviceRequest");

        Location named;
        named.setName(QStringLiteral("Berlin Hbf"));
        QTest::newRow("by name") << QString() << named << 10 << 1000
                                 << QByteArray(R"({"meth":"LocMatch","req":{"input":{"field":"S",)"
                                               R"("loc":{"name":"Berlin Hbf","type":"S"},"maxLoc":10}}})");
        // A limit of 0 is raised to 1, so the request still asks for a result.
        QTest::newRow("at least one result") << QString() << named << 0 << 1000
                                             << QByteArray(R"({"meth":"LocMatch","req":{"input":{"field":"S",)"
                                                           R"("loc":{"name":"Berlin Hbf","type":"S"},"maxLoc":1}}})");
        // Without a name the search text is put together from locality and street address, with a
        // space between them.
        Location address;
        address.setLocality(QStringLiteral("Berlin"));
        address.setStreetAddress(QStringLiteral("Invalidenstraße 10"));
        QTest::newRow("by address") << QString() << address << 5 << 1000
                                    << QByteArray(R"({"meth":"LocMatch","req":{"input":{"field":"S","loc":)"
                                                  R"({"name":"Berlin Invalidenstraße 10","type":"S"},"maxLoc":5}}})");
        // A coordinate changes the method from LocMatch to LocGeoPos, and the maximum distance, in
        // metres, is sent as the ring's radius; a search by name leaves the distance out.
        QTest::newRow("by coordinate") << QString() << coordinate(52.5f, 13.4f) << 10 << 500
                                       << QByteArray(R"({"meth":"LocGeoPos","req":{"getPOIs":false,"getStops":true,)"
                                                     R"("maxLoc":10,"ring":{"cCrd":{"x":13400000,"y":52500000},)"
                                                     R"("maxDist":500}}})");
        // The name is ignored once there is a coordinate. Both limits are clamped: -3 results
        // become 1 and a distance of 0 becomes 1.
        auto namedCoordinate = coordinate(52.5f, 13.4f);
        namedCoordinate.setName(QStringLiteral("Berlin Hbf"));
        QTest::newRow("the coordinate wins, at least one metre")
            << QString() << namedCoordinate << -3 << 0
            << QByteArray(R"({"meth":"LocGeoPos","req":{"getPOIs":false,"getStops":true,)"
                          R"("maxLoc":1,"ring":{"cCrd":{"x":13400000,"y":52500000},"maxDist":1}}})");
    }
    void locationRequests()
    {
        QFETCH(Location, location);
        QFETCH(int, maximumResults);
        QFETCH(int, maximumDistance);
        QFETCH(QByteArray, serviceRequest);

        // The same LocMatch answer serves the LocGeoPos rows as well, because this test looks at
        // the request only and not at the reply's result.
        answer(HttpResponse::json(HafasTest::wrapServiceResult("LocMatch", R"({"match": {"locL": []}})")));
        const auto backend = makeBackend();
        LocationRequest request(location);
        request.setMaximumResults(maximumResults);
        request.setMaximumDistance(maximumDistance);
        TestLocationReply reply(request);
        // A true result means that a request is on its way and that the reply finishes later, from
        // the event loop.
        QVERIFY(backend->queryLocation(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());

        QCOMPARE(m_server.requests().size(), 1);
        const auto &sent = m_server.requests().constFirst();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.originalUrl, QUrl(QStringLiteral("https://hafas.example/bin/mgate.exe")));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!sent.hasHeader("User-Agent") || !sent.header("User-Agent").startsWith("org.zanthe.velmora"));
        QCOMPARE(sent.body, envelope(serviceRequest));
    }

    void stopoverRequests_data()
    {
        QTest::addColumn<Location>("stop");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("ver");
        QTest::addColumn<QVariantList>("lineModes");
        QTest::addColumn<QVariant>("context");
        QTest::addColumn<bool>("timeZone");
        QTest::addColumn<QByteArray>("serviceRequest");

        const auto id = stop(QStringLiteral("test"), QStringLiteral("900100004"));
        const auto dep = int(StopoverRequest::QueryDeparture);
        const auto v134 = QStringLiteral("1.34");
        const QByteArray stbLoc(R"("stbLoc":{"extId":"900100004","type":"S"})");
        // boardTime() is 15:44 UTC, and Berlin is two hours ahead on that day, still in summer
        // time, so 17:44 is sent. A maxJny of 12 is what goes out when the test sets no limit.
        QTest::newRow("departures") << id << dep << v134 << QVariantList() << QVariant() << true
                                    << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211012","maxJny":12,)") +
                stbLoc + R"(,"time":"174400","type":"DEP"}})";
        QTest::newRow("arrivals") << id << int(StopoverRequest::QueryArrival) << v134 << QVariantList() << QVariant()
                                  << true
                                  << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211012","maxJny":12,)") +
                stbLoc + R"(,"time":"174400","type":"ARR"}})";
        QTest::newRow("without time zone")
            << id << dep << v134 << QVariantList() << QVariant() << false
            << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211012","maxJny":12,)") + stbLoc +
                R"(,"time":"154400","type":"DEP"}})";
        QTest::newRow("by coordinate")
            << coordinate(52.5f, 13.4f) << dep << v134 << QVariantList() << QVariant() << true
            << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211012","maxJny":12,)"
                          R"("stbLoc":{"crd":{"x":13400000,"y":52500000},"type":"C"},"time":"174400","type":"DEP"}})");
        QTest::newRow("line modes") << id << dep << v134 << QVariantList({int(Line::Bus), int(Line::LocalTrain)})
                                    << QVariant() << true
                                    << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211012",)"
                                                  R"("jnyFltrL":[{"mode":"INC","type":"PROD","value":"12"}],)"
                                                  R"("maxJny":12,)") +
                stbLoc + R"(,"time":"174400","type":"DEP"}})";
        // stbFltrEquiv is sent for 1.18 but no longer for 1.21, and an empty version is treated
        // like the old one. These rows pin down both sides of that switch.
        QTest::newRow("version 1.18")
            << id << dep << QStringLiteral("1.18") << QVariantList() << QVariant() << true
            << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211012","maxJny":12,"stbFltrEquiv":true,)") +
                stbLoc + R"(,"time":"174400","type":"DEP"}})";
        QTest::newRow("version 1.21") << id << dep << QStringLiteral("1.21") << QVariantList() << QVariant() << true
                                      << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211012","maxJny":12,)") +
                stbLoc + R"(,"time":"174400","type":"DEP"}})";
        QTest::newRow("no version")
            << id << dep << QString() << QVariantList() << QVariant() << true
            << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211012","maxJny":12,"stbFltrEquiv":true,)") +
                stbLoc + R"(,"time":"174400","type":"DEP"}})";
        // The context takes the place of the request's own time: 16:44 is sent instead of 17:44.
        // Its duration of 60 goes out as dur, a string, and the result limit maxJny is then left
        // out.
        QTest::newRow("previous page") << id << dep << v134 << QVariantList()
                                       << requestContext(berlin(2021, 10, 12, 16, 44), 60) << true
                                       << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211012","dur":"60",)") +
                stbLoc + R"(,"time":"164400","type":"DEP"}})";
        // With a duration of 0 only the start time is taken from the context, here on the day
        // before, and the limit stays in force.
        QTest::newRow("context without duration")
            << id << dep << v134 << QVariantList() << requestContext(berlin(2021, 10, 11, 23, 30), 0) << true
            << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211011","maxJny":12,)") + stbLoc +
                R"(,"time":"233000","type":"DEP"}})";
        // A context that holds no HafasMgateRequestContext is ignored, and the request's own date
        // and time are used.
        QTest::newRow("context of another kind")
            << id << dep << v134 << QVariantList() << QVariant(QStringLiteral("20211011")) << true
            << QByteArray(R"({"meth":"StationBoard","req":{"date":"20211012","maxJny":12,)") + stbLoc +
                R"(,"time":"174400","type":"DEP"}})";
    }
    void stopoverRequests()
    {
        QFETCH(Location, stop);
        QFETCH(int, mode);
        QFETCH(QString, ver);
        QFETCH(QVariantList, lineModes);
        QFETCH(QVariant, context);
        QFETCH(bool, timeZone);
        QFETCH(QByteArray, serviceRequest);

        answer(HttpResponse::json(HafasTest::wrapServiceResult("StationBoard", "{}")));
        const auto backend = makeBackend({{QStringLiteral("ver"), ver}}, timeZone);
        StopoverRequest request(stop);
        request.setMode(static_cast<StopoverRequest::Mode>(mode));
        request.setDateTime(boardTime());
        request.setLineModesVariant(lineModes);
        // Contexts are set for a particular backend, so the one handed over here has to be the one
        // that runs the query below.
        if (context.isValid()) {
            PagingContext ctx;
            ctx.kind = PagingContext::Previous;
            ctx.backendData = context;
            request.setPagingContext(backend.get(), ctx);
        }
        TestStopoverReply reply(request);
        QVERIFY(backend->queryStopover(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(lastBody(), envelope(serviceRequest, ver.toUtf8()));
    }

    void journeyRequests_data()
    {
        QTest::addColumn<QVariantList>("accessModes");
        QTest::addColumn<QVariantList>("lineModes");
        QTest::addColumn<int>("dateTimeMode");
        QTest::addColumn<bool>("pathsAndNoStops");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("rtMode");
        QTest::addColumn<QByteArray>("serviceRequest");

        const QVariantList walk {
            QVariant::fromValue(IndividualTransport(IndividualTransport::Walk, IndividualTransport::None))};
        // The part shared by most rows, up to getIST. The start is given with the backend's own
        // identifier type and the destination with the standard one, and both end up as extId.
        const QByteArray head(
            R"({"cfg":{"polyEnc":"GPA"},"meth":"TripSearch","req":{)"
            R"("arrLocL":[{"extId":"8000105","type":"S"}],"depLocL":[{"extId":"8011160","type":"S"}],)"
            R"("extChgTime":-1,"getEco":false,"getIST":false,)");
        const auto dep = int(JourneyRequest::Departure);
        // 8:00 UTC is 9:00 in Berlin on 15 March, still winter time. outFrwd is true when the time
        // is that of departure, and numF is 12 when no limit is set.
        QTest::newRow("departure") << walk << QVariantList() << dep << false << QString() << QString()
                                   << head +
                R"("getPasslist":true,"getPolyline":false,"getSimpleTrainComposition":true,)"
                R"("getTrainComposition":true,"numF":12,"outDate":"20240315","outFrwd":true,)"
                R"("outTime":"090000"}})";
        // outFrwd turns false because the time is the one to arrive by, the two options swap
        // getPasslist and getPolyline, and the limit of 5 goes out as numF.
        QTest::newRow("arrival, paths, no stops")
            << walk << QVariantList() << int(JourneyRequest::Arrival) << true << QString() << QString()
            << head +
                R"("getPasslist":false,"getPolyline":true,"getSimpleTrainComposition":true,)"
                R"("getTrainComposition":true,"numF":5,"outDate":"20240315","outFrwd":false,"outTime":"090000"}})";
        // head cannot be used here: the real-time mode goes into cfg, and ctxScr sorts between
        // arrLocL and depLocL. Date and time are still sent along with the scroll context.
        QTest::newRow("scroll context and real-time mode")
            << walk << QVariantList() << dep << false << QStringLiteral("3|OF|MT#14#1") << QStringLiteral("HYBRID")
            << QByteArray(R"({"cfg":{"polyEnc":"GPA","rtMode":"HYBRID"},"meth":"TripSearch","req":{)"
                          "\"arrLocL\":[{\"extId\":\"8000105\",\"type\":\"S\"}],\"ctxScr\":\"3|OF|MT#14#1\","
                          R"("depLocL":[{"extId":"8011160","type":"S"}],"extChgTime":-1,"getEco":false,"getIST":false,)"
                          R"("getPasslist":true,"getPolyline":false,"getSimpleTrainComposition":true,)"
                          R"("getTrainComposition":true,"numF":12,"outDate":"20240315","outFrwd":true,)"
                          R"("outTime":"090000"}})");
        // A connection group applies when its access mode and its egress mode are both among those
        // of the request. Car with Park does so for PARK, with walking at the end, which the
        // request accepts although the test sets no egress modes.
        const QVariantList parkAndRide {
            walk.constFirst(),
            QVariant::fromValue(IndividualTransport(IndividualTransport::Car, IndividualTransport::Park))};
        QTest::newRow("connection group and products")
            << parkAndRide << QVariantList({int(Line::LongDistanceTrain)}) << dep << false << QString() << QString()
            << head +
                R"("getPasslist":true,"getPolyline":false,"getSimpleTrainComposition":true,)"
                R"("getTrainComposition":true,"jnyFltrL":[{"mode":"INC","type":"GROUP","value":"PARK"},)"
                R"({"mode":"INC","type":"PROD","value":"3"}],"numF":12,"outDate":"20240315","outFrwd":true,)"
                R"("outTime":"090000"}})";
        // the bike group needs a bike at the end as well
        const QVariantList bike {
            QVariant::fromValue(IndividualTransport(IndividualTransport::Bike, IndividualTransport::None))};
        QTest::newRow("group without its egress") << bike << QVariantList() << dep << false << QString() << QString()
                                                  << head +
                R"("getPasslist":true,"getPolyline":false,"getSimpleTrainComposition":true,)"
                R"("getTrainComposition":true,"numF":12,"outDate":"20240315","outFrwd":true,)"
                R"("outTime":"090000"}})";
    }
    void journeyRequests()
    {
        QFETCH(QVariantList, accessModes);
        QFETCH(QVariantList, lineModes);
        QFETCH(int, dateTimeMode);
        QFETCH(bool, pathsAndNoStops);
        QFETCH(QString, context);
        QFETCH(QString, rtMode);
        QFETCH(QByteArray, serviceRequest);

        answer(HttpResponse::json(HafasTest::wrapServiceResult("TripSearch", "{}")));
        const auto backend = makeBackend({{QStringLiteral("rtMode"), rtMode}});
        JourneyRequest request(stop(QStringLiteral("test"), QStringLiteral("8011160")),
                               stop(QStringLiteral("ibnr"), QStringLiteral("8000105")));
        request.setDateTime(QDateTime(QDate(2024, 3, 15), QTime(8, 0), Qt::UTC));
        request.setDateTimeMode(static_cast<JourneyRequest::DateTimeMode>(dateTimeMode));
        request.setAccessModes(IndividualTransport::fromVariant(accessModes));
        request.setLineModes(lineModeList(lineModes));
        if (pathsAndNoStops) {
            request.setIncludePaths(true);
            request.setIncludeIntermediateStops(false);
            request.setMaximumResults(5);
        }
        if (!context.isEmpty()) {
            PagingContext ctx;
            ctx.kind = PagingContext::Next;
            ctx.backendData = context;
            request.setPagingContext(backend.get(), ctx);
        }
        TestJourneyReply reply(request);
        QVERIFY(backend->queryJourney(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(lastBody(), envelope(serviceRequest));
    }

    void signing_data()
    {
        QTest::addColumn<QString>("micMacSalt");
        QTest::addColumn<QString>("checksumSalt");
        QTest::addColumn<QString>("query");
        // digests of the body of the LocMatch request for "Berlin Hbf", computed apart from this library
        const auto micMac = QStringLiteral("mic=5287dc1177b9400f5a9c6bce0c15f201&mac=cd06f83128ed67e2879e4e925d28d09d");
        const auto checksum = QStringLiteral("checksum=6e2a9eeef129926851974fe6d9fb28d3");
        QTest::newRow("mic and mac") << QStringLiteral("5a1d28745803198849e3c1341e373c") << QString() << micMac;
        QTest::newRow("checksum") << QString() << QStringLiteral("00112233445566778899aabbccddeeff") << checksum;
        // Gives the same checksum as the row above, so the salt is decoded from hexadecimal before
        // use and its case does not matter.
        QTest::newRow("upper-case salt") << QString() << QStringLiteral("00112233445566778899AABBCCDDEEFF") << checksum;
        QTest::newRow("both") << QStringLiteral("5a1d28745803198849e3c1341e373c")
                              << QStringLiteral("00112233445566778899aabbccddeeff")
                              << micMac + QLatin1Char('&') + checksum;
        QTest::newRow("neither") << QString() << QString() << QString();
    }
    // The digests hold for one exact body. A change to the base options, the envelope or the
    // searched name needs new digests.
    void signing()
    {
        QFETCH(QString, micMacSalt);
        QFETCH(QString, checksumSalt);
        QFETCH(QString, query);

        answer(HttpResponse::json(HafasTest::wrapServiceResult("LocMatch", R"({"match": {"locL": []}})")));
        const auto backend =
            makeBackend({{QStringLiteral("micMacSalt"), micMacSalt}, {QStringLiteral("checksumSalt"), checksumSalt}});
        Location named;
        named.setName(QStringLiteral("Berlin Hbf"));
        const LocationRequest request(named);
        TestLocationReply reply(request);
        QVERIFY(backend->queryLocation(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());

        const auto &sent = m_server.requests().constFirst();
        // Checked before the query, so that a changed body is reported as such and not as a wrong
        // digest.
        QCOMPARE(sent.body,
                 envelope(R"({"meth":"LocMatch","req":{"input":{"field":"S",)"
                          R"("loc":{"name":"Berlin Hbf","type":"S"},"maxLoc":10}}})"));
        QCOMPARE(sent.originalUrl.query(), query);
        QCOMPARE(sent.originalUrl.path(), QStringLiteral("/bin/mgate.exe"));
        // Tells an address without a query from one that ends in a bare question mark, for which
        // query() is empty as well.
        QCOMPARE(sent.originalUrl.hasQuery(), !query.isEmpty());
    }

    // Each query here is refused with false before anything is sent. No network answer will come
    // to finish the reply, so a caller must not wait for it.
    void nothingToAsk()
    {
        const auto backend = makeBackend();
        const auto from = stop(QStringLiteral("test"), QStringLiteral("8011160"));
        Location nameOnly;
        nameOnly.setName(QStringLiteral("Berlin Hbf"));

        JourneyRequest walkOnly(from, from);
        // A request for walking alone leaves out the public transport that this service is asked
        // for, although both ends are usable.
        walkOnly.setModes(JourneySection::Walking);
        TestJourneyReply journeyReply(walkOnly);
        QVERIFY(!backend->queryJourney(walkOnly, &journeyReply, &m_nam));
        const JourneyRequest unresolved(from, nameOnly);
        QVERIFY(!backend->queryJourney(unresolved, &journeyReply, &m_nam));

        const StopoverRequest noStop(nameOnly);
        TestStopoverReply stopoverReply(noStop);
        QVERIFY(!backend->queryStopover(noStop, &stopoverReply, &m_nam));

        LocationRequest sharing(nameOnly);
        sharing.setTypes(Location::RentedVehicleStation);
        TestLocationReply locationReply(sharing);
        QVERIFY(!backend->queryLocation(sharing, &locationReply, &m_nam));
        const LocationRequest empty(Location {});
        QVERIFY(!backend->queryLocation(empty, &locationReply, &m_nam));

        // A request that was sent by mistake would reach the server only once the event loop runs;
        // without the wait the list would be empty in either case.
        QTest::qWait(20);
        QVERIFY(m_server.requests().isEmpty());
    }

    void departures()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        answer(HttpResponse::json(
            HafasTest::wrapServiceResult("StationBoard", readFixture(QStringLiteral("vbb-departures.json")))));
        const auto backend = makeBackend();
        StopoverRequest request(stop(QStringLiteral("test"), QStringLiteral("900100004")));
        request.setDateTime(boardTime());
        request.setMaximumResults(20);
        TestStopoverReply reply(request);
        QVERIFY(backend->queryStopover(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());

        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), std::size_t(12));
        const auto &first = reply.result().front();
        QCOMPARE(first.route().line().name(), QStringLiteral("S3"));
        // local times of the service, in the network's zone
        QCOMPARE(first.scheduledDepartureTime(), berlin(2021, 10, 12, 17, 44));
        QCOMPARE(first.stopPoint().identifier(QStringLiteral("test")), QStringLiteral("900100004"));

        // one hour back, for an hour
        const auto previous = reply.previousRequest();
        const auto context = previous.pagingContext(backend.get());
        QCOMPARE(context.kind, PagingContext::Previous);
        // 17:44 less 60 minutes is 16:44; together with the duration this covers the hour up to
        // the first page.
        QCOMPARE(context.backendData.value<HafasMgateRequestContext>(),
                 (HafasMgateRequestContext {berlin(2021, 10, 12, 16, 44), 60}));
        QVERIFY(!reply.nextRequest().pagingContext(backend.get()).backendData.isValid());
        // A result with departures leaves no cache entry; failures_data() shows that an empty one
        // does, as a negative hit.
        QCOMPARE(departureCache(reply), CacheHitType::Miss);

        // the previous page asks from there and moves on by another hour
        answer(HttpResponse::json(
            HafasTest::wrapServiceResult("StationBoard", readFixture(QStringLiteral("vbb-departures.json")))));
        TestStopoverReply previousReply(previous);
        QVERIFY(backend->queryStopover(previous, &previousReply, &m_nam));
        QVERIFY(previousReply.waitForFinished());
        // The time sits in the first service request of the body; 164400 is that of the context,
        // not the 174400 of the original request.
        QCOMPARE(QJsonDocument::fromJson(lastBody())
                     .object()[QLatin1String("svcReqL")][0][QLatin1String("req")][QLatin1String("time")]
                     .toString(),
                 QStringLiteral("164400"));
        // The step back starts from the context's time and not from the request's own: 16:44 less
        // an hour is 15:44. Otherwise paging would stay on the same page.
        QCOMPARE(
            previousReply.previousRequest().pagingContext(backend.get()).backendData.value<HafasMgateRequestContext>(),
            (HafasMgateRequestContext {berlin(2021, 10, 12, 15, 44), 60}));
    }

    void locations()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        answer(HttpResponse::json(
            HafasTest::wrapServiceResult("LocGeoPos", readFixture(QStringLiteral("sncb-stop.json")))));
        const auto backend = makeBackend();
        const LocationRequest request(coordinate(51.2188f, 4.4213f));
        TestLocationReply reply(request);
        QVERIFY(backend->queryLocation(request, &reply, &m_nam));
        // A location query prints the endpoint while its answer is handled. The message has to be
        // announced before waitForFinished() runs the event loop, and the test fails without it.
        QTest::ignoreMessage(QtDebugMsg, "QUrl(\"https://hafas.example/bin/mgate.exe\")");
        QVERIFY(reply.waitForFinished());

        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), std::size_t(1));
        QCOMPARE(reply.result().front().name(), QStringLiteral("Antwerpen Centraal Station Perron 1 [De Lijn]"));
        // Unlike departures, locations that were found are cached, together with the identifiers
        // taken from the answer.
        const auto cached = Cache::lookupLocation(QLatin1String(backendId), request.cacheKey());
        QCOMPARE(cached.type, CacheHitType::PositiveHit);
        QCOMPARE(cached.data.size(), std::size_t(1));
        QCOMPARE(cached.data.front().identifier(QStringLiteral("test")), QStringLiteral("232853"));
    }

    void journeyContexts()
    {
        // The answer has no connections, just the two scroll contexts. They are passed through as
        // opaque strings: outCtxScrF ends up in the next request and outCtxScrB in the previous
        // one.
        answer(HttpResponse::json(HafasTest::wrapServiceResult(
            "TripSearch", "{\"outCtxScrB\": \"3|OB|MT#11#2\", \"outCtxScrF\": \"3|OF|MT#14#1\"}")));
        const auto backend = makeBackend();
        JourneyRequest request(stop(QStringLiteral("test"), QStringLiteral("8011160")),
                               stop(QStringLiteral("test"), QStringLiteral("8000105")));
        request.setDateTime(QDateTime(QDate(2024, 3, 15), QTime(8, 0), Qt::UTC));
        TestJourneyReply reply(request);
        QVERIFY(backend->queryJourney(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.nextRequest().pagingContext(backend.get()).backendData.toString(),
                 QStringLiteral("3|OF|MT#14#1"));
        QCOMPARE(reply.previousRequest().pagingContext(backend.get()).backendData.toString(),
                 QStringLiteral("3|OB|MT#11#2"));

        // the follow-up request sends the context back
        answer(HttpResponse::json(HafasTest::wrapServiceResult("TripSearch", "{}")));
        const auto next = reply.nextRequest();
        TestJourneyReply nextReply(next);
        QVERIFY(backend->queryJourney(next, &nextReply, &m_nam));
        QVERIFY(nextReply.waitForFinished());
        QCOMPARE(QJsonDocument::fromJson(lastBody())
                     .object()[QLatin1String("svcReqL")][0][QLatin1String("req")][QLatin1String("ctxScr")]
                     .toString(),
                 QStringLiteral("3|OF|MT#14#1"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        // What a lookup with the same request finds afterwards. A negative hit remembers that
        // there is nothing to find, a miss leaves no trace of the query.
        QTest::addColumn<int>("cache");

        // %1 stands for the method name, which forQuery() fills in so that the answer fits the
        // query.
        const QByteArray location(R"({"svcResL": [{"meth": "%1", "err": "LOCATION", "errTxt": ""}]})");
        const QByteArray other(
            R"({"svcResL": [{"meth": "%1", "err": "H9360", "errTxt": "Date outside of the timetable period."}]})");
        const QByteArray html("<html><body>Service unavailable</body></html>");
        const auto miss = int(CacheHitType::Miss);
        const auto negative = int(CacheHitType::NegativeHit);
        const auto positive = int(CacheHitType::PositiveHit);
        // Four failures that all three kinds of query have to treat alike; the rows after the loop
        // cover what differs between them.
        for (const char *query : {"StationBoard", "LocMatch", "TripSearch"}) {
            const auto name = QString::fromLatin1(query);
            // Works on a copy, because replace() changes the array in place and the templates are
            // needed again for the next query.
            const auto forQuery = [query](const QByteArray &body) {
                return QByteArray(body).replace("%1", query);
            };
            // LOCATION means NoResults and is remembered as a negative hit. Its errTxt is empty,
            // so the error code itself becomes the message; the next row has a text, which is
            // preferred to its code.
            QTest::addRow("%s: unknown location", query)
                << name << 200 << forQuery(location) << int(Reply::NoResults) << QStringLiteral("LOCATION") << negative;
            // This code gives UnknownError and leaves no cache entry, so the cache does not hold
            // the failure against a later attempt.
            QTest::addRow("%s: service error", query)
                << name << 200 << forQuery(other) << int(Reply::UnknownError)
                << QStringLiteral("Date outside of the timetable period.") << miss;
            QTest::addRow("%s: not JSON", query) << name << 200 << html << int(Reply::UnknownError)
                                                 << QStringLiteral("Invalid response: not a JSON object") << miss;
            // The message stays empty here because the text comes from the network layer; the test
            // only asks that there is one.
            QTest::addRow("%s: server error", query)
                << name << 503 << html << int(Reply::NetworkError) << QString() << miss;
        }
        // A service result without any entries is no error, but it is remembered as a negative
        // hit.
        QTest::newRow("StationBoard: no departures")
            << QStringLiteral("StationBoard") << 200 << HafasTest::wrapServiceResult("StationBoard", "{}")
            << int(Reply::NoError) << QString() << negative;
        // An empty location list is cached as a positive hit, unlike empty departures or
        // connections; only the missing list of the next row is an error.
        QTest::newRow("LocMatch: no match") << QStringLiteral("LocMatch") << 200
                                            << HafasTest::wrapServiceResult("LocMatch", R"({"match": {"locL": []}})")
                                            << int(Reply::NoError) << QString() << positive;
        QTest::newRow("LocMatch: no location list")
            << QStringLiteral("LocMatch") << 200 << HafasTest::wrapServiceResult("LocMatch", "{}")
            << int(Reply::UnknownError) << QStringLiteral("Invalid response: no location list") << miss;
        QTest::newRow("TripSearch: no connections")
            << QStringLiteral("TripSearch") << 200 << HafasTest::wrapServiceResult("TripSearch", R"({"outConL": []})")
            << int(Reply::NoError) << QString() << negative;
    }
    void failures()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(QString, message);
        QFETCH(int, cache);

        // The content type says JSON in every row, even for HTML, so only status and body can
        // reveal the failure.
        answer(HttpResponse(status, body, "application/json"));
        const auto backend = makeBackend();
        const auto berlinHbf = stop(QStringLiteral("test"), QStringLiteral("8011160"));
        // Holds whichever reply was used, so that error and message can be checked once at the
        // end; the cache state is read in the branches, where the concrete type is known.
        std::unique_ptr<Reply> reply;
        CacheHitType cacheState = CacheHitType::Miss;
        if (query == QLatin1String("StationBoard")) {
            StopoverRequest request(berlinHbf);
            request.setDateTime(boardTime());
            auto r = std::make_unique<TestStopoverReply>(request);
            QVERIFY(backend->queryStopover(request, r.get(), &m_nam));
            QVERIFY(r->waitForFinished());
            cacheState = departureCache(*r);
            reply = std::move(r);
        } else if (query == QLatin1String("LocMatch")) {
            QTest::ignoreMessage(QtDebugMsg, "QUrl(\"https://hafas.example/bin/mgate.exe\")");
            auto r = std::make_unique<TestLocationReply>(LocationRequest(berlinHbf));
            QVERIFY(backend->queryLocation(r->request(), r.get(), &m_nam));
            QVERIFY(r->waitForFinished());
            cacheState = locationCache(*r);
            reply = std::move(r);
        } else {
            JourneyRequest request(berlinHbf, stop(QStringLiteral("test"), QStringLiteral("8000105")));
            request.setDateTime(boardTime());
            auto r = std::make_unique<TestJourneyReply>(request);
            QVERIFY(backend->queryJourney(request, r.get(), &m_nam));
            QVERIFY(r->waitForFinished());
            cacheState = journeyCache(*r);
            reply = std::move(r);
        }
        QCOMPARE(int(reply->error()), error);
        if (error == Reply::NetworkError) {
            QVERIFY(!reply->errorString().isEmpty());
        } else {
            QCOMPARE(reply->errorString(), message);
        }
        QCOMPARE(int(cacheState), cache);
    }

    void replyDeletedFirst()
    {
        // The delay keeps the answer away until the reply has been deleted.
        answer(HttpResponse::json(HafasTest::wrapServiceResult("StationBoard", "{}")).withDelay(100));
        const auto backend = makeBackend();
        const StopoverRequest request(stop(QStringLiteral("test"), QStringLiteral("8011160")));
        auto reply = std::make_unique<TestStopoverReply>(request);
        QVERIFY(backend->queryStopover(request, reply.get(), &m_nam));
        // The network reply has to be a child of the reply object, since that is what ends the
        // transfer with it; QPointer turns null when it is destroyed.
        QPointer<QNetworkReply> netReply = reply->findChild<QNetworkReply *>();
        QVERIFY(netReply);
        reply.reset();
        QVERIFY(!netReply);
        // Longer than the delay, so an answer handled after all would have run by now and left a
        // negative hit, as empty departures do.
        QTest::qWait(200);
        QCOMPARE(Cache::lookupDeparture(QLatin1String(backendId), request.cacheKey()).type, CacheHitType::Miss);
    }

    void dumpsMaskSecrets()
    {
        QTemporaryDir logDir;
        QVERIFY(logDir.isValid());
        // Has to be set before the query, and is removed again after the reply has finished so
        // that later tests write no dumps.
        qputenv("VELMORA_LOG_DIR", logDir.path().toUtf8());
        // The service repeats a secret in its answer, so masking has to cover the dumped response
        // as well as the request.
        answer(HttpResponse::json(
            HafasTest::wrapServiceResult("LocMatch", R"({"match": {"locL": []}, "echo": "secretAid"})")));
        // The whole auth object is replaced, adding a user and a password. The salt is looked for
        // in the dumps as well, although only digests derived from it are sent.
        const auto backend = makeBackend(jsonObject(R"({"auth": {"type": "USER", "aid": "secretAid", "user": "someUser",
                                                             "pw": "secretPassword"},
                                                    "micMacSalt": "5a1d28745803198849e3c1341e373c"})"));
        Location named;
        named.setName(QStringLiteral("Berlin Hbf"));
        TestLocationReply reply {LocationRequest(named)};
        QVERIFY(backend->queryLocation(reply.request(), &reply, &m_nam));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^QUrl")));
        QVERIFY(reply.waitForFinished());
        qunsetenv("VELMORA_LOG_DIR");

        // the secrets went out, but never into a dump
        QVERIFY(m_server.requests().constFirst().body.contains("secretPassword"));
        // Counts the dumps, because the loop would also pass if nothing had been written.
        int files = 0;
        QDirIterator it(logDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const auto content = f.readAll();
            for (const char *secret : {"secretAid", "someUser", "secretPassword", "5a1d28745803198849e3c1341e373c"}) {
                QVERIFY2(!content.contains(secret), qPrintable(f.fileName()));
            }
            ++files;
        }
        QVERIFY(files >= 4);
    }
};

VELMORA_TEST_MAIN(HafasMgateBackendTest)

#include "tst_hafasmgatebackend.moc"
