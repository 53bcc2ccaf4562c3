/*
 * Checks the station file built into the program as a resource. The file is read and parsed once;
 * the tests then look at the raw bytes for formatting and at the parsed array for content, and
 * change neither. A regenerated file has to pass all of them, including the order of its first
 * entry and the presence of unusual entries.
 */
#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Matches by prefix, so "name:sr" and "alt_name:en" pass, while "old_name" does not.
bool isNameTag(const QString &key)
{
    return key == QLatin1String("name") || key.startsWith(QLatin1String("name:")) ||
        key.startsWith(QLatin1String("name_")) || key.startsWith(QLatin1String("alt_name")) ||
        key == QLatin1String("int_name");
}

// Digits, spaces and punctuation are ignored, but at least one letter is needed: "Гугаљ 2" passes,
// "Нови Sad" and an empty text do not.
bool isCyrillicOnly(const QString &text)
{
    bool cyrillic = false;
    for (const auto c : text) {
        if (c.isLetter()) {
            if (c.script() != QChar::Script_Cyrillic) {
                return false;
            }
            cyrillic = true;
        }
    }
    return cyrillic;
}

} // namespace

/** The embedded railway station file keeps the format its readers rely on. */
class StationFileTest : public QObject
{
    Q_OBJECT

    QByteArray data;
    QJsonArray stations;

private Q_SLOTS:
    // Runs once before the tests; if a check fails here, Qt Test skips them, so they can rely on a
    // non-empty array.
    void initTestCase()
    {
        QFile file(QStringLiteral(":/org.zanthe.velmora/networks/stations/me-rs.json"));
        QVERIFY(file.open(QFile::ReadOnly));
        data = file.readAll();
        QJsonParseError error;
        const auto document = QJsonDocument::fromJson(data, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(document.isArray());
        stations = document.array();
        QVERIFY(!stations.isEmpty());
    }

    void compact()
    {
        QVERIFY(!data.contains('\n'));
        // Looks for a space after the colon of a key, as indented JSON has it.
        QVERIFY(!data.contains("\": "));
    }

    void everyStationHasExchangedCoordinatesAndNameTags()
    {
        for (const auto &value : std::as_const(stations)) {
            QVERIFY(value.isObject());
            const auto station = value.toObject();
            // "longitude" holds the latitude, "latitude" the longitude.
            QVERIFY2(station.value(QLatin1String("longitude")).isDouble(), QJsonDocument(station).toJson().constData());
            QVERIFY(station.value(QLatin1String("latitude")).isDouble());
            const auto latitude = station.value(QLatin1String("longitude")).toDouble();
            const auto longitude = station.value(QLatin1String("latitude")).toDouble();
            // The two ranges do not overlap, so coordinates stored the usual way round fail: 20.46
            // as a latitude is below 42.
            QVERIFY2(latitude >= 42.0 && latitude <= 46.2, qPrintable(QString::number(latitude)));
            QVERIFY2(longitude >= 15.8 && longitude <= 22.8, qPrintable(QString::number(longitude)));
            for (auto it = station.begin(); it != station.end(); ++it) {
                if (it.key() == QLatin1String("longitude") || it.key() == QLatin1String("latitude")) {
                    continue;
                }
                // Any key besides the coordinates and name tags is an error, so a new kind of
                // field needs a change here.
                QVERIFY2(isNameTag(it.key()), qPrintable(it.key()));
                QVERIFY2(it.value().isString(), qPrintable(it.key()));
                QVERIFY(!it.value().toString().isEmpty());
            }
        }
    }

    void firstStationIsTheOldBelgradeStation()
    {
        // Position matters, not just presence: sorting the file differently breaks this.
        const auto first = stations.first().toObject();
        QCOMPARE(first.value(QLatin1String("longitude")).toDouble(), 44.8086095);
        QCOMPARE(first.value(QLatin1String("latitude")).toDouble(), 20.4556558);
    }

    void readerEdgeCasesArePresent()
    {
        bool nameless = false;
        bool cyrillicOnly = false;
        for (const auto &value : std::as_const(stations)) {
            const auto station = value.toObject();
            // Both coordinates are always there, so two keys mean no name at all.
            if (station.size() == 2) {
                nameless = true;
                // Without this, a nameless station would count as all Cyrillic, since the loop
                // below would find nothing to object to.
                continue;
            }
            bool allCyrillic = true;
            for (auto it = station.begin(); it != station.end(); ++it) {
                if (isNameTag(it.key()) && !isCyrillicOnly(it.value().toString())) {
                    allCyrillic = false;
                }
            }
            cyrillicOnly = cyrillicOnly || allCyrillic;
        }
        QVERIFY(nameless);
        QVERIFY(cyrillicOnly);
    }
};

VELMORA_TEST_MAIN(StationFileTest)

#include "tst_stationfile.moc"
