#include "backendtestutil.h"
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <accessibilitycloudbackend.h>
#include <attribution.h>
#include <cache.h>
#include <equipment.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace Velmora;
using Test::HttpResponse;
using Test::HttpRoute;

namespace {

constexpr const char backendId[] = "test_a11y";
using TestLocationReply = Test::BackendTestReply<LocationReply>;

std::unique_ptr<AccessibilityCloudBackend> makeBackend(const QString &token = QStringLiteral("secret+Token/1"))
{
    auto backend = std::make_unique<AccessibilityCloudBackend>();
    const auto mo = &AccessibilityCloudBackend::staticMetaObject;
    if (!mo->property(mo->indexOfProperty("token")).writeOnGadget(backend.get(), token)) {
        qFatal("failed to write the token");
    }
    backend->setBackendId(QLatin1String(backendId));
    backend->init();
    return backend;
}

LocationRequest equipmentRequest(float lat = 52.5200066f, float lon = 13.404954f)
{
    LocationRequest request;
    request.setCoordinate(lat, lon);
    request.setTypes(Location::Equipment);
    request.setMaximumDistance(500);
    return request;
}

/** One equipment feature of the service's GeoJSON answer. */
QJsonObject feature(const QString &category, const QJsonValue &isWorking, const QString &organization,
                    const QString &originalId, double lon = 13.4049, double lat = 52.52)
{
    return QJsonObject {
        {QStringLiteral("type"), QStringLiteral("Feature")},
        {QStringLiteral("geometry"),
         QJsonObject {{QStringLiteral("type"), QStringLiteral("Point")},
                      {QStringLiteral("coordinates"), QJsonArray {lon, lat}}}},
        {QStringLiteral("properties"),
         QJsonObject {{QStringLiteral("category"), category},
                      {QStringLiteral("isWorking"), isWorking},
                      {QStringLiteral("description"), QString(QStringLiteral("Aufzug ") + originalId)},
                      {QStringLiteral("sourceId"), QStringLiteral("A1")},
                      {QStringLiteral("originalId"), originalId},
                      {QStringLiteral("sourceOrganizationId"), organization},
                      {QStringLiteral("organizationName"), QString(QStringLiteral("Verkehrsbetrieb ") + organization)},
                      {QStringLiteral("lastDisruptionProperties"),
                       QJsonObject {{QStringLiteral("stateExplanation"), QStringLiteral("Wartung")}}}}},
    };
}

QJsonObject withLastUpdate(QJsonObject f, const QDateTime &lastUpdate)
{
    auto properties = f.value(QLatin1String("properties")).toObject();
    properties.insert(QStringLiteral("lastUpdate"), lastUpdate.toString(Qt::ISODateWithMs));
    f.insert(QStringLiteral("properties"), properties);
    return f;
}

QByteArray collection(const QJsonArray &features)
{
    const QJsonObject licenses {
        {QStringLiteral("L1"),
         QJsonObject {{QStringLiteral("organizationId"), QStringLiteral("bvg")},
                      {QStringLiteral("name"), QStringLiteral("CC-BY 4.0")},
                      {QStringLiteral("websiteURL"), QStringLiteral("https://creativecommons.org/licenses/by/4.0/")}}},
        {QStringLiteral("L2"),
         QJsonObject {{QStringLiteral("organizationId"), QStringLiteral("sbahn")},
                      {QStringLiteral("name"), QStringLiteral("ODbL")},
                      {QStringLiteral("websiteURL"), QStringLiteral("https://opendatacommons.org/licenses/odbl/")}}},
    };
    return QJsonDocument(
               QJsonObject {{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                            {QStringLiteral("features"), features},
                            {QStringLiteral("related"), QJsonObject {{QStringLiteral("licenses"), licenses}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class AccessibilityCloudBackendTest : public QObject
{
    Q_OBJECT
private:
    Test::HttpServer m_server;
    Test::RedirectingNetworkAccessManager m_nam {&m_server};

    void answer(const HttpResponse &response)
    {
        m_server.clearRoutes();
        m_server.addRoute(HttpRoute::get(QStringLiteral("/equipment-infos")), response);
    }

    std::unique_ptr<TestLocationReply> query(const LocationRequest &request = equipmentRequest())
    {
        auto reply = std::make_unique<TestLocationReply>(request);
        if (!makeBackend()->queryLocation(request, reply.get(), &m_nam) || !reply->waitForFinished()) {
            return {};
        }
        return reply;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_nam.setRedirectEverything(true);
    }

    void init()
    {
        m_server.clearRoutes();
        m_server.clearRequests();
        Test::clearCache();
    }

    void options()
    {
        const auto mo = &AccessibilityCloudBackend::staticMetaObject;
        QCOMPARE(mo->className(), "Velmora::AccessibilityCloudBackend");
        QCOMPARE(mo->superClass(), &AbstractBackend::staticMetaObject);
        QCOMPARE(mo->property(mo->indexOfProperty("token")).metaType(), QMetaType::fromType<QString>());
        QCOMPARE(makeBackend()->capabilities(), 1);
    }

    void request()
    {
        answer(HttpResponse::json(collection({})));
        QVERIFY(query());
        QCOMPARE(m_server.requests().size(), 1);
        const auto &sent = m_server.requests().constFirst();
        QCOMPARE(sent.originalUrl.scheme(), QStringLiteral("https"));
        QVERIFY(!sent.originalUrl.host().isEmpty());
        QCOMPARE(sent.path(), QStringLiteral("/equipment-infos"));
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        const QList<QPair<QString, QString>> expected {
            {QStringLiteral("latitude"), QStringLiteral("52.52")},
            {QStringLiteral("longitude"), QStringLiteral("13.405")},
            {QStringLiteral("accuracy"), QStringLiteral("500")},
            {QStringLiteral("appToken"), QStringLiteral("secret+Token/1")},
        };
        QCOMPARE(sent.query().queryItems(QUrl::FullyDecoded), expected);
        QVERIFY(sent.target.contains("appToken=secret%2BToken"));
    }

    void notAsked()
    {
        const auto backend = makeBackend();
        auto stops = equipmentRequest();
        stops.setTypes(Location::Stop);
        TestLocationReply reply(stops);
        QVERIFY(!backend->queryLocation(stops, &reply, &m_nam));
        Location named;
        named.setName(QStringLiteral("Alexanderplatz"));
        LocationRequest byName(named);
        byName.setTypes(Location::Equipment);
        QVERIFY(!backend->queryLocation(byName, &reply, &m_nam));
        QTest::qWait(20);
        QVERIFY(m_server.requests().isEmpty());
    }

    void equipment_data()
    {
        QTest::addColumn<QJsonObject>("feature");
        QTest::addColumn<int>("type"); // -1: skipped
        QTest::addColumn<int>("effect");
        const auto now = QDateTime::currentDateTimeUtc();
        QTest::newRow("elevator out of order")
            << feature(QStringLiteral("elevator"), false, QStringLiteral("bvg"), QStringLiteral("42"))
            << int(Equipment::Elevator) << int(Disruption::NoService);
        QTest::newRow("working elevator")
            << feature(QStringLiteral("elevator"), true, QStringLiteral("bvg"), QStringLiteral("42"))
            << int(Equipment::Elevator) << int(Disruption::NormalService);
        QTest::newRow("escalator without state")
            << feature(QStringLiteral("escalator"), QJsonValue(), QStringLiteral("bvg"), QStringLiteral("42"))
            << int(Equipment::Escalator) << int(Disruption::NoService);
        QTest::newRow("category is case-sensitive")
            << feature(QStringLiteral("Elevator"), true, QStringLiteral("bvg"), QStringLiteral("42")) << -1 << 0;
        QTest::newRow("ramp") << feature(QStringLiteral("ramp"), true, QStringLiteral("bvg"), QStringLiteral("42"))
                              << -1 << 0;
        QTest::newRow("no position") << feature(QStringLiteral("elevator"), true, QStringLiteral("bvg"),
                                                QStringLiteral("42"), 0.0, 0.0)
                                     << -1 << 0;
        QTest::newRow("updated an hour ago")
            << withLastUpdate(feature(QStringLiteral("elevator"), true, QStringLiteral("bvg"), QStringLiteral("42")),
                              now.addSecs(-3600))
            << int(Equipment::Elevator) << int(Disruption::NormalService);
        QTest::newRow("three days old") << withLastUpdate(feature(QStringLiteral("elevator"), true,
                                                                  QStringLiteral("bvg"), QStringLiteral("42")),
                                                          now.addDays(-3))
                                        << -1 << 0;
    }
    void equipment()
    {
        QFETCH(QJsonObject, feature);
        QFETCH(int, type);
        QFETCH(int, effect);
        answer(HttpResponse::json(collection({feature})));
        const auto reply = query();
        QVERIFY(reply);
        if (type < 0) {
            QCOMPARE(reply->error(), Reply::NoResults);
            QVERIFY(reply->errorString().isEmpty());
            QCOMPARE(Cache::lookupLocation(QLatin1String(backendId), reply->request().cacheKey()).type,
                     CacheHitType::NegativeHit);
            return;
        }
        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(reply->result().size(), std::size_t(1));
        const auto &location = reply->result().front();
        QCOMPARE(location.type(), Location::Equipment);
        QCOMPARE(location.latitude(), 52.52f);
        QCOMPARE(location.longitude(), 13.4049f);
        QCOMPARE(location.identifier(QStringLiteral("a11ycloud")), QStringLiteral("A1:42"));
        QCOMPARE(location.name(), QStringLiteral("Aufzug 42"));
        QCOMPARE(int(location.equipment().type()), type);
        QCOMPARE(int(location.equipment().disruptionEffect()), effect);
        QCOMPARE(location.equipment().notes(), QStringList {QStringLiteral("Wartung")});
    }

    void attributions()
    {
        answer(HttpResponse::json(collection(
            {feature(QStringLiteral("elevator"), true, QStringLiteral("bvg"), QStringLiteral("1"), 13.40),
             feature(QStringLiteral("elevator"), false, QStringLiteral("bvg"), QStringLiteral("2"), 13.41),
             feature(QStringLiteral("escalator"), true, QStringLiteral("unlicensed"), QStringLiteral("3"), 13.42)})));
        const auto reply = query();
        QVERIFY(reply);
        QCOMPARE(reply->error(), Reply::NoError);

        // two elevators of one organisation give one attribution, named after it
        const auto &attributions = reply->attributions();
        QCOMPARE(attributions.size(), std::size_t(1));
        QCOMPARE(attributions.front().name(), QStringLiteral("Verkehrsbetrieb bvg"));
        QCOMPARE(attributions.front().license(), QStringLiteral("CC-BY 4.0"));
        QCOMPARE(attributions.front().licenseUrl(),
                 QUrl(QStringLiteral("https://creativecommons.org/licenses/by/4.0/")));

        // cached for five minutes, with the attribution
        const auto cached = Cache::lookupLocation(QLatin1String(backendId), reply->request().cacheKey());
        QCOMPARE(cached.type, CacheHitType::PositiveHit);
        QCOMPARE(cached.data.size(), std::size_t(3));
        QCOMPARE(cached.attributions.size(), std::size_t(1));
        const auto expiry = Test::locationCacheExpiry(QLatin1String(backendId), reply->request().cacheKey());
        QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(expiry) - 300) < 10);
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("cache");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>Bad gateway</html>") << int(Reply::UnknownError)
                                  << int(CacheHitType::Miss);
        QTest::newRow("no features") << 200 << QByteArray("{}") << int(Reply::NoResults)
                                     << int(CacheHitType::NegativeHit);
        QTest::newRow("rejected token") << 401 << QByteArray("{\"error\": \"invalid token\"}")
                                        << int(Reply::NetworkError) << int(CacheHitType::Miss);
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(int, cache);
        answer(HttpResponse(status, body, "application/json"));
        if (error == Reply::UnknownError) {
            QTest::ignoreMessage(QtDebugMsg, "\"illegal value\"");
        }
        const auto reply = query();
        QVERIFY(reply);
        QCOMPARE(int(reply->error()), error);
        if (error != Reply::NetworkError) {
            QVERIFY(reply->errorString().isEmpty());
        }
        QCOMPARE(int(Cache::lookupLocation(QLatin1String(backendId), reply->request().cacheKey()).type), cache);
    }

    void tokenNotDumped()
    {
        QTemporaryDir logDir;
        QVERIFY(logDir.isValid());
        qputenv("VELMORA_LOG_DIR", logDir.path().toUtf8());
        // a service that echoes the token
        answer(HttpResponse::json(collection({}).replace("FeatureCollection", "secret+Token/1")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Logging requests to:")));
        QVERIFY(query());
        qunsetenv("VELMORA_LOG_DIR");

        QVERIFY(m_server.requests().constFirst().target.contains("secret%2BToken"));
        int files = 0;
        QDirIterator it(logDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const auto content = f.readAll();
            QVERIFY2(!content.contains("secret"), qPrintable(f.fileName()));
            ++files;
        }
        QVERIFY(files >= 4);
    }
};

VELMORA_TEST_MAIN(AccessibilityCloudBackendTest)

#include "tst_accessibilitycloudbackend.moc"
