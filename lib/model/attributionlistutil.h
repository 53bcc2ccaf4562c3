#ifndef VELMORA_ATTRIBUTIONLISTUTIL_H
#define VELMORA_ATTRIBUTIONLISTUTIL_H

#include "attribution.h"
#include "velmora_export.h"

#include <vector>

namespace Velmora {

/** Keeping attribution lists sorted and free of duplicates. */
namespace AttributionListUtil {

/** Orders by name, then by licence name, both ignoring case; URLs take no part. */
VELMORA_EXPORT bool lessThan(const Attribution &lhs, const Attribution &rhs);
/** Sorts @p attributions by lessThan() (not stable). */
VELMORA_EXPORT void sort(std::vector<Attribution> &attributions);
/** Inserts @p attribution into the sorted list @p attributions, or completes the entry it is the same
 *  as (Attribution::isSame, Attribution::merge). Empty attributions are dropped.
 */
VELMORA_EXPORT void mergeInto(std::vector<Attribution> &attributions, const Attribution &attribution);
/** Merges @p other into the sorted list @p attributions entry by entry. An empty @p attributions takes
 *  over @p other as it is, only sorted (no filtering of empty or duplicate entries).
 */
VELMORA_EXPORT void merge(std::vector<Attribution> &attributions, std::vector<Attribution> &&other);
/** Merges each entry of @p other into the sorted list @p attributions. */
VELMORA_EXPORT void merge(std::vector<Attribution> &attributions, const std::vector<Attribution> &other);

} // namespace AttributionListUtil
} // namespace Velmora

#endif // VELMORA_ATTRIBUTIONLISTUTIL_H
