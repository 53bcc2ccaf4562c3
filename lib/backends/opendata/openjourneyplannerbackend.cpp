/*
 * Turns journey, departure board and location requests into XML bodies and posts them to one
 * configured endpoint. Each query builds its body with a request writer and passes it to post,
 * together with the parser method for the answer and a function that hands over the results. When
 * the network reply finishes, post reads the body with a new parser and reports either an error or
 * the results into the reply object. The settings are plain members, read when a request is sent
 * or its answer arrives, so set them before the first query.
 */
#include "openjourneyplannerbackend.h"

#include "cache.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "location.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "logging.h"
#include "openjourneyplannerparser.h"
#include "openjourneyplannerrequestwriter_p.h"
#include "stationcodecheck.h"
#include "stopoverreply.h"
#include "stopoverrequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>

using namespace Velmora;

// The endpoint has no default and stays an empty URL until setEndpoint is called.
OpenJourneyPlannerBackend::OpenJourneyPlannerBackend()
    : m_requestorRef(OpenJourneyPlannerRequestWriter::defaultRequestorRef())
    , m_contentType(QByteArrayLiteral("application/xml"))
{ }

OpenJourneyPlannerBackend::~OpenJourneyPlannerBackend() = default;

// Derived from the current endpoint on every call, so replacing an http URL with an https one adds
// SecureTransport without further steps.
int OpenJourneyPlannerBackend::capabilities() const
{
    int caps = ArrivalBoards;
    if (m_endpoint.scheme() == QLatin1String("https")) {
        caps |= SecureTransport;
    }
    return caps;
}

// A coordinate is enough by itself, and so is a UIC station code; a location with neither, for
// instance a bare name, gives true.
bool OpenJourneyPlannerBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    Q_UNUSED(type)
    if (location.hasCoordinate()) {
        return false;
    }
    return !location.hasIdentifier(StationCodeCheck::uicIdentifierType());
}

// Each answer needs a parser of its own, because a parser keeps the context places, situations and
// error state of what it has read. The identifier types must be set before parsing, as the first
// of them also gives the key under which context places are found.
OpenJourneyPlannerParser OpenJourneyPlannerBackend::makeParser() const
{
    OpenJourneyPlannerParser parser;
    parser.setLocationIdentifierType(backendId());
    parser.setUicLocationIdentifierType(m_uicLocationIdentifierType);
    return parser;
}

// The handler captures the backend by pointer, so the backend has to outlive the reply. The reply
// is both the context object of the connection and the parent of the network reply, so deleting it
// drops the request and the handler no longer runs. An answer ends in one outcome: a network
// error, an unreadable answer, the service's own error, or a call of deliver.
template<typename Request, typename ReplyType, typename Result, typename Deliver>
void OpenJourneyPlannerBackend::post(const Request &request, ReplyType *reply, QNetworkAccessManager *nam,
                                     const QByteArray &body,
                                     std::vector<Result> (OpenJourneyPlannerParser::*parse)(const QByteArray &),
                                     Deliver deliver) const
{
    QNetworkRequest netRequest(m_endpoint);
    netRequest.setHeader(QNetworkRequest::ContentTypeHeader, m_contentType);
    if (!m_authorization.isEmpty()) {
        netRequest.setRawHeader(QByteArrayLiteral("Authorization"), m_authorization.toUtf8());
    }
    logRequest(request, netRequest, body);

    auto netReply = nam->post(netRequest, body);
    netReply->setParent(reply);
    QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply, parse, deliver]() {
        netReply->deleteLater();
        // readAll consumes the body, so this one copy has to serve both the log and the parser.
        const auto data = netReply->readAll();
        logReply(reply, netReply, data);
        if (netReply->error() != QNetworkReply::NoError) {
            reply->reportBackendError(this, Reply::NetworkError, netReply->errorString());
            return;
        }
        auto parser = makeParser();
        auto results = (parser.*parse)(data);
        // Only the service's own error condition means "nothing there", which the reply remembers; an
        // answer that could not be read must not hide the next good one.
        if (parser.isUnreadable()) {
            reply->reportBackendError(this, Reply::UnknownError, parser.errorMessage());
            return;
        }
        // An unreadable answer sets an error message too, so this test has to stay behind the one
        // for isUnreadable. Results read beside an error condition are dropped.
        if (parser.hasError()) {
            reply->reportBackendError(this, Reply::NoResults, parser.errorMessage());
            return;
        }
        deliver(std::move(results));
    });
}

// Returns false without touching the reply when either end cannot be referenced. True means only
// that the request was posted; results or an error follow asynchronously.
bool OpenJourneyPlannerBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply,
                                             QNetworkAccessManager *nam) const
{
    if (!OpenJourneyPlannerRequestWriter::canReferenceLocation(request.from()) ||
        !OpenJourneyPlannerRequestWriter::canReferenceLocation(request.to())) {
        // The service rejects a reference that names nothing.
        qCDebug(libraryLogCategory) << backendId() << "cannot reference the origin or destination of the journey";
        return false;
    }
    const OpenJourneyPlannerRequestWriter writer(m_requestorRef, m_useTrias);
    post(request, reply, nam, writer.writeTripRequest(request), &OpenJourneyPlannerParser::parseTripResponse,
         [this, reply](std::vector<Journey> &&journeys) { reply->appendResults(this, std::move(journeys)); });
    return true;
}

bool OpenJourneyPlannerBackend::queryStopover(const StopoverRequest &request, StopoverReply *reply,
                                              QNetworkAccessManager *nam) const
{
    if (!OpenJourneyPlannerRequestWriter::canReferenceLocation(request.stop())) {
        qCDebug(libraryLogCategory) << backendId() << "cannot reference the stop of the departure board";
        return false;
    }
    const OpenJourneyPlannerRequestWriter writer(m_requestorRef, m_useTrias);
    post(request, reply, nam, writer.writeStopEventRequest(request), &OpenJourneyPlannerParser::parseStopEventResponse,
         [this, reply](std::vector<Stopover> &&stopovers) { reply->appendResults(this, std::move(stopovers)); });
    return true;
}

bool OpenJourneyPlannerBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                              QNetworkAccessManager *nam) const
{
    // types is a set of flags: a request for stops and other places still goes out, one without
    // the Stop flag is declined.
    if (!(request.types() & Location::Stop)) {
        return false;
    }
    const OpenJourneyPlannerRequestWriter writer(m_requestorRef, m_useTrias);
    // The cache key is copied into the handler, since the request may be gone when the answer
    // arrives. The handler runs only after an answer without error, so a failure is not cached as
    // an empty result.
    post(request, reply, nam, writer.writeLocationInformationRequest(request),
         &OpenJourneyPlannerParser::parseLocationInformationResponse,
         [this, reply, cacheKey = request.cacheKey()](std::vector<Location> &&locations) {
             // Also an empty list: the service answered and found nothing.
             Cache::addLocationCacheEntry(backendId(), cacheKey, locations, {}, std::chrono::hours(24 * 30));
             // This moves the list away and therefore has to come after the cache entry is made
             // from it.
             reply->appendResults(std::move(locations));
         });
    return true;
}

QStringList OpenJourneyPlannerBackend::credentials() const
{
    if (m_authorization.isEmpty()) {
        return {};
    }
    return {m_authorization};
}

QUrl OpenJourneyPlannerBackend::endpoint() const
{
    return m_endpoint;
}

void OpenJourneyPlannerBackend::setEndpoint(const QUrl &endpoint)
{
    m_endpoint = endpoint;
}

QString OpenJourneyPlannerBackend::authorization() const
{
    return m_authorization;
}

void OpenJourneyPlannerBackend::setAuthorization(const QString &authorization)
{
    m_authorization = authorization;
}

QString OpenJourneyPlannerBackend::requestorRef() const
{
    return m_requestorRef;
}

void OpenJourneyPlannerBackend::setRequestorRef(const QString &requestorRef)
{
    m_requestorRef = requestorRef;
}

bool OpenJourneyPlannerBackend::useTrias() const
{
    return m_useTrias;
}

// Affects the request bodies only; the parser has no such switch, as it knows the element names of
// both dialects.
void OpenJourneyPlannerBackend::setUseTrias(bool useTrias)
{
    m_useTrias = useTrias;
}

QByteArray OpenJourneyPlannerBackend::contentType() const
{
    return m_contentType;
}

void OpenJourneyPlannerBackend::setContentType(const QByteArray &contentType)
{
    m_contentType = contentType;
}

QString OpenJourneyPlannerBackend::uicLocationIdentifierType() const
{
    return m_uicLocationIdentifierType;
}

// Read when an answer arrives, so a change also applies to requests already under way.
void OpenJourneyPlannerBackend::setUicLocationIdentifierType(const QString &identifierType)
{
    m_uicLocationIdentifierType = identifierType;
}
