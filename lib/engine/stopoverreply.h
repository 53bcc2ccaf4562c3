#ifndef VELMORA_STOPOVERREPLY_H
#define VELMORA_STOPOVERREPLY_H

#include "reply.h"
#include "stopover.h"
#include "velmora_export.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace Velmora {

class AbstractBackend;
class StopoverReplyPrivate;
class StopoverRequest;

/** The departures or arrivals of one stop, as the backends deliver them.
 *
 *  Until finished(), result() holds the batches in arrival order with time zones and line metadata
 *  applied; right before finished() the board is sorted by minute and the same train delivered by
 *  several backends is merged into one entry. Once any backend delivered, even an empty list, the reply
 *  reports no error.
 *
 *  nextRequest() and previousRequest() give the follow-up requests for later and earlier stopovers.
 */
class VELMORA_EXPORT StopoverReply : public Reply
{
    Q_OBJECT
public:
    /** Created by the Manager, which is the parent. */
    StopoverReply(const StopoverRequest &request, QObject *parent);
    ~StopoverReply() override;

    /** The request this reply answers. */
    StopoverRequest request() const;
    /** The stopovers delivered so far; the merged and sorted board once finished() was emitted. */
    const std::vector<Stopover> &result() const;
    /** The result, to be moved out; the reply's list is left empty once moved from. */
    std::vector<Stopover> &&takeResult();

    /** A request for the stopovers after these, or an invalid (default) request when no backend can
     *  continue.
     */
    StopoverRequest nextRequest() const;
    /** A request for the stopovers before these, or an invalid (default) request when no backend can
     *  go back.
     */
    StopoverRequest previousRequest() const;

    // Intake of the backends and of the Manager's cache path, not meant for applications. A backend hands
    // over its paging data first; each started backend query ends with exactly one call of appendResults()
    // or reportBackendError().

    /** Takes the stopovers of @p backend: records where the board continues, applies time zones and line
     *  metadata, adds the backend's attribution, records an empty list as a negative cache entry, and ends
     *  one pending query. Marks the reply as answered and queues updated() even for an empty list.
     */
    void appendResults(const AbstractBackend *backend, std::vector<Stopover> &&stopovers);
    /** Stores @p data as the backend's own continuation for later stopovers. */
    void setNextContextData(const AbstractBackend *backend, const QVariant &data);
    /** Stores @p data as the backend's own continuation for earlier stopovers. */
    void setPreviousContextData(const AbstractBackend *backend, const QVariant &data);
    /** Stores the error of @p backend (the last one wins) and ends one pending query. NoResults is also
     *  recorded as a negative cache entry.
     */
    void reportBackendError(const AbstractBackend *backend, Reply::Error error, const QString &errorMessage);

private:
    StopoverReplyPrivate *d() const;
    Q_DISABLE_COPY_MOVE(StopoverReply)
};

} // namespace Velmora

#endif // VELMORA_STOPOVERREPLY_H
