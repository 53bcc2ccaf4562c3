/*
 * Gathers the journeys that several backends deliver for one request and turns them into a single
 * list. A batch enters through appendResults(), is cleaned by the static helpers of the private
 * class, feeds the paging contexts for later and earlier searches, and joins the shared journey
 * list. A failing backend goes through reportBackendError() instead, and both ways count down the
 * same pending queries. When the reply is complete, completeResult() folds duplicates, sorts the
 * list and prunes paging contexts that did not move.
 */
#include "journeyreply.h"
#include "abstractbackend.h"
#include "cache.h"
#include "journeyreply_p.h"
#include "journeyrequest.h"
#include "journeyutil.h"
#include "logging.h"
#include "numericutil_p.h"
#include "path.h"
#include "pathsection.h"
#include "stopoverutil.h"

#include <QTimeZone>

#include <algorithm>
#include <chrono>

using namespace Velmora;

namespace {

/** How long a backend that found nothing is not asked the same again. */
constexpr std::chrono::seconds NegativeCacheLifetime(2592000);

/** Walks between a zoned and an unzoned place (typically from or to an address) take the known zone.
 *  A wall-clock time is read in that zone; a time that already names its instant (UTC, an offset) keeps it.
 */
void completeWalkingTimeZones(JourneySection &section)
{
    const auto fromZone = section.from().timeZone();
    const auto toZone = section.to().timeZone();
    if (!fromZone.isValid() && toZone.isValid()) {
        // The place is changed in a local copy, so it has to be set back on the section to take
        // effect.
        auto from = section.from();
        from.setTimeZone(toZone);
        section.setFrom(from);
        section.setScheduledDepartureTime(StopoverUtil::applyTimeZoneToTime(section.scheduledDepartureTime(), toZone));
    } else if (fromZone.isValid() && !toZone.isValid()) {
        auto to = section.to();
        to.setTimeZone(fromZone);
        section.setTo(to);
        section.setScheduledArrivalTime(StopoverUtil::applyTimeZoneToTime(section.scheduledArrivalTime(), fromZone));
    }
}

/** A drawn path more than ten times the straight line is a service's bug, not a way anyone walks. */
void dropImplausiblePath(JourneySection &section)
{
    const auto from = section.from();
    const auto to = section.to();
    if (!from.hasCoordinate() || !to.hasCoordinate()) {
        return;
    }
    const auto path = section.path();
    if (path.isEmpty()) {
        return;
    }
    const float distance = Location::distance(from, to);
    const int pathLength = path.distance();
    // With ends 200 m apart, a path of 2000 m stays and one of 2001 m is dropped. The section
    // itself is kept, just without its drawn path.
    if (distance * 10.0 < pathLength) {
        qCDebug(libraryLogCategory) << "Dropping implausibly long path:" << distance << pathLength;
        section.setPath(Path());
    }
}

} // namespace

// All three start as the same request. The first stays as asked, so that completeResult() can
// compare the paging contexts gathered in the other two against it.
JourneyReplyPrivate::JourneyReplyPrivate(const JourneyRequest &req)
    : request(req)
    , nextRequest(req)
    , previousRequest(req)
{ }

bool JourneyReplyPrivate::waitsForAssets() const
{
    return request.downloadAssets();
}

void JourneyReplyPrivate::postProcessJourneys(std::vector<Journey> &journeys)
{
    for (auto &journey : journeys) {
        JourneyUtil::propagateTimeZones(journey);

        // The sections are taken out of the journey for editing and must be handed back with
        // setSections() below.
        auto sections = journey.takeSections();
        for (auto &section : sections) {
            if (section.mode() == JourneySection::Walking) {
                completeWalkingTimeZones(section);
            }
        }

        // Joining has to come before the negligible check. Two walks of 60 s in a row with no path
        // or distance would each fall under the 90 s limit, while the joined walk of 120 s stays.
        mergeWalkingSections(sections);
        sections.erase(std::remove_if(sections.begin(), sections.end(), isNegligibleSection), sections.end());
        for (auto &section : sections) {
            dropImplausiblePath(section);
        }
        journey.setSections(std::move(sections));
    }

    // This runs last because a journey whose sections were all negligible is empty by now, and
    // isImplausibleJourney() rejects it for that.
    journeys.erase(std::remove_if(journeys.begin(), journeys.end(), isImplausibleJourney), journeys.end());
}

void JourneyReplyPrivate::mergeWalkingSections(std::vector<JourneySection> &sections)
{
    // An empty list must not reach the code below, which steps past the first element. A single
    // section has nothing to join.
    if (sections.size() < 2) {
        return;
    }
    // Compacting in place: out is the last section kept, each following walk folds into it.
    auto out = sections.begin();
    for (auto it = std::next(sections.begin()); it != sections.end(); ++it) {
        if ((*out).mode() == JourneySection::Walking && (*it).mode() == JourneySection::Walking) {
            auto &walk = *out;
            // Summed before the end moves, the earlier walk's length is still its own; in 64 bits, since two
            // very long walks exceed an int.
            const qint64 sum = static_cast<qint64>(walk.distance()) + (*it).distance();
            const int distance = NumericUtil::clampToInt(sum);
            walk.setTo((*it).to());
            walk.setScheduledArrivalTime((*it).scheduledArrivalTime());
            walk.setExpectedArrivalTime((*it).expectedArrivalTime());
            walk.setDistance(distance);
            // The output position stays put, so a further walk folds into the same section. Walk,
            // walk, walk, train becomes walk, train, and the two leftover entries are erased at
            // the end.
            continue;
        }
        ++out;
        // Until something has been joined both positions are equal, and moving a section onto
        // itself could lose its content.
        if (out != it) {
            *out = std::move(*it);
        }
    }
    sections.erase(std::next(out), sections.end());
}

bool JourneyReplyPrivate::isNegligibleSection(const JourneySection &section)
{
    switch (section.mode()) {
    case JourneySection::Waiting:
        return section.duration() < 60;
    case JourneySection::Walking: {
        // A walk with a path worth showing is kept however short it is, so this check comes before
        // the limits.
        if (hasMeaningfulPath(section)) {
            return false;
        }
        if (section.duration() < 90) {
            return true;
        }
        const int distance = section.distance();
        // A distance below 1 does not count as short: a walk of 120 s with distance 0 stays, one
        // with 49 m goes, one with 50 m stays.
        return distance >= 1 && distance < 50;
    }
    default:
        return false;
    }
}

bool JourneyReplyPrivate::hasMeaningfulPath(const JourneySection &section)
{
    // The local copy keeps alive what the reference below may point into.
    const auto path = section.path();
    const auto &pathSections = path.sections();
    if (pathSections.empty()) {
        return false;
    }
    if (pathSections.size() > 1) {
        return true;
    }
    const auto &pathSection = pathSections.front();
    // One undescribed piece with two points is no more than a straight line between its ends.
    return !pathSection.description().isEmpty() || pathSection.path().size() > 2;
}

bool JourneyReplyPrivate::isImplausibleJourney(const Journey &journey)
{
    const auto &sections = journey.sections();
    if (sections.empty()) {
        return true;
    }
    for (const auto &section : sections) {
        // Vehicles may well be faster or go further than the limits below, so other modes are not
        // judged.
        if (section.mode() != JourneySection::Transfer && section.mode() != JourneySection::Walking) {
            continue;
        }
        const auto from = section.from();
        const auto to = section.to();
        if (!from.hasCoordinate() || !to.hasCoordinate()) {
            continue;
        }
        const float distance = Location::distance(from, to);
        const int duration = section.duration();
        // Without a positive duration there is no speed to compute, but the distance limit below
        // still applies. 4000 m in 120 s is about 33 m/s and discards the journey.
        if (duration >= 1) {
            const float speed = distance / static_cast<float>(duration);
            if (speed > 30.0f) {
                qCDebug(libraryLogCategory)
                    << "discarding journey based on insane transfer/walking speed:" << speed << "m/s";
                return true;
            }
        }
        // Catches long ways at a believable speed: 120 km in two hours is under 17 m/s, yet still
        // too far.
        if (distance > 100000.0f) {
            qCDebug(libraryLogCategory) << "discarding journey with insane transfer/walking distance:" << distance
                                        << "m" << from.name() << to.name();
            return true;
        }
    }
    return false;
}

void JourneyReplyPrivate::completeResult()
{
    // With no journeys, an error reported by a backend stays in place. Otherwise results from one
    // backend outweigh the failure of another.
    if (journeys.empty()) {
        return;
    }
    error = Reply::NoError;
    errorMessage.clear();

    std::sort(journeys.begin(), journeys.end(), JourneyUtil::firstTransportDepartureLessThan);

    // Only journeys with the same first public-transport departure can be the same; after the sort they
    // are neighbours, so each group is folded on its own and the merged-away entries are compacted out.
    std::vector<bool> mergedAway(journeys.size(), false);
    bool anyMerged = false;
    for (std::size_t begin = 0; begin < journeys.size();) {
        std::size_t end = begin + 1;
        while (end < journeys.size() && JourneyUtil::firstTransportDepartureEqual(journeys[begin], journeys[end])) {
            ++end;
        }
        for (std::size_t i = begin; i + 1 < end; ++i) {
            if (mergedAway[i]) {
                continue;
            }
            for (std::size_t j = i + 1; j < end; ++j) {
                if (mergedAway[j] || !Journey::isSame(journeys[i], journeys[j])) {
                    continue;
                }
                // The merged journey replaces the earlier one, so later candidates in the group
                // are compared with the merged data.
                journeys[i] = Journey::merge(journeys[i], journeys[j]);
                mergedAway[j] = true;
                anyMerged = true;
            }
        }
        begin = end;
    }
    if (anyMerged) {
        std::size_t out = 0;
        for (std::size_t i = 0; i < journeys.size(); ++i) {
            if (mergedAway[i]) {
                continue;
            }
            if (out != i) {
                journeys[out] = std::move(journeys[i]);
            }
            ++out;
        }
        journeys.resize(out);
    }

    // Sorting again is needed because the first order ignores the way to the first stop. A 10:10
    // train after a 20 minute walk leaves at 9:50, ahead of a 10:05 train after a 5 minute walk.
    std::sort(journeys.begin(), journeys.end(), [](const Journey &lhs, const Journey &rhs) {
        return lhs.scheduledDepartureTime() < rhs.scheduledDepartureTime();
    });

    // A backend whose context did not move would only be asked the same again.
    nextRequest.dropRepeatedPagingContexts(request);
    previousRequest.dropRepeatedPagingContexts(request);
}

JourneyReply::JourneyReply(const JourneyRequest &request, QObject *parent)
    : Reply(new JourneyReplyPrivate(request), parent)
{ }

JourneyReply::~JourneyReply() = default;

JourneyReplyPrivate *JourneyReply::d() const
{
    // The cast holds because the constructor hands a JourneyReplyPrivate to the base class.
    return static_cast<JourneyReplyPrivate *>(d_ptr.get());
}

JourneyRequest JourneyReply::request() const
{
    return d()->request;
}

const std::vector<Journey> &JourneyReply::result() const
{
    return d()->journeys;
}

std::vector<Journey> &&JourneyReply::takeResult()
{
    return std::move(d()->journeys);
}

JourneyRequest JourneyReply::nextRequest() const
{
    if (d()->nextRequest.pagingContexts().empty()) {
        return {};
    }
    return d()->nextRequest;
}

JourneyRequest JourneyReply::previousRequest() const
{
    if (d()->previousRequest.pagingContexts().empty()) {
        return {};
    }
    return d()->previousRequest;
}

void JourneyReply::appendResults(const AbstractBackend *backend, std::vector<Journey> &&journeys)
{
    auto dd = d();
    JourneyReplyPrivate::postProcessJourneys(journeys);

    if (backend && !journeys.empty() && dd->request.dateTimeMode() == JourneyRequest::Departure) {
        // Starting from the stored context keeps data the backend set earlier through
        // setNextContextData().
        auto next = dd->nextRequest.pagingContext(backend);
        next.kind = PagingContext::Next;
        for (const auto &journey : journeys) {
            const auto dt = journey.scheduledDepartureTime();
            // Keeps the latest departure: 10:00, 10:40 and 10:20 give 10:40.
            if (dt.isValid() && (!next.dateTime.isValid() || next.dateTime < dt)) {
                next.dateTime = dt;
            }
        }
        dd->nextRequest.setPagingContext(backend, next);

        // Earlier journeys are those arriving before the earliest arrival of these; a journey without
        // a known arrival says nothing about that.
        auto previous = dd->previousRequest.pagingContext(backend);
        previous.kind = PagingContext::Previous;
        QDateTime earliestArrival;
        for (const auto &journey : journeys) {
            const auto dt = journey.scheduledArrivalTime();
            if (dt.isValid() && (!earliestArrival.isValid() || dt < earliestArrival)) {
                earliestArrival = dt;
            }
        }
        previous.dateTime = earliestArrival;
        dd->previousRequest.setPagingContext(backend, previous);
    }

    if (backend) {
        const auto zone = backend->timeZone();
        if (zone.isValid()) {
            for (auto &journey : journeys) {
                JourneyUtil::applyTimeZone(journey, zone);
            }
        }
    }

    const bool downloadAssets = dd->request.downloadAssets();
    for (auto &journey : journeys) {
        journey.applyMetaData(downloadAssets);
    }

    // Without a backend there is nobody to credit or to record as empty, but the journeys are
    // still added and the query still counted below.
    if (backend) {
        if (journeys.empty()) {
            Cache::addNegativeJourneyCacheEntry(backend->backendId(), dd->request.cacheKey(), NegativeCacheLifetime);
        }
        mergeAttribution(backend->attribution());
    }

    if (!journeys.empty()) {
        if (dd->journeys.empty()) {
            dd->journeys = std::move(journeys);
        } else {
            dd->journeys.insert(dd->journeys.end(), std::make_move_iterator(journeys.begin()),
                                std::make_move_iterator(journeys.end()));
        }
        dd->notifyUpdated(this);
    }

    // This may complete the reply, so the batch has to be in the list before the count goes down.
    --dd->pendingQueryCount;
    dd->finishIfComplete(this);
}

void JourneyReply::setNextContextData(const AbstractBackend *backend, const QVariant &data)
{
    // Reading the stored context first preserves its time when just the backend's data changes.
    auto context = d()->nextRequest.pagingContext(backend);
    context.kind = PagingContext::Next;
    context.backendData = data;
    d()->nextRequest.setPagingContext(backend, context);
}

void JourneyReply::setPreviousContextData(const AbstractBackend *backend, const QVariant &data)
{
    auto context = d()->previousRequest.pagingContext(backend);
    context.kind = PagingContext::Previous;
    context.backendData = data;
    d()->previousRequest.setPagingContext(backend, context);
}

void JourneyReply::reportBackendError(const AbstractBackend *backend, Reply::Error error, const QString &errorMessage)
{
    if (error == Reply::NoResults) {
        if (backend) {
            Cache::addNegativeJourneyCacheEntry(backend->backendId(), d()->request.cacheKey(), NegativeCacheLifetime);
        }
    } else {
        // Other errors are logged and not cached, since a failure does not show that there are no
        // journeys.
        qCDebug(libraryLogCategory) << (backend ? backend->backendId() : QString()) << error << errorMessage;
    }
    reportError(error, errorMessage);
}
