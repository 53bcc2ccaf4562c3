#ifndef VELMORA_VEHICLE_H
#define VELMORA_VEHICLE_H

#include "datatypes.h"
#include "feature.h"
#include "vehiclesection.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include <vector>

namespace Velmora {

class VehiclePrivate;

/** The coach layout of one train (or other vehicle) at a stop: name, direction relative to the platform,
 *  the ordered coaches and the amenities of the vehicle as a whole.
 */
class VELMORA_EXPORT Vehicle
{
    VELMORA_GADGET(Vehicle)

public:
    /** Direction of travel relative to the platform; Forward when the coach list runs towards larger
     *  platform positions.
     */
    enum Direction : int {
        UnknownDirection = 0,
        Forward = 1,
        Backward = 2,
    };
    Q_ENUM(Direction)

    VELMORA_PROPERTY(QString, name, setName)
    VELMORA_PROPERTY(Direction, direction, setDirection)
    /** The coaches as VehicleSection values, in order. */
    Q_PROPERTY(QVariantList sections READ sectionsVariant)
    /** Where the first coach begins, relative to the platform length. */
    Q_PROPERTY(float platformPositionBegin READ platformPositionBegin STORED false)
    /** Where the last coach ends, relative to the platform length. */
    Q_PROPERTY(float platformPositionEnd READ platformPositionEnd STORED false)
    /** Amenities of the vehicle as a whole. */
    Q_PROPERTY(std::vector<Velmora::Feature> features READ features)
    /** The vehicle's amenities together with those of all its coaches. */
    Q_PROPERTY(std::vector<Velmora::Feature> combinedFeatures READ combinedFeatures)

public:
    /** The coaches; takeSections() moves them out of this value, other copies keep theirs. */
    VELMORA_VARIANT_LIST(VehicleSection, sections, Sections)
    void setSections(const std::vector<VehicleSection> &sections);

    /** The amenities; setFeatures() stores them as given, build the list with FeatureListUtil::add to keep it
     *  sorted.
     */
    VELMORA_LIST(Feature, features, Features)

    /** The vehicle's features plus every coach's, equal ones aggregated (quantities summed). */
    std::vector<Feature> combinedFeatures() const;

    /** No name, no coaches, unknown direction and no features. */
    bool isEmpty() const;

    /** The smallest begin position over all coaches; the largest finite float without coaches. */
    float platformPositionBegin() const;
    /** The largest end position over all coaches; -1 without coaches. */
    float platformPositionEnd() const;
    /** The middle of the first coach named @p sectionName; -1 when there is none. */
    Q_INVOKABLE float platformPositionForSection(const QString &sectionName) const;

    /** Every coach has known platform positions. */
    bool hasPlatformPositions() const;
    /** Every coach has a platform section name. */
    bool hasPlatformSectionNames() const;

    /** Combines two layouts of the same vehicle; coaches are merged pairwise only when both lists have
     *  the same length, otherwise the longer list wins.
     */
    static Vehicle merge(const Vehicle &lhs, const Vehicle &rhs);

    static QJsonObject toJson(const Vehicle &vehicle);
    static QJsonArray toJson(const std::vector<Vehicle> &vehicles);
    static Vehicle fromJson(const QJsonObject &obj);
    static std::vector<Vehicle> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Vehicle)

#endif // VELMORA_VEHICLE_H
