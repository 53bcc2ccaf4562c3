#include "vehiclelayoutrequest.h"
#include "line.h"
#include "location.h"
#include "locationutil.h"
#include "route.h"

#include <QDateTime>

using namespace Velmora;

namespace Velmora {
class VehicleLayoutRequestPrivate : public QSharedData
{
public:
    Stopover stopover;
    QStringList backendIds;
};
} // namespace Velmora

VELMORA_MAKE_GADGET(VehicleLayoutRequest)
VELMORA_MAKE_PROPERTY(VehicleLayoutRequest, Stopover, stopover, setStopover)

VehicleLayoutRequest::VehicleLayoutRequest(const Stopover &stopover)
    : d(new VehicleLayoutRequestPrivate)
{
    d->stopover = stopover;
}

QStringList VehicleLayoutRequest::backendIds() const
{
    return d->backendIds;
}

void VehicleLayoutRequest::setBackendIds(const QStringList &backendIds)
{
    d.detach();
    d->backendIds = backendIds;
}

bool VehicleLayoutRequest::isValid() const
{
    const Stopover &stopover = d->stopover;
    return (stopover.scheduledDepartureTime().isValid() || stopover.scheduledArrivalTime().isValid()) &&
        !stopover.route().line().name().isEmpty();
}

QString VehicleLayoutRequest::cacheKey() const
{
    const Stopover &stopover = d->stopover;
    // A train that ends here has only an arrival; without a time at all (an invalid request) Qt gives no
    // defined epoch value, so the key uses 0 rather than whatever that would be.
    QDateTime time = stopover.scheduledDepartureTime();
    if (!time.isValid()) {
        time = stopover.scheduledArrivalTime();
    }
    const qint64 minutes = time.isValid() ? time.toSecsSinceEpoch() / 60 : 0;

    // Several trains can stop at one stop within the same minute; the line name tells them apart.
    // The cache makes the key safe as a file name itself.
    const QString lineName = stopover.route().line().name();
    if (lineName.isEmpty()) {
        return QString::number(minutes) + QLatin1Char('_') + LocationUtil::cacheKey(stopover.stopPoint());
    }
    return QString::number(minutes) + QLatin1Char('_') + LocationUtil::cacheKey(stopover.stopPoint()) +
        QLatin1Char('_') + lineName;
}

QJsonObject VehicleLayoutRequest::toJson(const VehicleLayoutRequest &request)
{
    // The generic gadget writer would add nothing: the only property is a value type of its own.
    QJsonObject obj;
    obj.insert(QLatin1String("stopover"), Stopover::toJson(request.d->stopover));
    return obj;
}
