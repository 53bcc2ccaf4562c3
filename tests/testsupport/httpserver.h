#ifndef VELMORA_TEST_HTTPSERVER_H
#define VELMORA_TEST_HTTPSERVER_H

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace Velmora {
namespace Test {

/** One request as the server received it. */
struct RecordedRequest
{
    QByteArray method;
    /** The request target exactly as sent: path and query, still percent-encoded. */
    QByteArray target;
    /** The server's own URL of the request, http://127.0.0.1:<port><target>. */
    QUrl url;
    /** The URL the client code asked for: taken from the HttpServer::originalUrlHeader() that
     *  RedirectingNetworkAccessManager adds, otherwise equal to url. */
    QUrl originalUrl;
    /** Header fields in the order received, names as sent. */
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /** False when no route answered and the server sent its 404. */
    bool matched = false;

    /** Value of the first header field of that name (case-insensitive), null when absent. */
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    /** Decoded path of the request, e.g. "/api/stops". */
    QString path() const;
    QUrlQuery query() const;
};

/** Which requests a fixture response answers.
 *
 *  Every condition that is set must hold; an unset condition accepts anything. The method and path are
 *  compared exactly (the path fully decoded); the host is the host of the request's original URL, compared
 *  case-insensitively, so it only matters behind RedirectingNetworkAccessManager.
 *
 *  Query items are compared fully decoded, order ignored ("+" is not read as a space):
 *  - QuerySubset (default of withQuery): every given item appears in the request with that value; the
 *    request may carry more items.
 *  - ExactQuery: the request has exactly the given items (same names, values and repetitions); an empty
 *    query given this way requires a request without query items.
 *
 *  Bodies: ExactBody compares bytes, BodyContains looks for the bytes anywhere in the body, and
 *  withBodyMatching runs the expression over the body read as UTF-8.
 */
class HttpRoute
{
public:
    enum QueryMatch { AnyQuery, QuerySubset, ExactQuery };
    enum BodyMatch { AnyBody, ExactBody, BodyContains, BodyRegex };

    /** method empty: any method; path empty: any path. */
    HttpRoute(const QByteArray &method, const QString &path);
    static HttpRoute get(const QString &path);
    static HttpRoute post(const QString &path);
    /** Any method, any path. */
    static HttpRoute any();

    HttpRoute &onHost(const QString &host);
    HttpRoute &withQuery(const QUrlQuery &query, QueryMatch mode = QuerySubset);
    HttpRoute &withBody(const QByteArray &body, BodyMatch mode = ExactBody);
    HttpRoute &withBodyMatching(const QRegularExpression &expression);

    bool matches(const RecordedRequest &request) const;

private:
    QByteArray m_method;
    QString m_path;
    QString m_host;
    QList<QPair<QString, QString>> m_queryItems;
    QByteArray m_body;
    QRegularExpression m_bodyExpression;
    QueryMatch m_queryMatch = AnyQuery;
    BodyMatch m_bodyMatch = AnyBody;
};

/** One fixture answer. Fields may be set directly or through the chainable with… functions.
 *
 *  The server always frames the body with Content-Length (a Content-Length among headers replaces its own),
 *  answers HTTP/1.1 and keeps the connection open unless the request or closeConnection asks otherwise.
 */
struct HttpResponse
{
    enum Failure {
        NoFailure,
        /** Declares the whole body in Content-Length, sends only truncatedSize bytes of it and closes. */
        TruncateBody,
        /** Closes the connection without sending anything. Qt then sends the request once more on a new
         *  connection (also a POST) before it reports RemoteHostClosedError, so the route sees two requests. */
        DropConnection,
    };

    int status = 200;
    /** Reason phrase; empty: the standard phrase of the status code. */
    QByteArray reason;
    /** Content-Type header; empty: none sent. */
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /** Milliseconds to wait after the request arrived before answering (or failing). */
    int delayMs = 0;
    Failure failure = NoFailure;
    /** Body bytes actually sent with TruncateBody; negative: half of the body. */
    qint64 truncatedSize = -1;
    /** Send "Connection: close" and close after answering. */
    bool closeConnection = false;

    HttpResponse() = default;
    explicit HttpResponse(int status, const QByteArray &body = {}, const QByteArray &contentType = {});

    static HttpResponse json(const QByteArray &body, int status = 200);
    /** The body is read now, from any file QFile opens (also ":/" resources). An empty contentType is
     *  guessed from the file suffix. A file that cannot be read gives a 500 answer and a warning. */
    static HttpResponse fromFile(const QString &fileName, const QByteArray &contentType = {}, int status = 200);
    /** A redirect to location, which may be relative or point to another host. */
    static HttpResponse redirect(const QUrl &location, int status = 302);
    static HttpResponse droppedConnection();

    HttpResponse &withReason(const QByteArray &reason);
    HttpResponse &withHeader(const QByteArray &name, const QByteArray &value);
    HttpResponse &withDelay(int milliseconds);
    HttpResponse &truncated(qint64 bytesSent = -1);
    HttpResponse &closingConnection();
};

class HttpServerPrivate;

/** An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, answering from a table of fixture responses.
 *
 *  It runs on the event loop of the thread that created it, so the test must spin the event loop
 *  (QSignalSpy::wait, QTRY_…) while waiting for replies; synchronous network requests would dead-lock.
 *  Keep-alive, several requests on one connection and request bodies with Content-Length are supported,
 *  chunked request bodies are not (answered with 501).
 *
 *  Routes are tried in the order they were added; the first matching route that still has an answer left
 *  responds. A request no route answers gets a 404, is recorded as unmatched and logs a warning, so a test
 *  can QVERIFY(server.unmatchedRequests().isEmpty()).
 */
class HttpServer : public QObject
{
    Q_OBJECT
public:
    enum Repetition {
        /** After the answers of the list, the last one is repeated for every further request. */
        RepeatLast,
        /** Each answer of the list is given once; afterwards the route no longer matches. */
        ServeOnce,
    };
    using Responder = std::function<HttpResponse(const RecordedRequest &)>;

    /** Starts listening at once; see isListening(). */
    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    bool isListening() const;
    quint16 port() const;
    /** http://127.0.0.1:<port> */
    QUrl url() const;
    /** url() followed by pathAndQuery, e.g. url(QStringLiteral("/stops?q=x")). */
    QUrl url(const QString &pathAndQuery) const;

    void addRoute(const HttpRoute &route, const HttpResponse &response, Repetition repetition = RepeatLast);
    /** Answers in sequence, e.g. {HttpResponse(500), HttpResponse::json(...)}. */
    void addRoute(const HttpRoute &route, const QList<HttpResponse> &responses, Repetition repetition = RepeatLast);
    /** Computes each answer from the request. */
    void addRoute(const HttpRoute &route, const Responder &responder);
    void clearRoutes();

    /** Every request received so far, in order of arrival. */
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> unmatchedRequests() const;
    void clearRequests();
    /** Number of TCP connections accepted so far. */
    int connectionCount() const;

    /** Header that RedirectingNetworkAccessManager uses to pass on the URL the client asked for. */
    static QByteArray originalUrlHeader();

Q_SIGNALS:
    /** Emitted when a complete request arrived, after it was recorded and before it is answered. */
    void requestReceived(const Velmora::Test::RecordedRequest &request);

private:
    friend class HttpServerPrivate;
    std::unique_ptr<HttpServerPrivate> d;
};

} // namespace Test
} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Test::RecordedRequest)

#endif // VELMORA_TEST_HTTPSERVER_H
