#ifndef VELMORA_LOCATIONREPLY_P_H
#define VELMORA_LOCATIONREPLY_P_H

#include "location.h"
#include "locationrequest.h"
#include "reply_p.h"

#include <vector>

namespace Velmora {

class LocationReplyPrivate : public ReplyPrivate
{
public:
    /** Merges duplicates and sorts, once, right before finished(). */
    void completeResult() override;

    LocationRequest request;
    std::vector<Location> locations;
};

} // namespace Velmora

#endif // VELMORA_LOCATIONREPLY_P_H
