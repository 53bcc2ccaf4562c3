/*
 * Checks the value types PathSection and Path: their meta-object interface, copying, derived
 * values such as distance and direction, and their JSON form. Small builders turn polygons and
 * attributes into sections and paths, which the data functions put into tables for the test
 * functions. Derived values are mostly read twice, through the getter and through the property, so
 * that both routes must agree. The JSON tests write a value, compare the exact text, then read it
 * back and compare the fields; separate tables feed in malformed input and expect defaults instead
 * of a failure.
 */
#include "testmain.h"

#include <path.h>
#include <pathsection.h>

#include <QFile>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QUrl>

#include <cmath>
#include <limits>

using namespace Velmora;

namespace {
// The defaults equal those of a fresh PathSection, so a row names only what it changes. Points are
// given as x = longitude, y = latitude.
PathSection makeSection(const QPolygonF &polygon, PathSection::Maneuver maneuver = PathSection::Move,
                        int floorLevelChange = 0, const QString &description = {})
{
    PathSection section;
    section.setPath(polygon);
    section.setManeuver(maneuver);
    section.setFloorLevelChange(floorLevelChange);
    section.setDescription(description);
    return section;
}

// Takes the vector by value so that rows can pass a braced list, which is then moved into the
// path.
Path makePath(std::vector<PathSection> sections)
{
    Path path;
    path.setSections(std::move(sections));
    return path;
}

// Renders each property as its name plus two flags, "w" for writable and "s" for stored, with "-"
// where the flag is missing. A read-only, unstored distance becomes "distance - -". The list
// follows declaration order, so reordering properties changes it as well.
QStringList propertySignature(const QMetaObject &mo)
{
    QStringList result;
    for (int i = 0; i < mo.propertyCount(); ++i) {
        const auto p = mo.property(i);
        result.push_back(QString::fromLatin1(p.name()) + (p.isWritable() ? QLatin1String(" w") : QLatin1String(" -")) +
                         (p.isStored() ? QLatin1String(" s") : QLatin1String(" -")));
    }
    return result;
}

// QJsonObject keeps its keys sorted, so the compact text doesn't depend on insertion order and can
// be compared byte for byte.
QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

// Compares the four settable fields; distance, direction and icon follow from them. A failing
// QCOMPARE marks the test as failed but returns from this helper only, so the caller carries on
// with its next statement.
void compareSections(const PathSection &actual, const PathSection &expected)
{
    QCOMPARE(actual.path(), expected.path());
    QCOMPARE(actual.description(), expected.description());
    QCOMPARE(actual.floorLevelChange(), expected.floorLevelChange());
    QCOMPARE(actual.maneuver(), expected.maneuver());
}

// (lon 13.4, lat 52.5) up and down again, 87 m each way, 175 m as one polyline
const QPolygonF tent {{13.4, 52.5}, {13.401, 52.5005}, {13.402, 52.5}};

/** @p count points on the equator, each on the far side of the earth from the one before: 20015 km a hop. */
QPolygonF antipodalHops(int count)
{
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) {
        // Odd points lie at longitude 180, even ones at 0, so n points make n - 1 hops of half the
        // equator.
        polygon.push_back(QPointF(i % 2 ? 180.0 : 0.0, 0.0));
    }
    return polygon;
}
} // namespace

class PathTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testIntrospection()
    {
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments. Derived properties are expected to be neither writable nor stored.
        QCOMPARE(
            propertySignature(PathSection::staticMetaObject),
            (QStringList {QStringLiteral("path w s"), QStringLiteral("description w s"), QStringLiteral("distance - -"),
                          QStringLiteral("direction - -"), QStringLiteral("floorLevelChange w s"),
                          QStringLiteral("maneuver w s"), QStringLiteral("iconName - -")}));
        QCOMPARE(propertySignature(Path::staticMetaObject),
                 (QStringList {QStringLiteral("sections - s"), QStringLiteral("sectionCount - -"),
                               QStringLiteral("distance - -")}));

        // Names and numbers of the enumerators are both fixed here. The names matter beyond this
        // test, as they are what the JSON form contains.
        const auto &mo = PathSection::staticMetaObject;
        const auto me = mo.enumerator(mo.indexOfEnumerator("Maneuver"));
        QVERIFY(me.isValid());
        QStringList keys;
        for (int i = 0; i < me.keyCount(); ++i) {
            keys.push_back(QString::fromLatin1(me.key(i)) + QLatin1Char(':') + QString::number(me.value(i)));
        }
        QCOMPARE(keys,
                 (QStringList {QStringLiteral("Move:0"), QStringLiteral("Stairs:1"), QStringLiteral("Elevator:2"),
                               QStringLiteral("Escalator:3")}));
        // indexOfMethod() needs the normalized signature with the argument type spelled as moc
        // recorded it, namespace included, and returns -1 if nothing matches.
        QVERIFY(mo.indexOfMethod("maneuverIconName(Velmora::PathSection::Maneuver)") >= 0);
    }

    void testDefaultsAndSharing()
    {
        PathSection section;
        QVERIFY(section.path().isEmpty());
        // isNull() is stricter than isEmpty(): a description set to an empty string would not
        // pass.
        QVERIFY(section.description().isNull());
        QCOMPARE(section.floorLevelChange(), 0);
        QCOMPARE(section.maneuver(), PathSection::Move);

        // Changing the copy must leave the source untouched, whichever of its fields is written.
        auto copy = section;
        copy.setManeuver(PathSection::Stairs);
        copy.setPath(tent);
        QCOMPARE(section.maneuver(), PathSection::Move);
        QVERIFY(section.path().isEmpty());

        Path path;
        QVERIFY(path.isEmpty());
        QCOMPARE(path.sectionCount(), 0);
        path.setSections({copy, section});
        // The copy is made before the sections are taken out, so that takeSections() runs while
        // another Path holds the same content. It must empty this path alone.
        const Path pathCopy = path;
        auto taken = path.takeSections();
        QCOMPARE(taken.size(), 2u);
        QCOMPARE(taken[0].maneuver(), PathSection::Stairs);
        QVERIFY(path.isEmpty());
        QCOMPARE(path.sectionCount(), 0);
        // the copy keeps its sections
        QCOMPARE(pathCopy.sectionCount(), 2);
        QCOMPARE(pathCopy.sections()[0].maneuver(), PathSection::Stairs);
        QCOMPARE(pathCopy.sectionsVariant().size(), 2);
        // The variant list has to hold real PathSection values, since value() would return a
        // default section, with maneuver Move, for any other type.
        QCOMPARE(pathCopy.sectionsVariant().at(0).value<PathSection>().maneuver(), PathSection::Stairs);
    }

    // Expected values are whole metres, cut off instead of rounded. A tenth of a degree of
    // latitude is about 11119.5 m and gives 11119; the same step in longitude at latitude 52
    // shrinks by the cosine to about 6845.9 m and gives 6845.
    void testSectionDistance_data()
    {
        QTest::addColumn<QPolygonF>("polygon");
        QTest::addColumn<int>("distance");
        QTest::newRow("empty") << QPolygonF() << 0;
        QTest::newRow("one point") << QPolygonF({{13.0, 52.0}}) << 0;
        // latitude is y: a lon/lat swap would give 10834
        QTest::newRow("north") << QPolygonF({{13.0, 52.0}, {13.0, 52.1}}) << 11119;
        QTest::newRow("east") << QPolygonF({{13.0, 52.0}, {13.1, 52.0}}) << 6845;
        QTest::newRow("diagonal") << QPolygonF({{13.0, 52.0}, {13.5, 52.5}}) << 65188;
        // Start and end coincide, yet the full round counts: the length is summed along the line,
        // not measured between its ends.
        QTest::newRow("loop") << QPolygonF({{13.0, 52.0}, {13.1, 52.0}, {13.1, 52.1}, {13.0, 52.1}, {13.0, 52.0}})
                              << 35915;
        // The straight line between the ends would be only about 135 m.
        QTest::newRow("bends count") << tent << 175;
        QTest::newRow("same point twice") << QPolygonF({{13.0, 52.0}, {13.0, 52.0}}) << 0;
        // 120 points make 119 hops of 20015 km, about 2.38 billion metres. That exceeds the int
        // maximum of about 2.15 billion, so the result has to stop at the maximum instead of
        // wrapping.
        QTest::newRow("round the world beyond int") << antipodalHops(120) << std::numeric_limits<int>::max();
    }

    void testSectionDistance()
    {
        QFETCH(QPolygonF, polygon);
        QFETCH(int, distance);
        const auto section = makeSection(polygon);
        QCOMPARE(section.distance(), distance);
        const auto &mo = PathSection::staticMetaObject;
        // readOnGadget() reads the property straight from the value, as PathSection is no QObject.
        QCOMPARE(mo.property(mo.indexOfProperty("distance")).readOnGadget(&section).toInt(), distance);
    }

    void testSectionDistanceUnknownCoordinate()
    {
        // a NaN point must not turn the length into garbage; the known stretches still count
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        // Only the first stretch has two known ends. The two stretches that touch the NaN point
        // add nothing, which leaves 11119.
        const auto section = makeSection(QPolygonF({{13.0, 52.0}, {13.0, 52.1}, {nan, nan}, {13.0, 52.1}}));
        QCOMPARE(section.distance(), 11119);
        // One NaN coordinate is enough to make a point unknown, even though its latitude is valid.
        QCOMPARE(makeSection(QPolygonF({{nan, 52.0}, {13.0, 52.1}})).distance(), 0);
    }

    // A path adds up the whole metres of its sections. Each half of the tent is about 87.6 m: as
    // one line that makes 175, but split into two sections it is 87 + 87 = 174, and the empty
    // section between them adds 0. In the last row two sections of 59 hops, about 1.18 billion
    // metres each, fit an int singly but not together, so the sum has to be capped too.
    void testPathDistance_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<int>("distance");
        QTest::newRow("no sections") << Path() << 0;
        QTest::newRow("empty section") << makePath({PathSection()}) << 0;
        QTest::newRow("one section") << makePath({makeSection(tent)}) << 175;
        // each section is truncated on its own before summing
        QTest::newRow("split") << makePath({makeSection(QPolygonF({tent[0], tent[1]})), PathSection(),
                                            makeSection(QPolygonF({tent[1], tent[2]}))})
                               << 174;
        // each below the range of int, their sum beyond it
        QTest::newRow("sum beyond int") << makePath({makeSection(antipodalHops(60)), makeSection(antipodalHops(60))})
                                        << std::numeric_limits<int>::max();
    }

    void testPathDistance()
    {
        QFETCH(Path, path);
        QFETCH(int, distance);
        QCOMPARE(path.distance(), distance);
        const auto &mo = Path::staticMetaObject;
        QCOMPARE(mo.property(mo.indexOfProperty("distance")).readOnGadget(&path).toInt(), distance);
        QCOMPARE(mo.property(mo.indexOfProperty("sectionCount")).readOnGadget(&path).toInt(), path.sectionCount());
    }

    // Directions are whole degrees clockwise from north, with -1 when there is none: fewer than
    // two points, or ends that coincide.
    void testDirection_data()
    {
        QTest::addColumn<QPolygonF>("polygon");
        QTest::addColumn<int>("direction");
        const QPointF origin(13.0, 52.0);
        QTest::newRow("empty") << QPolygonF() << -1;
        QTest::newRow("one point") << QPolygonF({origin}) << -1;
        QTest::newRow("same point") << QPolygonF({origin, origin}) << -1;
        QTest::newRow("loop") << QPolygonF({origin, {13.1, 52.0}, {13.1, 52.1}, origin}) << -1;
        // The ends differ by 1e-13 degrees, which is rounding noise and must count as the same
        // point; an exact comparison would report east.
        QTest::newRow("fuzzy equal") << QPolygonF({origin, {13.0 + 1e-13, 52.0}}) << -1;
        QTest::newRow("north") << QPolygonF({origin, {13.0, 52.1}}) << 0;
        QTest::newRow("east") << QPolygonF({origin, {13.1, 52.0}}) << 90;
        QTest::newRow("south") << QPolygonF({origin, {13.0, 51.9}}) << 180;
        QTest::newRow("west") << QPolygonF({origin, {12.9, 52.0}}) << 270;
        // The angle comes from the plain differences in degrees, without shrinking longitude by
        // latitude: 0.5 east and 0.5 north give 45. A great-circle bearing would be about 31 here.
        QTest::newRow("north-east") << QPolygonF({origin, {13.5, 52.5}}) << 45;
        QTest::newRow("south-west") << QPolygonF({origin, {12.5, 51.5}}) << 225;
        // In floating point 13.1 - 13.0 comes out slightly below 0.1 and 52.1 - 52.0 slightly
        // above it, so the angle is just under 45 and is cut to 44. Rounding instead would give
        // 45.
        QTest::newRow("truncated") << QPolygonF({origin, {13.1, 52.1}}) << 44;
        // The detour south-west and then north-east is ignored; the last point lies due north of
        // the first.
        QTest::newRow("only ends count") << QPolygonF({origin, {12.0, 50.0}, {14.0, 53.0}, {13.0, 52.1}}) << 0;
        // A step west and north is -45 degrees, which has to be brought into the range from 0 by
        // adding 360.
        QTest::newRow("across zero") << QPolygonF({{0.0, 0.0}, {-0.001, 0.001}}) << 315;
    }

    void testDirection()
    {
        QFETCH(QPolygonF, polygon);
        QFETCH(int, direction);
        const auto section = makeSection(polygon);
        QCOMPARE(section.direction(), direction);
        const auto &mo = PathSection::staticMetaObject;
        QCOMPARE(mo.property(mo.indexOfProperty("direction")).readOnGadget(&section).toInt(), direction);
    }

    void testDirectionUnknownCoordinate()
    {
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        // Converting NaN to int is undefined in C++, so an unknown end has to be caught before the
        // angle is cut to whole degrees.
        QCOMPARE(makeSection(QPolygonF({{13.0, 52.0}, {nan, nan}})).direction(), -1);
    }

    // An empty section yields QPointF(), which is (0, 0). The result alone can't tell it from a
    // section that really starts there, so check for an empty path first where that matters. A
    // single point is both start and end.
    void testSectionEndpoints_data()
    {
        QTest::addColumn<QPolygonF>("polygon");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::newRow("empty") << QPolygonF() << QPointF() << QPointF();
        QTest::newRow("one point") << QPolygonF({{13.0, 52.0}}) << QPointF(13.0, 52.0) << QPointF(13.0, 52.0);
        QTest::newRow("polyline") << tent << tent.first() << tent.last();
    }

    void testSectionEndpoints()
    {
        QFETCH(QPolygonF, polygon);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        const auto section = makeSection(polygon);
        QCOMPARE(section.startPoint(), start);
        QCOMPARE(section.endPoint(), end);
    }

    // The start comes from the first section and the end from the last, even if that section is
    // empty. The search doesn't move on to a neighbour with points, so an empty first section
    // gives (0, 0) although the second has a start.
    void testPathEndpoints_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        const auto first = makeSection(QPolygonF({{1.0, 2.0}, {3.0, 4.0}}));
        const auto second = makeSection(QPolygonF({{3.0, 4.0}, {5.0, 6.0}, {7.0, 8.0}}));
        QTest::newRow("no sections") << Path() << QPointF() << QPointF();
        QTest::newRow("one section") << makePath({first}) << QPointF(1.0, 2.0) << QPointF(3.0, 4.0);
        QTest::newRow("two sections") << makePath({first, second}) << QPointF(1.0, 2.0) << QPointF(7.0, 8.0);
        QTest::newRow("first section empty") << makePath({PathSection(), second}) << QPointF() << QPointF(7.0, 8.0);
        QTest::newRow("last section empty") << makePath({first, PathSection()}) << QPointF(1.0, 2.0) << QPointF();
    }

    void testPathEndpoints()
    {
        QFETCH(Path, path);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QCOMPARE(path.startPoint(), start);
        QCOMPARE(path.endPoint(), end);
    }

    // The maneuver travels as an int so that the table can hold values without an enumerator. For
    // 7 and -1 the icon must be empty, not a fallback picture.
    void testIconName_data()
    {
        QTest::addColumn<int>("maneuver");
        QTest::addColumn<QString>("icon");
        QTest::newRow("move") << int(PathSection::Move)
                              << QStringLiteral("qrc:///org.zanthe.velmora/assets/images/walk.svg");
        QTest::newRow("stairs") << int(PathSection::Stairs)
                                << QStringLiteral("qrc:///org.zanthe.velmora/assets/images/stairs.svg");
        QTest::newRow("elevator") << int(PathSection::Elevator)
                                  << QStringLiteral("qrc:///org.zanthe.velmora/assets/images/elevator.svg");
        QTest::newRow("escalator") << int(PathSection::Escalator)
                                   << QStringLiteral("qrc:///org.zanthe.velmora/assets/images/escalator.svg");
        QTest::newRow("unknown") << 7 << QString();
        QTest::newRow("negative") << -1 << QString();
    }

    void testIconName()
    {
        QFETCH(int, maneuver);
        QFETCH(QString, icon);
        const auto m = static_cast<PathSection::Maneuver>(maneuver);
        QCOMPARE(PathSection::maneuverIconName(m), icon);
        const auto section = makeSection({}, m);
        QCOMPARE(section.iconName(), icon);
        const auto &mo = PathSection::staticMetaObject;
        QCOMPARE(mo.property(mo.indexOfProperty("iconName")).readOnGadget(&section).toString(), icon);
        // Proves that the icon is really compiled in. QUrl::path() drops the qrc scheme, and the
        // colon put in front gives the form in which QFile looks up resources. Unknown maneuvers
        // have no icon to look for.
        if (!icon.isEmpty()) {
            QVERIFY2(QFile::exists(QLatin1Char(':') + QUrl(icon).path()), qPrintable(icon));
        }
    }

    // Fields at their default value are left out, so a default section is an empty object. Keys
    // appear in alphabetical order, whole numbers lose their decimals, and points are written
    // longitude first.
    void testSectionJson_data()
    {
        QTest::addColumn<PathSection>("section");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("default") << PathSection() << QByteArray("{}");
        QTest::newRow("path only") << makeSection(QPolygonF({{13.0, 52.0}, {13.5, 52.25}}))
                                   << QByteArray(
                                          R"({"path":{"coordinates":[[13,52],[13.5,52.25]],"type":"LineString"}})");
        QTest::newRow("stairs down") << makeSection({}, PathSection::Stairs, -2)
                                     << QByteArray(R"({"floorLevelChange":-2,"maneuver":"Stairs"})");
        QTest::newRow("elevator") << makeSection({}, PathSection::Elevator, 3)
                                  << QByteArray(R"({"floorLevelChange":3,"maneuver":"Elevator"})");
        // Move is the default and is not written, but the floor change is kept independently of
        // it.
        QTest::newRow("move with floor change")
            << makeSection({}, PathSection::Move, 1) << QByteArray(R"({"floorLevelChange":1})");
        // A single point is still written as a LineString, with one coordinate pair, so that it
        // survives the round trip.
        QTest::newRow("full") << makeSection(QPolygonF({{13.0, 52.0}}), PathSection::Escalator, 1,
                                             QStringLiteral("Take the escalator to platform 2"))
                              << QByteArray(
                                     R"({"description":"Take the escalator to platform 2","floorLevelChange":1,)"
                                     R"("maneuver":"Escalator","path":{"coordinates":[[13,52]],"type":"LineString"}})");
    }

    void testSectionJson()
    {
        QFETCH(PathSection, section);
        QFETCH(QByteArray, json);
        const auto obj = PathSection::toJson(section);
        QCOMPARE(compact(obj), json);
        // Reading must restore the omitted fields to their defaults, otherwise the sparse form
        // would lose information.
        compareSections(PathSection::fromJson(obj), section);
        // the array forms keep the order
        const auto array = PathSection::toJson(std::vector<PathSection> {section, PathSection()});
        QCOMPARE(array.size(), 2);
        QCOMPARE(array.at(0).toObject(), obj);
        const auto back = PathSection::fromJson(array);
        QCOMPARE(back.size(), 2u);
        compareSections(back[0], section);
        // The default section is an empty object in the array, and it must come back as an entry
        // of its own instead of being skipped.
        compareSections(back[1], PathSection());
    }

    // Each bad field falls back to its default by itself, while valid fields beside it are still
    // read.
    void testSectionFromMalformedJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<PathSection>("section");
        QTest::newRow("empty") << QByteArray("{}") << PathSection();
        QTest::newRow("path not a geometry") << QByteArray(R"({"path":[[13,52],[14,53]],"description":"x"})")
                                             << makeSection({}, PathSection::Move, 0, QStringLiteral("x"));
        // The geometry is well formed but is a Point and not a LineString, so the path stays
        // empty.
        QTest::newRow("path of another geometry")
            << QByteArray(R"({"path":{"type":"Point","coordinates":[13,52]},"maneuver":"Elevator"})")
            << makeSection({}, PathSection::Elevator);
        // The number 2 is the value of Elevator, but maneuvers are read by name only, so the
        // result is Move. A text for the floor change counts as 0.
        QTest::newRow("numbers for the maneuver")
            << QByteArray(R"({"maneuver":2,"floorLevelChange":"up"})") << PathSection();
        // Distance, direction and icon are recomputed from the other fields, so values supplied
        // for them have no effect.
        QTest::newRow("derived keys ignored")
            << QByteArray(R"({"distance":5,"direction":90,"iconName":"x","floorLevelChange":-1})")
            << makeSection({}, PathSection::Move, -1);
    }

    void testSectionFromMalformedJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(PathSection, section);
        compareSections(PathSection::fromJson(QJsonDocument::fromJson(json).object()), section);
    }

    // Unlike the optional fields of a section, the sections key is written even when the list is
    // empty.
    void testPathJson_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << Path() << QByteArray(R"({"sections":[]})");
        QTest::newRow("empty section") << makePath({PathSection()}) << QByteArray(R"({"sections":[{}]})");
        QTest::newRow("two sections")
            << makePath({makeSection(QPolygonF({{1.0, 2.0}, {3.0, 4.0}}), PathSection::Move, 0, QStringLiteral("a")),
                         makeSection(QPolygonF({{3.0, 4.0}}), PathSection::Stairs, 1)})
            << QByteArray(
                   R"({"sections":[{"description":"a","path":{"coordinates":[[1,2],[3,4]],"type":"LineString"}},)"
                   R"({"floorLevelChange":1,"maneuver":"Stairs","path":{"coordinates":[[3,4]],"type":"LineString"}}]})");
    }

    void testPathJson()
    {
        QFETCH(Path, path);
        QFETCH(QByteArray, json);
        const auto obj = Path::toJson(path);
        QCOMPARE(compact(obj), json);
        const auto back = Path::fromJson(obj);
        // A mismatch ends the test here, which keeps the loop below from indexing past the end of
        // the sections read back.
        QCOMPARE(back.sectionCount(), path.sectionCount());
        for (int i = 0; i < path.sectionCount(); ++i) {
            compareSections(back.sections()[i], path.sections()[i]);
        }
    }

    void testPathFromMalformedJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("sectionCount");
        QTest::newRow("empty object") << QByteArray("{}") << 0;
        QTest::newRow("sections not an array") << QByteArray(R"({"sections":{"path":{}}})") << 0;
        QTest::newRow("derived keys") << QByteArray(R"({"sectionCount":3,"distance":7})") << 0;
        // Entries that are not objects are read as empty ones instead of being dropped: a number,
        // a text and an empty object give three default sections, so the count still matches the
        // array.
        QTest::newRow("non-object entries") << QByteArray(R"({"sections":[1,"x",{}]})") << 3;
    }

    void testPathFromMalformedJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, sectionCount);
        const auto path = Path::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(path.sectionCount(), sectionCount);
        // The count alone would not show whether a bad entry left something behind, so each
        // resulting section is compared with a default one.
        for (const auto &section : path.sections()) {
            compareSections(section, PathSection());
        }
    }
};

VELMORA_TEST_MAIN(PathTest)

#include "tst_path.moc"
