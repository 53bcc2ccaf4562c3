#ifndef VELMORA_LOCATION_H
#define VELMORA_LOCATION_H

#include "datatypes.h"
#include "equipment.h"
#include "rentalvehicle.h"
#include "rentalvehiclestation.h"
#include "velmora_export.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>
#include <QVariant>

#include <vector>

namespace Velmora {

class LocationPrivate;

/** Any place the library talks about: an address or point of interest, a stop or station, a sharing
 *  station, a free-floating rental vehicle, an elevator or escalator, a car-pool meeting point.
 *
 *  Results of several backends are de-duplicated with isSame() and combined with merge().
 */
class VELMORA_EXPORT Location
{
    VELMORA_GADGET(Location)

public:
    /** Kind of location. The key names are part of the JSON form; types are compared and merged by value. */
    enum Type : int {
        Place = 0,
        Stop = 1,
        RentedVehicleStation = 2,
        RentedVehicle = 4,
        Equipment = 8,
        CarpoolPickupDropoff = 16,
    };
    Q_ENUM(Type)
    Q_DECLARE_FLAGS(Types, Type)
    Q_FLAG(Types)

    // Introspectable surface; this order is what QML and the JSON form see.
    VELMORA_PROPERTY(Velmora::Location::Type, type, setType)
    VELMORA_PROPERTY(QString, name, setName)
    /** Degrees (WGS 84); NaN when unknown. */
    VELMORA_PROPERTY(float, latitude, setLatitude)
    /** Degrees (WGS 84); NaN when unknown. */
    VELMORA_PROPERTY(float, longitude, setLongitude)
    VELMORA_PROPERTY(QString, streetAddress, setStreetAddress)
    VELMORA_PROPERTY(QString, postalCode, setPostalCode)
    /** Town or city. */
    VELMORA_PROPERTY(QString, locality, setLocality)
    /** State or province. */
    VELMORA_PROPERTY(QString, region, setRegion)
    /** Country code. */
    VELMORA_PROPERTY(QString, country, setCountry)
    Q_PROPERTY(bool hasCoordinate READ hasCoordinate STORED false)
    /** Type-specific payload: a RentalVehicleStation, a RentalVehicle or an Equipment. */
    VELMORA_PROPERTY(QVariant, data, setData)
    Q_PROPERTY(Velmora::RentalVehicleStation rentalVehicleStation READ rentalVehicleStation STORED false)
    Q_PROPERTY(Velmora::RentalVehicle rentalVehicle READ rentalVehicle STORED false)
    Q_PROPERTY(Velmora::Equipment equipment READ equipment STORED false)

public:
    /** Sets latitude and longitude at once. */
    void setCoordinate(float latitude, float longitude);
    /** Neither coordinate is NaN, |latitude| <= 90 and |longitude| <= 180. */
    bool hasCoordinate() const;

    /** No coordinate, no name, no identifier entry (even an empty one) and no street address. */
    bool isEmpty() const;

    /** The time zone the data source gave; otherwise, with a coordinate, the zone looked up for it
     *  (not stored); otherwise an invalid zone.
     */
    QTimeZone timeZone() const;
    void setTimeZone(const QTimeZone &timeZone);

    /** The identifier of @p identifierType ("ifopt", "uic", a backend's own type); null when there is none. */
    Q_INVOKABLE QString identifier(const QString &identifierType) const;
    /** Inserts or replaces the identifier of @p identifierType; an empty value is stored too. */
    void setIdentifier(const QString &identifierType, const QString &identifier);
    /** An identifier of @p identifierType exists and is not empty. */
    bool hasIdentifier(const QString &identifierType) const;
    /** All identifiers, by identifier type. */
    QHash<QString, QString> identifiers() const;

    /** The payload as that type; a default-constructed value when data() holds something else. */
    RentalVehicleStation rentalVehicleStation() const;
    void setRentalVehicleStation(const RentalVehicleStation &station);
    RentalVehicle rentalVehicle() const;
    Velmora::Equipment equipment() const;

    /** Great-circle distance in metres; NaN when any input is NaN. */
    static float distance(float lat1, float lon1, float lat2, float lon2);
    /** Distance in metres between the coordinates of both; the largest finite float when either has none. */
    static float distance(const Location &lhs, const Location &rhs);

    /** Whether two results describe the same place (coordinates, types, identifiers, payloads, names). */
    static bool isSame(const Location &lhs, const Location &rhs);
    /** Whether two names mean the same place ('München Hbf' and 'Muenchen Hauptbahnhof'). */
    static bool isSameName(const QString &lhs, const QString &rhs);
    /** Combines two results of the same place; @p lhs is preferred where no rule decides. */
    static Location merge(const Location &lhs, const Location &rhs);

    static QJsonObject toJson(const Location &location);
    static QJsonArray toJson(const std::vector<Location> &locations);
    static Location fromJson(const QJsonObject &obj);
    static std::vector<Location> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Location)
Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::Location::Types)

#endif // VELMORA_LOCATION_H
