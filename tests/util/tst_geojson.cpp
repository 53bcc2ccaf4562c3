/*
 * These data-driven Qt tests pin down how GeoJSON geometry objects become Qt points and polygons,
 * and how a line is written back. Qt Test runs each slot ending in _data first to fill a table,
 * then runs the slot of the same base name once per row. Each row goes from JSON text through
 * parseObject() into one GeoJson function, and the result is compared with the expected column.
 * The tests share no state, so rows can be added or reordered freely.
 */
#include "testmain.h"

#include <geojson.h>

#include <QJsonDocument>

using namespace Velmora;

// Broken JSON in a row is a mistake in the test itself, so it aborts the whole run instead of
// failing one row. Valid JSON whose top level is an array passes the check, but object() then
// returns an empty object.
static QJsonObject parseObject(const char *json)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError) {
        qFatal("invalid test JSON: %s", json);
    }
    return doc.object();
}

// Takes the points exactly as listed. A ring is not closed automatically, so expected rings have
// to repeat their first point when the JSON does.
static QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

// Because this Q_OBJECT class is declared in a .cpp file, the generated .moc has to be included at
// the end of the same file, after the class is complete.
class GeoJsonTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testReadPoint_data()
    {
        // Columns have to be added before the first row. QFETCH looks them up by name and exact
        // type, so renaming or retyping one means changing the test slot too.
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<QPointF>("expected");

        QTest::newRow("two elements") << QByteArray(R"({"type": "Point", "coordinates": [13.4, 52.5]})")
                                      << QPointF(13.4, 52.5);
        // The altitude is ignored, longitude and latitude still count.
        QTest::newRow("with altitude") << QByteArray(R"({"type": "Point", "coordinates": [13.4, 52.5, 34]})")
                                       << QPointF(13.4, 52.5);
        // A lone 13.4 is not kept as a partial point: the result is QPointF(), which is (0, 0).
        // Rejected input therefore looks the same as a real point at 0, 0.
        QTest::newRow("one element") << QByteArray(R"({"type": "Point", "coordinates": [13.4]})") << QPointF();
        QTest::newRow("no elements") << QByteArray(R"({"type": "Point", "coordinates": []})") << QPointF();
        QTest::newRow("no coordinates") << QByteArray(R"({"type": "Point"})") << QPointF();
        // Guards both the signs and the order: the first number, -73.98, is x and the second,
        // -40.5, is y.
        QTest::newRow("negative") << QByteArray(R"({"type": "Point", "coordinates": [-73.98, -40.5]})")
                                  << QPointF(-73.98, -40.5);
        // The type name has to match in case as well, so "point" is rejected although its
        // coordinates are fine.
        QTest::newRow("type case") << QByteArray(R"({"type": "point", "coordinates": [13.4, 52.5]})") << QPointF();
        QTest::newRow("line string") << QByteArray(R"({"type": "LineString", "coordinates": [[13.4, 52.5]]})")
                                     << QPointF();
        QTest::newRow("no type") << QByteArray(R"({"coordinates": [13.4, 52.5]})") << QPointF();
    }

    void testReadPoint()
    {
        QFETCH(QByteArray, geometry);
        QFETCH(QPointF, expected);
        QCOMPARE(GeoJson::readPoint(parseObject(geometry.constData())), expected);
    }

    void testReadLineString_data()
    {
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<QPolygonF>("expected");

        // Positions of two and three numbers can be mixed in one line. The 40 in the middle is
        // dropped without shifting the last point.
        QTest::newRow("line string")
            << QByteArray(R"({"type": "LineString", "coordinates": [[13.4, 52.5], [13.5, 52.6, 40], [13.6, 52.7]]})")
            << polygon({{13.4, 52.5}, {13.5, 52.6}, {13.6, 52.7}});
        // A broken position keeps its place, so the other points keep their indices.
        QTest::newRow("broken position")
            << QByteArray(R"({"type": "LineString", "coordinates": [[13.4, 52.5], [1], "x", [13.6, 52.7]]})")
            << polygon({{13.4, 52.5}, {0, 0}, {0, 0}, {13.6, 52.7}});
        // An empty line gives the same empty polygon as the wrong types below, so a caller can't
        // tell the two apart from the result.
        QTest::newRow("empty") << QByteArray(R"({"type": "LineString", "coordinates": []})") << QPolygonF();
        QTest::newRow("point") << QByteArray(R"({"type": "Point", "coordinates": [13.4, 52.5]})") << QPolygonF();
        QTest::newRow("type case") << QByteArray(R"({"type": "Linestring", "coordinates": [[13.4, 52.5]]})")
                                   << QPolygonF();
        QTest::newRow("empty object") << QByteArray("{}") << QPolygonF();
    }

    void testReadLineString()
    {
        QFETCH(QByteArray, geometry);
        QFETCH(QPolygonF, expected);
        QCOMPARE(GeoJson::readLineString(parseObject(geometry.constData())), expected);
    }

    void testReadOuterPolygons_data()
    {
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<QList<QPolygonF>>("expected");

        // Both rings are closed and share no point, so a swapped order or a mixed-up member shows
        // in the comparison.
        const auto square = polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
        const auto other = polygon({{10, 10}, {11, 10}, {11, 11}, {10, 10}});

        // Only the first ring of a polygon is returned. The second one, the hole from (1, 1) to
        // (2, 2), must not appear as an entry of its own.
        QTest::newRow("polygon with hole") << QByteArray(R"({"type": "Polygon", "coordinates": [
                   [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]],
                   [[1, 1], [2, 1], [2, 2], [1, 1]]]})")
                                           << QList<QPolygonF> {square};
        // A polygon without rings still yields one entry, an empty polygon. The list itself is
        // empty only for unsupported types, as in the rows further down.
        QTest::newRow("polygon without rings")
            << QByteArray(R"({"type": "Polygon", "coordinates": []})") << QList<QPolygonF> {QPolygonF()};
        QTest::newRow("multi polygon") << QByteArray(R"({"type": "MultiPolygon", "coordinates": [
                   [[[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]], [[1, 1], [2, 1], [2, 2], [1, 1]]],
                   [[[10, 10], [11, 10], [11, 11], [10, 10]]]]})")
                                       << QList<QPolygonF> {square, other};
        // The empty member keeps its slot, so result index 1 still belongs to the second member of
        // the JSON.
        QTest::newRow("multi polygon with empty member") << QByteArray(R"({"type": "MultiPolygon", "coordinates": [
                   [], [[[10, 10], [11, 10], [11, 11], [10, 10]]]]})")
                                                         << QList<QPolygonF> {QPolygonF(), other};
        QTest::newRow("line string") << QByteArray(R"({"type": "LineString", "coordinates": [[0, 0], [1, 1]]})")
                                     << QList<QPolygonF> {};
        QTest::newRow("point") << QByteArray(R"({"type": "Point", "coordinates": [0, 0]})") << QList<QPolygonF> {};
        // Collections are not searched: the polygon nested inside is valid, yet nothing is
        // returned for it.
        QTest::newRow("geometry collection") << QByteArray(R"({"type": "GeometryCollection", "geometries": [
                   {"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 4], [0, 0]]]}]})")
                                             << QList<QPolygonF> {};
        QTest::newRow("type case") << QByteArray(R"({"type": "polygon", "coordinates": [[[0, 0], [4, 0], [0, 0]]]})")
                                   << QList<QPolygonF> {};
    }

    void testReadOuterPolygons()
    {
        QFETCH(QByteArray, geometry);
        QFETCH(QList<QPolygonF>, expected);
        const auto rings = GeoJson::readOuterPolygons(parseObject(geometry.constData()));
        // Copied through iterators so that both sides of QCOMPARE are a QList, whatever container
        // the function returns.
        QCOMPARE(QList<QPolygonF>(rings.begin(), rings.end()), expected);
    }

    void testReadOuterPolygon_data()
    {
        // The exact vertex order of a union is awkward to predict, so rows describe the shape by
        // its bounding rectangle and by sample points inside and outside. A null rectangle means
        // that an empty result is expected.
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<QRectF>("boundingRect");
        QTest::addColumn<QList<QPointF>>("inside");
        QTest::addColumn<QList<QPointF>>("outside");

        // The point (1.5, 1.5) lies in the hole but counts as inside, which shows that the hole is
        // ignored.
        QTest::newRow("polygon ignores holes")
            << QByteArray(R"({"type": "Polygon", "coordinates": [
                   [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]],
                   [[1, 1], [2, 1], [2, 2], [1, 2], [1, 1]]]})")
            << QRectF(0, 0, 4, 4) << QList<QPointF> {{0.5, 0.5}, {1.5, 1.5}} << QList<QPointF> {{5, 5}};
        // The two squares overlap between 1 and 2. The points (2.5, 0.5) and (0.5, 2.5) are within
        // the 3 by 3 bounding rectangle but in neither square, so a result that merely fills that
        // rectangle fails.
        QTest::newRow("multi polygon union")
            << QByteArray(R"({"type": "MultiPolygon", "coordinates": [
                   [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]],
                   [[[1, 1], [3, 1], [3, 3], [1, 3], [1, 1]]]]})")
            << QRectF(0, 0, 3, 3) << QList<QPointF> {{0.5, 0.5}, {1.5, 1.5}, {2.5, 2.5}}
            << QList<QPointF> {{2.5, 0.5}, {0.5, 2.5}};
        // An empty first member must not swallow the rest. The rectangle is x, y, width, height,
        // so (1, 1, 2, 2) spans 1 to 3.
        QTest::newRow("multi polygon with empty first member")
            << QByteArray(R"({"type": "MultiPolygon", "coordinates": [
                   [], [[[1, 1], [3, 1], [3, 3], [1, 3], [1, 1]]]]})")
            << QRectF(1, 1, 2, 2) << QList<QPointF> {{2, 2}} << QList<QPointF> {{0.5, 0.5}};
        QTest::newRow("line string") << QByteArray(R"({"type": "LineString", "coordinates": [[0, 0], [1, 1]]})")
                                     << QRectF() << QList<QPointF> {} << QList<QPointF> {};
        // Found by fuzzing: the union of these rings crashed inside Qt.
        QTest::newRow("multi polygon member off the earth")
            << QByteArray(R"({"type":"MultiPolygon","coordinates":[[[[],[2,5]]],[[[],[2,1e308],[0,4]]]]})")
            << QRectF(0, 0, 2, 5) << QList<QPointF> {} << QList<QPointF> {{1, 4}};
        // A longitude of 200 drops the whole second member instead of clipping it. The point (0.5,
        // 0.5) is inside that triangle, so it would count as inside if the member were kept, and
        // the rectangle would start at 0.
        QTest::newRow("multi polygon member beyond 180 degrees")
            << QByteArray(R"({"type":"MultiPolygon","coordinates":[[[[1,1],[3,1],[3,3]]],[[[0,0],[200,0],[0,1]]]]})")
            << QRectF(1, 1, 2, 2) << QList<QPointF> {{2.5, 1.5}} << QList<QPointF> {{0.5, 0.5}};
    }

    void testReadOuterPolygon()
    {
        QFETCH(QByteArray, geometry);
        QFETCH(QRectF, boundingRect);
        QFETCH(QList<QPointF>, inside);
        QFETCH(QList<QPointF>, outside);

        const auto result = GeoJson::readOuterPolygon(parseObject(geometry.constData()));
        // A null rectangle has zero width and height, so one column states both the bounds and
        // whether the result is empty.
        QCOMPARE(result.isEmpty(), boundingRect.isNull());
        QCOMPARE(result.boundingRect(), boundingRect);
        // The failure text holds just the x value, so points within one list should differ in x to
        // be identifiable.
        for (const auto &p : inside) {
            QVERIFY2(result.containsPoint(p, Qt::WindingFill), qPrintable(QString::number(p.x())));
        }
        for (const auto &p : outside) {
            QVERIFY2(!result.containsPoint(p, Qt::WindingFill), qPrintable(QString::number(p.x())));
        }
    }

    void testWriteLineString_data()
    {
        QTest::addColumn<QPolygonF>("line");
        QTest::addColumn<QByteArray>("expected");

        // QJsonObject keeps its keys sorted, so "coordinates" comes before "type" in the expected
        // text.
        QTest::newRow("points") << polygon({{13.4, 52.5}, {-0.125, 51.5}})
                                << QByteArray(R"({"coordinates":[[13.4,52.5],[-0.125,51.5]],"type":"LineString"})");
        QTest::newRow("empty") << QPolygonF() << QByteArray(R"({"coordinates":[],"type":"LineString"})");
    }

    void testWriteLineString()
    {
        QFETCH(QPolygonF, line);
        QFETCH(QByteArray, expected);

        const auto obj = GeoJson::writeLineString(line);
        QCOMPARE(QJsonDocument(obj).toJson(QJsonDocument::Compact), expected);
        // Reading the written object back has to give the same line. This ties writer and reader
        // together, and it holds for the empty line too.
        QCOMPARE(GeoJson::readLineString(obj), line);
    }
};

VELMORA_TEST_MAIN(GeoJsonTest)

#include "tst_geojson.moc"
