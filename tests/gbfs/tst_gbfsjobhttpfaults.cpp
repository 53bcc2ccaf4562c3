// Faulty HTTP answers to each download of a GBFS job: the run ends with exactly one finished() and an
// error, and nothing goes into the feed cache that would stand in for the good answer of the next run.

#include "gbfstestsupport.h"
#include "httpfaulttable.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <gbfsfeedcache.h>
#include <gbfsjob.h>

#include <QDir>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

using namespace Velmora;
using namespace Velmora::Test;
using namespace GbfsTest;

namespace {

/** One download of the run. */
struct Download
{
    QString file;
    QJsonObject answer;
    /** A failure only takes something away: the run still succeeds. */
    bool degrading = false;
    /** An answer that is no JSON counts as an absent feed. */
    bool unreadableIsAbsent = false;
};

const QString systemId = QStringLiteral("faulty");

std::vector<Download> downloads(const System &system)
{
    const QStringList files {QStringLiteral("gbfs_versions"), QStringLiteral("system_information"),
                             QStringLiteral("station_information"), QStringLiteral("free_bike_status"),
                             QStringLiteral("geofencing_zones")};
    const auto version = QJsonObject {{QStringLiteral("version"), QStringLiteral("2.3")},
                                      {QStringLiteral("url"), system.discoveryUrl().toString()}};
    const auto zone =
        QJsonObject {{QStringLiteral("type"), QStringLiteral("Feature")},
                     {QStringLiteral("geometry"),
                      QJsonObject {{QStringLiteral("type"), QStringLiteral("Polygon")},
                                   {QStringLiteral("coordinates"),
                                    QJsonArray {QJsonArray {QJsonArray {13.40, 52.51}, QJsonArray {13.43, 52.51},
                                                            QJsonArray {13.43, 52.54}, QJsonArray {13.40, 52.51}}}}}}};
    return {
        {QStringLiteral("gbfs"),
         feed(QStringLiteral("en"), QJsonObject {{QStringLiteral("feeds"), system.feedList(files)}}, 60)},
        // Without a readable list of versions the run goes on with the version at hand.
        {files[0], feed(QStringLiteral("versions"), QJsonArray {version}), false, true},
        {files[1], systemInformation(systemId, QStringLiteral("Faulty"))},
        {files[2],
         feed(QStringLiteral("stations"),
              QJsonArray {place(QStringLiteral("station_id"), QStringLiteral("s1"), 52.52, 13.41)})},
        {files[3],
         feed(QStringLiteral("bikes"),
              QJsonArray {place(QStringLiteral("bike_id"), QStringLiteral("b1"), 52.53, 13.42)})},
        // Zones only refine the area.
        {files[4],
         feed(QStringLiteral("geofencing_zones"),
              QJsonObject {{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                           {QStringLiteral("features"), QJsonArray {zone}}}),
         true},
    };
}

FaultExchange exchange(const System &system, const Download &download)
{
    return FaultExchange(HttpRoute::get(system.url(download.file).path()).onHost(host()), compact(download.answer));
}

bool isUnreadable(HttpFault fault)
{
    return fault == HttpFault::EmptyBody || fault == HttpFault::HtmlPage || fault == HttpFault::CutOffDocument;
}

int requestCount(const HttpServer &server, const HttpRoute &route)
{
    const auto requests = server.requests();
    return int(std::count_if(requests.begin(), requests.end(),
                             [&route](const RecordedRequest &request) { return route.matches(request); }));
}

} // namespace

class GbfsJobHttpFaultsTest : public QObject
{
    Q_OBJECT
private:
    /** Serves every download of @p system well, but the one numbered @p faulted, which gets @p fault. */
    static void serve(HttpServer &server, const System &system, int faulted, HttpFault fault)
    {
        const auto all = downloads(system);
        for (int i = 0; i < int(all.size()); ++i) {
            if (i == faulted) {
                serveFault(server, exchange(system, all[i]), fault);
            } else {
                system.serve(all[i].file, all[i].answer);
            }
        }
    }

    /** Runs a job to its end; false when finished() did not come exactly once. */
    static bool run(GBFSJob &job, const GBFSService &service)
    {
        QSignalSpy finished(&job, &GBFSJob::finished);
        job.discoverAndUpdate(service);
        if (finished.isEmpty() && !finished.wait(10000)) {
            return false;
        }
        // A second finished() would have come by now.
        QTest::qWait(50);
        return finished.size() == 1;
    }

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false")); }

    void init()
    {
        QDir(GBFSFeedCache::feedRoot()).removeRecursively();
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
             QLatin1String("/org.zanthe.velmora/gbfs/services/"))
            .removeRecursively();
    }

    void testFault_data()
    {
        QTest::addColumn<int>("download");
        QTest::addColumn<HttpFault>("fault");
        QTest::addColumn<int>("expectedError");

        HttpServer server;
        const auto all = downloads(System(server, QStringLiteral("faulty")));
        for (int i = 0; i < int(all.size()); ++i) {
            for (const auto &[fault, name] : httpFaults()) {
                int error = isUnreadable(fault) ? GBFSJob::DataError : GBFSJob::NetworkError;
                if (fault == HttpFault::HugeBody || all[i].degrading ||
                    (all[i].unreadableIsAbsent && isUnreadable(fault))) {
                    error = GBFSJob::NoError;
                }
                QTest::addRow("%s: %s", qPrintable(all[i].file), name) << i << fault << error;
            }
        }
    }

    void testFault()
    {
        QFETCH(int, download);
        QFETCH(HttpFault, fault);
        QFETCH(int, expectedError);

        HttpServer server;
        RedirectingNetworkAccessManager nam(&server);
        nam.setRedirectEverything(true);
        nam.setTransferTimeout(HttpFaultTable::transferTimeoutFor(fault));
        const System system(server, QStringLiteral("faulty"));
        const auto faulted = exchange(system, downloads(system)[download]);
        serve(server, system, download, fault);

        const auto service = system.service(systemId, {});
        GBFSJob failing(&nam);
        QVERIFY2(run(failing, service), "finished() not exactly once");
        QVERIFY2(requestCount(server, faulted.route) > 0, "the faulted download was not asked for");
        QVERIFY(server.unmatchedRequests().isEmpty());
        QCOMPARE(failing.error(), expectedError);
        if (expectedError != GBFSJob::NoError) {
            QVERIFY2(!failing.errorMessage().isEmpty(), "no error message");
        }

        // The next run gets the good answer in place of the fault.
        server.clearRoutes();
        server.clearRequests();
        serve(server, system, -1, fault);
        GBFSJob next(&nam);
        QVERIFY2(run(next, service), "finished() not exactly once after recovery");
        QCOMPARE(next.error(), int(GBFSJob::NoError));
        QVERIFY(server.unmatchedRequests().isEmpty());
        if (fault != HttpFault::HugeBody) {
            QCOMPARE(requestCount(server, faulted.route), 1);
        }
    }
};

VELMORA_TEST_MAIN(GbfsJobHttpFaultsTest)

#include "tst_gbfsjobhttpfaults.moc"
