/*
 * Runs Manager from query to reply against a small HTTP backend, with a local server in the place
 * of a transit service. A journey query first makes the backend look up its own identifiers for
 * both ends and then ask for the journeys, through whichever network access manager the Manager
 * hands it. Tests either use ManagerHarness, which diverts the requests to its server, or point
 * the backend at a server of their own. The backend's two static members are shared by the whole
 * run, so init() resets them before every test. Further tests cover configuration, ownership,
 * caching and attributions.
 */
#include "httpserver.h"
#include "managerharness.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <abstractbackend.h>
#include <assetrepository.h>
#include <attribution.h>
#include <backendfactory_p.h>
#include <cache.h>
#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <manager.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <chrono>
#include <memory>

using namespace Velmora;
using namespace Velmora::Test;
using namespace std::chrono_literals;

namespace {

/** A small backend speaking a made-up JSON protocol over HTTP:
 *  GET <endpoint>/locations?name=... gives [{"id", "name"}], GET <endpoint>/journeys?from=<id>&to=<id>
 *  gives an array of journeys in the library's JSON form. It needs its own identifiers for both ends.
 */
class HttpTestBackend : public AbstractBackend
{
    // The meta-object makes m_endpoint writable by property name without a setter. Nothing in this
    // class assigns it otherwise.
    Q_GADGET
    Q_PROPERTY(QUrl endpoint MEMBER m_endpoint)

public:
    /** Where the requests go instead of the configured endpoint, when set. */
    static QUrl s_endpointOverride;
    /** The network access manager of the last query. */
    static QPointer<QNetworkAccessManager> s_lastNam;

    // Judged by the configured endpoint and not by the override. A backend configured with https
    // therefore still counts as secure while a test sends its requests to a local server, whatever
    // scheme that server uses.
    int capabilities() const override { return m_endpoint.scheme() == QLatin1String("https") ? SecureTransport : 0; }

    // The kind of query makes no difference: a location lacking this backend's own identifier has
    // to be looked up first. queryLocation() stores that identifier, and queryJourney() depends on
    // it.
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType) const override
    {
        return !location.hasIdentifier(backendId());
    }

    // Returning true means that a request is on its way; results or errors reach the reply later,
    // from the finished handler.
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override
    {
        auto netReply = get(nam, QStringLiteral("/locations"), {{QStringLiteral("name"), request.name()}});
        // reply is the context object of the connection, so the handler is dropped when the reply
        // is destroyed first. Without that it would run with a dangling pointer, for example after
        // the Manager has gone.
        QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply]() {
            if (netReply->error() != QNetworkReply::NoError) {
                reply->reportBackendError(this, Reply::NetworkError, netReply->errorString());
                return;
            }
            std::vector<Location> locations;
            // A body that is not a JSON array gives an empty array here, so it ends up as
            // NoResults below and not as a parse error.
            for (const auto &value : QJsonDocument::fromJson(netReply->readAll()).array()) {
                const auto obj = value.toObject();
                Location location;
                location.setName(obj.value(QLatin1String("name")).toString());
                location.setIdentifier(backendId(), obj.value(QLatin1String("id")).toString());
                location.setType(Location::Stop);
                locations.push_back(location);
            }
            // An empty answer is reported as an error of its own kind; cacheAcrossManagers()
            // relies on seeing NoResults for it.
            if (locations.empty()) {
                reply->reportBackendError(this, Reply::NoResults, QString());
            } else {
                reply->appendResults(std::move(locations));
            }
        });
        return true;
    }

    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override
    {
        // Without identifiers for both ends there is nothing to put into the URL. Returning false
        // says that no request was sent and the reply was not touched.
        if (needsLocationQuery(request.from(), JourneyLookup) || needsLocationQuery(request.to(), JourneyLookup)) {
            return false;
        }
        auto netReply = get(nam, QStringLiteral("/journeys"),
                            {{QStringLiteral("from"), request.from().identifier(backendId())},
                             {QStringLiteral("to"), request.to().identifier(backendId())}});
        QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply]() {
            if (netReply->error() != QNetworkReply::NoError) {
                reply->reportBackendError(this, Reply::NetworkError, netReply->errorString());
                return;
            }
            reply->appendResults(this, Journey::fromJson(QJsonDocument::fromJson(netReply->readAll()).array()));
        });
        return true;
    }

private:
    // Shared by both queries, so the override and the record of the network access manager apply
    // to each of them.
    QNetworkReply *get(QNetworkAccessManager *nam, const QString &path,
                       const QList<QPair<QString, QString>> &query) const
    {
        s_lastNam = nam;
        QUrl url = s_endpointOverride.isValid() ? s_endpointOverride : m_endpoint;
        // Appends to the endpoint's path instead of replacing it: an endpoint path of "/api" and
        // "/locations" give "/api/locations".
        url.setPath(url.path() + path);
        QUrlQuery urlQuery;
        urlQuery.setQueryItems(query);
        url.setQuery(urlQuery);
        auto netReply = nam->get(QNetworkRequest(url));
        // Whoever waits for it, the network reply goes once it is done.
        QObject::connect(netReply, &QNetworkReply::finished, netReply, &QObject::deleteLater);
        // The deleteLater() connection is made before the caller adds its handler and so fires
        // first. That is harmless, since the object is deleted once control is back in the event
        // loop and the handler can still read the body.
        return netReply;
    }

    QUrl m_endpoint;
};

// The tests hold no pointer to the backend object that answers, so they steer and watch it through
// static members.
QUrl HttpTestBackend::s_endpointOverride;
// A QPointer, so it turns null when the network access manager is destroyed and a test cannot
// follow a stale address.
QPointer<QNetworkAccessManager> HttpTestBackend::s_lastNam;

// The two ids differ in how their endpoints are configured: queryOverHttp() sees https for this
// one, while the other is asked only when insecure backends are allowed.
const auto secureId = QStringLiteral("xx_http_test");
const auto plainId = QStringLiteral("xx_http_plain");

// Carries no identifier, so needsLocationQuery() is true for it and a journey query has to start
// with lookups.
Location named(const QString &name)
{
    Location location;
    location.setName(name);
    location.setCountry(QStringLiteral("DE"));
    return location;
}

LocationRequest locationRequest(const QString &name)
{
    LocationRequest request(named(name));
    request.setBackendIds({secureId});
    return request;
}

// A fixed time in UTC keeps the request independent of the clock and the time zone of the machine.
JourneyRequest journeyRequest(const QStringList &backends)
{
    JourneyRequest request(named(QStringLiteral("Origin")), named(QStringLiteral("Destination")));
    request.setDepartureTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC));
    request.setBackendIds(backends);
    return request;
}

// Made with the library's own types and Journey::toJson(), the counterpart of the
// Journey::fromJson() call in the backend, so the answer follows changes to the JSON form without
// a hand-written copy here.
QByteArray journeysJson()
{
    Location from;
    from.setName(QStringLiteral("Origin Station"));
    Location to;
    to.setName(QStringLiteral("Destination Station"));
    JourneySection section;
    section.setMode(JourneySection::PublicTransport);
    section.setFrom(from);
    section.setTo(to);
    section.setScheduledDepartureTime(QDateTime(QDate(2024, 3, 1), QTime(8, 5), Qt::UTC));
    section.setScheduledArrivalTime(QDateTime(QDate(2024, 3, 1), QTime(8, 40), Qt::UTC));
    Journey journey;
    journey.setSections({section});
    return QJsonDocument(Journey::toJson(std::vector<Journey> {journey})).toJson();
}

/** The routes of a service that knows "Origin" (A), "Destination" (B) and one journey between them. */
void addServiceRoutes(HttpServer &server, const QString &prefix = QStringLiteral("/api"))
{
    server.addRoute(
        HttpRoute::get(prefix + QLatin1String("/locations")).withQuery(QUrlQuery(QStringLiteral("name=Origin"))),
        HttpResponse::json(R"([{"id": "A", "name": "Origin Station"}])"));
    server.addRoute(
        HttpRoute::get(prefix + QLatin1String("/locations")).withQuery(QUrlQuery(QStringLiteral("name=Destination"))),
        HttpResponse::json(R"([{"id": "B", "name": "Destination Station"}])"));
    // Matches only the identifiers handed out by the two routes above. A query that swapped the
    // ends or skipped a lookup would not find this route and would get no journey.
    server.addRoute(
        HttpRoute::get(prefix + QLatin1String("/journeys")).withQuery(QUrlQuery(QStringLiteral("from=A&to=B"))),
        HttpResponse::json(journeysJson()));
}

// Keeps order and repeats, so that cachedAttributionsJoinOnFirstRead() can count how often a name
// occurs.
QStringList attributionNames(const std::vector<Attribution> &attributions)
{
    QStringList names;
    for (const auto &attribution : attributions) {
        names.push_back(attribution.name());
    }
    return names;
}

} // namespace

class ManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before any other slot, the one moment in the run when no Manager has
    // existed yet.
    void initTestCase()
    {
        // Nothing makes a repository before the first Manager.
        QVERIFY(!AssetRepository::instance());
        BackendFactory::registerTestBackend<HttpTestBackend>("httpTest");
    }

    void cleanupTestCase() { BackendFactory::clearTestBackends(); }

    // Runs before every test function and every data row. The servers are local to their tests, so
    // an override left behind would point to one that no longer exists.
    void init()
    {
        HttpTestBackend::s_endpointOverride = QUrl();
        HttpTestBackend::s_lastNam = nullptr;
    }

    void metaObjectSurface()
    {
        const auto mo = Manager::staticMetaObject;
        QCOMPARE(mo.className(), "Velmora::Manager");
        QStringList properties;
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
            properties.push_back(QString::fromLatin1(mo.property(i).name()));
        }
        // Compares the full list in order, so adding, removing or moving a property has to be
        // reflected here.
        QCOMPARE(properties,
                 (QStringList {QStringLiteral("attributions"), QStringLiteral("allowInsecureBackends"),
                               QStringLiteral("enabledBackends"), QStringLiteral("disabledBackends"),
                               QStringLiteral("backendsEnabledByDefault"), QStringLiteral("backends")}));
        // Constant means that there is no change signal, so a QML binding reads the list once and
        // is not told of later changes.
        QVERIFY(mo.property(mo.indexOfProperty("backends")).isConstant());
        QStringList methods;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            methods.push_back(QString::fromLatin1(mo.method(i).methodSignature()));
        }
        // moc puts signals ahead of invokable methods. The setters are absent because they are
        // reached through their properties; setBackendEnabled() is absent too and can thus be
        // called from C++ but not by name.
        QCOMPARE(methods,
                 (QStringList {QStringLiteral("attributionsChanged()"), QStringLiteral("configurationChanged()"),
                               QStringLiteral("isBackendEnabled(QString)")}));
    }

    // The default counts only for an id that is in neither list; otherwise the list decides.
    void isBackendEnabled_data()
    {
        QTest::addColumn<bool>("byDefault");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("expected");
        const auto id = QStringLiteral("de_db");
        QTest::newRow("default on") << true << QStringList() << QStringList() << id << true;
        QTest::newRow("default off") << false << QStringList() << QStringList() << id << false;
        QTest::newRow("enabled") << false << QStringList {id} << QStringList() << id << true;
        QTest::newRow("disabled") << true << QStringList() << QStringList {id} << id << false;
        // Set through the lists, disabled wins whatever the order of the calls.
        QTest::newRow("disabled beats enabled") << true << QStringList {id} << QStringList {id} << id << false;
        // Ids are compared exactly: "DE_DB" is not the enabled "de_db" and so falls back to the
        // default, which is off.
        QTest::newRow("case-sensitive") << false << QStringList {id} << QStringList() << QStringLiteral("DE_DB")
                                        << false;
    }

    void isBackendEnabled()
    {
        QFETCH(bool, byDefault);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        QFETCH(QString, id);
        QFETCH(bool, expected);
        Manager manager;
        manager.setBackendsEnabledByDefault(byDefault);
        manager.setEnabledBackends(enabled);
        manager.setDisabledBackends(disabled);
        QCOMPARE(manager.isBackendEnabled(id), expected);
        // Starts as the opposite of the expected value, so a call that never wrote its result
        // would not pass by chance.
        bool invoked = !expected;
        QVERIFY(
            QMetaObject::invokeMethod(&manager, "isBackendEnabled", Q_RETURN_ARG(bool, invoked), Q_ARG(QString, id)));
        QCOMPARE(invoked, expected);
    }

    void backendLists()
    {
        Manager manager;
        QSignalSpy changed(&manager, &Manager::configurationChanged);
        // In sorted order these are a, c, b: at_oebb, ch_sbb, de_db. That explains the order of
        // the expected lists below.
        const auto a = QStringLiteral("at_oebb");
        const auto b = QStringLiteral("de_db");
        const auto c = QStringLiteral("ch_sbb");

        // The list setters add, sorted and without repeats, and do not notify.
        manager.setEnabledBackends({});
        manager.setEnabledBackends({b, a, b});
        QCOMPARE(manager.enabledBackends(), (QStringList {a, b}));
        // Adds to what is there: a and b from the call before stay in the list.
        manager.setEnabledBackends({c});
        QCOMPARE(manager.enabledBackends(), (QStringList {a, c, b}));
        // Goes through the property and has the side effect of taking b out of the enabled list,
        // so an id is never in both.
        manager.setProperty("disabledBackends", QStringList {b});
        QCOMPARE(manager.property("disabledBackends").toStringList(), QStringList {b});
        QCOMPARE(manager.enabledBackends(), (QStringList {a, c}));
        QCOMPARE(changed.size(), 0);

        // Moving one between the lists notifies, also when nothing changes.
        manager.setBackendEnabled(b, true);
        QCOMPARE(manager.enabledBackends(), (QStringList {a, c, b}));
        QVERIFY(manager.disabledBackends().isEmpty());
        QCOMPARE(changed.size(), 1);
        manager.setBackendEnabled(b, true);
        QCOMPARE(changed.size(), 2);
        manager.setBackendEnabled(a, false);
        QCOMPARE(manager.enabledBackends(), (QStringList {c, b}));
        QCOMPARE(manager.disabledBackends(), QStringList {a});
        QCOMPARE(changed.size(), 3);

        // Blocked signals stay blocked after a list setter.
        manager.blockSignals(true);
        manager.setEnabledBackends({a});
        // A setter that ended by plainly unblocking signals, instead of restoring the earlier
        // state, would fail here.
        QVERIFY(manager.signalsBlocked());
        manager.blockSignals(false);
    }

    void flags()
    {
        Manager manager;
        QSignalSpy changed(&manager, &Manager::configurationChanged);
        QCOMPARE(manager.allowInsecureBackends(), false);
        QCOMPARE(manager.backendsEnabledByDefault(), true);

        // Sets the value it already has, which this setter treats as no change and does not
        // announce.
        manager.setAllowInsecureBackends(false);
        QCOMPARE(changed.size(), 0);
        manager.setProperty("allowInsecureBackends", true);
        QCOMPARE(manager.allowInsecureBackends(), true);
        QCOMPARE(changed.size(), 1);
        manager.setAllowInsecureBackends(true);
        QCOMPARE(changed.size(), 1);

        // This one notifies every time.
        manager.setBackendsEnabledByDefault(true);
        QCOMPARE(changed.size(), 2);
        manager.setProperty("backendsEnabledByDefault", false);
        QCOMPARE(manager.backendsEnabledByDefault(), false);
        QCOMPARE(changed.size(), 3);
    }

    void queryOverHttp()
    {
        ManagerHarness harness;
        addServiceRoutes(harness.server);
        // Has to exist before the query, or a signal sent early would be missed.
        QSignalSpy attributionsChanged(&harness.manager, &Manager::attributionsChanged);

        auto reply = harness.manager.queryJourney(journeyRequest({secureId}));
        // The reply is a child of the Manager and so lives no longer than it does;
        // repliesGoWithTheManager() covers that end.
        QCOMPARE(reply->parent(), &harness.manager);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::NoError);
        QCOMPARE(reply->result().size(), std::size_t(1));
        const auto section = reply->result().front().sections().front();
        QCOMPARE(section.from().name(), QStringLiteral("Origin Station"));
        QCOMPARE(section.to().name(), QStringLiteral("Destination Station"));
        QVERIFY(attributionNames(reply->attributions()).contains(QStringLiteral("HTTP Test Transit")));
        // One signal for the whole query, although it consisted of two lookups and a journey
        // request.
        QCOMPARE(attributionsChanged.size(), 1);

        // Both ends were looked up first, then the journeys asked for, all at the configured host.
        const auto requests = harness.server.requests();
        // Two lookups and one journey request. Only the path of the last one is checked, so the
        // test does not depend on which lookup arrives first.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.back().path(), QStringLiteral("/api/journeys"));
        // originalUrl is the address the backend asked for, before the harness diverted the
        // request to the local server.
        for (const auto &request : requests) {
            QCOMPARE(request.originalUrl.scheme(), QStringLiteral("https"));
            QCOMPARE(request.originalUrl.host(), QStringLiteral("transit.example.test"));
        }
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
        QCOMPARE(HttpTestBackend::s_lastNam.data(), &harness.nam);
    }

    void httpFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("server error") << 500 << 0;
        // Accepted and never answered: the transfer timeout ends it.
        QTest::newRow("no answer") << 200 << 20000;
    }

    // The lookups still succeed; the failure comes in the second step, when the journeys are asked
    // for. Both rows have to end as a NetworkError with a text and without results.
    void httpFailures()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        ManagerHarness harness;
        // Set before the query because the timeout applies to requests started afterwards. The
        // numbers depend on each other: 300 ms is well within the 5000 ms the test waits, and the
        // 20000 ms delay lies far beyond both.
        harness.nam.setTransferTimeout(300);
        // Added ahead of the normal routes, which also include one for /api/journeys. The test
        // needs this one to be the one that answers.
        harness.server.addRoute(HttpRoute::get(QStringLiteral("/api/journeys")),
                                HttpResponse(status, "[]").withDelay(delayMs));
        addServiceRoutes(harness.server);

        auto reply = harness.manager.queryJourney(journeyRequest({secureId}));
        QVERIFY(waitForFinished(reply, 5000));
        QCOMPARE(reply->error(), Reply::NetworkError);
        QVERIFY(!reply->errorString().isEmpty());
        QVERIFY(reply->result().empty());
    }

    void insecureBackends_data()
    {
        QTest::addColumn<bool>("allowInsecure");
        QTest::addColumn<int>("requests");
        QTest::newRow("not allowed") << false << 0;
        QTest::newRow("allowed") << true << 3;
    }

    void insecureBackends()
    {
        QFETCH(bool, allowInsecure);
        QFETCH(int, requests);
        ManagerHarness harness;
        addServiceRoutes(harness.server);
        harness.manager.setAllowInsecureBackends(allowInsecure);
        // The list has entries in both rows, so zero requests in the first row means that the
        // backend was skipped and not that nothing was configured.
        QVERIFY(!harness.manager.backends().empty());

        auto reply = harness.manager.queryJourney(journeyRequest({plainId}));
        // A query that may not ask its only backend still has to finish, without results, rather
        // than leave the caller waiting.
        QVERIFY(waitForFinished(reply));
        QCOMPARE(harness.server.requests().size(), requests);
        QCOMPARE(reply->result().size(), std::size_t(requests ? 1 : 0));
    }

    // Lets the Manager create its own network access manager, so nothing diverts requests here and
    // the override has to lead to the local server.
    void ownNetworkAccessManager()
    {
        HttpServer server;
        HttpTestBackend::s_endpointOverride = server.url(QStringLiteral("/api"));
        // The service itself answers under /v2, while the endpoint in use is /api. A journey can
        // therefore only arrive if the redirects below are followed.
        addServiceRoutes(server, QStringLiteral("/v2"));
        // Redirects to an equally safe place are followed.
        server.addRoute(HttpRoute::get(QStringLiteral("/api/locations")), [&server](const RecordedRequest &request) {
            return HttpResponse::redirect(server.url(QLatin1String("/v2/locations?") + request.query().toString()));
        });
        // The query has to be carried over, since the /v2 route for journeys matches only from=A
        // and to=B.
        server.addRoute(HttpRoute::get(QStringLiteral("/api/journeys")), [&server](const RecordedRequest &request) {
            return HttpResponse::redirect(server.url(QLatin1String("/v2/journeys?") + request.query().toString()));
        });

        Manager manager;
        auto reply = manager.queryJourney(journeyRequest({secureId}));
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->result().size(), std::size_t(1));

        const QPointer<QNetworkAccessManager> nam = HttpTestBackend::s_lastNam;
        QVERIFY(nam);
        QCOMPARE(nam->parent(), &manager);
        // This policy follows redirects but refuses those from https to http.
        QCOMPARE(nam->redirectPolicy(), QNetworkRequest::NoLessSafeRedirectPolicy);
        QVERIFY(nam->isStrictTransportSecurityEnabled());
        QVERIFY(nam->isStrictTransportSecurityStoreEnabled());
        QCOMPARE(nam->transferTimeout(), int(QNetworkRequest::DefaultTransferTimeoutConstant));

        // Shortened, as a test may: a service that never answers ends the query with an error.
        nam->setTransferTimeout(300);
        // Takes the redirects away so that /api answers by itself, with the delayed journeys route
        // added ahead of the normal ones as in httpFailures().
        server.clearRoutes();
        server.addRoute(HttpRoute::get(QStringLiteral("/api/journeys")), HttpResponse(200, "[]").withDelay(20000));
        addServiceRoutes(server, QStringLiteral("/api"));
        reply = manager.queryJourney(journeyRequest({secureId}));
        QVERIFY(waitForFinished(reply, 5000));
        QCOMPARE(reply->error(), Reply::NetworkError);
    }

    void setNetworkAccessManager()
    {
        HttpServer server;
        HttpTestBackend::s_endpointOverride = server.url(QStringLiteral("/api"));
        addServiceRoutes(server);
        Manager manager;
        // Reports only whether the reply finished. Which network access manager was used is read
        // from s_lastNam afterwards.
        const auto query = [&manager]() {
            auto reply = manager.queryLocation(locationRequest(QStringLiteral("Origin")));
            return waitForFinished(reply);
        };

        QVERIFY(query());
        const QPointer<QNetworkAccessManager> own = HttpTestBackend::s_lastNam;
        QVERIFY(own);

        // The Manager's own one goes when replaced; one given to it is used as it is.
        QNetworkAccessManager given;
        // given is on the stack and is not the Manager's to delete. Its parent is still null
        // afterwards, which shows that no ownership was taken.
        manager.setNetworkAccessManager(&given);
        // Checked without returning to the event loop in between, so the old one has to be deleted
        // inside the setter; a deleteLater() there would be too late.
        QVERIFY(!own);
        QVERIFY(query());
        QCOMPARE(HttpTestBackend::s_lastNam.data(), &given);
        QCOMPARE(given.parent(), nullptr);

        // Replacing a given one leaves it alone; null brings back one of the Manager's own.
        manager.setNetworkAccessManager(nullptr);
        QVERIFY(query());
        QVERIFY(HttpTestBackend::s_lastNam);
        // The pointer is compared as well, because given is still alive and could have stayed in
        // use.
        QVERIFY(HttpTestBackend::s_lastNam.data() != &given);
        QCOMPARE(HttpTestBackend::s_lastNam->parent(), &manager);
    }

    // Follows the single repository through the lives of three Managers. Its parent is always one
    // of them, so it is destroyed along with that one and another Manager has to provide a new
    // one.
    void assetRepositoryOfSeveralManagers()
    {
        auto first = std::make_unique<Manager>();
        const QPointer<AssetRepository> repository = AssetRepository::instance();
        QVERIFY(repository);
        QCOMPARE(repository->parent(), first.get());

        // A second Manager shares it, and takes over when the first one goes.
        auto second = std::make_unique<Manager>();
        QCOMPARE(AssetRepository::instance(), repository.data());
        // Destroys the owner while second is still alive. The old repository goes with it, and the
        // next call to instance() returns a different object, now a child of second.
        first.reset();
        QVERIFY(!repository);
        const QPointer<AssetRepository> replacement = AssetRepository::instance();
        QVERIFY(replacement);
        QCOMPARE(replacement->parent(), second.get());

        // Its downloads use the network access manager of the Manager owning it.
        HttpServer server;
        RedirectingNetworkAccessManager nam(&server);
        // The asset address has a made-up host, so the request reaches the server only through
        // this object. The count of one request below thus proves that the repository uses it.
        nam.setRedirectEverything(true);
        second->setNetworkAccessManager(&nam);
        server.addRoute(HttpRoute::get(QStringLiteral("/logo.svg")), HttpResponse(200, "<svg/>", "image/svg+xml"));
        QSignalSpy downloaded(replacement.data(), &AssetRepository::downloadFinished);
        QVERIFY(replacement->download(QUrl(QStringLiteral("https://assets.example.test/logo.svg"))));
        QVERIFY(downloaded.wait());
        QCOMPARE(server.requests().size(), 1);

        // Happens while nam and server still exist. With no Manager left, instance() is null
        // again.
        second.reset();
        QVERIFY(!AssetRepository::instance());

        // A Manager after all others were gone makes a new one.
        Manager third;
        QVERIFY(AssetRepository::instance());
        QCOMPARE(AssetRepository::instance()->parent(), &third);
    }

    void cacheAcrossManagers()
    {
        HttpServer server;
        HttpTestBackend::s_endpointOverride = server.url(QStringLiteral("/api"));
        // Has no query to match, so it gives an empty list for whatever name is asked for.
        server.addRoute(HttpRoute::get(QStringLiteral("/api/locations")), HttpResponse::json("[]"));
        const auto request = locationRequest(QStringLiteral("Nowhere"));

        // Found nothing: remembered in the cache, which the next Manager reads.
        auto first = std::make_unique<Manager>();
        auto reply = first->queryLocation(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::NoResults);
        first.reset();
        // The one request made so far is the baseline; the count must still be one after the
        // second Manager has answered.
        QCOMPARE(server.requests().size(), 1);

        Manager second;
        reply = second.queryLocation(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(server.requests().size(), 1);
        // The same question ends differently from the cache: NoResults when the backend was asked,
        // NoError with the remembered empty answer. Callers that want to know whether something
        // was found have to look at the results and not just at the error.
        QCOMPARE(reply->error(), Reply::NoError);
    }

    void cachedAttributionsJoinOnFirstRead()
    {
        Attribution cached;
        cached.setName(QStringLiteral("Cached Source"));
        cached.setLicense(QStringLiteral("ODbL"));
        // Written before the Manager exists, so the attribution can reach it only by way of the
        // cache. The lifetime of an hour keeps the entry from expiring during the test.
        Cache::addLocationCacheEntry(secureId, QStringLiteral("0123456789abcdef0123456789abcdef01234567"),
                                     {named(QStringLiteral("Somewhere"))}, {cached}, 3600s);
        Manager manager;
        const auto names = attributionNames(manager.attributions());
        QVERIFY(names.contains(QStringLiteral("Cached Source")));
        // Configured attributions are there too.
        QVERIFY(names.contains(QStringLiteral("HTTP Test Transit")));
        // A second read must not add the cached attributions again.
        QCOMPARE(attributionNames(manager.attributions()).count(QStringLiteral("Cached Source")), 1);
    }

    // Destroys the Manager while a query is still under way.
    void repliesGoWithTheManager()
    {
        HttpServer server;
        HttpTestBackend::s_endpointOverride = server.url(QStringLiteral("/api"));
        server.addRoute(HttpRoute::get(QStringLiteral("/api/locations")), HttpResponse::json("[]").withDelay(2000));
        // Declared outside the block so that it outlives the Manager and can show that the reply
        // is gone.
        QPointer<Reply> reply;
        {
            Manager manager;
            reply = manager.queryLocation(locationRequest(QStringLiteral("Slow")));
            QVERIFY(reply);
            // Long enough to get the request going, and far less than the 2000 ms the answer is
            // held back, so the reply is still open when the block ends.
            QTest::qWait(50);
        }
        QVERIFY(!reply);
        // Runs the event loop once more, so that network events left over from the broken-off
        // request are handled while the test can still notice a handler touching the deleted
        // reply.
        QTest::qWait(50);
    }
};

VELMORA_TEST_MAIN(ManagerTest)

#include "tst_manager.moc"
