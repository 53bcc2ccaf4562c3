/*
 * Carries out the queries: each one creates a reply, rejects an invalid request, loads the
 * configurations and then picks the backends to ask. New searches pick them by coverage, from
 * real-time areas downwards, while follow-up pages go back to the backends named in the paging
 * contexts. A single backend is tried in the cache first, then, where it needs its own
 * identifiers, after a location lookup, and otherwise directly. Functions that ask one backend
 * return true only if a completion will follow later; the number of those becomes the reply's
 * pending count, which is set last.
 */
#include "abstractbackend.h"
#include "assetrepository.h"
#include "backend_p.h"
#include "cache.h"
#include "coveragearea.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "logging.h"
#include "manager.h"
#include "manager_p.h"
#include "pagingcontext.h"
#include "stopoverreply.h"
#include "stopoverrequest.h"
#include "vehiclelayoutreply.h"
#include "vehiclelayoutrequest.h"

#include <QTimer>

#include <vector>

using namespace Velmora;

namespace {

// The order is the order of preference, since the fan-out may stop before it reaches the later
// tiers.
constexpr CoverageArea::Type coverageTiers[] = {CoverageArea::Realtime, CoverageArea::Regular, CoverageArea::Any};

/** What a coverage fan-out has done so far. */
struct FanOut
{
    explicit FanOut(std::size_t backendCount)
        : used(backendCount, false)
    { }

    /** Stops the fan-out: a regional backend started a query. A global one alone does not, so that
     *  the regional backends of later tiers are still asked.
     */
    bool isDone() const { return pending > 0 && nonGlobal; }
    // Called when a backend is about to be asked, before it is known whether its query starts.
    // That is why isDone() also looks at the pending count: a regional backend that only answered
    // from the cache does not end the search by itself.
    void use(std::size_t index, const CoverageArea &area)
    {
        used[index] = true;
        if (!area.isGlobal()) {
            nonGlobal = true;
        }
    }

    /** Indexed like the Manager's backend list: each backend is asked at most once per query. */
    std::vector<bool> used;
    // Queries that will complete later. Cache answers and declined queries are not counted, so
    // this can be 0 although results were delivered.
    int pending = 0;
    bool nonGlobal = false;
};

/** Answers one backend from a cache entry where it can; true when the entry answered (positive or
 *  negative), false on a miss.
 */
template<typename T, typename Deliver>
bool answerFromCache(CacheEntry<T> &entry, const QString &backendId, Reply *reply, Deliver &&deliver)
{
    switch (entry.type) {
    case CacheHitType::PositiveHit:
        qCDebug(libraryLogCategory) << "Positive cache hit for backend" << backendId;
        // Attributions and data are moved out, so the entry must not be used again after a
        // positive hit.
        AbstractBackend::addAttributions(reply, std::move(entry.attributions));
        deliver(std::move(entry.data));
        return true;
    // The backend is known to have nothing for this request, so it is neither asked again nor adds
    // anything to the reply.
    case CacheHitType::NegativeHit:
        qCDebug(libraryLogCategory) << "Negative cache hit for backend" << backendId;
        return true;
    case CacheHitType::Miss:
        break;
    }
    qCDebug(libraryLogCategory) << "Cache miss for backend" << backendId;
    return false;
}

/** The lookup of a journey's origin or destination on a backend that needs its own identifiers. */
LocationRequest journeyLocationRequest(const Location &location, JourneySection::Modes modes)
{
    LocationRequest request(location);
    // Both modes together ask for stops and rental stations; with neither of them the set of types
    // stays empty.
    Location::Types types;
    if (modes & JourneySection::PublicTransport) {
        types |= Location::Stop;
    }
    if (modes & JourneySection::RentedVehicle) {
        types |= Location::RentedVehicleStation;
    }
    request.setTypes(types);
    return request;
}

bool hasCapability(const AbstractBackend *backend, AbstractBackend::Capability capability)
{
    return backend->capabilities() & capability;
}

} // namespace

bool ManagerPrivate::isBackendExcluded(const Backend &backend, const QStringList &requestedBackends) const
{
    const auto id = backend.identifier();
    // An empty list means no restriction, not that no backend is wanted.
    if (!requestedBackends.isEmpty() && !requestedBackends.contains(id)) {
        return true;
    }
    // Naming an insecure backend in the request does not override this setting.
    if (!backend.isSecure() && !allowInsecureBackends) {
        qCDebug(libraryLogCategory) << "Skipping insecure backend:" << id;
        return true;
    }
    // The same holds for a disabled backend: being named in the request is not enough.
    return !isBackendEnabled(id);
}

// A null result makes queryPages() pass over that context, so foreign contexts end up asking
// nobody.
const AbstractBackend *ManagerPrivate::ownBackend(const AbstractBackend *impl) const
{
    // Compared by address only: a context of another (possibly destroyed) Manager's backend must not be
    // dereferenced.
    for (const auto &backend : backends) {
        if (BackendPrivate::impl(backend) == impl) {
            return impl;
        }
    }
    return nullptr;
}

void ManagerPrivate::resolveLocation(LocationRequest &&request, const AbstractBackend *backend,
                                     const QPointer<Reply> &queryReply,
                                     std::function<void(const Location &)> &&callback)
{
    // Set before the cache key is taken, so that lookup and backend query both work from the
    // limited request.
    request.setMaximumResults(1);
    auto entry = Cache::lookupLocation(backend->backendId(), request.cacheKey());
    // Always from the event loop, also when the cache knows the answer.
    if (entry.type == CacheHitType::PositiveHit && !entry.data.empty()) {
        // The callers return true right away and the pending count is set only after all backends
        // were asked, so a callback run from here directly could complete the query before it was
        // counted. With the Manager as context the call is dropped if the Manager is destroyed
        // first.
        QTimer::singleShot(
            0, q, [callback = std::move(callback), location = std::move(entry.data.front())]() { callback(location); });
        return;
    }
    // An empty location is a valid outcome: the caller merges it with the requested one and still
    // asks the backend. A positive hit without data matches neither branch and goes on to the
    // backend.
    if (entry.type == CacheHitType::NegativeHit) {
        QTimer::singleShot(0, q, [callback = std::move(callback)]() { callback(Location()); });
        return;
    }

    // An internal reply that the application never sees. It is not made by makeReply(), so its
    // attributions do not join the Manager's list.
    auto reply = new LocationReply(request, q);
    // Connected before the pending count is set below, so that the finish is not missed even when
    // no query was started.
    QObject::connect(reply, &Reply::finished, q, [reply, queryReply, callback = std::move(callback)]() {
        // The reply is still emitting its signal here, so it cannot be deleted directly.
        reply->deleteLater();
        // A failed lookup is no unknown location: the query ends with its error, not as NoResults without a word.
        if (reply->error() != Reply::NoError && reply->error() != Reply::NoResults) {
            // The application may have deleted its reply during the lookup; then there is nobody
            // left to tell.
            if (queryReply) {
                // Takes the place of the completion that the callback would have led to, so the
                // callback must not run as well.
                queryReply->reportError(reply->error(), reply->errorString());
            }
            return;
        }
        callback(reply->result().empty() ? Location() : reply->result().front());
    });
    // One query at most was started. A backend that declines leaves the count at 0, as there is
    // nothing to wait for.
    reply->setPendingQueryCount(backend->queryLocation(request, reply, networkAccessManager()) ? 1 : 0);
}

bool ManagerPrivate::queryJourney(const AbstractBackend *backend, const JourneyRequest &request, JourneyReply *reply)
{
    const auto id = backend->backendId();
    // The key comes from the request as it was passed in, before any location is resolved, so a
    // cached answer also saves the lookups.
    auto entry = Cache::lookupJourney(id, request.cacheKey());
    if (answerFromCache(entry, id, reply, [backend, reply](std::vector<Journey> &&data) {
            reply->appendResults(backend, std::move(data));
        })) {
        // The results are already in the reply, so there is nothing to count as pending.
        return false;
    }

    // A resolution and the query after it count as one pending query; the reply may be deleted meanwhile.
    const QPointer<JourneyReply> guard(reply);
    // The lookups run one after the other: the origin first, then from its callback the
    // destination if needed, then the journey query. The callbacks hold copies of the request,
    // because the caller's object may be gone by the time they run.
    if (backend->needsLocationQuery(request.from(), AbstractBackend::JourneyLookup)) {
        resolveLocation(journeyLocationRequest(request.from(), request.modes()), backend, guard.data(),
                        [this, backend, request, guard](const Location &location) {
                            if (!guard) {
                                return;
                            }
                            JourneyRequest resolved(request);
                            // The requested origin is merged with what was found, so its own data
                            // is kept even when the lookup returned an empty location.
                            resolved.setFrom(Location::merge(request.from(), location));
                            if (backend->needsLocationQuery(resolved.to(), AbstractBackend::JourneyLookup)) {
                                resolveJourneyDestination(backend, resolved, guard);
                            } else {
                                startResolvedJourneyQuery(backend, resolved, guard);
                            }
                        });
        // Stands for the whole chain of lookups and query, which together end in a single
        // completion.
        return true;
    }
    if (backend->needsLocationQuery(request.to(), AbstractBackend::JourneyLookup)) {
        resolveJourneyDestination(backend, request, guard);
        return true;
    }
    return backend->queryJourney(request, reply, networkAccessManager());
}

// Expects an origin that is resolved already or needs no lookup. A reply deleted in the meantime
// is noticed in startResolvedJourneyQuery().
void ManagerPrivate::resolveJourneyDestination(const AbstractBackend *backend, const JourneyRequest &request,
                                               const QPointer<JourneyReply> &reply)
{
    resolveLocation(journeyLocationRequest(request.to(), request.modes()), backend, reply.data(),
                    [this, backend, request, reply](const Location &location) {
                        JourneyRequest resolved(request);
                        resolved.setTo(Location::merge(request.to(), location));
                        startResolvedJourneyQuery(backend, resolved, reply);
                    });
}

void ManagerPrivate::startResolvedJourneyQuery(const AbstractBackend *backend, const JourneyRequest &request,
                                               const QPointer<JourneyReply> &reply)
{
    if (!reply) {
        return;
    }
    // The chain was counted as pending when it began, so a declined query has to be reported or
    // the reply would wait forever. A direct query needs no such report, because its false result
    // is simply not counted.
    if (!backend->queryJourney(request, reply, networkAccessManager())) {
        reply->reportError(Reply::NoResults, QString());
    }
}

bool ManagerPrivate::queryStopover(const AbstractBackend *backend, const StopoverRequest &request, StopoverReply *reply)
{
    const auto id = backend->backendId();
    // As for journeys, the key belongs to the request with its stop still unresolved.
    auto entry = Cache::lookupDeparture(id, request.cacheKey());
    if (answerFromCache(entry, id, reply, [backend, reply](std::vector<Stopover> &&data) {
            reply->appendResults(backend, std::move(data));
        })) {
        return false;
    }

    if (backend->needsLocationQuery(request.stop(), AbstractBackend::StopoverLookup)) {
        qCDebug(libraryLogCategory) << "Backend needs location query first:" << id;
        LocationRequest locationRequest(request.stop());
        // Departures and arrivals belong to stops, so other kinds of location are left out of the
        // lookup.
        locationRequest.setTypes(Location::Stop);
        const QPointer<StopoverReply> guard(reply);
        resolveLocation(std::move(locationRequest), backend, guard.data(),
                        [this, backend, request, guard](const Location &location) {
                            if (!guard) {
                                return;
                            }
                            StopoverRequest resolved(request);
                            resolved.setStop(Location::merge(request.stop(), location));
                            // True was returned long before this runs, so a refusal has to be
                            // reported as the completion that was promised.
                            if (!backend->queryStopover(resolved, guard, networkAccessManager())) {
                                guard->reportError(Reply::NoResults, QString());
                            }
                        });
        return true;
    }
    return backend->queryStopover(request, reply, networkAccessManager());
}

bool ManagerPrivate::queryBackendLocation(const AbstractBackend *backend, const LocationRequest &request,
                                          LocationReply *reply)
{
    const auto id = backend->backendId();
    auto entry = Cache::lookupLocation(id, request.cacheKey());
    if (answerFromCache(entry, id, reply,
                        [reply](std::vector<Location> &&data) { reply->appendResults(std::move(data)); })) {
        return false;
    }
    // Only reached on a cache miss; a positive hit brings the attributions stored with its entry
    // instead.
    reply->mergeAttribution(backend->attribution());
    return backend->queryLocation(request, reply, networkAccessManager());
}

template<typename ReplyT, typename RequestT>
ReplyT *ManagerPrivate::makeReply(const RequestT &request)
{
    auto reply = new ReplyT(request, q);
    // Connected at creation, so it also covers replies that are rejected or answered from the
    // cache alone. Attributions have to be in the reply before it finishes to reach the Manager's
    // list.
    QObject::connect(reply, &Reply::finished, q, [this, reply]() { mergeReplyAttributions(reply->attributions()); });
    return reply;
}

bool ManagerPrivate::rejectInvalid(Reply *reply, bool isValid)
{
    if (isValid) {
        return false;
    }
    // The error goes in before the count of 0, so that the reply already carries it when it
    // finishes.
    reply->reportError(Reply::BadRequest, QString());
    reply->setPendingQueryCount(0);
    return true;
}

void ManagerPrivate::addAssetAttributions(Reply *reply, bool downloadAssets)
{
    const auto repository = AssetRepository::instance();
    // The repository may be missing, in which case nothing is added.
    if (downloadAssets && repository) {
        reply->mergeAttributions(repository->attributions());
    }
}

namespace {

/** Asks the backends tier by tier (real-time, regular, any), making @p passes passes over the backend
 *  list in each tier. A backend that is not excluded, not asked before and whose area of the tier is not
 *  empty and @p covers it (area, pass) is marked used and asked with @p query. Stops after the pass in
 *  which a regional backend started a query. Returns the number of queries started.
 */
template<typename Covers, typename Query>
int fanOutByCoverage(ManagerPrivate &d, const QStringList &requestedBackends, int passes, Covers &&covers,
                     Query &&query)
{
    // Sized from the loaded list, so the configurations must have been read before and the list
    // must not change during the fan-out.
    FanOut fanOut(d.backends.size());
    for (const auto tier : coverageTiers) {
        // The test stands between passes, not between backends: in a pass that has begun, every
        // matching backend is asked, even after a regional one started its query.
        for (int pass = 0; pass < passes && !fanOut.isDone(); ++pass) {
            for (std::size_t i = 0; i < d.backends.size(); ++i) {
                const auto &backend = d.backends[i];
                // A backend asked in the real-time tier is not asked again in the regular one,
                // even if it declined or answered from the cache.
                if (fanOut.used[i] || d.isBackendExcluded(backend, requestedBackends)) {
                    continue;
                }
                const auto area = backend.coverageArea(tier);
                // Not marked as used, so a backend turned down here can still match in a later
                // pass or tier.
                if (area.isEmpty() || !covers(backend, area, pass)) {
                    continue;
                }
                fanOut.use(i, area);
                if (query(BackendPrivate::impl(backend))) {
                    ++fanOut.pending;
                }
            }
        }
        // Example: if a global backend alone starts a query in the real-time tier, pending is 1
        // but no regional backend was used, so the regular tier follows. If a regional one starts
        // a query there, pending is 2 and the last tier is skipped.
        if (fanOut.isDone()) {
            break;
        }
    }
    return fanOut.pending;
}

/** Follow-up requests go to the backend of each paging context: it continues from its own context when
 *  it has the capability for that direction and takes the query; otherwise, where @p shift (copy of the
 *  request, context) gives a request starting at the context's time, with that. No coverage, enabling
 *  or backend-list test is made. Returns the number of queries started.
 */
template<typename Request, typename Shift, typename Query>
int queryPages(const ManagerPrivate &d, const Request &request, AbstractBackend::Capability nextPaging,
               AbstractBackend::Capability previousPaging, Shift &&shift, Query &&query)
{
    int pending = 0;
    for (const auto &context : request.pagingContexts()) {
        const auto backend = d.ownBackend(context.backend);
        if (!backend) {
            continue;
        }
        // The direction has to match the capability: a backend that can only page forwards gets a
        // shifted request for a previous page.
        if ((context.kind == PagingContext::Next && hasCapability(backend, nextPaging)) ||
            (context.kind == PagingContext::Previous && hasCapability(backend, previousPaging))) {
            if (query(backend, request)) {
                ++pending;
                continue;
            }
        }
        // A fresh copy for each context, so that the time set for one backend does not leak into
        // the request for the next.
        Request shifted(request);
        if (shift(shifted, context) && query(backend, shifted)) {
            ++pending;
        }
    }
    return pending;
}

} // namespace

JourneyReply *Manager::queryJourney(const JourneyRequest &request) const
{
    auto reply = d->makeReply<JourneyReply>(request);
    request.validate();
    if (ManagerPrivate::rejectInvalid(reply, request.isValid())) {
        return reply;
    }
    d->loadBackendConfigurations();

    // The request is a parameter because follow-up pages may pass a shifted copy instead of the
    // original.
    const auto query = [this, reply](const AbstractBackend *backend, const JourneyRequest &r) {
        return d->queryJourney(backend, r, reply);
    };
    int pending = 0;
    if (request.pagingContexts().empty()) {
        const auto from = request.from();
        const auto to = request.to();
        // Backends covering both ends first, then those covering either.
        pending = fanOutByCoverage(
            *d, request.backendIds(), 2,
            [&from, &to](const Backend &, const CoverageArea &area, int pass) {
                // Example: with the origin only in one backend's area and the destination only in
                // another's, the first pass asks neither and the second asks both. Backends used
                // in the first pass are skipped in the second.
                return pass == 0 ? area.coversLocation(from) && area.coversLocation(to)
                                 : area.coversLocation(from) || area.coversLocation(to);
            },
            [&query, &request](const AbstractBackend *backend) { return query(backend, request); });
    } else {
        pending = queryPages(
            *d, request, AbstractBackend::NextJourneyPaging, AbstractBackend::PreviousJourneyPaging,
            [](JourneyRequest &shifted, const PagingContext &context) {
                // Without paging of its own, a departure search is asked again from where its results ended.
                if (shifted.dateTimeMode() != JourneyRequest::Departure) {
                    // Arrival searches get no substitute, so they continue only on backends with
                    // paging of their own.
                    return false;
                }
                if (context.kind == PagingContext::Next) {
                    shifted.setDepartureTime(context.dateTime);
                } else if (context.kind == PagingContext::Previous) {
                    // Going back, the context's time becomes the latest arrival instead of the
                    // earliest departure.
                    shifted.setArrivalTime(context.dateTime);
                } else {
                    return false;
                }
                return true;
            },
            query);
    }

    // Has to come before the pending count, since the reply's attributions are handed on when it
    // finishes.
    ManagerPrivate::addAssetAttributions(reply, request.downloadAssets());
    // Set last, when all backends have been asked and cached results are already in the reply.
    // With 0 there is nothing left to wait for.
    reply->setPendingQueryCount(pending);
    return reply;
}

StopoverReply *Manager::queryStopover(const StopoverRequest &request) const
{
    auto reply = d->makeReply<StopoverReply>(request);
    if (ManagerPrivate::rejectInvalid(reply, request.isValid())) {
        return reply;
    }
    d->loadBackendConfigurations();

    const auto query = [this, reply](const AbstractBackend *backend, const StopoverRequest &r) {
        return d->queryStopover(backend, r, reply);
    };
    int pending = 0;
    if (request.pagingContexts().empty()) {
        const auto stop = request.stop();
        const bool arrivals = request.mode() == StopoverRequest::QueryArrival;
        // One pass is enough, as there is only a single place to cover and no better or worse
        // match within a tier.
        pending = fanOutByCoverage(
            *d, request.backendIds(), 1,
            [&stop, arrivals](const Backend &backend, const CoverageArea &area, int) {
                // Tested as part of the coverage, before the backend is marked as used. A regional
                // backend without arrival boards therefore does not count towards ending the
                // fan-out.
                if (arrivals && !hasCapability(BackendPrivate::impl(backend), AbstractBackend::ArrivalBoards)) {
                    qCDebug(libraryLogCategory)
                        << "Skipping backend due to not supporting arrival queries:" << backend.identifier();
                    return false;
                }
                return area.coversLocation(stop);
            },
            [&query, &request](const AbstractBackend *backend) { return query(backend, request); });
    } else {
        pending = queryPages(
            *d, request, AbstractBackend::NextDeparturePaging, AbstractBackend::PreviousDeparturePaging,
            [](StopoverRequest &shifted, const PagingContext &context) {
                // Later departures can start from where the last ones ended; earlier ones cannot.
                if (context.kind != PagingContext::Next) {
                    // Earlier departures thus come only from backends that can page backwards
                    // themselves.
                    return false;
                }
                shifted.setDateTime(context.dateTime);
                return true;
            },
            query);
    }

    ManagerPrivate::addAssetAttributions(reply, request.downloadAssets());
    reply->setPendingQueryCount(pending);
    return reply;
}

LocationReply *Manager::queryLocation(const LocationRequest &request) const
{
    auto reply = d->makeReply<LocationReply>(request);
    if (ManagerPrivate::rejectInvalid(reply, request.isValid())) {
        return reply;
    }
    d->loadBackendConfigurations();

    const auto location = request.location();
    // Only coordinate, country and region are looked at; a name or locality does not change the
    // result.
    const bool countryOnly = !location.hasCoordinate() && !location.country().isEmpty() && location.region().isEmpty();
    // A country alone goes to the backends covering all of that country first.
    const int pending = fanOutByCoverage(
        *d, request.backendIds(), 2,
        [&location, countryOnly](const Backend &, const CoverageArea &area, int pass) {
            // For a country alone, the first pass takes only backends with nation-wide coverage
            // and the second the remaining ones that cover it. For other locations the first pass
            // already takes every covering backend of the tier, so the second adds none.
            return area.coversLocation(location) &&
                (pass > 0 || !countryOnly || area.hasNationWideCoverage(location.country()));
        },
        [this, &request, reply](const AbstractBackend *backend) {
            return d->queryBackendLocation(backend, request, reply);
        });

    // Location replies never wait for assets.
    reply->setPendingQueryCount(pending);
    return reply;
}

VehicleLayoutReply *Manager::queryVehicleLayout(const VehicleLayoutRequest &request) const
{
    auto reply = d->makeReply<VehicleLayoutReply>(request);
    if (ManagerPrivate::rejectInvalid(reply, request.isValid())) {
        return reply;
    }
    d->loadBackendConfigurations();

    const auto stopPoint = request.stopover().stopPoint();
    const auto cacheKey = request.cacheKey();
    const auto requestedBackends = request.backendIds();
    int pending = 0;
    // Layouts are only worth asking where the service knows the actual train.
    for (const auto tier : {CoverageArea::Realtime, CoverageArea::Regular}) {
        pending = 0;
        for (const auto &backend : d->backends) {
            if (d->isBackendExcluded(backend, requestedBackends)) {
                continue;
            }
            const auto area = backend.coverageArea(tier);
            if (area.isEmpty() || !area.coversLocation(stopPoint)) {
                continue;
            }
            const auto impl = BackendPrivate::impl(backend);
            const auto id = backend.identifier();
            // Merged before the cache is consulted, so the backend is credited even if it turns
            // out to have no layout.
            reply->mergeAttribution(impl->attribution());

            auto entry = Cache::lookupVehicleLayout(id, cacheKey);
            if (entry.type == CacheHitType::NegativeHit) {
                qCDebug(libraryLogCategory) << "Negative cache hit for backend" << id;
                continue;
            }
            if (entry.type == CacheHitType::PositiveHit) {
                qCDebug(libraryLogCategory) << "Positive cache hit for backend" << id;
                // An entry is one stopover; anything else is not trusted and the backend is asked.
                if (entry.data.size() == 1) {
                    reply->mergeAttributions(std::move(entry.attributions));
                    reply->appendResult(entry.data.front());
                    continue;
                }
            }
            qCDebug(libraryLogCategory) << "Cache miss for backend" << id;
            // A declined query is not counted, so if no backend starts one the next tier is tried.
            if (impl->queryVehicleLayout(request, reply, d->networkAccessManager())) {
                ++pending;
            }
        }
        // Here one started query is enough to skip the regular tier, whether its backend is global
        // or regional, unlike in FanOut. Layouts from the cache alone do not stop the search.
        if (pending > 0) {
            break;
        }
    }

    reply->setPendingQueryCount(pending);
    return reply;
}
