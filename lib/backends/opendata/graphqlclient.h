#ifndef VELMORA_GRAPHQLCLIENT_H
#define VELMORA_GRAPHQLCLIENT_H

#include "graphqlreply.h"
#include "graphqlrequest.h"
#include "velmora_export.h"

#include <functional>

class QNetworkAccessManager;
class QObject;

namespace Velmora {

/** A minimal GraphQL-over-HTTP client. */
namespace ZanGraphQL {

/** Called once with the finished exchange. */
using Callback = std::function<void(const ZanGraphQLReply &)>;

/** POSTs @p request with @p nam and calls @p callback once the answer is there.
 *
 *  The network reply is a child of @p parent: when @p parent is destroyed first, the exchange is abandoned
 *  and @p callback is never called; likewise once @p nam is gone. @p callback must not be empty.
 */
VELMORA_EXPORT void executeQuery(const ZanGraphQLRequest &request, QNetworkAccessManager *nam, Callback callback,
                                 QObject *parent);

} // namespace ZanGraphQL
} // namespace Velmora

#endif // VELMORA_GRAPHQLCLIENT_H
