/*
 * Keeps the docks and vehicles of a sharing station, as totals and per vehicle type, and merges or
 * serialises them. The per-type lists are indexed by a type's place in vehicleTypeByPosition, not
 * by its flag value, and both accessors and JSON code go through that table. A value of -1 means
 * unknown and 0 means known to be none, a difference that the type queries, merging and writing
 * depend on. Totals and per-type values are independent: setting one does not update the other.
 */
#include "rentalvehiclestation.h"
#include "gadgetjson.h"

#include <QMetaEnum>

#include <algorithm>
#include <array>
#include <vector>

using namespace Velmora;

namespace Velmora {
class RentalVehicleStationPrivate : public QSharedData
{
public:
    int availableVehicles = -1;
    int capacity = -1;
    RentalVehicleNetwork network;
    // indexed by the key position of RentalVehicle::VehicleType; -1 for unknown
    std::vector<int> capacities;
    // Both lists grow on demand and may be shorter than the table, so readers must check the size
    // first.
    std::vector<int> availabilities;
};

VELMORA_MAKE_GADGET(RentalVehicleStation)
VELMORA_MAKE_PROPERTY(RentalVehicleStation, int, availableVehicles, setAvailableVehicles)
VELMORA_MAKE_PROPERTY(RentalVehicleStation, int, capacity, setCapacity)
VELMORA_MAKE_PROPERTY(RentalVehicleStation, RentalVehicleNetwork, network, setNetwork)
} // namespace Velmora

// The vehicle types in the key order of the enum; the index is the position in the per-type lists.
static constexpr std::array<RentalVehicle::VehicleType, 6> vehicleTypeByPosition = {
    RentalVehicle::Unknown,       RentalVehicle::Bicycle, RentalVehicle::Pedelec, RentalVehicle::ElectricKickScooter,
    RentalVehicle::ElectricMoped, RentalVehicle::Car,
};

// Turns a flag value into a list index: ElectricKickScooter has the value 4 but position 3. A
// combination of types is not in the table and gives -1.
static int positionOf(RentalVehicle::VehicleType type)
{
    const auto it = std::find(vehicleTypeByPosition.begin(), vehicleTypeByPosition.end(), type);
    return it == vehicleTypeByPosition.end() ? -1 : int(std::distance(vehicleTypeByPosition.begin(), it));
}

static int valueAt(const std::vector<int> &values, RentalVehicle::VehicleType type)
{
    const int pos = positionOf(type);
    // A type beyond the end of a short list is as unknown as a stored -1.
    return pos >= 0 && pos < int(values.size()) ? values[pos] : -1;
}

static void storeAt(std::vector<int> &values, int pos, int value)
{
    if (int(values.size()) <= pos) {
        // Gaps are filled with -1, not 0: storing 5 for Pedelec (position 2) in an empty list
        // gives -1, -1, 5, so the skipped types stay unknown. The caller must have ruled out a
        // negative position.
        values.resize(pos + 1, -1);
    }
    values[pos] = value;
}

static RentalVehicle::VehicleTypes knownTypes(const std::vector<int> &values)
{
    RentalVehicle::VehicleTypes types = {};
    const auto count = std::min(values.size(), vehicleTypeByPosition.size());
    for (std::size_t i = 0; i < count; ++i) {
        // A count of 0 still reports the type, so a station that has run out of bicycles keeps
        // listing Bicycle.
        if (values[i] >= 0) {
            types |= vehicleTypeByPosition[i];
        }
    }
    return types;
}

// The size alone does not tell whether anything is known: storing -1 for Pedelec in an empty list
// leaves three entries, all unknown.
static bool hasKnownValue(const std::vector<int> &values)
{
    return std::any_of(values.begin(), values.end(), [](int v) { return v >= 0; });
}

bool RentalVehicleStation::isValid() const
{
    return d->network.isValid() || d->capacity >= 0 || d->availableVehicles >= 0;
}

RentalVehicle::VehicleTypes RentalVehicleStation::availableVehicleTypes() const
{
    return knownTypes(d->availabilities);
}

RentalVehicle::VehicleTypes RentalVehicleStation::supportedVehicleTypes() const
{
    return knownTypes(d->capacities) | knownTypes(d->availabilities);
}

int RentalVehicleStation::capacity(RentalVehicle::VehicleType type) const
{
    return valueAt(d->capacities, type);
}

int RentalVehicleStation::availableVehicles(RentalVehicle::VehicleType type) const
{
    return valueAt(d->availabilities, type);
}

void RentalVehicleStation::setCapacity(RentalVehicle::VehicleType type, int capacity)
{
    const int pos = positionOf(type);
    // Checked before detaching, so a combination of types changes nothing and causes no copy of
    // the record.
    if (pos < 0) {
        return;
    }
    d.detach();
    storeAt(d->capacities, pos, capacity);
}

void RentalVehicleStation::setAvailableVehicles(RentalVehicle::VehicleType type, int count)
{
    const int pos = positionOf(type);
    if (pos < 0) {
        return;
    }
    d.detach();
    storeAt(d->availabilities, pos, count);
}

bool RentalVehicleStation::isSame(const RentalVehicleStation &lhs, const RentalVehicleStation &rhs)
{
    // Only the network counts; stations of one network with different capacities or counts are the
    // same here.
    return RentalVehicleNetwork::isSame(lhs.d->network, rhs.d->network);
}

RentalVehicleStation RentalVehicleStation::merge(const RentalVehicleStation &lhs, const RentalVehicleStation &rhs)
{
    RentalVehicleStation result(lhs);
    // The copy still shares lhs's record, and the fields below are written directly, so it needs a
    // record of its own first.
    result.d.detach();
    if (!lhs.d->network.isValid()) {
        result.d->network = rhs.d->network;
    }
    // With -1 as unknown, the larger value is also the known one: 10 against -1 gives 10, and two
    // unknown totals stay -1.
    result.d->capacity = std::max(lhs.d->capacity, rhs.d->capacity);
    result.d->availableVehicles = std::max(lhs.d->availableVehicles, rhs.d->availableVehicles);
    // lhs's per-type values win, but a source without any must not erase those of the other
    if (!hasKnownValue(lhs.d->capacities)) {
        result.d->capacities = rhs.d->capacities;
    }
    // The list is taken over whole; single gaps in a partly known list of lhs are not filled from
    // rhs.
    if (!hasKnownValue(lhs.d->availabilities)) {
        result.d->availabilities = rhs.d->availabilities;
    }
    return result;
}

static QJsonObject perTypeToJson(const std::vector<int> &values)
{
    const auto me = QMetaEnum::fromType<RentalVehicle::VehicleType>();
    QJsonObject obj;
    const auto count = std::min(values.size(), vehicleTypeByPosition.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i] >= 0) {
            // Types are written by enum key name, so renaming a key changes the JSON form, while
            // reordering the table does not.
            obj.insert(QLatin1String(me.valueToKey(vehicleTypeByPosition[i])), values[i]);
        }
    }
    return obj;
}

// Reads the object written by perTypeToJson() by looking up each type's key, so members with other
// names are ignored. The list ends at the last type found: with only Bicycle present it has two
// entries, -1 and the count.
static std::vector<int> perTypeFromJson(const QJsonObject &obj)
{
    std::vector<int> values;
    if (obj.isEmpty()) {
        return values;
    }
    const auto me = QMetaEnum::fromType<RentalVehicle::VehicleType>();
    for (std::size_t i = 0; i < vehicleTypeByPosition.size(); ++i) {
        const auto it = obj.constFind(QLatin1String(me.valueToKey(vehicleTypeByPosition[i])));
        if (it != obj.constEnd()) {
            // a member that is no number is unknown rather than zero docks
            storeAt(values, int(i), it.value().toInt(-1));
        }
    }
    return values;
}

QJsonObject RentalVehicleStation::toJson(const RentalVehicleStation &station)
{
    auto obj = GadgetJson::toJson(station);
    if (station.d->network.isValid()) {
        obj.insert(QLatin1String("network"), RentalVehicleNetwork::toJson(station.d->network));
    }
    const auto capacities = perTypeToJson(station.d->capacities);
    if (!capacities.isEmpty()) {
        obj.insert(QLatin1String("capacitiesByType"), capacities);
    }
    const auto availabilities = perTypeToJson(station.d->availabilities);
    if (!availabilities.isEmpty()) {
        obj.insert(QLatin1String("availabilitiesByType"), availabilities);
    }
    return obj;
}

RentalVehicleStation RentalVehicleStation::fromJson(const QJsonObject &obj)
{
    auto station = GadgetJson::fromJson<RentalVehicleStation>(obj);
    // The assignments below bypass the setters, so the record is detached here once for all of
    // them.
    station.d.detach();
    station.d->network = RentalVehicleNetwork::fromJson(obj.value(QLatin1String("network")).toObject());
    station.d->capacities = perTypeFromJson(obj.value(QLatin1String("capacitiesByType")).toObject());
    station.d->availabilities = perTypeFromJson(obj.value(QLatin1String("availabilitiesByType")).toObject());
    return station;
}
