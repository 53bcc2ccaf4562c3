/*
 * Translates location, stopover and journey requests into JSON messages for one endpoint and turns
 * the answers into results. Each query method builds its content, wraps it with makeMessage() and
 * sends it with postMessage(). When the network reply finishes, the handler calls readAnswer(), a
 * parser method and reportFailure() in that order, and delivers results only if no failure was
 * reported. Journeys that need paths pass through a further asynchronous task first. The handlers
 * use the backend's own settings, so the backend must outlive its pending requests.
 */
#include "motisbackend.h"

#include "cache.h"
#include "individualtransport.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "location.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "motisparser_p.h"
#include "motispathquerytask_p.h"
#include "pagingcontext.h"
#include "stopoverreply.h"
#include "stopoverrequest.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>
#include <chrono>

using namespace Velmora;

namespace {

/** A journey search covers this many seconds from (or up to) its time. */
constexpr qint64 searchInterval = 1800;
/** Longest access or egress leg offered to the router, in seconds. */
constexpr int maximumModeDuration = 900;
// 30 days: 30 * 86400 seconds.
constexpr std::chrono::seconds locationCacheLifetime(2592000);

/** Service classes ("clasz") of each line mode. */
struct ClassMapEntry
{
    Line::Mode mode;
    int clasz;
};
// The relation is many-to-many: LocalTrain has rows for 6 and 5, while Bus and BusRapidTransit
// share 10. Code that reads the table must therefore scan all rows and expect duplicates.
constexpr ClassMapEntry classMap[] = {
    {Line::Air, 0},
    {Line::Boat, 11},
    {Line::Bus, 10},
    {Line::BusRapidTransit, 10},
    {Line::Coach, 3},
    {Line::Ferry, 11},
    {Line::Funicular, 9},
    {Line::Funicular, 6},
    {Line::LocalTrain, 6},
    {Line::LocalTrain, 5},
    {Line::LongDistanceTrain, 1},
    {Line::LongDistanceTrain, 2},
    {Line::LongDistanceTrain, 4},
    {Line::Metro, 8},
    {Line::RailShuttle, 6},
    {Line::RapidTransit, 7},
    {Line::Shuttle, 6},
    {Line::Taxi, 12},
    {Line::Train, 5},
    {Line::Tramway, 9},
    {Line::RideShare, 12},
};

// Collects the classes of all given modes, each once and in ascending order. LocalTrain and Train
// give 6, 5, 5, which becomes 5, 6. A mode without a row in the table adds nothing.
QJsonArray allowedClasses(const std::vector<Line::Mode> &lineModes)
{
    std::vector<int> classes;
    for (const auto mode : lineModes) {
        for (const auto &entry : classMap) {
            if (entry.mode == mode) {
                classes.push_back(entry.clasz);
            }
        }
    }
    // std::unique() removes only neighbouring duplicates, so the sort has to come first.
    std::sort(classes.begin(), classes.end());
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    QJsonArray result;
    for (const int c : classes) {
        result.push_back(c);
    }
    return result;
}

// Shared by plain walking and by the walk that belongs to a parked car, so both have the same time
// limit.
QJsonObject footSearchOptions()
{
    return QJsonObject {{QLatin1String("profile"), QLatin1String("default")},
                        {QLatin1String("duration_limit"), maximumModeDuration}};
}

QJsonObject modeEntry(QLatin1String modeType, QJsonObject &&mode)
{
    return QJsonObject {{QLatin1String("mode_type"), modeType}, {QLatin1String("mode"), std::move(mode)}};
}

bool isDebugOutputEnabled()
{
    return QLoggingCategory::defaultCategory() && QLoggingCategory::defaultCategory()->isDebugEnabled();
}

/** Reads the answer of @p netReply once it finished: scheduled for deletion, dumped and printed. */
template<typename ReplyT>
QByteArray readAnswer(const AbstractBackend *backend, ReplyT *reply, QNetworkReply *netReply)
{
    // The deletion waits for the event loop, so the body can still be read below and
    // reportFailure() can still query the reply in the same handler.
    netReply->deleteLater();
    const QByteArray data = netReply->readAll();
    backend->logReply(reply, netReply, data);
    if (isDebugOutputEnabled()) {
        qDebug().noquote() << data;
        qDebug() << netReply->error();
    }
    return data;
}

/** Reports a failed exchange; false when there was none. */
template<typename ReplyT>
bool reportFailure(const AbstractBackend *backend, ReplyT *reply, QNetworkReply *netReply, const MotisParser &parser)
{
    // The order decides which message the user gets. An error the service put into its answer
    // comes first, even if the HTTP exchange failed as well; then the network error; and an
    // unreadable body is reported only when the exchange itself succeeded.
    if (parser.hasError()) {
        reply->reportBackendError(backend, Reply::BadRequest, parser.errorMessage());
        return true;
    }
    if (netReply->error() != QNetworkReply::NoError) {
        reply->reportBackendError(backend, Reply::NetworkError, netReply->errorString());
        return true;
    }
    // Not an empty result: a cut-off answer or a portal's page must not be cached as "nothing found".
    if (const auto message = parser.readErrorMessage(); !message.isEmpty()) {
        reply->reportBackendError(backend, Reply::UnknownError,
                                  QLatin1String("Could not read the answer of the service: ") + message);
        return true;
    }
    return false;
}

} // namespace

MotisBackend::MotisBackend() = default;
MotisBackend::~MotisBackend() = default;

QUrl MotisBackend::endpoint() const
{
    return m_endpoint;
}

QString MotisBackend::locationIdentifierType() const
{
    return m_locationIdentifierType;
}

QStringList MotisBackend::supportedModes() const
{
    return m_supportedModes;
}

int MotisBackend::capabilities() const
{
    int caps =
        NextJourneyPaging | PreviousJourneyPaging | NextDeparturePaging | PreviousDeparturePaging | ArrivalBoards;
    // This depends on the configured endpoint, so the capabilities can differ between two
    // instances of this class.
    if (m_endpoint.scheme() == QLatin1String("https")) {
        caps |= SecureTransport;
    }
    return caps;
}

bool MotisBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    // With intermodal routing a bare coordinate is sent as a position.
    if (type == JourneyLookup && !m_supportedModes.isEmpty() && location.hasCoordinate()) {
        return false;
    }
    // In the remaining cases the service is addressed by station identifier, so a location without
    // one of this backend's type has to be looked up first. That includes journeys between bare
    // coordinates when no intermodal modes are configured.
    return !location.hasIdentifier(m_locationIdentifierType);
}

QJsonObject MotisBackend::makeMessage(QLatin1String target, QLatin1String contentType, QJsonObject &&content)
{
    return QJsonObject {
        {QLatin1String("destination"),
         QJsonObject {{QLatin1String("type"), QLatin1String("Module")}, {QLatin1String("target"), target}}},
        {QLatin1String("content_type"), contentType},
        {QLatin1String("content"), std::move(content)},
    };
}

QNetworkRequest MotisBackend::makeNetworkRequest() const
{
    QNetworkRequest netRequest(m_endpoint);
    applySslConfiguration(netRequest);
    applyUserAgent(netRequest);
    netRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return netRequest;
}

// The compact form is what goes over the wire; post() prints the indented form for debugging only.
QByteArray MotisBackend::serialize(const QJsonObject &message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QNetworkReply *MotisBackend::post(const QNetworkRequest &netRequest, const QByteArray &body, const QJsonObject &message,
                                  QObject *parent, QNetworkAccessManager *nam)
{
    if (isDebugOutputEnabled()) {
        qDebug().noquote() << QJsonDocument(message).toJson(QJsonDocument::Indented);
    }
    auto netReply = nam->post(netRequest, body);
    // The query methods pass their reply object as parent, so destroying it also destroys the
    // network reply and ends the exchange.
    netReply->setParent(parent);
    return netReply;
}

bool MotisBackend::queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const
{
    // The lookups below search for stations only, so a request that does not ask for stops is
    // turned down before anything is sent.
    if (!(request.types() & Location::Stop)) {
        return false;
    }

    QJsonObject message;
    // A coordinate takes precedence: if the request has one, its name is not sent.
    if (request.hasCoordinate()) {
        QJsonObject content {
            {QLatin1String("pos"),
             QJsonObject {{QLatin1String("lat"), static_cast<double>(request.latitude())},
                          {QLatin1String("lng"), static_cast<double>(request.longitude())}}},
            {QLatin1String("max_radius"), request.maximumDistance()},
        };
        message = makeMessage(QLatin1String("/lookup/geo_station"), QLatin1String("LookupGeoStationRequest"),
                              std::move(content));
    } else {
        QJsonObject content {
            {QLatin1String("input"), request.name()},
            {QLatin1String("guess_count"), request.maximumResults()},
        };
        message = makeMessage(QLatin1String("/guesser"), QLatin1String("StationGuesserRequest"), std::move(content));
    }

    auto netReply = postMessage(request, reply, message, nam);
    // With the reply as context object, the handler is disconnected when the reply is destroyed,
    // so the captured pointer cannot be used after that.
    QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply]() {
        const QByteArray data = readAnswer(this, reply, netReply);
        MotisParser parser(m_locationIdentifierType);
        auto locations = parser.parseStations(data);
        if (reportFailure(this, reply, netReply, parser)) {
            return;
        }
        // This has to come before appendResults(), which takes the list by move.
        Cache::addLocationCacheEntry(backendId(), reply->request().cacheKey(), locations, {}, locationCacheLifetime);
        reply->appendResults(std::move(locations));
    });
    return true;
}

bool MotisBackend::queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const
{
    const PagingContext context = request.pagingContext(this);
    // A follow-up request continues from the time in its paging context; the first request uses
    // its own time.
    const QDateTime time = context.kind == PagingContext::Unset ? request.dateTime() : context.dateTime;

    // Arrivals and departures come in one list; the answer is filtered by the requested side.
    QJsonObject content {
        {QLatin1String("time"), time.toSecsSinceEpoch()},
        {QLatin1String("direction"),
         context.kind == PagingContext::Previous ? QLatin1String("EARLIER") : QLatin1String("LATER")},
        {QLatin1String("station_id"), request.stop().identifier(m_locationIdentifierType)},
        {QLatin1String("event_count"), request.maximumResults()},
        {QLatin1String("by_schedule_time"), false},
    };
    auto netReply = postMessage(
        request, reply,
        makeMessage(QLatin1String("/railviz/get_station"), QLatin1String("RailVizStationRequest"), std::move(content)),
        nam);
    QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply]() {
        const QByteArray data = readAnswer(this, reply, netReply);
        MotisParser parser(m_locationIdentifierType);
        auto stopovers = parser.parseEvents(data);
        if (reportFailure(this, reply, netReply, parser)) {
            return;
        }
        const bool departures = reply->request().mode() == StopoverRequest::QueryDeparture;
        // An event that lacks the scheduled time of the requested side is dropped, such as a
        // terminating trip on a departure board. The result can therefore hold fewer entries than
        // the "event_count" asked for.
        stopovers.erase(std::remove_if(stopovers.begin(), stopovers.end(),
                                       [departures](const Stopover &stopover) {
                                           return departures ? !stopover.scheduledDepartureTime().isValid()
                                                             : !stopover.scheduledArrivalTime().isValid();
                                       }),
                        stopovers.end());
        reply->appendResults(this, std::move(stopovers));
    });
    return true;
}

QJsonObject MotisBackend::encodeLocation(const Location &loc, bool asPosition) const
{
    // Without a coordinate, a requested position falls through to the station form. Callers choose
    // the matching key and type themselves, so their choice has to agree with the form produced
    // here.
    if (asPosition && loc.hasCoordinate()) {
        return QJsonObject {{QLatin1String("lat"), static_cast<double>(loc.latitude())},
                            {QLatin1String("lng"), static_cast<double>(loc.longitude())}};
    }
    return QJsonObject {{QLatin1String("id"), loc.identifier(m_locationIdentifierType)},
                        {QLatin1String("name"), loc.name()}};
}

// Translates each mode on its own and keeps the order. With no supported modes configured the
// result is an empty array.
QJsonArray MotisBackend::encodeModes(const std::vector<IndividualTransport> &modes) const
{
    QJsonArray result;
    for (const auto &it : modes) {
        switch (it.mode()) {
        case IndividualTransport::Walk:
            if (m_supportedModes.contains(QLatin1String("FootPPR"))) {
                result.push_back(modeEntry(QLatin1String("FootPPR"),
                                           QJsonObject {{QLatin1String("search_options"), footSearchOptions()}}));
            }
            break;
        case IndividualTransport::Bike:
            // Rented bikes are skipped, as "Bike" is used here only for a bike that is not rented.
            // The same holds for cars below.
            if (it.qualifier() != IndividualTransport::Rent && m_supportedModes.contains(QLatin1String("Bike"))) {
                result.push_back(modeEntry(QLatin1String("Bike"),
                                           QJsonObject {{QLatin1String("max_duration"), maximumModeDuration}}));
            }
            break;
        case IndividualTransport::Car:
            // The parking case is closed in itself: if "CarParking" is not supported, nothing is
            // added, and the entry does not turn into a plain "Car" that would ignore the parking.
            if (it.qualifier() == IndividualTransport::Park) {
                if (m_supportedModes.contains(QLatin1String("CarParking"))) {
                    result.push_back(
                        modeEntry(QLatin1String("CarParking"),
                                  QJsonObject {{QLatin1String("max_car_duration"), maximumModeDuration},
                                               {QLatin1String("ppr_search_options"), footSearchOptions()}}));
                }
            } else if (it.qualifier() != IndividualTransport::Rent && m_supportedModes.contains(QLatin1String("Car"))) {
                result.push_back(modeEntry(QLatin1String("Car"),
                                           QJsonObject {{QLatin1String("max_duration"), maximumModeDuration}}));
            }
            break;
        }
    }
    return result;
}

bool MotisBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const
{
    // An arrival search runs backward from the place of arrival, so start and destination are
    // swapped, and the access and egress modes must be swapped with them. For a trip from A to B
    // by arrival time, the start is B with the egress modes.
    const bool departure = request.dateTimeMode() == JourneyRequest::Departure;
    const Location start = departure ? request.from() : request.to();
    const Location destination = departure ? request.to() : request.from();
    const auto &startModes = departure ? request.accessModes() : request.egressModes();
    const auto &destinationModes = departure ? request.egressModes() : request.accessModes();

    const PagingContext context = request.pagingContext(this);
    qint64 begin = 0;
    qint64 end = 0;
    bool extendEarlier = true;
    bool extendLater = true;
    // The stored interval bound is preferred, then the context's time, then the request's. Missing
    // or non-numeric backend data converts to 0 and so falls through to the next choice.
    const qint64 contextTime = context.backendData.toLongLong() > 0 ? context.backendData.toLongLong()
        : context.dateTime.isValid()                                ? context.dateTime.toSecsSinceEpoch()
                                                                    : request.dateTime().toSecsSinceEpoch();
    // With a context time of 10000, Next covers 10000 to 11800 and Previous covers 8200 to 10000.
    // The side facing the results already delivered may not be extended, or the pages could
    // overlap.
    switch (context.kind) {
    case PagingContext::Next:
        begin = contextTime;
        end = begin + searchInterval;
        extendEarlier = false;
        break;
    case PagingContext::Previous:
        end = contextTime;
        begin = end - searchInterval;
        extendLater = false;
        break;
    case PagingContext::Unset: {
        // A first request has no neighbouring page, so both extensions stay on. At time 10000 a
        // departure search covers 10000 to 11800 and an arrival search 8200 to 10000.
        const qint64 t = request.dateTime().toSecsSinceEpoch();
        begin = departure ? t : t - searchInterval;
        end = departure ? t + searchInterval : t;
        break;
    }
    }

    // Without intermodal modes the router only takes stations.
    const bool intermodal = !m_supportedModes.isEmpty();
    // A known identifier wins over a coordinate; the position form is used only with intermodal
    // routing and for a location without this backend's identifier.
    const bool startAtStation = !intermodal || start.hasIdentifier(m_locationIdentifierType);
    const bool destinationAtStation = !intermodal || destination.hasIdentifier(m_locationIdentifierType);

    QJsonObject startObj {
        {startAtStation ? QLatin1String("station") : QLatin1String("position"), encodeLocation(start, !startAtStation)},
        {QLatin1String("interval"), QJsonObject {{QLatin1String("begin"), begin}, {QLatin1String("end"), end}}},
        {QLatin1String("min_connection_count"), request.maximumResults()},
        {QLatin1String("extend_interval_earlier"), extendEarlier},
        {QLatin1String("extend_interval_later"), extendLater},
    };
    QJsonObject content {
        {QLatin1String("start_type"),
         startAtStation ? QLatin1String("PretripStart") : QLatin1String("IntermodalPretripStart")},
        {QLatin1String("start"), std::move(startObj)},
        {QLatin1String("start_modes"), encodeModes(startModes)},
        {QLatin1String("destination_type"),
         destinationAtStation ? QLatin1String("InputStation") : QLatin1String("InputPosition")},
        {QLatin1String("destination"), encodeLocation(destination, !destinationAtStation)},
        {QLatin1String("destination_modes"), encodeModes(destinationModes)},
        {QLatin1String("search_type"), QLatin1String("Default")},
        {QLatin1String("search_dir"), departure ? QLatin1String("Forward") : QLatin1String("Backward")},
        {QLatin1String("router"), QLatin1String("")},
    };
    // The key is left out when the request names no line modes, rather than sent as an empty list.
    if (!request.lineModes().empty()) {
        // The service's own spelling of the key.
        content.insert(QLatin1String("allowed_claszes"), allowedClasses(request.lineModes()));
    }

    auto netReply = postMessage(
        request, reply,
        makeMessage(QLatin1String("/intermodal"), QLatin1String("IntermodalRoutingRequest"), std::move(content)), nam);
    QObject::connect(netReply, &QNetworkReply::finished, reply,
                     [this, reply, netReply, nam = QPointer<QNetworkAccessManager>(nam)]() {
                         const QByteArray data = readAnswer(this, reply, netReply);
                         MotisParser parser(m_locationIdentifierType);
                         auto result = parser.parseConnections(data);
                         if (reportFailure(this, reply, netReply, parser)) {
                             return;
                         }
                         // Without an interval in the answer the follow-up starts from the paging
                         // context's own time instead of the epoch.
                         if (result.intervalBegin > 0) {
                             // The bounds of the interval the service reports are stored here as
                             // backend data. queryJourney() reads them back as contextTime, so the
                             // next page starts where this search really ended, even if the
                             // service extended the interval.
                             reply->setPreviousContextData(this, QVariant::fromValue(result.intervalBegin));
                         }
                         if (result.intervalEnd > 0) {
                             reply->setNextContextData(this, QVariant::fromValue(result.intervalEnd));
                         }
                         if (!reply->request().includePaths()) {
                             reply->appendResults(this, std::move(result.journeys));
                             return;
                         }
                         auto task = new MotisPathQueryTask(std::move(result.journeys), this, nam, reply);
                         // Connected before run(), so that a task finishing inside that call is
                         // still noticed.
                         QObject::connect(task, &AbstractAsyncTask::finished, reply, [this, reply, task]() {
                             // The deletion is deferred, so the journeys can still be taken from
                             // the task in the next statement.
                             task->deleteLater();
                             reply->appendResults(this, task->takeJourneys());
                         });
                         task->run();
                     });
    return true;
}
