/*
 * Compares TimeZoneLookup::timeZoneForCoordinate with fixed places, with invalid and limiting
 * coordinates, and with a brute-force search. The lookup is expected to name the zone whose
 * principal location lies nearest, whatever the borders are. For the brute-force test, readZoneTab
 * loads the system's zone table with the help of parseIso6709, and distance() measures from a
 * point to each entry; without that table the test is skipped.
 */
#include "testmain.h"
#include "timezonelookup.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <vector>

using namespace Velmora;

namespace {
struct ZoneLocation
{
    double latitude;
    double longitude;
    QByteArray name;
};

// Turns one signed ISO 6709 part into degrees. After the sign come degreeDigits digits of degrees,
// two of minutes and, optionally, two of seconds: "-0000731" with three degree digits is -(0 +
// 7/60 + 31/3600), about -0.1253. The sign is taken from the text and applied last, since the
// integer 0 could not carry it.
double parseIso6709(const QByteArray &text, int degreeDigits)
{
    const double sign = text.startsWith('-') ? -1.0 : 1.0;
    const QByteArray digits = text.mid(1);
    double value = digits.left(degreeDigits).toInt() + digits.mid(degreeDigits, 2).toInt() / 60.0;
    if (digits.size() > degreeDigits + 2) {
        value += digits.mid(degreeDigits + 2, 2).toInt() / 3600.0;
    }
    return sign * value;
}

// The system's zone table, read independently of the library's build-time generator.
std::vector<ZoneLocation> readZoneTab(const QString &path)
{
    std::vector<ZoneLocation> zones;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An empty result stands for a file that cannot be opened; the caller skips its test then.
        return zones;
    }
    while (!file.atEnd()) {
        // Trimming removes the line break, which would otherwise stay in the name when that is the
        // last field.
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 3) {
            continue;
        }
        const QByteArray &coordinate = fields.at(1);
        // The later of the two signs begins the longitude. In "+513030-0000731" the last '+' is at
        // 0 and the last '-' at 7, so the latitude is the first seven characters. A sign that does
        // not occur gives -1 and loses.
        const qsizetype split = std::max(coordinate.lastIndexOf('+'), coordinate.lastIndexOf('-'));
        zones.push_back(
            {parseIso6709(coordinate.left(split), 2), parseIso6709(coordinate.mid(split), 3), fields.at(2)});
    }
    return zones;
}

double distance(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double factor = 0.017453292519943295;
    const double a = std::pow(std::sin((lat2 - lat1) * factor / 2), 2) +
        std::cos(lat1 * factor) * std::cos(lat2 * factor) * std::pow(std::sin((lon2 - lon1) * factor / 2), 2);
    return 2.0 * 6371000.0 * std::asin(std::sqrt(a));
}
} // namespace

class TimeZoneLookupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testKnownPlaces_data()
    {
        QTest::addColumn<float>("latitude");
        QTest::addColumn<float>("longitude");
        QTest::addColumn<QByteArray>("zone");

        // The literals need their f suffix, as the type of a row's values must match the float
        // columns.
        QTest::newRow("Berlin") << 52.52f << 13.40f << QByteArray("Europe/Berlin");
        QTest::newRow("Vienna") << 48.21f << 16.37f << QByteArray("Europe/Vienna");
        QTest::newRow("Paris") << 48.86f << 2.35f << QByteArray("Europe/Paris");
        QTest::newRow("London") << 51.51f << -0.13f << QByteArray("Europe/London");
        QTest::newRow("New York") << 40.71f << -74.01f << QByteArray("America/New_York");
        QTest::newRow("Tokyo") << 35.68f << 139.69f << QByteArray("Asia/Tokyo");
        QTest::newRow("Sydney") << -33.87f << 151.21f << QByteArray("Australia/Sydney");
        // Taveuni lies on the antimeridian; the nearest principal location (Suva) is west of it from both sides.
        QTest::newRow("Fiji west of 180") << -16.8f << 179.95f << QByteArray("Pacific/Fiji");
        QTest::newRow("Fiji east of 180") << -16.8f << -179.95f << QByteArray("Pacific/Fiji");
        QTest::newRow("Lau Islands") << -18.2f << -178.8f << QByteArray("Pacific/Fiji");
        QTest::newRow("Chukotka east of 180") << 65.5f << -179.5f << QByteArray("Asia/Anadyr");
        QTest::newRow("Tonga") << -21.1f << -175.2f << QByteArray("Pacific/Tongatapu");
    }

    void testKnownPlaces()
    {
        QFETCH(float, latitude);
        QFETCH(float, longitude);
        QFETCH(QByteArray, zone);
        QCOMPARE(TimeZoneLookup::timeZoneForCoordinate(latitude, longitude), zone);
    }

    void testInvalidInput_data()
    {
        QTest::addColumn<float>("latitude");
        QTest::addColumn<float>("longitude");

        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // NaN makes both "below the minimum" and "above the maximum" false, so a range check
        // written that way lets it through; hence its own rows.
        QTest::newRow("NaN latitude") << nan << 13.4f;
        QTest::newRow("NaN longitude") << 52.5f << nan;
        QTest::newRow("both NaN") << nan << nan;
        QTest::newRow("latitude 95") << 95.0f << 0.0f;
        QTest::newRow("latitude -90.5") << -90.5f << 0.0f;
        // Values just past the limit are to be refused, not wrapped round to -179.5.
        QTest::newRow("longitude 180.5") << 0.0f << 180.5f;
        QTest::newRow("longitude -181") << 0.0f << -181.0f;
        QTest::newRow("infinite latitude") << inf << 0.0f;
        QTest::newRow("infinite longitude") << 0.0f << -inf;
    }

    void testInvalidInput()
    {
        QFETCH(float, latitude);
        QFETCH(float, longitude);
        const QByteArray zone = TimeZoneLookup::timeZoneForCoordinate(latitude, longitude);
        QVERIFY2(zone.isEmpty(), zone.constData());
    }

    void testLimits()
    {
        // The poles and the antimeridian are valid coordinates and get an answer.
        QVERIFY(!TimeZoneLookup::timeZoneForCoordinate(90.0f, 0.0f).isEmpty());
        QVERIFY(!TimeZoneLookup::timeZoneForCoordinate(-90.0f, 0.0f).isEmpty());
        // At a pole every longitude is the same place.
        QCOMPARE(TimeZoneLookup::timeZoneForCoordinate(90.0f, 120.0f),
                 TimeZoneLookup::timeZoneForCoordinate(90.0f, -60.0f));
        QCOMPARE(TimeZoneLookup::timeZoneForCoordinate(0.0f, 180.0f),
                 TimeZoneLookup::timeZoneForCoordinate(0.0f, -180.0f));
        // Naming the zone rules out that the two answers above match by both being empty.
        QCOMPARE(TimeZoneLookup::timeZoneForCoordinate(0.0f, 180.0f), QByteArray("Pacific/Tarawa"));
    }

    // Compares the early-stopping search with an exhaustive one over the system's zone table, on a global grid
    // and at every principal location; every answer must also be a zone that QTimeZone knows.
    void testMatchesExhaustiveSearch()
    {
        const std::vector<ZoneLocation> zones = readZoneTab(QStringLiteral("/usr/share/zoneinfo/zone.tab"));
        if (zones.empty()) {
            QSKIP("/usr/share/zoneinfo/zone.tab not available");
        }
        // The pointers refer to elements of zones, which must not change from here on.
        QHash<QByteArray, const ZoneLocation *> byName;
        for (const auto &zone : zones) {
            byName.insert(zone.name, &zone);
        }

        std::vector<std::pair<float, float>> points;
        // Tenths of a degree are counted in integers; steps of 1.5 by 2.5 degrees give 121 * 145 =
        // 17545 points. The ends are exactly 90 and 180, whereas a float counter could drift past
        // them into refused input.
        for (int lat = -900; lat <= 900; lat += 15) {
            for (int lon = -1800; lon <= 1800; lon += 25) {
                points.emplace_back(lat / 10.0f, lon / 10.0f);
            }
        }
        // Each zone answers at its own principal location (zone.tab has no two at the same place), which also
        // checks the name pool's offsets and the seconds form of ISO 6709.
        for (const auto &zone : zones) {
            const auto lat = static_cast<float>(zone.latitude);
            const auto lon = static_cast<float>(zone.longitude);
            QCOMPARE(TimeZoneLookup::timeZoneForCoordinate(lat, lon), zone.name);
            points.emplace_back(lat, lon);
        }

        QSet<QByteArray> answers;
        for (const auto &[lat, lon] : points) {
            const QByteArray name = TimeZoneLookup::timeZoneForCoordinate(lat, lon);
            // An unknown or empty name fails the next check. As QVERIFY2 returns on failure, the
            // iterator can be dereferenced further down.
            const auto it = byName.constFind(name);
            QVERIFY2(it != byName.constEnd(),
                     qPrintable(QStringLiteral("%1, %2: %3").arg(lat).arg(lon).arg(QString::fromUtf8(name))));
            double nearest = std::numeric_limits<double>::max();
            for (const auto &zone : zones) {
                nearest = std::min(nearest, distance(lat, lon, zone.latitude, zone.longitude));
            }
            const double found = distance(lat, lon, it.value()->latitude, it.value()->longitude);
            // Allow for rounding only; ties may go either way.
            QVERIFY2(found <= nearest + 1.0,
                     qPrintable(QStringLiteral("%1, %2: %3 at %4 m, nearest at %5 m")
                                    .arg(lat)
                                    .arg(lon)
                                    .arg(QString::fromUtf8(name))
                                    .arg(found)
                                    .arg(nearest)));
            // Collected in a set, so that a QTimeZone is built once per zone and not once per
            // point.
            answers.insert(name);
        }
        for (const QByteArray &name : std::as_const(answers)) {
            QVERIFY2(QTimeZone(name).isValid(), name.constData());
        }
    }
};

VELMORA_TEST_MAIN(TimeZoneLookupTest)

#include "tst_timezonelookup.moc"
