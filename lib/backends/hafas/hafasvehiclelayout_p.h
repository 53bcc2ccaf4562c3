#ifndef VELMORA_HAFASVEHICLELAYOUT_P_H
#define VELMORA_HAFASVEHICLELAYOUT_P_H

#include "abstractbackend.h"
#include "vehiclelayoutreply.h"
#include "vehiclelayoutrequest.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Velmora {
namespace HafasVehicleLayout {

/** Whole metres of a length in an answer, whatever the answer says. */
inline int toMetres(double value)
{
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, double(INT_MIN), double(INT_MAX))) : 0;
}

/** Sends the plain GET of @p url for @p request of @p backend. When it finished, @p handler gets the
 *  network reply and its body; it runs only while @p reply exists, which owns the network reply.
 */
template<typename Handler>
void get(const AbstractBackend *backend, const VehicleLayoutRequest &request, VehicleLayoutReply *reply,
         QNetworkAccessManager *nam, const QUrl &url, Handler handler)
{
    const QNetworkRequest netRequest(url);
    backend->logRequest(request, netRequest);
    auto netReply = nam->get(netRequest);
    netReply->setParent(reply);
    QObject::connect(netReply, &QNetworkReply::finished, reply, [backend, reply, netReply, handler]() {
        const auto data = netReply->readAll();
        backend->logReply(reply, netReply, data);
        handler(netReply, data);
        netReply->deleteLater();
    });
}

} // namespace HafasVehicleLayout
} // namespace Velmora

#endif // VELMORA_HAFASVEHICLELAYOUT_P_H
