#ifndef VELMORA_GRAPHQLREPLY_H
#define VELMORA_GRAPHQLREPLY_H

#include "velmora_export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

class QNetworkReply;

namespace Velmora {

class ZanGraphQLReplyPrivate;

/** The answer to one GraphQL query: tells transport failures from GraphQL errors and gives the "data".
 *
 *  Lives only while the callback of ZanGraphQL::executeQuery() runs; schedules the network reply for
 *  deletion when destroyed.
 */
class VELMORA_EXPORT ZanGraphQLReply
{
public:
    enum Error {
        NoError = 0,
        /** The HTTP exchange failed. */
        NetworkError = 1,
        /** The service answered, but with GraphQL errors instead of data. */
        QueryError = 2,
    };

    /** Wraps the finished @p reply and reads its body (only on success or HTTP 500). */
    explicit ZanGraphQLReply(QNetworkReply *reply);
    ~ZanGraphQLReply();

    Error error() const;
    /** For query errors one line per GraphQL error with its position, for network errors the network
     *  stack's text, otherwise empty.
     */
    QString errorString() const;
    /** The "data" object of the answer; empty when there is none. */
    QJsonObject data() const;

    QNetworkReply *networkReply() const;
    /** The response body as read; empty when it was not read. */
    QByteArray rawData() const;

private:
    Q_DISABLE_COPY_MOVE(ZanGraphQLReply)
    std::unique_ptr<ZanGraphQLReplyPrivate> d;
};

} // namespace Velmora

#endif // VELMORA_GRAPHQLREPLY_H
