/*
 * Stores a vehicle's coach layout as shared data and derives from it the combined amenities, the
 * platform extent and the merge of two layouts. The order of the coaches matters, because merging
 * pairs them by index. The derived values are computed from the coach list on each call, so no
 * cached result has to be refreshed after a setter. JSON goes through the generic gadget
 * conversion, while the two lists are written and read by hand around it.
 */
#include "vehicle.h"
#include "featurelistutil.h"
#include "gadgetjson.h"
#include "valuemergeutil.h"

#include <algorithm>
#include <limits>

using namespace Velmora;

namespace Velmora {
class VehiclePrivate : public QSharedData
{
public:
    QString name;
    std::vector<VehicleSection> sections;
    Vehicle::Direction direction = Vehicle::UnknownDirection;
    std::vector<Feature> features;
};

VELMORA_MAKE_EMPTY_SHARED_GADGET(Vehicle)
VELMORA_MAKE_PROPERTY(Vehicle, QString, name, setName)
VELMORA_MAKE_PROPERTY(Vehicle, Vehicle::Direction, direction, setDirection)
VELMORA_MAKE_VARIANT_LIST(Vehicle, VehicleSection, sections, Sections)
VELMORA_MAKE_LIST(Vehicle, Feature, features, Features)
} // namespace Velmora

void Vehicle::setSections(const std::vector<VehicleSection> &sections)
{
    d.detach();
    d->sections = sections;
}

std::vector<Feature> Vehicle::combinedFeatures() const
{
    // Works on a copy, so folding in the coaches' amenities leaves the stored list as it is.
    auto features = d->features;
    for (const auto &section : d->sections) {
        for (const auto &feature : section.sectionFeatures()) {
            FeatureListUtil::aggregate(features, feature);
        }
    }
    return features;
}

bool Vehicle::isEmpty() const
{
    return d->name.isEmpty() && d->sections.empty() && d->direction == UnknownDirection && d->features.empty();
}

float Vehicle::platformPositionBegin() const
{
    // A coach with an unknown position pulls the minimum below zero: begins of 0.2 and -1 give -1.
    // Check hasPlatformPositions() before using the result as a position.
    float p = std::numeric_limits<float>::max();
    for (const auto &section : d->sections) {
        p = std::min(p, section.platformPositionBegin());
    }
    return p;
}

float Vehicle::platformPositionEnd() const
{
    // Unknown ends are negative, so a known one wins over them: -1 and 0.4 give 0.4.
    float p = -1.0f;
    for (const auto &section : d->sections) {
        p = std::max(p, section.platformPositionEnd());
    }
    return p;
}

float Vehicle::platformPositionForSection(const QString &sectionName) const
{
    for (const auto &section : d->sections) {
        if (section.name() == sectionName) {
            // Begin 0.2 and end 0.3 give 0.25. A coach with both positions at their default of -1
            // gives -1, the same result as an unknown name.
            return (section.platformPositionBegin() + section.platformPositionEnd()) * 0.5f;
        }
    }
    return -1.0f;
}

bool Vehicle::hasPlatformPositions() const
{
    // Also true without coaches, as all_of() holds for an empty range.
    return std::all_of(d->sections.begin(), d->sections.end(),
                       [](const VehicleSection &section) { return section.hasPlatformPosition(); });
}

bool Vehicle::hasPlatformSectionNames() const
{
    return std::all_of(d->sections.begin(), d->sections.end(),
                       [](const VehicleSection &section) { return !section.platformSectionName().isEmpty(); });
}

Vehicle Vehicle::merge(const Vehicle &lhs, const Vehicle &rhs)
{
    Vehicle res;
    res.d.detach();
    res.d->direction = lhs.d->direction == UnknownDirection ? rhs.d->direction : lhs.d->direction;
    res.d->name = ValueMergeUtil::mergeString(lhs.d->name, rhs.d->name);

    const auto &lSections = lhs.d->sections;
    const auto &rSections = rhs.d->sections;
    // Equal counts do not guarantee equal coaches: where the names at an index differ,
    // VehicleSection::merge() returns the lhs coach.
    if (lSections.size() == rSections.size()) {
        res.d->sections.reserve(lSections.size());
        for (std::size_t i = 0; i < lSections.size(); ++i) {
            res.d->sections.push_back(VehicleSection::merge(lSections[i], rSections[i]));
        }
    } else {
        // differing coach counts mean differing formations; pairing coaches by index would mix them up
        res.d->sections = lSections.size() > rSections.size() ? lSections : rSections;
    }

    res.d->features = FeatureListUtil::merge(lhs.d->features, rhs.d->features);
    return res;
}

QJsonObject Vehicle::toJson(const Vehicle &vehicle)
{
    auto obj = GadgetJson::toJson(vehicle);
    // Empty lists are not inserted here; fromJson() reads a missing key as an empty array, which
    // gives an empty list again.
    if (!vehicle.d->sections.empty()) {
        obj.insert(QLatin1String("sections"), VehicleSection::toJson(vehicle.d->sections));
    }
    if (!vehicle.d->features.empty()) {
        obj.insert(QLatin1String("features"), Feature::toJson(vehicle.d->features));
    }
    return obj;
}

QJsonArray Vehicle::toJson(const std::vector<Vehicle> &vehicles)
{
    return GadgetJson::toJsonArray(vehicles);
}

Vehicle Vehicle::fromJson(const QJsonObject &obj)
{
    auto vehicle = GadgetJson::fromJson<Vehicle>(obj);
    vehicle.setSections(VehicleSection::fromJson(obj.value(QLatin1String("sections")).toArray()));
    vehicle.setFeatures(Feature::fromJson(obj.value(QLatin1String("features")).toArray()));
    return vehicle;
}

std::vector<Vehicle> Vehicle::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<Vehicle>(array);
}
