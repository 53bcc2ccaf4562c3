/*
 * Tests the on-disk cache for GBFS feeds together with the helpers that read feed names, JSON
 * values and vehicle types. The cache tests share one path: store() writes a document below
 * feedRoot() in a directory per system, the modification time of that file serves as its expiry,
 * and hasCurrentFeed(), load() and expire() are then checked against it. Tests that need an
 * expired feed move this time instead of waiting. init() empties the feed root before each test
 * function and data row, so that no case sees files of another.
 */
#include "testmain.h"

#include <gbfs.h>
#include <gbfsfeedcache.h>
#include <gbfsservice.h>
#include <gbfsvehicletypes.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

using namespace Velmora;

// QTest can put a type into a data column and fetch it again only if it is a known metatype, and
// the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Velmora::GBFS::FileType)
Q_DECLARE_METATYPE(Velmora::GBFSVehicleType::FormFactor)
Q_DECLARE_METATYPE(Velmora::GBFSVehicleType::PropulsionType)

namespace {

// Builds a small feed with an empty station list under "data" and the ttl beside it. Passing
// Undefined leaves the key out, which is a different case from a ttl of 0 or one of the wrong
// type.
QJsonDocument withTtl(const QJsonValue &ttl)
{
    QJsonObject obj {{QStringLiteral("data"), QJsonObject {{QStringLiteral("stations"), QJsonArray()}}}};
    if (!ttl.isUndefined()) {
        obj.insert(QStringLiteral("ttl"), ttl);
    }
    return QJsonDocument(obj);
}

// Moves the expiry of a cached file, which the cache keeps in the modification time. A QVERIFY
// that fails in here returns from this helper alone: the test is marked as failed, but its
// function runs on.
void setModificationTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    // Append keeps the content, whereas WriteOnly by itself would truncate the file, and storing
    // the same bytes again could then no longer be tested. The file has to be open for
    // setFileTime() to work.
    QVERIFY(file.open(QFile::WriteOnly | QFile::Append));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Lists directories as well as files, as paths relative to dir, with a directory ahead of its
// content. A root that holds mixed/gbfs.json gives "mixed" and "mixed/gbfs.json", so an empty
// directory left behind shows up too. A directory that does not exist gives an empty list.
QStringList filesBelow(const QString &dir)
{
    QStringList files;
    const auto entries = QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const auto &entry : entries) {
        files.push_back(entry.fileName());
        if (entry.isDir()) {
            for (const auto &sub : filesBelow(entry.absoluteFilePath())) {
                files.push_back(entry.fileName() + QLatin1Char('/') + sub);
            }
        }
    }
    return files;
}

// Sets the fields directly, without fromJson(), so that the mapping to rental vehicles is tested
// apart from the parsing.
GBFSVehicleType vehicleType(const char *id, GBFSVehicleType::FormFactor formFactor,
                            GBFSVehicleType::PropulsionType propulsion, const char *name = "")
{
    GBFSVehicleType type;
    type.id = QLatin1String(id);
    type.name = QLatin1String(name);
    type.formFactor = formFactor;
    type.propulsionType = propulsion;
    return type;
}

using FormFactor = GBFSVehicleType::FormFactor;
using Propulsion = GBFSVehicleType::PropulsionType;

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// test of the same name, which then runs once for each row.
class GbfsFeedCacheTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Without this, a feed stored by an earlier row would still be current, as even the shortest
    // lifetime expected below is 300 seconds.
    void init() { QDir(GBFSFeedCache::feedRoot()).removeRecursively(); }

    void testFileTypeForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<GBFS::FileType>("type");
        QTest::newRow("exact") << QStringLiteral("station_status") << GBFS::StationStatus;
        QTest::newRow("with suffix") << QStringLiteral("free_bike_status.json") << GBFS::FreeBikeStatus;
        // Both station_information and station_status begin with "station"; the one that comes
        // first in the table wins.
        QTest::newRow("prefix in table order") << QStringLiteral("station.json") << GBFS::StationInformation;
        // Nothing is left once the suffix is gone, and an empty prefix fits the first entry, which
        // is discovery.
        QTest::newRow("only the suffix") << QStringLiteral(".json") << GBFS::Discovery;
        QTest::newRow("alias vehicles_types") << QStringLiteral("vehicles_types") << GBFS::VehicleTypes;
        QTest::newRow("alias with blank") << QStringLiteral("system regions") << GBFS::SystemRegions;
        QTest::newRow("3.0 vehicle_status") << QStringLiteral("vehicle_status") << GBFS::FreeBikeStatus;
        QTest::newRow("3.0 manifest") << QStringLiteral("manifest") << GBFS::UnknownFileType;
        // The same stem as in "station.json" above, but without the suffix a mere prefix is not
        // accepted.
        QTest::newRow("prefix needs the suffix") << QStringLiteral("station") << GBFS::UnknownFileType;
        QTest::newRow("case-sensitive") << QStringLiteral("GBFS") << GBFS::UnknownFileType;
        QTest::newRow("empty") << QString() << GBFS::UnknownFileType;
    }
    void testFileTypeForName()
    {
        QFETCH(QString, name);
        QFETCH(GBFS::FileType, type);
        QCOMPARE(GBFS::fileTypeForName(name), type);
    }

    void testFileNames()
    {
        QCOMPARE(GBFS::fileName(GBFS::Discovery), QLatin1String("gbfs"));
        QCOMPARE(GBFS::fileName(GBFS::FreeBikeStatus), QLatin1String("free_bike_status"));
        QCOMPARE(GBFS::fileName(GBFS::SystemAlerts), QLatin1String("system_alerts"));
        QVERIFY(GBFS::fileName(GBFS::UnknownFileType).isEmpty());
        // Relies on Discovery being the first enumerator and UnknownFileType the last. Each value
        // in between needs a name that leads back to it, so a type with no name, or with the name
        // of another type, fails here.
        for (int i = GBFS::Discovery; i < GBFS::UnknownFileType; ++i) {
            const auto type = static_cast<GBFS::FileType>(i);
            QCOMPARE(GBFS::fileTypeForName(GBFS::fileName(type)), type);
        }
    }

    // Each value is read twice, as a coordinate and as an id, because the two readers disagree:
    // 52.5 is a fine coordinate but gives the id "0", while 1234 gives "1234".
    void testReaders_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("coordinate");
        QTest::addColumn<QString>("id");
        QTest::newRow("number") << QJsonValue(52.5) << 52.5 << QStringLiteral("0"); // not a whole number
        QTest::newRow("whole number") << QJsonValue(1234) << 1234.0 << QStringLiteral("1234");
        QTest::newRow("numeric string") << QJsonValue(QStringLiteral("13.25")) << 13.25 << QStringLiteral("13.25");
        // A string is a coordinate only if the whole of it is a number, so this one is not cut
        // down to 13.25. As an id the text is kept unchanged.
        QTest::newRow("text") << QJsonValue(QStringLiteral("13.25a")) << qQNaN() << QStringLiteral("13.25a");
        // This row and the ones after it have neither a coordinate nor an id. The results are NaN
        // and an empty string, so that a missing position cannot be taken for 0 degrees.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qQNaN() << QString();
        QTest::newRow("bool") << QJsonValue(true) << qQNaN() << QString();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qQNaN() << QString();
        QTest::newRow("array") << QJsonValue(QJsonArray {1, 2}) << qQNaN() << QString();
    }
    void testReaders()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, coordinate);
        QFETCH(QString, id);
        const double read = GBFS::readCoordinate(value);
        // NaN does not compare equal to itself, so the rows that expect it need a check of their
        // own.
        if (std::isnan(coordinate)) {
            QVERIFY(std::isnan(read));
        } else {
            QCOMPARE(read, coordinate);
        }
        QCOMPARE(GBFS::readId(value), id);
    }

    void testDataObject()
    {
        const QJsonDocument wrapped(QJsonObject {{QStringLiteral("data"), QJsonObject {{QStringLiteral("a"), 1}}}});
        QCOMPARE(GBFS::dataValue(wrapped, QLatin1String("a")).toInt(), 1);
        // Without a "data" object the top level is the data.
        const QJsonDocument flat(QJsonObject {{QStringLiteral("data"), 5}, {QStringLiteral("a"), 2}});
        // Here "data" is the number 5 and not an object, so "a" is looked up beside it and gives
        // 2.
        QCOMPARE(GBFS::dataValue(flat, QLatin1String("a")).toInt(), 2);
        // readText() accepts a plain string as well as a list of objects with text and language;
        // from the list it takes the text.
        const QJsonArray localised {QJsonObject {{QStringLiteral("text"), QStringLiteral("Bysykkel")},
                                                 {QStringLiteral("language"), QStringLiteral("nb")}}};
        QCOMPARE(GBFS::readText(localised), QStringLiteral("Bysykkel"));
        QCOMPARE(GBFS::readText(QStringLiteral("plain")), QStringLiteral("plain"));
    }

    // The lifetime is the larger of the ttl and a minimum that depends on the feed: 300 seconds
    // for station and vehicle status, 432000 seconds (five days) for the other types in this
    // table. Station status with 3600 keeps its 3600, while discovery with 60 is raised to 432000.
    void testExpiry_data()
    {
        QTest::addColumn<GBFS::FileType>("type");
        QTest::addColumn<QJsonValue>("ttl");
        QTest::addColumn<qint64>("lifetime");
        QTest::newRow("status without ttl") << GBFS::StationStatus << QJsonValue(0) << qint64(300);
        QTest::newRow("status, an hour") << GBFS::StationStatus << QJsonValue(3600) << qint64(3600);
        QTest::newRow("vehicles, negative ttl") << GBFS::FreeBikeStatus << QJsonValue(-100) << qint64(300);
        QTest::newRow("discovery, a minute") << GBFS::Discovery << QJsonValue(60) << qint64(432000);
        QTest::newRow("station information, ten days")
            << GBFS::StationInformation << QJsonValue(864000) << qint64(864000);
        QTest::newRow("ttl missing") << GBFS::VehicleTypes << QJsonValue(QJsonValue::Undefined) << qint64(432000);
        // A number in quotes does not count as a ttl, so the minimum of 300 applies and not 3600.
        QTest::newRow("ttl not a number") << GBFS::StationStatus << QJsonValue(QStringLiteral("3600")) << qint64(300);
    }
    void testExpiry()
    {
        QFETCH(GBFS::FileType, type);
        QFETCH(QJsonValue, ttl);
        QFETCH(qint64, lifetime);

        const GBFSFeedCache cache(QStringLiteral("sys"));
        // The clock is read on both sides of store(), as a second may pass in between. With 1000
        // before, 1001 after and a lifetime of 300, an expiry from 1299 to 1301 is accepted; the
        // extra second at the lower end allows for file times that are rounded down.
        const auto before = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
        cache.store(type, withTtl(ttl));
        const auto after = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();

        const QString path = cache.feedFilePath(type);
        QCOMPARE(path,
                 GBFSFeedCache::feedRoot() + QLatin1String("sys/") + GBFS::fileName(type) + QLatin1String(".json"));
        const auto expiry = QFileInfo(path).lastModified().toSecsSinceEpoch();
        QVERIFY(expiry >= before + lifetime - 1);
        QVERIFY(expiry <= after + lifetime);
        QVERIFY(cache.hasCurrentFeed(type));
        // The document comes back unchanged, even with a ttl that is negative, absent or a string.
        // The raised lifetime lives in the file time alone and is not written into the content.
        QCOMPARE(cache.load(type), withTtl(ttl));
    }

    // A file that already holds the bytes is left as it is; any other content replaces it whole.
    void testStoreOverExisting_data()
    {
        QTest::addColumn<QJsonDocument>("first");
        QTest::addColumn<QJsonDocument>("second");
        QTest::newRow("same") << withTtl(60) << withTtl(60);
        // If the file were overwritten without being cut to size, the tail of the longer first
        // document would remain.
        QTest::newRow("shorter") << withTtl(QStringLiteral("a long text in place of a time to live")) << withTtl(1);
        QTest::newRow("longer") << withTtl(1) << withTtl(QStringLiteral("a long text in place of a time to live"));
        // Both documents have the same size, so comparing sizes alone would not notice the change.
        QTest::newRow("same length") << withTtl(10) << withTtl(20);
    }
    void testStoreOverExisting()
    {
        QFETCH(QJsonDocument, first);
        QFETCH(QJsonDocument, second);

        const GBFSFeedCache cache(QStringLiteral("sys"));
        cache.store(GBFS::StationInformation, first);
        const QString path = cache.feedFilePath(GBFS::StationInformation);
        // Expired, so that storing again must renew the expiry even where the bytes stay.
        setModificationTime(path, QDateTime::currentDateTimeUtc().addSecs(-10));
        QVERIFY(!cache.hasCurrentFeed(GBFS::StationInformation));

        cache.store(GBFS::StationInformation, second);
        QVERIFY(cache.hasCurrentFeed(GBFS::StationInformation));
        QFile file(path);
        QVERIFY(file.open(QFile::ReadOnly));
        QCOMPARE(file.readAll(), second.toJson(QJsonDocument::Compact));
        QCOMPARE(cache.load(GBFS::StationInformation), second);
    }

    // hasCurrentFeed() and expire() have to draw the line at the same place: a file that the first
    // still counts as current must survive the second, or a sweep would delete feeds that are in
    // use.
    void testCurrentUpToTheExpirySecond()
    {
        const GBFSFeedCache cache(QStringLiteral("sys"));
        cache.store(GBFS::StationStatus, withTtl(0));
        const QString path = cache.feedFilePath(GBFS::StationStatus);

        // A whole second ahead, so that the second does not pass while the test runs.
        setModificationTime(path, QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 1, Qt::UTC));
        QVERIFY(cache.hasCurrentFeed(GBFS::StationStatus));
        GBFSFeedCache::expire();
        QVERIFY(QFile::exists(path));

        // Two seconds back is past the expiry even if times are cut to whole seconds.
        setModificationTime(path, QDateTime::currentDateTimeUtc().addSecs(-2));
        QVERIFY(!cache.hasCurrentFeed(GBFS::StationStatus));
        GBFSFeedCache::expire();
        QVERIFY(!QFile::exists(path));
    }

    void testSweep()
    {
        // Both feeds of this system will be made to expire, so its directory has to go with them.
        // The second system loses its status feed but keeps discovery, which lasts five days even
        // with a ttl of 0.
        const GBFSFeedCache expired(QStringLiteral("expired"));
        expired.store(GBFS::StationStatus, withTtl(0));
        expired.store(GBFS::FreeBikeStatus, withTtl(0));
        const GBFSFeedCache mixed(QStringLiteral("mixed"));
        mixed.store(GBFS::StationStatus, withTtl(0));
        mixed.store(GBFS::Discovery, withTtl(0));
        const auto past = QDateTime::currentDateTimeUtc().addSecs(-10);
        setModificationTime(expired.feedFilePath(GBFS::StationStatus), past);
        setModificationTime(expired.feedFilePath(GBFS::FreeBikeStatus), past);
        setModificationTime(mixed.feedFilePath(GBFS::StationStatus), past);

        GBFSFeedCache::expire();
        // The exact list also shows that the emptied directory is gone and that one static call
        // covers more than one system.
        QCOMPARE(filesBelow(GBFSFeedCache::feedRoot()),
                 QStringList({QStringLiteral("mixed"), QStringLiteral("mixed/gbfs.json")}));
    }

    // None of these ids can serve as a single plain directory name. "a..b" is turned down as well,
    // although it does not lead to a parent directory: two dots inside an id are enough.
    void testUnsafeSystemIds_data()
    {
        QTest::addColumn<QString>("systemId");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("dots inside") << QStringLiteral("a..b");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("leading slash") << QStringLiteral("/tmp");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
    }
    void testUnsafeSystemIds()
    {
        QFETCH(QString, systemId);
        // An invalid cache can still be called. It has an empty file path, store() writes nothing,
        // and the two readers report no current feed and a null document.
        const GBFSFeedCache cache(systemId);
        QVERIFY(!cache.isValid());
        QVERIFY(cache.feedFilePath(GBFS::StationStatus).isEmpty());
        cache.store(GBFS::StationStatus, withTtl(0));
        QVERIFY(!cache.hasCurrentFeed(GBFS::StationStatus));
        QVERIFY(cache.load(GBFS::StationStatus).isNull());
        // Nothing was written, neither in the feed root nor beside it.
        QVERIFY(filesBelow(GBFSFeedCache::feedRoot()).isEmpty());
        QVERIFY(filesBelow(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QLatin1String("/org.zanthe.velmora/gbfs"))
                    .filter(QLatin1String(".json"))
                    .isEmpty());
    }

    void testMissingFile()
    {
        const GBFSFeedCache cache(QStringLiteral("none"));
        QVERIFY(!cache.hasCurrentFeed(GBFS::SystemInformation));
        // The warning that names the file has to be announced before load() is called, and the
        // test fails if it does not come. hasCurrentFeed() above has no message announced for the
        // same missing file.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("system_information\\.json")));
        QVERIFY(cache.load(GBFS::SystemInformation).isNull());
    }

    void testVehicleTypeFromJson_data()
    {
        QTest::addColumn<QString>("formFactor");
        QTest::addColumn<QString>("propulsion");
        QTest::addColumn<FormFactor>("expectedFormFactor");
        QTest::addColumn<Propulsion>("expectedPropulsion");
        QTest::addColumn<QString>("message");
        QTest::newRow("bicycle") << "bicycle"
                                 << "human" << FormFactor::Bicycle << Propulsion::Human << QString();
        // Values are matched without regard to case, and scooter_standing is one of the names that
        // lead to Scooter.
        QTest::newRow("capitals") << "SCOOTER_STANDING"
                                  << "Electric" << FormFactor::Scooter << Propulsion::Electric << QString();
        QTest::newRow("cargo, assisted") << "cargo_bicycle"
                                         << "electric_assist" << FormFactor::CargoBicycle << Propulsion::ElectricAssist
                                         << QString();
        // A plug-in hybrid is filed under combustion, not under electric.
        QTest::newRow("hybrid car") << "car"
                                    << "plug_in_hybrid" << FormFactor::Car << Propulsion::Combustion << QString();
        // An unlisted value spoils its own field alone: the form factor becomes Unknown while the
        // propulsion is still read. The quotes inside the message are those QDebug puts around a
        // QString.
        QTest::newRow("unlisted form factor")
            << "hoverboard"
            << "electric" << FormFactor::Unknown << Propulsion::Electric << "unknown value: \"hoverboard\"";
        QTest::newRow("unlisted propulsion")
            << "moped"
            << "steam" << FormFactor::Moped << Propulsion::Unknown << "unknown value: \"steam\"";
    }
    void testVehicleTypeFromJson()
    {
        QFETCH(QString, formFactor);
        QFETCH(QString, propulsion);
        QFETCH(FormFactor, expectedFormFactor);
        QFETCH(Propulsion, expectedPropulsion);
        QFETCH(QString, message);
        // An announced message that is not logged fails the test, so rows without an expected
        // message announce none.
        if (!message.isEmpty()) {
            QTest::ignoreMessage(QtDebugMsg, message.toUtf8().constData());
        }
        const auto type = GBFSVehicleType::fromJson({{QStringLiteral("vehicle_type_id"), QStringLiteral("t1")},
                                                     {QStringLiteral("name"), QStringLiteral("Type one")},
                                                     {QStringLiteral("form_factor"), formFactor},
                                                     {QStringLiteral("propulsion_type"), propulsion}});
        QCOMPARE(type.id, QStringLiteral("t1"));
        QCOMPARE(type.name, QStringLiteral("Type one"));
        QCOMPARE(type.formFactor, expectedFormFactor);
        QCOMPARE(type.propulsionType, expectedPropulsion);
    }

    void testLegacyVehicleTypes()
    {
        const GBFSVehicleTypeTable none;
        // With an empty table, find() reads the id as a legacy type name: "ebike" becomes a
        // bicycle with electric assist and from that a pedelec. The id of the result stays empty,
        // as it stands for no entry of a feed.
        auto type = GBFSVehicleTypeTable::find(none, QStringLiteral("ebike"));
        QCOMPARE(type.formFactor, FormFactor::Bicycle);
        QCOMPARE(type.propulsionType, Propulsion::ElectricAssist);
        QVERIFY(type.id.isEmpty());
        QCOMPARE(GBFS::rentalVehicleType(type), RentalVehicle::Pedelec);

        // Capitals matter for legacy names, unlike for the form factors read from JSON.
        QTest::ignoreMessage(QtDebugMsg, "unknown fallback vehicle type: \"Bike\"");
        type = GBFSVehicleTypeTable::find(none, QStringLiteral("Bike"));
        QCOMPARE(type.formFactor, FormFactor::Unknown);
        QCOMPARE(type.propulsionType, Propulsion::Unknown);

        type = GBFSVehicleTypeTable::find(none, QString());
        QCOMPARE(type.formFactor, FormFactor::Unknown);
    }

    void testLoadedVehicleTypes()
    {
        GBFSService service;
        service.systemId = QStringLiteral("typed");
        const QJsonArray types {
            QJsonObject {{QStringLiteral("vehicle_type_id"), QStringLiteral("z")},
                         {QStringLiteral("form_factor"), QStringLiteral("scooter")},
                         {QStringLiteral("propulsion_type"), QStringLiteral("electric")}},
            QJsonObject {{QStringLiteral("vehicle_type_id"), QStringLiteral("a")},
                         {QStringLiteral("name"), QStringLiteral("City bike")},
                         {QStringLiteral("form_factor"), QStringLiteral("bicycle")},
                         {QStringLiteral("propulsion_type"), QStringLiteral("human")}},
            QJsonObject {{QStringLiteral("name"), QStringLiteral("without id")},
                         {QStringLiteral("form_factor"), QStringLiteral("car")},
                         {QStringLiteral("propulsion_type"), QStringLiteral("electric")}},
        };
        // load() takes the types from the cache and finds them by the system id, so storing the
        // feed first is all the preparation it needs.
        GBFSFeedCache(service.systemId)
            .store(GBFS::VehicleTypes,
                   QJsonDocument(
                       QJsonObject {{QStringLiteral("data"), QJsonObject {{QStringLiteral("vehicle_types"), types}}}}));

        const auto table = GBFSVehicleTypeTable::load(service);
        // The entry without an id is dropped, which leaves two of the three. They are ordered by
        // id, so "a" leads although "z" came first in the feed.
        QCOMPARE(table.types.size(), 2u);
        QCOMPARE(table.types.front().id, QStringLiteral("a"));
        QCOMPARE(GBFSVehicleTypeTable::find(table, QStringLiteral("a")).name, QStringLiteral("City bike"));
        QCOMPARE(GBFS::rentalVehicleType(GBFSVehicleTypeTable::find(table, QStringLiteral("z"))),
                 RentalVehicle::ElectricKickScooter);
        // Legacy names count only for systems without any types.
        QCOMPARE(GBFSVehicleTypeTable::find(table, QStringLiteral("bike")).formFactor, FormFactor::Unknown);
        // "b" sorts between "a" and "z". A search in the ordered table that ends at the next
        // higher entry must not return "z" for it.
        QCOMPARE(GBFSVehicleTypeTable::find(table, QStringLiteral("b")).formFactor, FormFactor::Unknown);
    }

    void testRentalVehicleType_data()
    {
        QTest::addColumn<FormFactor>("formFactor");
        QTest::addColumn<Propulsion>("propulsion");
        QTest::addColumn<RentalVehicle::VehicleType>("type");
        QTest::newRow("unknown") << FormFactor::Unknown << Propulsion::Unknown << RentalVehicle::Unknown;
        QTest::newRow("bicycle") << FormFactor::Bicycle << Propulsion::Human << RentalVehicle::Bicycle;
        QTest::newRow("pedelec") << FormFactor::Bicycle << Propulsion::ElectricAssist << RentalVehicle::Pedelec;
        QTest::newRow("kick scooter") << FormFactor::Scooter << Propulsion::Electric
                                      << RentalVehicle::ElectricKickScooter;
        // A scooter gets its rental type even if the propulsion is unknown, whereas the car in the
        // last row does not.
        QTest::newRow("scooter, unknown propulsion")
            << FormFactor::Scooter << Propulsion::Unknown << RentalVehicle::ElectricKickScooter;
        QTest::newRow("moped") << FormFactor::Moped << Propulsion::Electric << RentalVehicle::ElectricMoped;
        QTest::newRow("car") << FormFactor::Car << Propulsion::Combustion << RentalVehicle::Car;
        QTest::newRow("combustion moped") << FormFactor::Moped << Propulsion::Combustion << RentalVehicle::Unknown;
        QTest::newRow("cargo bicycle") << FormFactor::CargoBicycle << Propulsion::Human << RentalVehicle::Unknown;
        QTest::newRow("car, unknown propulsion") << FormFactor::Car << Propulsion::Unknown << RentalVehicle::Unknown;
    }
    void testRentalVehicleType()
    {
        QFETCH(FormFactor, formFactor);
        QFETCH(Propulsion, propulsion);
        QFETCH(RentalVehicle::VehicleType, type);
        // Known form factors that end as Unknown, such as the combustion moped, are logged, and an
        // announced message has to arrive. For the row where both values are unknown none is
        // announced.
        if (type == RentalVehicle::Unknown && formFactor != FormFactor::Unknown) {
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^unhandled vehicle type:")));
        }
        QCOMPARE(GBFS::rentalVehicleType(vehicleType("x", formFactor, propulsion)), type);
    }
};

VELMORA_TEST_MAIN(GbfsFeedCacheTest)

#include "tst_gbfsfeedcache.moc"
