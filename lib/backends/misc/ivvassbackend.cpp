/*
 * Builds the query for a location, departure or journey request and sends it to the configured
 * endpoint. The three query methods differ in their query items and in the IvvAssParser method
 * they choose; sendRequest does the shared part, which is to set up the connection, parse the
 * answer and report an error or deliver the results. Item keys mean different things depending on
 * "eID": "t" is the time for departures but the destination for journeys. Locations for departures
 * and journeys need an IFOPT identifier or a coordinate, which needsLocationQuery checks.
 */
#include "ivvassbackend.h"
#include "backendrequest_p.h"
#include "cache.h"
#include "ifoptutil.h"
#include "ivvassparser_p.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "location.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "stopoverreply.h"
#include "stopoverrequest.h"
#include "urlqueryutil_p.h"

#include <QNetworkRequest>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::chrono::seconds locationCacheLifetime {2592000}; // 30 days

QString coordinate(float degrees)
{
    // Six significant digits, not six decimals: 50.941278 becomes "50.9413" and 6.958281 becomes
    // "6.95828".
    return QString::number(degrees, 'g', 6);
}

QString coordinatePair(const Location &location)
{
    return coordinate(location.latitude()) + ','_L1 + coordinate(location.longitude());
}

/** The date-time parameter: the network's wall-clock time, in ISO 8601 without offset. */
QString dateTimeParameter(const IvvAssBackend *backend, QDateTime dt)
{
    // The string carries no offset, so the conversion must come first. For a network two hours
    // ahead of UTC, 08:00 UTC is sent as "10:00:00". Without a configured time zone the value's
    // own wall-clock time is used.
    if (backend->timeZone().isValid()) {
        dt = dt.toTimeZone(backend->timeZone());
    }
    return dt.date().toString(Qt::ISODate) + 'T'_L1 + dt.time().toString(u"hh:mm:ss"_s);
}

void addProductFilter(QUrlQuery &query, const std::vector<Line::Mode> &lineModes)
{
    const auto products = IvvAssBackend::productFilter(lineModes);
    // The item is left out for an empty string, so a request without line modes is sent without a
    // product restriction.
    if (!products.isEmpty()) {
        UrlQueryUtil::addQueryItem(query, u"p"_s, products);
    }
}

/** Sends a GET request for @p query; an answer with an error text is reported as Reply::UnknownError,
 *  otherwise @p deliver gets what @p parse read.
 */
template<typename Request, typename ReplyType, typename Parse, typename Deliver>
void sendRequest(const IvvAssBackend *backend, const QUrlQuery &query, const Request &request, ReplyType *reply,
                 QNetworkAccessManager *nam, Parse parse, Deliver deliver)
{
    QUrl url = backend->endpoint();
    url.setQuery(query);
    QNetworkRequest netRequest(url);
    backend->applySslConfiguration(netRequest);
    // The callback can run after this function has returned, so it holds copies of parse and
    // deliver. The backend and the reply are held as plain pointers and must still exist when the
    // answer arrives.
    BackendRequest::get(backend, netRequest, request, reply, nam,
                        [backend, reply, parse, deliver](const QByteArray &data) {
                            IvvAssParser parser(backend->timeZone(), backend->backendId());
                            // Must run before errorMessage() is read, since parsing is what sets
                            // the message. After an error the results are empty and are not
                            // delivered.
                            auto results = parse(parser, data);
                            if (!parser.errorMessage().isEmpty()) {
                                reply->reportBackendError(backend, Reply::UnknownError, parser.errorMessage());
                                return;
                            }
                            deliver(std::move(results));
                        });
}

} // namespace

IvvAssBackend::IvvAssBackend() = default;
IvvAssBackend::~IvvAssBackend() = default;

QUrl IvvAssBackend::endpoint() const
{
    // Public because the free functions above, which cannot reach m_endpoint, need it to build the
    // URL.
    return m_endpoint;
}

int IvvAssBackend::capabilities() const
{
    // Depends on the configuration: the capability is claimed only for an https endpoint.
    return m_endpoint.scheme() == "https"_L1 ? SecureTransport : 0;
}

// The query methods refer to a place by coordinate or by IFOPT, so a location with neither, such
// as one with just a name, has to be looked up first. This is the same for every query type.
bool IvvAssBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    Q_UNUSED(type)
    return !location.hasCoordinate() && location.identifier(IfoptUtil::identifierType()).isEmpty();
}

QString IvvAssBackend::productFilter(const std::vector<Line::Mode> &lineModes)
{
    QStringList products;
    // Several products can share a mode: Line::Bus alone gives
    // "Bus,CommunityBus,RailReplacementServices". The order is that of the table, not that of
    // lineModes.
    for (const auto &product : ivvAssProducts) {
        if (std::find(lineModes.begin(), lineModes.end(), product.mode) != lineModes.end()) {
            products.push_back(product.name);
        }
    }
    return products.join(','_L1);
}

bool IvvAssBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                  QNetworkAccessManager *nam) const
{
    // A search by name is made only when stops are wanted, while a coordinate is enough whatever
    // types are asked for.
    if (!(request.types() & Location::Stop) && !request.hasCoordinate()) {
        return false;
    }
    QUrlQuery query;
    // The coordinate wins when the request has both a coordinate and a name; the name is then not
    // sent.
    if (request.hasCoordinate()) {
        UrlQueryUtil::addQueryItem(query, u"eID"_s, u"tx_ekap_here"_s);
        UrlQueryUtil::addQueryItem(query, u"lat"_s, coordinate(request.latitude()));
        UrlQueryUtil::addQueryItem(query, u"lon"_s, coordinate(request.longitude()));
    } else {
        UrlQueryUtil::addQueryItem(query, u"eID"_s, u"tx_vrsinfo_ass2_objects"_s);
        UrlQueryUtil::addQueryItem(query, u"t"_s, u"s"_s);
        UrlQueryUtil::addQueryItem(query, u"q"_s, request.name());
    }
    UrlQueryUtil::addQueryItem(query, u"sc"_s, QString::number(request.maximumResults()));
    UrlQueryUtil::addQueryItem(query, u"ac"_s, u"0"_s);
    UrlQueryUtil::addQueryItem(query, u"pc"_s, u"0"_s);
    sendRequest(
        this, query, request, reply, nam,
        [](IvvAssParser &parser, const QByteArray &data) { return parser.parseLocations(data); },
        [this, reply](std::vector<Location> &&locations) {
            Cache::addLocationCacheEntry(backendId(), reply->request().cacheKey(), locations, {},
                                         locationCacheLifetime);
            reply->appendResults(std::move(locations));
        });
    return true;
}

bool IvvAssBackend::queryStopover(const StopoverRequest &request, StopoverReply *reply,
                                  QNetworkAccessManager *nam) const
{
    const auto stop = request.stop();
    QUrlQuery query;
    UrlQueryUtil::addQueryItem(query, u"eID"_s, u"tx_vrsinfo_ass2_timetable"_s);
    const auto ifopt = stop.identifier(IfoptUtil::identifierType());
    // The IFOPT identifier is preferred here, with the coordinate as fallback. Nothing checks that
    // the fallback exists, so the caller must have resolved a stop for which needsLocationQuery is
    // true.
    if (!ifopt.isEmpty()) {
        UrlQueryUtil::addQueryItem(query, u"i"_s, ifopt);
    } else {
        UrlQueryUtil::addQueryItem(query, u"r"_s, coordinatePair(stop));
    }
    UrlQueryUtil::addQueryItem(query, u"c"_s, QString::number(request.maximumResults()));
    addProductFilter(query, request.lineModes());
    UrlQueryUtil::addQueryItem(query, u"t"_s, dateTimeParameter(this, request.dateTime()));
    sendRequest(
        this, query, request, reply, nam,
        [](IvvAssParser &parser, const QByteArray &data) { return parser.parseDepartures(data); },
        [this, reply](std::vector<Stopover> &&stopovers) { reply->appendResults(this, std::move(stopovers)); });
    return true;
}

bool IvvAssBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const
{
    // The preference is the reverse of queryStopover: the coordinate comes first, and the
    // identifier is used only without one.
    const auto reference = [](const Location &location) {
        return location.hasCoordinate() ? coordinatePair(location) : location.identifier(IfoptUtil::identifierType());
    };
    // Each letter or pair switches on a part of the answer and "a" is always sent: stops and paths
    // together give "vdpa", neither gives "a".
    QString options;
    if (request.includeIntermediateStops()) {
        options += 'v'_L1;
    }
    if (request.includePaths()) {
        options += "dp"_L1;
    }
    options += 'a'_L1;

    QUrlQuery query;
    UrlQueryUtil::addQueryItem(query, u"eID"_s, u"tx_vrsinfo_ass2_router"_s);
    UrlQueryUtil::addQueryItem(query, u"f"_s, reference(request.from()));
    UrlQueryUtil::addQueryItem(query, u"t"_s, reference(request.to()));
    // The key itself tells the router how to read the time: "d" for a departure, "a" for an
    // arrival.
    UrlQueryUtil::addQueryItem(query, request.dateTimeMode() == JourneyRequest::Departure ? u"d"_s : u"a"_s,
                               dateTimeParameter(this, request.dateTime()));
    UrlQueryUtil::addQueryItem(query, u"c"_s, QString::number(request.maximumResults()));
    UrlQueryUtil::addQueryItem(query, u"s"_s, u"t"_s);
    addProductFilter(query, request.lineModes());
    UrlQueryUtil::addQueryItem(query, u"o"_s, options);
    sendRequest(
        this, query, request, reply, nam,
        [](IvvAssParser &parser, const QByteArray &data) { return parser.parseJourneys(data); },
        [this, reply](std::vector<Journey> &&journeys) { reply->appendResults(this, std::move(journeys)); });
    return true;
}
