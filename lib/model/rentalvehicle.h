#ifndef VELMORA_RENTALVEHICLE_H
#define VELMORA_RENTALVEHICLE_H

#include "datatypes.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QString>

namespace Velmora {

class RentalVehicleNetwork;
class RentalVehiclePrivate;

/** One free-floating shared vehicle.
 *  The payload of a RentedVehicle location and the vehicle of a rented-vehicle journey section.
 */
class VELMORA_EXPORT RentalVehicle
{
    VELMORA_GADGET(RentalVehicle)

public:
    /** Kinds of shared vehicles. The position of a key in this enum (Unknown 0 up to Car 5) indexes
     *  the per-type lists of a RentalVehicleStation.
     */
    enum VehicleType : int {
        Unknown = 0,
        Bicycle = 1,
        Pedelec = 2,
        ElectricKickScooter = 4,
        ElectricMoped = 8,
        Car = 16,
    };
    Q_ENUM(VehicleType)
    Q_DECLARE_FLAGS(VehicleTypes, VehicleType)
    Q_FLAG(VehicleTypes)

    VELMORA_PROPERTY(VehicleType, type, setType)
    /** The sharing network the vehicle belongs to. */
    VELMORA_PROPERTY(Velmora::RentalVehicleNetwork, network, setNetwork)
    /** Remaining range in metres; -1 when unknown. */
    VELMORA_PROPERTY(int, remainingRange, setRemainingRange)
    /** Icon URL of the vehicle type. */
    Q_PROPERTY(QString vehicleTypeIconName READ vehicleTypeIconName)

public:
    QString vehicleTypeIconName() const;
    /** Icon URL of @p type; "question" for Unknown or a combination of types. */
    Q_INVOKABLE static QString vehicleTypeIconName(Velmora::RentalVehicle::VehicleType type);

    /** @p lhs with the network of @p rhs when lhs's has no name, the larger type, and rhs's remaining
     *  range when lhs's is unknown.
     */
    static RentalVehicle merge(const RentalVehicle &lhs, const RentalVehicle &rhs);

    static QJsonObject toJson(const RentalVehicle &vehicle);
    static RentalVehicle fromJson(const QJsonObject &obj);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::RentalVehicle)
Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::RentalVehicle::VehicleTypes)

// The network and station types complete this one; included here so users of RentalVehicle find them.
#include "rentalvehiclenetwork.h"
#include "rentalvehiclestation.h"

#endif // VELMORA_RENTALVEHICLE_H
