#include "backendtestutil.h"
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <cache.h>
#include <equipment.h>
#include <ivvassbackend.h>
#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <path.h>
#include <pathsection.h>
#include <stopover.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QMetaProperty>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QResource>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <memory>

using namespace Velmora;
using Test::coordinateLocation;
using Test::HttpResponse;
using Test::HttpRoute;
using Test::namedLocation;
using Test::QueryItems;

namespace {

constexpr const char backendId[] = "test_ivvass";
using TestLocationReply = Test::BackendTestReply<LocationReply>;
using TestStopoverReply = Test::BackendTestReply<StopoverReply>;
using TestJourneyReply = Test::BackendTestReply<JourneyReply>;

bool writeOption(AbstractBackend &backend, const char *name, const QVariant &value)
{
    const auto mo = &IvvAssBackend::staticMetaObject;
    const int idx = mo->indexOfProperty(name);
    return idx >= 0 && mo->property(idx).writeOnGadget(&backend, value);
}

std::unique_ptr<IvvAssBackend> makeBackend(const QString &endpoint = QStringLiteral("https://ivvass.example/index.php"),
                                           bool withTimeZone = true)
{
    auto backend = std::make_unique<IvvAssBackend>();
    // as the configuration loader writes it: a string
    if (!writeOption(*backend, "endpoint", endpoint)) {
        qFatal("failed to write the endpoint");
    }
    backend->setBackendId(QLatin1String(backendId));
    if (withTimeZone) {
        backend->setTimeZone(QTimeZone("Europe/Berlin"));
    }
    backend->init();
    return backend;
}

Location ifoptStop(const QString &id)
{
    Location loc;
    loc.setName(QStringLiteral("Stop"));
    loc.setIdentifier(QStringLiteral("ifopt"), id);
    return loc;
}

QDateTime berlin(int h, int mi)
{
    return QDateTime(QDate(2024, 2, 1), QTime(h, mi), QTimeZone("Europe/Berlin"));
}

/** 13:05 in Bonn on 1 February 2024, given in UTC. */
QDateTime requestTime()
{
    return QDateTime(QDate(2024, 2, 1), QTime(12, 5), Qt::UTC);
}

} // namespace

class IvvAssBackendTest : public QObject
{
    Q_OBJECT
private:
    Test::HttpServer m_server;
    Test::RedirectingNetworkAccessManager m_nam {&m_server};
    // A client certificate made for this run, embedded where the pkcs12 option looks; never stored.
    QTemporaryDir m_certDir;
    QString m_certResource;
    QSslCertificate m_clientCertificate;
    QByteArray m_privateKeyPem;

    QString makeClientCertificate()
    {
        const auto openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QLatin1String("/rcc");
        if (openssl.isEmpty() || !QFileInfo(rcc).isExecutable()) {
            return QStringLiteral("openssl or rcc not available");
        }
        const auto dir = m_certDir.path();
        const QStringList makeCertificate {QStringLiteral("req"),
                                           QStringLiteral("-x509"),
                                           QStringLiteral("-newkey"),
                                           QStringLiteral("rsa:2048"),
                                           QStringLiteral("-nodes"),
                                           QStringLiteral("-days"),
                                           QStringLiteral("2"),
                                           QStringLiteral("-keyout"),
                                           QStringLiteral("client.key"),
                                           QStringLiteral("-out"),
                                           QStringLiteral("client.pem"),
                                           QStringLiteral("-subj"),
                                           QStringLiteral("/CN=IVV ASS Test Client")};
        const QStringList makeBundle {QStringLiteral("pkcs12"),   QStringLiteral("-export"),
                                      QStringLiteral("-inkey"),   QStringLiteral("client.key"),
                                      QStringLiteral("-in"),      QStringLiteral("client.pem"),
                                      QStringLiteral("-out"),     QStringLiteral("client.p12"),
                                      QStringLiteral("-passout"), QStringLiteral("pass:")};
        if (!Test::runTool(openssl, makeCertificate, dir) || !Test::runTool(openssl, makeBundle, dir)) {
            return QStringLiteral("openssl failed to make a test certificate");
        }
        QFile qrc(dir + QLatin1String("/certs.qrc"));
        if (!qrc.open(QFile::WriteOnly)) {
            return QStringLiteral("cannot write the resource file");
        }
        qrc.write("<RCC><qresource prefix=\"/org.zanthe.velmora/network-certificates\">"
                  "<file alias=\"ivvass-test.p12\">client.p12</file></qresource></RCC>");
        qrc.close();
        const QStringList compile {QStringLiteral("--binary"), QStringLiteral("-o"), QStringLiteral("certs.rcc"),
                                   QStringLiteral("certs.qrc")};
        if (!Test::runTool(rcc, compile, dir) || !QResource::registerResource(dir + QLatin1String("/certs.rcc"))) {
            return QStringLiteral("cannot embed the test certificate");
        }
        m_certResource = dir + QLatin1String("/certs.rcc");
        m_clientCertificate = QSslCertificate::fromPath(dir + QLatin1String("/client.pem")).value(0);
        QFile key(dir + QLatin1String("/client.key"));
        if (m_clientCertificate.isNull() || !key.open(QFile::ReadOnly)) {
            return QStringLiteral("no TLS support to read certificates");
        }
        m_privateKeyPem = key.readAll();
        return {};
    }

    void answer(const QString &file)
    {
        m_server.clearRoutes();
        m_server.addRoute(HttpRoute::get(QStringLiteral("/index.php")),
                          HttpResponse::fromFile(file, "application/json"));
    }
    void answer(const HttpResponse &response)
    {
        m_server.clearRoutes();
        m_server.addRoute(HttpRoute::any(), response);
    }
    QueryItems lastQuery() const
    {
        return m_server.requests().isEmpty() ? QueryItems()
                                             : m_server.requests().last().query().queryItems(QUrl::FullyDecoded);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        QVERIFY(m_certDir.isValid());
        m_nam.allowHost(QStringLiteral("ivvass.example"));
    }

    void cleanupTestCase()
    {
        if (!m_certResource.isEmpty()) {
            QResource::unregisterResource(m_certResource);
        }
    }

    void init()
    {
        m_server.clearRoutes();
        m_server.clearRequests();
        Test::clearCache();
    }

    void metaObject()
    {
        const auto mo = &IvvAssBackend::staticMetaObject;
        QCOMPARE(mo->className(), "Velmora::IvvAssBackend");
        QCOMPARE(mo->superClass(), &AbstractBackend::staticMetaObject);
        const auto endpoint = mo->property(mo->indexOfProperty("endpoint"));
        QCOMPARE(endpoint.metaType(), QMetaType::fromType<QUrl>());
        QVERIFY(!endpoint.hasNotifySignal());
        QVERIFY(mo->indexOfProperty("pkcs12") >= 0);
        QCOMPARE(makeBackend()->endpoint(), QUrl(QStringLiteral("https://ivvass.example/index.php")));
    }

    void capabilities_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("capabilities");
        QTest::newRow("https") << QStringLiteral("https://ivvass.example/index.php") << 1;
        QTest::newRow("http") << QStringLiteral("http://ivvass.example/index.php") << 0;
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
        QTest::newRow("coordinate") << coordinateLocation(50.7f, 7.1f) << false;
        QTest::newRow("ifopt") << ifoptStop(QStringLiteral("de:05314:61101")) << false;
        QTest::newRow("name only") << namedLocation(QStringLiteral("Bonn Hbf")) << true;
        auto other = namedLocation(QStringLiteral("Bonn Hbf"));
        other.setIdentifier(QLatin1String(backendId), QStringLiteral("61101"));
        QTest::newRow("own identifier") << other << true;
    }
    void needsLocationQuery()
    {
        QFETCH(Location, location);
        QFETCH(bool, needed);
        const auto backend = makeBackend();
        QCOMPARE(backend->needsLocationQuery(location, AbstractBackend::StopoverLookup), needed);
        QCOMPARE(backend->needsLocationQuery(location, AbstractBackend::JourneyLookup), needed);
    }

    void productFilter()
    {
        QCOMPARE(IvvAssBackend::productFilter({Line::Bus, Line::Metro}),
                 QStringLiteral("Bus,CommunityBus,RailReplacementServices,Underground"));
        QCOMPARE(IvvAssBackend::productFilter({Line::Air}), QString());
        QCOMPARE(IvvAssBackend::productFilter({}), QString());
    }

    void locationRequests_data()
    {
        QTest::addColumn<LocationRequest>("request");
        QTest::addColumn<QueryItems>("query");
        // elevators near a coordinate are asked for too
        LocationRequest equipment(coordinateLocation(50.73743f, 7.0982266f));
        equipment.setTypes(Location::Equipment);
        QTest::newRow("by coordinate, any type") << equipment
                                                 << Test::queryItems({{"eID", QStringLiteral("tx_ekap_here")},
                                                                      {"lat", QStringLiteral("50.7374")},
                                                                      {"lon", QStringLiteral("7.09823")},
                                                                      {"sc", QStringLiteral("10")},
                                                                      {"ac", QStringLiteral("0")},
                                                                      {"pc", QStringLiteral("0")}});
        LocationRequest byName(namedLocation(QStringLiteral("Bonn+Beuel Bf")));
        byName.setMaximumResults(3);
        QTest::newRow("by name") << byName
                                 << Test::queryItems({{"eID", QStringLiteral("tx_vrsinfo_ass2_objects")},
                                                      {"t", QStringLiteral("s")},
                                                      {"q", QStringLiteral("Bonn+Beuel Bf")},
                                                      {"sc", QStringLiteral("3")},
                                                      {"ac", QStringLiteral("0")},
                                                      {"pc", QStringLiteral("0")}});
    }
    void locationRequests()
    {
        QFETCH(LocationRequest, request);
        QFETCH(QueryItems, query);
        answer(HttpResponse::json("{}"));
        const auto backend = makeBackend();
        TestLocationReply reply(request);
        QVERIFY(backend->queryLocation(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(m_server.requests().constFirst().originalUrl.path(), QStringLiteral("/index.php"));
        QCOMPARE(lastQuery(), query);
        QVERIFY(!m_server.requests().constFirst().query().query(QUrl::FullyEncoded).contains(QLatin1Char('+')));
    }

    void stopoverRequests_data()
    {
        QTest::addColumn<Location>("stop");
        QTest::addColumn<QVariantList>("lineModes");
        QTest::addColumn<bool>("timeZone");
        QTest::addColumn<QueryItems>("query");
        QTest::newRow("by IFOPT") << ifoptStop(QStringLiteral("de:05314:61101")) << QVariantList() << true
                                  << Test::queryItems({{"eID", QStringLiteral("tx_vrsinfo_ass2_timetable")},
                                                       {"i", QStringLiteral("de:05314:61101")},
                                                       {"c", QStringLiteral("12")},
                                                       {"t", QStringLiteral("2024-02-01T13:05:00")}});
        QTest::newRow("by coordinate, products")
            << coordinateLocation(50.73743f, 7.0982266f) << QVariantList({int(Line::Metro), int(Line::Bus)}) << true
            << Test::queryItems({{"eID", QStringLiteral("tx_vrsinfo_ass2_timetable")},
                                 {"r", QStringLiteral("50.7374,7.09823")},
                                 {"c", QStringLiteral("12")},
                                 {"p", QStringLiteral("Bus,CommunityBus,RailReplacementServices,Underground")},
                                 {"t", QStringLiteral("2024-02-01T13:05:00")}});
        QTest::newRow("without time zone, no product")
            << ifoptStop(QStringLiteral("de:05314:61101")) << QVariantList({int(Line::Air)}) << false
            << Test::queryItems({{"eID", QStringLiteral("tx_vrsinfo_ass2_timetable")},
                                 {"i", QStringLiteral("de:05314:61101")},
                                 {"c", QStringLiteral("12")},
                                 {"t", QStringLiteral("2024-02-01T12:05:00")}});
    }
    void stopoverRequests()
    {
        QFETCH(Location, stop);
        QFETCH(QVariantList, lineModes);
        QFETCH(bool, timeZone);
        QFETCH(QueryItems, query);
        answer(HttpResponse::json("{}"));
        const auto backend = makeBackend(QStringLiteral("https://ivvass.example/index.php"), timeZone);
        StopoverRequest request(stop);
        request.setDateTime(requestTime());
        request.setLineModesVariant(lineModes);
        TestStopoverReply reply(request);
        QVERIFY(backend->queryStopover(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(lastQuery(), query);
    }

    void journeyRequests_data()
    {
        QTest::addColumn<int>("dateTimeMode");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<bool>("paths");
        QTest::addColumn<QString>("timeKey");
        QTest::addColumn<QString>("options");
        QTest::newRow("departure, everything")
            << int(JourneyRequest::Departure) << true << true << QStringLiteral("d") << QStringLiteral("vdpa");
        QTest::newRow("arrival, nothing")
            << int(JourneyRequest::Arrival) << false << false << QStringLiteral("a") << QStringLiteral("a");
        QTest::newRow("stops") << int(JourneyRequest::Departure) << true << false << QStringLiteral("d")
                               << QStringLiteral("va");
        QTest::newRow("paths") << int(JourneyRequest::Departure) << false << true << QStringLiteral("d")
                               << QStringLiteral("dpa");
    }
    void journeyRequests()
    {
        QFETCH(int, dateTimeMode);
        QFETCH(bool, stops);
        QFETCH(bool, paths);
        QFETCH(QString, timeKey);
        QFETCH(QString, options);
        answer(HttpResponse::json("{}"));
        const auto backend = makeBackend();
        JourneyRequest request(coordinateLocation(50.73743f, 7.0982266f), ifoptStop(QStringLiteral("de:05315:11201")));
        request.setDateTime(requestTime());
        request.setDateTimeMode(static_cast<JourneyRequest::DateTimeMode>(dateTimeMode));
        request.setIncludeIntermediateStops(stops);
        request.setIncludePaths(paths);
        request.setMaximumResults(4);
        request.setLineModes({Line::LocalTrain});
        // the router is asked whatever the modes
        request.setModes(JourneySection::Walking);
        TestJourneyReply reply(request);
        QVERIFY(backend->queryJourney(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QueryItems query = Test::queryItems({{"eID", QStringLiteral("tx_vrsinfo_ass2_router")},
                                             {"f", QStringLiteral("50.7374,7.09823")},
                                             {"t", QStringLiteral("de:05315:11201")}});
        query.push_back({timeKey, QStringLiteral("2024-02-01T13:05:00")});
        query += Test::queryItems({{"c", QStringLiteral("4")},
                                   {"s", QStringLiteral("t")},
                                   {"p", QStringLiteral("RegionalTrains")},
                                   {"o", options}});
        QCOMPARE(lastQuery(), query);
    }

    void nothingToAsk()
    {
        const auto backend = makeBackend();
        LocationRequest sharing(namedLocation(QStringLiteral("Bonn")));
        sharing.setTypes(Location::RentedVehicleStation);
        TestLocationReply reply(sharing);
        QVERIFY(!backend->queryLocation(sharing, &reply, &m_nam));
        QTest::qWait(20);
        QVERIFY(m_server.requests().isEmpty());
    }

    void locations()
    {
        answer(QStringLiteral(":/ivvass/locations.json"));
        const auto backend = makeBackend();
        TestLocationReply reply {LocationRequest(namedLocation(QStringLiteral("Bonn Hbf")))};
        QVERIFY(backend->queryLocation(reply.request(), &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(reply.error(), Reply::NoError);
        QVERIFY(!reply.result().empty());
        // the cache holds the answer as the backend read it, before the reply merged nearby equipment
        const auto cached = Cache::lookupLocation(QLatin1String(backendId), reply.request().cacheKey());
        QCOMPARE(cached.type, CacheHitType::PositiveHit);
        const auto &locations = cached.data;
        QCOMPARE(locations.size(), std::size_t(9));

        QCOMPARE(locations[0].type(), Location::Stop);
        QCOMPARE(locations[0].name(), QStringLiteral("Bonn Hbf"));
        QCOMPARE(locations[0].locality(), QStringLiteral("Bonn"));
        QCOMPARE(locations[0].latitude(), 50.7374f);
        QCOMPARE(locations[0].identifier(QStringLiteral("ifopt")), QStringLiteral("de:05314:61101"));
        // x is the latitude here; a post loses its platform from the name; no IFOPT: the own type
        QCOMPARE(locations[1].name(), QStringLiteral("Bertha-von-Suttner-Platz"));
        QCOMPARE(locations[1].locality(), QStringLiteral("Bonn"));
        QCOMPARE(locations[1].latitude(), 50.7f);
        QCOMPARE(locations[1].longitude(), 7.1f);
        QCOMPARE(locations[1].identifier(QLatin1String(backendId)), QStringLiteral("61102"));
        QVERIFY(!locations[1].hasIdentifier(QStringLiteral("ifopt")));
        QCOMPARE(locations[2].name(), QStringLiteral("Bonn Hbf (Bahnsteig 1)"));
        QCOMPARE(locations[3].type(), Location::Place);
        QVERIFY(locations[3].identifiers().isEmpty());

        QCOMPARE(locations[4].name(), QStringLiteral("Bonn Hbf (U)"));
        QCOMPARE(locations[4].type(), Location::Stop);
        const std::pair<Equipment::Type, Disruption::Effect> equipment[] = {
            {Equipment::Elevator, Disruption::NormalService},
            {Equipment::Elevator, Disruption::NoService},
            {Equipment::Escalator, Disruption::NoService},
        };
        for (int i = 0; i < 3; ++i) {
            const auto &location = locations[5 + i];
            QCOMPARE(location.type(), Location::Equipment);
            QCOMPARE(location.equipment().type(), equipment[i].first);
            QCOMPARE(location.equipment().disruptionEffect(), equipment[i].second);
        }
        QCOMPARE(locations[7].name(), QStringLiteral("Rolltreppe Ausgang Poststraße"));
        QCOMPARE(locations[8].type(), Location::RentedVehicle);
        QCOMPARE(locations[8].name(), QStringLiteral("Nextbike 52114"));
    }

    void departures()
    {
        answer(QStringLiteral(":/ivvass/departures.json"));
        const auto backend = makeBackend();
        StopoverRequest request(ifoptStop(QStringLiteral("de:05314:61101")));
        request.setDateTime(requestTime());
        TestStopoverReply reply(request);
        QVERIFY(backend->queryStopover(request, &reply, &m_nam));
        QTest::ignoreMessage(QtWarningMsg, "Unknown IVV ASS product type: \"Hovercraft\"");
        QVERIFY(reply.waitForFinished());
        QCOMPARE(reply.error(), Reply::NoError);
        const auto &departures = reply.result();
        QCOMPARE(departures.size(), std::size_t(3));

        QCOMPARE(departures[0].scheduledDepartureTime(), berlin(13, 5));
        QCOMPARE(departures[0].scheduledDepartureTime().timeZone().id(), QByteArray("Europe/Berlin"));
        QCOMPARE(departures[0].expectedDepartureTime(), berlin(13, 7));
        QCOMPARE(departures[0].route().line().name(), QStringLiteral("66"));
        QCOMPARE(departures[0].route().line().mode(), Line::Tramway);
        QCOMPARE(departures[0].route().direction(), QStringLiteral("Siegburg Bf"));
        QCOMPARE(departures[0].scheduledPlatform(), QStringLiteral("3"));
        QCOMPARE(departures[0].stopPoint().name(), QStringLiteral("Bonn Hbf"));
        // the only time given is the scheduled one
        QCOMPARE(departures[1].scheduledDepartureTime(), berlin(13, 10));
        QVERIFY(!departures[1].expectedDepartureTime().isValid());
        QCOMPARE(departures[1].route().line().mode(), Line::LocalTrain);
        QCOMPARE(departures[1].scheduledPlatform(), QStringLiteral("1"));
        QCOMPARE(departures[2].route().line().mode(), Line::Unknown);
        QVERIFY(departures[2].scheduledPlatform().isEmpty());
    }

    void journeys()
    {
        answer(QStringLiteral(":/ivvass/journeys.json"));
        const auto backend = makeBackend();
        JourneyRequest request(coordinateLocation(50.735f, 7.101f), ifoptStop(QStringLiteral("de:05315:11201")));
        request.setDateTime(requestTime());
        TestJourneyReply reply(request);
        QVERIFY(backend->queryJourney(request, &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.result().size(), std::size_t(1)); // the empty route is no journey
        const auto &sections = reply.result().front().sections();
        QCOMPARE(sections.size(), std::size_t(2));

        const auto &walk = sections[0];
        QCOMPARE(walk.mode(), JourneySection::Walking);
        QCOMPARE(walk.from().type(), Location::Place);
        QCOMPARE(walk.to().name(), QStringLiteral("Bonn Hbf"));
        QCOMPARE(walk.scheduledArrivalPlatform(), QStringLiteral("1"));
        QCOMPARE(walk.scheduledDepartureTime(), berlin(12, 50));
        QVERIFY(!walk.expectedDepartureTime().isValid());
        // cut at the two directions; malformed points are left out
        const auto &path = walk.path().sections();
        QCOMPARE(path.size(), std::size_t(3));
        QCOMPARE(path[0].description(), QString());
        QCOMPARE(path[0].path().size(), 2);
        QCOMPARE(path[0].path().first(), QPointF(7.1010, 50.7350));
        QCOMPARE(path[1].description(), QStringLiteral("Poststraße"));
        QCOMPARE(path[1].path().size(), 2);
        QCOMPARE(path[1].path().first(), QPointF(7.1000, 50.7360));
        QCOMPARE(path[2].description(), QStringLiteral("Bahnhofsvorplatz"));
        QCOMPARE(path[2].path(), QPolygonF({QPointF(7.09823, 50.7374)}));

        const auto &train = sections[1];
        QCOMPARE(train.mode(), JourneySection::PublicTransport);
        QCOMPARE(train.route().line().name(), QStringLiteral("RE 5"));
        QCOMPARE(train.route().line().mode(), Line::LocalTrain);
        QCOMPARE(train.route().direction(), QStringLiteral("Wesel"));
        QCOMPARE(train.from().name(), QStringLiteral("Bonn Hbf"));
        QCOMPARE(train.scheduledDeparturePlatform(), QStringLiteral("1"));
        QCOMPARE(train.to().name(), QStringLiteral("Köln Hbf"));
        QCOMPARE(train.scheduledArrivalPlatform(), QStringLiteral("5"));
        QCOMPARE(train.expectedDepartureTime(), berlin(13, 7));
        QCOMPARE(train.expectedArrivalTime(), berlin(13, 30));
        QVERIFY(train.distance() >= 30000);
        QCOMPARE(train.loadInformation().size(), std::size_t(1));
        QCOMPARE(train.loadInformation().front().load(), Load::Medium);
        QCOMPARE(train.notes(),
                 QStringList({QStringLiteral("Fahrradmitnahme begrenzt"),
                              QStringLiteral("Bauarbeiten zwischen Bonn und Köln")}));
        const auto &vias = train.intermediateStops();
        QCOMPARE(vias.size(), std::size_t(2));
        QCOMPARE(vias[0].stopPoint().name(), QStringLiteral("Bonn-Beuel"));
        QCOMPARE(vias[0].scheduledPlatform(), QStringLiteral("2"));
        QCOMPARE(vias[0].scheduledArrivalTime(), berlin(13, 9));
        QCOMPARE(vias[0].scheduledDepartureTime(), berlin(13, 10));
        QCOMPARE(vias[0].expectedDepartureTime(), berlin(13, 12));
        QCOMPARE(vias[0].loadInformation().size(), std::size_t(1));
        QCOMPARE(vias[0].loadInformation().front().load(), Load::High);
        QVERIFY(vias[1].loadInformation().empty());
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("cache");
        const auto miss = int(CacheHitType::Miss);
        QTest::newRow("service error") << 200
                                       << QByteArray(
                                              "{\"error\": \"Haltestelle unbekannt\", \"stops\": [{\"name\": \"x\"}]}")
                                       << int(Reply::UnknownError) << QStringLiteral("Haltestelle unbekannt") << miss;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>Maintenance</html>") << int(Reply::UnknownError)
                                  << QStringLiteral("Invalid response: illegal value") << miss;
        QTest::newRow("server error") << 502 << QByteArray() << int(Reply::NetworkError) << QString() << miss;
        QTest::newRow("nothing found") << 200 << QByteArray("{\"stops\": []}") << int(Reply::NoError) << QString()
                                       << int(CacheHitType::PositiveHit);
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(QString, message);
        QFETCH(int, cache);
        answer(HttpResponse(status, body, "application/json"));
        const auto backend = makeBackend();
        TestLocationReply reply {LocationRequest(namedLocation(QStringLiteral("Bonn")))};
        QVERIFY(backend->queryLocation(reply.request(), &reply, &m_nam));
        QVERIFY(reply.waitForFinished());
        QCOMPARE(int(reply.error()), error);
        if (error == Reply::NetworkError) {
            QVERIFY(!reply.errorString().isEmpty());
        } else {
            QCOMPARE(reply.errorString(), message);
        }
        QCOMPARE(int(Cache::lookupLocation(QLatin1String(backendId), reply.request().cacheKey()).type), cache);
    }

    void clientCertificate()
    {
        const auto skip = makeClientCertificate();
        if (!skip.isEmpty()) {
            QSKIP(qPrintable(skip));
        }
        QTemporaryDir logDir;
        QVERIFY(logDir.isValid());
        qputenv("VELMORA_LOG_DIR", logDir.path().toUtf8());

        answer(HttpResponse::json("{}"));
        const auto backend = makeBackend();
        QVERIFY(writeOption(*backend, "pkcs12", QStringLiteral("ivvass-test.p12")));
        StopoverRequest request(ifoptStop(QStringLiteral("de:05314:61101")));
        TestStopoverReply reply(request);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Logging requests to:")));
        QVERIFY(backend->queryStopover(request, &reply, &m_nam));
        const auto netReply = reply.findChild<QNetworkReply *>();
        QVERIFY(netReply);
        const auto ssl = netReply->request().sslConfiguration();
        QCOMPARE(ssl.localCertificate(), m_clientCertificate);
        QVERIFY(!ssl.privateKey().isNull());
        QVERIFY(reply.waitForFinished());
        qunsetenv("VELMORA_LOG_DIR");

        // neither certificate nor key reach a dump
        const auto keyDer = ssl.privateKey().toDer();
        const auto certificateDer = m_clientCertificate.toDer();
        int files = 0;
        QDirIterator it(logDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const auto content = f.readAll();
            QVERIFY(!content.contains("PRIVATE KEY"));
            QVERIFY(!content.contains("CERTIFICATE"));
            QVERIFY(!content.contains(keyDer.mid(0, 64)));
            QVERIFY(!content.contains(certificateDer.mid(0, 64)));
            QVERIFY(!content.contains(m_privateKeyPem.mid(40, 64)));
            ++files;
        }
        QVERIFY(files >= 3);
    }
};

VELMORA_TEST_MAIN(IvvAssBackendTest)

#include "tst_ivvassbackend.moc"
