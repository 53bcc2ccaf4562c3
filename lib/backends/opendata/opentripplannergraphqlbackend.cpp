/*
 * Turns location, departure and journey requests into GraphQL queries with JSON variables and
 * hands the answers to OpenTripPlannerParser. The three query methods first return false for
 * requests they cannot serve, then let makeRequest choose address, headers and query document,
 * fill in the variables and pass the result to execute together with a handler. The handler runs
 * once an answer without error has arrived and puts the parsed results into the reply. The API
 * version steers the variants: isEntur switches address, place types and mode names, while
 * queryPath looks for a document of that version. Settings have to be in place before a query, as
 * the query methods are const and just read them.
 */
#include "opentripplannergraphqlbackend.h"

#include "cache.h"
#include "graphqlclient.h"
#include "individualtransport.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "line.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "opentripplannerparser.h"
#include "opentripplannerrequestcontext.h"
#include "stopoverreply.h"
#include "stopoverrequest.h"

#include <QFile>
#include <QJsonArray>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

// The leading colon makes this a path in the Qt resource system. The trailing slash is needed,
// since queryPath appends names to it directly.
constexpr QLatin1String queryDirectory(":/org.zanthe.velmora/otp/");
// 30 days: 30 × 86400 s = 2592000 s.
constexpr std::chrono::seconds locationCacheLifetime(2592000);

// One row ties a line mode to its name in each of the two schemas. Rows are matched by mode and
// read out by name, so either side may occur in several rows.
struct ModeName
{
    QLatin1String otp;
    /** Empty where the Transmodel schema has no such mode. */
    QLatin1String entur;
    Line::Mode mode;
};

// Four line modes share "RAIL", so asking for any of them asks for all rail traffic. AerialLift
// has two rows, so a request for it yields both "CABLE_CAR" and "GONDOLA". lineModeNames keeps the
// order of the rows.
constexpr ModeName modeTable[] = {
    {"AIRPLANE"_L1, "air"_L1, Line::Air},
    {"BUS"_L1, "bus"_L1, Line::Bus},
    {"CABLE_CAR"_L1, "cableway"_L1, Line::AerialLift},
    {"CARPOOL"_L1, QLatin1String(), Line::RideShare},
    {"COACH"_L1, "coach"_L1, Line::Coach},
    {"FERRY"_L1, "water"_L1, Line::Ferry},
    {"FUNICULAR"_L1, "funicular"_L1, Line::Funicular},
    {"GONDOLA"_L1, "lift"_L1, Line::AerialLift},
    {"RAIL"_L1, "rail"_L1, Line::LongDistanceTrain},
    {"RAIL"_L1, "rail"_L1, Line::Train},
    {"RAIL"_L1, "rail"_L1, Line::LocalTrain},
    {"RAIL"_L1, "rail"_L1, Line::RapidTransit},
    {"SUBWAY"_L1, "metro"_L1, Line::Metro},
    {"TRAM"_L1, "tram"_L1, Line::Tramway},
};

/** The mode names of the table rows wanted by @p lineModes (sorted; empty means all), without repeats. */
QStringList lineModeNames(const std::vector<Line::Mode> &lineModes, bool entur)
{
    QStringList names;
    for (const auto &row : modeTable) {
        // Sending an empty name would put a meaningless mode into the query. A request for nothing
        // but RideShare therefore gives an empty list in the Entur dialect.
        if (entur && row.entur.isEmpty()) {
            continue;
        }
        // The binary search relies on the sorted order of the line modes; with an unsorted list it
        // could miss modes that were asked for.
        if (!lineModes.empty() && !std::binary_search(lineModes.begin(), lineModes.end(), row.mode)) {
            continue;
        }
        const auto name = entur ? row.entur : row.otp;
        // Needed for the shared names: Train and LocalTrain both lead to "RAIL", which is added
        // for the first matching row and skipped for the second.
        if (!names.contains(name)) {
            names.push_back(name);
        }
    }
    return names;
}

// No qualifier gives an empty string, which queryJourney takes as the sign to leave the
// "qualifier" key out of the mode object.
QLatin1String otpQualifier(IndividualTransport::Qualifier qualifier)
{
    switch (qualifier) {
    case IndividualTransport::None:
        break;
    case IndividualTransport::Park:
        return "PARK"_L1;
    case IndividualTransport::Rent:
        return "RENT"_L1;
    case IndividualTransport::Dropoff:
        return "DROPOFF"_L1;
    case IndividualTransport::Pickup:
        return "PICKUP"_L1;
    }
    return {};
}

// Walking takes the common return at the end, so a value outside the enumeration would also count
// as "WALK".
QLatin1String otpMode(IndividualTransport::Mode mode)
{
    switch (mode) {
    case IndividualTransport::Walk:
        break;
    case IndividualTransport::Bike:
        return "BICYCLE"_L1;
    case IndividualTransport::Car:
        return "CAR"_L1;
    }
    return "WALK"_L1;
}

/** The Entur name of an access or egress mode; empty for a rented car. */
QLatin1String enturMode(const IndividualTransport &it)
{
    // The qualifier matters for cars alone: an own bike and a rented one both give "bicycle". Cars
    // leave this switch and are told apart by the next one.
    switch (it.mode()) {
    case IndividualTransport::Walk:
        return "foot"_L1;
    case IndividualTransport::Bike:
        return "bicycle"_L1;
    case IndividualTransport::Car:
        break;
    }
    switch (it.qualifier()) {
    case IndividualTransport::None:
        break;
    case IndividualTransport::Park:
        return "car_park"_L1;
    case IndividualTransport::Rent:
        return {};
    case IndividualTransport::Dropoff:
        return "car_dropoff"_L1;
    case IndividualTransport::Pickup:
        return "car_pickup"_L1;
    }
    return "car"_L1;
}

/** The street mode of the Transmodel schema's trip query for the first of @p modes. */
QLatin1String enturStreetMode(const std::vector<IndividualTransport> &modes, bool rental)
{
    // The street mode is a single value, so further entries of the list have no influence. An
    // empty list counts as a default-constructed IndividualTransport.
    const auto it = modes.empty() ? IndividualTransport() : modes.front();
    // Walking gives way to "bike_rental" when rented vehicles are wanted, while an own bike or a
    // car in first place keeps its mode: Bike stays "bicycle" even with rental set.
    if (it.mode() == IndividualTransport::Walk && rental) {
        return "bike_rental"_L1;
    }
    // Has to be handled before enturMode is asked, because that returns an empty name for a rented
    // car.
    if (it.mode() == IndividualTransport::Car && it.qualifier() == IndividualTransport::Rent) {
        return "car_rental"_L1;
    }
    // Being dropped off or picked up by car is one street mode there.
    if (it.mode() == IndividualTransport::Car && it.qualifier() == IndividualTransport::Dropoff) {
        return "car_pickup"_L1;
    }
    return enturMode(it);
}

// Skipping empty values lets callers pass the result of enturMode on unchecked, including the
// empty name of a rented car. The search is linear, which suits the handful of modes in a request.
void appendUnique(QJsonArray &array, const QString &value)
{
    if (!value.isEmpty() && !array.contains(value)) {
        array.push_back(value);
    }
}

/** The "modes" variable of the Entur journey query, one list of mode names. */
QJsonArray enturModeList(const JourneyRequest &request)
{
    // Walking is part of the list whatever the request says. For public transport without line
    // modes, rented vehicles and walking as access mode the list grows to "foot", "transit",
    // "bicycle"; the second "foot" from the access mode is dropped.
    QJsonArray modes {QStringLiteral("foot")};
    if (request.modes() & JourneySection::PublicTransport) {
        if (request.lineModes().empty()) {
            appendUnique(modes, QStringLiteral("transit"));
        } else {
            for (const auto &name : lineModeNames(request.lineModes(), true)) {
                appendUnique(modes, name);
            }
        }
    }
    if (request.modes() & JourneySection::RentedVehicle) {
        appendUnique(modes, QStringLiteral("bicycle"));
    }
    // The reference wrappers keep the initializer list from copying both vectors. Access and
    // egress modes end up in the same list, as this variable does not tell the two ends apart.
    for (const auto &list : {std::cref(request.accessModes()), std::cref(request.egressModes())}) {
        for (const auto &it : list.get()) {
            appendUnique(modes, enturMode(it));
        }
    }
    return modes;
}

/** The same wishes as a Modes object of the Transmodel schema's trip query. */
QJsonObject enturTripModes(const JourneyRequest &request)
{
    // The flag test yields a bit mask; the bool is what enturStreetMode expects for both ends of
    // the journey.
    const bool rental = request.modes() & JourneySection::RentedVehicle;
    QJsonObject modes {
        {"accessMode"_L1, enturStreetMode(request.accessModes(), rental)},
        {"egressMode"_L1, enturStreetMode(request.egressModes(), rental)},
    };
    // Without public transport the empty list rules out transit legs, and the direct mode says how
    // the whole way is covered, taken from the access modes. With public transport but no line
    // modes neither key is set, so no restriction is sent.
    if (!(request.modes() & JourneySection::PublicTransport)) {
        modes.insert("transportModes"_L1, QJsonArray());
        modes.insert("directMode"_L1, enturStreetMode(request.accessModes(), rental));
    } else if (!request.lineModes().empty()) {
        QJsonArray transportModes;
        for (const auto &name : lineModeNames(request.lineModes(), true)) {
            // This schema wants objects here, not bare names: Line::Bus becomes {"transportMode":
            // "bus"}.
            transportModes.push_back(QJsonObject {{"transportMode"_L1, name}});
        }
        modes.insert("transportModes"_L1, transportModes);
    }
    return modes;
}

} // namespace

// Gives both mode lists a usable default for services whose configuration does not set them. The
// API version starts out empty, which selects the default dialect.
OpenTripPlannerGraphQLBackend::OpenTripPlannerGraphQLBackend()
    : m_supportedTransitModes {QStringLiteral("TRANSIT")}
    , m_supportedRentalModes {QStringLiteral("BICYCLE")}
{ }

OpenTripPlannerGraphQLBackend::~OpenTripPlannerGraphQLBackend() = default;

// Computed from the configuration at each call, so the answer follows later changes of endpoint
// and API version. The prefix comparison is case-sensitive and expects a lower-case scheme.
int OpenTripPlannerGraphQLBackend::capabilities() const
{
    int caps = m_endpoint.startsWith("https://"_L1) ? SecureTransport : 0;
    if (m_apiVersion == "otp2"_L1) {
        caps |= NextJourneyPaging | PreviousJourneyPaging;
    }
    return caps;
}

// Goes together with the early returns of queryStopover and queryJourney, which refuse places
// without a coordinate. The kind of query makes no difference.
bool OpenTripPlannerGraphQLBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    Q_UNUSED(type)
    return !location.hasCoordinate();
}

void OpenTripPlannerGraphQLBackend::setExtraHttpHeaders(const QJsonValue &headers)
{
    const auto entries = headers.toArray();
    for (const auto &entry : entries) {
        const auto obj = entry.toObject();
        auto name = obj.value("name"_L1).toString().toUtf8();
        auto value = obj.value("value"_L1).toString().toUtf8();
        // Entries that are not objects, or lack one of the two texts, read as empty strings and
        // are skipped. A value that is not an array at all gives no entries, so the list stays as
        // it is.
        if (!name.isEmpty() && !value.isEmpty()) {
            m_extraHeaders.push_back({std::move(name), std::move(value)});
        }
    }
}

QJsonValue OpenTripPlannerGraphQLBackend::extraHttpHeadersValue() const
{
    return {};
}

// Merges into the existing table: a network with a known key replaces the old definition, other
// entries remain. The parser receives the whole table for each answer.
void OpenTripPlannerGraphQLBackend::setRentalVehicleNetworks(const QJsonObject &networks)
{
    for (auto it = networks.begin(); it != networks.end(); ++it) {
        m_rentalVehicleNetworks.insert(it.key(), RentalVehicleNetwork::fromJson(it.value().toObject()));
    }
}

QJsonObject OpenTripPlannerGraphQLBackend::rentalVehicleNetworksJson() const
{
    QJsonObject networks;
    for (auto it = m_rentalVehicleNetworks.begin(); it != m_rentalVehicleNetworks.end(); ++it) {
        networks.insert(it.key(), RentalVehicleNetwork::toJson(it.value()));
    }
    return networks;
}

// Returns the values without the header names, converted back from the UTF-8 bytes that
// setExtraHttpHeaders stored.
QStringList OpenTripPlannerGraphQLBackend::credentials() const
{
    // Header values are where these services take their access keys.
    QStringList values;
    values.reserve(m_extraHeaders.size());
    for (const auto &header : m_extraHeaders) {
        values.push_back(QString::fromUtf8(header.second));
    }
    return values;
}

// The comparison is exact, so an empty or unknown version is treated as OpenTripPlanner's own
// schema.
bool OpenTripPlannerGraphQLBackend::isEntur() const
{
    return m_apiVersion == "entur"_L1;
}

QString OpenTripPlannerGraphQLBackend::queryPath(QLatin1String name) const
{
    if (!m_apiVersion.isEmpty()) {
        const QString path = queryDirectory + m_apiVersion + QLatin1Char('/') + name;
        // The fallback means a dialect needs its own file just for documents that differ. With
        // version "otp2", "journey.graphql" is looked up in the subdirectory "otp2/" first and
        // taken from the common directory if it is not there.
        if (QFile::exists(path)) {
            return path;
        }
    }
    return queryDirectory + name;
}

ZanGraphQLRequest OpenTripPlannerGraphQLBackend::makeRequest(QLatin1String name) const
{
    // The path is appended without a separator, hence the slash the endpoint must end with. An
    // Entur endpoint is used unchanged.
    ZanGraphQLRequest gql(QUrl(isEntur() ? m_endpoint : m_endpoint + "index/graphql"_L1));
    for (const auto &header : m_extraHeaders) {
        gql.networkRequest().setRawHeader(header.first, header.second);
    }
    applySslConfiguration(gql.networkRequest());
    gql.setQueryFromFile(queryPath(name));
    return gql;
}

template<typename Request, typename Reply, typename Handler>
bool OpenTripPlannerGraphQLBackend::execute(const Request &request, const ZanGraphQLRequest &gql, Reply *reply,
                                            QNetworkAccessManager *nam, Handler &&handler) const
{
    // Logging comes before sending, so the request is on record even if no answer arrives.
    if (isLoggingEnabled()) {
        logRequest(request, gql.networkRequest(), gql.rawData());
    }
    ZanGraphQL::executeQuery(
        gql, nam,
        [this, reply, handler = std::forward<Handler>(handler)](const ZanGraphQLReply &gqlReply) {
            // Logged before the error check, so that failed answers can be examined too. The
            // handler is kept in the callback as a const member, so a mutable lambda would not
            // compile here.
            logReply(reply, gqlReply.networkReply(), gqlReply.rawData());
            if (gqlReply.error() != ZanGraphQLReply::NoError) {
                // An answer without "data" and without "errors" (not JSON at all, say) has no text of its own.
                auto message = gqlReply.errorString();
                if (message.isEmpty()) {
                    message = QStringLiteral("The service sent no readable answer");
                }
                reply->reportBackendError(this, Reply::NetworkError, message);
                return;
            }
            // A new parser for each answer keeps the alerts and paging contexts it collects from
            // leaking into another query. It is passed on as non-const because parseJourneys
            // stores its contexts in it.
            OpenTripPlannerParser parser(backendId(), m_ifoptPrefix);
            parser.setKnownRentalVehicleNetworks(m_rentalVehicleNetworks);
            handler(parser, gqlReply.data());
        },
        reply);
    // True means that the query was started, not that it succeeded; failures are reported through
    // the reply.
    return true;
}

bool OpenTripPlannerGraphQLBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                                  QNetworkAccessManager *nam) const
{
    const auto types = request.types();
    const bool wantsRental = types & (Location::RentedVehicleStation | Location::RentedVehicle);
    // Stops and sharing vehicles are what these queries can find. For other types nothing is sent,
    // and the reply is left untouched.
    if (!(types & Location::Stop) && !wantsRental) {
        return false;
    }

    const bool byCoordinate = request.hasCoordinate();
    auto gql = makeRequest(byCoordinate ? "stationByCoordinate.graphql"_L1 : "stationByName.graphql"_L1);
    if (byCoordinate) {
        gql.setVariable(QStringLiteral("lat"), double(request.latitude()));
        gql.setVariable(QStringLiteral("lon"), double(request.longitude()));
        gql.setVariable(QStringLiteral("radius"), request.maximumDistance());
        gql.setVariable(QStringLiteral("maxResults"), request.maximumResults());
        // A request for both kinds sends both names in one query, for example "STOP" and
        // "BICYCLE_RENT". The search by name has no such filter and gets just the name.
        QJsonArray placeTypes;
        if (types & Location::Stop) {
            placeTypes.push_back(isEntur() ? QStringLiteral("stopPlace") : QStringLiteral("STOP"));
        }
        if (wantsRental) {
            placeTypes.push_back(isEntur() ? QStringLiteral("bicycleRent") : QStringLiteral("BICYCLE_RENT"));
        }
        gql.setVariable(QStringLiteral("placeType"), placeTypes);
    } else {
        gql.setVariable(QStringLiteral("name"), request.name());
    }

    return execute(request, gql, reply, nam,
                   [this, reply, byCoordinate, wantsRental](OpenTripPlannerParser &parser, const QJsonObject &data) {
                       // The two query documents answer with different structures, so the choice
                       // made for the request has to be remembered for parsing. The cache entry
                       // below must be written before the locations are moved into the reply.
                       auto locations =
                           byCoordinate ? parser.parseLocationsByCoordinate(data) : parser.parseLocationsByName(data);
                       // Availability of sharing vehicles changes by the minute.
                       if (!wantsRental) {
                           Cache::addLocationCacheEntry(backendId(), reply->request().cacheKey(), locations, {},
                                                        locationCacheLifetime);
                       }
                       reply->appendResults(std::move(locations));
                   });
}

bool OpenTripPlannerGraphQLBackend::queryStopover(const StopoverRequest &request, StopoverReply *reply,
                                                  QNetworkAccessManager *nam) const
{
    const auto stop = request.stop();
    if (!stop.hasCoordinate()) {
        return false;
    }

    auto gql = makeRequest("departure.graphql"_L1);
    gql.setVariable(QStringLiteral("lat"), double(stop.latitude()));
    gql.setVariable(QStringLiteral("lon"), double(stop.longitude()));
    auto dateTime = request.dateTime();
    // The conversion changes the text form in "startDateTime" but not "startTime", as seconds
    // since the epoch are the same in any time zone.
    if (timeZone().isValid()) {
        dateTime = dateTime.toTimeZone(timeZone());
    }
    gql.setVariable(QStringLiteral("startTime"), dateTime.toSecsSinceEpoch());
    gql.setVariable(QStringLiteral("startDateTime"), dateTime.toString(Qt::ISODate));
    gql.setVariable(QStringLiteral("maxResults"), request.maximumResults());
    // Without line modes this lists each name of the table once, since an empty filter matches all
    // rows.
    gql.setVariable(QStringLiteral("modes"), QJsonArray::fromStringList(lineModeNames(request.lineModes(), isEntur())));

    return execute(request, gql, reply, nam, [this, reply](OpenTripPlannerParser &parser, const QJsonObject &data) {
        reply->appendResults(this, parser.parseDepartures(data));
    });
}

bool OpenTripPlannerGraphQLBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply,
                                                 QNetworkAccessManager *nam) const
{
    const auto from = request.from();
    const auto to = request.to();
    if (!from.hasCoordinate() || !to.hasCoordinate()) {
        return false;
    }

    auto gql = makeRequest("journey.graphql"_L1);
    gql.setVariable(QStringLiteral("fromLat"), double(from.latitude()));
    gql.setVariable(QStringLiteral("fromLon"), double(from.longitude()));
    gql.setVariable(QStringLiteral("toLat"), double(to.latitude()));
    gql.setVariable(QStringLiteral("toLon"), double(to.longitude()));

    auto dateTime = request.dateTime();
    const auto paging = request.pagingContext(this);
    // The first query of a journey search has no context, and convertible data with an invalid
    // time is ignored as well; both keep the time of the request. A valid context moves the search
    // to the earlier or later time the service named.
    if (paging.backendData.canConvert<OpenTripPlannerRequestContext>()) {
        const auto context = paging.backendData.value<OpenTripPlannerRequestContext>();
        if (context.dateTime.isValid()) {
            dateTime = context.dateTime;
        }
    }
    // "date" and "time" carry no offset, so they have to be in the service's local time. 23:30 UTC
    // at an offset of two hours must go out as 01:30 of the following day, which changes both
    // variables. Without a valid time zone the time stays as given.
    if (timeZone().isValid()) {
        dateTime = dateTime.toTimeZone(timeZone());
    }
    gql.setVariable(QStringLiteral("date"), dateTime.toString(QStringLiteral("yyyy-MM-dd")));
    gql.setVariable(QStringLiteral("time"), dateTime.toString(QStringLiteral("hh:mm:ss")));
    gql.setVariable(QStringLiteral("dateTime"), dateTime.toString(Qt::ISODate));
    gql.setVariable(QStringLiteral("arriveBy"), request.dateTimeMode() == JourneyRequest::Arrival);
    gql.setVariable(QStringLiteral("maxResults"), request.maximumResults());
    gql.setVariable(QStringLiteral("lang"), preferredLanguage());
    gql.setVariable(QStringLiteral("withIntermediateStops"), request.includeIntermediateStops());
    gql.setVariable(QStringLiteral("withPaths"), request.includePaths());

    if (isEntur()) {
        gql.setVariable(QStringLiteral("allowBikeRental"), bool(request.modes() & JourneySection::RentedVehicle));
        gql.setVariable(QStringLiteral("modes"), enturModeList(request));
        gql.setVariable(QStringLiteral("tripModes"), enturTripModes(request));
    } else {
        std::vector<std::pair<QString, QString>> modes;
        if (request.modes() & JourneySection::PublicTransport) {
            // Line modes in the request replace the configured transit modes completely; the two
            // lists are never combined.
            const auto names =
                request.lineModes().empty() ? m_supportedTransitModes : lineModeNames(request.lineModes(), false);
            for (const auto &name : names) {
                modes.emplace_back(name, QString());
            }
        }
        if (request.modes() & JourneySection::RentedVehicle) {
            for (const auto &name : m_supportedRentalModes) {
                modes.emplace_back(name, QStringLiteral("RENT"));
            }
        }
        for (const auto &it : request.accessModes()) {
            modes.emplace_back(otpMode(it.mode()), otpQualifier(it.qualifier()));
        }
        // std::unique removes neighbours only, so equal pairs must be sorted together first. A
        // configured rental mode "BICYCLE" and a rented bike as access mode both give ("BICYCLE",
        // "RENT"), which is sent once.
        std::sort(modes.begin(), modes.end());
        modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
        QJsonArray modeArray;
        for (const auto &mode : modes) {
            QJsonObject obj {{"mode"_L1, mode.first}};
            if (!mode.second.isEmpty()) {
                obj.insert("qualifier"_L1, mode.second);
            }
            modeArray.push_back(obj);
        }
        gql.setVariable(QStringLiteral("modes"), modeArray);
    }

    return execute(request, gql, reply, nam, [this, reply](OpenTripPlannerParser &parser, const QJsonObject &data) {
        // Has to run before the contexts are read below, because it is what fills them.
        auto journeys = parser.parseJourneys(data);
        // Paging data goes in before the results: the last batch completes the reply.
        if (const auto next = parser.nextJourneyContext(); next.dateTime.isValid()) {
            reply->setNextContextData(this, QVariant::fromValue(next));
        }
        if (const auto previous = parser.previousJourneyContext(); previous.dateTime.isValid()) {
            reply->setPreviousContextData(this, QVariant::fromValue(previous));
        }
        reply->appendResults(this, std::move(journeys));
    });
}
