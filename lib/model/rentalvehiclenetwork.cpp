/*
 * Stores a sharing network's name and the vehicle types it offers. The name alone serves as
 * identity and as the mark of validity, which vehicles and stations rely on when they merge or
 * write JSON.
 */
#include "rentalvehiclenetwork.h"
#include "gadgetjson.h"

using namespace Velmora;

namespace Velmora {
class RentalVehicleNetworkPrivate : public QSharedData
{
public:
    QString name;
    RentalVehicle::VehicleTypes vehicleTypes = {};
};

VELMORA_MAKE_GADGET(RentalVehicleNetwork)
VELMORA_MAKE_PROPERTY(RentalVehicleNetwork, QString, name, setName)
VELMORA_MAKE_PROPERTY(RentalVehicleNetwork, RentalVehicle::VehicleTypes, vehicleTypes, setVehicleTypes)
} // namespace Velmora

bool RentalVehicleNetwork::isValid() const
{
    return !d->name.isEmpty();
}

bool RentalVehicleNetwork::isSame(const RentalVehicleNetwork &lhs, const RentalVehicleNetwork &rhs)
{
    // The vehicle types play no part, and two networks without names compare as equal.
    return lhs.d->name == rhs.d->name;
}

QJsonObject RentalVehicleNetwork::toJson(const RentalVehicleNetwork &network)
{
    return GadgetJson::toJson(network);
}

RentalVehicleNetwork RentalVehicleNetwork::fromJson(const QJsonObject &obj)
{
    return GadgetJson::fromJson<RentalVehicleNetwork>(obj);
}
