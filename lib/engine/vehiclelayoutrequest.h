#ifndef VELMORA_VEHICLELAYOUTREQUEST_H
#define VELMORA_VEHICLELAYOUTREQUEST_H

#include "datatypes.h"
#include "stopover.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Velmora {

class VehicleLayoutRequestPrivate;

/** Asks for the coach layout of one train at one stop.
 *
 *  The stopover names the stop event: its stop point, the route with its line and the scheduled times.
 */
class VELMORA_EXPORT VehicleLayoutRequest
{
    VELMORA_GADGET(VehicleLayoutRequest)
    /** The train at the stop whose layout is wanted. */
    VELMORA_PROPERTY(Velmora::Stopover, stopover, setStopover)

public:
    explicit VehicleLayoutRequest(const Stopover &stopover);

    /** Backend identifiers the query is restricted to; empty means any backend. */
    QStringList backendIds() const;
    void setBackendIds(const QStringList &backendIds);

    /** The stopover has a scheduled departure or arrival time and its route's line has a name. */
    bool isValid() const;

    /** Key of the response-cache entries for this train at this stop (not hashed):
     *  "<minutes since the epoch>_<location key>_<line name>", from the scheduled departure time or, when
     *  there is none, the scheduled arrival time; without a line name the last part and its "_" are left out.
     */
    QString cacheKey() const;

    /** The request as JSON, for request dumps: the stopover under "stopover". */
    static QJsonObject toJson(const VehicleLayoutRequest &request);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::VehicleLayoutRequest)

#endif // VELMORA_VEHICLELAYOUTREQUEST_H
