#include "stopoverreply.h"
#include "abstractbackend.h"
#include "cache.h"
#include "logging.h"
#include "stopoverreply_p.h"
#include "stopoverrequest.h"
#include "stopoverutil.h"
#include "valuemergeutil.h"

#include <algorithm>
#include <chrono>

using namespace Velmora;

namespace {

/** How long a backend that found nothing is not asked the same again. */
constexpr std::chrono::seconds negativeCacheLifetime {2592000}; // 30 days

/** The time a board of @p mode is ordered by. */
QDateTime boardTime(StopoverRequest::Mode mode, const Stopover &stopover)
{
    return mode == StopoverRequest::QueryArrival ? stopover.scheduledArrivalTime() : stopover.scheduledDepartureTime();
}

} // namespace

bool StopoverReplyPrivate::waitsForAssets() const
{
    return request.downloadAssets();
}

void StopoverReplyPrivate::updatePagingContexts(const AbstractBackend *backend, const std::vector<Stopover> &stopovers)
{
    const auto mode = request.mode();

    // Later stopovers start after the latest one seen; an unset time is earlier than any set one.
    auto next = nextRequest.pagingContext(backend);
    next.kind = PagingContext::Next;
    for (const auto &stopover : stopovers) {
        const auto time = boardTime(mode, stopover);
        if (time.isValid() && (!next.dateTime.isValid() || ValueMergeUtil::isEarlier(next.dateTime, time))) {
            next.dateTime = time;
        }
    }
    nextRequest.setPagingContext(backend, next);

    // There is no separate capability for paging arrival boards backwards.
    if (!(backend->capabilities() & AbstractBackend::PreviousDeparturePaging)) {
        return;
    }
    auto previous = previousRequest.pagingContext(backend);
    previous.kind = PagingContext::Previous;
    // The earliest of the times that are set: a stopover without one must not turn the context into "now".
    previous.dateTime = QDateTime();
    for (const auto &stopover : stopovers) {
        const auto time = boardTime(mode, stopover);
        if (time.isValid() && (!previous.dateTime.isValid() || ValueMergeUtil::isEarlier(time, previous.dateTime))) {
            previous.dateTime = time;
        }
    }
    previousRequest.setPagingContext(backend, previous);
}

void StopoverReplyPrivate::addNegativeCacheEntry(const AbstractBackend *backend) const
{
    Cache::addNegativeDepartureCacheEntry(backend->backendId(), request.cacheKey(), negativeCacheLifetime);
}

void StopoverReplyPrivate::completeResult()
{
    // A backend whose context did not move on would only deliver the same again; this holds also without
    // results: a follow-up request that brought nothing new must not be offered again.
    nextRequest.dropRepeatedPagingContexts(request);
    previousRequest.dropRepeatedPagingContexts(request);

    if (stopovers.empty()) {
        return;
    }
    error = Reply::NoError;
    errorMessage.clear();

    // The minute of each stopover is computed once rather than twice per comparison; ordering and
    // equality are those of StopoverUtil::timeLessThan and StopoverUtil::timeEqual.
    struct Entry
    {
        QDateTime minute;
        Stopover stopover;
        bool merged;
    };
    std::vector<Entry> entries;
    entries.reserve(stopovers.size());
    for (auto &stopover : stopovers) {
        auto minute = boardTime(request.mode(), stopover);
        if (minute.isValid()) {
            const auto time = minute.time();
            minute.setTime(QTime(time.hour(), time.minute()));
        }
        entries.push_back({std::move(minute), std::move(stopover), false});
    }
    // Stable, so that within a minute the earlier delivery stays first and is preferred by the merge.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &lhs, const Entry &rhs) { return lhs.minute < rhs.minute; });

    // Only stopovers of the same minute can be the same; they are next to each other now.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto &current = entries[i];
        if (current.merged) {
            continue;
        }
        for (std::size_t j = i + 1; j < entries.size() && entries[j].minute == current.minute; ++j) {
            auto &other = entries[j];
            if (!other.merged && Stopover::isSame(current.stopover, other.stopover)) {
                current.stopover = Stopover::merge(current.stopover, other.stopover);
                other.merged = true;
            }
        }
    }

    stopovers.clear();
    for (auto &entry : entries) {
        if (!entry.merged) {
            stopovers.push_back(std::move(entry.stopover));
        }
    }
}

StopoverReply::StopoverReply(const StopoverRequest &request, QObject *parent)
    : Reply(new StopoverReplyPrivate, parent)
{
    auto dd = d();
    // Fixes an unset time before the copies can detach from each other, so that the reply, its cache
    // entries and its follow-up requests all mean the same instant.
    request.dateTime();
    dd->request = request;
    dd->nextRequest = request;
    dd->previousRequest = request;
}

StopoverReply::~StopoverReply() = default;

StopoverReplyPrivate *StopoverReply::d() const
{
    return static_cast<StopoverReplyPrivate *>(d_ptr.get());
}

StopoverRequest StopoverReply::request() const
{
    return d()->request;
}

const std::vector<Stopover> &StopoverReply::result() const
{
    return d()->stopovers;
}

std::vector<Stopover> &&StopoverReply::takeResult()
{
    return std::move(d()->stopovers);
}

StopoverRequest StopoverReply::nextRequest() const
{
    const auto dd = d();
    return dd->nextRequest.pagingContexts().empty() ? StopoverRequest() : dd->nextRequest;
}

StopoverRequest StopoverReply::previousRequest() const
{
    const auto dd = d();
    return dd->previousRequest.pagingContexts().empty() ? StopoverRequest() : dd->previousRequest;
}

void StopoverReply::appendResults(const AbstractBackend *backend, std::vector<Stopover> &&stopovers)
{
    auto dd = d();
    if (backend) {
        if (!stopovers.empty()) {
            dd->updatePagingContexts(backend, stopovers);
        }
        const auto tz = backend->timeZone();
        if (tz.isValid()) {
            for (auto &stopover : stopovers) {
                StopoverUtil::applyTimeZone(stopover, tz);
            }
        }
    }
    const bool download = dd->request.downloadAssets();
    for (auto &stopover : stopovers) {
        StopoverUtil::propagateTimeZones(stopover);
        stopover.applyMetaData(download);
    }
    if (backend) {
        mergeAttribution(backend->attribution());
        if (stopovers.empty()) {
            dd->addNegativeCacheEntry(backend);
        }
    }

    if (dd->stopovers.empty()) {
        dd->stopovers = std::move(stopovers);
    } else {
        dd->stopovers.insert(dd->stopovers.end(), std::make_move_iterator(stopovers.begin()),
                             std::make_move_iterator(stopovers.end()));
    }

    --dd->pendingQueryCount;
    // Even an empty list counts as an answer: the board is known to be empty, which is no error.
    dd->notifyUpdated(this);
    dd->finishIfComplete(this);
}

void StopoverReply::setNextContextData(const AbstractBackend *backend, const QVariant &data)
{
    auto dd = d();
    auto context = dd->nextRequest.pagingContext(backend);
    context.kind = PagingContext::Next;
    context.backendData = data;
    dd->nextRequest.setPagingContext(backend, context);
}

void StopoverReply::setPreviousContextData(const AbstractBackend *backend, const QVariant &data)
{
    auto dd = d();
    auto context = dd->previousRequest.pagingContext(backend);
    context.kind = PagingContext::Previous;
    context.backendData = data;
    dd->previousRequest.setPagingContext(backend, context);
}

void StopoverReply::reportBackendError(const AbstractBackend *backend, Reply::Error error, const QString &errorMessage)
{
    if (backend) {
        if (error == Reply::NoResults) {
            d()->addNegativeCacheEntry(backend);
        } else {
            qCDebug(libraryLogCategory) << backend->backendId() << error << errorMessage;
        }
    }
    reportError(error, errorMessage);
}
