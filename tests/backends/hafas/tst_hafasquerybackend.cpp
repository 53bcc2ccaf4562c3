/*
 * Drives HafasQueryBackend directly against a local HTTP server and checks the requests it sends,
 * how it reads the answers, and what ends up in the cache. A test builds a configured backend with
 * makeBackend(), installs a catch-all answer where one is needed, and hands a request, a reply
 * object and the redirecting network manager to a query method. That method returns at once
 * whether a query was started, while the outcome arrives later in the reply. Error, result and
 * cache state are therefore read only after waitForFinished(). Server, network manager and cache
 * are shared between tests, so init() empties the recorded requests, routes and cache before each
 * run.
 */
#include "backendtestutil.h"
#include "hafasqueryjourneywriter.h"
#include "hafastestutil.h"
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <cache.h>
#include <hafasquerybackend.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <memory>

using namespace Velmora;
using Test::HttpResponse;
using Test::HttpRoute;

using Test::coordinateLocation;
using Test::namedLocation;
using Test::QueryItems;

namespace {

// Cache entries are looked up under this id, so makeBackend() and the cache checks have to use the
// same string.
constexpr const char backendId[] = "test_hafasquery";
using TestLocationReply = Test::BackendTestReply<LocationReply>;
using TestStopoverReply = Test::BackendTestReply<StopoverReply>;
using TestJourneyReply = Test::BackendTestReply<JourneyReply>;

/** A backend configured as the loader does it. */
std::unique_ptr<HafasQueryBackend> makeBackend(const QString &endpoint = QStringLiteral("https://hafas.example/bin/"),
                                               bool withTimeZone = true, const QStringList &languages = {})
{
    auto backend = std::make_unique<HafasQueryBackend>();
    // The tests depend on these values. "test" and "ibnr" are the only identifier types the
    // backend is told about, and the product masks decide the line mode: a board entry with class
    // 8 becomes LocalTrain because 8 is listed there.
    QJsonObject options {
        {QStringLiteral("endpoint"), endpoint},
        {QStringLiteral("locationIdentifierType"), QStringLiteral("test")},
        {QStringLiteral("standardLocationIdentifierType"), QStringLiteral("ibnr")},
        {QStringLiteral("standardLocationIdentifierCountries"), QJsonArray {80}},
        {QStringLiteral("products"),
         QJsonArray {QJsonObject {{QStringLiteral("bitmasks"), QJsonArray {1, 2}},
                                  {QStringLiteral("mode"), QStringLiteral("LongDistanceTrain")}},
                     QJsonObject {{QStringLiteral("bitmasks"), QJsonArray {8}},
                                  {QStringLiteral("mode"), QStringLiteral("LocalTrain")}}}},
    };
    if (!HafasTest::writeOptions(*backend, HafasQueryBackend::staticMetaObject, options)) {
        // QVERIFY cannot be used here, since it returns without a value on failure and this
        // function has to return a backend. Aborting also keeps tests from running against a
        // half-configured one.
        qFatal("failed to write the options");
    }
    backend->setBackendId(QLatin1String(backendId));
    // Without a zone, request times go out as they were given. The row "departures without time
    // zone" relies on this being optional.
    if (withTimeZone) {
        backend->setTimeZone(QTimeZone("Europe/Berlin"));
    }
    backend->setSupportedLanguages(languages);
    // Initialisation comes last, once options, id, time zone and languages are all in place.
    backend->init();
    return backend;
}

// The name is derived from the id, as in "Stop 8011160", so a query that used the name where the
// identifier is expected would show up in the comparisons.
Location stop(const QString &type, const QString &id)
{
    Location loc;
    loc.setName(QStringLiteral("Stop ") + id);
    loc.setIdentifier(type, id);
    return loc;
}

/** A location the service cannot name: neither its identifiers, a coordinate nor a name. */
Location unusable()
{
    Location loc;
    // The type is neither "test" nor "ibnr", so the identifier is present but does not help the
    // backend.
    loc.setIdentifier(QStringLiteral("other"), QStringLiteral("1"));
    return loc;
}

/** 17:44 in Berlin on 12 October 2021, given in UTC. */
QDateTime boardTime()
{
    return QDateTime(QDate(2021, 10, 12), QTime(15, 44), Qt::UTC);
}

} // namespace

// Qt Test calls the private slots in order of declaration. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row and fetches its columns by name and
// exact type.
class HafasQueryBackendTest : public QObject
{
    Q_OBJECT
private:
    // The network manager keeps a pointer to the server, so the server has to be declared first:
    // it is then constructed before the manager and destroyed after it.
    Test::HttpServer m_server;
    Test::RedirectingNetworkAccessManager m_nam {&m_server};

    // Makes the given response the only one on offer, whatever is requested. Because the route
    // matches anything, a wrong URL does not fail here; tests that care about the URL inspect the
    // recorded request instead.
    void answer(const HttpResponse &response)
    {
        m_server.clearRoutes();
        m_server.addRoute(HttpRoute::any(), response);
    }

private Q_SLOTS:
    // Runs once before the other tests, and a failure here stops them all. The allowed host is the
    // one in makeBackend()'s default endpoint.
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_nam.allowHost(QStringLiteral("hafas.example"));
    }

    // Runs before each data row too, not just before each test function. Rows of failures() repeat
    // the same requests, so an entry left by one row could turn the miss expected by another into
    // a hit.
    void init()
    {
        m_server.clearRoutes();
        m_server.clearRequests();
        Test::clearCache();
    }

    void metaObject()
    {
        const auto mo = &HafasQueryBackend::staticMetaObject;
        QCOMPARE(mo->className(), "Velmora::HafasQueryBackend");
        QCOMPARE(mo->superClass(), &HafasBackend::staticMetaObject);
        // The class adds no options of its own, yet the two properties below must be found:
        // indexOfProperty() also searches base classes, so they are inherited.
        QVERIFY(HafasTest::ownOptions(*mo).isEmpty());
        QVERIFY(mo->indexOfProperty("endpoint") >= 0);
        QVERIFY(mo->indexOfProperty("pkcs12") >= 0);
    }

    void capabilities_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("capabilities");
        QTest::newRow("https") << QStringLiteral("https://hafas.example/bin/") << 0x21;
        QTest::newRow("http") << QStringLiteral("http://hafas.example/bin/") << 0x20;
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://hafas.example/bin/") << 0x20;
    }
    void capabilities()
    {
        QFETCH(QString, endpoint);
        QFETCH(int, capabilities);
        QCOMPARE(makeBackend(endpoint)->capabilities(), capabilities);
    }

    void needsLocationQuery_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<bool>("needed");
        QTest::newRow("name only") << namedLocation(QStringLiteral("Berlin Hbf")) << true;
        // the journey search could use it, but stations are looked up first
        QTest::newRow("coordinate only") << coordinateLocation(52.5f, 13.4f) << true;
        QTest::newRow("own identifier") << stop(QStringLiteral("test"), QStringLiteral("900100004")) << false;
        QTest::newRow("standard identifier") << stop(QStringLiteral("ibnr"), QStringLiteral("8011160")) << false;
        // The id equals that of the "ibnr" row above, which shows that the identifier type decides
        // and not the value.
        QTest::newRow("other identifier") << stop(QStringLiteral("uic"), QStringLiteral("8011160")) << true;
    }
    void needsLocationQuery()
    {
        QFETCH(Location, location);
        QFETCH(bool, needed);
        const auto backend = makeBackend();
        QCOMPARE(backend->needsLocationQuery(location, AbstractBackend::StopoverLookup), needed);
        QCOMPARE(backend->needsLocationQuery(location, AbstractBackend::JourneyLookup), needed);
        // For the cast value 7 the answer must be false in each row, even for locations that both
        // lookups above would have to resolve first.
        QVERIFY(!backend->needsLocationQuery(location, static_cast<AbstractBackend::QueryType>(7)));
    }

    void locationReference_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<QString>("reference");
        // This location has a name, an identifier and a coordinate at once. Together with the row
        // that has only name and coordinate, it fixes the order of preference: identifier, then
        // coordinate, then name.
        auto both = stop(QStringLiteral("test"), QStringLiteral("8011160"));
        both.setCoordinate(52.5f, 13.4f);
        QTest::newRow("identifier first") << both << QStringLiteral("A=1@L=8011160");
        QTest::newRow("standard identifier")
            << stop(QStringLiteral("ibnr"), QStringLiteral("8000105")) << QStringLiteral("A=1@L=8000105");
        auto placed = coordinateLocation(52.5f, 13.4f);
        placed.setName(QStringLiteral("Somewhere"));
        // single-precision products, truncated
        QTest::newRow("coordinate") << placed
                                    << QStringLiteral("A=1@X=") + QString::number(int(13.4f * 1000000.0f)) +
                QStringLiteral("@Y=") + QString::number(int(52.5f * 1000000.0f));
        QTest::newRow("name") << namedLocation(QStringLiteral("Berlin Hbf")) << QStringLiteral("A=1@G=Berlin Hbf");
        // With nothing to go by, the reference is empty. nothingToAsk() shows the consequence: a
        // journey to the same location is refused.
        QTest::newRow("nothing") << unusable() << QString();
    }
    void locationReference()
    {
        QFETCH(Location, location);
        QFETCH(QString, reference);
        QCOMPARE(makeBackend()->locationReference(location), reference);
    }

    void requests_data()
    {
        QTest::addColumn<QString>("kind");
        // A QVariant lets one table carry three request types. The "kind" column must agree with
        // the type stored, because value<T>() on a different type yields a default-constructed
        // request rather than an error.
        QTest::addColumn<QVariant>("request");
        QTest::addColumn<bool>("timeZone");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryItems>("query");

        // The expected coordinates repeat the float arithmetic on purpose. 13.4f is slightly below
        // 13.4, and its product with 1000000.0f rounds to 13400000 in single precision, while the
        // same product in double precision would be cut to 13399999.
        LocationRequest byCoordinate(coordinateLocation(52.5f, 13.4f));
        // Both limits are below the smallest value the coordinate search sends: a distance of 0
        // and a result count of -2 each go out as 1.
        byCoordinate.setMaximumDistance(0);
        byCoordinate.setMaximumResults(-2);
        // The double slash comes from an endpoint that ends in "/" followed by a path that starts
        // with one. With no supported languages the path falls back to "en", and the coordinate
        // search appends "y" to the language.
        QTest::newRow("stops by coordinate") << QStringLiteral("location") << QVariant::fromValue(byCoordinate) << true
                                             << QStringList() << QStringLiteral("/bin//query.exe/eny")
                                             << Test::queryItems({{"performLocating", QStringLiteral("2")},
                                                                  {"tpl", QStringLiteral("stop2json")},
                                                                  {"look_x", QString::number(int(13.4f * 1000000.0f))},
                                                                  {"look_y", QString::number(int(52.5f * 1000000.0f))},
                                                                  {"look_maxdist", QStringLiteral("1")},
                                                                  {"look_maxno", QStringLiteral("1")}});

        // The name contains characters that matter in a query string. An unescaped "&" would end
        // the parameter after "Jannowitzbrücke ", and an unescaped "+" could be read as a blank.
        LocationRequest byName(namedLocation(QStringLiteral("S+U Jannowitzbrücke & Co")));
        byName.setMaximumResults(5);
        QTest::newRow("stops by name") << QStringLiteral("location") << QVariant::fromValue(byName) << true
                                       << QStringList {QStringLiteral("de")}
                                       << QStringLiteral("/bin//ajax-getstop.exe/de")
                                       << Test::queryItems(
                                              {{"getstop", QStringLiteral("1")},
                                               {"REQ0JourneyStopsS0A", QStringLiteral("255")},
                                               {"REQ0JourneyStopsS0G", QStringLiteral("S+U Jannowitzbrücke & Co")},
                                               {"REQ0JourneyStopsB", QStringLiteral("5")},
                                               {"js", QStringLiteral("true")}});

        StopoverRequest departures(stop(QStringLiteral("ibnr"), QStringLiteral("8011160")));
        departures.setDateTime(boardTime());
        departures.setMaximumResults(0);
        // Builds the expected board query, in which only type, maximum and time vary between rows.
        // The station goes out as its bare id here, not in the "A=1@L=" form that journeys use.
        const auto board = [](const char *type, const QString &max, const QString &time) {
            return Test::queryItems({{"boardType", QLatin1String(type)},
                                     {"disableEquivs", QStringLiteral("0")},
                                     {"maxJourneys", max},
                                     {"input", QStringLiteral("8011160")},
                                     {"date", QStringLiteral("12.10.21")},
                                     {"time", time},
                                     {"L", QStringLiteral("vs_java3")},
                                     {"start", QStringLiteral("yes")}});
        };
        QTest::newRow("departures") << QStringLiteral("stopover") << QVariant::fromValue(departures) << true
                                    << QStringList() << QStringLiteral("/bin//stboard.exe/en")
                                    << board("dep", QStringLiteral("0"), QStringLiteral("17:44"));
        // The same request as above, but the time stays at 15:44 as given. With the Berlin zone it
        // becomes 17:44, since Berlin is two hours ahead of UTC on that date.
        QTest::newRow("departures without time zone")
            << QStringLiteral("stopover") << QVariant::fromValue(departures) << false << QStringList()
            << QStringLiteral("/bin//stboard.exe/en") << board("dep", QStringLiteral("0"), QStringLiteral("15:44"));
        auto arrivals = departures;
        arrivals.setMode(StopoverRequest::QueryArrival);
        // Unlike the coordinate search, boards do not raise the maximum: 0 and -3 are both sent
        // unchanged.
        arrivals.setMaximumResults(-3);
        QTest::newRow("arrivals") << QStringLiteral("stopover") << QVariant::fromValue(arrivals) << true
                                  << QStringList() << QStringLiteral("/bin//stboard.exe/en")
                                  << board("arr", QStringLiteral("-3"), QStringLiteral("17:44"));

        // The origin has only a name. needsLocationQuery() would ask for a lookup first, but
        // queryJourney() itself accepts the name and sends it as "A=1@G=Berlin Hbf".
        JourneyRequest journey(namedLocation(QStringLiteral("Berlin Hbf")),
                               stop(QStringLiteral("test"), QStringLiteral("8000105")));
        journey.setDateTime(boardTime());
        // Only the origin reference and the search direction vary. The direction is "1" when the
        // date is a departure time, which is the default of the request, and "0" when it is an
        // arrival time.
        const auto trip = [](const QString &from, const QString &forward) {
            return Test::queryItems({{"REQ0JourneyStopsS0ID", from},
                                     {"REQ0JourneyStopsZ0ID", QStringLiteral("A=1@L=8000105")},
                                     {"REQ0JourneyDate", QStringLiteral("12.10.21")},
                                     {"REQ0JourneyTime", QStringLiteral("17:44")},
                                     {"REQ0HafasSearchForw", forward},
                                     {"REQ0JourneyProduct_prod_list_1", QStringLiteral("1111111111")},
                                     {"start", QStringLiteral("Suchen")},
                                     {"h2g-direct", QStringLiteral("11")},
                                     {"clientType", QStringLiteral("ANDROID")}});
        };
        QTest::newRow("journey") << QStringLiteral("journey") << QVariant::fromValue(journey) << true << QStringList()
                                 << QStringLiteral("/bin//query.exe/en")
                                 << trip(QStringLiteral("A=1@G=Berlin Hbf"), QStringLiteral("1"));
        auto arriving = journey;
        arriving.setFrom(coordinateLocation(52.5f, 13.4f));
        arriving.setDateTimeMode(JourneyRequest::Arrival);
        QTest::newRow("journey by arrival")
            << QStringLiteral("journey") << QVariant::fromValue(arriving) << true << QStringList()
            << QStringLiteral("/bin//query.exe/en")
            << trip(QStringLiteral("A=1@X=") + QString::number(int(13.4f * 1000000.0f)) + QStringLiteral("@Y=") +
                        QString::number(int(52.5f * 1000000.0f)),
                    QStringLiteral("0"));
    }
    void requests()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, request);
        QFETCH(bool, timeZone);
        QFETCH(QStringList, languages);
        QFETCH(QString, path);
        QFETCH(QueryItems, query);

        // Only the outgoing request matters here, so a plain server error is enough to bring each
        // kind of reply to its end without needing a valid body for it.
        answer(HttpResponse(500));
        const auto backend = makeBackend(QStringLiteral("https://hafas.example/bin/"), timeZone, languages);
        // Each branch needs the concrete reply type to start and await its query, then moves it
        // here so that the checks after the branches can be shared.
        std::unique_ptr<Reply> reply;
        if (kind == QLatin1String("location")) {
            auto r = std::make_unique<TestLocationReply>(request.value<LocationRequest>());
            QVERIFY(backend->queryLocation(r->request(), r.get(), &m_nam));
            QVERIFY(r->waitForFinished());
            reply = std::move(r);
        } else if (kind == QLatin1String("stopover")) {
            auto r = std::make_unique<TestStopoverReply>(request.value<StopoverRequest>());
            QVERIFY(backend->queryStopover(r->request(), r.get(), &m_nam));
            QVERIFY(r->waitForFinished());
            reply = std::move(r);
        } else {
            auto r = std::make_unique<TestJourneyReply>(request.value<JourneyRequest>());
            QVERIFY(backend->queryJourney(r->request(), r.get(), &m_nam));
            QVERIFY(r->waitForFinished());
            reply = std::move(r);
        }
        QCOMPARE(reply->error(), Reply::NetworkError);

        // This guards constFirst(), which must not be called on an empty list, and also shows that
        // the failed query was not repeated.
        QCOMPARE(m_server.requests().size(), 1);
        const auto &sent = m_server.requests().constFirst();
        QCOMPARE(sent.method, QByteArray("GET"));
        // Scheme and host are taken from the URL as the backend asked for it, because the request
        // itself ends up at the local test server.
        QCOMPARE(sent.originalUrl.scheme(), QStringLiteral("https"));
        QCOMPARE(sent.originalUrl.host(), QStringLiteral("hafas.example"));
        QCOMPARE(sent.path(), path);
        // The lists are compared item by item, so the order of the parameters counts as well as
        // their decoded values.
        QCOMPARE(sent.query().queryItems(QUrl::FullyDecoded), query);
        // user text arrives as typed: no bare "+" that servers read as a blank
        QVERIFY(!sent.query().query(QUrl::FullyEncoded).contains(QLatin1Char('+')));
    }

    // Requests the backend cannot serve must be refused by returning false straight away, with
    // nothing sent. Each case breaks one condition and keeps the rest usable, so the refusal has a
    // single cause.
    void nothingToAsk()
    {
        const auto backend = makeBackend();
        const auto from = stop(QStringLiteral("test"), QStringLiteral("8011160"));

        // Both ends have a known identifier, so the restriction to walking is what leaves nothing
        // to ask.
        JourneyRequest walkOnly(from, from);
        walkOnly.setModes(JourneySection::Walking);
        TestJourneyReply journeyReply(walkOnly);
        QVERIFY(!backend->queryJourney(walkOnly, &journeyReply, &m_nam));
        // One end without a usable reference is enough to refuse the journey; here it is the
        // destination.
        const JourneyRequest unresolved(from, unusable());
        QVERIFY(!backend->queryJourney(unresolved, &journeyReply, &m_nam));

        // A coordinate will do as the end of a journey, but a board needs a station identifier.
        const StopoverRequest noStation(coordinateLocation(52.5f, 13.4f));
        TestStopoverReply stopoverReply(noStation);
        QVERIFY(!backend->queryStopover(noStation, &stopoverReply, &m_nam));

        LocationRequest sharing(namedLocation(QStringLiteral("Berlin Hbf")));
        // The name alone could be searched for. The query is refused because only rented vehicle
        // stations are wanted.
        sharing.setTypes(Location::RentedVehicleStation);
        TestLocationReply locationReply(sharing);
        QVERIFY(!backend->queryLocation(sharing, &locationReply, &m_nam));
        const LocationRequest empty(Location {});
        QVERIFY(!backend->queryLocation(empty, &locationReply, &m_nam));

        // Lets the event loop run, so that a request sent by mistake would reach the server.
        // Without the wait the list would be empty in either case and the check would prove
        // nothing.
        QTest::qWait(20);
        QVERIFY(m_server.requests().isEmpty());
    }

    void locations_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        // The body is a script that wraps the JSON object, so the backend has to cut out the
        // object before parsing. The byte f6 is "ö" in ISO-8859-1 but not valid UTF-8 on its own,
        // so the name is right only if the declared charset is applied.
        const QByteArray json("SLs.sls={\"suggestions\":[{\"value\":\"K\xf6ln Hbf\",\"extId\":\"8000207\","
                              "\"xcoord\":\"6958730\",\"ycoord\":\"50943029\"}]};SLs.showSuggestion();");
        QTest::newRow("declared charset")
            << QByteArray("application/json; charset=ISO-8859-1") << json << QStringLiteral("Köln Hbf");
        // Differs from the row above in quotes, letter case and the missing blank after the
        // semicolon, none of which may affect how the charset is recognised.
        QTest::newRow("quoted charset") << QByteArray("text/javascript;charset=\"iso-8859-1\"") << json
                                        << QStringLiteral("Köln Hbf");
        QTest::newRow("unknown charset, as sent")
            << QByteArray("application/json; charset=x-no-such") << QByteArray(json).replace("\xf6", "\xc3\xb6")
            << QStringLiteral("Köln Hbf");
    }
    void locations()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        answer(HttpResponse(200, body, contentType));
        const auto backend = makeBackend();
        TestLocationReply reply {LocationRequest(namedLocation(QStringLiteral("Köln")))};
        QVERIFY(backend->queryLocation(reply.request(), &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), std::size_t(1));
        const auto &location = reply.result().front();
        QCOMPARE(location.name(), name);
        // The single extId is stored under both configured identifier types, which is why a
        // location found this way can be used with either.
        QCOMPARE(location.identifier(QStringLiteral("test")), QStringLiteral("8000207"));
        QCOMPARE(location.identifier(QStringLiteral("ibnr")), QStringLiteral("8000207"));
        // Coordinates arrive as integers in millionths of a degree: ycoord 50943029 becomes
        // latitude 50.943029.
        QCOMPARE(location.latitude(), 50.943029f);

        // cached for 30 days
        const auto cached = Cache::lookupLocation(QLatin1String(backendId), reply.request().cacheKey());
        QCOMPARE(cached.type, CacheHitType::PositiveHit);
        QCOMPARE(cached.data.front().name(), name);
        // 2592000 is 30 times 86400 seconds. The tolerance of just under 10 seconds covers the
        // time between storing the entry and this check.
        QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(
                         Test::locationCacheExpiry(QLatin1String(backendId), reply.request().cacheKey())) -
                     2592000) < 10);
    }

    void coordinateSearch()
    {
        // The keys are not quoted, so this is not strict JSON. The search must still succeed and
        // deliver the stop, although a warning is logged on the way.
        answer(HttpResponse(200, "{stops:[{extId:\"8011160\",name:\"Berlin Hbf\",x:\"13369549\",y:\"52525589\"}]}",
                            "text/javascript"));
        const auto backend = makeBackend();
        TestLocationReply reply {LocationRequest(coordinateLocation(52.5f, 13.4f))};
        QVERIFY(backend->queryLocation(reply.request(), &reply, &m_nam));
        // This has to be registered before waiting, because the answer is parsed while the event
        // loop runs. Qt Test also fails the test if the announced message never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\"")));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), std::size_t(1));
        QCOMPARE(reply.result().front().name(), QStringLiteral("Berlin Hbf"));
    }

    void boards_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("departures") << int(StopoverRequest::QueryDeparture);
        QTest::newRow("arrivals") << int(StopoverRequest::QueryArrival);
    }
    // Both rows receive the same XML, so the mode of the request alone decides whether the times
    // are stored as arrival or departure. An e_delay of 3 means minutes: 17:50 scheduled gives
    // 17:53 expected, hence the 180 seconds.
    void boards()
    {
        QFETCH(int, mode);
        answer(HttpResponse(200,
                            "<Journey fpTime=\"17:50\" fpDate=\"12.10.21\" e_delay=\"3\" hafasname=\"RE 1\" "
                            "class=\"8\" targetLoc=\"Magdeburg Hbf\"></Journey>",
                            "text/xml"));
        const auto backend = makeBackend();
        StopoverRequest request(stop(QStringLiteral("test"), QStringLiteral("8011160")));
        request.setMode(static_cast<StopoverRequest::Mode>(mode));
        request.setDateTime(boardTime());
        TestStopoverReply reply(request);
        QVERIFY(backend->queryStopover(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), std::size_t(1));
        const auto &stopover = reply.result().front();
        const QDateTime scheduled(QDate(2021, 10, 12), QTime(17, 50), QTimeZone("Europe/Berlin"));
        const bool arrival = mode == StopoverRequest::QueryArrival;
        QCOMPARE(arrival ? stopover.scheduledArrivalTime() : stopover.scheduledDepartureTime(), scheduled);
        QCOMPARE(arrival ? stopover.expectedArrivalTime() : stopover.expectedDepartureTime(), scheduled.addSecs(180));
        // The times of the other direction must stay unset and not be filled with a copy.
        QVERIFY(!(arrival ? stopover.scheduledDepartureTime() : stopover.scheduledArrivalTime()).isValid());
        QCOMPARE(stopover.route().line().mode(), Line::LocalTrain);
    }

    void journeys()
    {
        // The document is packed as gzip here, while failures() sends one in zlib framing, so
        // between them the tests cover both forms of compression.
        answer(
            HttpResponse(200, HafasTest::gzipFramed(HafasTest::trainDocument().build()), "application/octet-stream"));
        const auto backend = makeBackend();
        JourneyRequest request(stop(QStringLiteral("test"), QStringLiteral("8011160")),
                               stop(QStringLiteral("test"), QStringLiteral("8002549")));
        // Given as 08:00 UTC, which is 09:00 in Berlin in March before summer time starts. The
        // 09:10 departure expected below is local time.
        request.setDateTime(QDateTime(QDate(2024, 3, 15), QTime(8, 0), Qt::UTC));
        TestJourneyReply reply(request);
        QVERIFY(backend->queryJourney(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), std::size_t(1));
        const auto &section = reply.result().front().sections().front();
        QCOMPARE(section.route().line().name(), QStringLiteral("ICE 802"));
        QCOMPARE(section.route().line().mode(), Line::LongDistanceTrain);
        QCOMPARE(section.scheduledDepartureTime(),
                 QDateTime(QDate(2024, 3, 15), QTime(9, 10), QTimeZone("Europe/Berlin")));
        QCOMPARE(section.from().identifier(QStringLiteral("test")), QStringLiteral("8011160"));
    }

    // Fixes which outcomes are remembered. Server errors and unreadable bodies leave no cache
    // entry, so a later query can try again, while a well-formed answer is stored even if it has
    // no results.
    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("cache");

        const auto miss = int(CacheHitType::Miss);
        const auto negative = int(CacheHitType::NegativeHit);
        const auto positive = int(CacheHitType::PositiveHit);
        const QByteArray html("<html><body>Service unavailable");
        // For a 503 the body is irrelevant: all four kinds must report NetworkError. The same HTML
        // sent with status 200 is a parsing failure instead and gives UnknownError in the rows
        // below.
        for (const char *kind : {"name", "coordinate", "board", "journey"}) {
            const auto name = QString::fromLatin1(kind);
            QTest::addRow("%s: server error", kind) << name << 503 << html << int(Reply::NetworkError) << miss;
        }
        QTest::newRow("name: not JSON") << QStringLiteral("name") << 200 << html << int(Reply::UnknownError) << miss;
        QTest::newRow("coordinate: not JSON")
            << QStringLiteral("coordinate") << 200 << html << int(Reply::UnknownError) << miss;
        QTest::newRow("board: not XML") << QStringLiteral("board") << 200 << QByteArray("Internal error")
                                        << int(Reply::UnknownError) << miss;
        QTest::newRow("journey: not compressed")
            << QStringLiteral("journey") << 200 << html << int(Reply::UnknownError) << miss;
        // an answer without results is an answer
        QTest::newRow("name: no suggestions")
            << QStringLiteral("name") << 200 << QByteArray("{\"suggestions\":[]}") << int(Reply::NoError) << positive;
        // An empty board ends with NoError like the empty suggestion list above, but is stored as
        // a negative hit, whereas the list is stored as a positive one.
        QTest::newRow("board: no departures")
            << QStringLiteral("board") << 200 << QByteArray("<StationTable/>") << int(Reply::NoError) << negative;
        // This document unpacks and parses correctly but carries an error code. That counts as an
        // answer from the service, so it ends as NoResults and is cached, unlike a body that
        // cannot be read.
        HafasTest::JourneyDocumentWriter rejected;
        rejected.errorCode = 890;
        QTest::newRow("journey: rejected by the service")
            << QStringLiteral("journey") << 200 << HafasTest::zlibFramed(rejected.build()) << int(Reply::NoResults)
            << negative;
    }
    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(int, cache);

        answer(HttpResponse(status, body));
        const auto backend = makeBackend();
        const auto station = stop(QStringLiteral("test"), QStringLiteral("8011160"));
        const QString id = QLatin1String(backendId);
        std::unique_ptr<Reply> reply;
        CacheHitType cacheState = CacheHitType::Miss;
        if (kind == QLatin1String("name") || kind == QLatin1String("coordinate")) {
            auto r = std::make_unique<TestLocationReply>(LocationRequest(kind == QLatin1String("name")
                                                                             ? namedLocation(QStringLiteral("Berlin"))
                                                                             : coordinateLocation(52.5f, 13.4f)));
            QVERIFY(backend->queryLocation(r->request(), r.get(), &m_nam));
            // The parser's warning is announced only for rows that reach the parser and fail
            // there. For a 503 no such message comes, and an announced message that stays away
            // would itself fail the test.
            if (status == 200 && error != Reply::NoError) {
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\"illegal value\"")));
            }
            QVERIFY(r->waitForFinished());
            // The state is read before the reply is moved away, since r is null afterwards. The
            // key comes from the reply's own request, and each kind of query has its own lookup
            // function.
            cacheState = Cache::lookupLocation(id, r->request().cacheKey()).type;
            reply = std::move(r);
        } else if (kind == QLatin1String("board")) {
            StopoverRequest request(station);
            request.setDateTime(boardTime());
            auto r = std::make_unique<TestStopoverReply>(request);
            QVERIFY(backend->queryStopover(request, r.get(), &m_nam));
            QVERIFY(r->waitForFinished());
            cacheState = Cache::lookupDeparture(id, r->request().cacheKey()).type;
            reply = std::move(r);
        } else {
            JourneyRequest request(station, stop(QStringLiteral("test"), QStringLiteral("8000105")));
            request.setDateTime(boardTime());
            auto r = std::make_unique<TestJourneyReply>(request);
            QVERIFY(backend->queryJourney(request, r.get(), &m_nam));
            QVERIFY(r->waitForFinished());
            cacheState = Cache::lookupJourney(id, r->request().cacheKey()).type;
            reply = std::move(r);
        }
        QCOMPARE(int(reply->error()), error);
        // NoResults is a regular outcome and needs no message; the real errors must explain
        // themselves.
        if (error != Reply::NoError && error != Reply::NoResults) {
            QVERIFY(!reply->errorString().isEmpty());
        }
        QCOMPARE(int(cacheState), cache);
    }

    void replyDeletedFirst()
    {
        // The delay keeps the answer pending while the reply is being deleted, which is the
        // situation under test.
        answer(HttpResponse(200, "<StationTable/>").withDelay(100));
        const auto backend = makeBackend();
        const StopoverRequest request(stop(QStringLiteral("test"), QStringLiteral("8011160")));
        auto reply = std::make_unique<TestStopoverReply>(request);
        QVERIFY(backend->queryStopover(request, reply.get(), &m_nam));
        // The network reply is found as a child of the reply, so Qt's object tree deletes it
        // together with its parent. QPointer turns null when that happens, which makes the
        // deletion visible below.
        QPointer<QNetworkReply> netReply = reply->findChild<QNetworkReply *>();
        QVERIFY(netReply);
        reply.reset();
        QVERIFY(!netReply);
        // Waits beyond the 100 ms delay, so that a handler still attached to the deleted reply
        // would run now and not after the test has ended.
        QTest::qWait(200);
    }
};

// The generated moc file has to be included below because the Q_OBJECT class is defined in this
// source file and not in a header.
VELMORA_TEST_MAIN(HafasQueryBackendTest)

#include "tst_hafasquerybackend.moc"
