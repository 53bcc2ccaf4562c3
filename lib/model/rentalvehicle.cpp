/*
 * Describes a shared vehicle by type, network and remaining range, picks its icon, and combines
 * what two sources know about it. Unknown values have fixed marks that merging and JSON writing
 * test for: type Unknown, a negative range and a network without a name. The network is converted
 * to and from JSON by its own class, after the generic members.
 */
#include "rentalvehicle.h"
#include "gadgetjson.h"
#include "individualtransport.h"

#include <algorithm>

using namespace Velmora;

namespace Velmora {
class RentalVehiclePrivate : public QSharedData
{
public:
    RentalVehicle::VehicleType type = RentalVehicle::Unknown;
    int remainingRange = -1;
    RentalVehicleNetwork network;
};

VELMORA_MAKE_EMPTY_SHARED_GADGET(RentalVehicle)
VELMORA_MAKE_PROPERTY(RentalVehicle, RentalVehicle::VehicleType, type, setType)
VELMORA_MAKE_PROPERTY(RentalVehicle, RentalVehicleNetwork, network, setNetwork)
VELMORA_MAKE_PROPERTY(RentalVehicle, int, remainingRange, setRemainingRange)
} // namespace Velmora

QString RentalVehicle::vehicleTypeIconName() const
{
    return vehicleTypeIconName(d->type);
}

QString RentalVehicle::vehicleTypeIconName(VehicleType type)
{
    // With no default label, a combination such as Bicycle and Car (17) also leaves the switch and
    // ends at the fallback icon.
    switch (type) {
    case Bicycle:
    case Pedelec:
        return IndividualTransport::modeIconName(IndividualTransport::Bike);
    case ElectricKickScooter:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/scooter.svg");
    case ElectricMoped:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/motorcycle.svg");
    case Car:
        return IndividualTransport::modeIconName(IndividualTransport::Car);
    case Unknown:
        break;
    }
    return QStringLiteral("question");
}

RentalVehicle RentalVehicle::merge(const RentalVehicle &lhs, const RentalVehicle &rhs)
{
    RentalVehicle result(lhs);
    if (!lhs.d->network.isValid()) {
        result.setNetwork(rhs.d->network);
    }
    // The comparison is by enum number: Unknown (0) yields to any named type, and Bicycle (1)
    // against Pedelec (2) gives Pedelec. Renumbering the enum would change which source wins.
    result.setType(std::max(lhs.d->type, rhs.d->type));
    // an unknown range must not hide the one the other source knows
    if (lhs.d->remainingRange < 0 && rhs.d->remainingRange >= 0) {
        result.setRemainingRange(rhs.d->remainingRange);
    }
    return result;
}

QJsonObject RentalVehicle::toJson(const RentalVehicle &vehicle)
{
    auto obj = GadgetJson::toJson(vehicle);
    // A negative range stands for unknown and is left out, while 0 is a real value and stays. A
    // vehicle built from scratch has -1 already.
    if (vehicle.d->remainingRange < 0) {
        obj.remove(QLatin1String("remainingRange"));
    }
    if (vehicle.d->network.isValid()) {
        obj.insert(QLatin1String("network"), RentalVehicleNetwork::toJson(vehicle.d->network));
    }
    return obj;
}

RentalVehicle RentalVehicle::fromJson(const QJsonObject &obj)
{
    auto vehicle = GadgetJson::fromJson<RentalVehicle>(obj);
    vehicle.setNetwork(RentalVehicleNetwork::fromJson(obj.value(QLatin1String("network")).toObject()));
    return vehicle;
}
