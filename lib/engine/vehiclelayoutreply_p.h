#ifndef VELMORA_VEHICLELAYOUTREPLY_P_H
#define VELMORA_VEHICLELAYOUTREPLY_P_H

#include "reply_p.h"
#include "stopover.h"
#include "vehiclelayoutrequest.h"

namespace Velmora {

class VehicleLayoutReplyPrivate : public ReplyPrivate
{
public:
    /** The stopover grows by merging as backends answer; there is nothing left to do on completion. */
    void completeResult() override;

    VehicleLayoutRequest request;
    Stopover stopover;
};

} // namespace Velmora

#endif // VELMORA_VEHICLELAYOUTREPLY_P_H
