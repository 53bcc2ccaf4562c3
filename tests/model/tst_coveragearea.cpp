/*
 * Checks how a CoverageArea decides whether a place is covered, using region codes and polygons.
 * The tests build areas from JSON objects, and some also set the regions through the property, so
 * that both ways must agree. Where polygons are available a coordinate decides; otherwise the
 * country is matched against the regions. Polygons come inline or from a geometry file read on the
 * first lookup with a coordinate, so the order of calls matters there: before that lookup the
 * bounding box is null.
 */
#include "testmain.h"

#include <coveragearea.h>
#include <location.h>

#include <QJsonDocument>
#include <QMetaEnum>
#include <QRegularExpression>

#include <cmath>

using namespace Velmora;

namespace {

// Malformed text ends the run through qFatal, because an empty object would let rows that expect
// an empty area pass on a typo.
QJsonObject object(const QByteArray &json)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        qFatal("invalid test JSON: %s", json.constData());
    }
    return doc.object();
}

// Passed as both latitude and longitude for a location without a position. NaN is unequal even to
// itself, so comparing with it cannot detect it.
constexpr float noCoordinate = NAN;

// Takes latitude first, while the GeoJSON positions in this file are written longitude first.
// Latitude 0.2 with longitude 1.8 is therefore the point [1.8, 0.2] in the polygon data.
Location makeLocation(float latitude, float longitude, const QString &country)
{
    Location loc;
    loc.setCoordinate(latitude, longitude);
    loc.setCountry(country);
    return loc;
}

// Regions either read from a coverage object (sorted there) or set through the property in the given order.
CoverageArea areaWithRegions(const QStringList &regions, bool viaSetter)
{
    if (viaSetter) {
        CoverageArea area;
        area.setRegions(regions);
        return area;
    }
    QJsonObject obj;
    obj.insert(QLatin1String("region"), QJsonValue::fromVariant(regions));
    return CoverageArea::fromJson(obj);
}

// Two squares side by side with a gap between them; the first has a hole, the second is a pentagram
// whose inner pentagon is inside only under the winding rule.
const QByteArray inlineArea = R"({
    "region": ["DE"],
    "area": {"type": "MultiPolygon", "coordinates": [
        [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]], [[0.5, 0.5], [1.5, 0.5], [1.5, 1.5], [0.5, 1.5], [0.5, 0.5]]],
        [[[10, 1], [10.588, -0.809], [9.049, 0.309], [10.951, 0.309], [9.412, -0.809], [10, 1]]]
    ]}
})";

} // namespace

class CoverageAreaTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testDefault()
    {
        CoverageArea area;
        QCOMPARE(area.type(), CoverageArea::Any);
        QVERIFY(area.isEmpty());
        QVERIFY(!area.isGlobal());
        QVERIFY(area.boundingBox().isNull());
        QCOMPARE(QMetaEnum::fromType<CoverageArea::Type>().valueToKey(CoverageArea::Realtime), "Realtime");
    }

    // Qt Test runs this before testFromJson, which is then called once per row. Values in a row
    // must follow the order and types of these columns, and QFETCH finds a column by its name.
    void testFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("regions");
        QTest::addColumn<QStringList>("uicCompanyCodes");
        QTest::addColumn<bool>("isEmpty");
        QTest::addColumn<QRectF>("boundingBox");

        // The regions are reordered, but the company codes come back as 0085, 0080, just as given.
        // CH sorts ahead of CH-ZH because a string precedes longer strings that begin with it.
        QTest::newRow("regions sorted")
            << QByteArray(R"({"region": ["DE", "CH-ZH", "AT", "CH", "BE"], "uicCompanyCodes": ["0085", "0080"]})")
            << QStringList {u"AT"_qs, u"BE"_qs, u"CH"_qs, u"CH-ZH"_qs, u"DE"_qs} << QStringList {u"0085"_qs, u"0080"_qs}
            << false << QRectF();
        // Upper case sorts before lower case: plain code-unit order.
        QTest::newRow("code-unit order") << QByteArray(R"({"region": ["de", "DE", "UN"]})")
                                         << QStringList {u"DE"_qs, u"UN"_qs, u"de"_qs} << QStringList() << false
                                         << QRectF();
        QTest::newRow("nothing") << QByteArray("{}") << QStringList() << QStringList() << true << QRectF();
        QTest::newRow("region not an array") << QByteArray(R"({"region": "DE", "uicCompanyCodes": 80})")
                                             << QStringList() << QStringList() << true << QRectF();
        // The key is singular.
        QTest::newRow("plural key") << QByteArray(R"({"regions": ["DE"]})") << QStringList() << QStringList() << true
                                    << QRectF();
        // The rectangle is x, y, width, height with longitude as x: longitudes 5 to 15 and
        // latitudes 45 to 50 give 5, 45, 10, 5. A polygon without regions is enough to make the
        // area non-empty.
        QTest::newRow("inline polygon")
            << QByteArray(R"({"area": {"type": "Polygon", "coordinates": [[[5, 45], [15, 45], [15, 50], [5, 45]]]}})")
            << QStringList() << QStringList() << false << QRectF(5, 45, 10, 5);
        // One box spans both polygons: 0 and 2 come from the square, 10.951 and -0.809 from the
        // pentagram.
        QTest::newRow("inline multi polygon") << inlineArea << QStringList {u"DE"_qs} << QStringList() << false
                                              << QRectF(QPointF(0, -0.809), QPointF(10.951, 2));
        // With a geometry file the inline area is not read; the file is loaded on first use only.
        QTest::newRow("area file wins")
            << QByteArray(
                   R"({"areaFile": "test-area.geojson", "area": {"type": "Polygon", "coordinates": [[[5, 45], [15, 45], [15, 50], [5, 45]]]}})")
            << QStringList() << QStringList() << true << QRectF();
        QTest::newRow("unknown geometry") << QByteArray(R"({"area": {"type": "Point", "coordinates": [5, 45]}})")
                                          << QStringList() << QStringList() << true << QRectF();
    }

    void testFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, regions);
        QFETCH(QStringList, uicCompanyCodes);
        QFETCH(bool, isEmpty);
        QFETCH(QRectF, boundingBox);

        const auto area = CoverageArea::fromJson(object(json));
        QCOMPARE(area.type(), CoverageArea::Any);
        QCOMPARE(area.regions(), regions);
        QCOMPARE(area.uicCompanyCodes(), uicCompanyCodes);
        QCOMPARE(area.isEmpty(), isEmpty);
        QCOMPARE(area.boundingBox(), boundingBox);
    }

    void testVdvOrganizationIds()
    {
        const auto area = CoverageArea::fromJson(object(R"({"region": ["DE"], "vdvOrganizationIds": ["36", "1"]})"));
        QCOMPARE(area.vdvOrganizationIds(), (QStringList {u"36"_qs, u"1"_qs}));
    }

    // An area is global in two ways: its region list is exactly UN, or the box around its polygons
    // spans longitudes -180 to 180 and latitudes -90 to 90.
    void testIsGlobal_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("global");

        QTest::newRow("UN") << QByteArray(R"({"region": ["UN"]})") << true;
        QTest::newRow("UN and more") << QByteArray(R"({"region": ["UN", "DE"]})") << false;
        QTest::newRow("un") << QByteArray(R"({"region": ["un"]})") << false;
        QTest::newRow("country") << QByteArray(R"({"region": ["DE"]})") << false;
        QTest::newRow("empty") << QByteArray("{}") << false;
        QTest::newRow("world box")
            << QByteArray(
                   R"({"area": {"type": "Polygon", "coordinates": [[[-180, -90], [180, -90], [180, 90], [-180, 90], [-180, -90]]]}})")
            << true;
        // Neither half reaches both edges, since they meet at longitude 0; the result holds only
        // for the box around both, which runs from -180 to 180.
        QTest::newRow("world in two halves") << QByteArray(R"({"area": {"type": "MultiPolygon", "coordinates": [
                   [[[-180, -90], [0, -90], [0, 90], [-180, 90], [-180, -90]]],
                   [[[0, -90], [180, -90], [180, 90], [0, 90], [0, -90]]]]}})")
                                             << true;
        // Within the relative tolerance of 1e-12.
        QTest::newRow("world box, rounding")
            << QByteArray(
                   R"({"area": {"type": "Polygon", "coordinates": [[[-180.00000000000003, -90], [180, -90], [180, 90.00000000000001], [-180, 90], [-180, -90]]]}})")
            << true;
        QTest::newRow("near world")
            << QByteArray(
                   R"({"area": {"type": "Polygon", "coordinates": [[[-179.9, -90], [180, -90], [180, 90], [-179.9, 90], [-179.9, -90]]]}})")
            << false;
        QTest::newRow("northern hemisphere")
            << QByteArray(
                   R"({"area": {"type": "Polygon", "coordinates": [[[-180, 0], [180, 0], [180, 90], [-180, 90], [-180, 0]]]}})")
            << false;
        // Not loaded yet, so nothing is known about it.
        QTest::newRow("area file") << QByteArray(R"({"areaFile": "test-area.geojson"})") << false;
    }

    void testIsGlobal()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, global);
        QCOMPARE(CoverageArea::fromJson(object(json)).isGlobal(), global);
    }

    // Nationwide coverage needs the country's own code in the list, matched whole and with its
    // case. DE-BY does not make DE covered nationwide, and an empty country matches nothing.
    void testHasNationWideCoverage_data()
    {
        QTest::addColumn<QStringList>("regions");
        QTest::addColumn<bool>("viaSetter");
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("expected");

        // Runs the same rows for both ways of filling the regions; the suffix in the row name
        // tells which one failed.
        for (bool viaSetter : {false, true}) {
            const char *how = viaSetter ? "set" : "json";
            QTest::addRow("subdivision only, %s", how) << QStringList {u"DE-BY"_qs} << viaSetter << u"DE"_qs << false;
            QTest::addRow("country, %s", how) << QStringList {u"AT"_qs, u"DE"_qs} << viaSetter << u"DE"_qs << true;
            QTest::addRow("other country, %s", how)
                << QStringList {u"AT"_qs, u"DE"_qs} << viaSetter << u"CH"_qs << false;
            QTest::addRow("case, %s", how) << QStringList {u"AT"_qs, u"DE"_qs} << viaSetter << u"de"_qs << false;
            QTest::addRow("empty country, %s", how) << QStringList {u"AT"_qs} << viaSetter << QString() << false;
            // The answer is false here, while coversLocation answers true for the same empty list:
            // missing data proves no nationwide coverage, but it excludes no place either.
            QTest::addRow("no regions, %s", how) << QStringList() << viaSetter << u"DE"_qs << false;
            // The list is out of order: a bisection over it as given would miss both ends.
            QTest::addRow("unsorted first, %s", how)
                << QStringList {u"FR"_qs, u"DE-BY"_qs, u"DE"_qs, u"CH"_qs, u"AT"_qs} << viaSetter << u"AT"_qs << true;
            QTest::addRow("unsorted last, %s", how)
                << QStringList {u"FR"_qs, u"DE-BY"_qs, u"DE"_qs, u"CH"_qs, u"AT"_qs} << viaSetter << u"FR"_qs << true;
        }
    }

    void testHasNationWideCoverage()
    {
        QFETCH(QStringList, regions);
        QFETCH(bool, viaSetter);
        QFETCH(QString, country);
        QFETCH(bool, expected);

        const auto area = areaWithRegions(regions, viaSetter);
        QCOMPARE(area.hasNationWideCoverage(country), expected);
        // The list read back must be sorted whichever way it was filled: FR, DE-BY, DE, CH, AT
        // becomes AT, CH, DE, DE-BY, FR. A lookup by bisection depends on that order.
        auto sorted = regions;
        sorted.sort();
        QCOMPARE(area.regions(), sorted);
    }

    // Covering a location is looser than nationwide coverage: with DE-BY in the list a location in
    // DE is covered, since it may lie in that part, and a country that cannot be judged counts as
    // covered.
    void testCoversLocationByRegion_data()
    {
        QTest::addColumn<QStringList>("regions");
        QTest::addColumn<bool>("viaSetter");
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("expected");

        for (bool viaSetter : {false, true}) {
            const char *how = viaSetter ? "set" : "json";
            QTest::addRow("subdivision, %s", how)
                << QStringList {u"AT"_qs, u"DE-BY"_qs} << viaSetter << u"DE"_qs << true;
            QTest::addRow("no match, %s", how) << QStringList {u"AT"_qs, u"CH"_qs} << viaSetter << u"DE"_qs << false;
            QTest::addRow("first entry, %s", how) << QStringList {u"AT"_qs, u"CH"_qs} << viaSetter << u"AT"_qs << true;
            QTest::addRow("after last, %s", how) << QStringList {u"AT"_qs, u"CH"_qs} << viaSetter << u"FR"_qs << false;
            QTest::addRow("case, %s", how) << QStringList {u"AT"_qs, u"DE"_qs} << viaSetter << u"de"_qs << false;
            // Countries not given as two letters cannot be judged, so they are not excluded.
            QTest::addRow("empty country, %s", how)
                << QStringList {u"AT"_qs, u"CH"_qs} << viaSetter << QString() << true;
            QTest::addRow("three letters, %s", how)
                << QStringList {u"AT"_qs, u"CH"_qs} << viaSetter << u"DEU"_qs << true;
            QTest::addRow("no regions, %s", how) << QStringList() << viaSetter << u"DE"_qs << true;
            QTest::addRow("world, %s", how) << QStringList {u"UN"_qs} << viaSetter << u"DE"_qs << true;
            QTest::addRow("unsorted, %s", how)
                << QStringList {u"FR"_qs, u"DE-BY"_qs, u"CH"_qs, u"AT"_qs} << viaSetter << u"AT"_qs << true;
            QTest::addRow("unsorted subdivision, %s", how)
                << QStringList {u"PL"_qs, u"FR"_qs, u"DE-BY"_qs, u"CH"_qs, u"AT"_qs} << viaSetter << u"DE"_qs << true;
        }
    }

    void testCoversLocationByRegion()
    {
        QFETCH(QStringList, regions);
        QFETCH(bool, viaSetter);
        QFETCH(QString, country);
        QFETCH(bool, expected);

        const auto area = areaWithRegions(regions, viaSetter);
        QCOMPARE(area.coversLocation(makeLocation(noCoordinate, noCoordinate, country)), expected);
        // Without polygons a coordinate changes nothing.
        QCOMPARE(area.coversLocation(makeLocation(48.1f, 11.5f, country)), expected);
    }

    void testCoversLocationInline_data()
    {
        QTest::addColumn<float>("latitude");
        QTest::addColumn<float>("longitude");
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("expected");

        QTest::newRow("inside") << 0.2f << 1.8f << u"DE"_qs << true;
        // The polygon outranks the region list: the point is inside the square, so it is covered
        // although the country is AT and the list holds only DE.
        QTest::newRow("inside, other country") << 0.2f << 1.8f << u"AT"_qs << true;
        // The inner ring runs the same way round as the outer one, so the winding rule counts the
        // point [1, 1] as enclosed twice and it stays inside.
        QTest::newRow("in the hole") << 1.0f << 1.0f << u"DE"_qs << true;
        // Inside the bounding box, but in the gap between the polygons: the region does not help.
        QTest::newRow("gap") << 1.0f << 5.0f << u"DE"_qs << false;
        QTest::newRow("outside bounding box") << 40.0f << 50.0f << u"DE"_qs << false;
        // The star's outline goes round its centre twice. The winding rule sees 2 and calls it
        // inside, while an odd-even rule would see an even count and leave the centre out.
        QTest::newRow("pentagram centre") << 0.0f << 10.0f << u"AT"_qs << true;
        QTest::newRow("pentagram point") << 0.8f << 10.0f << u"AT"_qs << true;
        // The point [10.5, 0.8] is within the bounding box but in the notch beside the top tip,
        // which at that height is about 0.13 wide around longitude 10.
        QTest::newRow("between pentagram points") << 0.8f << 10.5f << u"DE"_qs << false;
        // Without a coordinate only the regions count.
        QTest::newRow("no coordinate") << noCoordinate << noCoordinate << u"DE"_qs << true;
        QTest::newRow("no coordinate, other country") << noCoordinate << noCoordinate << u"AT"_qs << false;
        QTest::newRow("no coordinate, no country") << noCoordinate << noCoordinate << QString() << true;
    }

    void testCoversLocationInline()
    {
        QFETCH(float, latitude);
        QFETCH(float, longitude);
        QFETCH(QString, country);
        QFETCH(bool, expected);

        const auto area = CoverageArea::fromJson(object(inlineArea));
        QCOMPARE(area.coversLocation(makeLocation(latitude, longitude, country)), expected);
    }

    // The box of test-area.geojson runs from longitude 10 to 21 and latitude 40 to 52. The gap row
    // at 45, 15 lies within it, so testing the box alone would wrongly accept that point.
    void testCoversLocationAreaFile_data()
    {
        QTest::addColumn<float>("latitude");
        QTest::addColumn<float>("longitude");
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("expected");

        QTest::newRow("inside") << 50.1f << 11.9f << u"DE"_qs << true;
        QTest::newRow("second polygon") << 40.5f << 20.5f << u"GR"_qs << true;
        QTest::newRow("in the hole") << 51.0f << 11.0f << u"DE"_qs << true;
        QTest::newRow("gap") << 45.0f << 15.0f << u"DE"_qs << false;
        QTest::newRow("outside bounding box") << 30.0f << 30.0f << u"DE"_qs << false;
        QTest::newRow("no coordinate") << noCoordinate << noCoordinate << u"DE"_qs << true;
        QTest::newRow("no coordinate, other country") << noCoordinate << noCoordinate << u"AT"_qs << false;
    }

    void testCoversLocationAreaFile()
    {
        QFETCH(float, latitude);
        QFETCH(float, longitude);
        QFETCH(QString, country);
        QFETCH(bool, expected);

        const auto area = CoverageArea::fromJson(object(R"({"region": ["DE"], "areaFile": "test-area.geojson"})"));
        // Neither parsing the JSON nor asking for the box reads the file. The lookup on the next
        // line does, so these two checks cannot be swapped.
        QVERIFY(area.boundingBox().isNull());
        QCOMPARE(area.coversLocation(makeLocation(latitude, longitude, country)), expected);
    }

    // Copies share the loaded polygons: a lookup through copy changes what area reports for
    // isEmpty and boundingBox, although both objects are const.
    void testAreaFileLoadedOnceForAllCopies()
    {
        const auto area = CoverageArea::fromJson(object(R"({"areaFile": "test-area.geojson"})"));
        const auto copy = area;
        QVERIFY(area.isEmpty());
        QVERIFY(area.boundingBox().isNull());

        // A location without coordinate needs no polygons.
        QVERIFY(copy.coversLocation(makeLocation(noCoordinate, noCoordinate, u"DE"_qs)));
        QVERIFY(area.boundingBox().isNull());

        QVERIFY(copy.coversLocation(makeLocation(51.0f, 11.0f, QString())));
        QCOMPARE(area.boundingBox(), QRectF(QPointF(10, 40), QPointF(21, 52)));
        QVERIFY(!area.isEmpty());
        QVERIFY(!area.coversLocation(makeLocation(45.0f, 15.0f, QString())));
    }

    void testBrokenAreaFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("message");

        QTest::newRow("missing") << u"does-not-exist.geojson"_qs << u"reading coverage area file failed:"_qs;
        QTest::newRow("malformed") << u"test-area-malformed.geojson"_qs << u"parsing coverage area file failed:"_qs;
    }

    void testBrokenAreaFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, message);

        QJsonObject obj {{u"region"_qs, QJsonArray {u"AT"_qs, u"DE-BY"_qs}}, {u"areaFile"_qs, fileName}};
        const auto area = CoverageArea::fromJson(obj);

        // The message must open with the expected text and name the file somewhere after it. Both
        // parts are escaped because a dot in a file name would otherwise match any character.
        const QRegularExpression warning(u"^"_qs + QRegularExpression::escape(message) + u".*"_qs +
                                         QRegularExpression::escape(fileName));
        // Has to come before the lookup that loads the file. If the warning never arrives, the
        // test fails.
        QTest::ignoreMessage(QtWarningMsg, warning);
        // No polygons: the regions decide.
        QVERIFY(area.coversLocation(makeLocation(48.1f, 11.5f, u"DE"_qs)));

        // Reported once; later lookups do not read the file again.
        QTest::failOnWarning(warning);
        QVERIFY(!area.coversLocation(makeLocation(48.1f, 11.5f, u"CH"_qs)));
        QVERIFY(area.coversLocation(makeLocation(48.1f, 11.5f, u"AT"_qs)));
        QVERIFY(area.boundingBox().isNull());
    }

    // Setters must leave earlier copies alone: copy keeps its type and its DE region. PL, CZ comes
    // back as CZ, PL, since the setter sorts.
    void testSetters()
    {
        auto area = CoverageArea::fromJson(object(R"({"region": ["DE"]})"));
        const auto copy = area;
        area.setType(CoverageArea::Realtime);
        area.setRegions({u"PL"_qs, u"CZ"_qs});
        QCOMPARE(area.type(), CoverageArea::Realtime);
        QCOMPARE(area.regions(), (QStringList {u"CZ"_qs, u"PL"_qs}));
        QCOMPARE(copy.type(), CoverageArea::Any);
        QCOMPARE(copy.regions(), QStringList {u"DE"_qs});
    }
};

// The .moc include has to follow the class: it holds the meta-object code that moc generates for a
// Q_OBJECT class defined in a .cpp file.
VELMORA_TEST_MAIN(CoverageAreaTest)

#include "tst_coveragearea.moc"
