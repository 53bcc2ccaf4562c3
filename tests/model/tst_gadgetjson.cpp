/*
 * Checks how value gadgets are turned into JSON and variant maps and back by way of their
 * meta-object properties. SampleGadget carries one stored property for each kind of value of
 * interest, plus a few that the conversion has to pass over. Table slots ending in _data supply
 * rows to the slot of the same name, which builds a gadget, converts it and compares the result
 * through the file-local helpers. Those helpers are deliberately stricter than the Qt comparison
 * operators, so null against empty strings and equal instants in different zones count as
 * differences. Expected warnings have to be announced before the conversion that emits them.
 */
#include "testmain.h"

#include <datatypes.h>
#include <gadgetjson.h>
#include <gadgetutil.h>

#include <QColor>
#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QMetaProperty>
#include <QPointF>
#include <QRectF>
#include <QThread>
#include <QTimeZone>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace Velmora {

// Holds enumerations that have a meta-object but belong to a type other than the gadget. An
// unknown key is handled differently here: the old value stays and a warning appears, whereas the
// gadget's own enumerations become -1.
class OtherScope
{
    Q_GADGET
public:
    enum Mode { UnknownMode, Bus, Train };
    Q_ENUM(Mode)
    enum Feature { NoFeature = 0, Wifi = 1, Power = 2 };
    // Wifi is 1 and Power is 2, so both together read back as 3. NoFeature names zero, which gives
    // an empty set a key to be written as.
    Q_DECLARE_FLAGS(Features, Feature)
    Q_FLAG(Features)
};

/** An enumeration without a meta-object. */
enum class PlainLevel { Low, High };

// Declared ahead because its definition uses SampleGadget's nested enumerations and therefore has
// to follow the gadget.
class SampleGadgetPrivate;
class SampleGadget
{
    VELMORA_GADGET(SampleGadget)
public:
    // The fixed underlying type makes any int a valid Kind, which the "enum without key" row needs
    // when it casts 42.
    enum Kind : int { NoKind, Alpha, Beta };
    Q_ENUM(Kind)
    enum Type { Place = 0, Stop = 1, Station = 2, Equipment = 4 };
    // The non-zero values are separate bits, so Stop and Equipment combine to 1 | 4 = 5 and Stop
    // and Station to 1 | 2 = 3. Place is zero and is the key written for an empty set.
    Q_DECLARE_FLAGS(Types, Type)
    Q_FLAG(Types)
    // Through the alias the enumerator does not resolve as this gadget's own.
    using OtherMode = OtherScope::Mode;
    using OtherFeatures = OtherScope::Features;

    VELMORA_PROPERTY(float, latitude, setLatitude)
    VELMORA_PROPERTY(QString, name, setName)
    VELMORA_PROPERTY(QDateTime, time, setTime)
    VELMORA_PROPERTY(QRectF, box, setBox)
    VELMORA_PROPERTY(QStringList, tags, setTags)
    VELMORA_PROPERTY(QColor, color, setColor)
    VELMORA_PROPERTY(QUrl, url, setUrl)
    VELMORA_PROPERTY(int, count, setCount)
    VELMORA_PROPERTY(bool, open, setOpen)
    VELMORA_PROPERTY(double, distance, setDistance)
    VELMORA_PROPERTY(Kind, kind, setKind)
    VELMORA_PROPERTY(Types, types, setTypes)
    VELMORA_PROPERTY(OtherMode, otherMode, setOtherMode)
    VELMORA_PROPERTY(OtherFeatures, otherFeatures, setOtherFeatures)
    VELMORA_PROPERTY(PlainLevel, level, setLevel)
    VELMORA_PROPERTY(QPointF, point, setPoint)
    Q_PROPERTY(bool hasName READ hasName STORED false)
    Q_PROPERTY(QString nameAlias READ name WRITE setName STORED false)
    Q_PROPERTY(QString label READ label)
public:
    // Computed from name and without a setter, so it must neither be written to JSON nor accepted
    // from it.
    bool hasName() const { return !name().isEmpty(); }
    // Its property is not marked STORED false, so the missing WRITE alone is what keeps it out of
    // the JSON. The nameAlias property is the opposite case: writable but not stored.
    QString label() const { return QStringLiteral("label"); }
};

// Holds the values behind the properties, each field bearing its property's name; QSharedData adds
// the reference count for implicit sharing. The initial values decide what a default gadget
// writes, so changing one also changes the expectations in testDefaultObject.
class SampleGadgetPrivate : public QSharedData
{
public:
    // NaN stands for "not set" and is left out of the JSON; 0 could not serve, being a valid
    // number.
    float latitude = NAN;
    QString name;
    QDateTime time;
    QRectF box;
    QStringList tags;
    QColor color;
    QUrl url;
    // Unlike the floating-point fields this has no unset state, so a count of 0 is written.
    int count = 0;
    bool open = false;
    double distance = NAN;
    SampleGadget::Kind kind = SampleGadget::NoKind;
    SampleGadget::Types types;
    OtherScope::Mode otherMode = OtherScope::UnknownMode;
    OtherScope::Features otherFeatures;
    // Reading tests preset High, since an unwanted reset to Low, the zero value, would otherwise
    // go unnoticed.
    PlainLevel level = PlainLevel::Low;
    // A type with no JSON form here: it is missing from the output even when set.
    QPointF point;
};

// Each property line repeats the type, getter and setter of a declaration in the class. At
// namespace scope the nested types need the SampleGadget:: prefix that the class body does
// without.
VELMORA_MAKE_GADGET(SampleGadget)
VELMORA_MAKE_PROPERTY(SampleGadget, float, latitude, setLatitude)
VELMORA_MAKE_PROPERTY(SampleGadget, QString, name, setName)
VELMORA_MAKE_PROPERTY(SampleGadget, QDateTime, time, setTime)
VELMORA_MAKE_PROPERTY(SampleGadget, QRectF, box, setBox)
VELMORA_MAKE_PROPERTY(SampleGadget, QStringList, tags, setTags)
VELMORA_MAKE_PROPERTY(SampleGadget, QColor, color, setColor)
VELMORA_MAKE_PROPERTY(SampleGadget, QUrl, url, setUrl)
VELMORA_MAKE_PROPERTY(SampleGadget, int, count, setCount)
VELMORA_MAKE_PROPERTY(SampleGadget, bool, open, setOpen)
VELMORA_MAKE_PROPERTY(SampleGadget, double, distance, setDistance)
VELMORA_MAKE_PROPERTY(SampleGadget, SampleGadget::Kind, kind, setKind)
VELMORA_MAKE_PROPERTY(SampleGadget, SampleGadget::Types, types, setTypes)
VELMORA_MAKE_PROPERTY(SampleGadget, SampleGadget::OtherMode, otherMode, setOtherMode)
VELMORA_MAKE_PROPERTY(SampleGadget, SampleGadget::OtherFeatures, otherFeatures, setOtherFeatures)
VELMORA_MAKE_PROPERTY(SampleGadget, PlainLevel, level, setLevel)
VELMORA_MAKE_PROPERTY(SampleGadget, QPointF, point, setPoint)
} // namespace Velmora

// Has to stand at global scope because it specialises a Qt template. The gadget must be a known
// meta-type to serve as a test table column and to be stored in a QVariant.
Q_DECLARE_METATYPE(Velmora::SampleGadget)

using namespace Velmora;

namespace {

/** The tables write JSON with single quotes for readability. */
QJsonObject parseObject(const char *json)
{
    QJsonParseError error;
    // Every single quote is replaced, so table text cannot contain an apostrophe inside a string.
    const auto doc = QJsonDocument::fromJson(QByteArray(json).replace('\'', '"'), &error);
    if (error.error != QJsonParseError::NoError) {
        // Aborts the run, because a typing error in a table would otherwise yield an empty object
        // and could let a row pass without testing anything.
        qFatal("bad JSON in test table: %s", json);
    }
    // A top-level array would come back as an empty object, which is why testReadStringList parses
    // its input itself.
    return doc.object();
}

// Reads by property name through the meta-object, so one table can address properties of different
// types. A misspelt name is fatal rather than yielding an invalid variant.
QVariant readProperty(const SampleGadget &g, const char *name)
{
    const auto mo = &SampleGadget::staticMetaObject;
    const int idx = mo->indexOfProperty(name);
    if (idx < 0) {
        qFatal("no property %s", name);
    }
    return mo->property(idx).readOnGadget(&g);
}

// Builds the text for failure messages. For date-times it appends spec, zone and offset, since two
// values that sameValue tells apart may otherwise print much alike.
QString describe(const QVariant &v)
{
    QString s;
    QDebug(&s) << v;
    if (v.metaType().id() == QMetaType::QDateTime) {
        const auto dt = v.toDateTime();
        QDebug(&s) << dt.timeSpec() << dt.timeZone().id() << dt.offsetFromUtc();
    }
    return s;
}

// QString's == treats a null and an empty string as equal, so nullness is compared separately.
bool sameString(const QString &a, const QString &b)
{
    return a.isNull() == b.isNull() && a == b;
}

/** Equality that also tells null from empty strings, time zones apart and NaN from numbers. */
bool sameValue(const QVariant &actual, const QVariant &expected)
{
    // Has to precede the type check: the property yields an enumeration or flags type while the
    // rows hold a plain int, for example 5 for Stop|Equipment.
    if (actual.metaType().flags() & QMetaType::IsEnumeration) {
        return actual.toInt() == expected.toInt();
    }
    // No numeric conversion is allowed, so a float property needs a float expectation such as
    // 52.5f; 52.5 would be a double and fail.
    if (actual.metaType() != expected.metaType()) {
        return false;
    }
    switch (expected.metaType().id()) {
    case QMetaType::Float:
    case QMetaType::Double:
        // NaN does not compare equal even to itself, so an expected NaN needs its own test.
        if (std::isnan(expected.toDouble())) {
            return std::isnan(actual.toDouble());
        }
        return actual.toDouble() == expected.toDouble();
    case QMetaType::QString:
        return sameString(actual.toString(), expected.toString());
    case QMetaType::QStringList: {
        const auto a = actual.toStringList();
        const auto e = expected.toStringList();
        // Checked first so that the loop can index both lists with the same i.
        if (a.size() != e.size()) {
            return false;
        }
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!sameString(a.at(i), e.at(i))) {
                return false;
            }
        }
        return true;
    }
    case QMetaType::QDateTime: {
        const auto a = actual.toDateTime();
        const auto e = expected.toDateTime();
        // Date-times compare equal when they mean the same instant, so 08:00 UTC equals 10:00 at
        // +02:00. Spec, zone id and wall clock have to be compared as well to notice a lost time
        // zone.
        return a == e && a.timeSpec() == e.timeSpec() && a.timeZone().id() == e.timeZone().id() &&
            a.time() == e.time() && a.date() == e.date();
    }
    default:
        return actual == expected;
    }
}

// Berlin is on summer time on this date, two hours ahead of UTC, so this is the instant 08:00 UTC.
const QDateTime berlinTime()
{
    return QDateTime({2024, 5, 1}, {10, 0}, QTimeZone("Europe/Berlin"));
}

// The same instant and wall clock as berlinTime(), but with a fixed offset of 7200 seconds and no
// zone name. It is the expected result when a zone cannot be used.
const QDateTime berlinOffsetTime()
{
    return QDateTime({2024, 5, 1}, {10, 0}, Qt::OffsetFromUTC, 7200);
}

// Takes a plain function pointer, so the lambdas in the table must not capture anything.
SampleGadget makeGadget(void (*setup)(SampleGadget &))
{
    SampleGadget g;
    setup(g);
    return g;
}

} // namespace

class GadgetJsonTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testDefaultObject()
    {
        // enumerations, flags, integers, booleans and rectangles are always written, the rest only when set
        const auto obj = GadgetJson::toJson(SampleGadget());
        // Whole objects are compared, so a surplus member fails as well as a missing one. The zero
        // flags appear as 'Place', the enumeration without meta-object as an empty text, and point
        // not at all.
        const auto expected = parseObject("{'count': 0, 'open': false, 'kind': 'NoKind', 'types': 'Place', "
                                          "'otherMode': 'UnknownMode', 'otherFeatures': 'NoFeature', 'level': '', "
                                          "'box': {'x1': 0, 'y1': 0, 'x2': 0, 'y2': 0}}");
        QCOMPARE(obj, expected);
        QCOMPARE(obj.keys(), expected.keys());
    }

    void testWrite_data()
    {
        QTest::addColumn<SampleGadget>("gadget");
        QTest::addColumn<QByteArray>("expected"); // members that must be present with these values
        QTest::addColumn<QStringList>("absent");

        // Each row starts from a fresh gadget and states just the change under test; members that
        // are always written, such as count, need not be listed.
        auto row = [](const char *name, void (*setup)(SampleGadget &), const char *expected, QStringList absent = {}) {
            QTest::newRow(name) << makeGadget(setup) << QByteArray(expected) << absent;
        };
        row("float NaN", [](SampleGadget &) {}, "{}", {QStringLiteral("latitude"), QStringLiteral("distance")});
        // 52.5 is exactly representable as a float, so widening it to the JSON double adds no
        // rounding error. Values such as 0.1 would not compare equal.
        row(
            "float", [](SampleGadget &g) { g.setLatitude(52.5f); }, "{'latitude': 52.5}");
        row(
            "double", [](SampleGadget &g) { g.setDistance(0.25); }, "{'distance': 0.25}");
        // An empty name is written while a null one is left out, so the difference survives
        // storage.
        row(
            "empty string", [](SampleGadget &g) { g.setName(QLatin1String("")); }, "{'name': ''}");
        row("null string", [](SampleGadget &g) { g.setName(QString()); }, "{}", {QStringLiteral("name")});
        // A zoned time becomes an object because the offset in the text cannot name the zone; UTC,
        // offset and local times stay plain strings.
        row(
            "zoned time", [](SampleGadget &g) { g.setTime(berlinTime()); },
            "{'time': {'value': '2024-05-01T10:00:00+02:00', 'timezone': 'Europe/Berlin'}}");
        row(
            "utc time",
            [](SampleGadget &g) {
                g.setTime(QDateTime({2024, 5, 1}, {8, 0}, Qt::UTC));
            },
            "{'time': '2024-05-01T08:00:00Z'}");
        row(
            "offset time", [](SampleGadget &g) { g.setTime(berlinOffsetTime()); },
            "{'time': '2024-05-01T10:00:00+02:00'}");
        row(
            "local time",
            [](SampleGadget &g) {
                g.setTime(QDateTime({2024, 5, 1}, {10, 0}));
            },
            "{'time': '2024-05-01T10:00:00'}");
        row("invalid time", [](SampleGadget &) {}, "{}", {QStringLiteral("time")});
        // QRectF takes position and size, the JSON holds two corners: x2 is 5 + 10 = 15 and y2 is
        // 45 + 5 = 50.
        row(
            "rectangle", [](SampleGadget &g) { g.setBox(QRectF(5, 45, 10, 5)); },
            "{'box': {'x1': 5, 'y1': 45, 'x2': 15, 'y2': 50}}");
        row(
            "empty rectangle", [](SampleGadget &) {}, "{'box': {'x1': 0, 'y1': 0, 'x2': 0, 'y2': 0}}");
        row("empty list", [](SampleGadget &) {}, "{}", {QStringLiteral("tags")});
        row(
            "list",
            [](SampleGadget &g) {
                g.setTags({QStringLiteral("a"), QStringLiteral("b")});
            },
            "{'tags': ['a', 'b']}");
        // The null string is written as JSON null instead of being dropped, so the later entries
        // keep their positions.
        row(
            "list with null string",
            [](SampleGadget &g) {
                g.setTags({QString(), QStringLiteral("x")});
            },
            "{'tags': [null, 'x']}");
        row(
            "colour", [](SampleGadget &g) { g.setColor(QColor(255, 0, 128)); }, "{'color': '#ff0080'}");
        row("invalid colour", [](SampleGadget &) {}, "{}", {QStringLiteral("color")});
        row(
            "url", [](SampleGadget &g) { g.setUrl(QUrl(QStringLiteral("https://example.org/a?b=c"))); },
            "{'url': 'https://example.org/a?b=c'}");
        row("empty url", [](SampleGadget &) {}, "{}", {QStringLiteral("url")});
        row(
            "no flags", [](SampleGadget &g) { g.setTypes({}); }, "{'types': 'Place'}");
        // The keys follow declaration order, whatever order the flags were combined in. Wrapping
        // the first operand in Types makes the | produce flags; two bare enumerators would give an
        // int.
        row(
            "two flags",
            [](SampleGadget &g) { g.setTypes(SampleGadget::Types(SampleGadget::Equipment) | SampleGadget::Stop); },
            "{'types': 'Stop|Equipment'}");
        row(
            "enum", [](SampleGadget &g) { g.setKind(SampleGadget::Beta); }, "{'kind': 'Beta'}");
        // A value without a key gives an empty text; the member is not left out.
        row(
            "enum without key", [](SampleGadget &g) { g.setKind(static_cast<SampleGadget::Kind>(42)); },
            "{'kind': ''}");
        row(
            "enum of other scope", [](SampleGadget &g) { g.setOtherMode(OtherScope::Train); },
            "{'otherMode': 'Train'}");
        row(
            "flags of other scope",
            [](SampleGadget &g) { g.setOtherFeatures(OtherScope::Features(OtherScope::Power) | OtherScope::Wifi); },
            "{'otherFeatures': 'Wifi|Power'}");
        row(
            "enum without meta-object", [](SampleGadget &g) { g.setLevel(PlainLevel::High); }, "{'level': ''}");
        // The point is set on purpose, so its absence cannot be put down to a default value. The
        // other three names are excluded for being unstored, lacking a setter, or both.
        row("not serialisable",
            [](SampleGadget &g) {
                g.setPoint({1, 2});
            },
            "{}",
            {QStringLiteral("point"), QStringLiteral("hasName"), QStringLiteral("nameAlias"), QStringLiteral("label")});
    }

    void testWrite()
    {
        QFETCH(SampleGadget, gadget);
        QFETCH(QByteArray, expected);
        QFETCH(QStringList, absent);

        const auto obj = GadgetJson::toJson(gadget);
        const auto expectedObj = parseObject(expected.constData());
        for (auto it = expectedObj.begin(); it != expectedObj.end(); ++it) {
            // Presence is checked first so that a missing member is reported by its name rather
            // than as a value mismatch.
            QVERIFY2(obj.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(obj.value(it.key()), it.value());
        }
        for (const auto &key : absent) {
            QVERIFY2(!obj.contains(key), qPrintable(key));
        }
    }

    void testRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QByteArray>("warning");

        // Rows read into a gadget with kind Alpha, otherMode Bus, level High and count 7 preset.
        auto row = [](const char *name, const char *json, const char *property, const QVariant &expected,
                      const char *warning = "") {
            QTest::newRow(name) << QByteArray(json) << QByteArray(property) << expected << QByteArray(warning);
        };
        // The JSON names some other member, so latitude keeps its initial NaN.
        row("float absent", "{'count': 1}", "latitude", QVariant::fromValue(float(NAN)));
        row("float", "{'latitude': 52.5}", "latitude", QVariant::fromValue(52.5f));
        // A member of the wrong type is still applied, with the type's fallback: the result is 0,
        // not the initial NaN.
        row("float not a number", "{'latitude': 'x'}", "latitude", QVariant::fromValue(0.0f));
        row("double", "{'distance': 0.25}", "distance", QVariant(0.25));
        row("empty string", "{'name': ''}", "name", QVariant(QString(QLatin1String(""))));
        row("string absent", "{'count': 1}", "name", QVariant(QString()));
        row("string not a string", "{'name': 5}", "name", QVariant(QString()));
        row("zoned time", "{'time': {'value': '2024-05-01T10:00:00+02:00', 'timezone': 'Europe/Berlin'}}", "time",
            berlinTime());
        // The text carries no offset, so 10:00 is taken as wall-clock time in the named zone
        // rather than converted from another one.
        row("zoned time keeps wall clock", "{'time': {'value': '2024-05-01T10:00:00', 'timezone': 'Europe/Berlin'}}",
            "time", berlinTime());
        // With an unusable zone the offset in the text still fixes the instant; the result has an
        // offset of +02:00 and no zone. An empty or missing zone name behaves alike.
        row("unknown zone keeps the instant",
            "{'time': {'value': '2024-05-01T10:00:00+02:00', 'timezone': 'Mars/Olympus_Mons'}}", "time",
            berlinOffsetTime());
        row("empty zone keeps the instant", "{'time': {'value': '2024-05-01T10:00:00+02:00', 'timezone': ''}}", "time",
            berlinOffsetTime());
        row("missing zone keeps the instant", "{'time': {'value': '2024-05-01T10:00:00+02:00'}}", "time",
            berlinOffsetTime());
        row("utc time", "{'time': '2024-05-01T08:00:00Z'}", "time", QDateTime({2024, 5, 1}, {8, 0}, Qt::UTC));
        row("garbage time", "{'time': 'yesterday'}", "time", QDateTime());
        row("time not a string", "{'time': 12}", "time", QDateTime());
        row("rectangle", "{'box': {'x1': 5, 'y1': 45, 'x2': 15, 'y2': 50}}", "box", QRectF(5, 45, 10, 5));
        // Missing corners count as 0, so x2 = 3 and y2 = 4 give a 3 by 4 rectangle at the origin.
        row("rectangle partial", "{'box': {'x2': 3, 'y2': 4}}", "box", QRectF(0, 0, 3, 4));
        row("list", "{'tags': ['a', 'b']}", "tags", QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        // The number turns into a null string but keeps its place, so the list still has two
        // entries.
        row("list with number", "{'tags': [1, 'x']}", "tags", QStringList({QString(), QStringLiteral("x")}));
        row("list not an array", "{'tags': 'x'}", "tags", QStringList());
        row("colour", "{'color': '#ff0080'}", "color", QColor(255, 0, 128));
        row("bad colour", "{'color': 'nonsense'}", "color", QColor());
        row("url", "{'url': 'https://example.org/a b'}", "url", QUrl(QStringLiteral("https://example.org/a%20b")));
        row("int", "{'count': 3}", "count", QVariant(3));
        // A fraction is not truncated to 2, nor does the preset 7 remain: a number that is no
        // integer reads as 0.
        row("int fraction", "{'count': 2.5}", "count", QVariant(0));
        row("int as string", "{'count': '3'}", "count", QVariant(0));
        row("bool", "{'open': true}", "open", QVariant(true));
        row("bool as string", "{'open': 'true'}", "open", QVariant(false));
        row("enum", "{'kind': 'Beta'}", "kind", QVariant(int(SampleGadget::Beta)));
        // The gadget's own enumerations take -1 for an unknown key, with no warning.
        row("enum unknown key", "{'kind': 'Gamma'}", "kind", QVariant(-1));
        // Numbers are not accepted for enumerations: 2 is the value of Beta, yet the preset Alpha
        // is replaced by NoKind.
        row("enum as number resets", "{'kind': 2}", "kind", QVariant(int(SampleGadget::NoKind)));
        row("flags zero key", "{'types': 'Place'}", "types", QVariant(0));
        row("flags two keys", "{'types': 'Stop|Equipment'}", "types", QVariant(5));
        // One unknown key spoils the whole set; the result is -1 and not the 1 that Stop alone
        // would give.
        row("flags unknown key", "{'types': 'Stop|Nonsense'}", "types", QVariant(-1));
        row("enum of other scope", "{'otherMode': 'Train'}", "otherMode", QVariant(int(OtherScope::Train)));
        row("enum of other scope unknown", "{'otherMode': 'Tram'}", "otherMode", QVariant(int(OtherScope::Bus)),
            "Unknown enum value \"Tram\" for Velmora::OtherScope::Mode");
        row("flags of other scope", "{'otherFeatures': 'Wifi|Power'}", "otherFeatures", QVariant(3));
        // Wifi is not applied on its own: the property stays at its initial 0.
        row("flags of other scope unknown", "{'otherFeatures': 'Wifi|Radio'}", "otherFeatures", QVariant(0),
            "Unknown enum value \"Wifi|Radio\" for QFlags<Velmora::OtherScope::Feature>");
        row("enum without meta-object", "{'level': 'Low'}", "level", QVariant(int(PlainLevel::High)),
            "No meta object found for enum type: Velmora::PlainLevel");
        // Property names are case-sensitive, so 'Count' does not reach count and the preset 7
        // remains.
        row("unknown key", "{'nonsense': 1, 'Count': 3}", "count", QVariant(7));
        row("derived property", "{'hasName': true, 'label': 'x'}", "name", QVariant(QString()));
        row("unstored property", "{'nameAlias': 'x'}", "name", QVariant(QString()));
        // The JSON parser decodes the escapes, so the second key is "count", a NUL character and
        // "x". Cut off at the NUL it would match count and set it to 2; the expected 7 shows that
        // it must not.
        row("non-ascii key", "{'c\\u00f6unt': 1, 'count\\u0000x': 2}", "count", QVariant(7));
    }

    void testRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, expected);
        QFETCH(QByteArray, warning);

        // The presets differ from the initial values, which lets the rows tell a property left
        // alone from one reset to its default.
        SampleGadget g;
        g.setKind(SampleGadget::Alpha);
        g.setOtherMode(OtherScope::Bus);
        g.setLevel(PlainLevel::High);
        g.setCount(7);
        const auto before = GadgetJson::toJson(g);

        if (!warning.isEmpty()) {
            // Must come before the read. Qt Test also fails the row if the announced message does
            // not appear, so this checks that the warning is really emitted.
            QTest::ignoreMessage(QtWarningMsg, warning.constData());
        }
        // Updates an existing gadget in place, so properties the JSON does not name keep their
        // presets.
        GadgetJson::fromJson(&SampleGadget::staticMetaObject, parseObject(json.constData()), &g);
        const auto actual = readProperty(g, property.constData());
        QVERIFY2(sameValue(actual, expected),
                 qPrintable(describe(actual) + QLatin1String(" != ") + describe(expected)));

        // keys naming nothing writable leave the whole gadget as it was
        if (QByteArrayView(QTest::currentDataTag()).startsWith("unknown key") ||
            QByteArrayView(QTest::currentDataTag()).endsWith("property")) {
            // The row's name decides whether this runs: "unknown key", "derived property" and
            // "unstored property" get here, but "enum unknown key" does not, as it does not start
            // with those words. Renaming a row can silently drop the check.
            QCOMPARE(GadgetJson::toJson(g), before);
        }
    }

    void testRoundTrip()
    {
        // Distance and point stay unset, so the loop at the end also shows that omitted members
        // come back as their defaults, NaN included.
        SampleGadget g;
        g.setLatitude(46.25f);
        g.setName(QLatin1String(""));
        g.setTime(berlinTime());
        g.setBox(QRectF(5, 45, 10, 5));
        // The null string in the middle would reveal an entry being dropped or turned into an
        // empty string.
        g.setTags({QStringLiteral("a"), QString(), QStringLiteral("b")});
        g.setColor(QColor(QStringLiteral("#102030")));
        g.setUrl(QUrl(QStringLiteral("https://example.org/x")));
        g.setCount(-3);
        g.setOpen(true);
        g.setKind(SampleGadget::Beta);
        g.setTypes(SampleGadget::Types(SampleGadget::Stop) | SampleGadget::Station);
        g.setOtherMode(OtherScope::Train);
        g.setOtherFeatures(OtherScope::Power);

        const auto obj = GadgetJson::toJson(g);
        // through the textual form, as the cache and history files store it
        const auto reread = QJsonDocument::fromJson(QJsonDocument(obj).toJson(QJsonDocument::Compact)).object();
        // an enumeration without meta-object has no textual form to read back
        QTest::ignoreMessage(QtWarningMsg, "No meta object found for enum type: Velmora::PlainLevel");
        const auto back = GadgetJson::fromJson<SampleGadget>(reread);
        QCOMPARE(GadgetJson::toJson(back), obj);

        const auto mo = &SampleGadget::staticMetaObject;
        // Walks the meta-object instead of a fixed list, so a property added to the gadget is
        // covered without touching this test. The skipped ones are unstored, read-only, or level,
        // whose text cannot be read back.
        for (int i = 0; i < mo->propertyCount(); ++i) {
            const auto prop = mo->property(i);
            if (!prop.isStored() || !prop.isWritable() || QByteArrayView(prop.name()) == "level") {
                continue;
            }
            const auto actual = prop.readOnGadget(&back);
            const auto expected = prop.readOnGadget(&g);
            QVERIFY2(sameValue(actual, expected), prop.name());
        }
        // The first time() is the property and the second the clock part of the QDateTime; the
        // wall clock must survive, not just the instant.
        QCOMPARE(back.time().time(), QTime(10, 0));
        QCOMPARE(back.time().timeZone().id(), QByteArray("Europe/Berlin"));
    }

    void testValueToJson_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonValue>("expected");

        // A default QJsonValue is JSON null, which valueToJson returns when there is nothing to
        // write.
        const QJsonValue null;
        QTest::newRow("invalid") << QVariant() << null;
        QTest::newRow("double NaN") << QVariant(std::nan("")) << null;
        QTest::newRow("float") << QVariant::fromValue(1.5f) << QJsonValue(1.5);
        // Zero and false are real values and must not be mistaken for unset ones.
        QTest::newRow("zero int") << QVariant(0) << QJsonValue(0);
        QTest::newRow("false") << QVariant(false) << QJsonValue(false);
        QTest::newRow("enum") << QVariant::fromValue(SampleGadget::Alpha) << QJsonValue(QStringLiteral("Alpha"));
        QTest::newRow("flags") << QVariant::fromValue(SampleGadget::Types(SampleGadget::Stop) | SampleGadget::Station)
                               << QJsonValue(QStringLiteral("Stop|Station"));
        // Nulls inside a list are kept as entries, whereas an empty list as a whole gives null.
        QTest::newRow("variant list keeps nulls") << QVariant(QVariantList {1, QVariant(), QStringLiteral("x")})
                                                  << QJsonValue(QJsonArray {1, QJsonValue(), QStringLiteral("x")});
        QTest::newRow("empty variant list") << QVariant(QVariantList()) << null;
        QTest::newRow("sequential container")
            << QVariant::fromValue(std::vector<int> {1, 2}) << QJsonValue(QJsonArray {1, 2});
        QTest::newRow("empty container") << QVariant::fromValue(std::vector<int>()) << null;
        // There is no recursion into nested gadgets or maps; both give null.
        QTest::newRow("nested value type") << QVariant(SampleGadget()) << null;
        QTest::newRow("map") << QVariant(QVariantMap {{QStringLiteral("a"), 1}}) << null;
    }

    void testValueToJson()
    {
        QFETCH(QVariant, value);
        QFETCH(QJsonValue, expected);
        QCOMPARE(GadgetJson::valueToJson(value), expected);
    }

    void testReadStringList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("strings") << QByteArray("['a', 'b']") << QStringList({QStringLiteral("a"), QStringLiteral("b")});
        QTest::newRow("empty") << QByteArray("[]") << QStringList();
        // The number and the JSON null both become null strings, while '' stays empty but not
        // null.
        QTest::newRow("mixed") << QByteArray("[1, 'x', null, '']")
                               << QStringList({QString(), QStringLiteral("x"), QString(), QLatin1String("")});
        QTest::newRow("not an array") << QByteArray("{'a': 'b'}") << QStringList();
    }

    void testReadStringList()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        const auto doc = QJsonDocument::fromJson(json.replace('\'', '"'));
        // The value may be an array or an object, so that the "not an array" row hands over an
        // object and expects an empty list.
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        // Goes through sameValue because comparing the lists with == would not tell null entries
        // from empty ones.
        QVERIFY(sameValue(GadgetJson::readStringList(value), expected));
    }

    void testTranslatedValue_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");

        const QByteArray all = "{'Name': 'A', 'Name[de]': 'B', 'Name[de_CH]': 'C'}";
        QTest::newRow("territory") << QStringLiteral("de_CH") << all << QStringLiteral("C");
        // There is no entry for de_DE, so the lookup falls back from the territory to the language
        // and finds 'Name[de]'.
        QTest::newRow("language") << QStringLiteral("de_DE") << all << QStringLiteral("B");
        QTest::newRow("plain") << QStringLiteral("fr_FR") << all << QStringLiteral("A");
        QTest::newRow("C locale") << QStringLiteral("C") << all << QStringLiteral("A");
        // The first key found decides: its value 5 gives a null string, and the plain 'A' is not
        // tried. An empty translation likewise wins over 'A'.
        QTest::newRow("not a string ends the lookup")
            << QStringLiteral("de_DE") << QByteArray("{'Name': 'A', 'Name[de]': 5}") << QString();
        QTest::newRow("missing") << QStringLiteral("de_DE") << QByteArray("{'Other': 'A'}") << QString();
        QTest::newRow("empty translation")
            << QStringLiteral("de_DE") << QByteArray("{'Name': 'A', 'Name[de]': ''}") << QString(QLatin1String(""));
    }

    void testTranslatedValue()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);

        const QLocale previous;
        // The default locale is shared by the whole process. It is restored before the comparisons
        // because a failing QCOMPARE returns from the function at once.
        QLocale::setDefault(QLocale(locale));
        const auto result = GadgetJson::translatedValue(parseObject(json.constData()), QStringLiteral("Name"));
        QLocale::setDefault(previous);
        QCOMPARE(result, expected);
        // Needed besides the comparison above, for which null and empty strings are equal.
        QCOMPARE(result.isNull(), expected.isNull());
    }

    // Eight threads read four zones, so two threads share each zone while others use different
    // ones. A result carrying another thread's zone, or a shifted wall clock, counts as a failure.
    void testTimeZoneCacheConcurrentUse()
    {
        const QByteArray zones[] = {"Europe/Berlin", "America/New_York", "Asia/Tokyo", "Australia/Sydney"};
        // The threads just count mismatches, and the verdict is given on the test's own thread.
        // The counter is captured by reference, so it has to outlive them.
        std::atomic<int> failures {0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 8; ++t) {
            const QByteArray zone = zones[t % 4];
            threads.emplace_back(QThread::create([zone, &failures]() {
                const auto obj =
                    QJsonObject {{QStringLiteral("time"),
                                  QJsonObject {{QStringLiteral("value"), QStringLiteral("2024-05-01T10:00:00")},
                                               {QStringLiteral("timezone"), QString::fromUtf8(zone)}}}};
                for (int i = 0; i < 200; ++i) {
                    const auto g = GadgetJson::fromJson<SampleGadget>(obj);
                    if (g.time().timeZone().id() != zone || g.time().time() != QTime(10, 0)) {
                        ++failures;
                    }
                }
            }));
        }
        // Started in a loop of their own, after all have been created, so that their reads overlap
        // as much as possible.
        for (auto &thread : threads) {
            thread->start();
        }
        for (auto &thread : threads) {
            // The limit of 30 seconds turns a deadlock into a test failure instead of a hanging
            // run.
            QVERIFY(thread->wait(30000));
        }
        QCOMPARE(failures.load(), 0);
    }

    void testFromVariantMap_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QByteArray>("property"); // empty: the whole gadget stays unchanged
        QTest::addColumn<QVariant>("expected");

        auto map = [](const char *key, const QVariant &value) {
            return QVariantMap {{QString::fromUtf8(key), value}};
        };
        QTest::newRow("string") << map("name", QStringLiteral("X")) << QByteArray("name")
                                << QVariant(QStringLiteral("X"));
        // Variant maps convert more freely than JSON: the text "12" becomes 12 here, while '3' in
        // JSON gives a count of 0.
        QTest::newRow("converted number") << map("count", QStringLiteral("12")) << QByteArray("count") << QVariant(12);
        QTest::newRow("converted float") << map("latitude", 2) << QByteArray("latitude") << QVariant::fromValue(2.0f);
        QTest::newRow("enum key") << map("kind", QStringLiteral("Beta")) << QByteArray("kind")
                                  << QVariant(int(SampleGadget::Beta));
        QTest::newRow("flag keys") << map("types", QStringLiteral("Stop|Station")) << QByteArray("types")
                                   << QVariant(3);
        QTest::newRow("date-time") << map("time", berlinTime()) << QByteArray("time") << QVariant(berlinTime());
        QTest::newRow("no such property") << map("nonsense", 1) << QByteArray() << QVariant();
        QTest::newRow("derived property") << map("hasName", true) << QByteArray() << QVariant();
        QTest::newRow("unstored property") << map("nameAlias", QStringLiteral("X")) << QByteArray() << QVariant();
        QTest::newRow("read-only property") << map("label", QStringLiteral("X")) << QByteArray() << QVariant();
        // The text cannot become a rectangle, so the box set beforehand must stay instead of being
        // reset to an empty one.
        QTest::newRow("refused conversion") << map("box", QStringLiteral("X")) << QByteArray() << QVariant();
    }

    void testFromVariantMap()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, expected);

        SampleGadget g;
        // Name and box get values of their own so that a wrongly accepted entry shows up;
        // nameAlias, for instance, would overwrite name.
        g.setName(QStringLiteral("before"));
        g.setBox(QRectF(1, 2, 3, 4));
        const auto before = GadgetJson::toJson(g);
        GadgetUtil::fromVariantMap(map, g);
        if (property.isEmpty()) {
            QCOMPARE(GadgetJson::toJson(g), before);
        } else {
            const auto actual = readProperty(g, property.constData());
            QVERIFY2(sameValue(actual, expected), qPrintable(describe(actual)));
        }
    }
};

VELMORA_TEST_MAIN(GadgetJsonTest)

#include "tst_gadgetjson.moc"
