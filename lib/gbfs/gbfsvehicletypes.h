#ifndef VELMORA_GBFSVEHICLETYPES_H
#define VELMORA_GBFSVEHICLETYPES_H

#include "rentalvehicle.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace Velmora {

class GBFSService;

/** One entry of a GBFS system's vehicle_types feed. */
class VELMORA_EXPORT GBFSVehicleType
{
public:
    enum class FormFactor : int {
        Unknown = 0,
        Bicycle = 1,
        Car = 2,
        Moped = 3,
        Scooter = 4,
        Other = 5,
        CargoBicycle = 6,
    };
    enum class PropulsionType : int {
        Unknown = 0,
        Human = 1,
        ElectricAssist = 2,
        Electric = 3,
        Combustion = 4,
    };

    /** The id stations and vehicles refer to. */
    QString id;
    /** Display name; may be empty. */
    QString name;
    FormFactor formFactor = FormFactor::Unknown;
    PropulsionType propulsionType = PropulsionType::Unknown;

    /** Reads "vehicle_type_id", "name", "form_factor" and "propulsion_type" (names compared without
     *  regard to case; unknown ones become the Unknown values).
     */
    static GBFSVehicleType fromJson(const QJsonObject &obj);
};

/** The vehicle types of one GBFS system, sorted by id. */
class VELMORA_EXPORT GBFSVehicleTypeTable
{
public:
    /** The types in the cached vehicle_types feed of @p service's system; empty without that file. */
    static GBFSVehicleTypeTable load(const GBFSService &service);
    /** The type of @p id: the table's entry, or, for a system without any vehicle types, one of the
     *  legacy names ("bike", "ebike", "scooter", "moped", "electric_moped"); otherwise a record of unknown
     *  form factor and propulsion.
     */
    static GBFSVehicleType find(const GBFSVehicleTypeTable &table, const QString &id);

    std::vector<GBFSVehicleType> types;
};

namespace GBFS {
/** The kind of shared vehicle of a vehicle type; Unknown for combinations the library has no kind for. */
VELMORA_EXPORT RentalVehicle::VehicleType rentalVehicleType(const GBFSVehicleType &vehicleType);
} // namespace GBFS

} // namespace Velmora

#endif // VELMORA_GBFSVEHICLETYPES_H
