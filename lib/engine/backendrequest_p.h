#ifndef VELMORA_BACKENDREQUEST_P_H
#define VELMORA_BACKENDREQUEST_P_H

#include "abstractbackend.h"
#include "reply.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

namespace Velmora {

/** The road of one GET request of a backend query. */
namespace BackendRequest {

/** Dumps and sends @p netRequest for @p request. The network reply belongs to @p reply, and its handler
 *  runs with @p reply as context, so nothing happens once the reply is gone. When the transfer finished,
 *  the body passes @p filter (netReply, body), is dumped, and then a failed transfer is reported as
 *  Reply::NetworkError, while a good one goes to @p handle (body).
 */
template<typename Request, typename ReplyType, typename Filter, typename Handle>
void get(const AbstractBackend *backend, const QNetworkRequest &netRequest, const Request &request, ReplyType *reply,
         QNetworkAccessManager *nam, Filter filter, Handle handle)
{
    backend->logRequest(request, netRequest);
    auto netReply = nam->get(netRequest);
    netReply->setParent(reply);
    QObject::connect(netReply, &QNetworkReply::finished, reply, [backend, netReply, reply, filter, handle]() {
        netReply->deleteLater();
        auto data = netReply->readAll();
        filter(netReply, data);
        backend->logReply(reply, netReply, data);
        if (netReply->error() != QNetworkReply::NoError) {
            reply->reportBackendError(backend, Reply::NetworkError, netReply->errorString());
            return;
        }
        handle(data);
    });
}

/** get() with the body as it arrived. */
template<typename Request, typename ReplyType, typename Handle>
void get(const AbstractBackend *backend, const QNetworkRequest &netRequest, const Request &request, ReplyType *reply,
         QNetworkAccessManager *nam, Handle handle)
{
    get(
        backend, netRequest, request, reply, nam, [](QNetworkReply *, QByteArray &) {}, handle);
}

} // namespace BackendRequest
} // namespace Velmora

#endif // VELMORA_BACKENDREQUEST_P_H
