#ifndef VELMORA_TEST_REDIRECTINGNETWORKACCESSMANAGER_H
#define VELMORA_TEST_REDIRECTINGNETWORKACCESSMANAGER_H

#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

namespace Velmora {
namespace Test {

class HttpServer;
class RedirectingNetworkAccessManagerPrivate;

/** A network access manager that sends requests to an HttpServer instead of the hosts they name.
 *
 *  It fails closed: only requests to hosts or URL prefixes it was told about (allowHost, allowUrlPrefix),
 *  to the server's own URL, or anything when setRedirectEverything(true), are sent, always to the server
 *  as plain HTTP/1.1 with path, query and headers unchanged. Every other request (and every scheme other
 *  than http and https, in any mode) opens no connection at all; its reply finishes asynchronously with
 *  QNetworkReply::ConnectionRefusedError (QNetworkReply::ProtocolUnknownError for other schemes), the
 *  URL is recorded in refusedUrls() and a warning is logged.
 *
 *  The replies handed out show the URL the client asked for: url() and request() are the original ones,
 *  and the server records it as RecordedRequest::originalUrl (passed on in HttpServer::originalUrlHeader()).
 *  Redirects issued by the server are followed here rather than inside Qt, so a Location naming another
 *  host is checked and rewritten like any request (and refused when not allowed); the request's or the
 *  manager's redirect policy and the maximum redirect count are honoured, relative locations are resolved
 *  against the original URL, and reply->url() ends at the original form of the last location.
 *  HTTP/2, HSTS and proxies are switched off so nothing bypasses the rewriting. Cookies are kept for
 *  127.0.0.1, so all original hosts share them.
 *
 *  Request bodies are read completely when the request is made, so an upload device must hold all of its
 *  data at that point.
 */
class RedirectingNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit RedirectingNetworkAccessManager(HttpServer *server, QObject *parent = nullptr);
    ~RedirectingNetworkAccessManager() override;

    HttpServer *server() const;

    /** Redirects every http and https URL of this host, any port (case-insensitive). */
    void allowHost(const QString &host);
    /** Redirects URLs with the scheme, host and port of prefix whose path starts with prefix's path
     *  (a plain string comparison: end the prefix with "/" to stop "/api" from allowing "/apix"). */
    void allowUrlPrefix(const QUrl &prefix);
    /** Redirects every http and https URL, whatever its host. Off by default. */
    void setRedirectEverything(bool redirectEverything);
    bool redirectsEverything() const;
    /** Whether a request for url would be sent to the server. */
    bool isAllowed(const QUrl &url) const;

    /** The URLs, as asked for, of every request sent to the server (redirect targets included). */
    QList<QUrl> originalUrls() const;
    /** The URLs of every refused request. */
    QList<QUrl> refusedUrls() const;
    void clearHistory();

Q_SIGNALS:
    void requestRefused(const QUrl &url);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    friend class ContainedReply;
    /** The reply of the server for request, or nullptr (recorded as refused) when it may not be sent. */
    QNetworkReply *sendToServer(Operation op, const QNetworkRequest &request, const QByteArray &body,
                                QObject *bodyOwner);

    std::unique_ptr<RedirectingNetworkAccessManagerPrivate> d;
};

} // namespace Test
} // namespace Velmora

#endif // VELMORA_TEST_REDIRECTINGNETWORKACCESSMANAGER_H
