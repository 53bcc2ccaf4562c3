/*
 * Turns location, departure and journey queries into HTTP GET requests to an EFA service and
 * passes the answers to a parser of the configured dialect. Each query method returns false for a
 * request it cannot express, otherwise builds the URL from requestUrl and commonQuery and leaves
 * the transfer to sendRequest, which calls back when it has finished. Departures and journeys end
 * in deliverPage, which stores the service's session in the reply; a later request carrying that
 * session sends the session items and a direction in place of the full search. Location results go
 * to the location cache as well as to the reply.
 */
#include "efabackend.h"
#include "cache.h"
#include "efacompactparser.h"
#include "efamodes.h"
#include "efarequestcontext.h"
#include "efaxmlparser.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "stopoverreply.h"
#include "stopoverrequest.h"
#include "urlqueryutil_p.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>

using namespace Velmora;

namespace {

constexpr std::chrono::seconds locationCacheLifetime(2592000); // 30 days
// The limit is inclusive, so addLineModeFilter tries the 20 numbers from 0 to 19. A higher number
// would get no inclMOT_ item, even if EfaModes mapped it.
constexpr int lastMotType = 19;

using UrlQueryUtil::addQueryItem;

/** The EFA number of an access or egress mode; 0 when the service has none for it. */
int individualTransportMotType(const IndividualTransport &it)
{
    // The qualifier counts as much as the mode: a bike gives 101 with Park, 102 with None and 0
    // with anything else. A car without a qualifier also gives 0, because only Rent, Dropoff and
    // Park have a number.
    switch (it.mode()) {
    case IndividualTransport::Walk:
        return it.qualifier() == IndividualTransport::None ? 100 : 0;
    case IndividualTransport::Bike:
        if (it.qualifier() == IndividualTransport::Park) {
            return 101;
        }
        return it.qualifier() == IndividualTransport::None ? 102 : 0;
    case IndividualTransport::Car:
        switch (it.qualifier()) {
        case IndividualTransport::Rent:
        case IndividualTransport::Dropoff:
            return 103;
        case IndividualTransport::Park:
            return 104;
        default:
            return 0;
        }
    }
    return 0;
}

/** Adds @p name with the number of the first mode of @p modes the service knows; nothing when it knows none. */
void addIndividualTransportItem(QUrlQuery &query, const QString &name, const std::vector<IndividualTransport> &modes)
{
    // The order of the list decides, since the item takes a single number. With a rented bike
    // first and a plain walk second, the bike gives 0 and is passed over, and the walk's 100 is
    // sent.
    for (const auto &mode : modes) {
        const int motType = individualTransportMotType(mode);
        if (motType > 0) {
            addQueryItem(query, name, QString::number(motType));
            return;
        }
    }
}

/** "inclMOT_<n>" = "on" for every EFA means of transport of the wanted line modes. */
void addLineModeFilter(QUrlQuery &query, const std::vector<Line::Mode> &lineModes)
{
    // EfaModes maps from number to line mode, so the numbers are searched for each wanted mode,
    // and more than one may match. An empty list adds no item, which leaves the request without a
    // line filter.
    for (const auto mode : lineModes) {
        for (int motType = 0; motType <= lastMotType; ++motType) {
            if (EfaModes::motTypeToLineMode(motType) != mode) {
                continue;
            }
            const QString name = QLatin1String("inclMOT_") + QString::number(motType);
            // A mode listed twice reaches the same numbers again; this check keeps each item in
            // the URL once.
            if (!query.hasQueryItem(name)) {
                addQueryItem(query, name, QStringLiteral("on"));
            }
        }
    }
}

/** Asks the service for a new session, to be continued by follow-up requests. */
void addNewSessionItems(QUrlQuery &query)
{
    addQueryItem(query, QStringLiteral("stateless"), QStringLiteral("1"));
    addQueryItem(query, QStringLiteral("sessionID"), QStringLiteral("0"));
    addQueryItem(query, QStringLiteral("requestID"), QStringLiteral("0"));
}

/** "stateless", "sessionID", "requestID" and "command" of a follow-up request in the service's session. */
void addSessionItems(QUrlQuery &query, const EfaRequestContext &context, PagingContext::Kind kind,
                     QLatin1String nextCommand, QLatin1String previousCommand)
{
    addQueryItem(query, QStringLiteral("stateless"), QStringLiteral("1"));
    addQueryItem(query, QStringLiteral("sessionID"), context.sessionID);
    addQueryItem(query, QStringLiteral("requestID"), context.requestID);
    addQueryItem(query, QStringLiteral("command"), kind == PagingContext::Next ? nextCommand : previousCommand);
}

/** Sends a GET request for @p url; once it finished, @p deliver gets a parser for the body, unless the
 *  transfer failed (reported as a network error). Runs with @p reply as context and parent, so nothing
 *  happens once the reply is gone.
 */
template<typename Request, typename ReplyType, typename Deliver>
void sendRequest(const EfaBackend *backend, const QUrl &url, const Request &request, ReplyType *reply,
                 QNetworkAccessManager *nam, Deliver deliver)
{
    // The lambda below keeps the backend as a bare pointer, so the backend has to outlive the
    // transfer.
    QNetworkRequest netRequest(url);
    backend->applySslConfiguration(netRequest);
    backend->logRequest(request, netRequest);
    auto netReply = nam->get(netRequest);
    netReply->setParent(reply);
    QObject::connect(netReply, &QNetworkReply::finished, reply, [backend, netReply, reply, deliver]() {
        // This only queues the deletion, so the network reply can still be read below, and the
        // early return is covered too.
        netReply->deleteLater();
        const QByteArray data = netReply->readAll();
        backend->logReply(reply, netReply, data);
        if (netReply->error() != QNetworkReply::NoError) {
            reply->reportBackendError(backend, Reply::NetworkError, netReply->errorString());
            return;
        }
        // Each answer gets a fresh parser, because a parser carries the error and session of the
        // response it has read. It is destroyed when the lambda ends, so deliver must not keep a
        // reference to it.
        const auto parser = backend->makeParser();
        deliver(*parser, data);
    });
}

/** True, after reporting it, when @p parser found an error (which includes an unreadable answer:
 *  neither results nor "nothing found", so nothing is cached for it).
 */
template<typename ReplyType>
bool reportParserError(const EfaBackend *backend, const EfaParser &parser, ReplyType *reply)
{
    if (parser.error() == Reply::NoError) {
        return false;
    }
    reply->reportBackendError(backend, parser.error(), parser.errorMessage());
    return true;
}

/** Delivers a departure board or journey list with the session it continues in; one session serves both
 *  directions, the follow-up request says which way to go.
 */
template<typename ReplyType, typename T>
void deliverPage(const EfaBackend *backend, const EfaParser &parser, ReplyType *reply, std::vector<T> &&results)
{
    // The check comes before anything is stored, so a failed parse leaves the reply without
    // results and without a session to continue from.
    if (reportParserError(backend, parser, reply)) {
        return;
    }
    const auto context = QVariant::fromValue(parser.requestContext());
    reply->setNextContextData(backend, context);
    reply->setPreviousContextData(backend, context);
    reply->appendResults(backend, std::move(results));
}

} // namespace

EfaBackend::EfaBackend() = default;
EfaBackend::~EfaBackend() = default;

int EfaBackend::capabilities() const
{
    int caps = NextJourneyPaging | PreviousJourneyPaging | NextDeparturePaging | PreviousDeparturePaging;
    if (m_endpoint.startsWith(QLatin1String("https"))) {
        caps |= SecureTransport;
    }
    return caps;
}

// A coordinate is enough because queryStopover and queryJourney can send it in place of an
// identifier. Only a location with neither has to be looked up first, whatever the query type.
bool EfaBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    Q_UNUSED(type)
    if (location.hasCoordinate()) {
        return false;
    }
    return location.identifier(effectiveLocationIdentifierType()).isEmpty();
}

// Identifiers are read from requests under this type and, through makeParser, stored from answers
// under it. The two have to agree, or a stop found by a location search would not be recognised in
// a later departure or journey query.
QString EfaBackend::effectiveLocationIdentifierType() const
{
    return m_locationIdentifierType.isEmpty() ? backendId() : m_locationIdentifierType;
}

std::unique_ptr<EfaParser> EfaBackend::makeParser() const
{
    std::unique_ptr<EfaParser> parser;
    if (m_compactOutput) {
        parser = std::make_unique<EfaCompactParser>();
    } else {
        parser = std::make_unique<EfaXmlParser>();
    }
    // This has to happen before parsing, as the parser files the stop identifiers it reads under
    // this type.
    parser->setLocationIdentifierType(effectiveLocationIdentifierType());
    return parser;
}

QString EfaBackend::xmlOutputFormat() const
{
    return m_compactOutput ? QStringLiteral("compact") : QStringLiteral("full");
}

void EfaBackend::setXmlOutputFormat(const QString &format)
{
    m_compactOutput = format == QLatin1String("compact");
}

QUrl EfaBackend::requestUrl(const QString &command, QLatin1String defaultCommand) const
{
    QUrl url(m_endpoint);
    // The command is joined without a separator, so the endpoint path must end in its own slash:
    // "/efa/" gives "/efa/XML_DM_REQUEST", but "/efa" gives "/efaXML_DM_REQUEST". Reading the path
    // decoded and setting it in DecodedMode belong together; with only one of them,
    // percent-encoded characters in the endpoint could change.
    url.setPath(url.path(QUrl::FullyDecoded) + (command.isEmpty() ? QString(defaultCommand) : command),
                QUrl::DecodedMode);
    return url;
}

QUrlQuery EfaBackend::commonQuery() const
{
    QUrlQuery query;
    addQueryItem(query, QStringLiteral("outputFormat"), QStringLiteral("XML"));
    addQueryItem(query, QStringLiteral("coordOutputFormat"), QStringLiteral("WGS84[DD.ddddd]"));
    addQueryItem(query, QStringLiteral("language"), preferredLanguage());
    if (!m_mId.isEmpty()) {
        addQueryItem(query, QStringLiteral("mId"), m_mId);
    }
    return query;
}

QString EfaBackend::coordinateValue(float latitude, float longitude)
{
    // Longitude goes first, unlike in the parameter list. With six significant digits, latitude
    // 52.51631 and longitude 13.37771 give "13.3777:52.5163:WGS84[DD.ddddd]".
    return QString::number(double(longitude), 'g', 6) + QLatin1Char(':') + QString::number(double(latitude), 'g', 6) +
        QLatin1String(":WGS84[DD.ddddd]");
}

void EfaBackend::addDateTime(QUrlQuery &query, const QDateTime &dateTime) const
{
    const auto tz = timeZone();
    // Date and time are both taken from the converted value so that they move together: 23:30 UTC
    // in a zone one hour ahead is sent as 0030 with the next day's date. Without a valid time zone
    // the request's own clock time is sent.
    const auto dt = tz.isValid() ? dateTime.toTimeZone(tz) : dateTime;
    addQueryItem(query, QStringLiteral("itdDate"), dt.date().toString(QStringLiteral("yyyyMMdd")));
    addQueryItem(query, QStringLiteral("itdTime"), dt.time().toString(QStringLiteral("hhmm")));
}

bool EfaBackend::queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const
{
    if (request.name().isEmpty() && !request.hasCoordinate()) {
        return false;
    }
    if (!(request.types() & Location::Stop)) {
        return false;
    }

    auto query = commonQuery();
    addQueryItem(query, QStringLiteral("locationServerActive"), QStringLiteral("1"));
    // When a request has both a coordinate and a name, the coordinate wins and the name is not
    // sent.
    if (request.hasCoordinate()) {
        addQueryItem(query, QStringLiteral("type_sf"), QStringLiteral("coord"));
        addQueryItem(query, QStringLiteral("name_sf"), coordinateValue(request.latitude(), request.longitude()));
    } else {
        addQueryItem(query, QStringLiteral("type_sf"), QStringLiteral("any"));
        addQueryItem(query, QStringLiteral("name_sf"), request.name());
    }
    addQueryItem(query, QStringLiteral("anyObjFilter_sf"), QStringLiteral("2"));
    addQueryItem(query, QStringLiteral("anyMaxSizeHitList"), QString::number(std::max(1, request.maximumResults())));

    auto url = requestUrl(m_stopfinderRequestCommand, QLatin1String("XML_STOPFINDER_REQUEST"));
    url.setQuery(query);
    sendRequest(this, url, request, reply, nam, [this, reply](EfaParser &parser, const QByteArray &data) {
        auto locations = parser.parseStopFinderResponse(data);
        if (reportParserError(this, parser, reply)) {
            return;
        }
        // Caching has to come first because the next statement moves the locations away. An empty
        // list that came without a parser error is passed to the cache as well.
        Cache::addLocationCacheEntry(backendId(), reply->request().cacheKey(), locations, {}, locationCacheLifetime);
        reply->appendResults(std::move(locations));
    });
    return true;
}

bool EfaBackend::queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const
{
    const auto stop = request.stop();
    const QString stopId = stop.identifier(effectiveLocationIdentifierType());
    // This applies to follow-up requests too: they need a usable stop in the request although the
    // session items then take its place in the query.
    if (stopId.isEmpty() && !stop.hasCoordinate()) {
        return false;
    }

    // The context is the one deliverPage stored with an earlier answer. An empty session means
    // there is nothing to continue, and the full search is built.
    const auto paging = request.pagingContext(this);
    const auto session = EfaRequestContext::fromVariant(paging.backendData);

    auto query = commonQuery();
    if (session.isEmpty()) {
        if (!stopId.isEmpty()) {
            addQueryItem(query, QStringLiteral("type_dm"), QStringLiteral("stop"));
            addQueryItem(query, QStringLiteral("name_dm"), stopId);
        } else {
            addQueryItem(query, QStringLiteral("type_dm"), QStringLiteral("coord"));
            addQueryItem(query, QStringLiteral("name_dm"), coordinateValue(stop.latitude(), stop.longitude()));
        }
        addDateTime(query, request.dateTime());
        addQueryItem(query, QStringLiteral("useRealtime"), QStringLiteral("1"));
        addQueryItem(query, QStringLiteral("limit"), QString::number(request.maximumResults()));
        addQueryItem(query, QStringLiteral("mode"), QStringLiteral("direct"));
        addQueryItem(query, QStringLiteral("ptOptionsActive"), QStringLiteral("1"));
        addQueryItem(query, QStringLiteral("merge_dep"), QStringLiteral("1"));
        addNewSessionItems(query);
    } else {
        addSessionItems(query, session, paging.kind, QLatin1String("dmNext"), QLatin1String("dmPrev"));
    }

    auto url = requestUrl(m_dmRequestCommand, QLatin1String("XML_DM_REQUEST"));
    url.setQuery(query);
    sendRequest(this, url, request, reply, nam, [this, reply](EfaParser &parser, const QByteArray &data) {
        // The parser is handed over by reference and parsing is complete before deliverPage
        // starts, so deliverPage sees the error and the session that parseDmResponse left in it.
        deliverPage(this, parser, reply, parser.parseDmResponse(data));
    });
    return true;
}

bool EfaBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const
{
    if (!(request.modes() & JourneySection::PublicTransport)) {
        return false;
    }
    const auto identifierType = effectiveLocationIdentifierType();
    const auto from = request.from();
    const auto to = request.to();
    const QString fromId = from.identifier(identifierType);
    const QString toId = to.identifier(identifierType);
    // Each end is judged by itself, so one may go out as an identifier and the other as a
    // coordinate. An end with neither stops the query before a request is made.
    if ((fromId.isEmpty() && !from.hasCoordinate()) || (toId.isEmpty() && !to.hasCoordinate())) {
        return false;
    }

    const auto paging = request.pagingContext(this);
    const auto session = EfaRequestContext::fromVariant(paging.backendData);

    auto query = commonQuery();
    if (session.isEmpty()) {
        // For the suffix "origin" and the identifier 5001 this adds type_origin=stop and
        // name_origin=5001. Without an identifier the type is coord and the name comes from
        // coordinateValue; both items test the same id, so they cannot disagree.
        const auto addEndpoint = [&query](const QString &suffix, const QString &id, const Location &location) {
            addQueryItem(query, QLatin1String("type_") + suffix,
                         id.isEmpty() ? QStringLiteral("coord") : QStringLiteral("stop"));
            addQueryItem(query, QLatin1String("name_") + suffix,
                         id.isEmpty() ? coordinateValue(location.latitude(), location.longitude()) : id);
        };
        addQueryItem(query, QStringLiteral("locationServerActive"), QStringLiteral("1"));
        addQueryItem(query, QStringLiteral("useRealtime"), QStringLiteral("1"));
        addEndpoint(QStringLiteral("origin"), fromId, from);
        addEndpoint(QStringLiteral("destination"), toId, to);
        addDateTime(query, request.dateTime());
        // The request has one time for both cases, and this item says which end of the journey it
        // belongs to.
        addQueryItem(query, QStringLiteral("itdTripDateTimeDepArr"),
                     request.dateTimeMode() == JourneyRequest::Departure ? QStringLiteral("dep")
                                                                         : QStringLiteral("arr"));
        addLineModeFilter(query, request.lineModes());
        addQueryItem(query, QStringLiteral("itOptionsActive"), QStringLiteral("1"));
        // Access modes belong to the departure end and egress modes to the arrival end. A list
        // without a usable mode leaves its item out.
        addIndividualTransportItem(query, QStringLiteral("trITDepMOT"), request.accessModes());
        addIndividualTransportItem(query, QStringLiteral("trITArrMOT"), request.egressModes());
        addQueryItem(query, QStringLiteral("calcNumberOfTrips"),
                     QString::number(std::max(1, request.maximumResults())));
        addQueryItem(query, QStringLiteral("calcCO2"), QStringLiteral("1"));
        addQueryItem(query, QStringLiteral("coordListOutputFormat"), QStringLiteral("STRING"));
        addNewSessionItems(query);
    } else {
        // Endpoints, time and filters are left out here, so changing them in a follow-up request
        // has no effect on the query.
        addSessionItems(query, session, paging.kind, QLatin1String("tripNext"), QLatin1String("tripPrev"));
    }

    auto url = requestUrl(m_tripRequestCommand, QLatin1String("XML_TRIP_REQUEST2"));
    url.setQuery(query);
    sendRequest(this, url, request, reply, nam, [this, reply](EfaParser &parser, const QByteArray &data) {
        deliverPage(this, parser, reply, parser.parseTripResponse(data));
    });
    return true;
}
