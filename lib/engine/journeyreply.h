#ifndef VELMORA_JOURNEYREPLY_H
#define VELMORA_JOURNEYREPLY_H

#include "journey.h"
#include "reply.h"
#include "velmora_export.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace Velmora {

class AbstractBackend;
class JourneyReplyPrivate;
class JourneyRequest;

/** The results of a journey search.
 *
 *  Each backend's batch is cleaned up as it arrives (time zones, line metadata, consecutive walks joined,
 *  negligible walks and waits dropped, implausibly long paths and implausible journeys removed). Until
 *  finished(), result() holds these batches in arrival order; right before finished() the same journey
 *  delivered by several backends is merged into one and the list is sorted by departure.
 *
 *  nextRequest() and previousRequest() give the follow-up requests for later and earlier journeys.
 */
class VELMORA_EXPORT JourneyReply : public Reply
{
    Q_OBJECT
public:
    /** Created by the Manager, which is the parent. */
    JourneyReply(const JourneyRequest &request, QObject *parent);
    ~JourneyReply() override;

    /** The request this reply answers. */
    JourneyRequest request() const;
    /** The journeys delivered so far; merged and sorted once finished() was emitted. */
    const std::vector<Journey> &result() const;
    /** The result, to be moved out; the reply's list is left empty once moved from. */
    std::vector<Journey> &&takeResult();

    /** A request for the journeys after these, or an invalid (default) request when no backend can
     *  continue.
     */
    JourneyRequest nextRequest() const;
    /** A request for the journeys before these, or an invalid (default) request when no backend can
     *  go back.
     */
    JourneyRequest previousRequest() const;

    // Intake of the backends and of the Manager's cache path, not meant for applications. A backend hands
    // over its paging data first; each started backend query ends with exactly one call of appendResults()
    // or reportBackendError().

    /** Takes the journeys of @p backend: cleans them up, records where later and earlier journeys
     *  continue (departure searches only), applies the backend's time zone and line metadata, adds the
     *  backend's attribution, records an empty batch as a negative cache entry (30 days), and ends one
     *  pending query.
     */
    void appendResults(const AbstractBackend *backend, std::vector<Journey> &&journeys);
    /** Stores @p data as the backend's own continuation for later journeys. */
    void setNextContextData(const AbstractBackend *backend, const QVariant &data);
    /** Stores @p data as the backend's own continuation for earlier journeys. */
    void setPreviousContextData(const AbstractBackend *backend, const QVariant &data);
    /** Stores the error of @p backend (the last one wins) and ends one pending query. Reply::NoResults
     *  also records the backend in the response cache as having nothing for this request, for 30 days.
     */
    void reportBackendError(const AbstractBackend *backend, Reply::Error error, const QString &errorMessage);

private:
    JourneyReplyPrivate *d() const;
    Q_DISABLE_COPY_MOVE(JourneyReply)
};

} // namespace Velmora

#endif // VELMORA_JOURNEYREPLY_H
