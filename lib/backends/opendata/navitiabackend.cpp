/*
 * Answers journey, departure or arrival board and location queries through a Navitia service. Each
 * query method first checks whether it can serve the request and returns false with nothing sent
 * if not; otherwise it builds a URL for the configured endpoint and coverage and passes it to
 * get(). That function sends it and returns at once; when the answer arrives, it reports a failed
 * exchange into the reply or hands the body to the query's own handler, which parses it and
 * delivers results or an error.
 */
#include "navitiabackend.h"
#include "cache.h"
#include "individualtransport.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "navitiamodes_p.h"
#include "navitiaparser.h"
#include "pagingcontext.h"
#include "stopoverreply.h"
#include "stopoverrequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>

using namespace Velmora;

namespace {

constexpr std::chrono::seconds locationCacheLifetime {2592000}; // 30 days
// The quoted T is a literal and no time zone is written: 5 March 2024, 14:07 becomes
// 20240305T140700.
constexpr QLatin1String dateTimeFormat("yyyyMMdd'T'hhmmss");

struct StreetNetworkMode
{
    IndividualTransport::Mode mode;
    IndividualTransport::Qualifier qualifier;
    QLatin1String name;
};

// Maps a mode and qualifier to the service's name for it. Several pairs share a name, such as a
// bike taken along and a bike parked, and a pair without an entry, such as Bike with Dropoff, is
// not sent.
constexpr StreetNetworkMode streetNetworkModes[] = {
    {IndividualTransport::Walk, IndividualTransport::None, QLatin1String("walking")},
    {IndividualTransport::Bike, IndividualTransport::None, QLatin1String("bike")},
    {IndividualTransport::Bike, IndividualTransport::Park, QLatin1String("bike")},
    {IndividualTransport::Bike, IndividualTransport::Rent, QLatin1String("bss")},
    {IndividualTransport::Car, IndividualTransport::None, QLatin1String("car")},
    {IndividualTransport::Car, IndividualTransport::Park, QLatin1String("car")},
    {IndividualTransport::Car, IndividualTransport::Dropoff, QLatin1String("car_no_park")},
};

/** "longitude;latitude", six significant digits each. */
QString coordinate(float latitude, float longitude)
{
    // Longitude comes first, against the parameter order: latitude 48.856613 and longitude
    // 2.352219 give "2.35222;48.8566". QString::number() ignores the locale, so there is no
    // decimal comma.
    return QString::number(double(longitude), 'g', 6) + QLatin1Char(';') + QString::number(double(latitude), 'g', 6);
}

QString coordinate(const Location &location)
{
    return coordinate(location.latitude(), location.longitude());
}

/** The service wants at least 1. */
QString atLeastOne(int value)
{
    return value < 2 ? QStringLiteral("1") : QString::number(value);
}

// Turns the wanted modes into their opposite, since the query names what is forbidden: with just
// Bus wanted, each physical mode not mapped to Bus is listed. An empty list means no restriction.
// The list must be sorted in ascending order for the binary search; otherwise a wanted mode could
// be missed and forbidden.
void addForbiddenLineModes(QUrlQuery &query, const std::vector<Line::Mode> &lineModes)
{
    if (lineModes.empty()) {
        return;
    }
    for (const auto &physicalMode : Navitia::physicalModes) {
        if (!std::binary_search(lineModes.begin(), lineModes.end(), physicalMode.mode)) {
            query.addQueryItem(QStringLiteral("forbidden_uris[]"), QLatin1String("physical_mode:") + physicalMode.name);
        }
    }
}

// Repeats the key once for each mode that has a service name: a rented bike and a walk under
// "first_section_mode[]" add "bss" and "walking". Modes without a name are skipped.
void addStreetNetworkModes(QUrlQuery &query, const QString &key, const std::vector<IndividualTransport> &modes)
{
    for (const auto &mode : modes) {
        const auto it = std::find_if(
            std::begin(streetNetworkModes), std::end(streetNetworkModes),
            [&mode](const StreetNetworkMode &m) { return m.mode == mode.mode() && m.qualifier == mode.qualifier(); });
        if (it != std::end(streetNetworkModes)) {
            query.addQueryItem(key, it->name);
        }
    }
}

QString unreadableAnswerMessage(const NavitiaParser &parser)
{
    return QLatin1String("Could not read the answer of the service: ") + parser.parseErrorString;
}

/** Hands a parsed journey or board answer to @p reply: paging links and attributions first, then the
 *  results; an unreadable answer is an error.
 */
template<typename ReplyT, typename T>
void deliverPage(const AbstractBackend *backend, ReplyT *reply, NavitiaParser &parser, std::vector<T> &&results)
{
    if (parser.parseError) {
        reply->reportBackendError(backend, Reply::UnknownError, unreadableAnswerMessage(parser));
        return;
    }
    // Without a valid link no context is stored for that direction.
    if (parser.nextLink.isValid()) {
        reply->setNextContextData(backend, parser.nextLink);
    }
    if (parser.prevLink.isValid()) {
        reply->setPreviousContextData(backend, parser.prevLink);
    }
    AbstractBackend::addAttributions(reply, std::move(parser.attributions));
    reply->appendResults(backend, std::move(results));
}

/** Sends @p netRequest and hands the answer to @p handleAnswer(parser, body), unless the exchange failed;
 *  failures are reported into @p reply here.
 */
template<typename RequestT, typename ReplyT, typename Handler>
void get(const AbstractBackend *backend, const RequestT &request, ReplyT *reply, QNetworkAccessManager *nam,
         const QNetworkRequest &netRequest, Handler handleAnswer)
{
    backend->logRequest(request, netRequest);
    auto netReply = nam->get(netRequest);
    // As child of the reply, the network reply goes away with it. The reply is also the context of
    // the connection, so the handler does not run once the reply is gone. The handler is captured
    // by copy because get() returns before the answer arrives.
    netReply->setParent(reply);
    QObject::connect(netReply, &QNetworkReply::finished, reply, [backend, reply, netReply, handleAnswer]() {
        netReply->deleteLater();
        const auto data = netReply->readAll();
        backend->logReply(reply, netReply, data);
        // Tested before the general error branch, so that a 404 is reported as no results and not
        // as a network failure.
        if (netReply->error() == QNetworkReply::ContentNotFoundError) {
            // A 404 from something else than the service (a proxy, say) carries no message of its own.
            auto message = NavitiaParser::parseErrorMessage(data);
            if (message.isEmpty()) {
                message = netReply->errorString();
            }
            reply->reportBackendError(backend, Reply::NoResults, message);
        } else if (netReply->error() != QNetworkReply::NoError) {
            reply->reportBackendError(backend, Reply::NetworkError, netReply->errorString());
        } else {
            // A fresh parser for each answer, as it also holds that answer's error state, paging
            // links and attributions.
            NavitiaParser parser;
            handleAnswer(parser, data);
        }
    });
}

} // namespace

NavitiaBackend::NavitiaBackend() = default;
NavitiaBackend::~NavitiaBackend() = default;

int NavitiaBackend::capabilities() const
{
    return SecureTransport | NextJourneyPaging | PreviousJourneyPaging | ArrivalBoards;
}

// Journey and board queries address places by coordinate, so a location without one has to be
// looked up first, whatever the query type.
bool NavitiaBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    Q_UNUSED(type)
    return !location.hasCoordinate();
}

QStringList NavitiaBackend::credentials() const
{
    return {m_authorization};
}

// The path has to start with "/", because a QUrl with a host and a relative path is invalid.
QUrl NavitiaBackend::makeUrl(const QString &path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(m_endpoint);
    url.setPath(path);
    return url;
}

// With coverage "xy" a journey path reads /v1/coverage/xy/journeys; without one it is
// /v1/journeys.
QString NavitiaBackend::coveragePrefix() const
{
    return m_coverage.isEmpty() ? QString() : QLatin1String("/coverage/") + m_coverage;
}

QNetworkRequest NavitiaBackend::makeRequest(const QUrl &url) const
{
    QNetworkRequest netRequest(url);
    netRequest.setRawHeader("Authorization", m_authorization.toUtf8());
    // The credential goes with every request; a redirect must not carry it to another host.
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return netRequest;
}

// Needs public transport among the modes and a coordinate at both ends. The first page is built
// from the request, later pages from the link that deliverPage() stored with an earlier answer.
bool NavitiaBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const
{
    if (!(request.modes() & JourneySection::PublicTransport) || !request.from().hasCoordinate() ||
        !request.to().hasCoordinate()) {
        return false;
    }

    QUrl url;
    // Invalid on a first page. A valid link keeps its own query, so the dates, modes and counts of
    // the request are not added to it again.
    const auto link = request.pagingContext(this).backendData.toUrl();
    if (link.isValid()) {
        // Path and query of the answer's link, but always to the configured host: the credential must
        // never go to a host an answer names.
        url = link;
        url.setScheme(QStringLiteral("https"));
        url.setUserInfo(QString());
        url.setHost(m_endpoint);
        // -1 drops a port named in the link, which leaves the default port of https.
        url.setPort(-1);
        url.setFragment(QString());
    } else {
        url = makeUrl(QLatin1String("/v1") + coveragePrefix() + QLatin1String("/journeys"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("from"), coordinate(request.from()));
        query.addQueryItem(QStringLiteral("to"), coordinate(request.to()));
        const auto dateTime = request.dateTime();
        // Without a valid time both items are left out, as "datetime_represents" only qualifies
        // "datetime".
        if (dateTime.isValid()) {
            query.addQueryItem(QStringLiteral("datetime"), dateTime.toString(dateTimeFormat));
            query.addQueryItem(QStringLiteral("datetime_represents"),
                               request.dateTimeMode() == JourneyRequest::Departure ? QStringLiteral("departure")
                                                                                   : QStringLiteral("arrival"));
        }
        query.addQueryItem(QStringLiteral("count"), atLeastOne(request.maximumResults()));
        addForbiddenLineModes(query, request.lineModes());
        addStreetNetworkModes(query, QStringLiteral("first_section_mode[]"), request.accessModes());
        addStreetNetworkModes(query, QStringLiteral("last_section_mode[]"), request.egressModes());
        // The option is negative, so asking for paths sends "false".
        query.addQueryItem(QStringLiteral("disable_geojson"),
                           request.includePaths() ? QStringLiteral("false") : QStringLiteral("true"));
        query.addQueryItem(QStringLiteral("depth"), QStringLiteral("0"));
        query.addQueryItem(QStringLiteral("add_poi_infos[]"), QStringLiteral("bss_stands"));
        url.setQuery(query);
    }

    get(this, request, reply, nam, makeRequest(url), [this, reply](NavitiaParser &parser, const QByteArray &data) {
        // Parsing must come before deliverPage(), which reads the error, links and attributions
        // that it leaves in the parser.
        auto journeys = parser.parseJourneys(data);
        deliverPage(this, reply, parser, std::move(journeys));
    });
    return true;
}

bool NavitiaBackend::queryStopover(const StopoverRequest &request, StopoverReply *reply,
                                   QNetworkAccessManager *nam) const
{
    const auto stop = request.stop();
    if (!stop.hasCoordinate()) {
        return false;
    }

    const auto stopCoordinate = coordinate(stop);
    // Selects both the end of the URL and the parse function below; the two have to agree.
    const bool arrivals = request.mode() == StopoverRequest::QueryArrival;
    // Without a configured coverage the coordinate takes its place:
    // /v1/coverage/2.35222;48.8566/coord/2.35222;48.8566/departures.
    auto url = makeUrl(QLatin1String("/v1/coverage/") + (m_coverage.isEmpty() ? stopCoordinate : m_coverage) +
                       QLatin1String("/coord/") + stopCoordinate +
                       (arrivals ? QLatin1String("/arrivals") : QLatin1String("/departures")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("from_datetime"), request.dateTime().toString(dateTimeFormat));
    query.addQueryItem(QStringLiteral("disable_geojson"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("depth"), QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("count"), atLeastOne(request.maximumResults()));
    addForbiddenLineModes(query, request.lineModes());
    url.setQuery(query);

    get(this, request, reply, nam, makeRequest(url),
        [this, reply, arrivals](NavitiaParser &parser, const QByteArray &data) {
            // An arrival board keeps its entries under "arrivals".
            auto stopovers = arrivals ? parser.parseArrivals(data) : parser.parseDepartures(data);
            deliverPage(this, reply, parser, std::move(stopovers));
        });
    return true;
}

bool NavitiaBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                   QNetworkAccessManager *nam) const
{
    const auto types = request.types();
    if (!(types & (Location::Stop | Location::RentedVehicleStation))) {
        return false;
    }
    // A coordinate takes precedence and the name is then ignored. The flag also picks the URL and,
    // in the handler, the matching parse function.
    const bool nearby = request.hasCoordinate();
    const auto name = nearby ? QString() : request.name();
    if (!nearby && name.isEmpty()) {
        return false;
    }

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("disable_geojson"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("depth"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("count"), atLeastOne(request.maximumResults()));
    if (types & Location::Stop) {
        query.addQueryItem(QStringLiteral("type[]"), QStringLiteral("stop_point"));
    }
    if (types & Location::RentedVehicleStation) {
        query.addQueryItem(QStringLiteral("type[]"), QStringLiteral("poi"));
        query.addQueryItem(QStringLiteral("add_poi_infos[]"), QStringLiteral("bss_stands"));
        // The filter is added when nothing beyond rented vehicles and their stations is wanted.
        // Asking for Stop together with RentedVehicleStation sets a bit outside that mask, and the
        // query goes out unfiltered.
        if (!(types & ~Location::Types(Location::RentedVehicleStation | Location::RentedVehicle))) {
            query.addQueryItem(QStringLiteral("filter"), QStringLiteral("poi_type.id=poi_type:amenity:bicycle_rental"));
        }
    }

    QUrl url;
    if (nearby) {
        url = makeUrl(QLatin1String("/v1") + coveragePrefix() + QLatin1String("/coord/") +
                      coordinate(request.latitude(), request.longitude()) + QLatin1String("/places_nearby"));
        query.addQueryItem(QStringLiteral("distance"), atLeastOne(request.maximumDistance()));
    } else {
        url = makeUrl(QLatin1String("/v1") + coveragePrefix() + QLatin1String("/places"));
        query.addQueryItem(QStringLiteral("q"), name);
    }
    url.setQuery(query);

    get(this, request, reply, nam, makeRequest(url),
        [this, reply, nearby](NavitiaParser &parser, const QByteArray &data) {
            auto locations = nearby ? parser.parsePlacesNearby(data) : parser.parsePlaces(data);
            if (parser.parseError) {
                reply->reportBackendError(this, Reply::UnknownError, unreadableAnswerMessage(parser));
                return;
            }
            // The cache entry has to be made first, because the two calls below move the
            // attributions and the locations away.
            Cache::addLocationCacheEntry(backendId(), reply->request().cacheKey(), locations, parser.attributions,
                                         locationCacheLifetime);
            addAttributions(reply, std::move(parser.attributions));
            reply->appendResults(std::move(locations));
        });
    return true;
}
