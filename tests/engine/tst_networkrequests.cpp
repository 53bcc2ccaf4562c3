/*
 * Runs one location search per embedded network configuration and checks the first HTTP request
 * that comes out of it. A local server answers 503 to everything, because what matters is the
 * request sent and not the reply. For each row locationSearch stores the options and language in
 * members, queries that single backend, and hands the recorded request to the check function for
 * its type key. The check functions read those members, so they make sense only from within
 * locationSearch. The server's record is emptied before each row, which is what makes the first
 * entry belong to the current network.
 */
#include "managerharness.h"
#include "networkconfigurations.h"
#include "testmain.h"

#include <backend.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <manager.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRectF>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using namespace Velmora;
using Test::HttpResponse;
using Test::HttpRoute;
using Test::RecordedRequest;

namespace {

// Plain ASCII letters, so the name looks the same in JSON, in XML and in a decoded query, and can
// be searched for without escaping.
const auto searchedName = QStringLiteral("Hauptbahnhof");

/** The configured endpoint as a URL. */
QUrl endpointOf(const QJsonObject &options)
{
    // A missing endpoint gives an empty URL, which the comparison of scheme and host in
    // checkTarget then rejects.
    return QUrl(options.value(QLatin1String("endpoint")).toString());
}

// Percent escapes are decoded before comparing. A missing parameter reads as an empty string, so
// comparing with a non-empty text also proves that the parameter is there.
QString queryValue(const RecordedRequest &request, const char *key)
{
    return request.query().queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

// 32 digits are the 16 bytes of an MD5 digest in hexadecimal. This tests the form alone, not
// whether the digest is right.
bool isLowerHexDigest(const QString &text)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{32}$"));
    return digest.match(text).hasMatch();
}

/** The request has @p method and goes to the scheme, host and port of @p url, and to its path unless
 *  @p samePath is false.
 */
void checkTarget(const RecordedRequest &request, const QByteArray &method, const QUrl &url, bool samePath = true)
{
    QCOMPARE(request.method, method);
    // originalUrl is the address the backend asked for, which is compared with the configuration
    // although the local server received the request. The query is left to the callers.
    QCOMPARE(request.originalUrl.scheme(), url.scheme());
    QCOMPARE(request.originalUrl.host(), url.host());
    // port() is -1 for a URL without an explicit port, so a port written out on one side alone
    // counts as a difference.
    QCOMPARE(request.originalUrl.port(), url.port());
    if (samePath) {
        QCOMPARE(request.originalUrl.path(), url.path());
    }
}

} // namespace

/** One location search per embedded network, answered by the local server, to see that each
 *  configuration makes a request its protocol accepts. Credentials are compared, never printed.
 */
class NetworkRequestsTest : public QObject
{
    Q_OBJECT

    std::vector<Test::NetworkConfiguration> m_configurations;
    /** One Manager for all searches, so that the configurations are loaded once. */
    std::unique_ptr<Test::ManagerHarness> m_harness;
    // First supported language of the current row, empty when the file lists none. Set by
    // locationSearch before a check function runs.
    QString m_language;
    // The "options" object of the current row, set along with m_language.
    QJsonObject m_options;

    // Compares the JSON envelope with the options it was built from, then the digests in the URL's
    // query, whose presence depends on the configured salts.
    void checkHafasMgate(const RecordedRequest &request)
    {
        checkTarget(request, "POST", endpointOf(m_options));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));

        const auto envelope = QJsonDocument::fromJson(request.body).object();
        QVERIFY(!envelope.isEmpty());
        // QVERIFY2 with a fixed label keeps the credentials out of the output, where QCOMPARE
        // would print both sides. If neither side has the key, both values are undefined and count
        // as equal.
        QVERIFY2(envelope.value(QLatin1String("auth")) == m_options.value(QLatin1String("auth")), "auth");
        QVERIFY2(envelope.value(QLatin1String("client")) == m_options.value(QLatin1String("client")), "client");
        QCOMPARE(envelope.value(QLatin1String("ver")), m_options.value(QLatin1String("ver")));
        // Going through toString() makes a missing "ext" and an empty one equal, so a
        // configuration without it accepts either form in the request.
        QCOMPARE(envelope.value(QLatin1String("ext")).toString(), m_options.value(QLatin1String("ext")).toString());
        QCOMPARE(envelope.value(QLatin1String("lang")).toString(), m_language);
        // If the list is missing or empty, at(0) yields an undefined value and then an empty
        // object, so the comparison of "meth" fails without a crash.
        const auto service = envelope.value(QLatin1String("svcReqL")).toArray().at(0).toObject();
        QCOMPARE(service.value(QLatin1String("meth")).toString(), QStringLiteral("LocMatch"));
        const auto location = service.value(QLatin1String("req"))
                                  .toObject()
                                  .value(QLatin1String("input"))
                                  .toObject()
                                  .value(QLatin1String("loc"))
                                  .toObject();
        QCOMPARE(location.value(QLatin1String("name")).toString(), searchedName);

        // The digests are there exactly when a salt is configured.
        const auto query = request.query();
        const bool micMac = m_options.contains(QLatin1String("micMacSalt"));
        // One salt governs both parameters: they have to appear together or not at all.
        QCOMPARE(query.hasQueryItem(QStringLiteral("mic")), micMac);
        QCOMPARE(query.hasQueryItem(QStringLiteral("mac")), micMac);
        QCOMPARE(query.hasQueryItem(QStringLiteral("checksum")), m_options.contains(QLatin1String("checksumSalt")));
        if (micMac) {
            const auto mic = queryValue(request, "mic");
            // "mic" is the MD5 of the body exactly as sent, so it can be recomputed from the
            // recorded bytes. For "mac" and "checksum" the form alone is tested.
            QVERIFY(mic ==
                    QString::fromLatin1(QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex()));
            QVERIFY(isLowerHexDigest(queryValue(request, "mac")));
        }
        if (query.hasQueryItem(QStringLiteral("checksum"))) {
            QVERIFY(isLowerHexDigest(queryValue(request, "checksum")));
        }
    }

    void checkHafasQuery(const RecordedRequest &request)
    {
        const auto endpoint = endpointOf(m_options);
        // The path is left out here because the request extends the endpoint's path; the checks
        // below cover its two ends.
        checkTarget(request, "GET", endpoint, false);
        const auto path = request.originalUrl.path();
        QVERIFY2(path.startsWith(endpoint.path()), qPrintable(path));
        // With an endpoint path of "/bin" and the language "de", "/bin/ajax-getstop.exe/de" passes
        // both tests. Whatever stands between the two ends is not looked at.
        QVERIFY2(path.endsWith(QLatin1String("/ajax-getstop.exe/") + m_language), qPrintable(path));
        QCOMPARE(queryValue(request, "getstop"), QStringLiteral("1"));
        QCOMPARE(queryValue(request, "REQ0JourneyStopsS0G"), searchedName);
        QCOMPARE(queryValue(request, "js"), QStringLiteral("true"));
    }

    void checkEfa(const RecordedRequest &request)
    {
        // A network may name its own command; without one the request must use the default name.
        auto command = m_options.value(QLatin1String("stopfinderRequestCommand")).toString();
        if (command.isEmpty()) {
            command = QStringLiteral("XML_STOPFINDER_REQUEST");
        }
        // The command is appended as plain text, so the endpoint has to end with a slash: "/efa/"
        // gives "/efa/XML_STOPFINDER_REQUEST", whereas "/efa" would run the two together.
        checkTarget(request, "GET", QUrl(endpointOf(m_options).toString() + command));
        QCOMPARE(queryValue(request, "outputFormat"), QStringLiteral("XML"));
        QCOMPARE(queryValue(request, "language"), m_language);
        QCOMPARE(queryValue(request, "type_sf"), QStringLiteral("any"));
        QCOMPARE(queryValue(request, "name_sf"), searchedName);
    }

    // Checks the address, the content type, a non-empty query text and the extra headers. What the
    // query asks for is not examined.
    void checkOtpGraphQl(const RecordedRequest &request)
    {
        const bool entur = m_options.value(QLatin1String("apiVersion")).toString() == QLatin1String("entur");
        auto url = endpointOf(m_options);
        // With the "entur" version the endpoint is the complete address. For the others
        // "index/graphql" is appended as text, so their endpoint needs its closing slash.
        if (!entur) {
            url = QUrl(url.toString() + QLatin1String("index/graphql"));
        }
        checkTarget(request, "POST", url);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const auto body = QJsonDocument::fromJson(request.body).object();
        QVERIFY(!body.value(QLatin1String("query")).toString().isEmpty());

        for (const auto &header : m_options.value(QLatin1String("extraHttpHeaders")).toArray()) {
            const auto name = header.toObject().value(QLatin1String("name")).toString().toUtf8();
            // The message on failure holds the header's name and not its value, which may be a
            // credential.
            QVERIFY2(request.header(name) == header.toObject().value(QLatin1String("value")).toString().toUtf8(),
                     name.constData());
        }
        // The service refuses clients that do not name themselves.
        if (entur) {
            QVERIFY(!request.header("ET-Client-Name").isEmpty());
        }
    }

    void checkOtpRest(const RecordedRequest &request)
    {
        // Appended as text, as for the other endpoints, so the configured one must end with a
        // slash.
        checkTarget(request, "GET", QUrl(endpointOf(m_options).toString() + QLatin1String("geocode")));
        QCOMPARE(queryValue(request, "query"), searchedName);
        // Follows from the Location::Stop type that locationSearch sets on the request.
        QCOMPARE(queryValue(request, "stops"), QStringLiteral("true"));
    }

    // Covers two dialects of the same kind of XML request, told apart by "useTrias". The body is
    // searched as text and not parsed, so the patterns have to allow for namespace prefixes.
    void checkOpenJourneyPlanner(const RecordedRequest &request)
    {
        checkTarget(request, "POST", endpointOf(m_options));
        auto contentType = m_options.value(QLatin1String("contentType")).toString().toUtf8();
        if (contentType.isEmpty()) {
            contentType = "application/xml";
        }
        QCOMPARE(request.header("Content-Type"), contentType);
        const auto authorization = m_options.value(QLatin1String("authorization")).toString().toUtf8();
        // The header must be missing altogether when no authorization is configured; an empty one
        // would fail here.
        QCOMPARE(request.hasHeader("Authorization"), !authorization.isEmpty());
        QVERIFY2(request.header("Authorization") == authorization, "Authorization");

        const auto body = QString::fromUtf8(request.body);
        const bool trias = m_options.value(QLatin1String("useTrias")).toBool();
        // The prefix is optional, and the space or bracket after the name ensures a whole element
        // name: "<OJP>" and "<x:OJP " match, "<OJPRequest>" does not.
        const QRegularExpression root(trias ? QStringLiteral("<(?:\\w+:)?Trias[ >]")
                                            : QStringLiteral("<(?:\\w+:)?OJP[ >]"));
        QVERIFY(body.contains(root));
        QVERIFY(body.contains(QLatin1String("LocationInformationRequest")));
        QVERIFY(body.contains(searchedName));
        auto requestor = m_options.value(QLatin1String("requestorRef")).toString();
        if (requestor.isEmpty()) {
            requestor = QStringLiteral("Velmora");
        }
        // The text starts after any namespace prefix, and the closing "<" makes the comparison
        // cover the whole value: a reference "Velmora2" would not pass for "Velmora".
        QVERIFY(body.contains(QLatin1String("RequestorRef>") + requestor + QLatin1Char('<')));
    }

    /** The operators' services have fixed hosts; the first request of a search fetches their station list. */
    void checkOperator(const RecordedRequest &request, const QString &typeKey)
    {
        // The expected paths are written out here because these requests are not compared with a
        // configured endpoint. The host itself is not checked.
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.originalUrl.scheme(), QStringLiteral("https"));
        if (typeKey == QLatin1String("ltglink")) {
            QCOMPARE(request.originalUrl.path(), QStringLiteral("/api/turnit/search"));
            QCOMPARE(queryValue(request, "locale"), m_language);
        } else if (typeKey == QLatin1String("zpcg")) {
            QCOMPARE(request.originalUrl.path(), QStringLiteral("/"));
            QCOMPARE(queryValue(request, "r"), QStringLiteral("api/stations"));
        } else {
            // Reached for "srbijavoz", the one other key for which locationSearch calls this
            // function.
            QCOMPARE(request.originalUrl.path(), QStringLiteral("/ekarta/api/stanica"));
        }
    }

    /** The sharing systems the library knows, each {discovery URL, box}. */
    static std::vector<std::pair<QUrl, QRectF>> sharingSystems()
    {
        QFile file(QStringLiteral(":/org.zanthe.velmora/gbfs/gbfs-feeds.json"));
        // QVERIFY cannot be used in a function that returns a value, so an unreadable file gives
        // an empty list, which locationSearch reports as a failure.
        if (!file.open(QFile::ReadOnly)) {
            return {};
        }
        std::vector<std::pair<QUrl, QRectF>> systems;
        for (const auto &entry : QJsonDocument::fromJson(file.readAll()).array()) {
            // The key must be spelled as in the JSON file. A mismatch would raise no error: the
            // corners would all read as 0 and the box would be empty.
            const auto box = entry.toObject().value(QLatin1String("boudingBox")).toObject();
            const auto x1 = box.value(QLatin1String("x1")).toDouble();
            const auto y1 = box.value(QLatin1String("y1")).toDouble();
            // QRectF takes a corner and a size, so the second corner is turned into a difference:
            // x1 = 8 and x2 = 10 give a width of 2.
            systems.emplace_back(QUrl(entry.toObject().value(QLatin1String("discoveryUrl")).toString()),
                                 QRectF(x1, y1, box.value(QLatin1String("x2")).toDouble() - x1,
                                        box.value(QLatin1String("y2")).toDouble() - y1));
        }
        return systems;
    }

    /** A search for shared vehicles at the centre of the first known system's area starts with the
     *  discovery document of a system covering that point.
     */
    void checkSharing(const RecordedRequest &request, const QPointF &point)
    {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.originalUrl.scheme(), QStringLiteral("https"));
        const auto systems = sharingSystems();
        // Areas may overlap, so the request need not go to the system whose centre was used. It is
        // enough that one entry has both this discovery URL and a box around the point.
        QVERIFY2(std::any_of(systems.begin(), systems.end(),
                             [&request, &point](const auto &system) {
                                 return system.first == request.originalUrl && system.second.contains(point);
                             }),
                 qPrintable(request.originalUrl.toString()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_configurations = Test::embeddedNetworkConfigurations();
        QVERIFY(!m_configurations.empty());
        m_harness = std::make_unique<Test::ManagerHarness>();
        // An error for every request ends a search quickly and spares the test from providing a
        // valid answer for each protocol.
        m_harness->server.addRoute(HttpRoute::any(), HttpResponse(503));
        // Some endpoints may not use https, and those networks have to send their request too.
        m_harness->manager.setAllowInsecureBackends(true);
    }

    // Runs before each data row. Without it, the first recorded request would remain that of the
    // first network searched.
    void init() { m_harness->server.clearRequests(); }

    void locationSearch_data()
    {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < m_configurations.size(); ++i) {
            QTest::newRow(qPrintable(m_configurations[i].id)) << int(i);
        }
    }

    void locationSearch()
    {
        QFETCH(int, index);
        const auto &entry = m_configurations[std::size_t(index)];
        // Has to happen before a check function is called, since they compare the request with
        // these two members.
        m_options = entry.config.value(QLatin1String("options")).toObject();
        m_language = entry.config.value(QLatin1String("supportedLanguages")).toArray().at(0).toString();
        const auto typeKey = Test::primaryTypeKey(entry.config);

        auto &harness = *m_harness;
        const auto &backends = harness.manager.backends();
        // Checked on its own so that a configuration that was not loaded is reported as such and
        // not as a search that sent no request.
        QVERIFY(std::any_of(backends.begin(), backends.end(),
                            [&entry](const Backend &backend) { return backend.identifier() == entry.id; }));

        Location location;
        location.setName(searchedName);
        LocationRequest request(location);
        request.setTypes(Location::Stop);
        // Shared vehicles are searched around a place.
        const bool sharing = typeKey == QLatin1String("gbfs");
        // Stays at the origin for the other types, which search by name and do not use it.
        QPointF point;
        if (sharing) {
            const auto systems = sharingSystems();
            QVERIFY(!systems.empty());
            point = systems.front().second.center();
            // The latitude comes first, while the box holds the longitude as x; hence y before x.
            request.setCoordinate(float(point.y()), float(point.x()));
            request.setTypes(Location::RentedVehicleStation | Location::RentedVehicle);
        }
        // Restricting the search to one backend is what ties the recorded requests to this row's
        // configuration.
        request.setBackendIds({entry.id});
        std::unique_ptr<LocationReply> reply(harness.manager.queryLocation(request));
        // Waits up to 10000 ms for the reply to finish. Whether it finished with an error is not
        // checked, as the server's 503 leaves no other outcome to expect.
        QVERIFY(Test::waitForFinished(reply.get(), 10000));

        const auto requests = harness.server.requests();
        QVERIFY(!requests.isEmpty());
        // Later requests, such as follow-ups, are ignored. The reference points into the local
        // list above, which outlives the checks.
        const auto &first = requests.front();
        // The two operator types extend the mgate protocol, so one check serves all three keys.
        if (typeKey == QLatin1String("hafasMgate") || typeKey == QLatin1String("deutschebahn") ||
            typeKey == QLatin1String("oebb")) {
            checkHafasMgate(first);
        } else if (typeKey == QLatin1String("hafasQuery")) {
            checkHafasQuery(first);
        } else if (typeKey == QLatin1String("efa")) {
            checkEfa(first);
        } else if (typeKey == QLatin1String("otpGraphQl")) {
            checkOtpGraphQl(first);
        } else if (typeKey == QLatin1String("otpRest")) {
            checkOtpRest(first);
        } else if (typeKey == QLatin1String("openJourneyPlanner")) {
            checkOpenJourneyPlanner(first);
        } else if (typeKey == QLatin1String("ltglink") || typeKey == QLatin1String("zpcg") ||
                   typeKey == QLatin1String("srbijavoz")) {
            checkOperator(first, typeKey);
        } else if (sharing) {
            checkSharing(first, point);
        } else {
            // A type without a check fails instead of passing unnoticed, so the first file of a
            // new type needs a branch here.
            QFAIL(qPrintable(QStringLiteral("no request check for type %1").arg(typeKey)));
        }
    }
};

// As the test class is defined in this source file, its moc output is included after it.
VELMORA_TEST_MAIN(NetworkRequestsTest)

#include "tst_networkrequests.moc"
