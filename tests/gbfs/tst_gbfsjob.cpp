/*
 * Runs a GBFSJob from discovery to finished() against a test HTTP server and checks what it leaves
 * behind: the error, the service record, the requests made, the cached feeds and the stored
 * service file. Most tests put feeds on the server, call run() and look at the results. The tests
 * of the area estimate do without the network: they start the job with a service that has no URL,
 * hand it coordinates or documents directly and call finalize(). init() provides a new server and
 * clears both cache directories, so request counts and file lists start from zero.
 */
#include "gbfstestsupport.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <gbfsfeedcache.h>
#include <gbfsjob.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Velmora;
using namespace Velmora::Test;
using namespace GbfsTest;

namespace {

QJsonObject stationFeed(const QJsonArray &stations)
{
    return feed(QStringLiteral("stations"), stations);
}

// One station is enough data for a job to end without error. Its position, latitude 52.52 and
// longitude 13.41, must then lie inside the box of the resulting service.
QJsonArray oneStation()
{
    return {place(QStringLiteral("station_id"), QStringLiteral("s1"), 52.52, 13.41)};
}

// Completed jobs store their service here, in one JSON file named after the system id. init()
// clears this directory in addition to the feed root.
QString servicesDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QLatin1String("/org.zanthe.velmora/gbfs/services/");
}

/** A job on its own, for the coordinate steps. */
GBFSService serviceWithBox(const QRectF &box)
{
    // The fixed id decides the name of the file, boxed.json, in which finalize() stores the
    // record. The discovery URL is left empty, so discoverAndUpdate() ends without a request.
    GBFSService service;
    service.systemId = QStringLiteral("boxed");
    service.boudingBox = box;
    return service;
}

// The language of the feeds is chosen by the default locale, which is global to the process. The
// destructor also runs when a QVERIFY returns early, so later tests do not inherit the locale. It
// goes back to the C locale and not to an earlier default, so nested objects would not restore
// each other.
struct ScopedLocale
{
    explicit ScopedLocale(const QString &name) { QLocale::setDefault(QLocale(name)); }
    ~ScopedLocale() { QLocale::setDefault(QLocale::c()); }
};

// One value for each server set-up in testErrors(), where the switch turns it into feeds and
// status codes. A new value needs a case there and a row in the data table.
enum ErrorCase {
    DiscoveryNotFound,
    DiscoveryRateLimited,
    DiscoveryWithoutFeeds,
    DiscoveryNotJson,
    NoSystemInformation,
    SystemInformationWithoutId,
    SystemInformationFails,
    NoDataFeed,
    DataFeedOnlyAsFile,
    OnlyDataFeedFails,
    GeofencingZonesFail,
};

using Points = std::vector<std::pair<QJsonValue, QJsonValue>>;

} // namespace

// QTest needs both types as metatypes for its data columns. Points holds pairs of JSON values
// instead of doubles, so that a row can also contain strings or a boolean in place of a
// coordinate.
Q_DECLARE_METATYPE(ErrorCase)
Q_DECLARE_METATYPE(Points)

class GbfsJobTest : public QObject
{
    Q_OBJECT
private:
    // The access manager is built with a bare pointer to the server, so the server has to outlive
    // it. Members are destroyed in reverse order of declaration, and cleanup() resets the two in
    // that same order.
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<RedirectingNetworkAccessManager> m_nam;

    /** Runs a job for @p service to its end; finished() must come exactly once. */
    std::unique_ptr<GBFSJob> run(const GBFSService &service, std::vector<GBFS::FileType> &&requested = {})
    {
        auto job = std::make_unique<GBFSJob>(m_nam.get());
        job->setRequestedData(std::move(requested));
        // The spy has to be in place before the start, because a job can finish while
        // discoverAndUpdate() is still running, as it does for a service without a URL. A signal
        // sent then would be missed by a later connection.
        QSignalSpy spy(job.get(), &GBFSJob::finished);
        job->discoverAndUpdate(service);
        // wait() looks for a further signal. After an end that has already come it would sit out
        // the full five seconds.
        if (spy.isEmpty()) {
            spy.wait(5000);
        }
        // Nothing may follow the end.
        QTest::qWait(20);
        // A null result stands for a job that did not finish in time as well as for one that
        // finished twice, so callers check the pointer before they use it.
        if (spy.size() != 1) {
            qWarning() << "finished() emitted" << spy.size() << "times";
            return {};
        }
        return job;
    }

    /** Collects @p points (lat, lon) and runs the area estimate on a job for @p box. */
    QRectF estimate(const Points &points, const QRectF &box = {})
    {
        // The order matters: discoverAndUpdate() gives the job its record with the previous box,
        // collectCoordinates() adds the points, and finalize() works out the new box from both.
        GBFSJob job(m_nam.get());
        job.discoverAndUpdate(serviceWithBox(box)); // no URL: ends at once, leaving the record in place
        QJsonArray array;
        // Points give the latitude first, while in the box x is the longitude and y the latitude.
        // The point 50.0, 8.0 therefore ends up around left 8 and top 50, and top() is the
        // southern edge.
        for (const auto &point : points) {
            array.push_back(QJsonObject {{QStringLiteral("lat"), point.first}, {QStringLiteral("lon"), point.second}});
        }
        job.collectCoordinates(array);
        job.finalize();
        return job.service().boudingBox;
    }

private Q_SLOTS:
    void init()
    {
        // A feed cached by an earlier row would be read in place of the one on the server, and a
        // service file left over from it would satisfy the checks that a run has stored one.
        QDir(GBFSFeedCache::feedRoot()).removeRecursively();
        QDir(servicesDir()).removeRecursively();
        m_server = std::make_unique<HttpServer>();
        m_nam = std::make_unique<RedirectingNetworkAccessManager>(m_server.get());
        m_nam->setRedirectEverything(true);
    }

    void cleanup()
    {
        m_nam.reset();
        m_server.reset();
    }

    void testDiscoveryForms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("systemId");
        QTest::newRow("2.x, one language, whatever the locale") << "one"
                                                                << "de_DE"
                                                                << "sys_nb";
        QTest::newRow("3.x, feeds in the data object") << "v3"
                                                       << "C"
                                                       << "sys_v3";
        // QJsonObject keeps its keys sorted, so "de" is also the first key here. The fr-CA row,
        // where "en" comes first, is the one that tells a match from simply taking the first.
        QTest::newRow("de-DE picks de") << "en,de"
                                        << "de_DE"
                                        << "sys_de";
        QTest::newRow("fr-CA picks fr") << "fr,en"
                                        << "fr_CA"
                                        << "sys_fr";
        // "nl" is inserted first, but "fr" sorts before it, so falling back to the first key gives
        // sys_fr.
        QTest::newRow("no match: first key") << "nl,fr"
                                             << "de_DE"
                                             << "sys_fr";
    }
    void testDiscoveryForms()
    {
        QFETCH(QString, form);
        QFETCH(QString, locale);
        QFETCH(QString, systemId);
        const ScopedLocale scopedLocale(locale);

        const System system(*m_server, QStringLiteral("forms"));
        QJsonObject data;
        // Each language gets feeds under a path of its own and a system id that ends in the
        // language. The id of the finished service therefore tells which feed list the job has
        // picked.
        const auto languageSystem = [&](const QString &language) {
            const System block(*m_server, QStringLiteral("forms/") + language);
            block.serve(QStringLiteral("system_information"),
                        systemInformation(QStringLiteral("sys_") + language, language));
            block.serve(QStringLiteral("station_information"), stationFeed(oneStation()));
            return block.feedList({QStringLiteral("system_information"), QStringLiteral("station_information")});
        };
        // In 2.x the feed lists are grouped by language, here as data.nb.feeds, while in 3.x the
        // list is found directly at data.feeds. All forms are built by hand for this reason.
        if (form == QLatin1String("one")) {
            data.insert(QStringLiteral("nb"),
                        QJsonObject {{QStringLiteral("feeds"), languageSystem(QStringLiteral("nb"))}});
        } else if (form == QLatin1String("v3")) {
            data.insert(QStringLiteral("feeds"), languageSystem(QStringLiteral("v3")));
        } else {
            for (const auto &language : form.split(QLatin1Char(','))) {
                data.insert(language, QJsonObject {{QStringLiteral("feeds"), languageSystem(language)}});
            }
            // The message is announced for this row alone, since the others either match a
            // language or have just one list to choose from.
            if (form == QLatin1String("nl,fr")) {
                QTest::ignoreMessage(QtDebugMsg,
                                     QRegularExpression(QStringLiteral("^picking first language, as none matches")));
            }
        }
        system.serve(QStringLiteral("gbfs"), QJsonObject {{QStringLiteral("ttl"), 0}, {QStringLiteral("data"), data}});

        // The service starts without an id, so the job has to take it from system_information.
        const auto job = run(system.service({}, {}));
        QVERIFY(job);
        QCOMPARE(job->error(), 0);
        QCOMPARE(job->service().systemId, systemId);
        // An unmatched request would mean that the job asked for something no feed list had
        // offered.
        QVERIFY(m_server->unmatchedRequests().isEmpty());
        // The system's files are in its cache directory.
        const GBFSFeedCache cache(systemId);
        // Discovery is downloaded before the id is known, yet it has to end up in the directory of
        // that id. The versions file must be absent, as these lists do not name it.
        for (const auto type : {GBFS::Discovery, GBFS::SystemInformation, GBFS::StationInformation}) {
            QVERIFY(cache.hasCurrentFeed(type));
        }
        QVERIFY(!QFile::exists(cache.feedFilePath(GBFS::Versions)));
        // The measured area replaces the (empty) one it came with, and is stored.
        QVERIFY(job->service().boudingBox.contains(QPointF(13.41, 52.52)));
        QVERIFY(QFile::exists(servicesDir() + systemId + QLatin1String(".json")));
    }

    // The job switches only to a newer version whose discovery has a web address and can be
    // loaded. In the other four rows it stays with the version it started from and still ends
    // without an error.
    void testVersions_data()
    {
        QTest::addColumn<QString>("newUrl");
        QTest::addColumn<int>("newStatus");
        QTest::addColumn<bool>("switched");
        QTest::newRow("newer version listed") << "https://gbfs.example.test/v3/gbfs.json" << 200 << true;
        QTest::newRow("only the current one") << QString() << 200 << false;
        QTest::newRow("newer one is a file") << "file:///etc/passwd" << 200 << false;
        QTest::newRow("newer one is data") << "data:application/json,{}" << 200 << false;
        QTest::newRow("newer discovery fails") << "https://gbfs.example.test/v3/gbfs.json" << 500 << false;
    }
    void testVersions()
    {
        QFETCH(QString, newUrl);
        QFETCH(int, newStatus);
        QFETCH(bool, switched);

        const System old(*m_server, QStringLiteral("v2"));
        const System v3(*m_server, QStringLiteral("v3"));
        QJsonArray versions {QJsonObject {{QStringLiteral("version"), QStringLiteral("2.3")},
                                          {QStringLiteral("url"), old.discoveryUrl().toString()}}};
        if (!newUrl.isEmpty()) {
            // The entry under test offers 3.0 against the 2.3 in use. Where it has a file: or
            // data: address, the second 3.0 entry is not taken up in its place either, as the
            // expected result is then the old version.
            versions.push_back(
                QJsonObject {{QStringLiteral("version"), QStringLiteral("3.0")}, {QStringLiteral("url"), newUrl}});
            // An equal version later in the list does not win.
            versions.push_back(
                QJsonObject {{QStringLiteral("version"), QStringLiteral("3.0")},
                             {QStringLiteral("url"), QStringLiteral("https://gbfs.example.test/later.json")}});
        }
        // The old version is complete and has an id of its own, so the job can finish on it
        // whenever the switch does not happen, and the id shows which version was used.
        old.serve(QStringLiteral("gbfs_versions"), feed(QStringLiteral("versions"), versions));
        old.serve(QStringLiteral("system_information"),
                  systemInformation(QStringLiteral("old"), QStringLiteral("Old")));
        old.serve(QStringLiteral("station_information"), stationFeed(oneStation()));
        old.serveDiscovery({QStringLiteral("gbfs_versions"), QStringLiteral("system_information"),
                            QStringLiteral("station_information")});
        if (newStatus == 200) {
            // The newer discovery lists gbfs_versions again although no such document is served
            // for it. Following it would start the search for versions a second time.
            v3.serve(QStringLiteral("gbfs"),
                     QJsonObject {{QStringLiteral("data"),
                                   QJsonObject {{QStringLiteral("feeds"),
                                                 v3.feedList({QStringLiteral("system_information"),
                                                              QStringLiteral("station_information"),
                                                              QStringLiteral("gbfs_versions")})}}}});
            v3.serve(QStringLiteral("system_information"),
                     systemInformation(QStringLiteral("new"), QStringLiteral("New")));
            v3.serve(QStringLiteral("station_information"), stationFeed(oneStation()));
        } else {
            // A newer version that answers with a server error must lead back to the one already
            // loaded, not to a failed job.
            v3.serve(QStringLiteral("gbfs"), QByteArray(), newStatus);
        }

        const auto job = run(old.service({}, {}));
        QVERIFY(job);
        QCOMPARE(job->error(), 0);
        // After a switch the service record carries the new discovery URL along with the new id,
        // so a later run with this record starts at the newer version.
        QCOMPARE(job->service().discoveryUrl, switched ? v3.discoveryUrl() : old.discoveryUrl());
        QCOMPARE(job->service().systemId, switched ? QStringLiteral("new") : QStringLiteral("old"));
        // The access manager keeps a list of refused addresses. That it is empty shows that the
        // job itself dropped the file: and data: addresses and never passed them on.
        QVERIFY(m_nam->refusedUrls().isEmpty());
        for (const auto &request : m_server->requests()) {
            // After a switch, the old version's files are not read, nor the versions again.
            if (switched) {
                QVERIFY(request.path() != old.url(QStringLiteral("system_information")).path());
                QVERIFY(request.path() != v3.url(QStringLiteral("gbfs_versions")).path());
            }
        }
        // The versions document is cached with the system.
        QVERIFY(GBFSFeedCache(job->service().systemId).hasCurrentFeed(GBFS::Versions));
    }

    // The error column holds a plain int, so the enumerators are converted in each row. An empty
    // message means that the text is not compared, as for the network errors.
    void testErrors_data()
    {
        QTest::addColumn<ErrorCase>("errorCase");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("discovery not found") << DiscoveryNotFound << int(GBFSJob::NetworkError) << QString();
        // Status 429 has an error code of its own, while 404 and 503 count as network errors.
        QTest::newRow("discovery rate limited") << DiscoveryRateLimited << int(GBFSJob::RateLimitError) << QString();
        QTest::newRow("no feeds") << DiscoveryWithoutFeeds << int(GBFSJob::DataError)
                                  << "no feed found in discovery response!";
        // A body that is not JSON yields no feed list, so it ends with the same message as a
        // document in which the list is absent.
        QTest::newRow("discovery not JSON")
            << DiscoveryNotJson << int(GBFSJob::DataError) << "no feed found in discovery response!";
        QTest::newRow("no system information")
            << NoSystemInformation << int(GBFSJob::DataError) << "no system information";
        QTest::newRow("no system_id") << SystemInformationWithoutId << int(GBFSJob::DataError)
                                      << "unable to determine system_id!";
        QTest::newRow("system information fails") << SystemInformationFails << int(GBFSJob::NetworkError) << QString();
        QTest::newRow("no data feed") << NoDataFeed << int(GBFSJob::DataError) << "no data";
        QTest::newRow("data feed only as file") << DataFeedOnlyAsFile << int(GBFSJob::DataError) << "no data";
        QTest::newRow("the data feed fails") << OnlyDataFeedFails << int(GBFSJob::RateLimitError) << QString();
        // Zones are an extra: if they fail while a station feed works, the job still succeeds. In
        // the row before, the failing feed is the only source of data, and its error becomes that
        // of the job.
        QTest::newRow("geofencing zones fail") << GeofencingZonesFail << int(GBFSJob::NoError) << QString();
    }
    void testErrors()
    {
        QFETCH(ErrorCase, errorCase);
        QFETCH(int, error);
        QFETCH(QString, message);

        const System system(*m_server, QStringLiteral("err"));
        const auto info = systemInformation(QStringLiteral("err"), QStringLiteral("Err"));
        switch (errorCase) {
        case DiscoveryNotFound:
            system.serve(QStringLiteral("gbfs"), QByteArray(), 404);
            break;
        case DiscoveryRateLimited:
            system.serve(QStringLiteral("gbfs"), QByteArray(), 429);
            break;
        case DiscoveryWithoutFeeds:
            // There is a block for "en", but it has no "feeds" key.
            system.serve(QStringLiteral("gbfs"), feed(QStringLiteral("en"), QJsonObject()));
            break;
        case DiscoveryNotJson:
            system.serve(QStringLiteral("gbfs"), QByteArray("<html>Maintenance</html>"));
            break;
        case NoSystemInformation:
            // Nothing but discovery is served, because its list alone shows that
            // system_information is missing.
            system.serveDiscovery({QStringLiteral("station_information")});
            break;
        case SystemInformationWithoutId:
            system.serveDiscovery({QStringLiteral("system_information"), QStringLiteral("station_information")});
            // A readable document with a name but without system_id. The service passed to the job
            // does have an id, "err", but that does not stand in for the missing one and the run
            // still fails.
            system.serve(QStringLiteral("system_information"), feed(QStringLiteral("name"), QStringLiteral("Err")));
            break;
        case SystemInformationFails:
            system.serveDiscovery({QStringLiteral("system_information"), QStringLiteral("station_information")});
            system.serve(QStringLiteral("system_information"), QByteArray(), 503);
            break;
        case NoDataFeed:
            // Opening hours contain no stations or vehicles, so this feed does not count as data
            // and the system is treated as having none.
            system.serveSystem(QStringLiteral("err"), QStringLiteral("Err"),
                               {{QStringLiteral("system_hours"), feed(QStringLiteral("rental_hours"), QJsonArray())}});
            break;
        case DataFeedOnlyAsFile: {
            // system_information keeps its usable address, so the job gets as far as the data
            // feeds. Both of those point to a file: or qrc: address and are treated as if they
            // were not listed, which gives "no data".
            auto feeds = system.feedList({QStringLiteral("system_information")});
            feeds.push_back(QJsonObject {{QStringLiteral("name"), QStringLiteral("station_information")},
                                         {QStringLiteral("url"), QStringLiteral("file:///etc/passwd")}});
            feeds.push_back(
                QJsonObject {{QStringLiteral("name"), QStringLiteral("free_bike_status")},
                             {QStringLiteral("url"), QStringLiteral("qrc:/org.zanthe.velmora/gbfs/gbfs-feeds.json")}});
            system.serve(QStringLiteral("gbfs"),
                         feed(QStringLiteral("en"), QJsonObject {{QStringLiteral("feeds"), feeds}}));
            system.serve(QStringLiteral("system_information"), info);
            break;
        }
        case OnlyDataFeedFails:
            system.serveDiscovery({QStringLiteral("system_information"), QStringLiteral("station_information")});
            system.serve(QStringLiteral("system_information"), info);
            system.serve(QStringLiteral("station_information"), QByteArray(), 429);
            break;
        case GeofencingZonesFail:
            system.serveDiscovery({QStringLiteral("system_information"), QStringLiteral("station_information"),
                                   QStringLiteral("geofencing_zones")});
            system.serve(QStringLiteral("system_information"), info);
            system.serve(QStringLiteral("station_information"), stationFeed(oneStation()));
            system.serve(QStringLiteral("geofencing_zones"), QByteArray(), 404);
            break;
        }

        // With the id set beforehand, the name of the service file is known even for runs that
        // fail before they could learn it, and its absence can be checked.
        const auto job = run(system.service(QStringLiteral("err"), {}));
        QVERIFY(job);
        QCOMPARE(job->error(), error);
        if (!message.isEmpty()) {
            QCOMPARE(job->errorMessage(), message);
        }
        QVERIFY(m_nam->refusedUrls().isEmpty());
        // Only a completed run stores the service.
        QCOMPARE(QFile::exists(servicesDir() + QLatin1String("err.json")), error == GBFSJob::NoError);
    }

    void testFileUrlsOfARealFeed()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        // Its feeds were rewritten to file: URLs; none of them may be read.
        const System system(*m_server, QStringLiteral("lillestrom"));
        system.serve(QStringLiteral("gbfs"), readSharedFixture(QStringLiteral("gbfs/lillestrom-v2.2-gbfs.json")));
        const auto job = run(system.service(QStringLiteral("lillestrombysykkel"), {}));
        QVERIFY(job);
        QCOMPARE(job->error(), int(GBFSJob::DataError));
        QCOMPARE(job->errorMessage(), QStringLiteral("no system information"));
        // The one request is that for discovery. A system_information entry with a file: address
        // is treated like a missing one, hence the same message as for a list without it.
        QCOMPARE(m_server->requests().size(), 1);
        QVERIFY(m_nam->refusedUrls().isEmpty());
    }

    void testCachedRunNeedsNoNetwork()
    {
        const System system(*m_server, QStringLiteral("cached"));
        system.serveSystem(QStringLiteral("cached"), QStringLiteral("Cached"),
                           {{QStringLiteral("station_information"), stationFeed(oneStation())},
                            {QStringLiteral("free_bike_status"),
                             feed(QStringLiteral("bikes"),
                                  QJsonArray {place(QStringLiteral("bike_id"), QStringLiteral("b1"), 52.53, 13.42)})}});
        const auto first = run(system.service(QStringLiteral("cached"), {}));
        QVERIFY(first);
        QCOMPARE(first->error(), 0);
        const auto requests = m_server->requests().size();
        // The four downloads are discovery, system_information, station_information and
        // free_bike_status.
        QCOMPARE(requests, 4);

        // The record of the first run carries the system id, which is how the job finds the cached
        // feeds. It then makes no request and arrives at the same area from the files on disk.
        const auto second = run(first->service());
        QVERIFY(second);
        QCOMPARE(second->error(), 0);
        QCOMPARE(m_server->requests().size(), requests);
        QCOMPARE(second->service().boudingBox, first->service().boudingBox);

        // Downloaded or read from the cache, the feeds the job read are the cached ones.
        const GBFSFeedCache cache(QStringLiteral("cached"));
        for (const auto type : {GBFS::SystemInformation, GBFS::StationInformation, GBFS::FreeBikeStatus}) {
            QVERIFY(!cache.load(type).isNull());
            QCOMPARE(first->document(type), cache.load(type));
            QCOMPARE(second->document(type), cache.load(type));
        }
        // No versions document was fetched in the first run, so there is none to return here
        // either and the result is null.
        QVERIFY(second->document(GBFS::Versions).isNull());

        // An expired real-time feed is fetched again, and only that one.
        QFile file(GBFSFeedCache(QStringLiteral("cached")).feedFilePath(GBFS::FreeBikeStatus));
        // Append leaves the content in place, so the feed is outdated by its file time and by
        // nothing else.
        QVERIFY(file.open(QFile::Append));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-1), QFileDevice::FileModificationTime));
        // The file is closed before the next run, which downloads the feed again and writes to the
        // same path.
        file.close();
        const auto third = run(first->service());
        QVERIFY(third);
        // The other three feeds are still within their lifetime, so the count goes from 4 to 5.
        QCOMPARE(m_server->requests().size(), requests + 1);
        QCOMPARE(m_server->requests().last().path(), system.url(QStringLiteral("free_bike_status")).path());
    }

    void testRequestedData()
    {
        const System system(*m_server, QStringLiteral("some"));
        system.serveSystem(
            QStringLiteral("some"), QStringLiteral("Some"),
            {{QStringLiteral("station_information"), stationFeed(oneStation())},
             {QStringLiteral("geofencing_zones"), feed(QStringLiteral("geofencing_zones"), QJsonObject())}});
        // StationStatus is requested although no such feed is served, which is no error as long as
        // another data feed is there. The geofencing zones are the opposite case: offered by the
        // system but not requested, so there must be no request for them.
        const auto job =
            run(system.service(QStringLiteral("some"), {}), {GBFS::StationInformation, GBFS::StationStatus});
        QVERIFY(job);
        QCOMPARE(job->error(), 0);
        QVERIFY(!job->shouldFetchFile(GBFS::GeofencingZones));
        for (const auto &request : m_server->requests()) {
            QVERIFY(!request.path().contains(QLatin1String("geofencing")));
        }
    }

    // Ids that a feed may report but that cannot be used as a directory name. The job does not
    // fail on them; it falls back to an id generated from the service.
    void testUnsafeSystemIdFromFeed_data()
    {
        QTest::addColumn<QString>("feedId");
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("path up") << QStringLiteral("../../escaped");
        QTest::newRow("dots inside") << QStringLiteral("a..b");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("dot") << QStringLiteral(".");
    }
    void testUnsafeSystemIdFromFeed()
    {
        QFETCH(QString, feedId);
        const System system(*m_server, QStringLiteral("unsafe"));
        system.serveSystem(feedId, QStringLiteral("Unsafe"),
                           {{QStringLiteral("station_information"), stationFeed(oneStation())}});

        const auto job = run(system.service({}, {}));
        QVERIFY(job);
        QCOMPARE(job->error(), 0);
        // The expected id is generated on a second record built the same way. This requires that
        // generateSystemId() gives the same result for equal records.
        GBFSService generated = system.service({}, {});
        generated.generateSystemId();
        QCOMPARE(job->service().systemId, generated.systemId);
        const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        // Comparing the full listings shows that the generated id was used and also that nothing
        // was stored a second time under the reported one.
        QCOMPARE(QDir(GBFSFeedCache::feedRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList {generated.systemId});
        QCOMPARE(QDir(servicesDir()).entryList(QDir::Files), QStringList {generated.systemId + QLatin1String(".json")});
        // Seen from gbfs/services, one step up leads to gbfs and two steps up to the directory
        // above it. Those are the places where a name such as "../../escaped" could come out.
        QVERIFY(!QFile::exists(cacheRoot + QLatin1String("/org.zanthe.velmora/gbfs/escaped")));
        QVERIFY(!QFile::exists(cacheRoot + QLatin1String("/org.zanthe.velmora/escaped")));
    }

    void testBoundingBox_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<QRectF>("previous");
        QTest::addColumn<QRectF>("box");
        // A single point has no extent, so it gets a margin of 0.01 degrees on each side:
        // longitude 8.0 becomes 7.99 to 8.01, a width of 0.02.
        QTest::newRow("single station") << Points {{50.0, 8.0}} << QRectF() << QRectF(7.99, 49.99, 0.02, 0.02);
        // Numbers in strings count as coordinates. Positions at or close to 0, 0, values outside
        // the range of degrees and values that are not numbers are dropped, so the box is the same
        // as for the first point alone.
        QTest::newRow("strings, unusable values dropped") << Points {{QStringLiteral("50.0"), QStringLiteral("8.0")},
                                                                     {0, 0},
                                                                     {0.0005, 0.0005},
                                                                     {91, 200},
                                                                     {QStringLiteral("x"), true}}
                                                          << QRectF() << QRectF(7.99, 49.99, 0.02, 0.02);
        // The edges are rounded outward to hundredths of a degree. Longitudes 13.301 to 13.449
        // become 13.30 to 13.45, a width of 0.15, and latitudes 52.501 to 52.549 become 52.50 to
        // 52.55, a height of 0.05.
        QTest::newRow("within 50 km") << Points {{52.501, 13.301}, {52.549, 13.449}, {52.52, 13.4}} << QRectF()
                                      << QRectF(13.30, 52.50, 0.15, 0.05);
        // Points without any spread in longitude do not replace the box the service came with. The
        // rounding still applies: left goes from 7.123 to 7.12 and right from 8.123 to 8.13, so
        // the width grows from 1.0 to 1.01.
        QTest::newRow("one meridian keeps the previous box, rounded")
            << Points {{50.0, 8.0}, {50.1, 8.0}} << QRectF(7.123, 49.456, 1.0, 1.0) << QRectF(7.12, 49.45, 1.01, 1.01);
        QTest::newRow("nothing collected")
            << Points {} << QRectF(7.123, 49.456, 1.0, 1.0) << QRectF(7.12, 49.45, 1.01, 1.01);
    }
    void testBoundingBox()
    {
        QFETCH(Points, points);
        QFETCH(QRectF, previous);
        QFETCH(QRectF, box);
        const auto result = estimate(points, previous);
        // The four edges are compared with a tolerance, since sums such as 7.99 + 0.02 are not
        // exact in binary. On failure the edges found are printed as left, top, right and bottom.
        QVERIFY2(std::abs(result.left() - box.left()) < 1e-9 && std::abs(result.top() - box.top()) < 1e-9 &&
                     std::abs(result.right() - box.right()) < 1e-9 && std::abs(result.bottom() - box.bottom()) < 1e-9,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(result.left())
                                .arg(result.top())
                                .arg(result.right())
                                .arg(result.bottom())));
    }

    void testOutlierIsCutOff()
    {
        Points points;
        for (int i = 0; i < 20; ++i) {
            points.emplace_back(48.84 + 0.002 * i, 2.33 + 0.003 * i);
        }
        points.emplace_back(40.42, -3.70); // one vehicle reported 1000 km away
        const auto box = estimate(points);
        // The twenty close points span latitudes 48.84 to 48.878 and longitudes 2.33 to 2.387;
        // with the far one the box would reach down to 40.42 and west to -3.70. The checks are
        // outer limits: they fail if the box reaches too far, not if it leaves out some of the
        // twenty.
        QVERIFY(box.top() >= 48.83 && box.bottom() <= 48.89);
        QVERIFY(box.left() >= 2.32 && box.right() <= 2.40);
    }

    void testVehiclesAtOneSpot()
    {
        // A dense run of equal values: its variance must not turn into a NaN box.
        Points points;
        // Thirty points share one latitude, the last lies 3.5 degrees further north, and the
        // longitude is the same throughout. For equal values, rounding errors can push a computed
        // variance just below zero, and its square root would then be NaN.
        for (int i = 0; i < 31; ++i) {
            points.emplace_back(59.9127 + (i == 30 ? 3.5 : 0.0), 10.7461);
        }
        const auto box = estimate(points, QRectF(10.6, 59.8, 0.3, 0.3));
        for (const double v : {box.left(), box.top(), box.width(), box.height()}) {
            QVERIFY(std::isfinite(v));
        }
        // Without a spread in latitude the box does not grow: the previous one stays.
        QVERIFY(std::abs(box.left() - 10.6) < 1e-9 && std::abs(box.top() - 59.8) < 1e-9);
        QVERIFY(std::abs(box.right() - 10.9) < 1e-9 && std::abs(box.bottom() - 60.1) < 1e-9);
        // finalize() has stored the record under the id set by serviceWithBox(). Reading it back
        // shows that the box survives the way through JSON.
        QFile file(servicesDir() + QLatin1String("boxed.json"));
        QVERIFY(file.open(QFile::ReadOnly));
        const auto stored = GBFSService::fromJson(QJsonDocument::fromJson(file.readAll()).object());
        QCOMPARE(stored.boudingBox, box);
    }

    void testGeofencingZones()
    {
        GBFSJob job(m_nam.get());
        job.discoverAndUpdate(serviceWithBox({}));
        // Builds a rectangle in GeoJSON form, where the longitude comes before the latitude, the
        // reverse of Points. The ring repeats its first corner at the end to close it, which makes
        // five points for four corners.
        const auto polygon = [](double x1, double y1, double x2, double y2) {
            const QJsonArray ring {QJsonArray {x1, y1}, QJsonArray {x2, y1}, QJsonArray {x2, y2}, QJsonArray {x1, y2},
                                   QJsonArray {x1, y1}};
            return QJsonObject {{QStringLiteral("type"), QStringLiteral("Feature")},
                                {QStringLiteral("geometry"),
                                 QJsonObject {{QStringLiteral("type"), QStringLiteral("Polygon")},
                                              {QStringLiteral("coordinates"), QJsonArray {ring}}}}};
        };
        // The second polygon begins at longitude 180.5, past the limit of 180, so it has to be
        // left out with a message. If it counted, the box would stretch from 8.0 to 181.
        const QJsonObject zones {
            {QStringLiteral("type"), QStringLiteral("FeatureCollection")},
            {QStringLiteral("features"), QJsonArray {polygon(8.0, 50.0, 8.1, 50.1), polygon(180.5, 10, 181, 10.5)}}};
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^invalid geofence box:")));
        job.parseGeofencingZones(QJsonDocument(feed(QStringLiteral("geofencing_zones"), zones)));
        job.finalize();
        const auto box = job.service().boudingBox;
        // The result has exactly the edges of the first polygon, without the margin that a single
        // station gets.
        QVERIFY(std::abs(box.left() - 8.0) < 1e-9 && std::abs(box.right() - 8.1) < 1e-9);
        QVERIFY(std::abs(box.top() - 50.0) < 1e-9 && std::abs(box.bottom() - 50.1) < 1e-9);
    }

    void testFreeVehiclesOfBothVersions()
    {
        GBFSJob job(m_nam.get());
        job.discoverAndUpdate(serviceWithBox({}));
        // 2.x "bikes", 3.0 "vehicles".
        job.parseFreeBikeStatus(
            QJsonDocument(feed(QStringLiteral("bikes"), QJsonArray {place(QStringLiteral("bike_id"), 1, 50.0, 8.0)})));
        // The second call adds to what the first has collected. One document supplies the corner
        // at 8.0, 50.0 and the other the corner at 8.2, 50.2, so the box comes out right only if
        // both keys are read.
        job.parseFreeBikeStatus(QJsonDocument(
            feed(QStringLiteral("vehicles"), QJsonArray {place(QStringLiteral("vehicle_id"), 2, 50.2, 8.2)})));
        job.finalize();
        QCOMPARE(job.service().boudingBox, QRectF(QPointF(8.0, 50.0), QPointF(8.2, 50.2)));
    }
};

VELMORA_TEST_MAIN(GbfsJobTest)

#include "tst_gbfsjob.moc"
