/*
 * Gathers the batches and errors that backends deliver for one location search and turns them into
 * a single list. Each delivery, even an empty one or an error, ends one pending query, and the
 * reply can finish once none is left. Completion then folds duplicates and sorts, so the stored
 * list is in arrival order until that point. A backend that found nothing is also noted in the
 * cache.
 */
#include "locationreply.h"
#include "abstractbackend.h"
#include "cache.h"
#include "locationreply_p.h"
#include "locationrequest.h"
#include "locationutil.h"
#include "logging.h"

#include <algorithm>
#include <chrono>
#include <iterator>

using namespace Velmora;

namespace {
constexpr std::chrono::seconds negativeCacheTimeToLive {2592000}; // 30 days
constexpr float southernmostLatitude = -65.0f;
} // namespace

// One location from any backend is enough for success: errors reported by the others are cleared.
// Only an empty list leaves the error standing.
void LocationReplyPrivate::completeResult()
{
    if (locations.empty()) {
        return; // the stored error stays
    }
    error = Reply::NoError;
    errorMessage.clear();

    // Fold every duplicate into its first occurrence, keeping the order of the rest. Folded entries are
    // only marked, so the list is compacted once instead of shifting it for every duplicate.
    const auto count = locations.size();
    std::vector<bool> folded(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        if (folded[i]) {
            continue;
        }
        for (std::size_t j = i + 1; j < count; ++j) {
            if (!folded[j] && Location::isSame(locations[i], locations[j])) {
                // Later entries are compared with the merged location rather than the original, so
                // details gained in one merge can count in the next comparison.
                locations[i] = Location::merge(locations[i], locations[j]);
                folded[j] = true;
            }
        }
    }
    // With A, B, a folded A and C, out is 2 when i reaches 3, so C moves to index 2 and erase()
    // cuts the list to three entries.
    std::size_t out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!folded[i]) {
            if (out != i) {
                locations[out] = std::move(locations[i]);
            }
            ++out;
        }
    }
    locations.erase(locations.begin() + out, locations.end());

    LocationUtil::sort(request, locations);
}

LocationReply::LocationReply(const LocationRequest &request, QObject *parent)
    : Reply(new LocationReplyPrivate, parent)
{
    d()->request = request;
}

LocationReply::~LocationReply() = default;

// The cast holds because the constructor hands a LocationReplyPrivate to the base class.
LocationReplyPrivate *LocationReply::d() const
{
    return static_cast<LocationReplyPrivate *>(d_ptr.get());
}

LocationRequest LocationReply::request() const
{
    return d()->request;
}

const std::vector<Location> &LocationReply::result() const
{
    return d()->locations;
}

std::vector<Location> LocationReply::takeResult()
{
    // move construction leaves the reply's list empty
    return std::move(d()->locations);
}

void LocationReply::appendResults(std::vector<Location> &&locations)
{
    const auto isAntarctic = [](const Location &location) {
        // Locations without a coordinate are kept, as is one at exactly -65.
        if (location.hasCoordinate() && location.latitude() < southernmostLatitude) {
            qCDebug(libraryLogCategory) << "Dropping location in Antarctica" << location.name() << location.latitude()
                                        << location.longitude();
            return true;
        }
        return false;
    };
    locations.erase(std::remove_if(locations.begin(), locations.end(), isAntarctic), locations.end());

    auto d = this->d();
    if (!locations.empty()) {
        if (d->locations.empty()) {
            d->locations = std::move(locations);
        } else {
            d->locations.insert(d->locations.end(), std::make_move_iterator(locations.begin()),
                                std::make_move_iterator(locations.end()));
        }
        // Listeners hear of the batch while its query still counts as pending, so before this call
        // can finish the reply. A batch that is empty after filtering skips the signal but must
        // still lower the count below.
        d->notifyUpdated(this);
    }
    --d->pendingQueryCount;
    d->finishIfComplete(this);
}

void LocationReply::reportBackendError(const AbstractBackend *backend, Reply::Error error, const QString &errorMessage)
{
    // A null backend is accepted and yields an empty identifier.
    const auto backendId = backend ? backend->backendId() : QString();
    // Only NoResults is remembered; other errors are logged and leave no cache entry, so they do
    // not mark the backend as having nothing for this request.
    if (error == Reply::NoResults) {
        // Without an identifier there is no cache directory to record it in.
        if (!backendId.isEmpty()) {
            Cache::addNegativeLocationCacheEntry(backendId, d()->request.cacheKey(), negativeCacheTimeToLive);
        }
    } else {
        qCDebug(libraryLogCategory) << backendId << error << errorMessage;
    }
    reportError(error, errorMessage);
}
