/*
 * Sends requests meant for other hosts to a local test server and hands the client a wrapper reply
 * that still shows the original URL. createRequest() builds a ContainedReply, whose start() has
 * the manager's sendToServer() check, record and rewrite the request; the outcome is an inner
 * reply from the server or a refusal. The wrapper relays the inner reply's signals, headers and
 * data. On a redirect it drops the inner reply and calls start() again, so the target goes through
 * the same check as the first URL.
 */
#include "redirectingnetworkaccessmanager.h"

#include "httpserver.h"

#include <QBuffer>
#include <QDebug>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>

namespace Velmora {
namespace Test {

class RedirectingNetworkAccessManagerPrivate
{
public:
    // Becomes null when the server is destroyed, after which isAllowed() refuses whatever it is
    // asked.
    QPointer<HttpServer> server;
    QStringList hosts;
    QList<QUrl> prefixes;
    QList<QUrl> originalUrls;
    QList<QUrl> refusedUrls;
    bool redirectEverything = false;
    // Owns the replies of the rewritten requests. Not a child of the manager: ~QNetworkAccessManager deletes
    // every reply it finds among its descendants, which would delete an inner reply twice if it were a child
    // of the contained reply handed to the client.
    QObject innerReplies;
};

namespace {

bool isHttpScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int defaultPort(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// Statuses such as 300 and 304 are left out and reach the client as ordinary answers, even with a
// Location header.
bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

} // namespace

/** The reply handed to the client: it wraps the server's reply for the rewritten request, presents the
 *  original URL, follows redirects itself (so their targets are checked again), and fails refused requests. */
class ContainedReply : public QNetworkReply
{
public:
    ContainedReply(RedirectingNetworkAccessManager *manager, QNetworkAccessManager::Operation op,
                   const QNetworkRequest &request, const QByteArray &body);
    // The inner reply belongs to another parent, so it has to be deleted here; the QPointer is
    // null if it is already gone.
    ~ContainedReply() override { delete m_inner; }

    /** Sends the current request, or fails the reply when it is refused. */
    void start();

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void attach(QNetworkReply *inner);
    void detachInner();
    void innerMetaDataChanged();
    void innerFinished();
    void copyMetaData();
    void handleRedirect();
    void followRedirect();
    void finishWithError(NetworkError code, const QString &message);

    QPointer<RedirectingNetworkAccessManager> m_manager;
    QNetworkRequest m_request;
    QByteArray m_body;
    QNetworkAccessManager::Operation m_operation;
    QNetworkRequest::RedirectPolicy m_policy;
    QPointer<QNetworkReply> m_inner;
    // Meaningful only while m_innerIsRedirect is set: the Location resolved against the URL of the
    // current hop.
    QUrl m_redirectTarget;
    int m_redirectStatus = 0;
    int m_redirectsLeft = 0;
    // Set once the current inner reply has been sorted into redirect or final answer; attach()
    // resets it for the next hop.
    bool m_metaDataSeen = false;
    // While set, the headers, body and errors of the inner reply are kept from the client.
    bool m_innerIsRedirect = false;
};

ContainedReply::ContainedReply(RedirectingNetworkAccessManager *manager, QNetworkAccessManager::Operation op,
                               const QNetworkRequest &request, const QByteArray &body)
    : QNetworkReply(manager)
    , m_manager(manager)
    , m_request(request)
    , m_body(body)
    , m_operation(op)
{
    // What QNetworkAccessManager::createRequest does for its own replies; the manager reads these
    // attributes from reply->request() when the reply finishes.
    if (m_request.attribute(QNetworkRequest::AutoDeleteReplyOnFinishAttribute).isNull() &&
        manager->autoDeleteReplies()) {
        m_request.setAttribute(QNetworkRequest::AutoDeleteReplyOnFinishAttribute, true);
    }
    const QVariant policy = m_request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    m_policy =
        policy.isNull() ? manager->redirectPolicy() : static_cast<QNetworkRequest::RedirectPolicy>(policy.toInt());
    m_redirectsLeft = m_request.maximumRedirectsAllowed();

    setRequest(m_request);
    setUrl(m_request.url());
    setOperation(op);
    // QIODevice::read() fails on a device that is not open and would not get as far as readData().
    QIODevice::open(QIODevice::ReadOnly);
    connect(this, &QNetworkReply::redirectAllowed, this, &ContainedReply::followRedirect);
}

// Serves the first request as well as each redirect target, working from m_operation, m_request
// and m_body as they stand.
void ContainedReply::start()
{
    QNetworkReply *inner = m_manager ? m_manager->sendToServer(m_operation, m_request, m_body, this) : nullptr;
    if (inner) {
        attach(inner);
        return;
    }
    const bool http = isHttpScheme(m_request.url().scheme());
    const NetworkError code = http ? ConnectionRefusedError : ProtocolUnknownError;
    const QString message = (http ? QLatin1String("Connection refused: ") : QLatin1String("Protocol unknown: ")) +
        m_request.url().toDisplayString() + QLatin1String(" is not sent to the test server");
    // Callers connect after get()/post() returned, so the failure must come through the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, code, message]() {
            // abort() may have finished the reply while this call was queued; finished() must not
            // be emitted a second time.
            if (!isFinished()) {
                finishWithError(code, message);
            }
        },
        Qt::QueuedConnection);
}

void ContainedReply::attach(QNetworkReply *inner)
{
    m_inner = inner;
    m_metaDataSeen = false;
    m_innerIsRedirect = false;
    // Carries a limit set by the client over to the inner reply of the next hop.
    inner->setReadBufferSize(readBufferSize());
    connect(inner, &QNetworkReply::metaDataChanged, this, &ContainedReply::innerMetaDataChanged);
    connect(inner, &QNetworkReply::finished, this, &ContainedReply::innerFinished);
    connect(inner, &QIODevice::readyRead, this, [this]() {
        if (!m_innerIsRedirect) {
            Q_EMIT readyRead();
        }
    });
    connect(inner, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!m_innerIsRedirect) {
            Q_EMIT downloadProgress(received, total);
        }
    });
    connect(inner, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    connect(inner, &QNetworkReply::errorOccurred, this, [this](NetworkError code) {
        if (!m_innerIsRedirect) {
            // The error is stored before the signal goes out, so a slot can already read error()
            // and errorString().
            setError(code, m_inner->errorString());
            Q_EMIT errorOccurred(code);
        }
    });
}

void ContainedReply::detachInner()
{
    if (m_inner) {
        // Disconnecting keeps late signals of the old hop away from the wrapper. The deletion is
        // deferred because this can run inside the inner reply's own finished() signal.
        disconnect(m_inner, nullptr, this, nullptr);
        m_inner->deleteLater();
        m_inner = nullptr;
    }
}

void ContainedReply::innerMetaDataChanged()
{
    if (m_metaDataSeen) {
        if (!m_innerIsRedirect) {
            copyMetaData();
            Q_EMIT metaDataChanged();
        }
        return;
    }
    m_metaDataSeen = true;
    const int status = m_inner->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = m_inner->rawHeader("Location");
    m_innerIsRedirect =
        m_policy != QNetworkRequest::ManualRedirectPolicy && isFollowedRedirect(status) && !location.isEmpty();
    if (m_innerIsRedirect) {
        m_redirectStatus = status;
        // Relative locations belong to the URL the client asked for, not to the server's.
        m_redirectTarget = url().resolved(QUrl::fromEncoded(location));
        return;
    }
    copyMetaData();
    Q_EMIT metaDataChanged();
}

void ContainedReply::copyMetaData()
{
    const auto pairs = m_inner->rawHeaderPairs();
    for (const auto &pair : pairs) {
        setRawHeader(pair.first, pair.second);
    }
    // User is where application-defined attributes begin, so the loop covers the ones Qt defines,
    // among them the status code, the reason phrase and the redirect target.
    for (int a = 0; a < QNetworkRequest::User; ++a) {
        const auto attribute = static_cast<QNetworkRequest::Attribute>(a);
        const QVariant value = m_inner->attribute(attribute);
        if (value.isValid()) {
            setAttribute(attribute, value);
        }
    }
}

void ContainedReply::innerFinished()
{
    // A request can fail before a header arrives. It is sorted here instead: with no status code,
    // toInt() gives 0, which is not a redirect, so the failure reaches the client.
    if (!m_metaDataSeen) {
        innerMetaDataChanged();
    }
    if (m_innerIsRedirect) {
        handleRedirect();
        return;
    }
    // Copied once more to pick up headers and attributes set since the last metaDataChanged().
    copyMetaData();
    setFinished(true);
    Q_EMIT finished();
}

void ContainedReply::handleRedirect()
{
    // With a limit of 3 the first request and three redirects are sent, counting down 3, 2, 1, 0;
    // the fourth redirect ends here.
    if (m_redirectsLeft <= 0) {
        finishWithError(TooManyRedirectsError, QStringLiteral("Too many redirects"));
        return;
    }
    if (!m_redirectTarget.isValid() || !isHttpScheme(m_redirectTarget.scheme())) {
        finishWithError(ProtocolUnknownError, QStringLiteral("Unsupported redirect protocol"));
        return;
    }
    const QUrl current = url();
    // Only the step from https down to http is stopped; http to https passes.
    if (m_policy == QNetworkRequest::NoLessSafeRedirectPolicy && current.scheme() == QLatin1String("https") &&
        m_redirectTarget.scheme() == QLatin1String("http")) {
        finishWithError(InsecureRedirectError, QStringLiteral("Insecure redirect"));
        return;
    }
    if (m_policy == QNetworkRequest::SameOriginRedirectPolicy &&
        (current.scheme() != m_redirectTarget.scheme() || current.host() != m_redirectTarget.host() ||
         defaultPort(current) != defaultPort(m_redirectTarget))) {
        finishWithError(InsecureRedirectError, QStringLiteral("Insecure redirect"));
        return;
    }

    // A slot connected to redirected() may delete this reply, so no member may be touched
    // afterwards before the pointer has been checked.
    const QPointer<ContainedReply> self(this);
    Q_EMIT redirected(m_redirectTarget);
    // A user-verified redirect waits for redirectAllowed(); a slot may also have aborted us meanwhile.
    if (self && !isFinished() && m_policy != QNetworkRequest::UserVerifiedRedirectPolicy) {
        followRedirect();
    }
}

void ContainedReply::followRedirect()
{
    // redirectAllowed() comes from the client and may arrive after an abort or with no redirect
    // pending.
    if (isFinished() || !m_innerIsRedirect) {
        return;
    }
    detachInner();
    --m_redirectsLeft;

    // The method changes as Qt's own redirect handling changes it.
    const bool toGet = (m_redirectStatus == 303 && m_operation != QNetworkAccessManager::HeadOperation) ||
        ((m_redirectStatus == 301 || m_redirectStatus == 302) && m_operation == QNetworkAccessManager::PostOperation);
    if (toGet) {
        m_operation = QNetworkAccessManager::GetOperation;
        m_body.clear();
        // An invalid QVariant removes the header. The GET has no body for these to describe, and
        // the custom verb belongs to the request before it.
        m_request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
        m_request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
        m_request.setAttribute(QNetworkRequest::CustomVerbAttribute, QVariant());
    }
    // url() follows the redirect, while request() keeps the URL first asked for, as setRequest()
    // is called in the constructor only.
    m_request.setUrl(m_redirectTarget);
    m_request.setMaximumRedirectsAllowed(m_redirectsLeft);
    setUrl(m_redirectTarget);
    setOperation(m_operation);
    start();
}

// Ends the reply from the wrapper's side. The error is set before both signals, so that slots on
// either can read it.
void ContainedReply::finishWithError(NetworkError code, const QString &message)
{
    setError(code, message);
    Q_EMIT errorOccurred(code);
    setFinished(true);
    Q_EMIT finished();
}

void ContainedReply::abort()
{
    if (isFinished()) {
        return;
    }
    // Names the base class on purpose: the override below would call abort() again, since the
    // reply is not finished yet.
    QNetworkReply::close();
    if (m_inner) {
        // Without this, the inner reply's own cancellation would be relayed in addition to the
        // error and finished() emitted below.
        disconnect(m_inner, nullptr, this, nullptr);
        m_inner->abort();
    }
    finishWithError(OperationCanceledError, QStringLiteral("Operation canceled"));
}

void ContainedReply::close()
{
    // Like Qt's HTTP replies: closing a running reply cancels it.
    if (!isFinished()) {
        abort();
        return;
    }
    QNetworkReply::close();
    if (m_inner) {
        m_inner->close();
    }
}

// The data stays in the inner reply until it is read; the base class adds what QIODevice has
// buffered. The body of a redirect counts as nothing.
qint64 ContainedReply::bytesAvailable() const
{
    const qint64 inner = m_inner && !m_innerIsRedirect ? m_inner->bytesAvailable() : 0;
    return QNetworkReply::bytesAvailable() + inner;
}

void ContainedReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    if (m_inner) {
        m_inner->setReadBufferSize(size);
    }
}

qint64 ContainedReply::readData(char *data, qint64 maxSize)
{
    if (!m_inner || m_innerIsRedirect) {
        // -1 marks the end of the data, 0 says that more may follow, as while a redirect is being
        // followed.
        return isFinished() ? -1 : 0;
    }
    return m_inner->read(data, maxSize);
}

// ---------------------------------------------------------------------------------------------------------------------

RedirectingNetworkAccessManager::RedirectingNetworkAccessManager(HttpServer *server, QObject *parent)
    : QNetworkAccessManager(parent)
    , d(std::make_unique<RedirectingNetworkAccessManagerPrivate>())
{
    d->server = server;
    // An http_proxy from the environment must not see the rewritten requests, and HSTS must not turn them
    // back into https.
    setProxy(QNetworkProxy::NoProxy);
    setStrictTransportSecurityEnabled(false);
}

RedirectingNetworkAccessManager::~RedirectingNetworkAccessManager() = default;

HttpServer *RedirectingNetworkAccessManager::server() const
{
    return d->server;
}

void RedirectingNetworkAccessManager::allowHost(const QString &host)
{
    d->hosts.push_back(host.toLower());
}

void RedirectingNetworkAccessManager::allowUrlPrefix(const QUrl &prefix)
{
    d->prefixes.push_back(prefix);
}

void RedirectingNetworkAccessManager::setRedirectEverything(bool redirectEverything)
{
    d->redirectEverything = redirectEverything;
}

bool RedirectingNetworkAccessManager::redirectsEverything() const
{
    return d->redirectEverything;
}

bool RedirectingNetworkAccessManager::isAllowed(const QUrl &url) const
{
    if (!d->server || !url.isValid() || !isHttpScheme(url.scheme()) || url.host().isEmpty()) {
        return false;
    }
    // The server's own address needs no rule. port(80) supplies the default for a URL that names
    // no port.
    if (url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") &&
        url.port(80) == d->server->port()) {
        return true;
    }
    if (d->redirectEverything || d->hosts.contains(url.host().toLower())) {
        return true;
    }
    return std::any_of(d->prefixes.begin(), d->prefixes.end(), [&url](const QUrl &prefix) {
        return prefix.scheme() == url.scheme() && prefix.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
            defaultPort(prefix) == defaultPort(url) &&
            url.path(QUrl::FullyEncoded).startsWith(prefix.path(QUrl::FullyEncoded));
    });
}

QList<QUrl> RedirectingNetworkAccessManager::originalUrls() const
{
    return d->originalUrls;
}

QList<QUrl> RedirectingNetworkAccessManager::refusedUrls() const
{
    return d->refusedUrls;
}

void RedirectingNetworkAccessManager::clearHistory()
{
    d->originalUrls.clear();
    d->refusedUrls.clear();
}

QNetworkReply *RedirectingNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                              QIODevice *outgoingData)
{
    // Kept as bytes rather than as a device, so that a redirect that keeps the method, such as a
    // 307, can send the body again.
    const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    auto reply = new ContainedReply(this, op, request, body);
    // A refusal still yields a reply; its error comes later through the event loop.
    reply->start();
    return reply;
}

// Recording happens before sending, so each hop of a redirect chain appears in one of the two
// histories.
QNetworkReply *RedirectingNetworkAccessManager::sendToServer(Operation op, const QNetworkRequest &request,
                                                             const QByteArray &body, QObject *bodyOwner)
{
    const QUrl original = request.url();
    if (!isAllowed(original)) {
        qWarning() << "RedirectingNetworkAccessManager: refused request to" << original;
        d->refusedUrls.push_back(original);
        Q_EMIT requestRefused(original);
        return nullptr;
    }
    d->originalUrls.push_back(original);

    QUrl target = original;
    target.setScheme(QStringLiteral("http"));
    target.setHost(QStringLiteral("127.0.0.1"));
    target.setPort(d->server->port());
    target.setFragment(QString());

    QNetworkRequest serverRequest(request);
    serverRequest.setUrl(target);
    serverRequest.setRawHeader(HttpServer::originalUrlHeader(), original.toEncoded(QUrl::RemoveFragment));
    // With HTTP/2 allowed, Qt may ask for an h2c upgrade on a plain http connection.
    serverRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    serverRequest.setAttribute(QNetworkRequest::Http2DirectAttribute, false);
    // Qt would follow redirects on its own, past this function; the contained reply follows them instead.
    serverRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QBuffer *upload = nullptr;
    if (!body.isEmpty() || op == PostOperation || op == PutOperation) {
        // Owned by the wrapper, whose destructor deletes the inner reply before QObject deletes
        // the children, so the buffer outlives the reply that reads from it.
        upload = new QBuffer(bodyOwner);
        upload->setData(body);
        upload->open(QIODevice::ReadOnly);
    }
    // Names the base class because the override would wrap the request in another ContainedReply,
    // and so on without end.
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, serverRequest, upload);
    reply->setParent(&d->innerReplies);
    return reply;
}

} // namespace Test
} // namespace Velmora
