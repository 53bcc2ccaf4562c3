#ifndef VELMORA_OPENTRIPPLANNERREQUESTCONTEXT_H
#define VELMORA_OPENTRIPPLANNERREQUESTCONTEXT_H

#include "velmora_export.h"

#include <QDateTime>
#include <QMetaType>

namespace Velmora {

/** Where the OpenTripPlanner backends continue a journey search: the backend data of a paging context. */
class VELMORA_EXPORT OpenTripPlannerRequestContext
{
    Q_GADGET
public:
    /** From when the next or previous page of journeys is searched; invalid when there is no such page. */
    QDateTime dateTime;
    /** Length in seconds of the search window the service used (0 when it did not say). */
    int searchWindow = 0;

    bool operator==(const OpenTripPlannerRequestContext &other) const
    {
        return dateTime == other.dateTime && searchWindow == other.searchWindow;
    }
    bool operator!=(const OpenTripPlannerRequestContext &other) const { return !(*this == other); }
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::OpenTripPlannerRequestContext)

#endif // VELMORA_OPENTRIPPLANNERREQUESTCONTEXT_H
