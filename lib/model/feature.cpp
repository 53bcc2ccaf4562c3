/*
 * Implements Feature, its merging and JSON form, and the FeatureListUtil functions that keep
 * feature lists sorted. The list functions rest on isSame() and lessThan() agreeing: two features
 * are the same exactly when neither sorts before the other. That lets add() and aggregate() find a
 * match by binary search, and lets merge() walk two lists in step. All three combine matching
 * entries through Feature::merge(), and aggregate() adds its own rules for availability and
 * quantity. Lists passed to them must already be sorted.
 */
#include "feature.h"
#include "featurelistutil.h"
#include "gadgetjson.h"
#include "translation.h"
#include "valuemergeutil.h"

#include <algorithm>

using namespace Velmora;

namespace Velmora {
class FeaturePrivate : public QSharedData
{
public:
    QString name;
    QString description;
    Feature::Type type = Feature::NoFeature;
    Feature::Availability availability = Feature::Unknown;
    Disruption::Effect disruptionEffect = Disruption::NormalService;
    int quantity = 0;
};

VELMORA_MAKE_GADGET(Feature)
VELMORA_MAKE_PROPERTY(Feature, QString, name, setName)
VELMORA_MAKE_PROPERTY(Feature, QString, description, setDescription)
VELMORA_MAKE_PROPERTY(Feature, Feature::Type, type, setType)
VELMORA_MAKE_PROPERTY(Feature, Feature::Availability, availability, setAvailability)
VELMORA_MAKE_PROPERTY(Feature, Disruption::Effect, disruptionEffect, setDisruptionEffect)
VELMORA_MAKE_PROPERTY(Feature, int, quantity, setQuantity)
} // namespace Velmora

// Sets only these two fields; the rest keep the defaults of FeaturePrivate, so the effect is
// NormalService and the quantity 0.
Feature::Feature(Type type, Availability availability)
    : d(new FeaturePrivate)
{
    d->type = type;
    d->availability = availability;
}

// A feature of type Other without a name still gives an empty string, because typeDisplayName()
// has no text for that type.
QString Feature::displayName() const
{
    return d->name.isEmpty() ? typeDisplayName(d->type) : d->name;
}

QString Feature::typeDisplayName(Type type)
{
    // one call per text, so that message extractors find them
    switch (type) {
    case NoFeature:
    case Other:
        break;
    case AirConditioning:
        return VELMORA_TRANSLATE("train coach feature", "Air conditioning");
    case Restaurant:
        return VELMORA_TRANSLATE("train coach feature", "Bistro or restaurant");
    case ToddlerArea:
        return VELMORA_TRANSLATE("train coach feature", "Toddler area");
    case FamilyArea:
        return VELMORA_TRANSLATE("train coach feature", "Family area");
    case WheelchairAccessible:
        return VELMORA_TRANSLATE("train coach feature", "Wheelchair accessible");
    case SilentArea:
        return VELMORA_TRANSLATE("train coach feature", "Quiet area");
    case BusinessArea:
        return VELMORA_TRANSLATE("train coach feature", "Business area");
    case BikeStorage:
        return VELMORA_TRANSLATE("train coach feature", "Bike storage");
    case Toilet:
        return VELMORA_TRANSLATE("train coach feature", "Toilet");
    case WheelchairAccessibleToilet:
        return VELMORA_TRANSLATE("train coach feature", "Wheelchair accessible toilet");
    case InformationPoint:
        return VELMORA_TRANSLATE("train coach feature", "Information point");
    case WiFi:
        return VELMORA_TRANSLATE("train coach feature", "Wi-Fi");
    case PowerSockets:
        return VELMORA_TRANSLATE("train coach feature", "Power sockets");
    }
    return QString();
}

// Must stay in step with FeatureListUtil::lessThan(): if one compares names differently from the
// other, the binary searches there miss matches and insert duplicates.
bool Feature::isSame(const Feature &lhs, const Feature &rhs)
{
    if (lhs.d->type != rhs.d->type) {
        return false;
    }
    if (lhs.d->type != Other) {
        return true;
    }
    return QString::compare(lhs.d->name, rhs.d->name, Qt::CaseInsensitive) == 0;
}

// A known state beats Unknown, and any other known state beats Available: a limitation or an outage
// reported by one source is more informative than the plain "available" of another.
static Feature::Availability mergeAvailability(Feature::Availability lhs, Feature::Availability rhs)
{
    if (lhs == Feature::Unknown) {
        return rhs;
    }
    if (rhs == Feature::Unknown) {
        return lhs;
    }
    if (lhs == Feature::Available) {
        return rhs;
    }
    return lhs;
}

// The result starts as a copy of lhs, which is where its type comes from; rhs's type is not looked
// at, so callers check isSame() first.
Feature Feature::merge(const Feature &lhs, const Feature &rhs)
{
    Feature result(lhs);
    result.setName(ValueMergeUtil::mergeString(lhs.d->name, rhs.d->name));
    result.setDescription(ValueMergeUtil::mergeString(lhs.d->description, rhs.d->description));
    result.setAvailability(mergeAvailability(lhs.d->availability, rhs.d->availability));
    result.setDisruptionEffect(std::max(lhs.d->disruptionEffect, rhs.d->disruptionEffect));
    // Both sides describe the same amenity, so the counts are not added: 2 and 3 give 3.
    // FeatureListUtil::aggregate() replaces this with a sum.
    result.setQuantity(std::max(lhs.d->quantity, rhs.d->quantity));
    return result;
}

QJsonObject Feature::toJson(const Feature &feature)
{
    auto obj = GadgetJson::toJson(feature);
    // GadgetJson writes an int whatever its value, so a count that was not given is taken out
    // again here. Reading the object back leaves the quantity at its default of 0.
    if (feature.d->quantity == 0) {
        obj.remove(QLatin1String("quantity"));
    }
    return obj;
}

QJsonArray Feature::toJson(const std::vector<Feature> &features)
{
    return GadgetJson::toJsonArray(features);
}

Feature Feature::fromJson(const QJsonObject &obj)
{
    return GadgetJson::fromJson<Feature>(obj);
}

std::vector<Feature> Feature::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<Feature>(array);
}

// FeatureListUtil

bool FeatureListUtil::lessThan(const Feature &lhs, const Feature &rhs)
{
    const auto lhsType = lhs.type();
    const auto rhsType = rhs.type();
    // Names are compared only when both types are Other. Two features of the same other type
    // compare as equal, since neither type is less.
    if (lhsType != rhsType || lhsType != Feature::Other) {
        return lhsType < rhsType;
    }
    return QString::compare(lhs.name(), rhs.name(), Qt::CaseInsensitive) < 0;
}

std::vector<Feature> FeatureListUtil::sort(std::vector<Feature> features)
{
    // Equal features stay separate entries, and std::sort does not promise to keep their relative
    // order.
    std::sort(features.begin(), features.end(), lessThan);
    return features;
}

Feature FeatureListUtil::findByType(const std::vector<Feature> &features, Feature::Type type)
{
    // A linear search, so this one also works on an unsorted list. For Other it returns whichever
    // entry comes first, regardless of name.
    const auto it =
        std::find_if(features.begin(), features.end(), [type](const Feature &f) { return f.type() == type; });
    return it != features.end() ? *it : Feature();
}

// Each round takes the smaller head, or both heads when they are the same. {Toilet, WiFi} and
// {Restaurant, WiFi} give Restaurant (2), Toilet (9) and one merged WiFi (12).
std::vector<Feature> FeatureListUtil::merge(const std::vector<Feature> &lhs, const std::vector<Feature> &rhs)
{
    std::vector<Feature> result;
    // The result has at least as many entries as the longer input, and grows past this when the
    // lists differ.
    result.reserve(std::max(lhs.size(), rhs.size()));
    auto lit = lhs.begin();
    auto rit = rhs.begin();
    while (lit != lhs.end() || rit != rhs.end()) {
        if (lit == lhs.end()) {
            result.push_back(*rit++);
        } else if (rit == rhs.end()) {
            result.push_back(*lit++);
        } else if (Feature::isSame(*lit, *rit)) {
            result.push_back(Feature::merge(*lit++, *rit++));
        } else if (lessThan(*lit, *rit)) {
            // the full list order, names included, so that two Other features stay sorted and a later
            // equal pair still meets
            result.push_back(*lit++);
        } else {
            result.push_back(*rit++);
        }
    }
    return result;
}

void FeatureListUtil::add(std::vector<Feature> &features, const Feature &feature)
{
    if (feature.type() == Feature::NoFeature) {
        return;
    }
    // The first entry not less than the feature: either the matching one or the place where
    // inserting keeps the order.
    const auto it = std::lower_bound(features.begin(), features.end(), feature, lessThan);
    if (it != features.end() && Feature::isSame(*it, feature)) {
        *it = Feature::merge(*it, feature);
    } else {
        features.insert(it, feature);
    }
}

// True for Available, Limited and Conditional.
static bool isKnownAndUsable(Feature::Availability availability)
{
    return availability != Feature::Unavailable && availability != Feature::Unknown;
}

void FeatureListUtil::aggregate(std::vector<Feature> &features, const Feature &feature)
{
    const auto it = std::lower_bound(features.begin(), features.end(), feature, lessThan);
    if (it == features.end() || !Feature::isSame(*it, feature)) {
        features.insert(it, feature);
        return;
    }

    // one usable instance in some coach makes the amenity usable in the vehicle
    if (it->availability() == Feature::Unavailable && isKnownAndUsable(feature.availability())) {
        *it = feature;
        return;
    }
    // The mirror case: the stored usable entry stays untouched, so the count of the unavailable
    // instance is not added either.
    if (feature.availability() == Feature::Unavailable && isKnownAndUsable(it->availability())) {
        return;
    }
    // Taken before the merge overwrites the entry with the larger count: coaches with 1 and 2
    // toilets give 3, where merge() alone would give 2. Pairs of one unavailable and one usable
    // instance have already returned above.
    const int quantity = it->quantity() + feature.quantity();
    *it = Feature::merge(*it, feature);
    it->setQuantity(quantity);
}
