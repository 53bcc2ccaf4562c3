/*
 * Checks how Route stores, derives, writes, compares and merges its values. The helpers in the
 * unnamed namespace build the inputs, so a table row reads as line, direction, destination and
 * name. Slots with a table come in pairs: the _data slot fills the rows, Qt Test runs its partner
 * once per row, and QFETCH picks the columns by name and type. A direction that is null or empty
 * is derived from the destination's name, and the JSON and merge tests check where that derived
 * text turns into a stored one.
 */
#include "testmain.h"

#include <line.h>
#include <location.h>
#include <route.h>

#include <QJsonDocument>
#include <QMetaProperty>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace Velmora;

namespace {
// Stands for "no coordinate": a Location given NaN for both values reports no coordinate and
// writes neither latitude nor longitude to JSON.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

Line makeLine(Line::Mode mode, const QString &name)
{
    Line line;
    line.setMode(mode);
    line.setName(name);
    return line;
}

Location makeLocation(const QString &name, float lat = NaN, float lon = NaN, Location::Type type = Location::Place)
{
    Location loc;
    loc.setType(type);
    loc.setName(name);
    loc.setCoordinate(lat, lon);
    return loc;
}

// The defaults leave the destination empty and the route name null, so a row lists only the parts
// it is about.
Route makeRoute(const Line &line, const QString &direction, const Location &destination = {}, const QString &name = {})
{
    Route route;
    route.setLine(line);
    route.setDirection(direction);
    route.setDestination(destination);
    route.setName(name);
    return route;
}

/** JSON text written with single quotes, which keeps the expected forms readable. */
QByteArray json(const char *text)
{
    // Each single quote is replaced, so the text itself cannot contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// QJsonObject keeps its keys sorted, so expected texts must list members alphabetically, as in
// destination, direction, line, name. Compact form has no spaces or line breaks to match.
QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

// Shared by the direction, comparison and merge tests, so two routes built with it have equal
// lines and differ only in the other arguments.
const Line re5 = makeLine(Line::LocalTrain, u"RE5"_s);
} // namespace

class RouteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testSurface()
    {
        const QMetaObject &mo = Route::staticMetaObject;
        QStringList names;
        // Starting at propertyOffset() leaves out properties of a base gadget. The names come in
        // declaration order, so reordering the properties in Route fails the comparison below as
        // much as adding or removing one.
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
            const QMetaProperty p = mo.property(i);
            names.push_back(QString::fromLatin1(p.name()));
            QVERIFY2(p.isStored() && p.isWritable(), p.name());
        }
        QCOMPARE(names, (QStringList {u"line"_s, u"direction"_s, u"destination"_s, u"name"_s}));

        const Route route;
        QCOMPARE(route.line().mode(), Line::Unknown);
        QVERIFY(route.direction().isNull());
        QVERIFY(route.destination().isEmpty());
        QVERIFY(route.name().isNull());
    }

    void testDirection_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<Location>("destination");
        QTest::addColumn<QString>("expected");

        QTest::newRow("stored direction wins") << u"Spandau"_s << makeLocation(u"Berlin-Spandau"_s) << u"Spandau"_s;
        QTest::newRow("from the destination") << QString() << makeLocation(u"Spandau"_s) << u"Spandau"_s;
        // An empty string that is not null counts as missing too, so the fallback has to test for
        // emptiness and not for null.
        QTest::newRow("empty direction, from the destination")
            << u""_s << makeLocation(u"Spandau"_s, 52.5f, 13.2f) << u"Spandau"_s;
        QTest::newRow("no destination") << QString() << Location() << QString();
        // A coordinate alone gives no direction text, because only the destination's name is used.
        QTest::newRow("unnamed destination") << QString() << makeLocation(QString(), 52.5f, 13.2f) << QString();
    }

    void testDirection()
    {
        QFETCH(QString, direction);
        QFETCH(Location, destination);
        QFETCH(QString, expected);

        Route route = makeRoute(re5, direction, destination);
        QCOMPARE(route.direction(), expected);
        // Reads through the meta-object as well, so the property has to return the derived
        // direction and not the raw stored string.
        const QMetaProperty p = Route::staticMetaObject.property(Route::staticMetaObject.indexOfProperty("direction"));
        QCOMPARE(p.readOnGadget(&route).toString(), expected);

        // Derived, not stored: it follows the destination.
        if (direction.isEmpty()) {
            route.setDestination(makeLocation(u"Elsewhere"_s));
            QCOMPARE(route.direction(), u"Elsewhere"_s);
        }
    }

    void testToJson_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("default") << Route() << QByteArray("{}");
        // The derived direction is written although none was set. The Place type is left out,
        // whereas the Stop type in the last row is written.
        QTest::newRow("only a destination") << makeRoute(Line(), QString(), makeLocation(u"X"_s))
                                            << json("{'destination':{'name':'X'},'direction':'X'}");
        QTest::newRow("only a line") << makeRoute(makeLine(Line::Bus, u"100"_s), QString())
                                     << json("{'line':{'mode':'Bus','name':'100'}}");
        // A line without mode and name adds no 'line' member at all, not even an empty object.
        QTest::newRow("line of unknown mode without name")
            << makeRoute(Line(), u"Spandau"_s) << json("{'direction':'Spandau'}");
        // 54 and 12 are exact as float, so they print without rounding digits.
        QTest::newRow("everything") << makeRoute(makeLine(Line::LocalTrain, u"RE5"_s), u"Rostock"_s,
                                                 makeLocation(u"Rostock Hbf"_s, 54.0f, 12.0f, Location::Stop),
                                                 u"RE5 Express"_s)
                                    << json("{'destination':{'latitude':54,'longitude':12,'name':'Rostock "
                                            "Hbf','type':'Stop'},'direction':'Rostock','line':{'mode':'LocalTrain','"
                                            "name':'RE5'},'name':'RE5 Express'}");
    }

    void testToJson()
    {
        QFETCH(Route, route);
        QFETCH(QByteArray, json);

        const QJsonObject obj = Route::toJson(route);
        QCOMPARE(compact(obj), json);

        // Comparing the fields shows what was lost in reading, and writing the result again must
        // give the same bytes. The direction survives even where it was derived, since it was
        // written out as text.
        const Route back = Route::fromJson(obj);
        QCOMPARE(back.direction(), route.direction());
        QCOMPARE(back.name(), route.name());
        QCOMPARE(back.line().name(), route.line().name());
        QCOMPARE(back.line().mode(), route.line().mode());
        QCOMPARE(back.destination().name(), route.destination().name());
        QCOMPARE(back.destination().type(), route.destination().type());
        QCOMPARE(compact(Route::toJson(back)), json);
    }

    void testFromJson()
    {
        // The derived direction is written, so it reads back as a stored one.
        Route route =
            Route::fromJson(QJsonDocument::fromJson(json("{'direction':'X','destination':{'name':'X'}}")).object());
        QCOMPARE(route.destination().name(), u"X"_s);
        // With the destination gone there is nothing left to derive from, so a remaining "X" must
        // have been stored.
        route.setDestination(Location());
        QCOMPARE(route.direction(), u"X"_s);

        // Missing members give defaults; members of the wrong kind too.
        route = Route::fromJson(QJsonDocument::fromJson(json("{'name':'A','line':'S1','destination':[1]}")).object());
        QCOMPARE(route.name(), u"A"_s);
        QVERIFY(route.line().name().isNull());
        QCOMPARE(route.line().mode(), Line::Unknown);
        QVERIFY(route.destination().isEmpty());

        route = Route::fromJson(
            QJsonDocument::fromJson(json("{'line':{'name':'S1','mode':'RapidTransit','color':'#00ff00'}}")).object());
        QCOMPARE(route.line().name(), u"S1"_s);
        QCOMPARE(route.line().mode(), Line::RapidTransit);
        QCOMPARE(route.line().color(), QColor(0, 0xff, 0));
        QVERIFY(route.direction().isNull());
    }

    void testIsSame_data()
    {
        QTest::addColumn<Route>("lhs");
        QTest::addColumn<Route>("rhs");
        QTest::addColumn<bool>("same");

        const Location rostock = makeLocation(u"Rostock Hbf"_s, 54.0783f, 12.1314f, Location::Stop);
        const Location berlin = makeLocation(u"Berlin Hbf"_s, 52.5251f, 13.3694f, Location::Stop);

        QTest::newRow("different destinations and directions")
            << makeRoute(re5, u"Rostock"_s, rostock, u"RE5"_s) << makeRoute(re5, u"Berlin"_s, berlin, u"RE5"_s)
            << false;
        QTest::newRow("nothing about the direction") << makeRoute(re5, QString()) << makeRoute(re5, QString()) << true;
        // Destinations that match settle the question before the direction texts are looked at, so
        // "Rostock" and "Warnemünde" still count as the same.
        QTest::newRow("same destination, different direction texts")
            << makeRoute(re5, u"Rostock"_s, rostock) << makeRoute(re5, u"Warnemünde"_s, rostock) << true;
        QTest::newRow("same direction, no destinations")
            << makeRoute(re5, u"Rostock Hbf"_s) << makeRoute(re5, u"Rostock Hbf"_s) << true;
        // The left side has no stored direction, so its text is derived from the destination as
        // "Rostock Hbf" and equals the right side's.
        QTest::newRow("same direction, destination on one side")
            << makeRoute(re5, QString(), rostock) << makeRoute(re5, u"Rostock Hbf"_s) << true;
        QTest::newRow("different directions, no destinations")
            << makeRoute(re5, u"Rostock"_s) << makeRoute(re5, u"Berlin"_s) << false;

        // One name of two characters is enough to skip the comparison. Three characters are
        // compared, as "abc" against "ABC" below shows.
        QTest::newRow("short route names are not compared")
            << makeRoute(re5, u"Rostock"_s, {}, u"ab"_s) << makeRoute(re5, u"Rostock"_s, {}, u"xyz"_s) << true;
        QTest::newRow("one route name ends the other")
            << makeRoute(re5, u"Rostock"_s, {}, u"Linie 12345"_s) << makeRoute(re5, u"Rostock"_s, {}, u"345"_s) << true;
        QTest::newRow("one route name ends the other, reversed")
            << makeRoute(re5, u"Rostock"_s, {}, u"345"_s) << makeRoute(re5, u"Rostock"_s, {}, u"Linie 12345"_s) << true;
        // "RE5" begins "RE50" but does not end it, so the suffix rule, which accepts "345" and
        // "Linie 12345", does not apply here.
        QTest::newRow("route names differ")
            << makeRoute(re5, u"Rostock"_s, {}, u"RE5"_s) << makeRoute(re5, u"Rostock"_s, {}, u"RE50"_s) << false;
        QTest::newRow("route names compared with case")
            << makeRoute(re5, u"Rostock"_s, {}, u"abc"_s) << makeRoute(re5, u"Rostock"_s, {}, u"ABC"_s) << false;

        QTest::newRow("different lines") << makeRoute(re5, u"Rostock"_s)
                                         << makeRoute(makeLine(Line::LocalTrain, u"RE3"_s), u"Rostock"_s) << false;
        QTest::newRow("incompatible line modes")
            << makeRoute(re5, u"Rostock"_s) << makeRoute(makeLine(Line::Bus, u"RE5"_s), u"Rostock"_s) << false;
    }

    void testIsSame()
    {
        QFETCH(Route, lhs);
        QFETCH(Route, rhs);
        QFETCH(bool, same);
        QCOMPARE(Route::isSame(lhs, rhs), same);
    }

    void testMerge()
    {
        // The two sides complement each other: lhs knows mode and product, rhs has the plain line
        // name, a coordinate and the stop type. The merged line drops the product from "Bus 100"
        // and keeps "100" with mode Bus.
        Line busWithProduct = makeLine(Line::Bus, u"Bus 100"_s);
        busWithProduct.setModeString(u"Bus"_s);
        const Route lhs = makeRoute(busWithProduct, QString(), makeLocation(u"Zoologischer Garten"_s), u"A"_s);
        const Route rhs = makeRoute(makeLine(Line::Unknown, u"100"_s), u"Zoo"_s,
                                    makeLocation(u"Zoo"_s, 52.5070f, 13.3326f, Location::Stop), u"Linie A"_s);

        const Route merged = Route::merge(lhs, rhs);
        QCOMPARE(merged.line().name(), u"100"_s);
        QCOMPARE(merged.line().modeString(), u"Bus"_s);
        QCOMPARE(merged.line().mode(), Line::Bus);
        QCOMPARE(merged.name(), u"Linie A"_s);
        // lhs's direction came from its destination; the merge stores it.
        QCOMPARE(merged.direction(), u"Zoologischer Garten"_s);
        // The name comes from lhs, while type and coordinate come from rhs, so the destination is
        // merged part by part and not taken whole from one side.
        QCOMPARE(merged.destination().name(), u"Zoologischer Garten"_s);
        QCOMPARE(merged.destination().type(), Location::Stop);
        QVERIFY(merged.destination().hasCoordinate());
        // Clearing the destination on a copy tells a stored direction from a derived one, which
        // would vanish here.
        Route withoutDestination = merged;
        withoutDestination.setDestination(Location());
        QCOMPARE(withoutDestination.direction(), u"Zoologischer Garten"_s);

        // The inputs are untouched.
        QVERIFY(lhs.direction() == u"Zoologischer Garten"_s && !lhs.destination().hasCoordinate());
        QCOMPARE(lhs.line().name(), u"Bus 100"_s);
        QCOMPARE(rhs.direction(), u"Zoo"_s);

        // A longer stored direction of rhs wins over lhs's.
        const Route other = Route::merge(makeRoute(re5, u"Rostock"_s), makeRoute(re5, u"Rostock Hbf"_s));
        QCOMPARE(other.direction(), u"Rostock Hbf"_s);
        QVERIFY(other.destination().isEmpty());
    }
};

VELMORA_TEST_MAIN(RouteTest)

#include "tst_route.moc"
