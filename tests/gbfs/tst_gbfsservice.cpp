/*
 * Checks the GBFS service record and the repository that loads and stores such records. Tests put
 * services on disk with GBFSServiceRepository::store() or writeFile(), then call reload() and
 * compare the repository's list with the JSON list embedded as a resource. Two pieces of state
 * outlive a single test: the directory returned by servicesDir(), emptied by init(), and the
 * repository's own list, reset by reload(). Files therefore have to be written before reload() is
 * called.
 */
#include "testmain.h"

#include <gbfsservice.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QStandardPaths>
#include <QTest>

using namespace Velmora;

namespace {

// The trailing slash matters, as callers append bare file names. The path has to be the one the
// repository uses, because the tests both read files it stored and place files for it to load.
QString servicesDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QLatin1String("/org.zanthe.velmora/gbfs/services/");
}

// Yields an empty array when the resource cannot be opened, so callers check the size before they
// index into the result.
QJsonArray embeddedList()
{
    QFile file(QStringLiteral(":/org.zanthe.velmora/gbfs/gbfs-feeds.json"));
    if (!file.open(QFile::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).array();
}

// Bypasses store(), so a test can place content that store() would not produce, such as broken
// JSON or another file extension.
void writeFile(const QString &name, const QByteArray &content)
{
    // init() has removed the directory, and QFile does not create missing parent directories when
    // it opens a file.
    QDir().mkpath(servicesDir());
    QFile file(servicesDir() + name);
    QVERIFY(file.open(QFile::WriteOnly));
    file.write(content);
}

// services() hands out a reference to the repository's own list, so clear() drops what an earlier
// test loaded and load() fills it again. The returned reference shows that same list and changes
// with the next reload().
std::vector<GBFSService> &reload()
{
    auto &services = GBFSServiceRepository::services();
    services.clear();
    GBFSServiceRepository::load();
    return services;
}

// Takes the id as given and never calls generateSystemId(), so a test can also pass an empty id or
// one with slashes.
GBFSService makeService(const QString &id, const QString &url, const QRectF &box)
{
    GBFSService service;
    service.systemId = id;
    service.discoveryUrl = QUrl(url);
    service.boudingBox = box;
    return service;
}

} // namespace

class GbfsServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row, so files stored by one are gone for the
    // next. A directory that does not exist yet is no error here.
    void init() { QDir(servicesDir()).removeRecursively(); }

    void testGenerateSystemId()
    {
        GBFSService service;
        service.systemId = QStringLiteral("kept");
        // No discovery URL is set at this point, and the existing id is left alone.
        service.generateSystemId();
        QCOMPARE(service.systemId, QStringLiteral("kept"));

        // With a URL present the same call replaces "kept" by an id derived from the URL.
        service.discoveryUrl = QUrl(QStringLiteral("https://gbfs.example.test/city/gbfs.json"));
        service.generateSystemId();
        // 28 characters ending in one "=" are Base64 for 20 bytes: 18 bytes give 24 characters,
        // the last two give three more plus the padding. The pattern below asks for "-" and "_"
        // instead of "+" and "/", which matters because the id becomes a file name and store()
        // rejects slashes.
        QCOMPARE(service.systemId.size(), 28);
        QVERIFY(service.systemId.endsWith(QLatin1Char('=')));
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{27}=$")).match(service.systemId).hasMatch());
        // The same URL gives the same id, another URL another one.
        const auto first = service.systemId;
        service.generateSystemId();
        QCOMPARE(service.systemId, first);
        service.discoveryUrl = QUrl(QStringLiteral("https://gbfs.example.test/town/gbfs.json"));
        service.generateSystemId();
        QVERIFY(service.systemId != first);
    }

    void testJson()
    {
        const auto service =
            makeService(QStringLiteral("nextbike_xy"), QStringLiteral("https://gbfs.example.test/gbfs.json"),
                        QRectF(QPointF(13.1, 52.3), QPointF(13.7, 52.7)));
        const auto json = GBFSService::toJson(service);
        QCOMPARE(json.value(QLatin1String("systemId")).toString(), QStringLiteral("nextbike_xy"));
        QCOMPARE(json.value(QLatin1String("discoveryUrl")).toString(),
                 QStringLiteral("https://gbfs.example.test/gbfs.json"));
        const auto box = json.value(QLatin1String("boudingBox")).toObject();
        // The box is written as two corners, not as origin and size: x2 is 13.7, where a width
        // would be 0.6. QCOMPARE compares doubles with a tolerance, which absorbs rounding in the
        // corner arithmetic.
        QCOMPARE(box.value(QLatin1String("x1")).toDouble(), 13.1);
        QCOMPARE(box.value(QLatin1String("y1")).toDouble(), 52.3);
        QCOMPARE(box.value(QLatin1String("x2")).toDouble(), 13.7);
        QCOMPARE(box.value(QLatin1String("y2")).toDouble(), 52.7);

        const auto back = GBFSService::fromJson(json);
        QCOMPARE(back.systemId, service.systemId);
        QCOMPARE(back.discoveryUrl, service.discoveryUrl);
        QCOMPARE(back.boudingBox, service.boudingBox);

        // Empty values are left out, the box is always there.
        const auto empty = GBFSService::toJson(GBFSService());
        QCOMPARE(empty.keys(), QStringList({QStringLiteral("boudingBox")}));
        QCOMPARE(GBFSService::fromJson({}).boudingBox, QRectF());
    }

    void testProperties()
    {
        const auto &mo = GBFSService::staticMetaObject;
        QCOMPARE(mo.propertyCount(), 3);
        // These names are also the keys testJson() looks up, boudingBox included, so renaming a
        // property affects JSON that is already stored or embedded.
        QCOMPARE(mo.property(0).name(), "discoveryUrl");
        QCOMPARE(mo.property(1).name(), "systemId");
        QCOMPARE(mo.property(2).name(), "boudingBox");
    }

    void testEmbeddedList()
    {
        const auto embedded = embeddedList();
        // Without a lower bound an empty resource would pass: zero would equal zero below and the
        // loop would check nothing.
        QVERIFY(embedded.size() > 500);
        const auto &services = reload();
        QCOMPARE(services.size(), std::size_t(embedded.size()));
        QString previous;
        for (std::size_t i = 0; i < services.size(); ++i) {
            const auto &service = services[i];
            QCOMPARE(service.systemId, embedded.at(i).toObject().value(QLatin1String("systemId")).toString());
            // The strict comparison rejects duplicates as well as wrong order. As previous starts
            // out empty, an empty first id fails too.
            QVERIFY(previous < service.systemId);
            previous = service.systemId;
            QCOMPARE(service.discoveryUrl.scheme(), QStringLiteral("https"));
            const auto box = service.boudingBox;
            QVERIFY(box.width() > 0 && box.height() > 0);
            // x is the longitude and y the latitude, both in degrees.
            QVERIFY(box.left() >= -180 && box.right() <= 180 && box.top() >= -90 && box.bottom() <= 90);
            for (const double v : {box.left(), box.right(), box.top(), box.bottom()}) {
                // Allows at most two decimals: 13.12 gives 1312 and passes, 13.123 gives 1312.3
                // and is 0.3 off. The small tolerance covers binary rounding.
                QVERIFY2(std::abs(v * 100 - std::round(v * 100)) < 1e-6, qPrintable(service.systemId));
            }
        }
    }

    void testStoredServicesWin()
    {
        const auto embedded = embeddedList();
        // Entries 0 to 2 are used below.
        QVERIFY(embedded.size() > 2);
        const auto replacedId = embedded.at(1).toObject().value(QLatin1String("systemId")).toString();

        GBFSServiceRepository::store(
            makeService(replacedId, QStringLiteral("https://gbfs.example.test/v3/gbfs.json"), QRectF(1, 2, 3, 4)));
        GBFSServiceRepository::store(makeService(
            QStringLiteral("zz_new"), QStringLiteral("https://gbfs.example.test/new.json"), QRectF(5, 6, 1, 1)));
        GBFSServiceRepository::store(makeService(
            QStringLiteral("aa_new"), QStringLiteral("https://gbfs.example.test/aa.json"), QRectF(5, 6, 1, 1)));
        // Not a service file, and one without id.
        writeFile(QStringLiteral("other.txt"), "{\"systemId\": \"txt_file\"}");
        // The first of these parses but has no systemId, the second does not parse. Neither may
        // add to the count below.
        writeFile(QStringLiteral("noid.json"), "{\"discoveryUrl\": \"https://gbfs.example.test/x.json\"}");
        writeFile(QStringLiteral("broken.json"), "{");

        const auto &services = reload();
        // Three services were stored, but one shares its id with an embedded entry and takes its
        // place, so the total grows by two only.
        QCOMPARE(services.size(), std::size_t(embedded.size() + 2));
        // The stored ones first, sorted by id; the replaced one keeps the stored URL and box.
        QStringList stored {replacedId, QStringLiteral("aa_new"), QStringLiteral("zz_new")};
        // Where replacedId falls among the three depends on the embedded list, so the expected
        // order is computed.
        std::sort(stored.begin(), stored.end());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(services[i].systemId, stored.at(i));
        }
        const auto replaced = services[stored.indexOf(replacedId)];
        QCOMPARE(replaced.discoveryUrl, QUrl(QStringLiteral("https://gbfs.example.test/v3/gbfs.json")));
        QCOMPARE(replaced.boudingBox, QRectF(1, 2, 3, 4));
        // The embedded entries follow from index 3. Entry 1 was replaced and is skipped, so entry
        // 2 comes right after entry 0.
        QCOMPARE(services[3].systemId, embedded.at(0).toObject().value(QLatin1String("systemId")).toString());
        QCOMPARE(services[4].systemId, embedded.at(2).toObject().value(QLatin1String("systemId")).toString());
        // other.txt holds valid JSON with an id, so only its file name can keep it out.
        for (const auto &service : services) {
            QVERIFY(service.systemId != QLatin1String("txt_file"));
        }
    }

    // The id becomes the file name, so a separator in it would lead to another directory.
    void testStoreRejectsUnsafeIds_data()
    {
        QTest::addColumn<QString>("systemId");
        QTest::newRow("empty") << QString();
        QTest::newRow("two dots") << QStringLiteral("../../evil");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
    }
    void testStoreRejectsUnsafeIds()
    {
        QFETCH(QString, systemId);
        // Has to be set before store() runs. The test also fails when no matching warning arrives,
        // so the message itself is checked.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^invalid service id:")));
        GBFSServiceRepository::store(makeService(systemId, QStringLiteral("https://gbfs.example.test/gbfs.json"), {}));
        QVERIFY(QDir(servicesDir()).entryList(QDir::Files).isEmpty());
        // The listing above only sees the services directory. This path points two levels above
        // it, where the "two dots" id would lead.
        QVERIFY(!QFile::exists(servicesDir() + QLatin1String("../../evil.json")));
    }

    void testStoreWritesCompactJson()
    {
        const auto service = makeService(QStringLiteral("city"), QStringLiteral("https://gbfs.example.test/gbfs.json"),
                                         QRectF(QPointF(1.5, 2.5), QPointF(3.5, 4.5)));
        GBFSServiceRepository::store(service);
        // The file is named after the id, with ".json" appended.
        QFile file(servicesDir() + QLatin1String("city.json"));
        QVERIFY(file.open(QFile::ReadOnly));
        const auto content = file.readAll();
        // Compared byte by byte, which works because QJsonObject writes its keys in a fixed order.
        QCOMPARE(content, QJsonDocument(GBFSService::toJson(service)).toJson(QJsonDocument::Compact));
    }
};

VELMORA_TEST_MAIN(GbfsServiceTest)

#include "tst_gbfsservice.moc"
