#ifndef VELMORA_LOCATIONREPLY_H
#define VELMORA_LOCATIONREPLY_H

#include "location.h"
#include "reply.h"
#include "velmora_export.h"

#include <QString>

#include <vector>

namespace Velmora {

class AbstractBackend;
class LocationReplyPrivate;
class LocationRequest;

/** The results of a location search.
 *
 *  Until finished(), result() holds the delivered locations in arrival order, as raw batches; on
 *  completion duplicates are merged and the list is sorted in the order of LocationUtil::sortLessThan().
 */
class VELMORA_EXPORT LocationReply : public Reply
{
    Q_OBJECT
public:
    /** Created by the Manager, which is the parent. */
    LocationReply(const LocationRequest &request, QObject *parent);
    ~LocationReply() override;

    /** The request this reply answers. */
    LocationRequest request() const;
    /** The locations found so far; merged and sorted once the reply has finished. */
    const std::vector<Location> &result() const;
    /** Moves the locations out; the reply's list is empty afterwards. */
    std::vector<Location> takeResult();

    // Intake of the backends and of the Manager's cache path, not meant for applications. Each started
    // backend query ends with exactly one of these two calls; attributions go through
    // AbstractBackend::addAttributions() before.

    /** Appends @p locations, without those south of latitude -65 (nothing is served there, such results
     *  are bogus), and ends one pending query.
     */
    void appendResults(std::vector<Location> &&locations);
    /** Stores the error of @p backend (the last one wins) and ends one pending query. Reply::NoResults
     *  records the backend in the response cache as having nothing for this request, for 30 days.
     */
    void reportBackendError(const AbstractBackend *backend, Reply::Error error, const QString &errorMessage);

private:
    LocationReplyPrivate *d() const;
    Q_DISABLE_COPY_MOVE(LocationReply)
};

} // namespace Velmora

#endif // VELMORA_LOCATIONREPLY_H
