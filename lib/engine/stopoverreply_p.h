#ifndef VELMORA_STOPOVERREPLY_P_H
#define VELMORA_STOPOVERREPLY_P_H

#include "reply_p.h"
#include "stopover.h"
#include "stopoverrequest.h"

#include <vector>

namespace Velmora {

class StopoverReplyPrivate : public ReplyPrivate
{
public:
    /** Sorts the board by minute, merges the same train delivered twice, and drops the paging contexts
     *  that made no progress from the follow-up requests.
     */
    void completeResult() override;
    bool waitsForAssets() const override;

    /** Where @p backend continues: the latest time of @p stopovers in the next request, and, when the
     *  backend can page backwards, the earliest in the previous request.
     */
    void updatePagingContexts(const AbstractBackend *backend, const std::vector<Stopover> &stopovers);
    /** The negative cache entry of a backend that found nothing. */
    void addNegativeCacheEntry(const AbstractBackend *backend) const;

    StopoverRequest request;
    /** Copies of the request collecting the paging contexts of the backends. */
    StopoverRequest nextRequest;
    StopoverRequest previousRequest;
    std::vector<Stopover> stopovers;
};

} // namespace Velmora

#endif // VELMORA_STOPOVERREPLY_P_H
