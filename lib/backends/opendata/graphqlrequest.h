#ifndef VELMORA_GRAPHQLREQUEST_H
#define VELMORA_GRAPHQLREQUEST_H

#include "velmora_export.h"

#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

namespace Velmora {

class ZanGraphQLRequestPrivate;

/** One GraphQL query over HTTP: the service URL, the query text and its variables.
 *
 *  Implicitly shared; setQueryFromFile() and setVariable() detach, networkRequest() does not.
 */
class VELMORA_EXPORT ZanGraphQLRequest
{
public:
    /** A request for the service at @p url, with the JSON content type set. */
    explicit ZanGraphQLRequest(const QUrl &url);
    ZanGraphQLRequest(const ZanGraphQLRequest &);
    ZanGraphQLRequest(ZanGraphQLRequest &&) noexcept;
    ~ZanGraphQLRequest();
    ZanGraphQLRequest &operator=(const ZanGraphQLRequest &);
    ZanGraphQLRequest &operator=(ZanGraphQLRequest &&) noexcept;

    /** Loads the query document @p fileName (usually an embedded resource) and stores it minified:
     *  comments and the whitespace GraphQL does not need are removed. A file that cannot be read leaves
     *  the query empty and logs a warning.
     */
    void setQueryFromFile(const QString &fileName);
    /** The minified query text; empty until a document was loaded. */
    QString query() const;

    /** Inserts or replaces the variable @p name. */
    void setVariable(const QString &name, const QJsonValue &value);

    /** The HTTP request, for raw headers and TLS settings. Does not detach: change it only on a request
     *  you created and have not copied.
     */
    QNetworkRequest &networkRequest();
    const QNetworkRequest &networkRequest() const;

    /** The compact JSON POST body: "query", and "variables" when any variable was set. */
    QByteArray rawData() const;

    /** @p document without comments and without the whitespace GraphQL does not need. */
    static QByteArray minify(const QByteArray &document);

private:
    QExplicitlySharedDataPointer<ZanGraphQLRequestPrivate> d;
};

} // namespace Velmora

#endif // VELMORA_GRAPHQLREQUEST_H
