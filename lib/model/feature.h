#ifndef VELMORA_FEATURE_H
#define VELMORA_FEATURE_H

#include "datatypes.h"
#include "disruption.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace Velmora {

class FeaturePrivate;

/** An amenity of a vehicle, a coach or a stop, with its availability, disruption state and quantity.
 *  Lists of features are kept sorted by FeatureListUtil::lessThan.
 */
class VELMORA_EXPORT Feature
{
    VELMORA_GADGET(Feature)

public:
    /** Kind of amenity. Part of the JSON form by key name. */
    enum Type : int {
        NoFeature = 0,
        AirConditioning = 1,
        Restaurant = 2,
        ToddlerArea = 3,
        FamilyArea = 4,
        WheelchairAccessible = 5,
        SilentArea = 6,
        BusinessArea = 7,
        BikeStorage = 8,
        Toilet = 9,
        WheelchairAccessibleToilet = 10,
        InformationPoint = 11,
        WiFi = 12,
        PowerSockets = 13,
        Other = 14,
    };
    Q_ENUM(Type)

    /** Whether the amenity can be used. Part of the JSON form by key name. */
    enum Availability : int {
        Unknown = 0,
        Available = 1,
        Unavailable = 2,
        Limited = 3,
        Conditional = 4,
    };
    Q_ENUM(Availability)

    /** Human-readable name given by the data source. */
    VELMORA_PROPERTY(QString, name, setName)
    /** The name, or the translated default name of the type when there is none. */
    Q_PROPERTY(QString displayName READ displayName STORED false)
    /** Longer text from the data source. */
    VELMORA_PROPERTY(QString, description, setDescription)
    VELMORA_PROPERTY(Type, type, setType)
    VELMORA_PROPERTY(Availability, availability, setAvailability)
    VELMORA_PROPERTY(Velmora::Disruption::Effect, disruptionEffect, setDisruptionEffect)
    /** How many there are; 0 means not given. */
    VELMORA_PROPERTY(int, quantity, setQuantity)

public:
    Feature(Type type, Availability availability);

    QString displayName() const;

    /** The translated default name of @p type; empty for NoFeature and Other. */
    static QString typeDisplayName(Type type);

    /** Same amenity: equal types, and for Other also names equal ignoring case. */
    static bool isSame(const Feature &lhs, const Feature &rhs);
    /** Combines two features that isSame() considers equal; lhs's type is kept. */
    static Feature merge(const Feature &lhs, const Feature &rhs);

    static QJsonObject toJson(const Feature &feature);
    static QJsonArray toJson(const std::vector<Feature> &features);
    static Feature fromJson(const QJsonObject &obj);
    static std::vector<Feature> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Feature)

// The list helpers belong with the type; included here so users of Feature find them.
#include "featurelistutil.h"

#endif // VELMORA_FEATURE_H
