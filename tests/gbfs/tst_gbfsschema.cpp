/*
 * Runs a GBFS job on example feeds of one specification version and validates the JSON files it
 * leaves in the cache against the schemas of that version. The fixtures go out through a local
 * server, the job stores what it downloads, and a Python script checks each stored file. The cache
 * has to be empty at the start, since whatever JSON lies in the system's folder is counted and
 * validated. Without the schemas, Python or its jsonschema module the test is skipped.
 */
#include "gbfstestsupport.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <gbfsfeedcache.h>
#include <gbfsjob.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

/** Checks each schema=instance pair with a draft-07 validator; exits 77 when python3-jsonschema is missing. */
constexpr const char validator[] = "import json, sys\n"
                                   "try:\n"
                                   "    import jsonschema\n"
                                   "except ImportError:\n"
                                   "    sys.exit(77)\n"
                                   "failed = False\n"
                                   "for pair in sys.argv[2:]:\n"
                                   "    schema, instance = pair.split('=', 1)\n"
                                   "    with open(sys.argv[1] + '/' + schema) as f:\n"
                                   "        checker = jsonschema.Draft7Validator(json.load(f))\n"
                                   "    with open(instance) as f:\n"
                                   "        for error in checker.iter_errors(json.load(f)):\n"
                                   "            print(instance, list(error.absolute_path), error.message)\n"
                                   "            failed = True\n"
                                   "sys.exit(1 if failed else 0)\n";

// Gives the gbfs folder below the configured schema path, or an empty string as the sign to skip.
// The path is tested for emptiness first, because "" + "/gbfs" would otherwise be looked up at the
// file system root.
QString schemasDir()
{
    const QString dir = QStringLiteral(VELMORA_SHARED_SCHEMAS);
    return dir.isEmpty() || !QDir(dir + QLatin1String("/gbfs")).exists() ? QString() : dir + QLatin1String("/gbfs");
}

} // namespace

class GbfsSchemaTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The version is used in fixture names, in URL paths and as the schema subfolder, so its
    // spelling must suit all three. The last column is a fixture name, which can differ from the
    // feed name by a suffix.
    void testWrittenFilesValidate_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("vehicleFeed");
        QTest::addColumn<QString>("systemInformation");
        QTest::newRow("2.3") << "v2.3"
                             << "free_bike_status"
                             << "system_information";
        QTest::newRow("3.0") << "v3.0"
                             << "vehicle_status"
                             << "system_information-1";
    }
    void testWrittenFilesValidate()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        if (schemasDir().isEmpty()) {
            QSKIP("GBFS schemas not available (VELMORA_SHARED_SCHEMAS)");
        }
        QFETCH(QString, version);
        QFETCH(QString, vehicleFeed);
        QFETCH(QString, systemInformation);
        // Both rows use the system id "spec", so files of the previous row would otherwise be
        // counted again.
        QDir(GBFSFeedCache::feedRoot()).removeRecursively();

        HttpServer server;
        RedirectingNetworkAccessManager nam(&server);
        nam.setRedirectEverything(true);
        // The examples' gbfs_versions name this URL for the newest version, so nothing switches.
        const QUrl discoveryUrl(QStringLiteral("https://www.example.com/gbfs/3/gbfs"));

        // Pairs of feed name and fixture name: the first goes into the URL and the feed list, the
        // second picks the file to serve.
        const QList<std::pair<QString, QString>> feeds {
            {QStringLiteral("system_information"), systemInformation},
            {QStringLiteral("gbfs_versions"), QStringLiteral("gbfs_versions")},
            {QStringLiteral("station_information"), QStringLiteral("station_information-1")},
            {QStringLiteral("station_status"), QStringLiteral("station_status")},
            {vehicleFeed, vehicleFeed + QLatin1String("-1")},
            {QStringLiteral("vehicle_types"), QStringLiteral("vehicle_types")},
            {QStringLiteral("geofencing_zones"), QStringLiteral("geofencing_zones")},
        };
        QJsonArray feedList;
        for (const auto &feed : feeds) {
            // For the first row the vehicle feed gets the path /v2.3/free_bike_status and the body
            // of gbfs/spec-v2.3-free_bike_status-1.json. Route and feed list share this path, so
            // they can't drift apart.
            const QString path = QLatin1Char('/') + version + QLatin1Char('/') + feed.first;
            const auto body = readSharedFixture(QStringLiteral("gbfs/spec-%1-%2.json").arg(version, feed.second));
            QVERIFY2(!body.isEmpty(), qPrintable(feed.second));
            server.addRoute(HttpRoute::get(path), HttpResponse::json(body));
            feedList.push_back(
                QJsonObject {{QStringLiteral("name"), feed.first},
                             {QStringLiteral("url"), QString(QStringLiteral("https://www.example.com") + path)}});
        }
        QJsonObject discovery {{QStringLiteral("ttl"), 0}};
        // The two versions differ in form: 2.3 has a numeric timestamp and groups the feeds by
        // language, 3.0 has a date string and puts the feeds directly under data.
        if (version == QLatin1String("v2.3")) {
            discovery.insert(QStringLiteral("last_updated"), 1640887163);
            discovery.insert(QStringLiteral("version"), QStringLiteral("2.3"));
            discovery.insert(QStringLiteral("data"),
                             QJsonObject {{QStringLiteral("en"), QJsonObject {{QStringLiteral("feeds"), feedList}}}});
        } else {
            discovery.insert(QStringLiteral("last_updated"), QStringLiteral("2023-07-17T13:34:13+02:00"));
            discovery.insert(QStringLiteral("version"), QStringLiteral("3.0"));
            discovery.insert(QStringLiteral("data"), QJsonObject {{QStringLiteral("feeds"), feedList}});
        }
        server.addRoute(HttpRoute::get(discoveryUrl.path()), HttpResponse::json(GbfsTest::compact(discovery)));

        GBFSService service;
        service.discoveryUrl = discoveryUrl;
        service.systemId = QStringLiteral("spec");
        GBFSJob job(&nam);
        // The spy has to exist before the job starts, or an early finished() would go unrecorded.
        QSignalSpy spy(&job, &GBFSJob::finished);
        job.discoverAndUpdate(service);
        QVERIFY(spy.wait(5000));
        QCOMPARE(job.error(), 0);
        // An unchanged URL shows that the job stayed with the version under test.
        QCOMPARE(job.service().discoveryUrl, discoveryUrl);

        // The folder is named after the system id; feedRoot() has to end in a slash for this to
        // work.
        const QDir cacheDir(GBFSFeedCache::feedRoot() + QLatin1String("spec"));
        const auto written = cacheDir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        // One file per feed plus the discovery document: 7 + 1 = 8.
        QCOMPARE(written.size(), feeds.size() + 1);
        QStringList pairs;
        for (const auto &file : written) {
            QString schema = file;
            // The cache keeps the 3.0 vehicle feed under its 2.x name, while the schema has the
            // new one. The pair becomes v3.0/vehicle_status.json=.../free_bike_status.json, and
            // the script splits it at the first equals sign only.
            if (version == QLatin1String("v3.0") && file == QLatin1String("free_bike_status.json")) {
                schema = QStringLiteral("vehicle_status.json");
            }
            pairs.push_back(version + QLatin1Char('/') + schema + QLatin1Char('=') + cacheDir.filePath(file));
        }

        QProcess python;
        // With -c, sys.argv[0] is "-c" itself, so the schema folder arrives as argv[1] and the
        // pairs from argv[2] on.
        python.start(QStringLiteral("python3"),
                     QStringList {QStringLiteral("-c"), QLatin1String(validator), schemasDir()} + pairs);
        if (!python.waitForStarted(10000)) {
            QSKIP("python3 not available");
        }
        QVERIFY(python.waitForFinished(60000));
        // Has to come before the check for 0, or a missing module would count as a failure.
        if (python.exitCode() == 77) {
            QSKIP("python3-jsonschema not installed");
        }
        // The script prints one line per violation, with file, position and message, which becomes
        // the failure text.
        QVERIFY2(python.exitCode() == 0, python.readAllStandardOutput().constData());
    }
};

VELMORA_TEST_MAIN(GbfsSchemaTest)

#include "tst_gbfsschema.moc"
