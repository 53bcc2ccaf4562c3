/*
 * Drives a LocationReply by hand, with no backend doing real queries, and checks how it collects
 * answers, signals progress and settles on a result or an error. A typical test sets the number of
 * pending answers, feeds in batches or errors and then spins the event loop, because the signals
 * are emitted from there and not inside the intake calls. A small subclass logs the signals and
 * the names present at the finish, so order and timing can be compared afterwards. Two shared
 * backend objects lend their ids to reported errors; setup assigns those ids and clears the
 * on-disk cache once, before the first test.
 */
#include "testmain.h"

#include <abstractbackend.h>
#include <attribution.h>
#include <cache.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <locationutil.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace Velmora;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Length of one degree of latitude on a sphere 12742 km across: the circumference divided by 360,
// about 111195 m.
constexpr double metresPerDegree = 12742000.0 * 3.14159265358979323846 / 360.0;

/** The reply as the Manager drives it: the pending count is the Manager's to set. */
class TestLocationReply : public LocationReply
{
public:
    explicit TestLocationReply(const LocationRequest &request)
        : LocationReply(request, nullptr)
    {
        // Records the signals in order, and what the list looked like when finished() came.
        connect(this, &Reply::updated, this, [this]() { log.push_back(QStringLiteral("updated")); });
        // Reads the list while finished() is being emitted. A check made after the event loop has
        // run would not notice merging or sorting that came too late for the receivers of the
        // signal.
        connect(this, &Reply::finished, this, [this]() {
            log.push_back(QStringLiteral("finished"));
            for (const auto &loc : result()) {
                namesAtFinish.push_back(loc.name());
            }
        });
    }
    using Reply::setPendingQueryCount;

    QStringList log;
    QStringList namesAtFinish;
};

// Leaving out the coordinate stores NaN for both values, which stands for a place known by name
// only.
Location makeLocation(const QString &name, float lat = NaN, float lon = NaN)
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(name);
    loc.setCoordinate(lat, lon);
    return loc;
}

/** A stop @p metres north of 52.5/13.4, the coordinate of the test requests. */
Location northOf(const QString &name, double metres)
{
    // 100 m becomes about 0.0009 degrees. The sum is formed in double and rounded to float last;
    // near 52.5, neighbouring floats are about 0.0000038 degrees or 0.4 m apart, so stops at 300,
    // 302 and 305 m keep distinct positions.
    return makeLocation(name, float(52.5 + metres / metresPerDegree), 13.4f);
}

// Has a coordinate but no name, so the finished list is expected nearest first.
LocationRequest nearbyRequest()
{
    LocationRequest req;
    req.setCoordinate(52.5f, 13.4f);
    return req;
}

// Keeps the order of the list, so comparing the outcome checks the sorting as well as the content.
QStringList names(const std::vector<Location> &locations)
{
    QStringList result;
    for (const auto &loc : locations) {
        result.push_back(loc.name());
    }
    return result;
}

/** Lets queued emissions run, and a little more to catch late ones. */
void runEventLoop()
{
    // Checks that a signal did not come only cover this 20 ms window, so an emission delayed for
    // longer would go unnoticed.
    QTest::qWait(20);
}

// Repeats the directory layout the cache uses on disk, ending in
// backends/test_a/location/<key>.json for the first backend. The two must stay in step: with a
// wrong path the file has no valid modification time and the expiry check fails.
QString cacheFilePath(const QString &backendId, const QString &key)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QLatin1String("/org.zanthe.velmora/backends/") + backendId + QLatin1String("/location/") + key +
        QLatin1String(".json");
}

} // namespace

class LocationReplyTest : public QObject
{
    Q_OBJECT
private:
    // Filled with ids in initTestCase(), which QTest runs once before the other slots; the tests
    // then only read them.
    AbstractBackend m_backends[2];

    const AbstractBackend *backend(int i) const { return &m_backends[i]; }

private Q_SLOTS:
    void initTestCase()
    {
        m_backends[0].setBackendId(QStringLiteral("test_a"));
        m_backends[1].setBackendId(QStringLiteral("test_b"));
        // A file left by an earlier run could turn the first lookup in negativeCacheEntry() into a
        // hit, so the directory goes with everything in it.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).removeRecursively();
    }

    void initialState()
    {
        const LocationRequest req(makeLocation(QStringLiteral("Zoo")));
        TestLocationReply reply(req);
        QCOMPARE(reply.request().name(), QStringLiteral("Zoo"));
        QVERIFY(reply.result().empty());
        QCOMPARE(reply.error(), Reply::NoError);
        QVERIFY(reply.errorString().isEmpty());
        // The test subclass has no Q_OBJECT of its own, so the meta-object is that of the nearest
        // base class that has one.
        QCOMPARE(reply.metaObject()->className(), "Velmora::LocationReply");
    }

    void signalOrder()
    {
        TestLocationReply reply(nearbyRequest());
        QSignalSpy updatedSpy(&reply, &Reply::updated);
        QSignalSpy finishedSpy(&reply, &Reply::finished);

        // a cache hit during the fan-out: the count drops below zero, nothing may finish yet
        reply.appendResults({northOf(QStringLiteral("far"), 800)});
        // Sets the count rather than adding to it: the early batch is not one of the 2, so "mid"
        // leaves 1 and "near" leaves 0. Were 2 added to the -1 left by "far", the reply would
        // already finish at "mid".
        reply.setPendingQueryCount(2);
        reply.appendResults({northOf(QStringLiteral("mid"), 400)});
        QCOMPARE(updatedSpy.count(), 0); // never inside the intake call
        QCOMPARE(finishedSpy.count(), 0);
        // raw batches in arrival order until the reply completes
        QCOMPARE(names(reply.result()), QStringList({QStringLiteral("far"), QStringLiteral("mid")}));

        runEventLoop();
        // One signal for each batch, even though both were waiting when the event loop started.
        QCOMPARE(updatedSpy.count(), 2);
        QCOMPARE(finishedSpy.count(), 0);

        reply.appendResults({northOf(QStringLiteral("near"), 100)});
        QCOMPARE(finishedSpy.count(), 0);
        runEventLoop();
        QCOMPARE(updatedSpy.count(), 3);
        QCOMPARE(finishedSpy.count(), 1);
        QCOMPARE(reply.log.last(), QStringLiteral("finished"));
        QCOMPARE(reply.log.count(QStringLiteral("finished")), 1);
        // completed (sorted) before finished() was emitted
        QCOMPARE(reply.namesAtFinish,
                 QStringList({QStringLiteral("near"), QStringLiteral("mid"), QStringLiteral("far")}));
        QCOMPARE(reply.error(), Reply::NoError);
    }

    void updatedBeforeFinishedInOneCall()
    {
        TestLocationReply reply(nearbyRequest());
        reply.setPendingQueryCount(1);
        reply.appendResults({northOf(QStringLiteral("a"), 100)});
        QVERIFY(reply.log.isEmpty());
        runEventLoop();
        QCOMPARE(reply.log, QStringList({QStringLiteral("updated"), QStringLiteral("finished")}));
    }

    void nothingStarted()
    {
        TestLocationReply reply(nearbyRequest());
        QSignalSpy finishedSpy(&reply, &Reply::finished);
        // With no query to wait for, the reply still has to finish, and still through the event
        // loop, so that a caller can connect after receiving it. No updated() comes and no error
        // is set.
        reply.setPendingQueryCount(0);
        QCOMPARE(finishedSpy.count(), 0);
        runEventLoop();
        QCOMPARE(reply.log, QStringList({QStringLiteral("finished")}));
        QCOMPARE(reply.error(), Reply::NoError);
    }

    void antarcticaFilter_data()
    {
        QTest::addColumn<float>("latitude");
        QTest::addColumn<bool>("kept");
        QTest::newRow("south of -65") << -65.5f << false;
        // The limit itself is kept. Both -65 and -65.5 are exact as floats, so rounding cannot
        // push either row across it.
        QTest::newRow("at -65") << -65.0f << true;
        // Comparisons with NaN are false, so a place without a latitude must not be taken for one
        // south of the limit.
        QTest::newRow("no coordinate") << NaN << true;
        QTest::newRow("north") << 52.5f << true;
    }
    void antarcticaFilter()
    {
        QFETCH(float, latitude);
        QFETCH(bool, kept);

        // Debug output has to be on before the batch goes in. QTest fails a test whose ignored
        // message never arrives, so the pattern below also proves that the drop is logged.
        QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.debug=true"));
        if (!kept) {
            QTest::ignoreMessage(QtDebugMsg,
                                 QRegularExpression(QStringLiteral("^Dropping location in Antarctica "
                                                                   "\"McMurdo\" -65.5 166")));
        }
        TestLocationReply reply(LocationRequest(makeLocation(QStringLiteral("McMurdo"))));
        reply.setPendingQueryCount(1);
        reply.appendResults({makeLocation(QStringLiteral("McMurdo"), latitude, 166.0f)});
        runEventLoop();
        QLoggingCategory::setFilterRules(QString());

        // an emptied batch is answered, but is no result
        QCOMPARE(reply.result().size(), kept ? 1u : 0u);
        QCOMPARE(reply.log,
                 kept ? QStringList({QStringLiteral("updated"), QStringLiteral("finished")})
                      : QStringList({QStringLiteral("finished")}));
    }

    // Any delivered location outweighs errors, whichever came first; with errors alone, the latest
    // one and its text remain.
    void errorPrecedence_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorString");

        // "R" delivers a location, "-" an empty batch, "E<code>" reports that error
        QTest::newRow("error then results")
            << QStringList({QStringLiteral("E1"), QStringLiteral("R")}) << 0 << QString();
        QTest::newRow("results then error")
            << QStringList({QStringLiteral("R"), QStringLiteral("E4")}) << 0 << QString();
        QTest::newRow("last error wins") << QStringList({QStringLiteral("E1"), QStringLiteral("E4")}) << 4
                                         << QStringLiteral("E4 from test_b");
        QTest::newRow("empty batch is no result")
            << QStringList({QStringLiteral("E1"), QStringLiteral("-")}) << 1 << QStringLiteral("E1 from test_a");
        QTest::newRow("nothing found") << QStringList({QStringLiteral("E2")}) << 2 << QStringLiteral("E2 from test_a");
        QTest::newRow("all fine") << QStringList({QStringLiteral("R"), QStringLiteral("R")}) << 0 << QString();
    }
    void errorPrecedence()
    {
        QFETCH(QStringList, steps);

        TestLocationReply reply(nearbyRequest());
        // Each step is exactly one answer, so the reply finishes after the last step and not
        // before.
        reply.setPendingQueryCount(steps.size());
        for (int i = 0; i < steps.size(); ++i) {
            const auto &step = steps.at(i);
            // Alternates the sender: step 0 comes from test_a and step 1 from test_b, which is why
            // the row E1, E4 expects "E4 from test_b".
            const auto b = backend(i % 2);
            if (step == QLatin1String("R")) {
                reply.appendResults({northOf(QStringLiteral("r%1").arg(i), 100.0 * (i + 1))});
            } else if (step == QLatin1String("-")) {
                // Uses up one pending answer without clearing an error reported earlier.
                reply.appendResults({});
            } else {
                const auto code = static_cast<Reply::Error>(step.mid(1).toInt());
                reply.reportBackendError(b, code, step + QLatin1String(" from ") + b->backendId());
            }
            // the error state is visible at once, not only after finished()
            if (step == QLatin1String("R")) {
                QCOMPARE(reply.error(), Reply::NoError);
            }
        }
        runEventLoop();
        QCOMPARE(reply.log.count(QStringLiteral("finished")), 1);
        QTEST(static_cast<int>(reply.error()), "error");
        QTEST(reply.errorString(), "errorString");
    }

    void negativeCacheEntry_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("negativeEntry");
        // Only this error says something lasting about the place. The others mean that the
        // question was not properly answered, so remembering them would hide results a later query
        // could find.
        QTest::newRow("nothing found") << static_cast<int>(Reply::NoResults) << true;
        QTest::newRow("network error") << static_cast<int>(Reply::NetworkError) << false;
        QTest::newRow("bad request") << static_cast<int>(Reply::BadRequest) << false;
        QTest::newRow("unknown error") << static_cast<int>(Reply::UnknownError) << false;
    }
    void negativeCacheEntry()
    {
        QFETCH(int, error);
        QFETCH(bool, negativeEntry);

        // The error number in the name makes each row ask for a different place. The lookup below
        // must miss first, or an older entry could pass for one written by this reply.
        LocationRequest req(makeLocation(QStringLiteral("Nowhere %1").arg(error)));
        req.setBackendIds({QStringLiteral("test_a")});
        const auto key = req.cacheKey();
        QCOMPARE(Cache::lookupLocation(QStringLiteral("test_a"), key).type, CacheHitType::Miss);

        TestLocationReply reply(req);
        reply.setPendingQueryCount(1);
        // Taken ahead of the report, so the expiry is measured from just before the entry is
        // written.
        const auto before = QDateTime::currentDateTimeUtc();
        reply.reportBackendError(backend(0), static_cast<Reply::Error>(error), QStringLiteral("nope"));
        runEventLoop();
        QCOMPARE(static_cast<int>(reply.error()), error);
        QCOMPARE(reply.errorString(), QStringLiteral("nope"));

        const auto entry = Cache::lookupLocation(QStringLiteral("test_a"), key);
        QCOMPARE(entry.type, negativeEntry ? CacheHitType::NegativeHit : CacheHitType::Miss);
        // only the backend that found nothing is recorded
        QCOMPARE(Cache::lookupLocation(QStringLiteral("test_b"), key).type, CacheHitType::Miss);
        if (negativeEntry) {
            QVERIFY(entry.data.empty());
            // kept for 30 days
            const auto expiry = QFileInfo(cacheFilePath(QStringLiteral("test_a"), key)).lastModified().toUTC();
            QVERIFY(expiry.isValid());
            // The file's modification time holds the expiry and so lies in the future: 30 * 86400
            // = 2592000 seconds after the start, with 5 seconds of slack for the time the test
            // itself takes.
            QVERIFY(std::abs(before.secsTo(expiry) - 2592000) <= 5);
        }
    }

    void mergeAndSort_data()
    {
        QTest::addColumn<LocationRequest>("request");
        QTest::addColumn<QStringList>("expected");

        // Measured from the request's coordinate: 50 m, about 300 m, then 600 m.
        QTest::newRow("by distance") << nearbyRequest()
                                     << QStringList({QStringLiteral("Hauptbahnhof"), QStringLiteral("Zoo"),
                                                     QStringLiteral("Museum")});
        // This request has no coordinate to measure from. The stop matching the requested name
        // leads, and the others follow alphabetically although Museum arrived before Hauptbahnhof.
        QTest::newRow("by name") << LocationRequest(makeLocation(QStringLiteral("Zoo")))
                                 << QStringList({QStringLiteral("Zoo"), QStringLiteral("Hauptbahnhof"),
                                                 QStringLiteral("Museum")});
    }
    void mergeAndSort()
    {
        QFETCH(LocationRequest, request);
        QFETCH(QStringList, expected);
        TestLocationReply reply(request);
        // Two batches and one error make up the three answers.
        reply.setPendingQueryCount(3);

        // the same station from two backends, once even twice from the same one
        auto zooA = northOf(QStringLiteral("Zoo"), 300);
        zooA.setIdentifier(QStringLiteral("test_a"), QStringLiteral("A-1"));
        auto zooB = northOf(QStringLiteral("Zoo"), 305);
        zooB.setIdentifier(QStringLiteral("test_b"), QStringLiteral("B-1"));
        zooB.setLocality(QStringLiteral("Berlin"));
        // Carries no identifier, so it can only be matched through what it shares with the others,
        // such as the name and a position a few metres away.
        auto zooB2 = northOf(QStringLiteral("Zoo"), 302);
        zooB2.setPostalCode(QStringLiteral("10787"));

        reply.appendResults(
            {northOf(QStringLiteral("Museum"), 600), zooA, northOf(QStringLiteral("Hauptbahnhof"), 50)});
        reply.appendResults({zooB, zooB2});
        QCOMPARE(reply.result().size(), 5u); // raw until complete
        // The last answer completes the reply. It is an error, but the stops already delivered
        // keep the final state at NoError.
        reply.reportBackendError(backend(1), Reply::NetworkError, QStringLiteral("timeout"));
        runEventLoop();

        QCOMPARE(reply.namesAtFinish, expected);
        QCOMPARE(reply.error(), Reply::NoError);
        const auto &result = reply.result();
        const auto zoo = std::find_if(result.begin(), result.end(),
                                      [](const auto &loc) { return loc.name() == QLatin1String("Zoo"); });
        QVERIFY(zoo != result.end());
        // The merged stop must combine all three entries: A-1 comes from the first, B-1 and the
        // locality from the second, the postal code from the third. Simply dropping duplicates
        // would lose some of these.
        QCOMPARE(zoo->identifier(QStringLiteral("test_a")), QStringLiteral("A-1"));
        QCOMPARE(zoo->identifier(QStringLiteral("test_b")), QStringLiteral("B-1"));
        QCOMPARE(zoo->locality(), QStringLiteral("Berlin"));
        QCOMPARE(zoo->postalCode(), QStringLiteral("10787"));

        // Five raw entries have become three. Taking the list hands it to the caller and leaves
        // the reply's own list empty.
        const auto taken = reply.takeResult();
        QCOMPARE(taken.size(), 3u);
        QVERIFY(reply.result().empty());
    }

    void attributions()
    {
        // backends hand their attributions over before the completion call
        TestLocationReply reply(nearbyRequest());
        reply.setPendingQueryCount(1);
        Attribution a;
        a.setName(QStringLiteral("Open Data"));
        a.setLicense(QStringLiteral("CC-BY 4.0"));
        // Attributions are not an answer to the query; the batch that follows is the one pending
        // answer that finishes the reply.
        AbstractBackend::addAttributions(&reply, {a});
        reply.appendResults({northOf(QStringLiteral("a"), 100)});
        runEventLoop();
        QCOMPARE(reply.attributions().size(), 1u);
        QCOMPARE(reply.attributions().front().name(), QStringLiteral("Open Data"));
    }
};

// The moc output included after this holds the meta-object code for the test class, which is
// declared in this source file and not in a header; linking would fail without it.
VELMORA_TEST_MAIN(LocationReplyTest)

#include "tst_locationreply.moc"
