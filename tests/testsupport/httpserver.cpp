/*
 * Serves canned HTTP answers on the loopback address so that tests can run network code against
 * it. An accepted socket gets its own connection object, which buffers incoming bytes, cuts
 * complete requests out of them and hands them to a shared route table. The table picks an answer,
 * records the request and announces it by signal; the connection then writes the answer, at once
 * or after a timer. Routes, request log and connection count live in one private object that the
 * connections reach through a raw pointer, so it must outlive them. Everything runs on one event
 * loop without locking, and a route must be added before the request meant for it is parsed.
 */
#include "httpserver.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace Velmora {
namespace Test {

namespace {

// A client that never finishes its header section must not make the server buffer without end.
constexpr qsizetype maximumHeaderSize = 1024 * 1024;

// Used by send() when a response carries no reason of its own. Codes outside the table get a
// placeholder word, so the status line still has all three parts.
QByteArray standardReason(int status)
{
    switch (status) {
    case 100:
        return QByteArrayLiteral("Continue");
    case 200:
        return QByteArrayLiteral("OK");
    case 201:
        return QByteArrayLiteral("Created");
    case 202:
        return QByteArrayLiteral("Accepted");
    case 204:
        return QByteArrayLiteral("No Content");
    case 206:
        return QByteArrayLiteral("Partial Content");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Found");
    case 303:
        return QByteArrayLiteral("See Other");
    case 304:
        return QByteArrayLiteral("Not Modified");
    case 307:
        return QByteArrayLiteral("Temporary Redirect");
    case 308:
        return QByteArrayLiteral("Permanent Redirect");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method Not Allowed");
    case 408:
        return QByteArrayLiteral("Request Timeout");
    case 410:
        return QByteArrayLiteral("Gone");
    case 429:
        return QByteArrayLiteral("Too Many Requests");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 501:
        return QByteArrayLiteral("Not Implemented");
    case 502:
        return QByteArrayLiteral("Bad Gateway");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    case 504:
        return QByteArrayLiteral("Gateway Timeout");
    default:
        return QByteArrayLiteral("Status");
    }
}

// Looks at the last suffix alone, lowercased, so "Stops.JSON" is served as application/json. An
// unknown or missing suffix falls through to the generic binary type.
QByteArray contentTypeForFile(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("json") || suffix == QLatin1String("geojson")) {
        return QByteArrayLiteral("application/json");
    }
    if (suffix == QLatin1String("xml")) {
        return QByteArrayLiteral("text/xml");
    }
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        return QByteArrayLiteral("text/html");
    }
    if (suffix == QLatin1String("txt")) {
        return QByteArrayLiteral("text/plain");
    }
    if (suffix == QLatin1String("js")) {
        return QByteArrayLiteral("application/javascript");
    }
    if (suffix == QLatin1String("png")) {
        return QByteArrayLiteral("image/png");
    }
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        return QByteArrayLiteral("image/jpeg");
    }
    if (suffix == QLatin1String("svg")) {
        return QByteArrayLiteral("image/svg+xml");
    }
    return QByteArrayLiteral("application/octet-stream");
}

// Splits a comma-separated header value and compares whole tokens, so "Upgrade, Close" contains
// "close" but "closed" does not. An absent header arrives as an empty value and matches no token.
bool headerHasToken(const QByteArray &value, const char *token)
{
    const auto tokens = value.split(',');
    return std::any_of(tokens.begin(), tokens.end(),
                       [token](const QByteArray &t) { return t.trimmed().compare(token, Qt::CaseInsensitive) == 0; });
}

// Informational answers, 204 and 304 end at the blank line after the headers. For them send()
// writes neither a body nor a computed Content-Length, because a client would take extra bytes for
// the start of the next answer.
bool statusAllowsBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

// Takes the list by value and sorts the copy by name, then by value. Repeated items stay in, so
// comparisons can count them. Routes and requests must use the same ordering, or the comparisons
// in matches() would fail.
QList<QPair<QString, QString>> sortedItems(QList<QPair<QString, QString>> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

// Tells a header sent with an empty value from one that is absent, which the result of header()
// does not show when merely tested for emptiness.
bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&name](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QString RecordedRequest::path() const
{
    return url.path(QUrl::FullyDecoded);
}

QUrlQuery RecordedRequest::query() const
{
    return QUrlQuery(url);
}

// ---------------------------------------------------------------------------------------------------------------------

HttpRoute::HttpRoute(const QByteArray &method, const QString &path)
    : m_method(method)
    , m_path(path)
{ }

HttpRoute HttpRoute::get(const QString &path)
{
    return HttpRoute(QByteArrayLiteral("GET"), path);
}

HttpRoute HttpRoute::post(const QString &path)
{
    return HttpRoute(QByteArrayLiteral("POST"), path);
}

HttpRoute HttpRoute::any()
{
    return HttpRoute({}, {});
}

HttpRoute &HttpRoute::onHost(const QString &host)
{
    m_host = host;
    return *this;
}

// Stores the items already decoded and sorted, so matches() has to prepare just the request's
// side. A later call replaces the earlier items instead of adding to them.
HttpRoute &HttpRoute::withQuery(const QUrlQuery &query, QueryMatch mode)
{
    m_queryItems = sortedItems(query.queryItems(QUrl::FullyDecoded));
    m_queryMatch = mode;
    return *this;
}

HttpRoute &HttpRoute::withBody(const QByteArray &body, BodyMatch mode)
{
    m_body = body;
    m_bodyMatch = mode;
    return *this;
}

// Shares m_bodyMatch with withBody(), so whichever of the two is called last decides how the body
// is checked.
HttpRoute &HttpRoute::withBodyMatching(const QRegularExpression &expression)
{
    m_bodyExpression = expression;
    m_bodyMatch = BodyRegex;
    return *this;
}

// Runs the cheap comparisons first and the body check last. It changes nothing in the route, so a
// match does not yet mean an answer is left; HttpServerPrivate::answer() decides that.
bool HttpRoute::matches(const RecordedRequest &request) const
{
    if (!m_method.isEmpty() && m_method != request.method) {
        return false;
    }
    if (!m_path.isEmpty() && m_path != request.path()) {
        return false;
    }
    if (!m_host.isEmpty() && m_host.compare(request.originalUrl.host(), Qt::CaseInsensitive) != 0) {
        return false;
    }

    if (m_queryMatch != AnyQuery) {
        const auto items = sortedItems(request.query().queryItems(QUrl::FullyDecoded));
        if (m_queryMatch == ExactQuery && items != m_queryItems) {
            return false;
        }
        // Both lists are sorted, so containment of the multiset is one merge walk.
        if (m_queryMatch == QuerySubset &&
            !std::includes(items.begin(), items.end(), m_queryItems.begin(), m_queryItems.end())) {
            return false;
        }
    }

    switch (m_bodyMatch) {
    case AnyBody:
        return true;
    case ExactBody:
        return request.body == m_body;
    case BodyContains:
        return request.body.contains(m_body);
    case BodyRegex:
        return m_bodyExpression.match(QString::fromUtf8(request.body)).hasMatch();
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------------

HttpResponse::HttpResponse(int status, const QByteArray &body, const QByteArray &contentType)
    : status(status)
    , contentType(contentType)
    , body(body)
{ }

HttpResponse HttpResponse::json(const QByteArray &body, int status)
{
    return HttpResponse(status, body, QByteArrayLiteral("application/json"));
}

// Opens the file without text translation, so the body holds its exact bytes. On failure the
// requested status and content type are dropped in favour of a plain-text 500, which makes a
// missing fixture show up in the reply.
HttpResponse HttpResponse::fromFile(const QString &fileName, const QByteArray &contentType, int status)
{
    QFile f(fileName);
    if (!f.open(QFile::ReadOnly)) {
        qWarning() << "HttpServer: cannot read fixture file" << fileName << f.errorString();
        return HttpResponse(500, "cannot read fixture file " + fileName.toUtf8(), QByteArrayLiteral("text/plain"));
    }
    return HttpResponse(status, f.readAll(), contentType.isEmpty() ? contentTypeForFile(fileName) : contentType);
}

// Sends the location in encoded form, since header fields carry bytes and not decoded URL text.
HttpResponse HttpResponse::redirect(const QUrl &location, int status)
{
    return HttpResponse(status).withHeader(QByteArrayLiteral("Location"), location.toEncoded());
}

HttpResponse HttpResponse::droppedConnection()
{
    HttpResponse r;
    r.failure = DropConnection;
    return r;
}

HttpResponse &HttpResponse::withReason(const QByteArray &reason)
{
    this->reason = reason;
    return *this;
}

// Appends without replacing, so a repeated name goes out as several header lines in the order of
// the calls.
HttpResponse &HttpResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.push_back({name, value});
    return *this;
}

HttpResponse &HttpResponse::withDelay(int milliseconds)
{
    delayMs = milliseconds;
    return *this;
}

HttpResponse &HttpResponse::truncated(qint64 bytesSent)
{
    failure = TruncateBody;
    truncatedSize = bytesSent;
    return *this;
}

HttpResponse &HttpResponse::closingConnection()
{
    closeConnection = true;
    return *this;
}

// ---------------------------------------------------------------------------------------------------------------------

class HttpServerPrivate
{
public:
    // One row of the route table. A row holds either a fixed list of answers or a responder, and
    // the responder wins if it is set.
    struct RouteEntry
    {
        HttpRoute route;
        QList<HttpResponse> responses;
        HttpServer::Responder responder;
        HttpServer::Repetition repetition = HttpServer::RepeatLast;
        // Index of the next unused answer in responses. It stops at the list's size, and repeating
        // the last answer does not advance it.
        qsizetype served = 0;
    };

    /** Records the request and picks its answer. */
    HttpResponse answer(RecordedRequest &request);

    HttpServer *q = nullptr;
    QTcpServer tcpServer;
    // Scheme, host and port without a trailing slash; request targets are appended to it directly.
    QByteArray baseUrl;
    std::vector<RouteEntry> routes;
    QList<RecordedRequest> requests;
    int connectionCount = 0;
};

/** One client connection: parses requests one after the other and answers them in order. */
class HttpServerConnection : public QObject
{
public:
    HttpServerConnection(HttpServerPrivate *server, QTcpSocket *socket);

private:
    void processRequests();
    void send(const HttpResponse &response, bool keepAlive, bool headRequest);
    void rejectRequest(int status);
    void close();

    // Not owned. The server's destructor deletes the connections before it releases this object.
    HttpServerPrivate *m_server;
    QTcpSocket *m_socket;
    // Received bytes not yet consumed as a request. It can hold part of one request or several
    // complete ones.
    QByteArray m_buffer;
    // True while a delayed answer is pending. Bytes keep collecting in the buffer meanwhile, but
    // parsing waits, so answers leave in the order of their requests.
    bool m_busy = false;
    // Set once the connection is to end and never reset, so bytes arriving during the shutdown are
    // not parsed.
    bool m_closing = false;
};

// Makes the connection a child of the public server object, which ties its lifetime to the
// server's, and takes over the socket as its own child.
HttpServerConnection::HttpServerConnection(HttpServerPrivate *server, QTcpSocket *socket)
    : QObject(server->q)
    , m_server(server)
    , m_socket(socket)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this]() {
        m_buffer += m_socket->readAll();
        processRequests();
    });
    // The deletion is deferred because the signal can fire inside close(), while send() and
    // processRequests() of this same object are still on the stack.
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Data may have arrived before readyRead was connected, and no signal would be repeated for
    // it. Draining the socket here keeps such a first request from stalling.
    if (socket->bytesAvailable() > 0) {
        m_buffer += socket->readAll();
        processRequests();
    }
}

// Parses and answers as many buffered requests as it can. An incomplete request leaves the buffer
// untouched and is parsed again from its start when more bytes arrive, so nothing may be recorded
// or consumed before the size check has passed.
void HttpServerConnection::processRequests()
{
    while (!m_busy && !m_closing) {
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            // The limit applies while the blank line that ends the headers is still missing. A
            // buffer of exactly 1048576 bytes keeps waiting; one byte more is answered with 431.
            if (m_buffer.size() > maximumHeaderSize) {
                rejectRequest(431);
            }
            return;
        }

        const QByteArray head = m_buffer.left(headerEnd);
        auto lines = head.split('\n');
        for (auto &line : lines) {
            if (line.endsWith('\r')) {
                line.chop(1);
            }
        }
        // An empty head still yields one empty line, so taking the first line is valid. That line
        // then splits into one part instead of three and is rejected.
        const auto requestLine = lines.at(0).split(' ');
        if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
            qWarning() << "HttpServer: malformed request line" << lines.at(0);
            rejectRequest(400);
            return;
        }

        RecordedRequest request;
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                qWarning() << "HttpServer: malformed header line" << line;
                rejectRequest(400);
                return;
            }
            request.headers.push_back({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }

        // Without decoding the transfer coding the end of the body is unknown, so the next request
        // could not be located. The connection is therefore given up and not just this request.
        if (request.hasHeader("Transfer-Encoding")) {
            qWarning() << "HttpServer: chunked request bodies are not supported" << request.target;
            rejectRequest(501);
            return;
        }
        // A request without the header has no body, which is the usual case for GET.
        qint64 contentLength = 0;
        if (request.hasHeader("Content-Length")) {
            bool ok = false;
            contentLength = request.header("Content-Length").toLongLong(&ok);
            if (!ok || contentLength < 0) {
                qWarning() << "HttpServer: invalid Content-Length" << request.header("Content-Length");
                rejectRequest(400);
                return;
            }
        }
        // The 4 is the blank-line separator. With the headers ending at offset 40 and a
        // Content-Length of 10, the request takes 54 bytes, and a buffer of 53 waits for more.
        const qint64 requestSize = headerEnd + 4 + contentLength;
        if (m_buffer.size() < requestSize) {
            return;
        }
        request.body = m_buffer.mid(headerEnd + 4, contentLength);
        // Removes just this request, so bytes of a following one become the start of the buffer
        // for the next pass of the loop.
        m_buffer.remove(0, requestSize);

        // A proxy-style absolute target still names the resource by its path and query.
        QByteArray pathAndQuery = request.target;
        if (pathAndQuery.startsWith("http://") || pathAndQuery.startsWith("https://")) {
            pathAndQuery = QUrl::fromEncoded(pathAndQuery).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        }
        request.url = QUrl::fromEncoded(m_server->baseUrl + pathAndQuery);
        const QByteArray original = request.header(HttpServer::originalUrlHeader());
        // An absent header gives an invalid URL, as does one that strict parsing refuses. Both
        // cases then fall back to the server's own URL, so route matching has a host to compare.
        request.originalUrl = original.isEmpty() ? QUrl() : QUrl::fromEncoded(original, QUrl::StrictMode);
        if (!request.originalUrl.isValid()) {
            request.originalUrl = request.url;
        }

        // The default depends on the version: HTTP/1.0 closes unless the client asks for
        // keep-alive, and HTTP/1.1 stays open unless it asks for close.
        const bool http10 = requestLine.at(2) == "HTTP/1.0";
        const QByteArray connectionHeader = request.header("Connection");
        const bool keepAlive =
            http10 ? headerHasToken(connectionHeader, "keep-alive") : !headerHasToken(connectionHeader, "close");
        const bool headRequest = request.method == "HEAD";

        // Chosen when the request arrives, even if the answer is delayed. Route changes made
        // during the delay do not affect it.
        const HttpResponse response = m_server->answer(request);
        if (response.delayMs > 0) {
            m_busy = true;
            // The connection is the timer's context object, so the callback is dropped if the
            // client disconnects and the object is deleted first. The response is captured by
            // value because the local one is gone by then. The final call picks up requests that
            // were buffered during the wait.
            QTimer::singleShot(response.delayMs, this, [this, response, keepAlive, headRequest]() {
                m_busy = false;
                send(response, keepAlive, headRequest);
                processRequests();
            });
            return;
        }
        send(response, keepAlive, headRequest);
    }
}

// Builds the whole answer in one buffer, queues it on the socket and closes unless the connection
// may stay open. keepAlive is the client's wish; the response can still overrule it.
void HttpServerConnection::send(const HttpResponse &response, bool keepAlive, bool headRequest)
{
    if (response.failure == HttpResponse::DropConnection) {
        close();
        return;
    }

    const bool truncate = response.failure == HttpResponse::TruncateBody;
    const bool keepOpen = keepAlive && !response.closeConnection && !truncate;
    const bool hasBody = statusAllowsBody(response.status);

    QByteArray out;
    out.reserve(256 + (headRequest ? 0 : response.body.size()));
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
        (response.reason.isEmpty() ? standardReason(response.status) : response.reason) + "\r\n";
    if (!response.contentType.isEmpty()) {
        out += "Content-Type: " + response.contentType + "\r\n";
    }
    bool explicitLength = false;
    for (const auto &h : response.headers) {
        explicitLength |= h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
        out += h.first + ": " + h.second + "\r\n";
    }
    // The full body size is announced even for HEAD and truncated answers. A HEAD client learns
    // the length without the body, and a truncated transfer is recognisable because fewer bytes
    // follow.
    if (hasBody && !explicitLength) {
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    // A truncated answer imitates a server that dies mid-transfer, so it does not announce the close.
    if (!truncate) {
        out += keepOpen ? QByteArrayLiteral("Connection: keep-alive\r\n") : QByteArrayLiteral("Connection: close\r\n");
    }
    out += "\r\n";
    if (hasBody && !headRequest) {
        if (truncate) {
            // For a body of 101 bytes, a negative size sends 50, a size of 20 sends 20, and a size
            // of 500 is capped at 101. The connection closes afterwards in all three cases.
            const qint64 sent = response.truncatedSize < 0
                ? response.body.size() / 2
                : std::min<qint64>(response.truncatedSize, response.body.size());
            out.append(response.body.constData(), sent);
        } else {
            out += response.body;
        }
    }
    m_socket->write(out);
    if (!keepOpen) {
        close();
    }
}

// Answers a request that cannot be parsed and ends the connection. The buffer is dropped because
// the start of a next request is unknown. Such requests never reach answer(), so they appear in
// neither the request log nor the signal. Callers must return right after it.
void HttpServerConnection::rejectRequest(int status)
{
    m_buffer.clear();
    send(HttpResponse(status).closingConnection(), false, false);
}

void HttpServerConnection::close()
{
    m_closing = true;
    // Writes what is still buffered, then closes; "disconnected" deletes this object.
    m_socket->disconnectFromHost();
}

// Walks the routes in insertion order and skips those that match but have nothing left. With
// answers {500, 200}, the first two requests get 500 and 200; a third gets 200 again under
// RepeatLast, while under ServeOnce the search moves on to later routes and may end at the
// prepared 404.
HttpResponse HttpServerPrivate::answer(RecordedRequest &request)
{
    HttpResponse response(404, {}, QByteArrayLiteral("text/plain"));
    // A copy, not a reference into the table: a slot connected to requestReceived may clear or
    // extend the routes, which would invalidate the entry before the responder runs.
    HttpServer::Responder responder;
    for (auto &entry : routes) {
        if (!entry.route.matches(request)) {
            continue;
        }
        if (entry.responder) {
            responder = entry.responder;
        } else if (entry.served < entry.responses.size()) {
            response = entry.responses.at(entry.served++);
        } else if (entry.repetition == HttpServer::RepeatLast && !entry.responses.isEmpty()) {
            response = entry.responses.constLast();
        } else {
            continue;
        }
        // Must be set before the request is stored, because the log keeps its own copy and
        // unmatchedRequests() reads the flag from there.
        request.matched = true;
        break;
    }

    if (!request.matched) {
        qWarning().noquote() << "HttpServer: no fixture for" << request.method << request.originalUrl.toString();
        response.body = "No fixture for " + request.method + ' ' + request.target + '\n';
    }
    requests.push_back(request);
    // Emitted before answering so a test may still change routes; the answer is already chosen.
    Q_EMIT q->requestReceived(request);
    // Runs after recording and signalling, so a responder that looks at the server's request log
    // already finds the current request in it.
    if (responder) {
        response = responder(request);
    }
    return response;
}

// ---------------------------------------------------------------------------------------------------------------------

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<HttpServerPrivate>())
{
    d->q = this;
    connect(&d->tcpServer, &QTcpServer::newConnection, this, [this]() {
        // One newConnection signal can stand for several waiting sockets, so the queue is emptied
        // until it returns null.
        while (QTcpSocket *socket = d->tcpServer.nextPendingConnection()) {
            ++d->connectionCount;
            new HttpServerConnection(d.get(), socket);
        }
    });
    // Port 0 lets the system choose a free port, so servers in parallel tests do not collide. On
    // failure the object still exists, with port 0 in its base URL; callers can check
    // isListening().
    if (!d->tcpServer.listen(QHostAddress::LocalHost, 0)) {
        qWarning() << "HttpServer: cannot listen on 127.0.0.1:" << d->tcpServer.errorString();
    }
    // Must follow listen(), because the port is not known before it.
    d->baseUrl = "http://127.0.0.1:" + QByteArray::number(d->tcpServer.serverPort());
}

HttpServer::~HttpServer()
{
    // The connections are children of this object and go before d; stop accepting first.
    d->tcpServer.close();
    qDeleteAll(findChildren<HttpServerConnection *>(QString(), Qt::FindDirectChildrenOnly));
}

bool HttpServer::isListening() const
{
    return d->tcpServer.isListening();
}

quint16 HttpServer::port() const
{
    return d->tcpServer.serverPort();
}

QUrl HttpServer::url() const
{
    return QUrl::fromEncoded(d->baseUrl);
}

// Joins the two strings without a separator, so the argument has to begin with "/" or "?";
// otherwise its text would run into the port number.
QUrl HttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(QString::fromLatin1(d->baseUrl) + pathAndQuery);
}

// Wraps the answer in a list of one. With RepeatLast it is given to each matching request, with
// ServeOnce to the first alone.
void HttpServer::addRoute(const HttpRoute &route, const HttpResponse &response, Repetition repetition)
{
    addRoute(route, QList<HttpResponse> {response}, repetition);
}

// Starts the route at its first answer. An empty list is accepted, but such a route never answers
// and requests pass on to later ones.
void HttpServer::addRoute(const HttpRoute &route, const QList<HttpResponse> &responses, Repetition repetition)
{
    HttpServerPrivate::RouteEntry entry {route, responses, {}, repetition, 0};
    d->routes.push_back(std::move(entry));
}

// The repetition value is a mere filler here, since an entry with a responder is not used up. An
// empty function makes the route pass requests on.
void HttpServer::addRoute(const HttpRoute &route, const Responder &responder)
{
    HttpServerPrivate::RouteEntry entry {route, {}, responder, RepeatLast, 0};
    d->routes.push_back(std::move(entry));
}

// Also discards how far each answer list had been used, so a route added again starts from its
// first answer. The request log stays.
void HttpServer::clearRoutes()
{
    d->routes.clear();
}

QList<RecordedRequest> HttpServer::requests() const
{
    return d->requests;
}

QList<RecordedRequest> HttpServer::unmatchedRequests() const
{
    QList<RecordedRequest> result;
    std::copy_if(d->requests.begin(), d->requests.end(), std::back_inserter(result),
                 [](const RecordedRequest &r) { return !r.matched; });
    return result;
}

// Leaves routes, their progress and the connection count as they are, so a test can check one
// phase at a time.
void HttpServer::clearRequests()
{
    d->requests.clear();
}

// Closed connections stay in the count. Several requests over one kept-open connection add one in
// total, which lets a test check connection reuse.
int HttpServer::connectionCount() const
{
    return d->connectionCount;
}

QByteArray HttpServer::originalUrlHeader()
{
    return QByteArrayLiteral("X-Velmora-Original-Url");
}

} // namespace Test
} // namespace Velmora
