/*
 * Runs the OpenTripPlanner GraphQL backend against a local HTTP server and checks both directions
 * of its work: the URL, headers, query document and variables it sends, and the results, errors
 * and paging data it builds from canned answers. A test makes a backend for one API version,
 * starts a query through a network manager that redirects to the server, waits for the reply and
 * then inspects the recorded request or the reply. The server and the network manager are rebuilt
 * around each test run, so recorded requests don't carry over. Most cases are table rows that set
 * the default, "otp2", "20170808" and "entur" variants side by side.
 */
#include "httpserver.h"
#include "opentripplannertestutil.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <cache.h>
#include <graphqlrequest.h>
#include <individualtransport.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <opentripplannergraphqlbackend.h>
#include <opentripplannerrequestcontext.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Serves as the backend id, as the identifier type of locations and as the first part of cache
// lookups, so these have to stay the same string for the lookups in the tests to match.
const QString backendName = QStringLiteral("test-otp");

// Text that doesn't parse, or isn't an array, gives an empty array instead of an error, so a typo
// in a literal shows up only in later checks.
QJsonArray jsonArray(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

/** The query text a document is sent as. */
QString documentText(const QString &path)
{
    QFile f(path);
    // The marker text can't equal a sent query, so a missing resource fails the comparison in the
    // calling test and the output names the path.
    if (!f.open(QFile::ReadOnly)) {
        return QStringLiteral("<missing %1>").arg(path);
    }
    // The expected text goes through the same minify step as the sent one, so the comparison tells
    // which document was chosen and doesn't test the minifying itself.
    return QString::fromUtf8(ZanGraphQLRequest::minify(f.readAll()));
}

// The arguments are floats, which matters when they come back as JSON doubles: 52.52f widens to
// about 52.5200005, and QCOMPARE on doubles is too strict to accept that as 52.52. Expectations
// therefore use double(52.52f), or values such as 52.5 and 13.25 that a float holds exactly.
Location coordinate(float lat, float lon)
{
    Location loc;
    loc.setCoordinate(lat, lon);
    return loc;
}

// Data tables hold line modes as plain ints in a QVariantList; this casts them back to the enum
// for setLineModes(). An entry that isn't a number would silently become mode 0.
std::vector<Line::Mode> lineModesOf(const QVariantList &list)
{
    std::vector<Line::Mode> modes;
    for (const auto &mode : list) {
        modes.push_back(Line::Mode(mode.toInt()));
    }
    return modes;
}

// Given in UTC on purpose: the backends made here use Europe/Berlin, two hours ahead in May, so an
// expected 10:00 proves that the time was converted and not just copied.
const QDateTime requestTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot
// without that suffix, which then runs once per row. QFETCH names and types must match the
// addColumn() calls exactly, or the test aborts at run time.
class OpenTripPlannerGraphQLBackendTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the network manager, which gets a raw pointer to it, so that the server is
    // also the later of the two to be destroyed.
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<RedirectingNetworkAccessManager> m_nam;

    // Endpoint, API version, id and time zone are all in place before init() runs; tests that need
    // extra headers or languages add them to the returned object afterwards. The default endpoint
    // ends in a slash because "index/graphql" is appended to it for the versions other than entur.
    std::unique_ptr<OpenTripPlannerGraphQLBackend>
    makeBackend(const QString &apiVersion,
                const QString &endpoint = QStringLiteral("https://otp.example/routers/default/"))
    {
        auto backend = std::make_unique<OpenTripPlannerGraphQLBackend>();
        setOption(*backend, "endpoint", endpoint);
        setOption(*backend, "apiVersion", apiVersion);
        backend->setBackendId(backendName);
        backend->setTimeZone(QTimeZone("Europe/Berlin"));
        backend->init();
        return backend;
    }

    /** The JSON body of the only request the server got. */
    QJsonObject onlyRequestBody()
    {
        const auto requests = m_server->requests();
        // Returning an empty object keeps the test from reading a request that isn't there.
        // Lookups then give undefined values, the caller's comparison fails, and the warning tells
        // how many requests there really were.
        if (requests.size() != 1) {
            qWarning() << "expected one request, got" << requests.size();
            return {};
        }
        return QJsonDocument::fromJson(requests.constFirst().body).object();
    }

    // Reads the recorded request anew on each call and inherits the rule that there must be
    // exactly one, so a test with two queries has to clear the requests in between.
    QJsonObject variables() { return onlyRequestBody().value(QLatin1String("variables")).toObject(); }

    // Replaces the current answer instead of adding one: without clearing the routes first, the
    // default set up in init() would still be registered next to the new one. Call it before
    // starting the query.
    void answer(const QByteArray &body, int status = 200)
    {
        m_server->clearRoutes();
        m_server->addRoute(HttpRoute::post(QString()), HttpResponse::json(body, status));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so every row
    // starts with no recorded requests and the default answer.
    void init()
    {
        m_server = std::make_unique<HttpServer>();
        m_nam = std::make_unique<RedirectingNetworkAccessManager>(m_server.get());
        // Hosts such as otp.example are made up. Redirecting everything brings the requests to the
        // local server, while the recorded originalUrl still holds the address the backend asked
        // for.
        m_nam->setRedirectEverything(true);
        // A well-formed answer without any results lets a query finish, which is enough for tests
        // that look only at the request.
        answer(R"({"data":{}})");
    }
    // Goes in reverse order of creation, as the network manager was built on the server's raw
    // pointer.
    void cleanup()
    {
        m_nam.reset();
        m_server.reset();
    }

    // Checks defaults, then sets options through the meta-object and follows them into a real
    // request. A misspelt property name makes indexOfProperty() return -1, which reads as an empty
    // list and so fails the comparison.
    void options()
    {
        OpenTripPlannerGraphQLBackend backend;
        const auto &mo = OpenTripPlannerGraphQLBackend::staticMetaObject;
        QCOMPARE(mo.superClass(), &AbstractBackend::staticMetaObject);
        QCOMPARE(mo.property(mo.indexOfProperty("supportedTransitModes")).readOnGadget(&backend).toStringList(),
                 QStringList {QStringLiteral("TRANSIT")});
        QCOMPARE(mo.property(mo.indexOfProperty("supportedRentalModes")).readOnGadget(&backend).toStringList(),
                 QStringList {QStringLiteral("BICYCLE")});

        QVERIFY(setOption(backend, "endpoint", QStringLiteral("https://otp.example/")));
        QVERIFY(setOption(backend, "supportedTransitModes",
                          QStringList {QStringLiteral("TRANSIT"), QStringLiteral("CARPOOL")}));
        QVERIFY(setOption(backend, "ifoptPrefix", QStringLiteral("hbg")));
        // Two complete headers are mixed with one that has no name and one that has no value. The
        // request recorded below has to carry X-Api-Key and X-Client with their values, and no
        // X-Empty at all.
        QVERIFY(setOption(backend, "extraHttpHeaders", jsonArray(R"([
            {"name":"X-Api-Key","value":"k3y"},{"name":"","value":"skipped"},{"name":"X-Empty","value":""},
            {"name":"X-Client","value":"Zanthe - Velmora"}])")));
        // The second network is an empty object; the check here is only that setting the option
        // with such an entry reports success.
        QVERIFY(setOption(
            backend, "rentalVehicleNetworks",
            QJsonDocument::fromJson(R"({"a":{"name":"A-Bike","vehicleTypes":"Bicycle"},"gone":{}})").object()));
        backend.setBackendId(backendName);
        backend.init();
        // The header values stay out of the meta-object.
        QVERIFY(mo.property(mo.indexOfProperty("extraHttpHeaders"))
                    .readOnGadget(&backend)
                    .value<QJsonValue>()
                    .toArray()
                    .isEmpty());

        DrivenReply<LocationReply> reply(LocationRequest(coordinate(52.5f, 13.4f)), nullptr);
        QVERIFY(runQuery(reply, [&] { return backend.queryLocation(reply.request(), &reply, m_nam.get()); }));
        const auto recorded = m_server->requests().constFirst();
        QCOMPARE(recorded.originalUrl, QUrl(QStringLiteral("https://otp.example/index/graphql")));
        QCOMPARE(recorded.header("X-Api-Key"), QByteArray("k3y"));
        QCOMPARE(recorded.header("X-Client"), QByteArray("Zanthe - Velmora"));
        QVERIFY(!recorded.hasHeader("X-Empty"));
        QCOMPARE(recorded.header("Content-Type"), QByteArray("application/json"));
    }

    // Sends a request with a secret header while dumping to a temporary directory is switched on,
    // then searches every dumped file for the secret.
    void requestDumpsMaskHeaderValues()
    {
        QTemporaryDir logDir;
        qputenv("VELMORA_LOG_DIR", QFile::encodeName(logDir.path()));
        const auto backend = makeBackend(QStringLiteral("otp2"));
        QVERIFY(setOption(*backend, "extraHttpHeaders",
                          jsonArray(R"([{"name":"digitransit-subscription-key","value":"s3cr3t-k3y"}])")));
        LocationRequest request(coordinate(60.17f, 24.94f));
        DrivenReply<LocationReply> reply(request, nullptr);
        const bool finished = runQuery(reply, [&] { return backend->queryLocation(request, &reply, m_nam.get()); });
        // Has to come before the check of the result: QVERIFY returns from the function on
        // failure, and the variable would then stay set for the tests that follow, pointing to a
        // deleted directory.
        qunsetenv("VELMORA_LOG_DIR");
        QVERIFY(finished);
        // Proves that the real value went over the wire, so its absence from the files below can't
        // come from the header not being set.
        QCOMPARE(m_server->requests().constFirst().header("digitransit-subscription-key"), QByteArray("s3cr3t-k3y"));

        QDirIterator it(logDir.path(), QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QFile::ReadOnly));
            QVERIFY2(!f.readAll().contains("s3cr3t-k3y"), qPrintable(f.fileName()));
            ++files;
        }
        // Without a minimum count the loop would also pass on an empty directory, that is, when
        // nothing was dumped.
        QVERIFY(files >= 3);
    }

    // The value is a set of bits. Comparing the rows, the lowest bit goes with an endpoint
    // starting with "https" (7 against 6 for otp2), and the other two, worth 6 together, appear
    // only for otp2. The last row expects 0, so the scheme is matched in lower case only.
    void capabilities_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("apiVersion");
        QTest::addColumn<int>("capabilities");

        QTest::newRow("https otp2") << QStringLiteral("https://a/") << QStringLiteral("otp2") << 7;
        QTest::newRow("http otp2") << QStringLiteral("http://a/") << QStringLiteral("otp2") << 6;
        QTest::newRow("https default") << QStringLiteral("https://a/") << QString() << 1;
        QTest::newRow("https entur") << QStringLiteral("https://a/") << QStringLiteral("entur") << 1;
        QTest::newRow("capital scheme") << QStringLiteral("HTTPS://a/") << QStringLiteral("20170808") << 0;
    }
    void capabilities()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, apiVersion);
        QFETCH(int, capabilities);
        QCOMPARE(makeBackend(apiVersion, endpoint)->capabilities(), capabilities);
    }

    // An identifier alone isn't enough even when it belongs to this backend, as stopover and
    // journey queries send latitude and longitude. A location with a coordinate can be used
    // directly.
    void needsLocationQuery()
    {
        const auto backend = makeBackend(QString());
        Location withId;
        withId.setIdentifier(backendName, QStringLiteral("1:2"));
        QVERIFY(backend->needsLocationQuery(withId, AbstractBackend::StopoverLookup));
        QVERIFY(backend->needsLocationQuery(withId, AbstractBackend::JourneyLookup));
        QVERIFY(!backend->needsLocationQuery(coordinate(1, 2), AbstractBackend::StopoverLookup));
        QVERIFY(!backend->needsLocationQuery(coordinate(1, 2), AbstractBackend::JourneyLookup));
    }

    // The "document" column is the resource path below otp/ without its suffix. Versions may share
    // one: "20170808" uses the default document for coordinates but has its own for names.
    // "cached" is true just for the rows that ask for stops alone.
    void locationQuery_data()
    {
        QTest::addColumn<QString>("apiVersion");
        QTest::addColumn<bool>("byCoordinate");
        QTest::addColumn<int>("types");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("placeTypes");
        QTest::addColumn<bool>("cached");

        const int stop = Location::Stop;
        const int both = Location::Stop | Location::RentedVehicleStation;
        QTest::newRow("default coordinate")
            << QString() << true << both << QStringLiteral("stationByCoordinate")
            << QStringList {QStringLiteral("STOP"), QStringLiteral("BICYCLE_RENT")} << false;
        QTest::newRow("default stops only") << QString() << true << stop << QStringLiteral("stationByCoordinate")
                                            << QStringList {QStringLiteral("STOP")} << true;
        // Asking for single vehicles gives the same place type as asking for rental stations.
        QTest::newRow("vehicles only") << QStringLiteral("otp2") << true << int(Location::RentedVehicle)
                                       << QStringLiteral("otp2/stationByCoordinate")
                                       << QStringList {QStringLiteral("BICYCLE_RENT")} << false;
        QTest::newRow("20170808 coordinate")
            << QStringLiteral("20170808") << true << stop << QStringLiteral("stationByCoordinate")
            << QStringList {QStringLiteral("STOP")} << true;
        QTest::newRow("entur coordinate")
            << QStringLiteral("entur") << true << both << QStringLiteral("entur/stationByCoordinate")
            << QStringList {QStringLiteral("stopPlace"), QStringLiteral("bicycleRent")} << false;
        // The list of place types is empty for searches by name because that variable isn't sent
        // for them.
        QTest::newRow("otp2 name") << QStringLiteral("otp2") << false << stop << QStringLiteral("otp2/stationByName")
                                   << QStringList() << true;
        QTest::newRow("20170808 name") << QStringLiteral("20170808") << false << stop
                                       << QStringLiteral("20170808/stationByName") << QStringList() << true;
        QTest::newRow("entur name") << QStringLiteral("entur") << false << both << QStringLiteral("entur/stationByName")
                                    << QStringList() << false;
    }
    void locationQuery()
    {
        QFETCH(QString, apiVersion);
        QFETCH(bool, byCoordinate);
        QFETCH(int, types);
        QFETCH(QString, document);
        QFETCH(QStringList, placeTypes);
        QFETCH(bool, cached);

        // The entur endpoint is used as it stands, whereas the others get "index/graphql"
        // appended, which the URL check below relies on.
        const auto endpoint = apiVersion == QLatin1String("entur") ? QStringLiteral("https://api.entur.example/graphql")
                                                                   : QStringLiteral("https://otp.example/otp/");
        const auto backend = makeBackend(apiVersion, endpoint);
        LocationRequest request(byCoordinate ? coordinate(52.5f, 13.25f) : Location());
        if (!byCoordinate) {
            request.setName(QStringLiteral("Alexanderplatz"));
        }
        request.setTypes(Location::Types(types));
        request.setMaximumDistance(250);
        request.setMaximumResults(7);
        DrivenReply<LocationReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return backend->queryLocation(request, &reply, m_nam.get()); }));

        QCOMPARE(m_server->requests().constFirst().originalUrl,
                 QUrl(apiVersion == QLatin1String("entur") ? endpoint : endpoint + QLatin1String("index/graphql")));
        const auto body = onlyRequestBody();
        QCOMPARE(body.value(QLatin1String("query")).toString(),
                 documentText(QStringLiteral(":/org.zanthe.velmora/otp/%1.graphql").arg(document)));
        const auto vars = body.value(QLatin1String("variables")).toObject();
        if (byCoordinate) {
            // Plain literals work here because 52.5 and 13.25 survive the trip through float
            // unchanged.
            QCOMPARE(vars.value(QLatin1String("lat")).toDouble(), 52.5);
            QCOMPARE(vars.value(QLatin1String("lon")).toDouble(), 13.25);
            QCOMPARE(vars.value(QLatin1String("radius")).toInt(), 250);
            QCOMPARE(vars.value(QLatin1String("maxResults")).toInt(), 7);
            // Both sides become lists of variants, so the order of the place types counts as well
            // as their content.
            QCOMPARE(vars.value(QLatin1String("placeType")).toArray().toVariantList(), QVariant(placeTypes).toList());
        } else {
            // Comparing the whole object shows that the distance and result limits set on the
            // request are left out of a search by name.
            QCOMPARE(vars, QJsonObject({{QLatin1String("name"), QStringLiteral("Alexanderplatz")}}));
        }
        // Sharing availability changes by the minute, so such results are never cached; empty results
        // of stop searches are.
        QCOMPARE(Cache::lookupLocation(backendName, request.cacheKey()).type,
                 cached ? CacheHitType::PositiveHit : CacheHitType::Miss);
    }

    // The single node holds a stop and an empty bikeRentalStation object; the expected size of one
    // means that the empty object must not turn into a second location.
    void locationResults()
    {
        const auto backend = makeBackend(QStringLiteral("otp2"));
        answer(R"({"data":{"stopsByRadius":{"edges":[
            {"node":{"stop":{"id":"HSL:1","name":"Rautatientori","lat":60.17,"lon":24.94,"vehicleMode":"BUS"},"bikeRentalStation":{}}}]}}})");
        LocationRequest request(coordinate(60.17f, 24.94f));
        DrivenReply<LocationReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return backend->queryLocation(request, &reply, m_nam.get()); }));
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), 1);
        QCOMPARE(reply.result()[0].name(), QStringLiteral("Rautatientori"));
        QCOMPARE(reply.result()[0].identifier(backendName), QStringLiteral("HSL:1"));
    }

    // Covers requests the backend has to turn down at once: a place type it doesn't serve, a
    // stopover without a location and a journey without a usable destination. Each query returns
    // false, and the empty request list proves that nothing was sent before the refusal.
    void unservedRequests()
    {
        const auto backend = makeBackend(QString());
        LocationRequest places(coordinate(1, 2));
        places.setTypes(Location::Place);
        DrivenReply<LocationReply> locationReply(places, nullptr);
        QVERIFY(!backend->queryLocation(places, &locationReply, m_nam.get()));

        // The braces matter: with parentheses this line would declare a function instead of a
        // variable.
        StopoverRequest board {Location()};
        DrivenReply<StopoverReply> stopoverReply(board, nullptr);
        QVERIFY(!backend->queryStopover(board, &stopoverReply, m_nam.get()));

        JourneyRequest journey(coordinate(1, 2), Location());
        DrivenReply<JourneyReply> journeyReply(journey, nullptr);
        QVERIFY(!backend->queryJourney(journey, &journeyReply, m_nam.get()));
        QVERIFY(m_server->requests().isEmpty());
    }

    void departureQuery_data()
    {
        QTest::addColumn<QString>("apiVersion");
        QTest::addColumn<QVariantList>("lineModes");
        QTest::addColumn<QStringList>("modes");

        // An empty line mode filter stands for all modes, written out here by name in alphabetical
        // order.
        const QStringList allOtp {QStringLiteral("AIRPLANE"),  QStringLiteral("BUS"),     QStringLiteral("CABLE_CAR"),
                                  QStringLiteral("CARPOOL"),   QStringLiteral("COACH"),   QStringLiteral("FERRY"),
                                  QStringLiteral("FUNICULAR"), QStringLiteral("GONDOLA"), QStringLiteral("RAIL"),
                                  QStringLiteral("SUBWAY"),    QStringLiteral("TRAM")};
        // Follows the order of the OTP list above position by position, not its own alphabet:
        // "water" stands where FERRY does, "lift" where GONDOLA does and "metro" where SUBWAY
        // does. CARPOOL has no counterpart and drops out, which leaves ten of eleven.
        const QStringList allEntur {QStringLiteral("air"),   QStringLiteral("bus"),   QStringLiteral("cableway"),
                                    QStringLiteral("coach"), QStringLiteral("water"), QStringLiteral("funicular"),
                                    QStringLiteral("lift"),  QStringLiteral("rail"),  QStringLiteral("metro"),
                                    QStringLiteral("tram")};
        QTest::newRow("all otp2") << QStringLiteral("otp2") << QVariantList() << allOtp;
        QTest::newRow("all default") << QString() << QVariantList() << allOtp;
        QTest::newRow("all entur") << QStringLiteral("entur") << QVariantList() << allEntur;
        QTest::newRow("train") << QStringLiteral("otp2") << QVariantList {int(Line::Train)}
                               << QStringList {QStringLiteral("RAIL")};
        QTest::newRow("entur train") << QStringLiteral("entur") << QVariantList {int(Line::Train)}
                                     << QStringList {QStringLiteral("rail")};
        QTest::newRow("ride share") << QStringLiteral("otp2") << QVariantList {int(Line::RideShare)}
                                    << QStringList {QStringLiteral("CARPOOL")};
        // With no entur name for ride sharing the filter comes out empty. This is not the same as
        // an empty filter in the request, which gives the full list.
        QTest::newRow("entur ride share")
            << QStringLiteral("entur") << QVariantList {int(Line::RideShare)} << QStringList();
        // Line modes and names don't match one to one: the lift mode yields both CABLE_CAR and
        // GONDOLA, while the two train modes share a single RAIL. The names come sorted, not in
        // the order of the request.
        QTest::newRow("trains and lifts")
            << QStringLiteral("20170808")
            << QVariantList {int(Line::RapidTransit), int(Line::AerialLift), int(Line::LocalTrain)}
            << QStringList {QStringLiteral("CABLE_CAR"), QStringLiteral("GONDOLA"), QStringLiteral("RAIL")};
    }
    void departureQuery()
    {
        QFETCH(QString, apiVersion);
        QFETCH(QVariantList, lineModes);
        QFETCH(QStringList, modes);

        const auto backend = makeBackend(apiVersion);
        StopoverRequest request(coordinate(52.52f, 13.41f));
        request.setDateTime(requestTime);
        request.setLineModesVariant(lineModes);
        request.setMaximumResults(20);
        DrivenReply<StopoverReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return backend->queryStopover(request, &reply, m_nam.get()); }));

        const auto body = onlyRequestBody();
        // The default version has its document at the top level, the others in a directory named
        // after the version.
        const auto document =
            apiVersion.isEmpty() ? QStringLiteral("departure") : apiVersion + QLatin1String("/departure");
        QCOMPARE(body.value(QLatin1String("query")).toString(),
                 documentText(QStringLiteral(":/org.zanthe.velmora/otp/%1.graphql").arg(document)));
        const auto vars = body.value(QLatin1String("variables")).toObject();
        QCOMPARE(vars.value(QLatin1String("modes")).toArray().toVariantList(), QVariant(modes).toList());
        // The start is sent twice, as seconds since the epoch and as ISO text with an offset. Both
        // mean the same instant: 08:00 UTC is 10:00+02:00. The variables are the same for all
        // versions here.
        QCOMPARE(vars.value(QLatin1String("startTime")).toInteger(), requestTime.toSecsSinceEpoch());
        QCOMPARE(vars.value(QLatin1String("startDateTime")).toString(), QStringLiteral("2024-05-01T10:00:00+02:00"));
        QCOMPARE(vars.value(QLatin1String("maxResults")).toInt(), 20);
        QCOMPARE(vars.value(QLatin1String("lat")).toDouble(), double(52.52f));
    }

    // Checks where the parts of a departure come from: the name from the outer stop, the platform
    // from the stop inside the stop time, and the notes from alerts attached to the route. The
    // null colours must not get in the way.
    void departureResults()
    {
        const auto backend = makeBackend(QStringLiteral("entur"), QStringLiteral("https://api.entur.example/graphql"));
        answer(R"({"data":{"nearest":{"edges":[{"node":{"place":{
            "stop":{"id":"NSR:StopPlace:337","name":"Oslo S","lat":59.91,"lon":10.75,"timezone":"Europe/Oslo"},
            "stoptimes":[{"stop":{"platformCode":"19"},"scheduledDeparture":"2024-05-01T10:00:00+02:00",
              "realtimeDeparture":"2024-05-01T10:03:00+02:00","realtime":true,
              "trip":{"route":{"type":"regionalRail","transportMode":"rail","shortName":"R11","longName":"Skien - Eidsvoll",
                "presentation":{"color":null,"textColor":null},"bikesAllowed":"notAllowed","agency":{"name":"Vy"},
                "alerts":[{"alertDescriptionTextTranslations":[{"language":"no","text":"Buss for tog"}]}]}}}]}}}]}}})");
        StopoverRequest request(coordinate(59.91f, 10.75f));
        DrivenReply<StopoverReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return backend->queryStopover(request, &reply, m_nam.get()); }));
        QCOMPARE(reply.result().size(), 1);
        const auto &departure = reply.result()[0];
        QCOMPARE(departure.stopPoint().name(), QStringLiteral("Oslo S"));
        QCOMPARE(departure.route().line().name(), QStringLiteral("R11"));
        QCOMPARE(departure.route().line().operatorName(), QStringLiteral("Vy"));
        QCOMPARE(departure.scheduledPlatform(), QStringLiteral("19"));
        // In minutes: the scheduled 10:00 against the realtime 10:03.
        QCOMPARE(departure.departureDelay(), 3);
        QCOMPARE(departure.notes(), QStringList {QStringLiteral("Buss for tog")});
    }

    // Expected values are compact JSON compared as text, so spacing, the order of entries and the
    // key order inside objects all count. QJsonObject keeps its keys sorted, hence "mode" before
    // "qualifier".
    void journeyModes_data()
    {
        QTest::addColumn<QString>("apiVersion");
        QTest::addColumn<int>("modes");
        QTest::addColumn<QVariantList>("lineModes");
        QTest::addColumn<IndividualTransport>("access");
        QTest::addColumn<IndividualTransport>("egress");
        QTest::addColumn<QByteArray>("expected");

        const int defaultModes = JourneySection::PublicTransport | JourneySection::RentedVehicle;
        const IndividualTransport walk(IndividualTransport::Walk, IndividualTransport::None);
        const IndividualTransport park(IndividualTransport::Car, IndividualTransport::Park);
        const IndividualTransport pickup(IndividualTransport::Car, IndividualTransport::Pickup);
        // Rental adds a BICYCLE entry with the RENT qualifier and walking access adds WALK; the
        // entries are sorted by mode. The entur row below has plain strings that begin with "foot"
        // instead.
        QTest::newRow("default")
            << QString() << defaultModes << QVariantList() << walk << walk
            << QByteArray(R"([{"mode":"BICYCLE","qualifier":"RENT"},{"mode":"TRANSIT"},{"mode":"WALK"}])");
        QTest::newRow("entur default") << QStringLiteral("entur") << defaultModes << QVariantList() << walk << walk
                                       << QByteArray(R"(["foot","transit","bicycle"])");
        // Parking at the start replaces WALK, and the pickup at the end adds no entry of its own.
        // The entur row lists both car modes and keeps "foot".
        QTest::newRow("car park") << QStringLiteral("otp2") << int(JourneySection::PublicTransport) << QVariantList()
                                  << park << pickup
                                  << QByteArray(R"([{"mode":"CAR","qualifier":"PARK"},{"mode":"TRANSIT"}])");
        QTest::newRow("entur car park") << QStringLiteral("entur") << int(JourneySection::PublicTransport)
                                        << QVariantList() << park << pickup
                                        << QByteArray(R"(["foot","transit","car_park","car_pickup"])");
        // Specific line modes take the place of the general TRANSIT entry. Ride sharing becomes
        // CARPOOL here and vanishes from the entur row below, which keeps only "rail" and "tram".
        QTest::newRow("line modes") << QStringLiteral("20170808") << int(JourneySection::PublicTransport)
                                    << QVariantList {int(Line::Train), int(Line::Tramway), int(Line::RideShare)} << walk
                                    << walk
                                    << QByteArray(
                                           R"([{"mode":"CARPOOL"},{"mode":"RAIL"},{"mode":"TRAM"},{"mode":"WALK"}])");
        QTest::newRow("entur line modes") << QStringLiteral("entur") << int(JourneySection::PublicTransport)
                                          << QVariantList {int(Line::Train), int(Line::Tramway), int(Line::RideShare)}
                                          << walk << walk << QByteArray(R"(["foot","rail","tram"])");
        QTest::newRow("walking only") << QString() << int(JourneySection::Walking) << QVariantList() << walk << walk
                                      << QByteArray(R"([{"mode":"WALK"}])");
    }
    void journeyModes()
    {
        QFETCH(QString, apiVersion);
        QFETCH(int, modes);
        QFETCH(QVariantList, lineModes);
        QFETCH(IndividualTransport, access);
        QFETCH(IndividualTransport, egress);
        QFETCH(QByteArray, expected);

        const auto backend = makeBackend(apiVersion);
        JourneyRequest request(coordinate(52.52f, 13.41f), coordinate(52.5f, 13.3f));
        request.setDepartureTime(requestTime);
        request.setModes(JourneySection::Modes(modes));
        request.setLineModes(lineModesOf(lineModes));
        request.setAccessModes({access});
        request.setEgressModes({egress});
        DrivenReply<JourneyReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return backend->queryJourney(request, &reply, m_nam.get()); }));

        const auto vars = variables();
        QCOMPARE(QJsonDocument(vars.value(QLatin1String("modes")).toArray()).toJson(QJsonDocument::Compact), expected);
        // Only entur gets the separate rental flag and the tripModes object. The flag has to
        // mirror the rental bit of the request, and for the other versions the key must be missing
        // altogether, not just false. The content of tripModes is tested in enturTripModes().
        if (apiVersion == QLatin1String("entur")) {
            QCOMPARE(vars.value(QLatin1String("allowBikeRental")).toBool(),
                     bool(modes & JourneySection::RentedVehicle));
            QVERIFY(vars.value(QLatin1String("tripModes")).isObject());
        } else {
            QVERIFY(!vars.contains(QLatin1String("allowBikeRental")));
        }
    }

    // "transportModes" is left out when line modes aren't restricted, lists the chosen ones when
    // they are, and is an empty array when public transport isn't wanted at all. "directMode"
    // shows up just in that last case. Keys are in sorted order, as QJsonObject writes them.
    void enturTripModes_data()
    {
        QTest::addColumn<int>("modes");
        QTest::addColumn<QVariantList>("lineModes");
        QTest::addColumn<IndividualTransport>("access");
        QTest::addColumn<QByteArray>("expected");

        const IndividualTransport walk(IndividualTransport::Walk, IndividualTransport::None);
        // Rental replaces "foot" at both ends, although the access mode given is walking.
        QTest::newRow("default") << int(JourneySection::PublicTransport | JourneySection::RentedVehicle)
                                 << QVariantList() << walk
                                 << QByteArray(R"({"accessMode":"bike_rental","egressMode":"bike_rental"})");
        QTest::newRow("rail only")
            << int(JourneySection::PublicTransport) << QVariantList {int(Line::LocalTrain)} << walk
            << QByteArray(R"({"accessMode":"foot","egressMode":"foot","transportModes":[{"transportMode":"rail"}]})");
        QTest::newRow("no transit")
            << int(JourneySection::Walking) << QVariantList()
            << IndividualTransport(IndividualTransport::Bike, IndividualTransport::None)
            << QByteArray(R"({"accessMode":"bicycle","directMode":"bicycle","egressMode":"foot","transportModes":[]})");
        // Being dropped off by car at the start is expressed with the same value as being picked
        // up.
        QTest::newRow("kiss and ride") << int(JourneySection::PublicTransport) << QVariantList()
                                       << IndividualTransport(IndividualTransport::Car, IndividualTransport::Dropoff)
                                       << QByteArray(R"({"accessMode":"car_pickup","egressMode":"foot"})");
    }
    // Sets only the access mode, so the egress value in the expected text comes from the request's
    // default or from rental.
    void enturTripModes()
    {
        QFETCH(int, modes);
        QFETCH(QVariantList, lineModes);
        QFETCH(IndividualTransport, access);
        QFETCH(QByteArray, expected);

        const auto backend = makeBackend(QStringLiteral("entur"), QStringLiteral("https://api.entur.example/graphql"));
        JourneyRequest request(coordinate(59.91f, 10.75f), coordinate(60.39f, 5.32f));
        request.setModes(JourneySection::Modes(modes));
        request.setLineModes(lineModesOf(lineModes));
        request.setAccessModes({access});
        DrivenReply<JourneyReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return backend->queryJourney(request, &reply, m_nam.get()); }));
        QCOMPARE(QJsonDocument(variables().value(QLatin1String("tripModes")).toObject()).toJson(QJsonDocument::Compact),
                 expected);
    }

    void journeyVariables_data()
    {
        QTest::addColumn<QString>("apiVersion");
        QTest::addColumn<QString>("document");
        QTest::newRow("default") << QString() << QStringLiteral("journey");
        QTest::newRow("otp2") << QStringLiteral("otp2") << QStringLiteral("otp2/journey");
        QTest::newRow("20170808") << QStringLiteral("20170808") << QStringLiteral("20170808/journey");
        QTest::newRow("entur") << QStringLiteral("entur") << QStringLiteral("entur/journey");
    }
    // Uses an arrival time, where journeyModes() uses a departure time, and sends the same
    // variables for each version whatever document is chosen.
    void journeyVariables()
    {
        QFETCH(QString, apiVersion);
        QFETCH(QString, document);

        const auto backend = makeBackend(apiVersion);
        backend->setSupportedLanguages({QStringLiteral("de"), QStringLiteral("en")});
        JourneyRequest request(coordinate(52.52f, 13.41f), coordinate(52.5f, 13.3f));
        request.setArrivalTime(requestTime);
        request.setMaximumResults(4);
        request.setIncludePaths(true);
        request.setIncludeIntermediateStops(false);
        DrivenReply<JourneyReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return backend->queryJourney(request, &reply, m_nam.get()); }));

        const auto body = onlyRequestBody();
        QCOMPARE(body.value(QLatin1String("query")).toString(),
                 documentText(QStringLiteral(":/org.zanthe.velmora/otp/%1.graphql").arg(document)));
        const auto vars = body.value(QLatin1String("variables")).toObject();
        // One value from each end and of each axis is enough to notice swapped endpoints or
        // swapped latitude and longitude.
        QCOMPARE(vars.value(QLatin1String("fromLat")).toDouble(), double(52.52f));
        QCOMPARE(vars.value(QLatin1String("toLon")).toDouble(), double(13.3f));
        // The time goes out both split into date and time and as one ISO string, all in the
        // backend's zone: 08:00 UTC becomes 10:00:00.
        QCOMPARE(vars.value(QLatin1String("date")).toString(), QStringLiteral("2024-05-01"));
        QCOMPARE(vars.value(QLatin1String("time")).toString(), QStringLiteral("10:00:00"));
        QCOMPARE(vars.value(QLatin1String("dateTime")).toString(), QStringLiteral("2024-05-01T10:00:00+02:00"));
        QCOMPARE(vars.value(QLatin1String("arriveBy")), QJsonValue(true));
        QCOMPARE(vars.value(QLatin1String("maxResults")).toInt(), 4);
        // Taken from the backend instead of a fixed code, so this checks that its choice is passed
        // on, not which language it picks.
        QCOMPARE(vars.value(QLatin1String("lang")).toString(), backend->preferredLanguage());
        QCOMPARE(vars.value(QLatin1String("withPaths")), QJsonValue(true));
        // Comparing with QJsonValue(false) also fails when the key is missing, which toBool()
        // would hide by returning false. Giving the two flags opposite values shows that they
        // aren't mixed up.
        QCOMPARE(vars.value(QLatin1String("withIntermediateStops")), QJsonValue(false));
    }

    // Follows paging data from an answer into the next request and on into the variables of a
    // second query.
    void journeyPaging()
    {
        const auto backend = makeBackend(QStringLiteral("otp2"));
        answer(R"({"data":{"plan":{"nextDateTime":1714557600000,"prevDateTime":1714550400000,"searchWindowUsed":3000,
            "itineraries":[{"legs":[{"startTime":1714554000000,"endTime":1714555800000,"mode":"BUS","transitLeg":true,
              "from":{"name":"A","lat":52.52,"lon":13.41},"to":{"name":"B","lat":52.5,"lon":13.3},
              "trip":{"tripHeadsign":"Zoo","route":{"shortName":"100","type":3}}}]}]}}})");
        JourneyRequest request(coordinate(52.52f, 13.41f), coordinate(52.5f, 13.3f));
        request.setDepartureTime(requestTime);
        DrivenReply<JourneyReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return backend->queryJourney(request, &reply, m_nam.get()); }));
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), 1);
        QCOMPARE(reply.result()[0].sections()[0].route().line().name(), QStringLiteral("100"));

        const auto next = reply.nextRequest();
        // The context is looked up by backend pointer, so the object that ran the first query has
        // to stay alive and must be the one asked here.
        const auto context = next.pagingContext(backend.get()).backendData.value<OpenTripPlannerRequestContext>();
        // 1714557600000 ms is 10:00 UTC on 1 May 2024, one hour after the leg in the answer
        // starts.
        QCOMPARE(context.dateTime, QDateTime::fromMSecsSinceEpoch(1714557600000, Qt::UTC));
        QCOMPARE(context.searchWindow, 3000);
        QVERIFY(reply.previousRequest()
                    .pagingContext(backend.get())
                    .backendData.canConvert<OpenTripPlannerRequestContext>());

        // The follow-up searches from the page's date/time, in the network's time zone.
        m_server->clearRequests();
        // The same canned answer serves this query too; only the request it sends is of interest.
        DrivenReply<JourneyReply> nextReply(next, nullptr);
        QVERIFY(runQuery(nextReply, [&] { return backend->queryJourney(next, &nextReply, m_nam.get()); }));
        const auto vars = variables();
        QCOMPARE(vars.value(QLatin1String("date")).toString(), QStringLiteral("2024-05-01"));
        // 10:00 UTC is 12:00 in Berlin. The first request was for 10:00 local time, so this value
        // can only come from the page data.
        QCOMPARE(vars.value(QLatin1String("time")).toString(), QStringLiteral("12:00:00"));
    }

    // An empty message means that the exact text isn't fixed and any non-empty error string will
    // do. The first row arrives with status 200, so the error has to be found in the body, and its
    // position is appended to the message.
    void errors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        QTest::newRow("GraphQL errors")
            << QByteArray(R"({"errors":[{"message":"Validation error","locations":[{"line":1,"column":42}]}]})") << 200
            << QStringLiteral("Validation error (line: 1, column: 42)");
        QTest::newRow("HTTP error") << QByteArray(R"({"message":"rate limited"})") << 429 << QString();
    }
    void errors()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);

        const auto backend = makeBackend(QString());
        answer(body, status);
        JourneyRequest request(coordinate(52.52f, 13.41f), coordinate(52.5f, 13.3f));
        DrivenReply<JourneyReply> reply(request, nullptr);
        QVERIFY(runQuery(reply, [&] { return backend->queryJourney(request, &reply, m_nam.get()); }));
        // Both kinds of failure end up as the same error code, so callers can tell them apart only
        // by the text.
        QCOMPARE(reply.error(), Reply::NetworkError);
        if (message.isEmpty()) {
            QVERIFY(!reply.errorString().isEmpty());
        } else {
            QCOMPARE(reply.errorString(), message);
        }
        QVERIFY(reply.result().empty());
    }
};

// The moc file is included at the end because the Q_OBJECT class is defined in this .cpp and not
// in a header; its generated code needs the full class definition above it.
VELMORA_TEST_MAIN(OpenTripPlannerGraphQLBackendTest)

#include "tst_opentripplannergraphqlbackend.moc"
