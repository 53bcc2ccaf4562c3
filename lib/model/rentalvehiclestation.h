#ifndef VELMORA_RENTALVEHICLESTATION_H
#define VELMORA_RENTALVEHICLESTATION_H

#include "datatypes.h"
#include "rentalvehicle.h"
#include "rentalvehiclenetwork.h"
#include "velmora_export.h"

#include <QJsonObject>

namespace Velmora {

class RentalVehicleStationPrivate;

/** A docking station of a vehicle sharing network, with total and per vehicle type capacities and
 *  available vehicles. The payload of a RentedVehicleStation location.
 */
class VELMORA_EXPORT RentalVehicleStation
{
    VELMORA_GADGET(RentalVehicleStation)
    /** Total number of available vehicles; -1 when unknown. */
    VELMORA_PROPERTY(int, availableVehicles, setAvailableVehicles)
    /** Total number of docks; -1 when unknown. */
    VELMORA_PROPERTY(int, capacity, setCapacity)
    VELMORA_PROPERTY(Velmora::RentalVehicleNetwork, network, setNetwork)
    /** The network has a name, or a total is known. */
    Q_PROPERTY(bool isValid READ isValid STORED false)
    /** The vehicle types with a known capacity or availability. */
    Q_PROPERTY(Velmora::RentalVehicle::VehicleTypes supportedVehicleTypes READ supportedVehicleTypes STORED false)
    /** The vehicle types with a known availability. */
    Q_PROPERTY(Velmora::RentalVehicle::VehicleTypes availableVehicleTypes READ availableVehicleTypes STORED false)

public:
    bool isValid() const;
    RentalVehicle::VehicleTypes supportedVehicleTypes() const;
    RentalVehicle::VehicleTypes availableVehicleTypes() const;

    /** Docks for vehicles of @p type; -1 when unknown or @p type is no single vehicle type. */
    Q_INVOKABLE int capacity(Velmora::RentalVehicle::VehicleType type) const;
    /** Available vehicles of @p type; -1 when unknown or @p type is no single vehicle type. */
    Q_INVOKABLE int availableVehicles(Velmora::RentalVehicle::VehicleType type) const;
    /** Sets the docks for @p type; a combination of types changes nothing. */
    void setCapacity(RentalVehicle::VehicleType type, int capacity);
    /** Sets the available vehicles of @p type; a combination of types changes nothing. */
    void setAvailableVehicles(RentalVehicle::VehicleType type, int count);

    /** The same station as far as the payload tells: the same network. */
    static bool isSame(const RentalVehicleStation &lhs, const RentalVehicleStation &rhs);
    /** @p lhs with the network of @p rhs when lhs's has no name, the larger totals, and rhs's per-type
     *  values when lhs has none.
     */
    static RentalVehicleStation merge(const RentalVehicleStation &lhs, const RentalVehicleStation &rhs);

    static QJsonObject toJson(const RentalVehicleStation &station);
    static RentalVehicleStation fromJson(const QJsonObject &obj);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::RentalVehicleStation)

#endif // VELMORA_RENTALVEHICLESTATION_H
