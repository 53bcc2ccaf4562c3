/*
 * Checks the on-disk cache for backend results, both through its static functions and by looking
 * at the files themselves. An entry is a JSON file below backend and kind directories, optionally
 * with an attribution file beside it; its modification time is the moment it expires, and an empty
 * JSON file records that nothing was found. Small helpers hide the four kinds of entry behind one
 * enum, so that the same test can run for all of them. initTestCase() works out the paths that the
 * other methods use, and init() removes the cache before each test. Tests then write entries
 * through the cache or as raw files, shift their expiry, and compare lookups with what is left on
 * disk.
 */
#include "testmain.h"

#include <attribution.h>
#include <cache.h>
#include <journey.h>
#include <location.h>
#include <stopover.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

#include <chrono>

using namespace Velmora;
using namespace std::chrono_literals;

namespace {

// Stands for the four families of functions in Cache, which differ in name and value type but
// share their behaviour on disk.
enum class Kind { Location, Departure, Journey, Vehicle };

// These are the directory names used on disk. entryPath() builds on them, so they must match what
// the cache writes.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Location:
        return QStringLiteral("location");
    case Kind::Departure:
        return QStringLiteral("departure");
    case Kind::Journey:
        return QStringLiteral("journey");
    case Kind::Vehicle:
        return QStringLiteral("vehicle");
    }
    return {};
}

/** What a lookup of any kind found, with the data in JSON form so that all kinds compare alike. */
struct Found
{
    CacheHitType type = CacheHitType::Miss;
    QJsonArray data;
    QStringList attributionNames;
};

// Works for any value type whose static toJson() takes the vector held by the entry. A miss with
// no data becomes an empty array, so the size of data can be compared without looking at the type
// first.
template<typename T>
Found toFound(const CacheEntry<T> &entry)
{
    Found found;
    found.type = entry.type;
    found.data = T::toJson(entry.data);
    for (const auto &attribution : entry.attributions) {
        found.attributionNames.push_back(attribution.name());
    }
    return found;
}

// Picks the lookup function by kind and converts the result, so that tests can loop over kinds or
// take them from a data column.
Found lookup(Kind kind, const QString &backendId, const QString &key)
{
    switch (kind) {
    case Kind::Location:
        return toFound(Cache::lookupLocation(backendId, key));
    case Kind::Departure:
        return toFound(Cache::lookupDeparture(backendId, key));
    case Kind::Journey:
        return toFound(Cache::lookupJourney(backendId, key));
    case Kind::Vehicle:
        return toFound(Cache::lookupVehicleLayout(backendId, key));
    }
    return {};
}

// Counterpart of lookup() for entries that record "nothing found". All four kinds have such a
// function, unlike positive entries, which can be written for locations and vehicle layouts.
void addNegative(Kind kind, const QString &backendId, const QString &key, std::chrono::seconds ttl)
{
    switch (kind) {
    case Kind::Location:
        Cache::addNegativeLocationCacheEntry(backendId, key, ttl);
        break;
    case Kind::Departure:
        Cache::addNegativeDepartureCacheEntry(backendId, key, ttl);
        break;
    case Kind::Journey:
        Cache::addNegativeJourneyCacheEntry(backendId, key, ttl);
        break;
    case Kind::Vehicle:
        Cache::addNegativeVehicleLayoutCacheEntry(backendId, key, ttl);
        break;
    }
}

/** A JSON array of two values of the kind's value type. */
QJsonArray sampleData(Kind kind)
{
    // Departures and vehicle layouts are both lists of stopovers, so they share the second half of
    // this branch.
    switch (kind) {
    case Kind::Location:
    case Kind::Departure:
    case Kind::Vehicle: {
        Location a;
        a.setName(QStringLiteral("Alpha"));
        Location b;
        b.setName(QStringLiteral("Beta"));
        // Gives the second location a field the first one lacks, so that swapped or merged entries
        // would not compare equal.
        b.setCoordinate(52.5f, 13.4f);
        if (kind == Kind::Location) {
            return Location::toJson(std::vector<Location> {a, b});
        }
        Stopover s1;
        s1.setStopPoint(a);
        s1.setScheduledPlatform(QStringLiteral("1"));
        Stopover s2;
        s2.setStopPoint(b);
        return Stopover::toJson(std::vector<Stopover> {s1, s2});
    }
    case Kind::Journey:
        // Parentheses, not braces: this makes a vector of two default journeys.
        return Journey::toJson(std::vector<Journey>(2));
    }
    return {};
}

// Only the names vary; the licence is the same for all. An empty list gives an empty vector, which
// tests use for "no attributions".
std::vector<Attribution> attributions(const QStringList &names)
{
    std::vector<Attribution> result;
    for (const auto &name : names) {
        Attribution attribution;
        attribution.setName(name);
        attribution.setLicense(QStringLiteral("CC-BY 4.0"));
        result.push_back(attribution);
    }
    return result;
}

// The name travels with the stored entry and is read back later to tell which entry a lookup
// returned.
Stopover stopoverNamed(const QString &name)
{
    Location location;
    location.setName(name);
    Stopover stopover;
    stopover.setStopPoint(location);
    return stopover;
}

QDateTime fromNow(qint64 seconds)
{
    // Built from whole seconds, so the value has no millisecond part that could be lost or rounded
    // in the file's time stamp.
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + seconds, Qt::UTC);
}

// Moves the expiry of an entry by changing the file's modification time. Qt needs an open file for
// that, and Append opens it for writing without emptying it; WriteOnly alone would truncate the
// entry and turn it into a negative one.
bool setExpiry(const QString &path, const QDateTime &expiry)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.setFileTime(expiry, QFileDevice::FileModificationTime);
}

// Places a file with chosen content and expiry without going through the cache, for states the
// cache would not write itself. Returns false as soon as a step fails, so callers wrap it in
// QVERIFY.
bool writeRaw(const QString &path, const QByteArray &content, const QDateTime &expiry)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        return false;
    }
    // Buffered data must be on disk before the time is set, because a later write would replace
    // the expiry with the current time.
    file.close();
    return setExpiry(path, expiry);
}

// A file that cannot be opened gives the same result as an empty one, so existence has to be
// checked separately where it matters.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Negative once the entry has expired. Tests compare it with a few seconds of slack, as time
// passes between writing and checking.
qint64 secondsUntilExpiry(const QString &path)
{
    return QDateTime::currentDateTimeUtc().secsTo(QFileInfo(path).lastModified());
}

// Hidden and system entries are included so that stray temporary files and dangling links are
// seen. The result is sorted, which allows comparison with a fixed list.
QStringList entryNames(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

/** Every file below @p dir, symbolic links included, as absolute paths. */
QStringList allFiles(const QString &dir)
{
    QStringList files;
    // Descends into real subdirectories but not through links to directories, since FollowSymlinks
    // is not set.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.push_back(it.next());
    }
    return files;
}

} // namespace

// Needed for the data columns of type Kind. It comes after the anonymous namespace because the
// macro must be used at global scope.
Q_DECLARE_METATYPE(Kind)

class CacheTest : public QObject
{
    Q_OBJECT

    QString m_root; // the cache location of the isolated home
    QString m_base; // the cache's own directory below it

    // Expects the file name with its suffix and as it appears on disk. For backend "be", kind
    // location and "k.json" the result is m_base followed by "be/location/k.json". It does no
    // escaping.
    QString entryPath(const QString &backendId, Kind kind, const QString &fileName) const
    {
        return m_base + backendId + QLatin1Char('/') + kindName(kind) + QLatin1Char('/') + fileName;
    }

    // Shared rows for tests that behave alike for each kind.
    void addAllKinds()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("location") << Kind::Location;
        QTest::newRow("departure") << Kind::Departure;
        QTest::newRow("journey") << Kind::Journey;
        QTest::newRow("vehicle") << Kind::Vehicle;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once, before the first init(), which already needs m_root.
        m_root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QVERIFY(!m_root.isEmpty());
        m_base = m_root + QLatin1String("/org.zanthe.velmora/backends/");
    }

    void init()
    {
        // Succeeds if the directory does not exist, so the first test passes here too. The second
        // directory holds the files that some tests put outside the cache.
        QVERIFY(QDir(m_root + QLatin1String("/org.zanthe.velmora")).removeRecursively());
        QVERIFY(QDir(m_root + QLatin1String("/outside")).removeRecursively());
    }

    void negativeEntry_data() { addAllKinds(); }
    // Follows an entry that records "nothing found" from the first miss to its files and back
    // through the lookup.
    void negativeEntry()
    {
        QFETCH(Kind, kind);
        const QString key = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
        QCOMPARE(lookup(kind, QStringLiteral("be"), key).type, CacheHitType::Miss);

        // 2592000 seconds are 30 days.
        addNegative(kind, QStringLiteral("be"), key, 2592000s);
        const QString file = entryPath(QStringLiteral("be"), kind, key + QLatin1String(".json"));
        QVERIFY(QFileInfo::exists(file));
        // Zero size is what marks the entry as negative, as opposed to a file with "[]", which is
        // a positive entry without results.
        QCOMPARE(QFileInfo(file).size(), 0);
        // Five seconds of tolerance cover a slow run between writing the entry and reading its
        // time.
        QVERIFY(qAbs(secondsUntilExpiry(file) - 2592000) <= 5);
        // nothing else: no attribution file, no temporary left behind
        QCOMPARE(entryNames(QFileInfo(file).absolutePath()), QStringList {key + QLatin1String(".json")});

        const Found found = lookup(kind, QStringLiteral("be"), key);
        QCOMPARE(found.type, CacheHitType::NegativeHit);
        QVERIFY(found.data.isEmpty());
        QVERIFY(found.attributionNames.isEmpty());
        // other backends and other kinds are not affected
        QCOMPARE(lookup(kind, QStringLiteral("other"), key).type, CacheHitType::Miss);
        // Looks up the same key under a different kind: location if the entry is a journey,
        // journey otherwise. The kind is part of the path, so this has to miss.
        QCOMPARE(lookup(kind == Kind::Journey ? Kind::Location : Kind::Journey, QStringLiteral("be"), key).type,
                 CacheHitType::Miss);
    }

    void positiveEntry_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("attributionNames");
        QTest::newRow("locations") << Kind::Location << QStringList {QStringLiteral("Alpha"), QStringLiteral("Beta")};
        QTest::newRow("locations, no attributions") << Kind::Location << QStringList {};
        QTest::newRow("vehicle layout") << Kind::Vehicle << QStringList {QStringLiteral("Layouts Inc")};
        QTest::newRow("vehicle layout, no attributions") << Kind::Vehicle << QStringList {};
    }
    // Writes an entry through the cache, then checks the files, their expiry and the lookup
    // against the same JSON. Only locations and vehicle layouts appear, as these are the kinds
    // with a function for adding results.
    void positiveEntry()
    {
        QFETCH(Kind, kind);
        QFETCH(QStringList, attributionNames);
        const QString backendId = QStringLiteral("de_db");
        const QString key = QStringLiteral("28765432_52520000x13405000_ICE 123");

        QJsonArray expected;
        if (kind == Kind::Location) {
            expected = sampleData(kind);
            // Goes from JSON to objects, through the cache and back to JSON, so that expected can
            // be compared directly at both ends.
            Cache::addLocationCacheEntry(backendId, key, Location::fromJson(expected), attributions(attributionNames),
                                         3600s);
        } else {
            const Stopover stopover = stopoverNamed(QStringLiteral("Berlin Hbf"));
            // A vehicle layout is passed in as one stopover but stored as an array with one
            // element, which is the form the lookup returns.
            expected = QJsonArray({Stopover::toJson(stopover)});
            Cache::addVehicleLayoutCacheEntry(backendId, key, stopover, attributions(attributionNames), 120s);
        }
        // Must agree with the lifetimes passed in the two branches above.
        const qint64 ttl = kind == Kind::Location ? 3600 : 120;

        const QString jsonFile = entryPath(backendId, kind, key + QLatin1String(".json"));
        const QString attributionFile = entryPath(backendId, kind, key + QLatin1String(".attribution"));
        const QByteArray content = readFile(jsonFile);
        QVERIFY(content.contains('\n')); // indented
        QCOMPARE(QJsonDocument::fromJson(content).array(), expected);
        QVERIFY(qAbs(secondsUntilExpiry(jsonFile) - ttl) <= 5);

        QStringList expectedFiles {key + QLatin1String(".json")};
        if (!attributionNames.isEmpty()) {
            // Placed in front because entryNames() sorts, and ".attribution" comes before ".json".
            // Without attributions no such file may exist.
            expectedFiles.prepend(key + QLatin1String(".attribution"));
            const auto stored = Attribution::fromJson(QJsonDocument::fromJson(readFile(attributionFile)).array());
            QCOMPARE(Attribution::toJson(stored), Attribution::toJson(attributions(attributionNames)));
            // Both files of an entry expire together, so the sweep cannot remove one of them long
            // before the other.
            QCOMPARE(QFileInfo(attributionFile).lastModified(), QFileInfo(jsonFile).lastModified());
        }
        QCOMPARE(entryNames(QFileInfo(jsonFile).absolutePath()), expectedFiles);

        const Found found = lookup(kind, backendId, key);
        QCOMPARE(found.type, CacheHitType::PositiveHit);
        QCOMPARE(found.data, expected);
        QCOMPARE(found.attributionNames, attributionNames);
    }

    // Nothing writes positive departure or journey entries, but their lookups read such files.
    void positiveLookupOfStoredFile_data() { addAllKinds(); }
    // Writes the pair of files by hand and expects each kind of lookup to return both elements and
    // the attribution.
    void positiveLookupOfStoredFile()
    {
        QFETCH(Kind, kind);
        const QString jsonFile = entryPath(QStringLiteral("be"), kind, QStringLiteral("k.json"));
        const QByteArray data = QJsonDocument(sampleData(kind)).toJson();
        QVERIFY(writeRaw(jsonFile, data, fromNow(60)));
        QVERIFY(writeRaw(entryPath(QStringLiteral("be"), kind, QStringLiteral("k.attribution")),
                         QJsonDocument(Attribution::toJson(attributions({QStringLiteral("Source")}))).toJson(),
                         fromNow(60)));

        const Found found = lookup(kind, QStringLiteral("be"), QStringLiteral("k"));
        QCOMPARE(found.type, CacheHitType::PositiveHit);
        QCOMPARE(found.data, sampleData(kind));
        QCOMPARE(found.attributionNames, QStringList {QStringLiteral("Source")});
    }

    // Looking something up must not leave traces such as empty directories, neither in a missing
    // cache nor beside existing entries.
    void missCreatesNothing()
    {
        for (const Kind kind : {Kind::Location, Kind::Departure, Kind::Journey, Kind::Vehicle}) {
            QCOMPARE(lookup(kind, QStringLiteral("never"), QStringLiteral("written")).type, CacheHitType::Miss);
        }
        QVERIFY(!QFileInfo::exists(m_base));

        Cache::addNegativeLocationCacheEntry(QStringLiteral("be"), QStringLiteral("a"), 60s);
        QCOMPARE(lookup(Kind::Location, QStringLiteral("be"), QStringLiteral("b")).type, CacheHitType::Miss);
        QCOMPARE(lookup(Kind::Vehicle, QStringLiteral("be"), QStringLiteral("a")).type, CacheHitType::Miss);
        // The vehicle lookup above found no directory of its own and must not have created one;
        // only the location directory from the write is there.
        QCOMPARE(entryNames(m_base + QLatin1String("be")), QStringList {QStringLiteral("location")});
    }

    // Offsets in seconds from the current time. An entry is still valid during the very second in
    // which it expires and invalid from the next one on.
    void expiryOnLookup_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("valid");
        QTest::newRow("an hour left") << qint64(3600) << true;
        QTest::newRow("expires this second") << qint64(0) << true;
        QTest::newRow("expired a second ago") << qint64(-1) << false;
        QTest::newRow("expired a month ago") << qint64(-2592000) << false;
    }
    // Writes a positive and a negative entry, moves their expiry and looks them up. An expired
    // entry reads as a miss, and the lookup itself deletes its JSON file.
    void expiryOnLookup()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, valid);
        Cache::addLocationCacheEntry(QStringLiteral("be"), QStringLiteral("pos"),
                                     Location::fromJson(sampleData(Kind::Location)),
                                     attributions({QStringLiteral("A")}), 60s);
        Cache::addNegativeJourneyCacheEntry(QStringLiteral("be"), QStringLiteral("neg"), 60s);
        const QString positive = entryPath(QStringLiteral("be"), Kind::Location, QStringLiteral("pos.json"));
        const QString attribution = entryPath(QStringLiteral("be"), Kind::Location, QStringLiteral("pos.attribution"));
        const QString negative = entryPath(QStringLiteral("be"), Kind::Journey, QStringLiteral("neg.json"));

        // Taken once, so that all three files get the same expiry and the clock check below has
        // something to compare with.
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        const QDateTime expiry = QDateTime::fromSecsSinceEpoch(second + offset, Qt::UTC);
        for (const auto &file : {positive, attribution, negative}) {
            QVERIFY(setExpiry(file, expiry));
        }
        const Found positiveFound = lookup(Kind::Location, QStringLiteral("be"), QStringLiteral("pos"));
        const Found negativeFound = lookup(Kind::Journey, QStringLiteral("be"), QStringLiteral("neg"));
        // With offset 0 the result holds for the current second only. If the clock moved on during
        // the lookups, a miss would be correct too, so the row is skipped rather than reported as
        // a failure.
        if (offset == 0 && QDateTime::currentSecsSinceEpoch() != second) {
            QSKIP("the clock passed a second boundary during the lookup");
        }

        QCOMPARE(positiveFound.type, valid ? CacheHitType::PositiveHit : CacheHitType::Miss);
        QCOMPARE(positiveFound.data.size(), valid ? 2 : 0);
        QCOMPARE(positiveFound.attributionNames.size(), valid ? 1 : 0);
        QCOMPARE(negativeFound.type, valid ? CacheHitType::NegativeHit : CacheHitType::Miss);
        // Shows that the lookup removes an expired entry at once instead of leaving it to
        // expire().
        QCOMPARE(QFileInfo::exists(positive), valid);
        QCOMPARE(QFileInfo::exists(negative), valid);
        QVERIFY(QFileInfo::exists(attribution)); // left for the sweep
        // the miss stays a miss
        QCOMPARE(lookup(Kind::Location, QStringLiteral("be"), QStringLiteral("pos")).type,
                 valid ? CacheHitType::PositiveHit : CacheHitType::Miss);
    }

    // Sequences of writes to one key, showing what a later write replaces and what it leaves. The
    // type is passed as int, which needs no metatype declaration.
    void rewrite_data()
    {
        QTest::addColumn<QStringList>("steps"); // "-": negative, "+A": positive with attribution A, "+": none
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("attributionNames");
        QTest::addColumn<bool>("attributionFile");
        QTest::newRow("negative, then positive")
            << QStringList {QStringLiteral("-"), QStringLiteral("+A")} << int(CacheHitType::PositiveHit)
            << QStringList {QStringLiteral("A")} << true;
        // The attribution file of the positive entry stays on disk, but a negative hit makes no
        // use of it.
        QTest::newRow("positive, then negative") << QStringList {QStringLiteral("+A"), QStringLiteral("-")}
                                                 << int(CacheHitType::NegativeHit) << QStringList {} << true;
        // Writing without attributions does not touch an existing attribution file, so the earlier
        // "A" is still returned with the new data.
        QTest::newRow("positive, then positive without attributions")
            << QStringList {QStringLiteral("+A"), QStringLiteral("+")} << int(CacheHitType::PositiveHit)
            << QStringList {QStringLiteral("A")} << true;
        QTest::newRow("positive, then positive with other attributions")
            << QStringList {QStringLiteral("+A"), QStringLiteral("+B")} << int(CacheHitType::PositiveHit)
            << QStringList {QStringLiteral("B")} << true;
        QTest::newRow("negative, then positive without attributions")
            << QStringList {QStringLiteral("-"), QStringLiteral("+")} << int(CacheHitType::PositiveHit)
            << QStringList {} << false;
    }
    // Performs the steps in order with the same backend and key, then checks the one entry that
    // results.
    void rewrite()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, type);
        QFETCH(QStringList, attributionNames);
        QFETCH(bool, attributionFile);
        const QString id = QStringLiteral("be");
        const QString key = QStringLiteral("k");
        for (const auto &step : steps) {
            if (step == QLatin1String("-")) {
                Cache::addNegativeLocationCacheEntry(id, key, 60s);
            } else {
                // Drops the plus sign: "+A" leaves "A", and "+" leaves an empty name, which stands
                // for no attributions.
                const QString name = step.mid(1);
                Cache::addLocationCacheEntry(id, key, Location::fromJson(sampleData(Kind::Location)),
                                             attributions(name.isEmpty() ? QStringList {} : QStringList {name}), 60s);
            }
        }
        const Found found = lookup(Kind::Location, id, key);
        QCOMPARE(int(found.type), type);
        QCOMPARE(found.data.size(), type == int(CacheHitType::PositiveHit) ? 2 : 0);
        QCOMPARE(QFileInfo::exists(entryPath(id, Kind::Location, QStringLiteral("k.attribution"))), attributionFile);
        // A negative entry may have an old attribution file beside it, so names are compared for
        // positive hits only.
        if (found.type == CacheHitType::PositiveHit) {
            QCOMPARE(found.attributionNames, attributionNames);
        }
    }

    // Damaged data makes the entry a miss, while a damaged attribution file costs nothing but the
    // attributions.
    void corruptEntry_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("attributionContent");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("attributionCount");
        const QByteArray attribution = R"([{"name": "A"}])";
        const int miss = int(CacheHitType::Miss);
        const int hit = int(CacheHitType::PositiveHit);
        QTest::newRow("not JSON") << QByteArray("garbage") << attribution << miss << 0 << 0;
        // Cut off in the middle of a string, as after an interrupted write.
        QTest::newRow("half written") << QByteArray("[{\"name\": \"Al") << attribution << miss << 0 << 0;
        QTest::newRow("trailing garbage") << QByteArray("[] x") << attribution << miss << 0 << 0;
        // Valid JSON, but an entry has to be an array, so objects and strings are treated like
        // garbage.
        QTest::newRow("object") << QByteArray(R"({"name": "A"})") << attribution << miss << 0 << 0;
        QTest::newRow("string") << QByteArray(R"("A")") << attribution << miss << 0 << 0;
        // The file has two bytes, so it is not a negative entry, and it does not parse as JSON
        // either.
        QTest::newRow("whitespace only") << QByteArray(" \n") << attribution << miss << 0 << 0;
        // A positive hit without results: the content is a proper array, and the one attribution
        // is still read.
        QTest::newRow("empty array") << QByteArray("[]") << attribution << hit << 0 << 1;
        QTest::newRow("empty array, indented") << QByteArray("[\n]\n") << attribution << hit << 0 << 1;
        // "[{}]" holds one element with default values, so the count is 1 although nothing is set
        // in it.
        QTest::newRow("broken attribution file") << QByteArray("[{}]") << QByteArray("[{") << hit << 1 << 0;
        QTest::newRow("attribution object") << QByteArray("[{}]") << QByteArray("{}") << hit << 1 << 0;
    }
    // Runs each row for all four kinds, as every lookup has to cope with such files.
    void corruptEntry()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, attributionContent);
        QFETCH(int, type);
        QFETCH(int, count);
        QFETCH(int, attributionCount);
        for (const Kind kind : {Kind::Location, Kind::Departure, Kind::Journey, Kind::Vehicle}) {
            const QString jsonFile = entryPath(QStringLiteral("be"), kind, QStringLiteral("k.json"));
            const QString attributionFile = entryPath(QStringLiteral("be"), kind, QStringLiteral("k.attribution"));
            // The expiry is 30 days away, so a miss can be due to the content alone.
            QVERIFY(writeRaw(jsonFile, content, fromNow(2592000)));
            QVERIFY(writeRaw(attributionFile, attributionContent, fromNow(2592000)));

            const Found found = lookup(kind, QStringLiteral("be"), QStringLiteral("k"));
            QCOMPARE(int(found.type), type);
            QCOMPARE(found.data.size(), count);
            QCOMPARE(found.attributionNames.size(), attributionCount);
            // a broken entry is gone, so the backend is asked and can write a sound one
            QCOMPARE(QFileInfo::exists(jsonFile), type != int(CacheHitType::Miss));
            // Looks twice on purpose: the first lookup may delete the file, and the second must
            // give the same answer from what is left.
            QCOMPARE(lookup(kind, QStringLiteral("be"), QStringLiteral("k")).type,
                     type == int(CacheHitType::Miss) ? CacheHitType::Miss : CacheHitType::PositiveHit);
            QVERIFY(QFileInfo::exists(attributionFile));
        }
    }

    // Builds a tree with expired, valid, hidden and linked files, runs one sweep and compares.
    // Directories that end up empty must go as well, up to the backend directory.
    void expire()
    {
        const QString outside = m_root + QLatin1String("/outside/");
        const QDateTime past = fromNow(-3600);
        const QDateTime future = fromNow(3600);
        // The backend "gone" has nothing but expired files and must vanish entirely. "mixed" keeps
        // its location directory because of the valid pair, but loses its journey directory.
        const QStringList expired {
            QStringLiteral("gone/location/k1.json"),          QStringLiteral("gone/location/k1.attribution"),
            QStringLiteral("gone/vehicle/k2.json"),           QStringLiteral("mixed/location/old.json"),
            QStringLiteral("mixed/location/old.attribution"), QStringLiteral("mixed/journey/old.json"),
            QStringLiteral("mixed/location/.hidden"),
        };
        const QStringList kept {QStringLiteral("mixed/location/valid.json"),
                                QStringLiteral("mixed/location/valid.attribution")};
        for (const auto &file : expired) {
            QVERIFY(writeRaw(m_base + file, "[]", past));
        }
        for (const auto &file : kept) {
            QVERIFY(writeRaw(m_base + file, "[]", future));
        }
        // Directories without any file are cleared away too, here both "departure" and its parent
        // "empty".
        QVERIFY(QDir().mkpath(m_base + QLatin1String("empty/departure")));
        // links are neither followed nor removed
        QVERIFY(writeRaw(outside + QLatin1String("victim.json"), "[]", past));
        // Points at a directory with an expired file. If the sweep followed the link, that file
        // would be deleted although it lies outside the cache.
        QVERIFY(QFile::link(outside, m_base + QLatin1String("linkdir")));
        // The target of this link has expired, so judging the link by its target's time would
        // wrongly remove it.
        QVERIFY(QFile::link(outside + QLatin1String("victim.json"), m_base + QLatin1String("mixed/location/l.json")));

        Cache::expire();

        for (const auto &file : expired) {
            QVERIFY2(!QFileInfo::exists(m_base + file), qPrintable(file));
        }
        for (const auto &file : kept) {
            QVERIFY2(QFileInfo::exists(m_base + file), qPrintable(file));
        }
        // "gone" and "empty" are no longer there; the link and the backend with valid entries are.
        QCOMPARE(entryNames(m_base), (QStringList {QStringLiteral("linkdir"), QStringLiteral("mixed")}));
        QCOMPARE(entryNames(m_base + QLatin1String("mixed")), QStringList {QStringLiteral("location")});
        // Asks about the link itself, as exists() would answer for the target.
        QVERIFY(QFileInfo(m_base + QLatin1String("mixed/location/l.json")).isSymLink());
        QVERIFY(QFileInfo::exists(outside + QLatin1String("victim.json")));

        // a sweep of an empty or missing cache is harmless
        QVERIFY(QDir(m_root + QLatin1String("/org.zanthe.velmora")).removeRecursively());
        Cache::expire();
        // The sweep must not create the directory it failed to find.
        QVERIFY(!QFileInfo::exists(m_base));
    }

    // Uses entries written by the cache itself instead of raw files. A lifetime of -10 seconds
    // puts the expiry in the past at the time of writing, so no waiting is needed.
    void expireWrittenEntries()
    {
        Cache::addLocationCacheEntry(QStringLiteral("a"), QStringLiteral("k"), {}, attributions({QStringLiteral("A")}),
                                     -10s);
        Cache::addNegativeVehicleLayoutCacheEntry(QStringLiteral("a"), QStringLiteral("k"), -10s);
        Cache::addNegativeJourneyCacheEntry(QStringLiteral("b"), QStringLiteral("k"), 2592000s);
        Cache::expire();
        // Both entries of backend "a" were expired, so its directory is gone with them, while "b"
        // has 30 days left.
        QCOMPARE(entryNames(m_base), QStringList {QStringLiteral("b")});
        QCOMPARE(lookup(Kind::Journey, QStringLiteral("b"), QStringLiteral("k")).type, CacheHitType::NegativeHit);
    }

    // Collects the attributions of all backends and kinds into a list that may already hold some.
    // The result keeps the given ones, is ordered by name, and has no duplicates that differ in
    // case only.
    void allCachedAttributions()
    {
        const auto writeAttributions = [this](const QString &path, const QStringList &names, qint64 offset) {
            return writeRaw(m_base + path, QJsonDocument(Attribution::toJson(attributions(names))).toJson(),
                            fromNow(offset));
        };
        QVERIFY(writeAttributions(QStringLiteral("a/location/k1.attribution"), {QStringLiteral("Alpha")}, 60));
        QVERIFY(writeAttributions(QStringLiteral("b/vehicle/k2.attribution"),
                                  {QStringLiteral("Beta"), QStringLiteral("alpha")}, 60));
        // expired but not swept yet
        QVERIFY(writeAttributions(QStringLiteral("c/location/k3.attribution"), {QStringLiteral("Gamma")}, -3600));
        // A file that does not parse is passed over without spoiling the rest.
        QVERIFY(writeRaw(m_base + QLatin1String("c/location/k4.attribution"), "[{", fromNow(60)));
        // Has the form of an attribution list but the suffix of a data file, so "Delta" must not
        // appear.
        QVERIFY(writeRaw(m_base + QLatin1String("c/location/k5.json"), R"([{"name": "Delta"}])", fromNow(60)));
        QVERIFY(writeRaw(m_root + QLatin1String("/outside/k6.attribution"), R"([{"name": "Epsilon"}])", fromNow(60)));
        // Links are ignored, so "Epsilon" must not appear either.
        QVERIFY(QFile::link(m_root + QLatin1String("/outside/k6.attribution"),
                            m_base + QLatin1String("c/location/k6.attribution")));

        std::vector<Attribution> list = attributions({QStringLiteral("Zeta")});
        Cache::allCachedAttributions(list);
        // "Alpha" and "alpha" are one source; which spelling wins depends on the directory order
        QStringList names;
        // Compared in lower case because either spelling of "Alpha" may be the one that was kept.
        for (const auto &attribution : list) {
            names.push_back(attribution.name().toLower());
        }
        // Five names went in, counting the "Zeta" handed over by the caller, and four come out,
        // since both spellings of "Alpha" are merged.
        QCOMPARE(names,
                 (QStringList {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                               QStringLiteral("zeta")}));
    }

    // Shows how backend ids and keys become file names. Slashes, backslashes, percent signs and
    // control characters are percent-encoded, and names that consist of "." or ".." get their dots
    // encoded. Other characters, including spaces and non-ASCII letters, stay as they are.
    void unsafeNames_data()
    {
        QTest::addColumn<QString>("backendId");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("path"); // of the entry file, relative to the cache's directory
        QTest::newRow("ordinary") << QStringLiteral("de_db-1.x") << QStringLiteral("28765432_52520000x13405000_ICE 1")
                                  << QStringLiteral("de_db-1.x/vehicle/28765432_52520000x13405000_ICE 1.json");
        QTest::newRow("non-ASCII") << QStringLiteral("ch_sbb") << QStringLiteral("1_Zürich Hbf")
                                   << QStringLiteral("ch_sbb/vehicle/1_Zürich Hbf.json");
        QTest::newRow("line name with slash")
            << QStringLiteral("be") << QStringLiteral("1_2x3_S1/S2") << QStringLiteral("be/vehicle/1_2x3_S1%2FS2.json");
        // The dots can stay here: once the slashes are encoded, the whole key is a single file
        // name and no longer climbs anywhere.
        QTest::newRow("key climbing up") << QStringLiteral("be") << QStringLiteral("../../../../escape")
                                         << QStringLiteral("be/vehicle/..%2F..%2F..%2F..%2Fescape.json");
        // Unlike in the row above, the dots are the entire name and have to be encoded. For a
        // backend this matters most, as its name is used for a directory.
        QTest::newRow("key ..") << QStringLiteral("be") << QStringLiteral("..")
                                << QStringLiteral("be/vehicle/%2E%2E.json");
        QTest::newRow("backend ..") << QStringLiteral("..") << QStringLiteral("k")
                                    << QStringLiteral("%2E%2E/vehicle/k.json");
        QTest::newRow("backend .") << QStringLiteral(".") << QStringLiteral("k")
                                   << QStringLiteral("%2E/vehicle/k.json");
        QTest::newRow("backend climbing up") << QStringLiteral("../../outside") << QStringLiteral("k")
                                             << QStringLiteral("..%2F..%2Foutside/vehicle/k.json");
        QTest::newRow("absolute backend")
            << QStringLiteral("/tmp/x") << QStringLiteral("k") << QStringLiteral("%2Ftmp%2Fx/vehicle/k.json");
        QTest::newRow("backslash") << QStringLiteral("a\\..\\b") << QStringLiteral("k\\")
                                   << QStringLiteral("a%5C..%5Cb/vehicle/k%5C.json");
        // The lengths are given explicitly, because a NUL would otherwise end the string. "k",
        // NUL, "/", "..", "/" and "x" make 7 characters.
        QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3) << QString::fromUtf16(u"k\0/../x", 7)
                             << QStringLiteral("a%00b/vehicle/k%00%2F..%2Fx.json");
        // Control characters beyond ASCII are encoded by their UTF-8 bytes, so U+0085 becomes
        // "%C2%85".
        QTest::newRow("control characters") << QStringLiteral("a\nb\t\x7f") << QString(QChar(0x85))
                                            << QStringLiteral("a%0Ab%09%7F/vehicle/%C2%85.json");
        // The percent sign is encoded as well, which keeps a literal "%2F" in a key apart from an
        // encoded slash.
        QTest::newRow("percent") << QStringLiteral("100%") << QStringLiteral("a%2Fb")
                                 << QStringLiteral("100%25/vehicle/a%252Fb.json");
    }
    // Writes under awkward names and checks that the files lie at the expected place and nowhere
    // else, and that every way of reading them back still finds them.
    void unsafeNames()
    {
        QFETCH(QString, backendId);
        QFETCH(QString, key);
        QFETCH(QString, path);
        const Stopover stopover = stopoverNamed(QStringLiteral("Marker"));
        Cache::addVehicleLayoutCacheEntry(backendId, key, stopover, attributions({QStringLiteral("A")}), 60s);
        Cache::addNegativeJourneyCacheEntry(backendId, key, 60s);

        QVERIFY2(QFileInfo(m_base + path).isFile(), qPrintable(path));
        // Cutting off five characters removes ".json", leaving the stem that both files share.
        QVERIFY(QFileInfo(m_base + path.chopped(5) + QLatin1String(".attribution")).isFile());
        // nothing was written anywhere else
        const QStringList files = allFiles(m_root);
        // Two files for the vehicle layout, data and attribution, and one for the negative journey
        // entry. The search starts above the cache directory, so a file that escaped would raise
        // the count.
        QCOMPARE(files.size(), 3);
        for (const auto &file : files) {
            QVERIFY2(file.startsWith(m_base), qPrintable(file));
        }

        const auto found = Cache::lookupVehicleLayout(backendId, key);
        QCOMPARE(found.type, CacheHitType::PositiveHit);
        QCOMPARE(found.data.size(), std::size_t(1));
        QCOMPARE(found.data[0].stopPoint().name(), QStringLiteral("Marker"));
        QCOMPARE(found.attributions.size(), std::size_t(1));
        QCOMPARE(Cache::lookupJourney(backendId, key).type, CacheHitType::NegativeHit);
        std::vector<Attribution> all;
        Cache::allCachedAttributions(all);
        // The scan of the directories must also find entries whose names were escaped.
        QCOMPARE(all.size(), std::size_t(1));

        Cache::expire();
        // None of the entries has expired, so a sweep leaves all three files in place.
        QCOMPARE(allFiles(m_root).size(), 3);
    }

    // The escaping never maps two names onto one file.
    void distinctNamesStayApart()
    {
        // Chosen so that one name looks like the escaped form of another: "a/b" is stored as
        // "a%2Fb", which is itself in the list and has to become "a%252Fb", and so on. The same
        // goes for ".." and "%2E%2E".
        const QStringList names {QStringLiteral("a/b"), QStringLiteral("a%2Fb"),  QStringLiteral("a%252Fb"),
                                 QStringLiteral(".."),  QStringLiteral("%2E%2E"), QStringLiteral("..%2E")};
        for (const auto &id : names) {
            for (const auto &key : names) {
                // All 36 combinations are written before any is read. Two names sharing a file
                // would overwrite each other, and the marker read back below would be the wrong
                // one.
                Cache::addVehicleLayoutCacheEntry(id, key, stopoverNamed(id + QLatin1Char('|') + key), {}, 60s);
            }
        }
        for (const auto &id : names) {
            for (const auto &key : names) {
                const auto found = Cache::lookupVehicleLayout(id, key);
                QCOMPARE(found.data.size(), std::size_t(1));
                QCOMPARE(found.data[0].stopPoint().name(), id + QLatin1Char('|') + key);
            }
        }
    }

    // An empty backend id or key cannot name an entry. Writes with one are dropped, and lookups
    // miss.
    void emptyNames_data()
    {
        QTest::addColumn<QString>("backendId");
        QTest::addColumn<QString>("key");
        QTest::newRow("no backend") << QString() << QStringLiteral("k");
        QTest::newRow("no key") << QStringLiteral("be") << QString();
        QTest::newRow("neither") << QString() << QString();
    }
    void emptyNames()
    {
        QFETCH(QString, backendId);
        QFETCH(QString, key);
        Cache::addLocationCacheEntry(backendId, key, Location::fromJson(sampleData(Kind::Location)),
                                     attributions({QStringLiteral("A")}), 60s);
        // The entry is refused because of its names, whatever its content, so a default stopover
        // will do.
        Cache::addVehicleLayoutCacheEntry(backendId, key, Stopover(), {}, 60s);
        for (const Kind kind : {Kind::Location, Kind::Departure, Kind::Journey, Kind::Vehicle}) {
            addNegative(kind, backendId, key, 60s);
        }
        // Searches from the cache root, so that a file placed one level too high because of the
        // missing name would be found as well.
        QVERIFY(allFiles(m_root).isEmpty());
        for (const Kind kind : {Kind::Location, Kind::Departure, Kind::Journey, Kind::Vehicle}) {
            QCOMPARE(lookup(kind, backendId, key).type, CacheHitType::Miss);
        }
    }
};

VELMORA_TEST_MAIN(CacheTest)

#include "tst_cache.moc"
