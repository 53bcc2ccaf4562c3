#ifndef VELMORA_CACHE_H
#define VELMORA_CACHE_H

#include "attribution.h"
#include "journey.h"
#include "location.h"
#include "stopover.h"
#include "velmora_export.h"

#include <QString>

#include <chrono>
#include <vector>

namespace Velmora {

/** What a cache lookup found. */
enum class CacheHitType {
    /** No valid entry: ask the backend. */
    Miss = 0,
    /** Stored results (possibly an empty list). */
    PositiveHit = 1,
    /** The backend is known to have found nothing for this request. */
    NegativeHit = 2,
};

/** The result of a cache lookup; a default entry is a miss with empty lists. */
template<typename T>
struct CacheEntry
{
    std::vector<T> data;
    std::vector<Attribution> attributions;
    CacheHitType type = CacheHitType::Miss;
};

/** On-disk response cache, per backend, entry kind and request cache key.
 *
 *  Entries live below QStandardPaths::GenericCacheLocation + "/org.zanthe.velmora/backends/" as
 *  "<backend>/<kind>/<key>.json" (a JSON array of the values, empty for a negative entry) and
 *  "<key>.attribution" (a JSON array of attributions, only when there are any). The modification time of
 *  both files is the expiry time; an entry is valid up to and including the second it expires in.
 *
 *  Backend identifiers and keys are used as file names as they are, except that characters that would
 *  change the path ("/", "\\", control characters including NUL, and "%" itself) are percent-encoded and
 *  the names "." and ".." are written as "%2E" and "%2E%2E". Empty identifiers or keys are never stored.
 *
 *  Writes replace files atomically and report no errors; unreadable entries are misses.
 */
namespace Cache {

/** Stores the locations found for a location request, expiring after @p ttl. */
VELMORA_EXPORT void addLocationCacheEntry(const QString &backendId, const QString &cacheKey,
                                          const std::vector<Location> &data,
                                          const std::vector<Attribution> &attributions, std::chrono::seconds ttl);
/** Records that the backend found no locations for this key. */
VELMORA_EXPORT void addNegativeLocationCacheEntry(const QString &backendId, const QString &cacheKey,
                                                  std::chrono::seconds ttl);
VELMORA_EXPORT CacheEntry<Location> lookupLocation(const QString &backendId, const QString &cacheKey);

/** Records that the backend found no departures or arrivals for this key. */
VELMORA_EXPORT void addNegativeDepartureCacheEntry(const QString &backendId, const QString &cacheKey,
                                                   std::chrono::seconds ttl);
VELMORA_EXPORT CacheEntry<Stopover> lookupDeparture(const QString &backendId, const QString &cacheKey);

/** Records that the backend found no journeys for this key. */
VELMORA_EXPORT void addNegativeJourneyCacheEntry(const QString &backendId, const QString &cacheKey,
                                                 std::chrono::seconds ttl);
VELMORA_EXPORT CacheEntry<Journey> lookupJourney(const QString &backendId, const QString &cacheKey);

/** Stores one stopover carrying a vehicle layout (as a one-element array). */
VELMORA_EXPORT void addVehicleLayoutCacheEntry(const QString &backendId, const QString &cacheKey, const Stopover &data,
                                               const std::vector<Attribution> &attributions, std::chrono::seconds ttl);
/** Records that the backend has no vehicle layout for this key. */
VELMORA_EXPORT void addNegativeVehicleLayoutCacheEntry(const QString &backendId, const QString &cacheKey,
                                                       std::chrono::seconds ttl);
VELMORA_EXPORT CacheEntry<Stopover> lookupVehicleLayout(const QString &backendId, const QString &cacheKey);

/** Removes expired files and then empty directories from the whole cache. Symbolic links are neither
 *  followed nor removed.
 */
VELMORA_EXPORT void expire();
/** The same sweep below @p path, for other caches whose file times are expiry times (the GBFS feeds). */
VELMORA_EXPORT void expireDirectory(const QString &path);

/** Merges the attributions of all cached entries, expired or not, into @p attributions. */
VELMORA_EXPORT void allCachedAttributions(std::vector<Attribution> &attributions);

} // namespace Cache
} // namespace Velmora

#endif // VELMORA_CACHE_H
