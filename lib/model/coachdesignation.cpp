/*
 * Works out what a coach is from its number and letter designation by matching both against
 * constant tables. Three sources are consulted: the leading letters of the designation, the
 * leading digits of the number, and letters within the designation whose table is picked by the
 * country code in the number. Each query combines these sources by its own rule: classes take the
 * first that answers, the type takes the most specific, decks take the largest and features are
 * collected from all. There is no mutable state, so the queries can be called in any order.
 */
#include "coachdesignation.h"

#include <QLatin1String>

#include <algorithm>
#include <cstddef>

using namespace Velmora;

namespace {

using Type = VehicleSection::Type;
using FeatureType = Feature::Type;

// Plain int copies of the flags, so that First | Second is an int constant the table below can
// store.
constexpr int First = VehicleSection::FirstClass;
constexpr int Second = VehicleSection::SecondClass;

// Letter designations by their leading letters; tried in order, so longer prefixes come before the
// shorter ones they start with.
struct DesignationRule
{
    QLatin1String prefix;
    // Combination of First and Second; 0 when the designation stands for a coach without seating
    // classes, which coachClass() returns as a definite answer.
    int classes;
    FeatureType feature;
    // UnknownType means that the prefix says nothing about the kind of coach and leaves it to the
    // number and country rules.
    Type type;
    int decks;
};

// The first match wins in designationRule(): "ABmz" has to meet "AB" before "A", or it would lose
// its second class. A new row belongs above every row whose prefix it starts with.
constexpr DesignationRule designationRules[] = {
    {QLatin1String("AB"), First | Second, Feature::NoFeature, VehicleSection::UnknownType, 1},
    {QLatin1String("AR"), First, Feature::Restaurant, VehicleSection::PassengerCar, 1},
    {QLatin1String("A"), First, Feature::NoFeature, VehicleSection::UnknownType, 1},
    {QLatin1String("BR"), Second, Feature::Restaurant, VehicleSection::PassengerCar, 1},
    {QLatin1String("B"), Second, Feature::NoFeature, VehicleSection::UnknownType, 1},
    {QLatin1String("DAB"), First | Second, Feature::NoFeature, VehicleSection::UnknownType, 2},
    {QLatin1String("DA"), First, Feature::NoFeature, VehicleSection::UnknownType, 2},
    {QLatin1String("DB"), Second, Feature::NoFeature, VehicleSection::UnknownType, 2},
    {QLatin1String("DD"), 0, Feature::NoFeature, VehicleSection::CarTransportCar, 2},
    {QLatin1String("WLAB"), First | Second, Feature::NoFeature, VehicleSection::SleepingCar, 1},
    {QLatin1String("WLA"), First, Feature::NoFeature, VehicleSection::UnknownType, 1},
    {QLatin1String("WLB"), Second, Feature::NoFeature, VehicleSection::UnknownType, 1},
    {QLatin1String("WR"), 0, Feature::Restaurant, VehicleSection::RestaurantCar, 1},
    {QLatin1String("KA"), First, Feature::NoFeature, VehicleSection::UnknownType, 1},
    {QLatin1String("KB"), Second, Feature::NoFeature, VehicleSection::UnknownType, 1},
};

// Leading digits of the coach number.
struct NumberRule
{
    QLatin1String prefix;
    Type type;
    FeatureType feature;
};

// The prefixes are all two digits long and distinct, so at most one row matches and their order
// does not matter.
constexpr NumberRule numberRules[] = {
    {QLatin1String("50"), VehicleSection::PassengerCar, Feature::NoFeature},
    {QLatin1String("70"), VehicleSection::PassengerCar, Feature::AirConditioning},
    {QLatin1String("71"), VehicleSection::SleepingCar, Feature::NoFeature},
    {QLatin1String("73"), VehicleSection::PassengerCar, Feature::AirConditioning},
    {QLatin1String("91"), VehicleSection::Engine, Feature::NoFeature},
    {QLatin1String("92"), VehicleSection::Engine, Feature::NoFeature},
};

// Letters of the designation whose meaning depends on the country of the coach; a rule applies
// when its letters occur anywhere in the designation.
struct CountryRule
{
    // Matched case-sensitively: "b" is not found in "Bmz", whose capital B is left to the
    // designation rules. A leading hyphen is part of the match, so "-s" does not match "-ds".
    QLatin1String letters;
    FeatureType feature;
    Type type;
    int decks;
};

// In each of the country tables, row order matters to vehicleType(), which stops at the first
// matching row that has a type. deckCount() and features() look at every row.
constexpr CountryRule rules54[] = {
    {QLatin1String("b"), Feature::WheelchairAccessible, VehicleSection::UnknownType, 1},
    {QLatin1String("c"), Feature::NoFeature, VehicleSection::CouchetteCar, 1},
    {QLatin1String("d"), Feature::BikeStorage, VehicleSection::UnknownType, 1},
    {QLatin1String("f"), Feature::NoFeature, VehicleSection::ControlCar, 1},
    {QLatin1String("o"), Feature::NoFeature, VehicleSection::UnknownType, 2},
    {QLatin1String("z"), Feature::AirConditioning, VehicleSection::PassengerCar, 1},
};

constexpr CountryRule rules80[] = {
    {QLatin1String("b"), Feature::WheelchairAccessible, VehicleSection::UnknownType, 1},
    {QLatin1String("c"), Feature::NoFeature, VehicleSection::CouchetteCar, 1},
    {QLatin1String("d"), Feature::BikeStorage, VehicleSection::UnknownType, 1},
    {QLatin1String("f"), Feature::NoFeature, VehicleSection::ControlCar, 1},
    {QLatin1String("k"), Feature::Restaurant, VehicleSection::UnknownType, 1},
    {QLatin1String("p"), Feature::AirConditioning, VehicleSection::PassengerCar, 1},
    {QLatin1String("q"), Feature::NoFeature, VehicleSection::ControlCar, 1},
};

constexpr CountryRule rules81[] = {
    {QLatin1String("b"), Feature::WheelchairAccessible, VehicleSection::UnknownType, 1},
    {QLatin1String("c"), Feature::NoFeature, VehicleSection::CouchetteCar, 1},
    {QLatin1String("f"), Feature::NoFeature, VehicleSection::ControlCar, 1},
    {QLatin1String("p"), Feature::NoFeature, VehicleSection::PassengerCar, 1},
    {QLatin1String("-s"), Feature::NoFeature, VehicleSection::ControlCar, 1},
    {QLatin1String("-dl"), Feature::NoFeature, VehicleSection::PassengerCar, 2},
    {QLatin1String("-ds"), Feature::NoFeature, VehicleSection::ControlCar, 2},
};

constexpr CountryRule rules85[] = {
    {QLatin1String("c"), Feature::NoFeature, VehicleSection::CouchetteCar, 1},
    {QLatin1String("r"), Feature::Restaurant, VehicleSection::UnknownType, 1},
    {QLatin1String("t"), Feature::NoFeature, VehicleSection::ControlCar, 1},
};

constexpr CountryRule rules87[] = {
    {QLatin1String("c"), Feature::NoFeature, VehicleSection::CouchetteCar, 1},
    {QLatin1String("e"), Feature::NoFeature, VehicleSection::UnknownType, 2},
    {QLatin1String("h"), Feature::WheelchairAccessible, VehicleSection::UnknownType, 1},
    {QLatin1String("u"), Feature::AirConditioning, VehicleSection::UnknownType, 1},
};

struct CountryRules
{
    // Both stay null for a country without a table; begin then equals end and the callers' loops
    // do not run.
    const CountryRule *begin = nullptr;
    const CountryRule *end = nullptr;
};

struct CountryTable
{
    QLatin1String country;
    CountryRules rules;
};

// Takes the array by reference so that its length is deduced. The result only points into the
// array, which therefore has to outlive it, as the namespace-level tables do.
template<std::size_t N>
constexpr CountryRules rulesOf(const CountryRule (&rules)[N])
{
    return {rules, rules + N};
}

constexpr CountryTable countryTables[] = {
    {QLatin1String("54"), rulesOf(rules54)}, {QLatin1String("80"), rulesOf(rules80)},
    {QLatin1String("81"), rulesOf(rules81)}, {QLatin1String("85"), rulesOf(rules85)},
    {QLatin1String("87"), rulesOf(rules87)},
};

// For "50802075123" the country code is "80", which selects rules80. A number too short for a code
// yields an empty view, which equals no table key, and so an empty range.
CountryRules countryRules(QStringView number)
{
    const auto country = CoachDesignation::countryCode(number);
    for (const auto &table : countryTables) {
        if (country == table.country) {
            return table.rules;
        }
    }
    return {};
}

// Returns the first row whose prefix matches, or null. An empty designation matches nothing, since
// no prefix is empty.
const DesignationRule *designationRule(QStringView designation)
{
    for (const auto &rule : designationRules) {
        if (designation.startsWith(rule.prefix)) {
            return &rule;
        }
    }
    return nullptr;
}

const NumberRule *numberRule(QStringView number)
{
    for (const auto &rule : numberRules) {
        if (number.startsWith(rule.prefix)) {
            return &rule;
        }
    }
    return nullptr;
}

// Rows without an amenity carry NoFeature, which must not end up in the list.
void addFeature(std::vector<Feature> &features, FeatureType type)
{
    if (type != Feature::NoFeature) {
        FeatureListUtil::add(features, Feature(type, Feature::Available));
    }
}

} // namespace

QStringView CoachDesignation::countryCode(QStringView number)
{
    // A number of exactly four characters is also treated as too short, although only the
    // characters at index 2 and 3 are read.
    if (number.size() < 5) {
        return {};
    }
    return number.mid(2, 2);
}

VehicleSection::Type CoachDesignation::vehicleType(QStringView number, QStringView designation)
{
    // A passenger car is the weakest answer: any later source that knows better wins.
    bool passenger = false;

    // Rows without a type tell nothing here and are passed over.
    for (const auto &rule : designationRules) {
        // Not done with designationRule(), which would stop at the first matching prefix even if
        // that row has no type.
        if (rule.type != VehicleSection::UnknownType && designation.startsWith(rule.prefix)) {
            if (rule.type != VehicleSection::PassengerCar) {
                return rule.type;
            }
            passenger = true;
            break;
        }
    }

    // The number can still overrule a passenger car found above: "ARmz" with a number starting
    // with "91" is an Engine.
    if (const auto rule = numberRule(number)) {
        if (rule->type != VehicleSection::PassengerCar) {
            return rule->type;
        }
        passenger = true;
    }

    const auto rules = countryRules(number);
    for (auto rule = rules.begin; rule != rules.end; ++rule) {
        // With "50802075123" and "Bcmz", the "B" row has no type and "50" only suggests a
        // passenger car, but "c" in rules80 makes it a CouchetteCar.
        if (rule->type != VehicleSection::UnknownType && designation.contains(rule->letters)) {
            if (rule->type != VehicleSection::PassengerCar) {
                return rule->type;
            }
            passenger = true;
            break;
        }
    }

    return passenger ? VehicleSection::PassengerCar : VehicleSection::UnknownType;
}

VehicleSection::Classes CoachDesignation::coachClass(QStringView number, QStringView designation)
{
    // A matching designation is final, even with no classes: "WRmz" returns an empty set and the
    // number is not consulted.
    if (const auto rule = designationRule(designation)) {
        return VehicleSection::Classes(rule->classes);
    }

    // Guards the access to index 4 below; an empty number ends here too.
    if (number.size() < 6) {
        return {};
    }
    // The fifth digit is read as a class only for passenger and sleeping cars; for an engine or
    // any other kind it is ignored.
    const auto type = vehicleType(number, designation);
    if (type != VehicleSection::PassengerCar && type != VehicleSection::SleepingCar) {
        return {};
    }
    // With an empty designation, "50802075123" is a passenger car by its "50", and its fifth digit
    // 2 gives SecondClass.
    switch (number.at(4).unicode()) {
    case '1':
        return VehicleSection::FirstClass;
    case '2':
    case '5':
        return VehicleSection::SecondClass;
    case '3':
        return VehicleSection::FirstClass | VehicleSection::SecondClass;
    default:
        return {};
    }
}

int CoachDesignation::deckCount(QStringView number, QStringView designation)
{
    int decks = 1;
    if (const auto rule = designationRule(designation)) {
        // Keeps the promised minimum of one deck whatever a table row holds.
        decks = std::max(1, rule->decks);
    }
    const auto rules = countryRules(number);
    for (auto rule = rules.begin; rule != rules.end; ++rule) {
        // A country rule can only raise the count. "Bmpz-dl" in country "81" starts with 1 from
        // "B", is left alone by "p" and becomes 2 through "-dl"; a two-deck "DB" coach is never
        // lowered by a one-deck letter.
        if (rule->decks > decks && designation.contains(rule->letters)) {
            decks = rule->decks;
        }
    }
    return decks;
}

// Unlike vehicleType(), no source ends the search. A number starting with "73" in country "80"
// with "Bbdpmz" gives air conditioning from the number, then wheelchair access, bike storage and
// air conditioning again from the letters, so the same type can reach addFeature() twice.
std::vector<Feature> CoachDesignation::features(QStringView number, QStringView designation)
{
    std::vector<Feature> result;
    if (const auto rule = designationRule(designation)) {
        addFeature(result, rule->feature);
    }
    if (const auto rule = numberRule(number)) {
        addFeature(result, rule->feature);
    }
    const auto rules = countryRules(number);
    for (auto rule = rules.begin; rule != rules.end; ++rule) {
        if (rule->feature != Feature::NoFeature && designation.contains(rule->letters)) {
            addFeature(result, rule->feature);
        }
    }
    return result;
}
