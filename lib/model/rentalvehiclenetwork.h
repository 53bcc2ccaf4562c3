#ifndef VELMORA_RENTALVEHICLENETWORK_H
#define VELMORA_RENTALVEHICLENETWORK_H

#include "datatypes.h"
#include "rentalvehicle.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QString>

namespace Velmora {

class RentalVehicleNetworkPrivate;

/** A vehicle sharing network: its name and the kinds of vehicles it offers. */
class VELMORA_EXPORT RentalVehicleNetwork
{
    VELMORA_GADGET(RentalVehicleNetwork)
    VELMORA_PROPERTY(QString, name, setName)
    VELMORA_PROPERTY(Velmora::RentalVehicle::VehicleTypes, vehicleTypes, setVehicleTypes)
    /** The network has a name. */
    Q_PROPERTY(bool isValid READ isValid STORED false)

public:
    bool isValid() const;

    /** The same network: equal names (case-sensitive). */
    static bool isSame(const RentalVehicleNetwork &lhs, const RentalVehicleNetwork &rhs);

    static QJsonObject toJson(const RentalVehicleNetwork &network);
    static RentalVehicleNetwork fromJson(const QJsonObject &obj);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::RentalVehicleNetwork)

#endif // VELMORA_RENTALVEHICLENETWORK_H
