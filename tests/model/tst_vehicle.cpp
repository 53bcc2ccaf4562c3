/*
 * Tests VehicleSection, the record of one coach, and Vehicle, which holds an ordered list of them,
 * from defaults and property tables over JSON and merging to platform positions and icons. The
 * describe() helpers turn values into text, so that one comparison covers many fields and a
 * failure can be read. A section's features are one sorted list; the flags are a reduced view of
 * it, and setting them rewrites the list. Sections merge only if their names are equal, so the
 * merge tests name both sides alike. Copies share data until one is written, and several tests
 * keep a copy to check that.
 */
#include "testmain.h"

#include <feature.h>
#include <featurelistutil.h>
#include <vehicle.h>
#include <vehiclesection.h>

#include <QFile>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMetaProperty>

#include <limits>

using namespace Velmora;

namespace {

// A position of -1 means unknown, the same as in a default section, so giving just a name and a
// type makes a section without a platform position.
VehicleSection makeSection(const QString &name, VehicleSection::Type type = VehicleSection::PassengerCar,
                           float begin = -1.0f, float end = -1.0f)
{
    VehicleSection s;
    s.setName(name);
    s.setType(type);
    s.setPlatformPositionBegin(begin);
    s.setPlatformPositionEnd(end);
    return s;
}

// Keeps the order of the argument, so a test can hand over an unsorted list and check that the
// section sorts it.
std::vector<Feature> makeFeatures(std::initializer_list<std::pair<Feature::Type, Feature::Availability>> l)
{
    std::vector<Feature> features;
    for (const auto &[type, availability] : l) {
        features.emplace_back(type, availability);
    }
    return features;
}

// "Type:Availability*quantity" per feature, joined by ","
QString describe(const std::vector<Feature> &features)
{
    // Enum keys instead of numbers keep the expected strings readable and independent of the
    // enum's values.
    const auto typeEnum = QMetaEnum::fromType<Feature::Type>();
    const auto availabilityEnum = QMetaEnum::fromType<Feature::Availability>();
    QStringList l;
    for (const auto &f : features) {
        QString s = QString::fromLatin1(typeEnum.valueToKey(f.type()));
        // Name and quantity show up only when set, the name after a slash. A plain feature reads
        // "WiFi:Available", one with quantity 2 reads "Restaurant:Limited*2".
        if (!f.name().isEmpty()) {
            s += QLatin1Char('/') + f.name();
        }
        s += QLatin1Char(':') + QString::fromLatin1(availabilityEnum.valueToKey(f.availability()));
        if (f.quantity() != 0) {
            s += QLatin1Char('*') + QString::number(f.quantity());
        }
        l.push_back(s);
    }
    return l.join(QLatin1Char(','));
}

QString describe(const VehicleSection &s)
{
    // The fields are joined by | in a fixed order: name, type, begin/end, classes, decks,
    // connected sides, platform section, disruption effect, load, features. Enums and flags appear
    // as numbers. Positions have at most six significant digits, the default of QString::number(),
    // so a smaller rounding difference does not make two sections look unequal.
    return s.name() + QLatin1Char('|') + QString::number(s.type()) + QLatin1Char('|') +
        QString::number(s.platformPositionBegin()) + QLatin1Char('/') + QString::number(s.platformPositionEnd()) +
        QLatin1Char('|') + QString::number(s.classes().toInt()) + QLatin1Char('|') + QString::number(s.deckCount()) +
        QLatin1Char('|') + QString::number(s.connectedSides().toInt()) + QLatin1Char('|') + s.platformSectionName() +
        QLatin1Char('|') + QString::number(s.disruptionEffect()) + QLatin1Char('|') + QString::number(s.load()) +
        QLatin1Char('|') + describe(s.sectionFeatures());
}

// The list order is kept, so two lists give the same text only if equal sections stand at equal
// positions.
QString describe(const std::vector<VehicleSection> &sections)
{
    QStringList l;
    for (const auto &s : sections) {
        l.push_back(describe(s));
    }
    return l.join(QLatin1Char(';'));
}

// Names run from "1" to count. Two lists of the same length therefore have the same name at each
// index, which VehicleSection::merge() needs before it combines a pair.
std::vector<VehicleSection> numberedSections(int count, VehicleSection::Type type)
{
    std::vector<VehicleSection> sections;
    for (int i = 0; i < count; ++i) {
        sections.push_back(makeSection(QString::number(i + 1), type));
    }
    return sections;
}

// QJsonObject keeps its keys sorted, so the text does not depend on the order in which keys were
// written, and the expected strings list them alphabetically.
QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

QJsonObject parseObject(const QByteArray &json)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(json, &error);
    // Broken test data ends the process at once. The QCOMPARE and QVERIFY macros return without a
    // value on failure, so they cannot be used in a function that returns an object.
    if (error.error != QJsonParseError::NoError) {
        qFatal("invalid JSON in test data: %s", json.constData());
    }
    return doc.object();
}

// name, "stored", "writable" of every property, in declaration order
QStringList describeProperties(const QMetaObject &mo)
{
    QStringList l;
    for (int i = 0; i < mo.propertyCount(); ++i) {
        const auto prop = mo.property(i);
        QString s = QString::fromLatin1(prop.name());
        // A property counts as stored unless it is declared with STORED false, so a line without
        // the word marks a property declared that way.
        if (prop.isStored()) {
            s += QLatin1String(" stored");
        }
        if (prop.isWritable()) {
            s += QLatin1String(" writable");
        }
        l.push_back(s);
    }
    return l;
}

} // namespace

// The class has no data members: each slot builds its own values, so the order in which slots run
// does not matter. A slot whose name ends in _data only supplies the rows for its namesake.
class VehicleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // These defaults are also what reading JSON falls back to when keys are missing, which
    // testSectionJsonForms() checks. Positions start at -1 rather than 0 because 0 is a known
    // position, and a coach has one deck and connections on both sides until told otherwise.
    void testDefaults()
    {
        VehicleSection s;
        QCOMPARE(s.name(), QString());
        QCOMPARE(s.platformPositionBegin(), -1.0f);
        QCOMPARE(s.platformPositionEnd(), -1.0f);
        QVERIFY(!s.hasPlatformPosition());
        QCOMPARE(s.type(), VehicleSection::UnknownType);
        QCOMPARE(s.classes(), VehicleSection::Classes(VehicleSection::UnknownClass));
        QCOMPARE(s.deckCount(), 1);
        QCOMPARE(s.connectedSides(), VehicleSection::Front | VehicleSection::Back);
        QCOMPARE(s.disruptionEffect(), Disruption::NormalService);
        QCOMPARE(s.load(), Load::Unknown);
        QVERIFY(s.sectionFeatures().empty());
        QCOMPARE(s.features(), VehicleSection::Features());
        QVERIFY(s.featureList().isEmpty());
        QCOMPARE(s.iconName(), QString());

        Vehicle v;
        QVERIFY(v.isEmpty());
        QCOMPARE(v.direction(), Vehicle::UnknownDirection);
        // A known direction alone is content: with no name, sections or features set, the vehicle
        // no longer counts as empty.
        v.setDirection(Vehicle::Forward);
        QVERIFY(!v.isEmpty());
    }

    // The property tables are the JSON schema and what QML sees.
    void testProperties()
    {
        // The whole list is compared in declaration order, so adding, moving or redeclaring a
        // property fails here until the expected list is adapted. The flag view features can be
        // written but is not stored, since the JSON key of the same name holds the feature list.
        // featureList, sectionFeatures and iconName can only be read.
        QCOMPARE(describeProperties(VehicleSection::staticMetaObject),
                 QStringList({
                     QStringLiteral("name stored writable"),
                     QStringLiteral("platformPositionBegin stored writable"),
                     QStringLiteral("platformPositionEnd stored writable"),
                     QStringLiteral("type stored writable"),
                     QStringLiteral("classes stored writable"),
                     QStringLiteral("features writable"),
                     QStringLiteral("featureList"),
                     QStringLiteral("sectionFeatures"),
                     QStringLiteral("deckCount stored writable"),
                     QStringLiteral("connectedSides stored writable"),
                     QStringLiteral("disruptionEffect stored writable"),
                     QStringLiteral("load stored writable"),
                     QStringLiteral("platformSectionName stored writable"),
                     QStringLiteral("iconName"),
                 }));
        // The platform positions of a vehicle are worked out from its sections, so they are
        // neither stored nor writable. In contrast to a section, features is here the stored list
        // itself and cannot be written through the property.
        QCOMPARE(describeProperties(Vehicle::staticMetaObject),
                 QStringList({
                     QStringLiteral("name stored writable"),
                     QStringLiteral("direction stored writable"),
                     QStringLiteral("sections stored"),
                     QStringLiteral("platformPositionBegin"),
                     QStringLiteral("platformPositionEnd"),
                     QStringLiteral("features stored"),
                     QStringLiteral("combinedFeatures stored"),
                 }));

        // the flag view is writable by property, as QML does it
        VehicleSection s;
        const auto prop =
            VehicleSection::staticMetaObject.property(VehicleSection::staticMetaObject.indexOfProperty("features"));
        // writeOnGadget() works on a plain value that is no QObject and returns false if the write
        // fails. The variant is given the flags type that the property has. The check after it
        // shows that the write went through to the feature list.
        QVERIFY(prop.writeOnGadget(&s, QVariant::fromValue(VehicleSection::Features(VehicleSection::SilentArea))));
        QCOMPARE(describe(s.sectionFeatures()), QStringLiteral("SilentArea:Available"));
    }

    void testFlagFromFeature_data()
    {
        QTest::addColumn<Feature::Type>("type");
        QTest::addColumn<Feature::Availability>("availability");
        QTest::addColumn<VehicleSection::Features>("flags");

        const auto none = VehicleSection::Features();
        const auto typeEnum = QMetaEnum::fromType<Feature::Type>();
        // every type, available
        const std::pair<Feature::Type, VehicleSection::Features> mapping[] = {
            {Feature::NoFeature, none},
            {Feature::AirConditioning, VehicleSection::AirConditioning},
            {Feature::Restaurant, VehicleSection::Restaurant},
            {Feature::ToddlerArea, VehicleSection::ToddlerArea},
            {Feature::FamilyArea, none},
            {Feature::WheelchairAccessible, VehicleSection::WheelchairAccessible},
            {Feature::SilentArea, VehicleSection::SilentArea},
            {Feature::BusinessArea, none},
            {Feature::BikeStorage, VehicleSection::BikeStorage},
            {Feature::Toilet, none},
            {Feature::WheelchairAccessibleToilet, none},
            {Feature::InformationPoint, none},
            {Feature::WiFi, none},
            {Feature::PowerSockets, none},
            {Feature::Other, none},
        };
        // Ties the table to the enum: a new Feature type raises the key count and fails here until
        // it has a line above, with its flag or with none. Of the fifteen types, six have a flag.
        QCOMPARE(static_cast<int>(std::size(mapping)), typeEnum.keyCount());
        for (const auto &[type, flags] : mapping) {
            QTest::newRow(typeEnum.valueToKey(type)) << type << Feature::Available << flags;
        }

        // only an unavailable amenity does not count
        QTest::newRow("unavailable") << Feature::Restaurant << Feature::Unavailable << none;
        // A value streamed into a row must have exactly the type of its column, so a single enum
        // value is wrapped in VehicleSection::Features here and below. Two values joined by | are
        // of that type already.
        QTest::newRow("unknown availability")
            << Feature::Restaurant << Feature::Unknown << VehicleSection::Features(VehicleSection::Restaurant);
        QTest::newRow("limited") << Feature::SilentArea << Feature::Limited
                                 << VehicleSection::Features(VehicleSection::SilentArea);
        QTest::newRow("conditional") << Feature::BikeStorage << Feature::Conditional
                                     << VehicleSection::Features(VehicleSection::BikeStorage);
    }

    void testFlagFromFeature()
    {
        QFETCH(Feature::Type, type);
        QFETCH(Feature::Availability, availability);
        QFETCH(VehicleSection::Features, flags);

        VehicleSection s;
        // Only the feature list is set; features() has to work out the flag from type and
        // availability.
        s.setSectionFeatures({Feature(type, availability)});
        QCOMPARE(s.features(), flags);
    }

    // setFeatures() replaces the list instead of adding to it: each set flag becomes one feature
    // with availability Available, in the order of the feature types and not of the flags as
    // written. What flags cannot express is lost, so a Toilet vanishes and a Restaurant that was
    // Limited comes back as Available.
    void testFeatureFromFlags_data()
    {
        QTest::addColumn<VehicleSection::Features>("flags");
        QTest::addColumn<std::vector<Feature>>("before");
        QTest::addColumn<QString>("after");

        QTest::newRow("air conditioning") << VehicleSection::Features(VehicleSection::AirConditioning)
                                          << std::vector<Feature>() << QStringLiteral("AirConditioning:Available");
        QTest::newRow("restaurant") << VehicleSection::Features(VehicleSection::Restaurant) << std::vector<Feature>()
                                    << QStringLiteral("Restaurant:Available");
        QTest::newRow("toddler area") << VehicleSection::Features(VehicleSection::ToddlerArea) << std::vector<Feature>()
                                      << QStringLiteral("ToddlerArea:Available");
        QTest::newRow("wheelchair") << VehicleSection::Features(VehicleSection::WheelchairAccessible)
                                    << std::vector<Feature>() << QStringLiteral("WheelchairAccessible:Available");
        QTest::newRow("silent area") << VehicleSection::Features(VehicleSection::SilentArea) << std::vector<Feature>()
                                     << QStringLiteral("SilentArea:Available");
        QTest::newRow("bike storage") << VehicleSection::Features(VehicleSection::BikeStorage) << std::vector<Feature>()
                                      << QStringLiteral("BikeStorage:Available");
        QTest::newRow("replaces features without flag")
            << (VehicleSection::BikeStorage | VehicleSection::AirConditioning)
            << makeFeatures({{Feature::Toilet, Feature::Available}})
            << QStringLiteral("AirConditioning:Available,BikeStorage:Available");
        QTest::newRow("drops other availabilities")
            << VehicleSection::Features(VehicleSection::Restaurant)
            << makeFeatures({{Feature::Restaurant, Feature::Limited}, {Feature::WiFi, Feature::Available}})
            << QStringLiteral("Restaurant:Available");
        QTest::newRow("zero clears") << VehicleSection::Features()
                                     << makeFeatures({{Feature::Toilet, Feature::Available},
                                                      {Feature::Restaurant, Feature::Available}})
                                     << QString();
        // bits that name no amenity (as from an all-bits value) are skipped
        QTest::newRow("all bits") << VehicleSection::Features(-1) << std::vector<Feature>()
                                  << QStringLiteral("AirConditioning:Available,Restaurant:Available,"
                                                    "ToddlerArea:Available,WheelchairAccessible:Available,"
                                                    "SilentArea:Available,BikeStorage:Available");
    }

    void testFeatureFromFlags()
    {
        QFETCH(VehicleSection::Features, flags);
        QFETCH(std::vector<Feature>, before);
        QFETCH(QString, after);

        // The size has to be read first, because before is moved from below and its content cannot
        // be relied on after that.
        const auto beforeCount = before.size();
        VehicleSection s;
        s.setSectionFeatures(std::move(before));
        // The copy is made between the two setters, so it has to keep the old list while s gets
        // the new one.
        const VehicleSection copy(s);
        s.setFeatures(flags);
        QCOMPARE(describe(s.sectionFeatures()), after);
        // the setter detaches
        QCOMPARE(copy.sectionFeatures().size(), beforeCount);
    }

    // Every combination of flags survives the way through the feature list.
    void testFlagRoundTrip()
    {
        const auto me = QMetaEnum::fromType<VehicleSection::Features>();
        int all = 0;
        for (int i = 0; i < me.keyCount(); ++i) {
            all |= me.value(i);
        }
        // Counting from 0 to all visits each combination, provided that the flags fill the low
        // bits without a gap. Six flags make all 63 and give 64 rounds. A bit that had no feature
        // type would be missing from features() and fail the first comparison.
        for (int bits = 0; bits <= all; ++bits) {
            VehicleSection s;
            s.setFeatures(VehicleSection::Features(bits));
            QCOMPARE(s.features().toInt(), bits);
            // The setter must leave the list in the same order that setSectionFeatures()
            // establishes, given by FeatureListUtil::lessThan.
            QVERIFY(std::is_sorted(s.sectionFeatures().begin(), s.sectionFeatures().end(), FeatureListUtil::lessThan));

            QVariantList expected;
            // featureList holds one number per set flag, from the lowest bit up. For bits = 5 the
            // expected list is 1 and 4.
            for (int bit = 1; bit <= all; bit <<= 1) {
                if (bits & bit) {
                    expected.push_back(bit);
                }
            }
            QCOMPARE(s.featureList(), expected);
        }
    }

    void testSectionFeatures()
    {
        VehicleSection s;
        // Handed over out of order. The unavailable bike storage stays in the list but sets no
        // flag, and WiFi has no flag at all, so Restaurant alone is left in features() and
        // featureList().
        s.setSectionFeatures(makeFeatures({{Feature::BikeStorage, Feature::Unavailable},
                                           {Feature::WiFi, Feature::Available},
                                           {Feature::Restaurant, Feature::Available}}));
        // kept sorted
        QCOMPARE(describe(s.sectionFeatures()),
                 QStringLiteral("Restaurant:Available,BikeStorage:Unavailable,WiFi:Available"));
        QCOMPARE(s.features(), VehicleSection::Features(VehicleSection::Restaurant));
        QCOMPARE(s.featureList(), QVariantList({QVariant(int(VehicleSection::Restaurant))}));
        QCOMPARE(s.feature(Feature::WiFi).availability(), Feature::Available);
        // Asking for a type that the list does not contain gives a feature of type NoFeature, so
        // the type of the answer tells whether it was found.
        QCOMPARE(s.feature(Feature::Toilet).type(), Feature::NoFeature);

        const VehicleSection copy(s);
        // Taking hands the list over and leaves the section with an empty one. The copy made just
        // before still has its three entries, so taking must detach as well and not empty the
        // shared data.
        const auto taken = s.takeSectionFeatures();
        QCOMPARE(taken.size(), 3u);
        QVERIFY(s.sectionFeatures().empty());
        QCOMPARE(copy.sectionFeatures().size(), 3u);
    }

    // The features key is read in two forms. A string is the legacy form: it is split at |, blanks
    // are trimmed, keys are matched with case, and an unknown key is skipped without losing the
    // others. Each known key becomes an Available feature, sorted into the list, so BikeStorage
    // before ToddlerArea comes out the other way round. An array holds full features with
    // availability and quantity. A number or an object is ignored.
    void testSectionJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("features");
        QTest::addColumn<VehicleSection::Features>("flags");

        const QString none;
        QTest::newRow("no features key") << QByteArray(R"({"name":"7"})") << none << VehicleSection::Features();
        QTest::newRow("legacy string") << QByteArray(R"({"features":"AirConditioning|Restaurant"})")
                                       << QStringLiteral("AirConditioning:Available,Restaurant:Available")
                                       << (VehicleSection::AirConditioning | VehicleSection::Restaurant);
        QTest::newRow("legacy string, unknown key skipped")
            << QByteArray(R"({"features":"Restaurant|Teleporter|SilentArea"})")
            << QStringLiteral("Restaurant:Available,SilentArea:Available")
            << (VehicleSection::Restaurant | VehicleSection::SilentArea);
        QTest::newRow("legacy string, only unknown key")
            << QByteArray(R"({"features":"Teleporter"})") << none << VehicleSection::Features();
        QTest::newRow("legacy string, blanks around keys")
            << QByteArray(R"({"features":" BikeStorage | ToddlerArea "})")
            << QStringLiteral("ToddlerArea:Available,BikeStorage:Available")
            << (VehicleSection::BikeStorage | VehicleSection::ToddlerArea);
        QTest::newRow("legacy string, NoFeatures")
            << QByteArray(R"({"features":"NoFeatures"})") << none << VehicleSection::Features();
        QTest::newRow("legacy string, empty") << QByteArray(R"({"features":""})") << none << VehicleSection::Features();
        QTest::newRow("legacy string, case matters") << QByteArray(R"({"features":"restaurant|WheelchairAccessible"})")
                                                     << QStringLiteral("WheelchairAccessible:Available")
                                                     << VehicleSection::Features(VehicleSection::WheelchairAccessible);
        // The list is sorted after reading, which moves Restaurant before WiFi. Limited still
        // counts for the flag and WiFi has none, so the flags are Restaurant alone.
        QTest::newRow("array") << QByteArray(R"({"features":[{"type":"WiFi","availability":"Available"},)"
                                             R"({"type":"Restaurant","availability":"Limited","quantity":2}]})")
                               << QStringLiteral("Restaurant:Limited*2,WiFi:Available")
                               << VehicleSection::Features(VehicleSection::Restaurant);
        QTest::newRow("number ignored") << QByteArray(R"({"features":3})") << none << VehicleSection::Features();
        QTest::newRow("object ignored") << QByteArray(R"({"features":{"type":"WiFi"}})") << none
                                        << VehicleSection::Features();
    }

    void testSectionJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, features);
        QFETCH(VehicleSection::Features, flags);

        const auto s = VehicleSection::fromJson(parseObject(json));
        QCOMPARE(describe(s.sectionFeatures()), features);
        QCOMPARE(s.features(), flags);
    }

    // Some fields are left out while they have their default: name, platform section name,
    // disruption effect, load and features appear in the full form only. The positions are written
    // even when unknown, as -1.
    void testSectionJsonForms()
    {
        // minimal form: the keys that are always written, nothing else
        QCOMPARE(compact(VehicleSection::toJson(VehicleSection())),
                 QByteArray(R"({"classes":"UnknownClass","connectedSides":"Front|Back","deckCount":1,)"
                            R"("platformPositionBegin":-1,"platformPositionEnd":-1,"type":"UnknownType"})"));

        // an empty object gives the defaults, positions unknown
        const auto fromEmpty = VehicleSection::fromJson(QJsonObject());
        QCOMPARE(describe(fromEmpty), describe(VehicleSection()));
        const auto fromName = VehicleSection::fromJson(parseObject(R"({"name":"12"})"));
        QCOMPARE(fromName.name(), QStringLiteral("12"));
        // A missing position must give -1, not the 0 that a missing JSON number would convert to,
        // because 0 counts as a known position and would win a merge.
        QCOMPARE(fromName.platformPositionBegin(), -1.0f);
        QCOMPARE(fromName.platformPositionEnd(), -1.0f);
        QCOMPARE(fromName.deckCount(), 1);
        QCOMPARE(fromName.connectedSides(), VehicleSection::Front | VehicleSection::Back);

        // full form
        auto s = makeSection(QStringLiteral("21"), VehicleSection::RestaurantCar, 0.25f, 0.5f);
        s.setClasses(VehicleSection::FirstClass | VehicleSection::SecondClass);
        s.setDeckCount(2);
        s.setConnectedSides(VehicleSection::NoSide);
        s.setPlatformSectionName(QStringLiteral("C"));
        s.setDisruptionEffect(Disruption::NoService);
        s.setLoad(Load::High);
        // Passed with WiFi first; the expected text below has Restaurant first, as the section
        // sorts its list.
        s.setSectionFeatures(
            makeFeatures({{Feature::WiFi, Feature::Unavailable}, {Feature::Restaurant, Feature::Available}}));
        const auto obj = VehicleSection::toJson(s);
        QCOMPARE(compact(obj),
                 QByteArray(R"({"classes":"FirstClass|SecondClass","connectedSides":"NoSide","deckCount":2,)"
                            R"("disruptionEffect":"NoService","features":[)"
                            R"({"availability":"Available","disruptionEffect":"NormalService","type":"Restaurant"},)"
                            R"({"availability":"Unavailable","disruptionEffect":"NormalService","type":"WiFi"}],)"
                            R"("load":"High","name":"21","platformPositionBegin":0.25,"platformPositionEnd":0.5,)"
                            R"("platformSectionName":"C","type":"RestaurantCar"})"));
        // The way back has to restore each field that describe() prints, including the unavailable
        // WiFi, which the legacy flag string could not carry.
        QCOMPARE(describe(VehicleSection::fromJson(obj)), describe(s));

        // lists
        const std::vector<VehicleSection> sections {s, VehicleSection()};
        const auto array = VehicleSection::toJson(sections);
        QCOMPARE(array.size(), 2);
        QCOMPARE(describe(VehicleSection::fromJson(array)), describe(sections));
    }

    // A passenger car gives way to each other known type it is paired with here and beats only the
    // unknown type. Between other types the larger enum value decides, so a control car beats an
    // engine and a couchette car beats a restaurant car.
    void testMergeType_data()
    {
        QTest::addColumn<VehicleSection::Type>("lhs");
        QTest::addColumn<VehicleSection::Type>("rhs");
        QTest::addColumn<VehicleSection::Type>("expected");

        QTest::newRow("control car beats passenger car")
            << VehicleSection::ControlCar << VehicleSection::PassengerCar << VehicleSection::ControlCar;
        QTest::newRow("engine beats passenger car")
            << VehicleSection::Engine << VehicleSection::PassengerCar << VehicleSection::Engine;
        QTest::newRow("power car beats passenger car")
            << VehicleSection::PowerCar << VehicleSection::PassengerCar << VehicleSection::PowerCar;
        QTest::newRow("passenger car beats unknown")
            << VehicleSection::UnknownType << VehicleSection::PassengerCar << VehicleSection::PassengerCar;
        QTest::newRow("restaurant car beats passenger car")
            << VehicleSection::RestaurantCar << VehicleSection::PassengerCar << VehicleSection::RestaurantCar;
        QTest::newRow("sleeping car beats passenger car")
            << VehicleSection::PassengerCar << VehicleSection::SleepingCar << VehicleSection::SleepingCar;
        QTest::newRow("passenger car twice")
            << VehicleSection::PassengerCar << VehicleSection::PassengerCar << VehicleSection::PassengerCar;
        QTest::newRow("larger otherwise")
            << VehicleSection::Engine << VehicleSection::ControlCar << VehicleSection::ControlCar;
        QTest::newRow("couchette beats restaurant")
            << VehicleSection::RestaurantCar << VehicleSection::CouchetteCar << VehicleSection::CouchetteCar;
        QTest::newRow("unknown twice") << VehicleSection::UnknownType << VehicleSection::UnknownType
                                       << VehicleSection::UnknownType;
        QTest::newRow("engine beats unknown")
            << VehicleSection::UnknownType << VehicleSection::Engine << VehicleSection::Engine;
    }

    void testMergeType()
    {
        QFETCH(VehicleSection::Type, lhs);
        QFETCH(VehicleSection::Type, rhs);
        QFETCH(VehicleSection::Type, expected);

        // Both sections need the same name, because merge() returns lhs alone for different
        // coaches. The two calls below swap the arguments, as the choice of type must not depend
        // on their order.
        const auto l = makeSection(QStringLiteral("7"), lhs);
        const auto r = makeSection(QStringLiteral("7"), rhs);
        QCOMPARE(VehicleSection::merge(l, r).type(), expected);
        QCOMPARE(VehicleSection::merge(r, l).type(), expected);
    }

    // The sides combine like a bitwise AND: a side stays connected only if both inputs say so.
    // Front and Back have no side in common, which leaves NoSide. A section with both sides, the
    // default, therefore takes nothing away from the other input.
    void testMergeSides_data()
    {
        QTest::addColumn<VehicleSection::Sides>("lhs");
        QTest::addColumn<VehicleSection::Sides>("rhs");
        QTest::addColumn<VehicleSection::Sides>("expected");

        const auto both = VehicleSection::Front | VehicleSection::Back;
        const auto front = VehicleSection::Sides(VehicleSection::Front);
        const auto back = VehicleSection::Sides(VehicleSection::Back);
        const auto none = VehicleSection::Sides(VehicleSection::NoSide);
        QTest::newRow("both and front") << both << front << front;
        QTest::newRow("both and both") << both << both << both;
        QTest::newRow("front and back") << front << back << none;
        QTest::newRow("none and both") << none << both << none;
    }

    void testMergeSides()
    {
        QFETCH(VehicleSection::Sides, lhs);
        QFETCH(VehicleSection::Sides, rhs);
        QFETCH(VehicleSection::Sides, expected);

        auto l = makeSection(QStringLiteral("7"));
        l.setConnectedSides(lhs);
        auto r = makeSection(QStringLiteral("7"));
        r.setConnectedSides(rhs);
        QCOMPARE(VehicleSection::merge(l, r).connectedSides(), expected);
        QCOMPARE(VehicleSection::merge(r, l).connectedSides(), expected);
    }

    // The larger deck count wins, so the default of 1 gives way to a known 2 from either side. The
    // classes are united: first and third on one side and second on the other give all three, and
    // an unknown class adds nothing.
    void testMergeDecksAndClasses_data()
    {
        QTest::addColumn<int>("lhsDecks");
        QTest::addColumn<int>("rhsDecks");
        QTest::addColumn<int>("decks");
        QTest::addColumn<VehicleSection::Classes>("lhsClasses");
        QTest::addColumn<VehicleSection::Classes>("rhsClasses");
        QTest::addColumn<VehicleSection::Classes>("classes");

        const auto unknown = VehicleSection::Classes(VehicleSection::UnknownClass);
        const auto first = VehicleSection::Classes(VehicleSection::FirstClass);
        const auto second = VehicleSection::Classes(VehicleSection::SecondClass);
        QTest::newRow("1 and 2 decks") << 1 << 2 << 2 << unknown << unknown << unknown;
        QTest::newRow("2 and 1 decks") << 2 << 1 << 2 << first << unknown << first;
        QTest::newRow("classes combine") << 1 << 1 << 1 << first << second << (first | second);
        QTest::newRow("third class kept") << 1 << 1 << 1 << (first | VehicleSection::ThirdClass) << second
                                          << (first | second | VehicleSection::ThirdClass);
    }

    void testMergeDecksAndClasses()
    {
        QFETCH(int, lhsDecks);
        QFETCH(int, rhsDecks);
        QFETCH(int, decks);
        QFETCH(VehicleSection::Classes, lhsClasses);
        QFETCH(VehicleSection::Classes, rhsClasses);
        QFETCH(VehicleSection::Classes, classes);

        auto l = makeSection(QStringLiteral("7"));
        l.setDeckCount(lhsDecks);
        l.setClasses(lhsClasses);
        auto r = makeSection(QStringLiteral("7"));
        r.setDeckCount(rhsDecks);
        r.setClasses(rhsClasses);
        const auto merged = VehicleSection::merge(l, r);
        QCOMPARE(merged.deckCount(), decks);
        QCOMPARE(merged.classes(), classes);
    }

    // Begin and end are chosen separately: the value of lhs if it is 0 or more, otherwise that of
    // rhs. A begin of 0.1 without an end and an end of 0.4 without a begin thus combine to 0.1 and
    // 0.4. A 0.0 must not be mistaken for a missing value, and -0.5 is as unknown as -1.
    void testMergePositions_data()
    {
        QTest::addColumn<float>("lhsBegin");
        QTest::addColumn<float>("lhsEnd");
        QTest::addColumn<float>("rhsBegin");
        QTest::addColumn<float>("rhsEnd");
        QTest::addColumn<float>("begin");
        QTest::addColumn<float>("end");

        QTest::newRow("unknown and known") << -1.0f << -1.0f << 0.25f << 0.5f << 0.25f << 0.5f;
        QTest::newRow("known and unknown") << 0.25f << 0.5f << -1.0f << -1.0f << 0.25f << 0.5f;
        QTest::newRow("both known, lhs kept") << 0.1f << 0.2f << 0.3f << 0.4f << 0.1f << 0.2f;
        QTest::newRow("zero is known") << 0.0f << 0.1f << 0.3f << 0.4f << 0.0f << 0.1f;
        QTest::newRow("begin and end separately") << 0.1f << -1.0f << -1.0f << 0.4f << 0.1f << 0.4f;
        QTest::newRow("any negative is unknown") << -0.5f << -2.0f << 0.6f << 0.7f << 0.6f << 0.7f;
        QTest::newRow("both unknown") << -1.0f << -1.0f << -1.0f << -1.0f << -1.0f << -1.0f;
    }

    void testMergePositions()
    {
        QFETCH(float, lhsBegin);
        QFETCH(float, lhsEnd);
        QFETCH(float, rhsBegin);
        QFETCH(float, rhsEnd);
        QFETCH(float, begin);
        QFETCH(float, end);

        const auto l = makeSection(QStringLiteral("7"), VehicleSection::PassengerCar, lhsBegin, lhsEnd);
        const auto r = makeSection(QStringLiteral("7"), VehicleSection::PassengerCar, rhsBegin, rhsEnd);
        const auto merged = VehicleSection::merge(l, r);
        QCOMPARE(merged.platformPositionBegin(), begin);
        QCOMPARE(merged.platformPositionEnd(), end);
        // Both ends have to be known, so a section with one end missing does not count as having a
        // platform position.
        QCOMPARE(merged.hasPlatformPosition(), begin >= 0.0f && end >= 0.0f);
    }

    void testMergeSection()
    {
        // different coaches are not merged
        auto l = makeSection(QStringLiteral("7"), VehicleSection::PassengerCar);
        // rhs has a stronger type, known positions and, from the next line on, two decks. Anything
        // taken over from it despite the different name would show up in the comparison with lhs.
        auto r = makeSection(QStringLiteral("8"), VehicleSection::ControlCar, 0.1f, 0.2f);
        r.setDeckCount(2);
        QCOMPARE(describe(VehicleSection::merge(l, r)), describe(l));
        // names are compared exactly
        r.setName(QStringLiteral("7a"));
        QCOMPARE(describe(VehicleSection::merge(l, r)), describe(l));

        // the remaining fields of the same coach
        r.setName(QStringLiteral("7"));
        l.setPlatformSectionName(QStringLiteral("B"));
        r.setPlatformSectionName(QStringLiteral("BC"));
        l.setDisruptionEffect(Disruption::NormalService);
        r.setDisruptionEffect(Disruption::NoService);
        l.setLoad(Load::Low);
        r.setLoad(Load::Full);
        l.setSectionFeatures(makeFeatures({{Feature::Toilet, Feature::Available}}));
        r.setSectionFeatures(
            makeFeatures({{Feature::AirConditioning, Feature::Available}, {Feature::Toilet, Feature::Unavailable}}));
        // Recorded before the merge, because the result could share its data with lhs, and a write
        // without detaching would then change the input too.
        const auto lBefore = describe(l);
        // Of the platform section names the longer one wins, "BC" over "B". The disruption effect
        // and load of lhs stand although rhs has other values. The feature lists are united, and
        // for the Toilet that both contain, Unavailable replaces the Available of lhs.
        const auto merged = VehicleSection::merge(l, r);
        QCOMPARE(merged.platformSectionName(), QStringLiteral("BC"));
        QCOMPARE(merged.disruptionEffect(), Disruption::NormalService);
        QCOMPARE(merged.load(), Load::Low);
        QCOMPARE(describe(merged.sectionFeatures()), QStringLiteral("AirConditioning:Available,Toilet:Unavailable"));
        // the inputs are untouched
        QCOMPARE(describe(l), lBefore);
    }

    void testVehiclePlatformPositions_data()
    {
        QTest::addColumn<std::vector<VehicleSection>>("sections");
        QTest::addColumn<float>("begin");
        QTest::addColumn<float>("end");
        QTest::addColumn<bool>("hasPositions");

        // Without sections begin stays at the largest float and end at -1, the starting points for
        // finding a minimum and a maximum. hasPlatformPositions() is true because no section lacks
        // a position, so it does not tell by itself that begin is usable.
        QTest::newRow("no sections") << std::vector<VehicleSection>() << std::numeric_limits<float>::max() << -1.0f
                                     << true;
        // Begin is the smallest begin and end the largest end of the sections, whatever their
        // order in the list: 0.2 out of 0.5 and 0.2, and 0.7 out of 0.7 and 0.3.
        QTest::newRow("known")
            << std::vector<VehicleSection> {makeSection(QStringLiteral("1"), VehicleSection::PassengerCar, 0.5f, 0.7f),
                                            makeSection(QStringLiteral("2"), VehicleSection::PassengerCar, 0.2f, 0.3f)}
            << 0.2f << 0.7f << true;
        // The -1 of an unknown section wins the minimum but loses the maximum, so begin becomes -1
        // while end stays 0.7. A known end therefore does not mean that each section has a
        // position; hasPlatformPositions() does.
        QTest::newRow("one unknown") << std::vector<VehicleSection> {makeSection(QStringLiteral("1"),
                                                                                 VehicleSection::PassengerCar, 0.5f,
                                                                                 0.7f),
                                                                     makeSection(QStringLiteral("2"))}
                                     << -1.0f << 0.7f << false;
        QTest::newRow("all unknown") << std::vector<VehicleSection> {makeSection(QStringLiteral("1")),
                                                                     makeSection(QStringLiteral("2"))}
                                     << -1.0f << -1.0f << false;
        // One missing end is enough to make hasPlatformPositions() false, even though begin is
        // known.
        QTest::newRow("only end unknown")
            << std::vector<VehicleSection> {makeSection(QStringLiteral("1"), VehicleSection::PassengerCar, 0.5f, -1.0f)}
            << 0.5f << -1.0f << false;
    }

    void testVehiclePlatformPositions()
    {
        QFETCH(std::vector<VehicleSection>, sections);
        QFETCH(float, begin);
        QFETCH(float, end);
        QFETCH(bool, hasPositions);

        Vehicle v;
        v.setSections(sections);
        QCOMPARE(v.platformPositionBegin(), begin);
        QCOMPARE(v.platformPositionEnd(), end);
        QCOMPARE(v.hasPlatformPositions(), hasPositions);
    }

    // The result is the middle of the section: (0.2 + 0.3) / 2 = 0.25. The other section named "1"
    // would give 0.7, so the value shows which one was picked. A section without positions and a
    // name that is not found both give -1. QCOMPARE allows a small rounding difference between
    // floats, so the inexact 0.2f and 0.3f do no harm.
    void testPlatformPositionForSection()
    {
        Vehicle v;
        v.setSections(std::vector<VehicleSection> {
            makeSection(QStringLiteral("1"), VehicleSection::PassengerCar, 0.2f, 0.3f),
            makeSection(QStringLiteral("2")),
            makeSection(QStringLiteral("1"), VehicleSection::PassengerCar, 0.6f, 0.8f),
        });
        QCOMPARE(v.platformPositionForSection(QStringLiteral("1")), 0.25f); // the first match
        QCOMPARE(v.platformPositionForSection(QStringLiteral("2")), -1.0f);
        QCOMPARE(v.platformPositionForSection(QStringLiteral("3")), -1.0f);
        QCOMPARE(v.platformPositionForSection(QString()), -1.0f);
    }

    // The answer is true if no section lacks a platform section name, which includes a vehicle
    // without sections. A single unnamed section makes it false.
    void testPlatformSectionNames()
    {
        Vehicle v;
        QVERIFY(v.hasPlatformSectionNames());
        auto a = makeSection(QStringLiteral("1"));
        a.setPlatformSectionName(QStringLiteral("A"));
        auto b = makeSection(QStringLiteral("2"));
        v.setSections(std::vector<VehicleSection> {a, b});
        QVERIFY(!v.hasPlatformSectionNames());
        b.setPlatformSectionName(QStringLiteral("B"));
        // The vehicle holds its own copies, so the name given to b takes effect only once the list
        // is set again.
        v.setSections(std::vector<VehicleSection> {a, b});
        QVERIFY(v.hasPlatformSectionNames());
    }

    // With different counts the coaches cannot be paired, so the longer list is taken whole; with
    // equal counts they are merged index by index. The type shows the source of a section,
    // passenger car for lhs and control car for rhs. A merged pair is a control car as well, since
    // that type beats a passenger car.
    void testVehicleMergeSections_data()
    {
        QTest::addColumn<int>("lhsCount");
        QTest::addColumn<int>("rhsCount");
        QTest::addColumn<QString>("expected");

        const auto mergedType = QString::number(VehicleSection::ControlCar);
        const auto lhsType = QString::number(VehicleSection::PassengerCar);
        const auto rhsType = QString::number(VehicleSection::ControlCar);
        QTest::newRow("8 and 7") << 8 << 7 << lhsType;
        QTest::newRow("7 and 8") << 7 << 8 << rhsType;
        QTest::newRow("8 and 8") << 8 << 8 << mergedType;
        QTest::newRow("none and 3") << 0 << 3 << rhsType;
        QTest::newRow("3 and none") << 3 << 0 << lhsType;
        QTest::newRow("none and none") << 0 << 0 << QString();
    }

    void testVehicleMergeSections()
    {
        QFETCH(int, lhsCount);
        QFETCH(int, rhsCount);
        QFETCH(QString, expected);

        // lhs passenger cars without positions, rhs control cars with positions and two decks
        Vehicle l;
        l.setSections(numberedSections(lhsCount, VehicleSection::PassengerCar));
        Vehicle r;
        auto rSections = numberedSections(rhsCount, VehicleSection::ControlCar);
        // Positions and the second deck exist on rhs only, so the merged sections of equally long
        // lists must have got them from there.
        for (auto &s : rSections) {
            s.setPlatformPositionBegin(0.1f);
            s.setPlatformPositionEnd(0.2f);
            s.setDeckCount(2);
        }
        r.setSections(std::move(rSections));

        const auto merged = Vehicle::merge(l, r);
        const auto count = std::max(lhsCount, rhsCount);
        QCOMPARE(merged.sections().size(), static_cast<std::size_t>(count));
        if (lhsCount == rhsCount) {
            // Equal index means equal name here, as numberedSections() counts from 1 on both
            // sides, so each pair is really combined and not just copied from lhs.
            for (int i = 0; i < count; ++i) {
                QCOMPARE(describe(merged.sections()[i]),
                         describe(VehicleSection::merge(l.sections()[i], r.sections()[i])));
                QCOMPARE(merged.sections()[i].deckCount(), 2);
            }
        } else {
            // the longer list, unchanged
            QCOMPARE(describe(merged.sections()), describe(lhsCount > rhsCount ? l.sections() : r.sections()));
        }
        // If both lists are empty this loop does not run, and the expected column of that row
        // plays no part.
        for (const auto &s : merged.sections()) {
            QCOMPARE(QString::number(s.type()), expected);
        }
    }

    // The longer name wins, seven characters over five. The direction of lhs counts unless it is
    // unknown, so Backward is taken first and Forward as soon as lhs has it. The features are
    // united, and WiFi, Available in lhs and Limited in rhs, ends up Limited.
    void testVehicleMerge()
    {
        Vehicle l;
        l.setName(QStringLiteral("ICE 1"));
        Vehicle r;
        r.setName(QStringLiteral("ICE 123"));
        r.setDirection(Vehicle::Backward);
        l.setFeatures(makeFeatures({{Feature::WiFi, Feature::Available}}));
        r.setFeatures(makeFeatures({{Feature::Toilet, Feature::Available}, {Feature::WiFi, Feature::Limited}}));

        auto merged = Vehicle::merge(l, r);
        QCOMPARE(merged.name(), QStringLiteral("ICE 123"));
        QCOMPARE(merged.direction(), Vehicle::Backward);
        QCOMPARE(describe(merged.features()), QStringLiteral("Toilet:Available,WiFi:Limited"));

        l.setDirection(Vehicle::Forward);
        merged = Vehicle::merge(l, r);
        QCOMPARE(merged.direction(), Vehicle::Forward);
        QVERIFY(Vehicle::merge(Vehicle(), Vehicle()).isEmpty());
        // The merges wrote their own records, not the one empty values share.
        QVERIFY(Vehicle().isEmpty());
    }

    // combinedFeatures() sums up the vehicle and its coaches. Quantities of one type are added, 2
    // + 1 = 3 for Toilet, and one coach with bike storage is enough, so Available beats
    // Unavailable. Merging two versions of the same coach goes the other way: there Unavailable
    // wins, as testMergeSection() shows.
    void testCombinedFeatures()
    {
        auto a = makeSection(QStringLiteral("1"));
        auto toilet = Feature(Feature::Toilet, Feature::Available);
        toilet.setQuantity(2);
        a.setSectionFeatures({toilet, Feature(Feature::BikeStorage, Feature::Unavailable)});
        auto b = makeSection(QStringLiteral("2"));
        // The first section has its own copy of the feature, so using the variable again with
        // quantity 1 leaves the 2 there unchanged.
        toilet.setQuantity(1);
        b.setSectionFeatures({toilet, Feature(Feature::BikeStorage, Feature::Available)});

        Vehicle v;
        v.setFeatures(makeFeatures({{Feature::AirConditioning, Feature::Available}}));
        v.setSections(std::vector<VehicleSection> {a, b});
        QCOMPARE(describe(v.combinedFeatures()),
                 QStringLiteral("AirConditioning:Available,BikeStorage:Available,Toilet:Available*3"));
        // the vehicle's own list is untouched
        QCOMPARE(describe(v.features()), QStringLiteral("AirConditioning:Available"));
    }

    void testVehicleJson()
    {
        // The direction is written even when it is unknown, while name, sections and features are
        // left out as long as nothing is set.
        QCOMPARE(compact(Vehicle::toJson(Vehicle())), QByteArray(R"({"direction":"UnknownDirection"})"));
        QVERIFY(Vehicle::fromJson(QJsonObject()).isEmpty());

        Vehicle v;
        v.setName(QStringLiteral("ICE 599"));
        v.setDirection(Vehicle::Forward);
        // Begin is 0.0, a known position that has to come back as 0 and not as -1. The second
        // section stays at its defaults apart from the name, so both cases go through the same
        // list.
        auto s = makeSection(QStringLiteral("1"), VehicleSection::Engine, 0.0f, 0.1f);
        s.setConnectedSides(VehicleSection::Back);
        v.setSections(std::vector<VehicleSection> {s, makeSection(QStringLiteral("2"))});
        v.setFeatures(makeFeatures({{Feature::WiFi, Feature::Available}}));

        const auto obj = Vehicle::toJson(v);
        QCOMPARE(obj.value(QLatin1String("name")).toString(), QStringLiteral("ICE 599"));
        QCOMPARE(obj.value(QLatin1String("direction")).toString(), QStringLiteral("Forward"));
        QCOMPARE(obj.value(QLatin1String("sections")).toArray().size(), 2);
        QCOMPARE(obj.value(QLatin1String("features")).toArray().size(), 1);
        // The exact count makes sure that nothing beyond the four keys above is written, such as
        // the platform positions, which are worked out from the sections.
        QCOMPARE(obj.size(), 4);

        const auto read = Vehicle::fromJson(obj);
        QCOMPARE(read.name(), v.name());
        QCOMPARE(read.direction(), Vehicle::Forward);
        QCOMPARE(describe(read.sections()), describe(v.sections()));
        QCOMPARE(describe(read.features()), describe(v.features()));

        // nested legacy feature strings are read as well
        const auto legacy = Vehicle::fromJson(
            parseObject(R"({"direction":"Backward","sections":[{"name":"3","features":"Restaurant|Unheard"}]})"));
        QCOMPARE(legacy.direction(), Vehicle::Backward);
        QCOMPARE(legacy.sections().size(), 1u);
        QCOMPARE(describe(legacy.sections()[0].sectionFeatures()), QStringLiteral("Restaurant:Available"));

        // The empty vehicle must keep its place in the array, so that a list reads back with the
        // same length and order.
        const std::vector<Vehicle> vehicles {v, Vehicle()};
        const auto array = Vehicle::toJson(vehicles);
        QCOMPARE(array.size(), 2);
        const auto readBack = Vehicle::fromJson(array);
        QCOMPARE(readBack.size(), 2u);
        QCOMPARE(describe(readBack[0].sections()), describe(v.sections()));
        QVERIFY(readBack[1].isEmpty());
    }

    void testSharing()
    {
        Vehicle v;
        v.setSections(numberedSections(3, VehicleSection::PassengerCar));
        v.setFeatures(makeFeatures({{Feature::WiFi, Feature::Available}}));
        // The copy is made before either list is taken from v. It has to keep both lists in full
        // afterwards, so each take must detach before it empties the data of v.
        const Vehicle copy(v);

        const auto features = v.takeFeatures();
        QCOMPARE(features.size(), 1u);
        QVERIFY(v.features().empty());
        QCOMPARE(copy.features().size(), 1u);

        const auto sections = v.takeSections();
        QCOMPARE(sections.size(), 3u);
        QVERIFY(v.sections().empty());
        QCOMPARE(copy.sections().size(), 3u);
        QCOMPARE(copy.sectionsVariant().size(), 3);
        // sectionsVariant() wraps each section in a QVariant and keeps the list order, so index 1
        // holds the section that numberedSections() named "2".
        QCOMPARE(copy.sectionsVariant().at(1).value<VehicleSection>().name(), QStringLiteral("2"));

        VehicleSection s;
        const VehicleSection sCopy(s);
        // The write has to detach even if s still has the data of a default-constructed section;
        // otherwise the feature would turn up in sCopy too.
        s.setFeatures(VehicleSection::Restaurant);
        QVERIFY(sCopy.sectionFeatures().empty());
    }

    // Control cars and passenger cars share the seat icon, while engines, power cars and the
    // unknown type have none. The last row casts a number outside the enum, which has to end up
    // without an icon as well.
    void testIcons_data()
    {
        QTest::addColumn<VehicleSection::Type>("type");
        QTest::addColumn<QString>("icon");

        QTest::newRow("unknown") << VehicleSection::UnknownType << QString();
        QTest::newRow("engine") << VehicleSection::Engine << QString();
        QTest::newRow("power car") << VehicleSection::PowerCar << QString();
        QTest::newRow("control car") << VehicleSection::ControlCar << QStringLiteral("seat.svg");
        QTest::newRow("passenger car") << VehicleSection::PassengerCar << QStringLiteral("seat.svg");
        QTest::newRow("restaurant car") << VehicleSection::RestaurantCar << QStringLiteral("restaurant.svg");
        QTest::newRow("sleeping car") << VehicleSection::SleepingCar << QStringLiteral("sleepingcar.svg");
        QTest::newRow("couchette car") << VehicleSection::CouchetteCar << QStringLiteral("couchettecar.svg");
        QTest::newRow("car transport car") << VehicleSection::CarTransportCar << QStringLiteral("car.svg");
        QTest::newRow("out of range") << static_cast<VehicleSection::Type>(42) << QString();
    }

    void testIcons()
    {
        QFETCH(VehicleSection::Type, type);
        QFETCH(QString, icon);

        const auto name = VehicleSection::vehicleTypeIconName(type);
        auto s = makeSection(QStringLiteral("1"), type);
        // The member must agree with the static lookup for the section's type, so checking name
        // below covers both.
        QCOMPARE(s.iconName(), name);
        if (icon.isEmpty()) {
            // No icon means a null string, which is stricter than an empty one. The early return
            // leaves out the resource check, as there is no file to look for.
            QVERIFY(name.isNull());
            return;
        }
        // The icon name is a URL with the qrc scheme, whereas QFile wants the same resource as a
        // path that begins with a colon. The existence check catches an icon that was renamed or
        // is not built into the resources of the test program.
        const QString prefix = QStringLiteral("qrc:///org.zanthe.velmora/assets/images/");
        QCOMPARE(name, prefix + icon);
        QVERIFY2(QFile::exists(QLatin1String(":/org.zanthe.velmora/assets/images/") + icon), qPrintable(icon));
    }
};

// As the test class is defined in this .cpp, the include of its moc output has to follow it;
// without that the slots would have no meta-object code.
VELMORA_TEST_MAIN(VehicleTest)

#include "tst_vehicle.moc"
