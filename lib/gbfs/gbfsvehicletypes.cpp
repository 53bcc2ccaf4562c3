/*
 * Turns the vehicle types of a GBFS system into the library's own vehicle kinds. Loading reads the
 * cached feed, translates its form factor and propulsion names through constant tables and sorts
 * the records by id, which the binary search in find() depends on. The record found there is then
 * mapped, as a pair of form factor and propulsion, to a RentalVehicle type. Whatever a table does
 * not know becomes an Unknown value and a debug message, not an error.
 */
#include "gbfsvehicletypes.h"

#include "gbfs.h"
#include "gbfsfeedcache.h"
#include "gbfsservice.h"

#include <QDebug>
#include <QJsonArray>

#include <algorithm>

using namespace Velmora;

namespace {

using FormFactor = GBFSVehicleType::FormFactor;
using PropulsionType = GBFSVehicleType::PropulsionType;

struct FormFactorName
{
    const char *name;
    FormFactor formFactor;
};
// Several names may share one value: "scooter_seating" and "scooter_standing" both become Scooter,
// so the difference is gone after parsing.
constexpr FormFactorName formFactorNames[] = {
    {"bicycle", FormFactor::Bicycle},
    {"car", FormFactor::Car},
    {"cargo_bicycle", FormFactor::CargoBicycle},
    {"moped", FormFactor::Moped},
    {"scooter", FormFactor::Scooter},
    {"scooter_seating", FormFactor::Scooter},
    {"scooter_standing", FormFactor::Scooter},
    {"other", FormFactor::Other},
};

struct PropulsionName
{
    const char *name;
    PropulsionType propulsion;
};
// Diesel and both hybrid names count as Combustion, so a "plug_in_hybrid" car is found in the Car
// and Combustion row of vehicleTypeMappings.
constexpr PropulsionName propulsionNames[] = {
    {"human", PropulsionType::Human},
    {"electric_assist", PropulsionType::ElectricAssist},
    {"electric", PropulsionType::Electric},
    {"combustion", PropulsionType::Combustion},
    {"combustion_diesel", PropulsionType::Combustion},
    {"hybrid", PropulsionType::Combustion},
    {"plug_in_hybrid", PropulsionType::Combustion},
};

/** Vehicle type ids of systems that publish no vehicle types. */
struct LegacyType
{
    const char *id;
    FormFactor formFactor;
    PropulsionType propulsion;
};
// Where the id does not tell the propulsion it stays Unknown. vehicleTypeMappings has rows for
// these pairs, so "scooter" still ends up as ElectricKickScooter and "moped" as ElectricMoped.
constexpr LegacyType legacyTypes[] = {
    {"bike", FormFactor::Bicycle, PropulsionType::Human},
    {"moped", FormFactor::Moped, PropulsionType::Unknown},
    {"scooter", FormFactor::Scooter, PropulsionType::Unknown},
    {"ebike", FormFactor::Bicycle, PropulsionType::ElectricAssist},
    {"electric_moped", FormFactor::Moped, PropulsionType::Electric},
};

struct VehicleTypeMapping
{
    FormFactor formFactor;
    PropulsionType propulsion;
    RentalVehicle::VehicleType type;
};
// Both values of a row must match exactly; Unknown is no wildcard here. CargoBicycle and Other
// have no row, nor has Bicycle with Unknown propulsion, so these give RentalVehicle::Unknown.
constexpr VehicleTypeMapping vehicleTypeMappings[] = {
    {FormFactor::Unknown, PropulsionType::Unknown, RentalVehicle::Unknown},
    {FormFactor::Bicycle, PropulsionType::Human, RentalVehicle::Bicycle},
    {FormFactor::Bicycle, PropulsionType::ElectricAssist, RentalVehicle::Pedelec},
    {FormFactor::Scooter, PropulsionType::Electric, RentalVehicle::ElectricKickScooter},
    {FormFactor::Scooter, PropulsionType::ElectricAssist, RentalVehicle::ElectricKickScooter},
    {FormFactor::Scooter, PropulsionType::Unknown, RentalVehicle::ElectricKickScooter},
    {FormFactor::Moped, PropulsionType::Electric, RentalVehicle::ElectricMoped},
    {FormFactor::Moped, PropulsionType::Unknown, RentalVehicle::ElectricMoped},
    {FormFactor::Car, PropulsionType::Electric, RentalVehicle::Car},
    {FormFactor::Car, PropulsionType::Combustion, RentalVehicle::Car},
};

/** The value of the first entry of @p table whose name equals @p text without regard to case. */
template<typename Entry, std::size_t N, typename Value>
Value lookupName(const Entry (&table)[N], Value Entry::*value, const QString &text, Value fallback)
{
    // A field missing from the feed arrives as empty text, matches no entry and takes the fallback
    // just like an unfamiliar name. The member pointer selects the column to return, which lets
    // one function serve both name tables.
    for (const auto &entry : table) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            return entry.*value;
        }
    }
    qDebug() << "unknown value:" << text;
    return fallback;
}

} // namespace

GBFSVehicleType GBFSVehicleType::fromJson(const QJsonObject &obj)
{
    GBFSVehicleType type;
    type.id = obj.value(QLatin1String("vehicle_type_id")).toString();
    type.name = GBFS::readText(obj.value(QLatin1String("name")));
    type.formFactor = lookupName(formFactorNames, &FormFactorName::formFactor,
                                 obj.value(QLatin1String("form_factor")).toString(), FormFactor::Unknown);
    type.propulsionType = lookupName(propulsionNames, &PropulsionName::propulsion,
                                     obj.value(QLatin1String("propulsion_type")).toString(), PropulsionType::Unknown);
    return type;
}

GBFSVehicleTypeTable GBFSVehicleTypeTable::load(const GBFSService &service)
{
    GBFSVehicleTypeTable table;
    const auto doc = GBFSFeedCache(service.systemId).load(GBFS::VehicleTypes);
    const auto array = GBFS::dataValue(doc, QLatin1String("vehicle_types")).toArray();
    table.types.reserve(array.size());
    for (const auto &entry : array) {
        auto type = GBFSVehicleType::fromJson(entry.toObject());
        // find() answers an empty id before it searches, so a record without an id could not be
        // reached.
        if (!type.id.isEmpty()) {
            table.types.push_back(std::move(type));
        }
    }
    // Must stay the same ordering as the comparison in find(), which is case-sensitive; otherwise
    // the binary search misses existing types.
    std::sort(table.types.begin(), table.types.end(),
              [](const GBFSVehicleType &lhs, const GBFSVehicleType &rhs) { return lhs.id < rhs.id; });
    qDebug() << "Found" << table.types.size() << "vehicle types.";
    return table;
}

GBFSVehicleType GBFSVehicleTypeTable::find(const GBFSVehicleTypeTable &table, const QString &id)
{
    if (id.isEmpty()) {
        return {};
    }
    const auto it = std::lower_bound(table.types.begin(), table.types.end(), id,
                                     [](const GBFSVehicleType &type, const QString &id) { return type.id < id; });
    // The search gives the first id not less than the wanted one: with types "a" and "c", looking
    // for "b" lands on "c", hence the test for equality.
    if (it != table.types.end() && it->id == id) {
        return *it;
    }
    // Legacy names apply only when the table is empty. If a system has types but none called
    // "bike", that id yields a default record rather than a guess.
    if (!table.types.empty()) {
        return {};
    }
    for (const auto &legacy : legacyTypes) {
        if (id == QLatin1String(legacy.id)) {
            // The id is left empty in this record; only form factor and propulsion are filled in.
            GBFSVehicleType type;
            type.formFactor = legacy.formFactor;
            type.propulsionType = legacy.propulsion;
            return type;
        }
    }
    qDebug() << "unknown fallback vehicle type:" << id;
    return {};
}

RentalVehicle::VehicleType GBFS::rentalVehicleType(const GBFSVehicleType &vehicleType)
{
    for (const auto &mapping : vehicleTypeMappings) {
        if (mapping.formFactor == vehicleType.formFactor && mapping.propulsion == vehicleType.propulsionType) {
            return mapping.type;
        }
    }
    qDebug() << "unhandled vehicle type:" << static_cast<int>(vehicleType.formFactor)
             << static_cast<int>(vehicleType.propulsionType);
    return RentalVehicle::Unknown;
}
