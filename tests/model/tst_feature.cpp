/*
 * Checks a train coach feature as a value, its JSON form and display text, and the helpers that
 * sort, search and combine lists of features. Table rows describe features in a short text
 * notation; the functions at the top parse it into objects before the call and turn results back
 * into text, so lists can be compared as strings. Two ways of combining are kept apart: merging
 * takes the larger quantity and lets Unavailable win over Available, whereas aggregation adds
 * quantities up and prefers what is available. The display tests install a shared translator,
 * which is removed again after each test.
 */
#include "testmain.h"

#include <feature.h>
#include <featurelistutil.h>
#include <translation.h>

#include <QJsonDocument>
#include <QMetaEnum>
#include <QMetaProperty>

using namespace Velmora;

namespace {

// Stops the whole test program on an unknown key. keyToValue() would report it as -1, and a
// misspelt row would then run with a meaningless value instead of pointing at the mistake.
template<typename E>
E enumFromKey(const QString &key)
{
    bool ok = false;
    const auto value = QMetaEnum::fromType<E>().keyToValue(key.toUtf8().constData(), &ok);
    if (!ok) {
        qFatal("unknown enum key in test data: %s", qPrintable(key));
    }
    return static_cast<E>(value);
}

// A value without an enumerator has a null key, which becomes an empty string here; describe()
// then yields text that parseFeature() rejects.
template<typename E>
QString enumKey(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(value));
}

// Compact notation for test tables: "Type[/name][:Availability][*quantity]", e.g. "Toilet:Unavailable*2" or
// "Other/Bar".
Feature parseFeature(const QString &spec)
{
    // The parts are cut off from the back: "Toilet:Unavailable*2" first gives quantity 2, then
    // Unavailable, and leaves "Toilet" as the type. Looking for the colon first would pass
    // "Unavailable*2" to enumFromKey() and end the program. Since the first match is used, a name
    // can hold neither '*' nor ':'.
    QString rest = spec;
    int quantity = 0;
    if (const auto i = rest.indexOf(QLatin1Char('*')); i >= 0) {
        quantity = rest.mid(i + 1).toInt();
        rest.truncate(i);
    }
    auto availability = Feature::Unknown;
    if (const auto i = rest.indexOf(QLatin1Char(':')); i >= 0) {
        availability = enumFromKey<Feature::Availability>(rest.mid(i + 1));
        rest.truncate(i);
    }
    QString name;
    if (const auto i = rest.indexOf(QLatin1Char('/')); i >= 0) {
        name = rest.mid(i + 1);
        rest.truncate(i);
    }
    Feature f(enumFromKey<Feature::Type>(rest), availability);
    f.setName(name);
    f.setQuantity(quantity);
    return f;
}

// Writes the notation that parseFeature() reads, with the parts in the same order and defaults
// omitted, so a row's text and the described result can be equal. Description and disruption
// effect have no place in it; a difference in those would go unseen and needs a comparison of its
// own.
QString describe(const Feature &f)
{
    QString s = enumKey(f.type());
    if (!f.name().isEmpty()) {
        s += QLatin1Char('/') + f.name();
    }
    if (f.availability() != Feature::Unknown) {
        s += QLatin1Char(':') + enumKey(f.availability());
    }
    if (f.quantity() != 0) {
        s += QLatin1Char('*') + QString::number(f.quantity());
    }
    return s;
}

// Keeps the order of the row and does not sort, so a table for a function that expects sorted
// input has to list its features in sorted order.
std::vector<Feature> parseList(const QStringList &specs)
{
    std::vector<Feature> features;
    for (const auto &spec : specs) {
        features.push_back(parseFeature(spec));
    }
    return features;
}

QStringList describeList(const std::vector<Feature> &features)
{
    QStringList l;
    for (const auto &f : features) {
        l.push_back(describe(f));
    }
    return l;
}

QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

} // namespace

class FeatureTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also when a comparison failed
    // and returned early. Without it a translator would stay installed for later tests, and the
    // one in testTypeDisplayName() refers to a local list that is gone by then.
    void cleanup() { Translation::setTranslator({}); }

    void testDefaults()
    {
        Feature f;
        QCOMPARE(f.type(), Feature::NoFeature);
        QCOMPARE(f.availability(), Feature::Unknown);
        QCOMPARE(f.disruptionEffect(), Disruption::NormalService);
        QCOMPARE(f.quantity(), 0);
        QVERIFY(f.name().isEmpty());

        Feature g(Feature::Toilet, Feature::Limited);
        QCOMPARE(g.type(), Feature::Toilet);
        QCOMPARE(g.availability(), Feature::Limited);
        QCOMPARE(g.quantity(), 0);

        // setters detach
        Feature h = g;
        h.setQuantity(2);
        QCOMPARE(g.quantity(), 0);

        const QVariant v = g;
        QCOMPARE(v.value<Feature>().type(), Feature::Toilet);
    }

    void testProperties()
    {
        // Lists the properties in declaration order and picks out those that are stored and
        // writable. displayName is missing from the second list because it is derived from name
        // and type. Adding, removing or reordering a property breaks the exact comparison.
        const auto &mo = Feature::staticMetaObject;
        QStringList stored;
        QStringList all;
        for (int i = 0; i < mo.propertyCount(); ++i) {
            const auto p = mo.property(i);
            all.push_back(QString::fromLatin1(p.name()));
            if (p.isStored() && p.isWritable()) {
                stored.push_back(QString::fromLatin1(p.name()));
            }
        }
        QCOMPARE(all,
                 QStringList({QStringLiteral("name"), QStringLiteral("displayName"), QStringLiteral("description"),
                              QStringLiteral("type"), QStringLiteral("availability"),
                              QStringLiteral("disruptionEffect"), QStringLiteral("quantity")}));
        QCOMPARE(stored,
                 QStringList({QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("type"),
                              QStringLiteral("availability"), QStringLiteral("disruptionEffect"),
                              QStringLiteral("quantity")}));
        // the enumeration of the other scope resolves, so QML and the serialiser see its keys
        const auto effect = mo.property(mo.indexOfProperty("disruptionEffect"));
        QVERIFY(effect.isEnumType());
        QCOMPARE(effect.enumerator().enclosingMetaObject(), &Disruption::staticMetaObject);
    }

    // The key names are stored in files; they must never change.
    void testEnumKeys_data()
    {
        QTest::addColumn<QByteArray>("enumName");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("values");

        // The position in both lists pairs a key with its number. The numbers also give the sort
        // order: the tests further down expect AirConditioning (1) before Toilet (9) and Other
        // (14) last.
        QTest::newRow("Feature::Type")
            << QByteArray("Type")
            << QStringList({QStringLiteral("NoFeature"), QStringLiteral("AirConditioning"),
                            QStringLiteral("Restaurant"), QStringLiteral("ToddlerArea"), QStringLiteral("FamilyArea"),
                            QStringLiteral("WheelchairAccessible"), QStringLiteral("SilentArea"),
                            QStringLiteral("BusinessArea"), QStringLiteral("BikeStorage"), QStringLiteral("Toilet"),
                            QStringLiteral("WheelchairAccessibleToilet"), QStringLiteral("InformationPoint"),
                            QStringLiteral("WiFi"), QStringLiteral("PowerSockets"), QStringLiteral("Other")})
            << QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
        QTest::newRow("Feature::Availability")
            << QByteArray("Availability")
            << QStringList({QStringLiteral("Unknown"), QStringLiteral("Available"), QStringLiteral("Unavailable"),
                            QStringLiteral("Limited"), QStringLiteral("Conditional")})
            << QList<int>({0, 1, 2, 3, 4});
        QTest::newRow("Disruption::Effect")
            << QByteArray("Disruption::Effect")
            << QStringList({QStringLiteral("NormalService"), QStringLiteral("NoService")}) << QList<int>({0, 1024});
    }

    void testEnumKeys()
    {
        QFETCH(QByteArray, enumName);
        QFETCH(QStringList, keys);
        QFETCH(QList<int>, values);

        const QMetaObject *mo = &Feature::staticMetaObject;
        // Feature's meta-object is the default, and the prefix "Disruption::" selects the other
        // one. Its 12 characters are cut off because indexOfEnumerator() looks for the bare name
        // "Effect".
        QByteArray name = enumName;
        if (enumName.startsWith("Disruption::")) {
            mo = &Disruption::staticMetaObject;
            name = enumName.mid(12);
        }
        const auto me = mo->enumerator(mo->indexOfEnumerator(name.constData()));
        QVERIFY(me.isValid());
        // Checked before the loop because QCOMPARE leaves the test on failure; otherwise a new
        // enumerator would make keys.at(i) run past the end.
        QCOMPARE(me.keyCount(), keys.size());
        for (int i = 0; i < me.keyCount(); ++i) {
            QCOMPARE(QString::fromLatin1(me.key(i)), keys.at(i));
            QCOMPARE(me.value(i), values.at(i));
        }
    }

    void testIsSame_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        QTest::addColumn<bool>("same");

        QTest::newRow("different types") << QStringLiteral("Toilet") << QStringLiteral("WiFi") << false;
        // The type alone decides here; the names differ in more than case and are still ignored.
        QTest::newRow("same type, names ignored")
            << QStringLiteral("Toilet/WC") << QStringLiteral("Toilet/Restroom") << true;
        QTest::newRow("same type, availability ignored")
            << QStringLiteral("WiFi:Available*1") << QStringLiteral("WiFi:Unavailable*3") << true;
        // Other says nothing about the kind of feature, so its name takes part in the comparison,
        // without regard to case.
        QTest::newRow("other, case differs") << QStringLiteral("Other/Bar") << QStringLiteral("Other/bAR") << true;
        QTest::newRow("other, names differ") << QStringLiteral("Other/Bar") << QStringLiteral("Other/Shop") << false;
        QTest::newRow("other vs named toilet")
            << QStringLiteral("Other/Toilet") << QStringLiteral("Toilet/Toilet") << false;
        QTest::newRow("no feature") << QStringLiteral("NoFeature") << QStringLiteral("NoFeature") << true;
    }

    void testIsSame()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(bool, same);
        QCOMPARE(Feature::isSame(parseFeature(lhs), parseFeature(rhs)), same);
        QCOMPARE(Feature::isSame(parseFeature(rhs), parseFeature(lhs)), same);
    }

    void testMergeAvailability_data()
    {
        QTest::addColumn<Feature::Availability>("lhs");
        QTest::addColumn<Feature::Availability>("rhs");
        QTest::addColumn<Feature::Availability>("expected");

        // Unknown carries no information and gives way to the other side, whichever side that is.
        QTest::newRow("unknown/limited") << Feature::Unknown << Feature::Limited << Feature::Limited;
        QTest::newRow("limited/unknown") << Feature::Limited << Feature::Unknown << Feature::Limited;
        QTest::newRow("unknown/unknown") << Feature::Unknown << Feature::Unknown << Feature::Unknown;
        // Between Available and Unavailable the worse value wins in both orders. aggregate()
        // decides the opposite way.
        QTest::newRow("available/unavailable") << Feature::Available << Feature::Unavailable << Feature::Unavailable;
        QTest::newRow("unavailable/available") << Feature::Unavailable << Feature::Available << Feature::Unavailable;
        QTest::newRow("available/available") << Feature::Available << Feature::Available << Feature::Available;
        QTest::newRow("available/conditional") << Feature::Available << Feature::Conditional << Feature::Conditional;
        // Neither of Limited and Conditional outranks the other, so lhs is kept and the result
        // depends on the argument order: Limited with Conditional gives Limited, and swapped it
        // gives Conditional.
        QTest::newRow("limited/conditional") << Feature::Limited << Feature::Conditional << Feature::Limited;
        QTest::newRow("conditional/limited") << Feature::Conditional << Feature::Limited << Feature::Conditional;
        QTest::newRow("unavailable/limited") << Feature::Unavailable << Feature::Limited << Feature::Unavailable;
    }

    void testMergeAvailability()
    {
        QFETCH(Feature::Availability, lhs);
        QFETCH(Feature::Availability, rhs);
        QFETCH(Feature::Availability, expected);
        const auto merged = Feature::merge(Feature(Feature::Toilet, lhs), Feature(Feature::Toilet, rhs));
        QCOMPARE(merged.availability(), expected);
    }

    void testMerge()
    {
        // The winning values are spread over both sides: the longer name, the effect and the
        // larger quantity come from rhs, the longer description and the known availability from
        // lhs. A merge that simply took one side would fail.
        Feature lhs(Feature::Restaurant, Feature::Available);
        lhs.setName(QStringLiteral("Bistro"));
        lhs.setDescription(QStringLiteral("Hot and cold snacks"));
        lhs.setQuantity(1);
        Feature rhs(Feature::Restaurant, Feature::Unknown);
        rhs.setName(QStringLiteral("Restaurant"));
        rhs.setDescription(QStringLiteral("Snacks"));
        rhs.setDisruptionEffect(Disruption::NoService);
        rhs.setQuantity(2);

        const auto merged = Feature::merge(lhs, rhs);
        QCOMPARE(merged.type(), Feature::Restaurant);
        QCOMPARE(merged.name(), QLatin1String("Restaurant"));
        QCOMPARE(merged.description(), QLatin1String("Hot and cold snacks"));
        QCOMPARE(merged.availability(), Feature::Available);
        QCOMPARE(merged.disruptionEffect(), Disruption::NoService);
        // The larger quantity is taken, not the sum of 3, whereas aggregate() adds quantities up.
        QCOMPARE(merged.quantity(), 2);
        // the inputs are untouched
        QCOMPARE(lhs.name(), QLatin1String("Bistro"));
        QCOMPARE(lhs.disruptionEffect(), Disruption::NormalService);

        // equal length: the one sorting first
        lhs.setName(QStringLiteral("Beta"));
        rhs.setName(QStringLiteral("Alfa"));
        QCOMPARE(Feature::merge(lhs, rhs).name(), QLatin1String("Alfa"));
        // Swapped arguments have to give the same name, so the tie is broken by the text and not
        // by the side.
        QCOMPARE(Feature::merge(rhs, lhs).name(), QLatin1String("Alfa"));
        // the type is always lhs's, also for features that are the same by name only
        QCOMPARE(
            Feature::merge(parseFeature(QStringLiteral("Other/bar")), parseFeature(QStringLiteral("Toilet"))).type(),
            Feature::Other);
    }

    void testTypeDisplayName_data()
    {
        QTest::addColumn<Feature::Type>("type");
        QTest::addColumn<QString>("text");

        // NoFeature and Other have no text of their own, so an empty result is expected; for Other
        // the feature's name has to say what it is.
        QTest::newRow("NoFeature") << Feature::NoFeature << QString();
        QTest::newRow("AirConditioning") << Feature::AirConditioning << QStringLiteral("Air conditioning");
        QTest::newRow("Restaurant") << Feature::Restaurant << QStringLiteral("Bistro or restaurant");
        QTest::newRow("ToddlerArea") << Feature::ToddlerArea << QStringLiteral("Toddler area");
        QTest::newRow("FamilyArea") << Feature::FamilyArea << QStringLiteral("Family area");
        QTest::newRow("WheelchairAccessible")
            << Feature::WheelchairAccessible << QStringLiteral("Wheelchair accessible");
        QTest::newRow("SilentArea") << Feature::SilentArea << QStringLiteral("Quiet area");
        QTest::newRow("BusinessArea") << Feature::BusinessArea << QStringLiteral("Business area");
        QTest::newRow("BikeStorage") << Feature::BikeStorage << QStringLiteral("Bike storage");
        QTest::newRow("Toilet") << Feature::Toilet << QStringLiteral("Toilet");
        QTest::newRow("WheelchairAccessibleToilet")
            << Feature::WheelchairAccessibleToilet << QStringLiteral("Wheelchair accessible toilet");
        QTest::newRow("InformationPoint") << Feature::InformationPoint << QStringLiteral("Information point");
        QTest::newRow("WiFi") << Feature::WiFi << QStringLiteral("Wi-Fi");
        QTest::newRow("PowerSockets") << Feature::PowerSockets << QStringLiteral("Power sockets");
        QTest::newRow("Other") << Feature::Other << QString();
        QTest::newRow("out of range") << static_cast<Feature::Type>(99) << QString();
    }

    void testTypeDisplayName()
    {
        QFETCH(Feature::Type, type);
        QFETCH(QString, text);

        // without a catalogue the English text comes back
        QCOMPARE(Feature::typeDisplayName(type), text);

        QByteArrayList calls;
        // Records what is looked up and wraps the message in angle brackets, so a translated text
        // can be told from the English fallback. The lambda holds a reference to calls and must
        // not be called once this function has returned; cleanup() removes it.
        Translation::setTranslator([&calls](const char *domain, const char *context, const char *msg) -> QString {
            calls.push_back(QByteArray(domain) + '|' + context + '|' + msg);
            return QStringLiteral("<") + QString::fromUtf8(msg) + QStringLiteral(">");
        });
        const auto translated = Feature::typeDisplayName(type);
        // A type without text must not reach the translator at all, hence the check on calls.
        if (text.isEmpty()) {
            QVERIFY(translated.isEmpty());
            QVERIFY(calls.isEmpty());
        } else {
            QCOMPARE(translated, QStringLiteral("<") + text + QStringLiteral(">"));
            // Comparing the entire list also proves that there was exactly one lookup. For WiFi
            // the entry is "velmora|train coach feature|Wi-Fi"; domain and context are part of
            // what is looked up, so changing either would miss existing catalogue entries.
            QCOMPARE(calls, QByteArrayList({"velmora|train coach feature|" + text.toUtf8()}));
        }
    }

    void testDisplayName()
    {
        // Translates one message only and returns an empty string for the rest, which lets the
        // same translator serve the translated and the untranslated case.
        Translation::setTranslator([](const char *, const char *, const char *msg) -> QString {
            return qstrcmp(msg, "Wi-Fi") == 0 ? QStringLiteral("WLAN") : QString();
        });

        Feature f(Feature::WiFi, Feature::Available);
        QCOMPARE(f.displayName(), QLatin1String("WLAN"));
        const auto &mo = Feature::staticMetaObject;
        // Reads the value by property name through the meta-object, the way QML does, and must
        // agree with the direct call.
        QCOMPARE(mo.property(mo.indexOfProperty("displayName")).readOnGadget(&f).toString(), QLatin1String("WLAN"));
        f.setName(QStringLiteral("Free hotspot"));
        QCOMPARE(f.displayName(), QLatin1String("Free hotspot"));
        // an empty answer of the catalogue means "not translated"
        QCOMPARE(Feature(Feature::Toilet, Feature::Unknown).displayName(), QLatin1String("Toilet"));
        // Other has no type text, so without a name nothing is left to show; the next check gives
        // it one.
        QVERIFY(Feature(Feature::Other, Feature::Available).displayName().isEmpty());
        QCOMPARE(parseFeature(QStringLiteral("Other/Shop")).displayName(), QLatin1String("Shop"));
    }

    void testToJson_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QByteArray>("json");

        // Type, availability and effect are written even at their defaults, while an empty name
        // and quantity 0 are left out.
        QTest::newRow("default") << QStringLiteral("NoFeature")
                                 << QByteArray(R"({"availability":"Unknown","disruptionEffect":"NormalService",)"
                                               R"("type":"NoFeature"})");
        QTest::newRow("quantity 0 left out")
            << QStringLiteral("WiFi:Available")
            << QByteArray(R"({"availability":"Available","disruptionEffect":"NormalService","type":"WiFi"})");
        QTest::newRow("quantity 3")
            << QStringLiteral("Toilet:Limited*3")
            << QByteArray(R"({"availability":"Limited","disruptionEffect":"NormalService","quantity":3,)"
                          R"("type":"Toilet"})");
        QTest::newRow("name") << QStringLiteral("Other/Bar:Conditional")
                              << QByteArray(R"({"availability":"Conditional","disruptionEffect":"NormalService",)"
                                            R"("name":"Bar","type":"Other"})");
    }

    void testToJson()
    {
        QFETCH(QString, feature);
        QFETCH(QByteArray, json);
        const auto f = parseFeature(feature);
        const auto obj = Feature::toJson(f);
        QCOMPARE(compact(obj), json);
        // displayName depends on the translator in use, so it must not end up in stored data.
        QVERIFY(!obj.contains(QLatin1String("displayName")));
        QCOMPARE(describe(Feature::fromJson(obj)), describe(f));
    }

    void testJsonRoundTrip()
    {
        // Sets description and disruption effect as well, which the text notation cannot express,
        // so testToJson() does not vary them. No field keeps its default, as a field lost on the
        // way would otherwise go unnoticed.
        Feature f(Feature::BikeStorage, Feature::Unavailable);
        f.setName(QStringLiteral("Bike spaces"));
        f.setDescription(QStringLiteral("Reservation required"));
        f.setDisruptionEffect(Disruption::NoService);
        f.setQuantity(8);

        const auto obj = Feature::toJson(f);
        QCOMPARE(obj.value(QLatin1String("disruptionEffect")).toString(), QLatin1String("NoService"));
        QCOMPARE(obj.value(QLatin1String("description")).toString(), QLatin1String("Reservation required"));
        const auto g = Feature::fromJson(obj);
        QCOMPARE(g.name(), f.name());
        QCOMPARE(g.description(), f.description());
        QCOMPARE(g.type(), Feature::BikeStorage);
        QCOMPARE(g.availability(), Feature::Unavailable);
        QCOMPARE(g.disruptionEffect(), Disruption::NoService);
        QCOMPARE(g.quantity(), 8);

        // minimal form: everything else at its default
        const auto minimal = Feature::fromJson(QJsonDocument::fromJson(R"({"type":"PowerSockets"})").object());
        QCOMPARE(minimal.type(), Feature::PowerSockets);
        QCOMPARE(minimal.availability(), Feature::Unknown);
        QCOMPARE(minimal.disruptionEffect(), Disruption::NormalService);
        QCOMPARE(minimal.quantity(), 0);

        // lists keep their order
        const auto list = parseList(
            {QStringLiteral("AirConditioning:Available"), QStringLiteral("Toilet*2"), QStringLiteral("Other/Shop")});
        const auto array = Feature::toJson(list);
        QCOMPARE(array.size(), 3);
        QCOMPARE(describeList(Feature::fromJson(array)), describeList(list));
        // An empty array is valid input and gives an empty list.
        QVERIFY(Feature::fromJson(QJsonArray()).empty());
    }

    void testLessThan_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("sorted");

        // Types sort by enumerator value: AirConditioning 1, Toilet 9, WiFi 12 and Other 14.
        QTest::newRow("by type") << QStringList({QStringLiteral("WiFi"), QStringLiteral("Other/A"),
                                                 QStringLiteral("AirConditioning"), QStringLiteral("Toilet")})
                                 << QStringList({QStringLiteral("AirConditioning"), QStringLiteral("Toilet"),
                                                 QStringLiteral("WiFi"), QStringLiteral("Other/A")});
        QTest::newRow("other by name ignoring case")
            << QStringList({QStringLiteral("Other/shop"), QStringLiteral("Other/Bar"), QStringLiteral("Other/Quiet"),
                            QStringLiteral("PowerSockets")})
            << QStringList({QStringLiteral("PowerSockets"), QStringLiteral("Other/Bar"), QStringLiteral("Other/Quiet"),
                            QStringLiteral("Other/shop")});
        // Toilet/b and Toilet/a count as equal, so either may come first in the result;
        // testLessThan() does not compare their names.
        QTest::newRow("names of other types ignored")
            << QStringList({QStringLiteral("Toilet/b"), QStringLiteral("Restaurant/z"), QStringLiteral("Toilet/a")})
            << QStringList({QStringLiteral("Restaurant/z"), QStringLiteral("Toilet/b"), QStringLiteral("Toilet/a")});
    }

    void testLessThan()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, sorted);
        const auto result = FeatureListUtil::sort(parseList(input));
        // stable order is not promised for equal elements, so compare types and Other names only
        QCOMPARE(result.size(), static_cast<std::size_t>(sorted.size()));
        for (std::size_t i = 0; i < result.size(); ++i) {
            const auto expected = parseFeature(sorted.at(static_cast<int>(i)));
            QCOMPARE(result[i].type(), expected.type());
            if (expected.type() == Feature::Other) {
                QCOMPARE(result[i].name(), expected.name());
            }
        }
        // No element may sort before its predecessor; for a consistent ordering that proves the
        // whole list sorted. The bound is written as i + 1 < size because size - 1 would wrap
        // around for an empty list.
        for (std::size_t i = 0; i + 1 < result.size(); ++i) {
            QVERIFY(!FeatureListUtil::lessThan(result[i + 1], result[i]));
        }
    }

    void testFindByType()
    {
        const auto list = parseList({QStringLiteral("AirConditioning"), QStringLiteral("Toilet/first:Limited"),
                                     QStringLiteral("Toilet/second")});
        QCOMPARE(FeatureListUtil::findByType(list, Feature::Toilet).name(), QLatin1String("first"));
        // Without a match the result is a default feature, so callers can test for NoFeature. An
        // empty list gives the same answer.
        QCOMPARE(FeatureListUtil::findByType(list, Feature::WiFi).type(), Feature::NoFeature);
        QCOMPARE(FeatureListUtil::findByType({}, Feature::Toilet).type(), Feature::NoFeature);
    }

    void testAdd_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QStringList>("expected");

        const QStringList acToilet({QStringLiteral("AirConditioning"), QStringLiteral("Toilet")});
        // The availability makes no difference; the type alone causes the feature to be ignored.
        QTest::newRow("no feature ignored") << acToilet << QStringLiteral("NoFeature:Available") << acToilet;
        QTest::newRow("into empty list") << QStringList() << QStringLiteral("WiFi")
                                         << QStringList({QStringLiteral("WiFi")});
        QTest::newRow("appended last") << acToilet << QStringLiteral("WiFi")
                                       << QStringList({QStringLiteral("AirConditioning"), QStringLiteral("Toilet"),
                                                       QStringLiteral("WiFi")});
        // Restaurant (2) belongs between AirConditioning (1) and Toilet (9). The input lists in
        // this table are sorted already, so inserting at the right place keeps the result sorted.
        QTest::newRow("inserted between")
            << acToilet << QStringLiteral("Restaurant")
            << QStringList({QStringLiteral("AirConditioning"), QStringLiteral("Restaurant"), QStringLiteral("Toilet")});
        // Both are toilets, so they are merged in place instead of listed twice: the name WC comes
        // from the new feature, Unavailable beats Available, and the quantity is the larger one,
        // 2, not 3.
        QTest::newRow("merged into equal")
            << QStringList({QStringLiteral("AirConditioning"), QStringLiteral("Toilet:Available*1")})
            << QStringLiteral("Toilet/WC:Unavailable*2")
            << QStringList({QStringLiteral("AirConditioning"), QStringLiteral("Toilet/WC:Unavailable*2")});
        // Shows that case is ignored when sorting: compared by character code, the lower-case
        // "lounge" would come after "Shop".
        QTest::newRow("other sorted by name")
            << QStringList({QStringLiteral("WiFi"), QStringLiteral("Other/Bar"), QStringLiteral("Other/Shop")})
            << QStringLiteral("Other/lounge")
            << QStringList({QStringLiteral("WiFi"), QStringLiteral("Other/Bar"), QStringLiteral("Other/lounge"),
                            QStringLiteral("Other/Shop")});
        // The names differ only in case and are equally long, so the one sorting first is kept,
        // "Shop" with its capital letter. Unknown gives way to Available.
        QTest::newRow("other merged ignoring case")
            << QStringList({QStringLiteral("Other/Bar"), QStringLiteral("Other/Shop")})
            << QStringLiteral("Other/shop:Available")
            << QStringList({QStringLiteral("Other/Bar"), QStringLiteral("Other/Shop:Available")});
    }

    void testAdd()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, feature);
        QFETCH(QStringList, expected);
        auto features = parseList(list);
        FeatureListUtil::add(features, parseFeature(feature));
        QCOMPARE(describeList(features), expected);
    }

    void testAggregate_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QStringList>("expected");

        // The same availability on both sides lets the quantities add up: 2 + 1 = 3.
        QTest::newRow("quantities add up")
            << QStringList({QStringLiteral("Toilet:Available*2")}) << QStringLiteral("Toilet:Available*1")
            << QStringList({QStringLiteral("Toilet:Available*3")});
        // The unavailable toilets no longer count once an available one is there: the entry is
        // replaced as a whole, and the quantity becomes 1, not 3.
        QTest::newRow("available replaces unavailable")
            << QStringList({QStringLiteral("Toilet:Unavailable*2")}) << QStringLiteral("Toilet:Available*1")
            << QStringList({QStringLiteral("Toilet:Available*1")});
        // The mirrored case: the two unavailable ones are left out and the entry stays at 1, so
        // the result does not depend on which arrives first.
        QTest::newRow("unavailable does not spoil available")
            << QStringList({QStringLiteral("Toilet:Available*1")}) << QStringLiteral("Toilet:Unavailable*2")
            << QStringList({QStringLiteral("Toilet:Available*1")});
        QTest::newRow("limited replaces unavailable")
            << QStringList({QStringLiteral("WiFi:Unavailable")}) << QStringLiteral("WiFi:Limited")
            << QStringList({QStringLiteral("WiFi:Limited")});
        // Unknown is not treated as better than Unavailable, so nothing is replaced: the
        // availability stays Unavailable and the quantities add up, 1 + 2 = 3.
        QTest::newRow("unknown merges with unavailable")
            << QStringList({QStringLiteral("WiFi:Unavailable*1")}) << QStringLiteral("WiFi*2")
            << QStringList({QStringLiteral("WiFi:Unavailable*3")});
        QTest::newRow("both unavailable")
            << QStringList({QStringLiteral("WiFi:Unavailable*1")}) << QStringLiteral("WiFi:Unavailable*1")
            << QStringList({QStringLiteral("WiFi:Unavailable*2")});
        // The list has no toilet yet, so it is inserted at its sorted place, 9 between 1 and 12.
        QTest::newRow("inserted sorted") << QStringList({QStringLiteral("AirConditioning"), QStringLiteral("WiFi")})
                                         << QStringLiteral("Toilet*1")
                                         << QStringList({QStringLiteral("AirConditioning"), QStringLiteral("Toilet*1"),
                                                         QStringLiteral("WiFi")});
        // unlike add(), aggregate() keeps what it is given
        QTest::newRow("no feature kept") << QStringList({QStringLiteral("WiFi")}) << QStringLiteral("NoFeature")
                                         << QStringList({QStringLiteral("NoFeature"), QStringLiteral("WiFi")});
    }

    void testAggregate()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, feature);
        QFETCH(QStringList, expected);
        auto features = parseList(list);
        FeatureListUtil::aggregate(features, parseFeature(feature));
        QCOMPARE(describeList(features), expected);
    }

    void testMergeLists_data()
    {
        QTest::addColumn<QStringList>("lhs");
        QTest::addColumn<QStringList>("rhs");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("both empty") << QStringList() << QStringList() << QStringList();
        QTest::newRow("lhs empty") << QStringList() << QStringList({QStringLiteral("WiFi")})
                                   << QStringList({QStringLiteral("WiFi")});
        QTest::newRow("rhs empty") << QStringList({QStringLiteral("WiFi")}) << QStringList()
                                   << QStringList({QStringLiteral("WiFi")});
        // Toilet is in both lists and appears once, with Limited winning over Available and 2 as
        // the larger quantity. The others are woven in by type value, giving 1, 2, 9, 12, 13.
        QTest::newRow("interleaved") << QStringList({QStringLiteral("AirConditioning"),
                                                     QStringLiteral("Toilet:Available*1"),
                                                     QStringLiteral("PowerSockets")})
                                     << QStringList({QStringLiteral("Restaurant"), QStringLiteral("Toilet:Limited*2"),
                                                     QStringLiteral("WiFi")})
                                     << QStringList({QStringLiteral("AirConditioning"), QStringLiteral("Restaurant"),
                                                     QStringLiteral("Toilet:Limited*2"), QStringLiteral("WiFi"),
                                                     QStringLiteral("PowerSockets")});
        // Both names are equally long, and "BAR" sorts before "Bar" since upper-case letters have
        // the lower codes, so the spelling of rhs is kept.
        QTest::newRow("other merged ignoring case")
            << QStringList({QStringLiteral("Other/Bar")}) << QStringList({QStringLiteral("Other/BAR:Available")})
            << QStringList({QStringLiteral("Other/BAR:Available")});
        // Other features stay in name order, so that a later equal pair still meets and is merged
        QTest::newRow("other names interleaved")
            << QStringList({QStringLiteral("Other/a"), QStringLiteral("Other/c:Available")})
            << QStringList({QStringLiteral("Other/b"), QStringLiteral("Other/C:Limited")})
            << QStringList({QStringLiteral("Other/a"), QStringLiteral("Other/b"), QStringLiteral("Other/C:Limited")});
    }

    void testMergeLists()
    {
        // In the last row, a and b are taken first in name order, which brings c and C together;
        // they are merged into one entry, spelled C and Limited. Both inputs of a row are in
        // sorted order.
        QFETCH(QStringList, lhs);
        QFETCH(QStringList, rhs);
        QFETCH(QStringList, expected);
        QCOMPARE(describeList(FeatureListUtil::merge(parseList(lhs), parseList(rhs))), expected);
    }
};

VELMORA_TEST_MAIN(FeatureTest)

#include "tst_feature.moc"
