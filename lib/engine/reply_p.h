#ifndef VELMORA_REPLY_P_H
#define VELMORA_REPLY_P_H

#include "attribution.h"
#include "reply.h"
#include "velmora_export.h"

#include <QMetaObject>
#include <QString>

#include <vector>

namespace Velmora {

class AssetRepository;

/** Shared state of every reply; each typed reply derives its private class from this one.
 *
 *  The typed private supplies the completion step (merging and sorting of its results), which runs once,
 *  right before finished() is queued, and tells whether the reply waits for downloaded assets.
 */
class VELMORA_EXPORT ReplyPrivate
{
public:
    ReplyPrivate();
    virtual ~ReplyPrivate();

    /** Sorts, merges and de-duplicates the results; called once, just before finished() is queued. */
    virtual void completeResult() = 0;
    /** Whether the reply finishes only once the asset repository's whole download queue is empty. */
    virtual bool waitsForAssets() const;

    /** Marks that results were delivered and queues updated(). */
    void notifyUpdated(Reply *q);
    /** Completes and queues finished() when no query is pending and no awaited asset download runs. */
    void finishIfComplete(Reply *q);
    /** Handles Reply::setPendingQueryCount. */
    void setPendingQueryCount(Reply *q, int count);
    /** Whether finished() has been queued already. */
    bool isFinished() const { return m_finished; }

    /** Kept sorted by AttributionListUtil. */
    std::vector<Attribution> attributions;
    /** Message of the last error reported. */
    QString errorMessage;
    /** Code of the last error reported. */
    Reply::Error error = Reply::NoError;
    /** Backend queries not yet completed: -1 until the Manager sets the real count, and lower while
     *  the fan-out delivers cached results, so that the reply cannot finish during the fan-out.
     */
    int pendingQueryCount = -1;
    /** Set once any result was appended. */
    bool hasResult = false;

private:
    /** Runs the completion step and queues finished(), at most once. */
    void complete(Reply *q);
    /** Follows the process-wide asset repository's downloads, and its replacement when it goes away. */
    void watchAssetRepository(Reply *q);
    void stopWatchingAssets();

    QMetaObject::Connection m_downloadConnection;
    QMetaObject::Connection m_destroyedConnection;
    bool m_finished = false;
};

} // namespace Velmora

#endif // VELMORA_REPLY_P_H
