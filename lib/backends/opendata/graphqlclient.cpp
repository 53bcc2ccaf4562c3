/*
 * Posts a query and, once the exchange finishes, hands the callback a wrapper around the network
 * reply. The wrapper dies with the inner scope, so the callback must not keep a reference to it.
 */
#include "graphqlclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Velmora;

void ZanGraphQL::executeQuery(const ZanGraphQLRequest &request, QNetworkAccessManager *nam, Callback callback,
                              QObject *parent)
{
    auto netReply = nam->post(request.networkRequest(), request.rawData());
    netReply->setParent(parent);
    QObject::connect(netReply, &QNetworkReply::finished, nam, [netReply, callback = std::move(callback)]() {
        {
            const ZanGraphQLReply reply(netReply);
            callback(reply);
        }
        netReply->deleteLater();
    });
}
