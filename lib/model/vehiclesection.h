#ifndef VELMORA_VEHICLESECTION_H
#define VELMORA_VEHICLESECTION_H

#include "datatypes.h"
#include "disruption.h"
#include "feature.h"
#include "load.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include <vector>

namespace Velmora {

class VehicleSectionPrivate;

/** One coach of a vehicle (or its engine, power car, ...): type, seating classes, amenities, decks,
 *  the sides connecting it to its neighbours and its position along the platform.
 *
 *  Note that inside this class "Feature" names the amenity flag enum; the amenity value type is
 *  Velmora::Feature.
 */
class VELMORA_EXPORT VehicleSection
{
    VELMORA_GADGET(VehicleSection)

public:
    /** Kind of coach. Part of the JSON form by key name. */
    enum Type : int {
        UnknownType = 0,
        Engine = 1,
        PowerCar = 2,
        ControlCar = 3,
        PassengerCar = 4,
        RestaurantCar = 5,
        SleepingCar = 6,
        CouchetteCar = 7,
        CarTransportCar = 8,
    };
    Q_ENUM(Type)

    /** Seating classes. */
    enum Class : int {
        UnknownClass = 0,
        FirstClass = 1,
        SecondClass = 2,
        ThirdClass = 4,
    };
    Q_ENUM(Class)
    Q_DECLARE_FLAGS(Classes, Class)
    Q_FLAG(Classes)

    /** The amenities that have a flag of their own; a view on sectionFeatures, not stored. */
    enum Feature : int {
        NoFeatures = 0,
        AirConditioning = 1,
        Restaurant = 2,
        ToddlerArea = 4,
        WheelchairAccessible = 8,
        SilentArea = 16,
        BikeStorage = 32,
    };
    Q_ENUM(Feature)
    Q_DECLARE_FLAGS(Features, Feature)
    Q_FLAG(Features)

    /** Sides of a coach. */
    enum Side : int {
        NoSide = 0,
        Front = 1,
        Back = 2,
    };
    Q_ENUM(Side)
    Q_DECLARE_FLAGS(Sides, Side)
    Q_FLAG(Sides)

    /** Coach number or designation as the operator shows it. */
    VELMORA_PROPERTY(QString, name, setName)
    /** Relative position of the coach's start along the platform, 0 to 1; negative when unknown. */
    VELMORA_PROPERTY(float, platformPositionBegin, setPlatformPositionBegin)
    /** Relative position of the coach's end along the platform, 0 to 1; negative when unknown. */
    VELMORA_PROPERTY(float, platformPositionEnd, setPlatformPositionEnd)
    VELMORA_PROPERTY(Type, type, setType)
    VELMORA_PROPERTY(Classes, classes, setClasses)
    /** Flag view of sectionFeatures, for the amenities that have a flag. */
    Q_PROPERTY(Features features READ features WRITE setFeatures STORED false)
    /** The set flags of features, each as an int, in ascending order. */
    Q_PROPERTY(QVariantList featureList READ featureList STORED false)
    Q_PROPERTY(std::vector<Velmora::Feature> sectionFeatures READ sectionFeatures STORED false)
    VELMORA_PROPERTY(int, deckCount, setDeckCount)
    /** Sides through which passengers can walk to the neighbouring coach. */
    VELMORA_PROPERTY(Sides, connectedSides, setConnectedSides)
    VELMORA_PROPERTY(Velmora::Disruption::Effect, disruptionEffect, setDisruptionEffect)
    VELMORA_PROPERTY(Velmora::Load::Category, load, setLoad)
    /** Name of the platform section at which the coach stops. */
    VELMORA_PROPERTY(QString, platformSectionName, setPlatformSectionName)
    Q_PROPERTY(QString iconName READ iconName STORED false)

public:
    Features features() const;
    /** Replaces sectionFeatures by one available feature per set flag; 0 clears the list.
     *  Features without a flag, names, quantities and other availabilities are dropped.
     */
    void setFeatures(Features features);
    QVariantList featureList() const;

    /** The amenities of this coach, sorted by FeatureListUtil::lessThan; setSectionFeatures() sorts them. */
    VELMORA_LIST(Velmora::Feature, sectionFeatures, SectionFeatures)

    /** The first amenity of @p type, or a default-constructed one. */
    Q_INVOKABLE Velmora::Feature feature(Velmora::Feature::Type type) const;

    QString iconName() const;
    /** Icon URL of a coach type; empty for types without a pictogram. */
    Q_INVOKABLE static QString vehicleTypeIconName(Velmora::VehicleSection::Type type);

    /** Both platform positions are known. */
    bool hasPlatformPosition() const;

    /** Combines two records of the same coach; coaches with different names are not merged (lhs is returned). */
    static VehicleSection merge(const VehicleSection &lhs, const VehicleSection &rhs);

    static QJsonObject toJson(const VehicleSection &section);
    static QJsonArray toJson(const std::vector<VehicleSection> &sections);
    static VehicleSection fromJson(const QJsonObject &obj);
    static std::vector<VehicleSection> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::VehicleSection)
Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::VehicleSection::Classes)
Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::VehicleSection::Features)
Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::VehicleSection::Sides)

#endif // VELMORA_VEHICLESECTION_H
