/*
 * Checks EfaBackend against a local HTTP server: which requests it sends, down to the order of
 * their query items, and what it makes of the answers. A typical test builds a backend with
 * makeBackend(), starts a query through run(), which waits for the reply to finish, and compares
 * onlyRequestItems() with a list put together by the helpers. Server and access manager are made
 * anew for each test, whereas the cache is reached through static calls and inspected under the
 * backend's id and the request's key.
 */
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <cache.h>
#include <efabackend.h>
#include <efacompactparser.h>
#include <efarequestcontext.h>
#include <efaxmlparser.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

using QueryItems = QList<QPair<QString, QString>>;

// This is also the identifier type that stop() uses by default, because a backend without the
// locationIdentifierType option files identifiers under its own id.
const QString backendId = QStringLiteral("efatest");
// The default endpoint in makeBackend() has to name this same host: init() allows it on the access
// manager and onlyRequestItems() compares requests against it.
const QString host = QStringLiteral("efa.example.org");

// Makes setPendingQueryCount() public so that run() can tell the reply how many answers to expect.
// The constructor is a template over the request type, so that one wrapper serves the location,
// stopover and journey replies.
template<typename ReplyBase>
class TestReply : public ReplyBase
{
public:
    template<typename Request>
    explicit TestReply(const Request &request)
        : ReplyBase(request, nullptr)
    { }
    using Reply::setPendingQueryCount;
};
using TestLocationReply = TestReply<LocationReply>;
using TestStopoverReply = TestReply<StopoverReply>;
using TestJourneyReply = TestReply<JourneyReply>;

/** A backend configured the way the configuration loader does it: options by property name. */
std::unique_ptr<EfaBackend> makeBackend(const QVariantMap &options = {})
{
    auto backend = std::make_unique<EfaBackend>();
    QVariantMap all {{QStringLiteral("endpoint"), QStringLiteral("https://efa.example.org/efa/")}};
    for (auto it = options.begin(); it != options.end(); ++it) {
        // insert() replaces the value of an existing key, so an "endpoint" among the options
        // overrides the default above. testCapabilities() relies on that.
        all.insert(it.key(), it.value());
    }
    const auto &mo = EfaBackend::staticMetaObject;
    for (auto it = all.begin(); it != all.end(); ++it) {
        const int index = mo.indexOfProperty(it.key().toUtf8().constData());
        // An unknown option name or a value that cannot be written only causes a warning; the
        // backend is still built, with that option at its default. A typing error in a test's
        // options therefore shows up in the log first.
        if (index < 0 || !mo.property(index).writeOnGadget(backend.get(), it.value())) {
            qWarning() << "could not write option" << it.key();
        }
    }
    backend->setBackendId(backendId);
    backend->setTimeZone(QTimeZone("Europe/Berlin"));
    // Comes last so that init() finds the options, the id and the time zone already set.
    backend->init();
    return backend;
}

// Builds a stop from only the parts that are given: an empty id leaves out the identifier and a
// NAN latitude leaves out the coordinate. stop(QString()) is thus a place known by name alone,
// which the backend cannot query without a lookup. A different idType gives an identifier that the
// backend does not recognise as its own.
Location stop(const QString &id, float lat = NAN, float lon = NAN, const QString &idType = backendId)
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(QStringLiteral("Stop %1").arg(id));
    if (!id.isEmpty()) {
        loc.setIdentifier(idType, id);
    }
    if (!std::isnan(lat)) {
        loc.setCoordinate(lat, lon);
    }
    return loc;
}

// The items that open the expected requests. Their order matters, because the lists are compared
// element by element. An mId option is sent directly behind these three, so tests with that option
// insert it at index 3 or write the list out.
QueryItems commonItems()
{
    return {{QStringLiteral("outputFormat"), QStringLiteral("XML")},
            {QStringLiteral("coordOutputFormat"), QStringLiteral("WGS84[DD.ddddd]")},
            {QStringLiteral("language"), QStringLiteral("en")}};
}

QueryItems items(std::initializer_list<QPair<QString, QString>> list)
{
    return commonItems() + QueryItems(list);
}

// The items of a request that continues a server session. Stop, time and limit are not repeated;
// the session, the request id and the command are all that follows the common items. The default
// ids are those found in departuresAnswer and tripAnswer.
QueryItems sessionItems(const char *command, const QString &sessionId = QStringLiteral("S1"),
                        const QString &requestId = QStringLiteral("2"))
{
    return items({{QStringLiteral("stateless"), QStringLiteral("1")},
                  {QStringLiteral("sessionID"), sessionId},
                  {QStringLiteral("requestID"), requestId},
                  {QStringLiteral("command"), QString::fromLatin1(command)}});
}

// Given in UTC so that an expected itdTime of 1205 proves the conversion to the backend's zone,
// Berlin being one hour ahead on that day.
const QDateTime requestTime(QDate(2024, 3, 1), QTime(11, 5), Qt::UTC); // 12:05 in Berlin

// The items of a departure request that has no session to continue, which is what the two ids of 0
// at the end say. The parameters cover what the rows of testDepartureQuery() vary; the date and
// time are those of requestTime in Berlin.
QueryItems firstDeparturePage(const QString &type = QStringLiteral("stop"),
                              const QString &name = QStringLiteral("1000"), const QString &limit = QStringLiteral("12"))
{
    return items({{QStringLiteral("type_dm"), type},
                  {QStringLiteral("name_dm"), name},
                  {QStringLiteral("itdDate"), QStringLiteral("20240301")},
                  {QStringLiteral("itdTime"), QStringLiteral("1205")},
                  {QStringLiteral("useRealtime"), QStringLiteral("1")},
                  {QStringLiteral("limit"), limit},
                  {QStringLiteral("mode"), QStringLiteral("direct")},
                  {QStringLiteral("ptOptionsActive"), QStringLiteral("1")},
                  {QStringLiteral("merge_dep"), QStringLiteral("1")},
                  {QStringLiteral("stateless"), QStringLiteral("1")},
                  {QStringLiteral("sessionID"), QStringLiteral("0")},
                  {QStringLiteral("requestID"), QStringLiteral("0")}});
}

// A board with one departure of line S1. The sessionID and requestID attributes are what the
// paging test expects to find again in the follow-up requests.
const QByteArray departuresAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><itdRequest sessionID=\"S1\"><itdDepartureMonitorRequest "
    "requestID=\"2\">"
    "<itdDepartureList><itdDeparture stopID=\"1000\" stopName=\"Marienplatz\" platformName=\"1\">"
    "<itdDateTime><itdDate year=\"2024\" month=\"3\" day=\"1\"/><itdTime hour=\"12\" minute=\"7\"/></itdDateTime>"
    "<itdServingLine number=\"S1\" motType=\"1\" direction=\"Freising\"/></itdDeparture></itdDepartureList>"
    "</itdDepartureMonitorRequest></itdRequest>";

// One journey with a single S1 leg from stop 1000 to stop 2000. It carries the same session and
// request ids as the departures, so the defaults of sessionItems() fit both kinds of paging.
const QByteArray tripAnswer =
    "<itdRequest sessionID=\"S1\"><itdTripRequest requestID=\"2\"><itdItinerary><itdRouteList><itdRoute>"
    "<itdPartialRouteList><itdPartialRoute type=\"PT\">"
    "<itdPoint usage=\"departure\" stopID=\"1000\" name=\"Marienplatz\" x=\"11.5755\" y=\"48.1372\">"
    "<itdDateTimeTarget><itdDate year=\"2024\" month=\"3\" day=\"1\"/><itdTime hour=\"12\" minute=\"7\"/>"
    "</itdDateTimeTarget></itdPoint>"
    "<itdPoint usage=\"arrival\" stopID=\"2000\" name=\"Ostbahnhof\" x=\"11.6050\" y=\"48.1274\">"
    "<itdDateTimeTarget><itdDate year=\"2024\" month=\"3\" day=\"1\"/><itdTime hour=\"12\" minute=\"13\"/>"
    "</itdDateTimeTarget></itdPoint>"
    "<itdMeansOfTransport type=\"1\" motType=\"1\" shortname=\"S1\" destination=\"Ostbahnhof\"/>"
    "</itdPartialRoute></itdPartialRouteList></itdRoute></itdRouteList></itdItinerary></itdTripRequest>"
    "</itdRequest>";

// A single stop with identifier 1000 and no session ids, as the location tests do no paging.
const QByteArray stopFinderAnswer =
    "<itdRequest><itdStopFinderRequest><itdOdv><itdOdvName>"
    "<odvNameElem stopID=\"1000\" x=\"11.5755\" y=\"48.1372\" mapName=\"WGS84[DD.ddddd]\">Marienplatz</odvNameElem>"
    "</itdOdvName></itdOdv></itdStopFinderRequest></itdRequest>";

// Both default ends have an identifier of the backend's own type, so the request can be sent
// without looking up a location first.
JourneyRequest journeyRequest(const Location &from = stop(QStringLiteral("1000")),
                              const Location &to = stop(QStringLiteral("2000")))
{
    JourneyRequest request(from, to);
    request.setDepartureTime(requestTime);
    return request;
}

// The items of a trip request without a session. Line modes belong in front of itOptionsActive and
// the access items behind it, hence the two separate parameters. testJourneyQuery_data()
// overwrites entries by index (5 and 6 for the origin, 11 for departure or arrival), so a change
// to the order up to there has to be carried over to it.
QueryItems firstJourneyPage(const QueryItems &lineModeItems = {}, const QueryItems &accessItems = {},
                            const QString &maximumResults = QStringLiteral("12"))
{
    auto result = items({{QStringLiteral("locationServerActive"), QStringLiteral("1")},
                         {QStringLiteral("useRealtime"), QStringLiteral("1")},
                         {QStringLiteral("type_origin"), QStringLiteral("stop")},
                         {QStringLiteral("name_origin"), QStringLiteral("1000")},
                         {QStringLiteral("type_destination"), QStringLiteral("stop")},
                         {QStringLiteral("name_destination"), QStringLiteral("2000")},
                         {QStringLiteral("itdDate"), QStringLiteral("20240301")},
                         {QStringLiteral("itdTime"), QStringLiteral("1205")},
                         {QStringLiteral("itdTripDateTimeDepArr"), QStringLiteral("dep")}});
    result += lineModeItems;
    result.push_back({QStringLiteral("itOptionsActive"), QStringLiteral("1")});
    result += accessItems;
    result += QueryItems({{QStringLiteral("calcNumberOfTrips"), maximumResults},
                          {QStringLiteral("calcCO2"), QStringLiteral("1")},
                          {QStringLiteral("coordListOutputFormat"), QStringLiteral("STRING")},
                          {QStringLiteral("stateless"), QStringLiteral("1")},
                          {QStringLiteral("sessionID"), QStringLiteral("0")},
                          {QStringLiteral("requestID"), QStringLiteral("0")}});
    return result;
}

// What a request with untouched access and egress modes is expected to send: walking, code 100, at
// either end.
QueryItems walkBothEnds()
{
    return {{QStringLiteral("trITDepMOT"), QStringLiteral("100")},
            {QStringLiteral("trITArrMOT"), QStringLiteral("100")}};
}

} // namespace

class EfaBackendTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpServer> m_server;
    // Is built with a plain pointer to m_server and so must be destroyed before it. cleanup() does
    // that explicitly, and the declaration order gives the same result when the members are
    // destroyed with the object.
    std::unique_ptr<RedirectingNetworkAccessManager> m_nam;

    /** The query items of the only request the server got, in the order sent. */
    QueryItems onlyRequestItems(const QString &path = QStringLiteral("/efa/XML_DM_REQUEST"))
    {
        const auto requests = m_server->requests();
        // A mismatch in the count, path or host gives an empty list after the warning, which then
        // fails the comparison in the calling test. QVERIFY is no option in a helper that returns
        // a value.
        if (requests.size() != 1) {
            qWarning() << "expected one request, got" << requests.size();
            return {};
        }
        // The host is taken from originalUrl, which still names the server the backend asked for
        // and not the local one that answered.
        if (requests[0].path() != path || requests[0].originalUrl.host() != host) {
            qWarning() << "unexpected request" << requests[0].originalUrl;
            return {};
        }
        // Undoes the percent-encoding, so that "client%261" in the URL compares equal to the
        // option value "client&1".
        return requests[0].query().queryItems(QUrl::FullyDecoded);
    }

    /** Runs @p query, which must start a request, until the reply finished. */
    template<typename ReplyType, typename Query>
    bool run(ReplyType &reply, Query query)
    {
        // The spy has to exist before the query starts, or a reply that finishes during query()
        // would go unnoticed.
        QSignalSpy finished(&reply, &Reply::finished);
        if (!query()) {
            qWarning() << "query not started";
            return false;
        }
        // One answer completes the reply. Setting this after the start is early enough, because
        // the network's answer is only delivered once wait() runs the event loop. If nothing
        // arrives within five seconds, wait() returns false and the caller's QVERIFY fails.
        reply.setPendingQueryCount(1);
        return finished.wait(5000);
    }

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row too, not only around each test
    // function. Routes and recorded requests therefore never carry over from one row to the next.
    void init()
    {
        m_server = std::make_unique<HttpServer>();
        m_nam = std::make_unique<RedirectingNetworkAccessManager>(m_server.get());
        m_nam->allowHost(host);
    }
    void cleanup()
    {
        m_nam.reset();
        m_server.reset();
    }

    void testOptions()
    {
        const auto &mo = EfaBackend::staticMetaObject;
        // propertyOffset() skips inherited properties, so the loop below sees only those
        // EfaBackend declares itself. Checking the direct superclass makes sure that no class in
        // between adds options which the loop would miss.
        QCOMPARE(mo.superClass(), &AbstractBackend::staticMetaObject);
        QStringList names;
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
            QVERIFY(mo.property(i).isWritable());
            QCOMPARE(mo.property(i).metaType(), QMetaType::fromType<QString>());
            names.push_back(QString::fromLatin1(mo.property(i).name()));
        }
        // The comparison covers the order of declaration as well as the names, so adding, renaming
        // or moving an option has to be repeated here.
        QCOMPARE(names,
                 QStringList({QStringLiteral("endpoint"), QStringLiteral("locationIdentifierType"),
                              QStringLiteral("xmlOutputFormat"), QStringLiteral("mId"),
                              QStringLiteral("stopfinderRequestCommand"), QStringLiteral("dmRequestCommand"),
                              QStringLiteral("tripRequestCommand")}));

        auto backend = makeBackend({{QStringLiteral("mId"), QStringLiteral("client-1")}});
        QCOMPARE(mo.property(mo.indexOfProperty("mId")).readOnGadget(backend.get()).toString(),
                 QStringLiteral("client-1"));
    }

    void testCapabilities_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("capabilities");
        // The two values differ only in the lowest bit, which is set for an endpoint beginning
        // with lower-case "https". The last row pins down that the scheme is matched with regard
        // to case: "HTTPS" is treated like plain http here.
        QTest::newRow("http") << QStringLiteral("http://efa.example.org/efa/") << 0x1e;
        QTest::newRow("https") << QStringLiteral("https://efa.example.org/efa/") << 0x1f;
        QTest::newRow("upper-case HTTPS") << QStringLiteral("HTTPS://efa.example.org/efa/") << 0x1e;
    }
    void testCapabilities()
    {
        QFETCH(QString, endpoint);
        QFETCH(int, capabilities);
        QCOMPARE(makeBackend({{QStringLiteral("endpoint"), endpoint}})->capabilities(), capabilities);
    }

    void testParserChoice_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("compact");
        QTest::newRow("compact") << QStringLiteral("compact") << true;
        // The option is matched exactly. Any spelling other than "compact", the empty string
        // included, selects the full format, and xmlOutputFormat() then reports "full" instead of
        // the text that was set.
        QTest::newRow("Compact") << QStringLiteral("Compact") << false;
        QTest::newRow("full") << QStringLiteral("full") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void testParserChoice()
    {
        QFETCH(QString, format);
        QFETCH(bool, compact);
        auto backend = makeBackend({{QStringLiteral("xmlOutputFormat"), format}});
        const auto parser = backend->makeParser();
        // The two casts together show that the parser is of one type and not of the other.
        QCOMPARE(dynamic_cast<EfaCompactParser *>(parser.get()) != nullptr, compact);
        QCOMPARE(dynamic_cast<EfaXmlParser *>(parser.get()) != nullptr, !compact);
        QCOMPARE(backend->xmlOutputFormat(), compact ? QStringLiteral("compact") : QStringLiteral("full"));

        // The parser stores identifiers under the effective type.
        const auto locations = parser->parseStopFinderResponse(
            compact ? QByteArray("<efa><sf><p><n>A</n><r><id>1000</id></r></p></sf></efa>") : stopFinderAnswer);
        QCOMPARE(locations.size(), 1u);
        QCOMPARE(locations[0].identifier(backendId), QStringLiteral("1000"));
    }

    void testIdentifierType()
    {
        auto backend = makeBackend();
        QCOMPARE(backend->effectiveLocationIdentifierType(), backendId);
        backend = makeBackend({{QStringLiteral("locationIdentifierType"), QStringLiteral("de_vrr")}});
        QCOMPARE(backend->effectiveLocationIdentifierType(), QStringLiteral("de_vrr"));
        // An identifier only counts when it is stored under the effective type. With the option
        // set to "de_vrr", a stop carrying a "de_vrr" identifier can be queried at once, while one
        // filed under the backend's own id needs a lookup first.
        QVERIFY(!backend->needsLocationQuery(stop(QStringLiteral("1"), NAN, NAN, QStringLiteral("de_vrr")),
                                             AbstractBackend::StopoverLookup));
        QVERIFY(backend->needsLocationQuery(stop(QStringLiteral("1")), AbstractBackend::StopoverLookup));
        // Parsed stops must be filed under that same type; otherwise a stop just found would be
        // sent to another lookup.
        QCOMPARE(
            backend->makeParser()->parseStopFinderResponse(stopFinderAnswer).at(0).identifier(QStringLiteral("de_vrr")),
            QStringLiteral("1000"));
    }

    void testNeedsLocationQuery_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<bool>("needed");
        // One usable identifier or a coordinate is enough, for stopovers and for journeys alike. A
        // bare name is not, and an identifier of a foreign type is worth no more than the name.
        QTest::newRow("identifier") << stop(QStringLiteral("1000")) << false;
        QTest::newRow("coordinate") << stop(QString(), 48.1f, 11.5f) << false;
        QTest::newRow("other identifier type")
            << stop(QStringLiteral("1000"), NAN, NAN, QStringLiteral("other")) << true;
        QTest::newRow("name only") << stop(QString()) << true;
    }
    void testNeedsLocationQuery()
    {
        QFETCH(Location, location);
        QFETCH(bool, needed);
        auto backend = makeBackend();
        QCOMPARE(backend->needsLocationQuery(location, AbstractBackend::StopoverLookup), needed);
        QCOMPARE(backend->needsLocationQuery(location, AbstractBackend::JourneyLookup), needed);
    }

    void testLocationQuery_data()
    {
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<LocationRequest>("request");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryItems>("expected");

        // With a name alone the search is of type "any", and a request that sets no maximum asks
        // for 10 hits.
        LocationRequest byName(Location {});
        byName.setName(QStringLiteral("Marienplatz"));
        QTest::newRow("name") << QVariantMap() << byName << QStringLiteral("/efa/XML_STOPFINDER_REQUEST")
                              << items({{QStringLiteral("locationServerActive"), QStringLiteral("1")},
                                        {QStringLiteral("type_sf"), QStringLiteral("any")},
                                        {QStringLiteral("name_sf"), QStringLiteral("Marienplatz")},
                                        {QStringLiteral("anyObjFilter_sf"), QStringLiteral("2")},
                                        {QStringLiteral("anyMaxSizeHitList"), QStringLiteral("10")}});

        // The coordinate wins over the name, which is not sent at all. It is written with the
        // longitude first, so latitude 48.1404 and longitude 11.5581 become "11.5581:48.1404". A
        // maximum of 0 is raised to 1.
        LocationRequest both(Location {});
        both.setName(QStringLiteral("Marienplatz"));
        both.setCoordinate(48.1404f, 11.5581f);
        both.setMaximumResults(0);
        QTest::newRow("name and coordinate")
            << QVariantMap() << both << QStringLiteral("/efa/XML_STOPFINDER_REQUEST")
            << items({{QStringLiteral("locationServerActive"), QStringLiteral("1")},
                      {QStringLiteral("type_sf"), QStringLiteral("coord")},
                      {QStringLiteral("name_sf"), QStringLiteral("11.5581:48.1404:WGS84[DD.ddddd]")},
                      {QStringLiteral("anyObjFilter_sf"), QStringLiteral("2")},
                      {QStringLiteral("anyMaxSizeHitList"), QStringLiteral("1")}});

        LocationRequest special(Location {});
        // Holds characters with a meaning in query strings, a non-ASCII letter and something that
        // looks like an escape already: "100%41" must arrive as typed and not as "100A".
        special.setName(QStringLiteral("A+B & C=D #1 100%41 ;ä"));
        QTest::newRow("mId, command and special characters")
            << QVariantMap({{QStringLiteral("mId"), QStringLiteral("client&1")},
                            {QStringLiteral("stopfinderRequestCommand"), QStringLiteral("XSLT_STOPFINDER")}})
            << special << QStringLiteral("/efa/XSLT_STOPFINDER")
            << QueryItems({{QStringLiteral("outputFormat"), QStringLiteral("XML")},
                           {QStringLiteral("coordOutputFormat"), QStringLiteral("WGS84[DD.ddddd]")},
                           {QStringLiteral("language"), QStringLiteral("en")},
                           {QStringLiteral("mId"), QStringLiteral("client&1")},
                           {QStringLiteral("locationServerActive"), QStringLiteral("1")},
                           {QStringLiteral("type_sf"), QStringLiteral("any")},
                           {QStringLiteral("name_sf"), QStringLiteral("A+B & C=D #1 100%41 ;ä")},
                           {QStringLiteral("anyObjFilter_sf"), QStringLiteral("2")},
                           {QStringLiteral("anyMaxSizeHitList"), QStringLiteral("10")}});
    }
    void testLocationQuery()
    {
        QFETCH(QVariantMap, options);
        QFETCH(LocationRequest, request);
        QFETCH(QString, path);
        QFETCH(QueryItems, expected);

        m_server->addRoute(HttpRoute::get(path), HttpResponse(200, stopFinderAnswer, "text/xml"));
        auto backend = makeBackend(options);
        TestLocationReply reply(request);
        QVERIFY(run(reply, [&]() { return backend->queryLocation(request, &reply, m_nam.get()); }));
        QCOMPARE(onlyRequestItems(path), expected);
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), 1u);
        QCOMPARE(reply.result()[0].name(), QStringLiteral("Marienplatz"));

        // The result is cached for the backend, under the request's key.
        const auto entry = Cache::lookupLocation(backendId, request.cacheKey());
        QCOMPARE(entry.type, CacheHitType::PositiveHit);
        QCOMPARE(entry.data.size(), 1u);
    }

    void testLocationQueryNotSent_data()
    {
        QTest::addColumn<LocationRequest>("request");
        // This request has neither a name nor a coordinate. The other row has a name but asks only
        // for rental stations, which this backend does not look up.
        QTest::newRow("nothing to search for") << LocationRequest(Location {});
        LocationRequest noStops(Location {});
        noStops.setName(QStringLiteral("Marienplatz"));
        noStops.setTypes(Location::RentedVehicleStation);
        QTest::newRow("no stops wanted") << noStops;
    }
    void testLocationQueryNotSent()
    {
        QFETCH(LocationRequest, request);
        TestLocationReply reply(request);
        QVERIFY(!makeBackend()->queryLocation(request, &reply, m_nam.get()));
        // A request sent in spite of the false result would need the event loop to reach the
        // server, so the loop gets a moment before the list is checked.
        QTest::qWait(10);
        QVERIFY(m_server->requests().isEmpty());
    }

    void testLocationResultHandling_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<Reply::Error>("error");
        QTest::addColumn<CacheHitType>("cached");
        // An answer that was read but holds no stops is cached as a positive hit with an empty
        // list. Journeys differ: testJourneyErrors() expects a negative hit for the same body.
        QTest::newRow("nothing found") << HttpResponse(200, "<itdRequest/>", "text/xml") << Reply::NoError
                                       << CacheHitType::PositiveHit;
        // The body is a perfectly usable answer, so this row shows that the status alone makes it
        // an error and that the body is then ignored.
        QTest::newRow("server error") << HttpResponse(500, stopFinderAnswer) << Reply::NetworkError
                                      << CacheHitType::Miss;
        // The first 120 bytes end inside the mapName attribute, so the reader fails in the middle
        // of a tag. That is reported as UnknownError, in contrast to failures of the transfer, and
        // is not cached.
        QTest::newRow("truncated XML") << HttpResponse(200, stopFinderAnswer.left(120), "text/xml")
                                       << Reply::UnknownError << CacheHitType::Miss;
        QTest::newRow("empty body") << HttpResponse(200, QByteArray(), "text/xml") << Reply::UnknownError
                                    << CacheHitType::Miss;
        QTest::newRow("dropped connection")
            << HttpResponse::droppedConnection() << Reply::NetworkError << CacheHitType::Miss;
    }
    void testLocationResultHandling()
    {
        QFETCH(HttpResponse, response);
        QFETCH(Reply::Error, error);
        QFETCH(CacheHitType, cached);

        m_server->addRoute(HttpRoute::get(QStringLiteral("/efa/XML_STOPFINDER_REQUEST")), response);
        LocationRequest request(Location {});
        // The row's tag makes the name different in each row, so that no row finds a cache entry
        // left by another.
        request.setName(QStringLiteral("Marienplatz %1").arg(QString::fromLatin1(QTest::currentDataTag())));
        auto backend = makeBackend();
        TestLocationReply reply(request);
        QVERIFY(run(reply, [&]() { return backend->queryLocation(request, &reply, m_nam.get()); }));
        QCOMPARE(reply.error(), error);
        // The error text has to be there exactly when there is an error.
        QCOMPARE(reply.errorString().isEmpty(), error == Reply::NoError);
        QVERIFY(reply.result().empty());
        const auto entry = Cache::lookupLocation(backendId, request.cacheKey());
        QCOMPARE(entry.type, cached);
        QVERIFY(entry.data.empty());
    }

    void testDepartureQuery_data()
    {
        QTest::addColumn<Location>("stop");
        QTest::addColumn<int>("maximumResults");
        QTest::addColumn<QueryItems>("expected");
        QTest::newRow("identifier") << stop(QStringLiteral("1000")) << 12 << firstDeparturePage();
        // The identifier wins over the coordinate, so the expected request is the same as in the
        // row above.
        QTest::newRow("identifier and coordinate")
            << stop(QStringLiteral("1000"), 48.1f, 11.5f) << 12 << firstDeparturePage();
        QTest::newRow("coordinate") << stop(QString(), 48.1404f, 11.5581f) << 12
                                    << firstDeparturePage(QStringLiteral("coord"),
                                                          QStringLiteral("11.5581:48.1404:WGS84[DD.ddddd]"));
        // Here a maximum of 0 is passed on as it is, while location and journey requests raise it
        // to 1.
        QTest::newRow("no results wanted")
            << stop(QStringLiteral("1000")) << 0
            << firstDeparturePage(QStringLiteral("stop"), QStringLiteral("1000"), QStringLiteral("0"));
        QTest::newRow("identifier needing escapes")
            << stop(QStringLiteral("de:1+2%")) << 12
            << firstDeparturePage(QStringLiteral("stop"), QStringLiteral("de:1+2%"));
    }
    void testDepartureQuery()
    {
        // The variable takes the name of its column and so hides the helper stop() within this
        // function.
        QFETCH(Location, stop);
        QFETCH(int, maximumResults);
        QFETCH(QueryItems, expected);

        m_server->addRoute(HttpRoute::get(QStringLiteral("/efa/XML_DM_REQUEST")),
                           HttpResponse(200, departuresAnswer, "text/xml"));
        StopoverRequest request(stop);
        request.setDateTime(requestTime);
        request.setMaximumResults(maximumResults);
        // Arrival boards are not offered (no capability), the board asked for is always the departures.
        request.setMode(StopoverRequest::QueryArrival);
        auto backend = makeBackend();
        TestStopoverReply reply(request);
        QVERIFY(run(reply, [&]() { return backend->queryStopover(request, &reply, m_nam.get()); }));
        QCOMPARE(onlyRequestItems(), expected);
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), 1u);
        QCOMPARE(reply.result()[0].route().line().name(), QStringLiteral("S1"));
    }

    void testDepartureQueryNotSent()
    {
        StopoverRequest request(stop(QString()));
        TestStopoverReply reply(request);
        auto backend = makeBackend();
        // The two methods have to agree: a stop for which a lookup is said to be needed must also
        // be turned down by queryStopover() itself.
        QVERIFY(backend->needsLocationQuery(request.stop(), AbstractBackend::StopoverLookup));
        QVERIFY(!backend->queryStopover(request, &reply, m_nam.get()));
        QTest::qWait(10);
        QVERIFY(m_server->requests().isEmpty());
    }

    void testDepartureWithoutTimeZone()
    {
        m_server->addRoute(HttpRoute::get(QStringLiteral("/efa/XML_DM_REQUEST")),
                           HttpResponse(200, departuresAnswer, "text/xml"));
        auto backend = makeBackend();
        // Replaces the zone set by makeBackend() with an invalid one. The time is then sent
        // without conversion, so 11:05 UTC goes out as 1105 instead of 1205.
        backend->setTimeZone(QTimeZone());
        StopoverRequest request(stop(QStringLiteral("1000")));
        request.setDateTime(requestTime);
        TestStopoverReply reply(request);
        QVERIFY(run(reply, [&]() { return backend->queryStopover(request, &reply, m_nam.get()); }));
        // itdTime is at index 6, behind the three common items, the type, the name and the date.
        QCOMPARE(onlyRequestItems().at(6), qMakePair(QStringLiteral("itdTime"), QStringLiteral("1105")));
    }

    void testDeparturePaging()
    {
        m_server->addRoute(HttpRoute::get(QStringLiteral("/efa/XML_DM_REQUEST")),
                           HttpResponse(200, departuresAnswer, "text/xml"));
        auto backend = makeBackend();
        StopoverRequest request(stop(QStringLiteral("1000")));
        request.setDateTime(requestTime);
        TestStopoverReply reply(request);
        QVERIFY(run(reply, [&]() { return backend->queryStopover(request, &reply, m_nam.get()); }));

        // Both directions continue the session of the answer.
        const auto next = reply.nextRequest();
        const auto previous = reply.previousRequest();
        const auto nextContext = EfaRequestContext::fromVariant(next.pagingContext(backend.get()).backendData);
        QCOMPARE(nextContext.sessionID, QStringLiteral("S1"));
        QCOMPARE(nextContext.requestID, QStringLiteral("2"));
        // The stored data is equal for both directions, so it cannot be what tells "dmNext" from
        // "dmPrev"; that has to come from the rest of the paging context.
        QCOMPARE(EfaRequestContext::fromVariant(previous.pagingContext(backend.get()).backendData), nextContext);

        for (const auto &[followUp, command] : {std::make_pair(next, "dmNext"), std::make_pair(previous, "dmPrev")}) {
            // onlyRequestItems() accepts exactly one recorded request, so the one from the
            // previous query has to go first.
            m_server->clearRequests();
            TestStopoverReply pageReply(followUp);
            QVERIFY(run(pageReply, [&]() { return backend->queryStopover(followUp, &pageReply, m_nam.get()); }));
            QCOMPARE(onlyRequestItems(), sessionItems(command));
        }
    }

    void testEmptySessionStartsAgain_data()
    {
        QTest::addColumn<QVariant>("backendData");
        // Session "0" is what a first request sends itself and therefore nothing to continue. Data
        // without a request id, or of a type other than EfaRequestContext, is treated alike: the
        // query is still sent, but as a first page.
        QTest::newRow("session 0") << QVariant::fromValue(EfaRequestContext {QStringLiteral("0"), QStringLiteral("1")});
        QTest::newRow("no request id") << QVariant::fromValue(EfaRequestContext {QStringLiteral("S1"), QString()});
        QTest::newRow("other type") << QVariant(QStringLiteral("S1"));
    }
    void testEmptySessionStartsAgain()
    {
        QFETCH(QVariant, backendData);
        m_server->addRoute(HttpRoute::get(QStringLiteral("/efa/XML_DM_REQUEST")),
                           HttpResponse(200, departuresAnswer, "text/xml"));
        auto backend = makeBackend();
        StopoverRequest request(stop(QStringLiteral("1000")));
        request.setDateTime(requestTime);
        // The context is put together by hand, because it has to hold data that the answers used
        // in this test would not produce.
        PagingContext context;
        context.backend = backend.get();
        context.kind = PagingContext::Next;
        context.backendData = backendData;
        request.setPagingContext(backend.get(), context);
        TestStopoverReply reply(request);
        QVERIFY(run(reply, [&]() { return backend->queryStopover(request, &reply, m_nam.get()); }));
        QCOMPARE(onlyRequestItems(), firstDeparturePage());
    }

    void testJourneyQuery_data()
    {
        QTest::addColumn<JourneyRequest>("request");
        QTest::addColumn<QueryItems>("expected");

        QTest::newRow("defaults") << journeyRequest() << firstJourneyPage({}, walkBothEnds());

        auto lineModes = journeyRequest();
        // Two modes lead to five inclMOT items, so a single mode can stand for several codes. The
        // order in the list below is the one in which the backend has to send them.
        lineModes.setLineModes({Line::Tramway, Line::Bus});
        QTest::newRow("line modes") << lineModes
                                    << firstJourneyPage({{QStringLiteral("inclMOT_5"), QStringLiteral("on")},
                                                         {QStringLiteral("inclMOT_6"), QStringLiteral("on")},
                                                         {QStringLiteral("inclMOT_17"), QStringLiteral("on")},
                                                         {QStringLiteral("inclMOT_19"), QStringLiteral("on")},
                                                         {QStringLiteral("inclMOT_4"), QStringLiteral("on")}},
                                                        walkBothEnds());

        auto unknownMode = journeyRequest();
        // Unknown has a code of its own, 11, and is therefore sent as a filter like other modes.
        unknownMode.setLineModes({Line::Unknown});
        QTest::newRow("unknown line mode")
            << unknownMode << firstJourneyPage({{QStringLiteral("inclMOT_11"), QStringLiteral("on")}}, walkBothEnds());

        auto unmatchedMode = journeyRequest();
        // No code exists for this mode. The filter is then left out entirely, which makes the
        // request equal to one without line modes instead of one that excludes everything.
        unmatchedMode.setLineModes({Line::AerialLift});
        QTest::newRow("line mode without means of transport") << unmatchedMode << firstJourneyPage({}, walkBothEnds());

        auto coordinates = journeyRequest(stop(QString(), 48.1404f, 11.5581f), stop(QStringLiteral("2000")));
        // As with locations, 0 wanted results become 1, passed below as the last argument of
        // firstJourneyPage().
        coordinates.setMaximumResults(0);
        coordinates.setDateTimeMode(JourneyRequest::Arrival);
        auto coordinateItems = firstJourneyPage({}, walkBothEnds(), QStringLiteral("1"));
        // The indexes count from the first common item: 5 and 6 are the type and name of the
        // origin, 11 says whether the time is a departure or an arrival. The destination keeps its
        // identifier, so one request mixes both kinds of place.
        coordinateItems[5] = {QStringLiteral("type_origin"), QStringLiteral("coord")};
        coordinateItems[6] = {QStringLiteral("name_origin"), QStringLiteral("11.5581:48.1404:WGS84[DD.ddddd]")};
        coordinateItems[11] = {QStringLiteral("itdTripDateTimeDepArr"), QStringLiteral("arr")};
        QTest::newRow("coordinate, arrival, no results wanted") << coordinates << coordinateItems;
    }
    void testJourneyQuery()
    {
        QFETCH(JourneyRequest, request);
        QFETCH(QueryItems, expected);

        m_server->addRoute(HttpRoute::get(QStringLiteral("/efa/XML_TRIP_REQUEST2")),
                           HttpResponse(200, tripAnswer, "text/xml"));
        auto backend = makeBackend();
        TestJourneyReply reply(request);
        QVERIFY(run(reply, [&]() { return backend->queryJourney(request, &reply, m_nam.get()); }));
        QCOMPARE(onlyRequestItems(QStringLiteral("/efa/XML_TRIP_REQUEST2")), expected);
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), 1u);
        QCOMPARE(reply.result()[0].sections().at(0).route().line().name(), QStringLiteral("S1"));
    }

    void testAccessAndEgress_data()
    {
        QTest::addColumn<std::vector<IndividualTransport>>("access");
        QTest::addColumn<std::vector<IndividualTransport>>("egress");
        QTest::addColumn<QueryItems>("expected");
        using IT = IndividualTransport;
        const auto item = [](const char *name, const char *value) {
            return qMakePair(QString::fromLatin1(name), QString::fromLatin1(value));
        };
        // At each end the first mode in the list that has a code decides. The rented bike has none
        // and is passed over, so the walk behind it supplies 100.
        QTest::newRow("rented bike skipped") << std::vector<IT>({IT(IT::Bike, IT::Rent), IT(IT::Walk, IT::None)})
                                             << std::vector<IT>({IT(IT::Walk, IT::None)})
                                             << QueryItems({item("trITDepMOT", "100"), item("trITArrMOT", "100")});
        // An empty list sends no item for its end and does not fall back to walking. A bike of
        // one's own, without parking, is 102.
        QTest::newRow("empty access") << std::vector<IT>() << std::vector<IT>({IT(IT::Bike, IT::None)})
                                      << QueryItems({item("trITArrMOT", "102")});
        // Walking combined with parking has no code, so this list ends up like an empty one and
        // neither item is sent.
        QTest::newRow("nothing known") << std::vector<IT>({IT(IT::Walk, IT::Park)}) << std::vector<IT>()
                                       << QueryItems();
        // Both access modes have a code here, 101 and 100, and the earlier one is taken. A rented
        // car gives 103.
        QTest::newRow("bike and ride, car") << std::vector<IT>({IT(IT::Bike, IT::Park), IT(IT::Walk, IT::None)})
                                            << std::vector<IT>({IT(IT::Car, IT::Rent)})
                                            << QueryItems({item("trITDepMOT", "101"), item("trITArrMOT", "103")});
        // A parked car is 104, while being dropped off gives 103, the same code as the rented car
        // in the row above.
        QTest::newRow("park and ride, drop off")
            << std::vector<IT>({IT(IT::Car, IT::Park)}) << std::vector<IT>({IT(IT::Car, IT::Dropoff)})
            << QueryItems({item("trITDepMOT", "104"), item("trITArrMOT", "103")});
        // Neither a car without qualifier nor a pick-up has a code for the access end. That leaves
        // out trITDepMOT alone; the walk at the other end is still sent.
        QTest::newRow("car without qualifier")
            << std::vector<IT>({IT(IT::Car, IT::None), IT(IT::Car, IT::Pickup)})
            << std::vector<IT>({IT(IT::Walk, IT::None)}) << QueryItems({item("trITArrMOT", "100")});
    }
    void testAccessAndEgress()
    {
        QFETCH(std::vector<IndividualTransport>, access);
        QFETCH(std::vector<IndividualTransport>, egress);
        QFETCH(QueryItems, expected);

        m_server->addRoute(HttpRoute::get(QStringLiteral("/efa/XML_TRIP_REQUEST2")),
                           HttpResponse(200, tripAnswer, "text/xml"));
        auto request = journeyRequest();
        request.setAccessModes(std::move(access));
        request.setEgressModes(std::move(egress));
        auto backend = makeBackend();
        TestJourneyReply reply(request);
        QVERIFY(run(reply, [&]() { return backend->queryJourney(request, &reply, m_nam.get()); }));
        // Apart from the access items the request has to be the default one, so the modes may not
        // influence anything else.
        QCOMPARE(onlyRequestItems(QStringLiteral("/efa/XML_TRIP_REQUEST2")), firstJourneyPage({}, expected));
    }

    void testJourneyQueryNotSent_data()
    {
        QTest::addColumn<JourneyRequest>("request");
        auto noPublicTransport = journeyRequest();
        // With walking and individual transport only, public transport is not wanted, and the
        // query is refused although both ends are known.
        noPublicTransport.setModes(JourneySection::Walking | JourneySection::IndividualTransport);
        QTest::newRow("no public transport") << noPublicTransport;
        // A place known by name only, at either end, is enough to refuse the query. Each end has
        // its own row, so that a check of just one of them would be noticed.
        QTest::newRow("origin unknown") << journeyRequest(stop(QString()), stop(QStringLiteral("2000")));
        QTest::newRow("destination unknown") << journeyRequest(stop(QStringLiteral("1000")), stop(QString()));
    }
    void testJourneyQueryNotSent()
    {
        QFETCH(JourneyRequest, request);
        TestJourneyReply reply(request);
        QVERIFY(!makeBackend()->queryJourney(request, &reply, m_nam.get()));
        QTest::qWait(10);
        QVERIFY(m_server->requests().isEmpty());
    }

    void testJourneyPaging()
    {
        // Only the path of the configured command has a route, which ties the test to the
        // tripRequestCommand option given below.
        m_server->addRoute(HttpRoute::get(QStringLiteral("/efa/trip")), HttpResponse(200, tripAnswer, "text/xml"));
        auto backend = makeBackend({{QStringLiteral("tripRequestCommand"), QStringLiteral("trip")},
                                    {QStringLiteral("mId"), QStringLiteral("m1")}});
        const auto request = journeyRequest();
        TestJourneyReply reply(request);
        QVERIFY(run(reply, [&]() { return backend->queryJourney(request, &reply, m_nam.get()); }));
        // Index 3 is the first place behind the common items.
        QCOMPARE(onlyRequestItems(QStringLiteral("/efa/trip")).at(3),
                 qMakePair(QStringLiteral("mId"), QStringLiteral("m1")));

        for (const auto &[followUp, command] :
             {std::make_pair(reply.nextRequest(), "tripNext"), std::make_pair(reply.previousRequest(), "tripPrev")}) {
            m_server->clearRequests();
            TestJourneyReply pageReply(followUp);
            QVERIFY(run(pageReply, [&]() { return backend->queryJourney(followUp, &pageReply, m_nam.get()); }));
            auto expected = sessionItems(command);
            // sessionItems() knows nothing of mId, so it is inserted where the backend sends it;
            // follow-up requests must carry it just as the first one does.
            expected.insert(3, {QStringLiteral("mId"), QStringLiteral("m1")});
            QCOMPARE(onlyRequestItems(QStringLiteral("/efa/trip")), expected);
        }
    }

    void testJourneyErrors_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<Reply::Error>("error");
        QTest::addColumn<CacheHitType>("cached");
        QTest::newRow("not found") << HttpResponse(404) << Reply::NetworkError << CacheHitType::Miss;
        // The end tag does not match the open itdTripRequest element, so the reader reports an
        // error although the transfer went well.
        QTest::newRow("malformed") << HttpResponse(200, "<itdRequest><itdTripRequest></itdRequest>", "text/xml")
                                   << Reply::UnknownError << CacheHitType::Miss;
        // Only an answer that was read and held nothing is remembered as such.
        QTest::newRow("nothing found") << HttpResponse(200, "<itdRequest/>", "text/xml") << Reply::NoError
                                       << CacheHitType::NegativeHit;
    }
    void testJourneyErrors()
    {
        QFETCH(HttpResponse, response);
        QFETCH(Reply::Error, error);
        QFETCH(CacheHitType, cached);
        m_server->addRoute(HttpRoute::get(QStringLiteral("/efa/XML_TRIP_REQUEST2")), response);
        // The rows use the same request and therefore the same cache key, and init() does not
        // empty the cache. The row that stores a negative hit comes last for that reason: placed
        // earlier, its entry could turn up in the rows that expect a miss.
        const auto request = journeyRequest();
        auto backend = makeBackend();
        TestJourneyReply reply(request);
        QVERIFY(run(reply, [&]() { return backend->queryJourney(request, &reply, m_nam.get()); }));
        QCOMPARE(reply.error(), error);
        QVERIFY(reply.result().empty());
        QCOMPARE(Cache::lookupJourney(backendId, request.cacheKey()).type, cached);
    }
};

VELMORA_TEST_MAIN(EfaBackendTest)

#include "tst_efabackend.moc"
