#ifndef VELMORA_FEATURELISTUTIL_H
#define VELMORA_FEATURELISTUTIL_H

#include "feature.h"
#include "velmora_export.h"

#include <vector>

namespace Velmora {

/** Keeping feature lists sorted and merged.
 *  Lists are ordered by type, features of type Other by name ignoring case; every function here relies
 *  on that order.
 */
namespace FeatureListUtil {

/** The list order: by type value, two Other features by name ignoring case. */
VELMORA_EXPORT bool lessThan(const Feature &lhs, const Feature &rhs);

/** @p features sorted by lessThan(). */
VELMORA_EXPORT std::vector<Feature> sort(std::vector<Feature> features);

/** The first feature of @p type, or a default-constructed one (NoFeature) when there is none. */
VELMORA_EXPORT Feature findByType(const std::vector<Feature> &features, Feature::Type type);

/** Merge of two sorted lists into one sorted list; equal features (Feature::isSame) are merged. */
VELMORA_EXPORT std::vector<Feature> merge(const std::vector<Feature> &lhs, const std::vector<Feature> &rhs);

/** Inserts @p feature at its sorted place, or merges it into an equal one; NoFeature is ignored. */
VELMORA_EXPORT void add(std::vector<Feature> &features, const Feature &feature);

/** Like add() for the combined features of a whole vehicle: an available instance beats an unavailable
 *  one, and the quantities of equal features add up.
 */
VELMORA_EXPORT void aggregate(std::vector<Feature> &features, const Feature &feature);

} // namespace FeatureListUtil
} // namespace Velmora

#endif // VELMORA_FEATURELISTUTIL_H
