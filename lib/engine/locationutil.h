#ifndef VELMORA_LOCATIONUTIL_H
#define VELMORA_LOCATIONUTIL_H

#include "location.h"
#include "velmora_export.h"

#include <QString>

#include <vector>

namespace Velmora {

class LocationRequest;

/** Order and cache keys of location search results, shared by the requests, replies and models. */
namespace LocationUtil {

/** Whether @p lhs comes strictly before @p rhs in the results of @p request.
 *
 *  With a request coordinate, nearest first; results without a coordinate then come after all that have
 *  one, ordered among themselves as below. Without a request coordinate, results whose name matches the
 *  request's name come first, then by name ignoring case.
 */
VELMORA_EXPORT bool sortLessThan(const LocationRequest &request, const Location &lhs, const Location &rhs);

/** Sorts @p locations in the order of sortLessThan(), computing each location's distance or name match
 *  only once instead of once per comparison.
 */
VELMORA_EXPORT void sort(const LocationRequest &request, std::vector<Location> &locations);

/** The location part of the request cache keys.
 *
 *  With a coordinate: latitude and longitude in millionths of a degree (single precision, truncated)
 *  joined by "x", e.g. "52520000x13405000". Otherwise the SHA-1 (40 lower-case hex digits) of name,
 *  street address, postal code, locality, region and country, reduced to case-folded letters and digits.
 */
VELMORA_EXPORT QString cacheKey(const Location &location);

} // namespace LocationUtil
} // namespace Velmora

#endif // VELMORA_LOCATIONUTIL_H
