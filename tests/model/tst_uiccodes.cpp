/*
 * Checks, row by row, what is derived from a coach number and designation, and which station codes
 * are accepted for a list of countries. QTest runs a test slot once per row of the slot with the
 * same name plus _data, if there is one, and hands values over by column name. Each designation
 * row feeds one number and designation to four lookups, so it pins down which input wins for
 * class, type, decks and features. Features are flattened into a string first, which makes their
 * order and any repeats part of the comparison.
 */
#include "testmain.h"

#include <coachdesignation.h>
#include <feature.h>
#include <stationcodecheck.h>
#include <vehiclesection.h>

#include <QMetaEnum>

using namespace Velmora;

// Test columns are stored as QVariant, so the vector needs a metatype. The declaration must come
// before addColumn and QFETCH use the type.
Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

// Feature types joined by ",", each marked "!" when it is not Available.
QString describe(const std::vector<Feature> &features)
{
    // Names come from the enum's meta-object. A value without a key makes valueToKey return null,
    // which adds no text, so such a feature would show up only as a missing name.
    const auto me = QMetaEnum::fromType<Feature::Type>();
    QString s;
    for (const auto &f : features) {
        // The comma goes in before every entry but the first, and an empty list gives an empty
        // string, which compares equal to the QString() in the rows.
        if (!s.isEmpty()) {
            s += QLatin1Char(',');
        }
        s += QLatin1String(me.valueToKey(f.type()));
        if (f.availability() != Feature::Available) {
            s += QLatin1Char('!');
        }
    }
    return s;
}

// Plain ints, because the classes column is int and QTest insists that a streamed value has
// exactly the column's type. First | Second then stays an int as well.
constexpr int First = VehicleSection::FirstClass;
constexpr int Second = VehicleSection::SecondClass;

} // namespace

class UicCodesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The country is the third and fourth character, but only from five characters up: "12345"
    // gives "34", while "1234" gives nothing although both positions exist.
    void testCountryCode_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("country");

        QTest::newRow("full number") << QStringLiteral("508020751234") << QStringLiteral("80");
        QTest::newRow("five characters") << QStringLiteral("12345") << QStringLiteral("34");
        QTest::newRow("four characters") << QStringLiteral("1234") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void testCountryCode()
    {
        QFETCH(QString, number);
        QFETCH(QString, country);
        QCOMPARE(CoachDesignation::countryCode(number), country);
    }

    // Values are streamed in the order of the columns. In classes, 0 means that no class is known;
    // decks is 1 unless something says otherwise.
    void testDesignation_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("designation");
        QTest::addColumn<int>("classes");
        QTest::addColumn<VehicleSection::Type>("type");
        QTest::addColumn<int>("decks");
        QTest::addColumn<QString>("features");

        QTest::newRow("nothing known") << QString() << QString() << 0 << VehicleSection::UnknownType << 1 << QString();

        // designation table
        QTest::newRow("ARmz without number") << QString() << QStringLiteral("ARmz") << First
                                             << VehicleSection::PassengerCar << 1 << QStringLiteral("Restaurant");
        // Prefix 91 turns the passenger car of the row above into an engine, while class and
        // restaurant still come from the designation.
        QTest::newRow("ARmz, engine number") << QStringLiteral("918020751234") << QStringLiteral("ARmz") << First
                                             << VehicleSection::Engine << 1 << QStringLiteral("Restaurant");
        // The longer prefix has to be tried first: matching A alone would report first class only.
        // The DABz row below guards the same order for double-deck coaches.
        QTest::newRow("ABmz before A") << QString() << QStringLiteral("ABmz") << (First | Second)
                                       << VehicleSection::UnknownType << 1 << QString();
        QTest::newRow("BRmz") << QString() << QStringLiteral("BRmz") << Second << VehicleSection::PassengerCar << 1
                              << QStringLiteral("Restaurant");
        QTest::newRow("DABz before DA and DB")
            << QString() << QStringLiteral("DABz") << (First | Second) << VehicleSection::UnknownType << 2 << QString();
        QTest::newRow("DBpz") << QString() << QStringLiteral("DBpz") << Second << VehicleSection::UnknownType << 2
                              << QString();
        // Here the designation beats engine prefix 91, the opposite of the ARmz row.
        QTest::newRow("DD car transporter, engine number") << QStringLiteral("918020751234") << QStringLiteral("DDm")
                                                           << 0 << VehicleSection::CarTransportCar << 2 << QString();
        QTest::newRow("WLABmz") << QStringLiteral("718020751234") << QStringLiteral("WLABmz") << (First | Second)
                                << VehicleSection::SleepingCar << 1 << QString();
        QTest::newRow("WLBmz takes its type from the number")
            << QStringLiteral("718020751234") << QStringLiteral("WLBmz") << Second << VehicleSection::SleepingCar << 1
            << QString();
        // The fifth character is the class digit, here 1, and prefix 50 alone would mean a
        // passenger car. WR overrides both.
        QTest::newRow("WRmz has no class despite digit 1")
            << QStringLiteral("508010751234") << QStringLiteral("WRmz") << 0 << VehicleSection::RestaurantCar << 1
            << QStringLiteral("Restaurant");
        QTest::newRow("designation prefix is case-sensitive")
            << QString() << QStringLiteral("ar") << 0 << VehicleSection::UnknownType << 1 << QString();

        // number prefixes and the class digit
        QTest::newRow("50, digit 1") << QStringLiteral("508010751234") << QString() << First
                                     << VehicleSection::PassengerCar << 1 << QString();
        // With no designation the fifth character decides: 70 99 3 gives both classes. Prefixes 70
        // and 73 also bring air conditioning, 50 and 71 do not.
        QTest::newRow("70, digit 3") << QStringLiteral("709930751234") << QString() << (First | Second)
                                     << VehicleSection::PassengerCar << 1 << QStringLiteral("AirConditioning");
        QTest::newRow("73, digit 5") << QStringLiteral("739950751234") << QString() << Second
                                     << VehicleSection::PassengerCar << 1 << QStringLiteral("AirConditioning");
        QTest::newRow("71, digit 2") << QStringLiteral("719920751234") << QString() << Second
                                     << VehicleSection::SleepingCar << 1 << QString();
        QTest::newRow("50, digit 9") << QStringLiteral("509990751234") << QString() << 0 << VehicleSection::PassengerCar
                                     << 1 << QString();
        QTest::newRow("91 engine has no class")
            << QStringLiteral("918010751234") << QString() << 0 << VehicleSection::Engine << 1 << QString();
        QTest::newRow("92 engine") << QStringLiteral("92") << QString() << 0 << VehicleSection::Engine << 1
                                   << QString();
        // The fifth character is 1, yet no class is expected: five characters are enough for a
        // country code but not for the class digit.
        QTest::newRow("five characters, no class digit")
            << QStringLiteral("50991") << QString() << 0 << VehicleSection::PassengerCar << 1 << QString();
        QTest::newRow("unknown number prefix, digit 1")
            << QStringLiteral("619910751234") << QString() << 0 << VehicleSection::UnknownType << 1 << QString();

        // country tables
        QTest::newRow("80 Bpmz") << QStringLiteral("508020751234") << QStringLiteral("Bpmz") << Second
                                 << VehicleSection::PassengerCar << 1 << QStringLiteral("AirConditioning");
        // Same designation and same prefix 50 as the row above. Only the country changes from 80
        // to 81, and the air conditioning goes with it.
        QTest::newRow("81 Bpmz") << QStringLiteral("508120751234") << QStringLiteral("Bpmz") << Second
                                 << VehicleSection::PassengerCar << 1 << QString();
        // Class digit 2 alone would give second class and prefix 50 a passenger car. DAB supplies
        // both classes and the country letters make it a control car.
        QTest::newRow("80 DABpbzf") << QStringLiteral("508026751234") << QStringLiteral("DABpbzf") << (First | Second)
                                    << VehicleSection::ControlCar << 2
                                    << QStringLiteral("AirConditioning,WheelchairAccessible");
        QTest::newRow("80 first typed rule decides")
            << QStringLiteral("508020751234") << QStringLiteral("Bpq") << Second << VehicleSection::PassengerCar << 1
            << QStringLiteral("AirConditioning");
        // BR already yields Restaurant without a number, so it must not be listed again, and it
        // stays ahead of BikeStorage.
        QTest::newRow("80 restaurant merged once")
            << QStringLiteral("508020751234") << QStringLiteral("BRkd") << Second << VehicleSection::PassengerCar << 1
            << QStringLiteral("Restaurant,BikeStorage");
        // "00541" has just the five characters needed to yield country 54.
        QTest::newRow("54 rule without type skipped")
            << QStringLiteral("00541") << QStringLiteral("Bbc") << Second << VehicleSection::CouchetteCar << 1
            << QStringLiteral("WheelchairAccessible");
        QTest::newRow("54 double deck") << QStringLiteral("505420751234") << QStringLiteral("Bdmnoz") << Second
                                        << VehicleSection::PassengerCar << 2
                                        << QStringLiteral("AirConditioning,BikeStorage");
        QTest::newRow("81 -dl") << QStringLiteral("508120751234") << QStringLiteral("Bmpz-dl") << Second
                                << VehicleSection::PassengerCar << 2 << QString();
        QTest::newRow("81 -ds") << QStringLiteral("508120751234") << QStringLiteral("Bmxz-ds") << Second
                                << VehicleSection::ControlCar << 2 << QString();
        QTest::newRow("85 couchette and restaurant")
            << QStringLiteral("618520751234") << QStringLiteral("Bcr") << Second << VehicleSection::CouchetteCar << 1
            << QStringLiteral("Restaurant");
        // Prefix 70 already means air conditioning, so the country letters must not add a second
        // entry.
        QTest::newRow("87 double deck, air conditioning twice")
            << QStringLiteral("708720751234") << QStringLiteral("Bhue") << Second << VehicleSection::PassengerCar << 2
            << QStringLiteral("AirConditioning,WheelchairAccessible");
        QTest::newRow("87 class digit applies to passenger cars")
            << QStringLiteral("508710751234") << QStringLiteral("xyz") << First << VehicleSection::PassengerCar << 1
            << QString();
        QTest::newRow("country letters are case-sensitive") << QStringLiteral("508020751234") << QStringLiteral("BPMZ")
                                                            << Second << VehicleSection::PassengerCar << 1 << QString();
        // Without a table for 88, the class still comes from B and the type from prefix 50.
        QTest::newRow("country without table") << QStringLiteral("508820751234") << QStringLiteral("Bpmz") << Second
                                               << VehicleSection::PassengerCar << 1 << QString();
    }

    void testDesignation()
    {
        QFETCH(QString, number);
        QFETCH(QString, designation);
        QFETCH(int, classes);
        QFETCH(VehicleSection::Type, type);
        QFETCH(int, decks);
        QFETCH(QString, features);

        // A failed QCOMPARE leaves the function, so the later lookups of that row are not checked
        // until the earlier ones pass.
        QCOMPARE(CoachDesignation::coachClass(number, designation).toInt(), classes);
        QCOMPARE(CoachDesignation::vehicleType(number, designation), type);
        QCOMPARE(CoachDesignation::deckCount(number, designation), decks);
        QCOMPARE(describe(CoachDesignation::features(number, designation)), features);
    }

    void testIsUicCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::vector<uint8_t>>("countries");
        QTest::addColumn<bool>("valid");

        const std::vector<uint8_t> de = {80, 81};
        const std::vector<uint8_t> any;

        QTest::newRow("seven digits") << QStringLiteral("8000105") << de << true;
        QTest::newRow("second country") << QStringLiteral("8100105") << de << true;
        QTest::newRow("two leading zeros") << QStringLiteral("008000105") << de << true;
        // The last seven digits are a valid code, but only zeros may precede them.
        QTest::newRow("padding not zero") << QStringLiteral("18000105") << de << false;
        // Dropping the single leading zero leaves 80000105, which is eight digits and not a code.
        QTest::newRow("zero after the country") << QStringLiteral("080000105") << de << false;
        QTest::newRow("six digits") << QStringLiteral("800010") << de << false;
        QTest::newRow("other country") << QStringLiteral("8500105") << de << false;
        QTest::newRow("country below the list") << QStringLiteral("0100105") << de << false;
        QTest::newRow("letter") << QStringLiteral("80001a5") << de << false;
        // An integer parser such as QString::toInt would accept the plus sign, so converting the
        // text is not enough of a check.
        QTest::newRow("sign") << QStringLiteral("+8000105") << de << false;
        QTest::newRow("space") << QStringLiteral("8000105 ") << de << false;
        // U+0665 is the Arabic-Indic five, which QChar::isDigit accepts. The outer QString keeps
        // the streamed type right even if + builds a string expression.
        QTest::newRow("non-ASCII digits") << QString(QStringLiteral("800010") + QChar(0x0665)) << de << false;
        QTest::newRow("empty") << QString() << de << false;

        // An empty list admits any country but demands exactly seven digits without a leading
        // zero, so 008000105, valid for the list above, fails here.
        QTest::newRow("any country") << QStringLiteral("8500105") << any << true;
        QTest::newRow("any country, leading zero") << QStringLiteral("0850010") << any << false;
        QTest::newRow("any country, padded") << QStringLiteral("008000105") << any << false;
        QTest::newRow("any country, eight digits") << QStringLiteral("85001051") << any << false;
        QTest::newRow("any country, six digits") << QStringLiteral("850010") << any << false;

        QTest::newRow("single country") << QStringLiteral("8700105") << std::vector<uint8_t> {87} << true;
        QTest::newRow("longer list") << QStringLiteral("8800105") << std::vector<uint8_t> {10, 54, 80, 85, 88, 99}
                                     << true;
        // 87 lies between 85 and 88, so finding the nearest entry is not enough; it must be equal.
        QTest::newRow("longer list, missing")
            << QStringLiteral("8700105") << std::vector<uint8_t> {10, 54, 80, 85, 88, 99} << false;
    }

    void testIsUicCode()
    {
        QFETCH(QString, code);
        QFETCH(std::vector<uint8_t>, countries);
        QFETCH(bool, valid);
        QCOMPARE(StationCodeCheck::isUicCode(code, countries), valid);
    }

    // Pins the exact lowercase spelling of the identifier.
    void testIdentifierType() { QCOMPARE(StationCodeCheck::uicIdentifierType(), QLatin1String("uic")); }
};

// The class has Q_OBJECT and is defined in this source file, so the generated .moc has to be
// included after it.
VELMORA_TEST_MAIN(UicCodesTest)

#include "tst_uiccodes.moc"
