#include "reply.h"
#include "assetrepository.h"
#include "attributionlistutil.h"
#include "reply_p.h"

using namespace Velmora;

namespace {

/** No repository means nothing can be downloading. */
bool isAssetQueueEmpty()
{
    const auto repository = AssetRepository::instance();
    return !repository || repository->isQueueEmpty();
}

} // namespace

ReplyPrivate::ReplyPrivate() = default;

ReplyPrivate::~ReplyPrivate()
{
    stopWatchingAssets();
}

bool ReplyPrivate::waitsForAssets() const
{
    return false;
}

void ReplyPrivate::notifyUpdated(Reply *q)
{
    hasResult = true;
    // Queued on the reply itself: dropped if the reply is deleted before the event loop runs.
    QMetaObject::invokeMethod(
        q, [q]() { Q_EMIT q->updated(); }, Qt::QueuedConnection);
}

void ReplyPrivate::finishIfComplete(Reply *q)
{
    if (m_finished || pendingQueryCount != 0) {
        return;
    }
    if (waitsForAssets() && !isAssetQueueEmpty()) {
        // The busy repository may have been created after the count was set (a later Manager makes one
        // when the first went away); unless followed, its downloadFinished() would never reach us.
        if (!m_downloadConnection) {
            watchAssetRepository(q);
        }
        return;
    }
    complete(q);
}

void ReplyPrivate::setPendingQueryCount(Reply *q, int count)
{
    // Overwrites what intake calls during the fan-out did to the count.
    pendingQueryCount = count;
    if (m_finished) {
        return;
    }
    if (count == 0) {
        // Nothing was started (everything came from the cache, or nothing covers the request): results
        // delivered so far still get merged and sorted; assets are not awaited here.
        complete(q);
        return;
    }
    if (waitsForAssets()) {
        watchAssetRepository(q);
    }
}

void ReplyPrivate::complete(Reply *q)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    stopWatchingAssets();
    completeResult();
    QMetaObject::invokeMethod(
        q, [q]() { Q_EMIT q->finished(); }, Qt::QueuedConnection);
}

void ReplyPrivate::watchAssetRepository(Reply *q)
{
    stopWatchingAssets();
    const auto repository = AssetRepository::instance();
    if (!repository) {
        return;
    }
    m_downloadConnection =
        QObject::connect(repository, &AssetRepository::downloadFinished, q, [this, q]() { finishIfComplete(q); });
    // Without this a reply waiting for a repository that goes away would never finish.
    m_destroyedConnection = QObject::connect(repository, &QObject::destroyed, q, [this, q]() {
        watchAssetRepository(q);
        finishIfComplete(q);
    });
}

void ReplyPrivate::stopWatchingAssets()
{
    QObject::disconnect(m_downloadConnection);
    QObject::disconnect(m_destroyedConnection);
    m_downloadConnection = {};
    m_destroyedConnection = {};
}

Reply::Reply(ReplyPrivate *dd, QObject *parent)
    : QObject(parent)
    , d_ptr(dd)
{ }

Reply::~Reply() = default;

Reply::Error Reply::error() const
{
    return d_ptr->hasResult ? NoError : d_ptr->error;
}

QString Reply::errorString() const
{
    return d_ptr->hasResult ? QString() : d_ptr->errorMessage;
}

const std::vector<Attribution> &Reply::attributions() const
{
    return d_ptr->attributions;
}

std::vector<Attribution> &&Reply::takeAttributions()
{
    return std::move(d_ptr->attributions);
}

void Reply::reportError(Reply::Error error, const QString &errorMessage)
{
    d_ptr->error = error;
    d_ptr->errorMessage = errorMessage;
    --d_ptr->pendingQueryCount;
    d_ptr->finishIfComplete(this);
}

void Reply::setPendingQueryCount(int count)
{
    d_ptr->setPendingQueryCount(this, count);
}

void Reply::mergeAttributions(std::vector<Attribution> &&attributions)
{
    AttributionListUtil::merge(d_ptr->attributions, std::move(attributions));
}

void Reply::mergeAttributions(const std::vector<Attribution> &attributions)
{
    AttributionListUtil::merge(d_ptr->attributions, attributions);
}

void Reply::mergeAttribution(const Attribution &attribution)
{
    AttributionListUtil::mergeInto(d_ptr->attributions, attribution);
}
