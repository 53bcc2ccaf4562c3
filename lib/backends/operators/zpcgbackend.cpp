/*
 * Answers journey and station searches for a railway operator that identifies stations by name.
 * The first query downloads the operator's station list and marks the matching entries of the
 * embedded station file with the operator's spelling; queries arriving meanwhile wait on
 * m_stationTask and run again once m_stations is filled. A journey search takes two stages: one
 * request lists the trains, then each suitable train gets a request for its timetable, which
 * supplies times and stops. The answers gather in a JourneySearch shared by the handlers, from
 * which the reply is served at the end.
 */
#include "zpcgbackend.h"
#include "journey.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "journeysection.h"
#include "line.h"
#include "location.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "logging.h"
#include "networkreplycollection.h"
#include "operatorbackendutil.h"
#include "operatorstations_p.h"
#include "route.h"
#include "stopover.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <vector>

using namespace Velmora;
using namespace Velmora::OperatorStations;

namespace {

constexpr QLatin1String serviceHost("zpcg.me");
// The identifier is the station name in the operator's own spelling, sent unchanged as "from" and
// "to" of a search.
constexpr QLatin1String identifierType("zpcgname");

/** Name members of a station file entry, most wanted first; "name:" + preferred language goes before. */
constexpr QLatin1String nameKeys[] = {
    QLatin1String("name:en"), QLatin1String("alt_name:en"), QLatin1String("name:sr-Latn"),
    QLatin1String("name"),    QLatin1String("alt_name"),    QLatin1String("name:sr"),
};

/** The service root with the request selector "r" and the other items. */
QNetworkRequest serviceRequest(const QString &route, const std::initializer_list<std::pair<QString, QString>> &items)
{
    // The path stays the same and "r" picks the operation: the station list, for example, is asked
    // for with "/?r=api/stations&locale=sr".
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("r"), route);
    for (const auto &item : items) {
        query.addQueryItem(item.first, item.second);
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(serviceHost);
    url.setPath(QStringLiteral("/"));
    url.setQuery(query);
    return QNetworkRequest(url);
}

const QTimeZone &serviceTimeZone()
{
    static const QTimeZone zone("Europe/Podgorica");
    return zone;
}

// A type that is neither of the two, an empty one included, still gives a train, just of no
// particular kind.
Line::Mode trainMode(const QString &type)
{
    if (type == QLatin1String("fast")) {
        return Line::LongDistanceTrain;
    }
    if (type == QLatin1String("local")) {
        return Line::LocalTrain;
    }
    return Line::Train;
}

Attribution operatorAttribution()
{
    Attribution attribution;
    attribution.setName(QStringLiteral("ŽPCG"));
    attribution.setUrl(QUrl(QStringLiteral("https://zpcg.me/en")));
    return attribution;
}

} // namespace

/** What a timetable answer needs to know of the search result it belongs to. */
struct ZPCGBackend::Train
{
    QString name;
    QString type;
    // Both names are kept as the search result spells them; readTimetable() compares them exactly
    // with the names of the stops.
    QString from;
    QString to;
};

ZPCGBackend::ZPCGBackend() = default;

// The task is a child of the backend and would be deleted after this body has run; its destroyed()
// signal would then run waiting queries on a partly destroyed object. Disconnecting them first
// prevents that.
ZPCGBackend::~ZPCGBackend()
{
    abandonStationListTask(m_stationTask);
}

int ZPCGBackend::capabilities() const
{
    return SecureTransport;
}

// The identifier is what queryJourney() sends for both ends, so a location with just a name or
// coordinates has to be looked up first.
bool ZPCGBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    Q_UNUSED(type)
    return !location.hasIdentifier(identifierType);
}

// Returns a map instead of filling m_stations, because a filled m_stations counts as loaded and
// these entries still lack the operator's names, which readStationList() adds. The names of an
// entry become keys to one shared station.
ZPCGBackend::StationMap ZPCGBackend::loadStationData() const
{
    const QString preferredKey = QLatin1String("name:") + preferredLanguage();
    const auto stations = readStationFile();

    StationMap map;
    map.reserve(stations.size() * 2);
    for (const auto &value : stations) {
        const auto entry = value.toObject();
        auto station = std::make_shared<ZPCG::Station>();
        // The file stores the two coordinates exchanged.
        station->latitude = float(entry.value(QLatin1String("longitude")).toDouble(0.0));
        station->longitude = float(entry.value(QLatin1String("latitude")).toDouble(0.0));

        bool hasName = false;
        const auto addName = [&](const QJsonValue &member) {
            if (member.isUndefined()) {
                return;
            }
            const auto text = member.toString();
            if (!hasName) {
                station->name = text;
                hasName = true;
            }
            const auto key = OperatorBackendUtil::normalizeStationName(text);
            // When two entries share a normalised name, the key stays with the one read first.
            if (!map.contains(key)) {
                map.insert(key, station);
            }
        };
        addName(entry.value(preferredKey));
        for (const auto &key : nameKeys) {
            addName(entry.value(key));
        }
    }
    return map;
}

void ZPCGBackend::fetchStations(QNetworkAccessManager *nam) const
{
    // The backend is used through const operations; the task and the download belong to it.
    auto self = const_cast<ZPCGBackend *>(this);
    auto task = new StationListTask(self);
    m_stationTask = task;
    // The locale is fixed, so the names used as identifiers do not change with the preferred
    // language.
    auto netReply =
        nam->get(serviceRequest(QStringLiteral("api/stations"), {{QStringLiteral("locale"), QStringLiteral("sr")}}));
    netReply->setParent(self);
    // Bound to the backend: every later query waits for this list, whatever happens to the first one.
    connect(netReply, &QNetworkReply::finished, this, [this, netReply, task]() {
        netReply->deleteLater();
        readStationList(netReply, task);
    });
}

// A failure leaves m_stations empty and drops the task, so the next query tries again. The station
// file is not read until a usable list has arrived.
void ZPCGBackend::readStationList(QNetworkReply *netReply, StationListTask *task) const
{
    if (netReply->error() != QNetworkReply::NoError) {
        finishStationListTask(m_stationTask, task, netReply->errorString());
        return;
    }
    QJsonDocument document;
    if (!readStationListAnswer(netReply->readAll(), document, m_stationTask, task)) {
        return;
    }
    const auto names = document.array();
    if (names.isEmpty()) {
        finishStationListTask(m_stationTask, task, QStringLiteral("The station list of ŽPCG is empty."));
        return;
    }

    auto stations = loadStationData();
    for (const auto &value : names) {
        const auto name = value.toString();
        const auto key = OperatorBackendUtil::normalizeStationName(name);
        const auto it = stations.constFind(key);
        if (it != stations.constEnd()) {
            // The station is shared by its keys, so the operator's spelling is now known under
            // each of its names. When two listed names lead to one station, the later one stands.
            it.value()->operatorName = name;
            continue;
        }
        // The name gets no entry, so a location search cannot offer it. stationToLocation() can
        // still turn it into a location when it occurs in a timetable.
        qCWarning(libraryLogCategory) << "Missing station data for" << key << ".";
        qCWarning(libraryLogCategory) << "To fix this, look for the station on OpenStreetMap,"
                                      << "fix its properties and regenerate the data in lib/networks/stations/";
        qCWarning(libraryLogCategory)
            << "Usually, the issue is a name mismatch, or the railway=station property being set"
            << "on the station building instead of as a point";
    }
    // Has to happen before the task ends, because finished() makes the waiting queries test
    // m_stations again. For the same reason an empty map is reported as an error: a rerun would
    // find nothing loaded and wait once more.
    m_stations = std::move(stations);
    finishStationListTask(m_stationTask, task,
                          m_stations.isEmpty() ? QStringLiteral("The station data of ŽPCG is empty.") : QString());
}

template<typename ReplyT, typename Rerun>
void ZPCGBackend::waitForStations(ReplyT *reply, QNetworkAccessManager *nam, Rerun rerun) const
{
    if (!m_stationTask) {
        fetchStations(nam);
    }
    waitForStationList(m_stationTask.data(), this, reply, rerun);
}

// A station on the operator's list gets its name, coordinates and identifier; one known from the
// file alone gets no identifier. A name the map lacks is kept as it stands, without coordinates,
// and serves as its own identifier, so it can still be used for a search.
Location ZPCGBackend::stationToLocation(const QString &name) const
{
    Location location;
    location.setType(Location::Stop);
    const auto it = m_stations.constFind(OperatorBackendUtil::normalizeStationName(name));
    if (it == m_stations.constEnd()) {
        location.setName(name);
        location.setIdentifier(identifierType, name);
        return location;
    }
    const auto &station = *it.value();
    location.setName(station.name);
    location.setLatitude(station.latitude);
    location.setLongitude(station.longitude);
    if (!station.operatorName.isEmpty()) {
        location.setIdentifier(identifierType, station.operatorName);
    }
    return location;
}

QDateTime ZPCGBackend::parseTime(const QString &time, QDate date, const QDateTime &reference)
{
    return parseTimeOfDay(time, date, serviceTimeZone(), reference);
}

// True means the answer is still to come, false that the results were appended here. The rerun
// holds its own copy of the request, as this call has returned by then.
bool ZPCGBackend::queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const
{
    if (m_stations.isEmpty()) {
        waitForStations(reply, nam, [this, request, reply, nam]() { queryLocation(request, reply, nam); });
        return true;
    }

    const auto searchKey = OperatorBackendUtil::normalizeStationName(request.name());
    std::vector<Location> result;
    for (auto it = m_stations.constBegin(); it != m_stations.constEnd(); ++it) {
        // Part of a name is enough. File entries the operator did not list are skipped, having no
        // identifier to search journeys with.
        if (!it.value()->operatorName.isEmpty() && it.key().contains(searchKey)) {
            // The key is normalised again in there, so normalising a key must give the same key
            // for the station to be found.
            result.push_back(stationToLocation(it.key()));
        }
    }
    reply->appendResults(std::move(result));
    return false;
}

// First stage of the search. A missing identifier ends the query at once, before a download is
// started.
bool ZPCGBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const
{
    const auto from = request.from().identifier(identifierType);
    const auto to = request.to().identifier(identifierType);
    if (from.isEmpty() || to.isEmpty()) {
        return false;
    }
    if (m_stations.isEmpty()) {
        waitForStations(reply, nam, [this, request, reply, nam]() { queryJourney(request, reply, nam); });
        return true;
    }

    // The date goes out year first, 5 March 2024 as "2024-03-05". The time of day is not sent; it
    // is left to the filter in readSearchResults().
    auto netReply = nam->get(
        serviceRequest(QStringLiteral("api/search"),
                       {{QStringLiteral("from"), from},
                        {QStringLiteral("to"), to},
                        {QStringLiteral("date"), request.dateTime().date().toString(QStringLiteral("yyyy-MM-dd"))}}));
    netReply->setParent(reply);
    connect(netReply, &QNetworkReply::finished, reply, [this, netReply, request, reply, nam]() {
        netReply->deleteLater();
        if (netReply->error() != QNetworkReply::NoError) {
            reply->reportBackendError(this, Reply::NetworkError, netReply->errorString());
            return;
        }
        const auto data = netReply->readAll();
        logReply(reply, netReply, data);
        readSearchResults(data, request, reply, nam);
    });
    return true;
}

// Second stage: filters the trains found and requests the timetable of each one that remains. The
// times read here serve the filter; those of the finished journey come from the timetable.
void ZPCGBackend::readSearchResults(const QByteArray &data, const JourneyRequest &request, JourneyReply *reply,
                                    QNetworkAccessManager *nam) const
{
    QJsonDocument document;
    if (!readJourneyAnswer(this, reply, data, document)) {
        return;
    }
    const auto results = document.array();
    if (results.isEmpty()) {
        reply->appendResults(this, {});
        return;
    }

    const auto date = request.dateTime().date();
    const auto language = preferredLanguage();
    // Owned jointly by the handlers below, since this function returns before the timetables
    // arrive.
    auto search = std::make_shared<JourneySearch>();
    QList<QNetworkReply *> timetableReplies;
    for (const auto &resultValue : results) {
        const auto result = resultValue.toObject();
        const auto from = result.value(QLatin1String("f")).toString();
        const auto to = result.value(QLatin1String("t")).toString();
        // The meaning of a key depends on its level: "s" is the list of trains here but a stop's
        // name in a timetable, and "d" is a train's departure here but also the list of stops
        // there.
        const auto trains = result.value(QLatin1String("s")).toArray();
        for (const auto &trainValue : trains) {
            const auto trainObject = trainValue.toObject();
            const auto departure = parseTime(trainObject.value(QLatin1String("d")).toString(), date);
            const auto arrival = parseTime(trainObject.value(QLatin1String("a")).toString(), date, departure);
            // Equal times count as incomplete too. An arrival earlier in the day has already been
            // moved by parseTime(): 23:30 and 05:10 make a trip of 5 hours 40 minutes and pass.
            if (!departure.isValid() || !arrival.isValid() || departure == arrival || from.isEmpty() || to.isEmpty()) {
                qCDebug(libraryLogCategory) << "zpcg: Skipped one incomplete result";
                continue;
            }
            if (!OperatorBackendUtil::isWithinRequestedTime(departure, arrival, request)) {
                continue;
            }

            const Train train {trainObject.value(QLatin1String("n")).toString(),
                               trainObject.value(QLatin1String("t")).toString(), from, to};
            auto timetableReply = nam->get(
                serviceRequest(QStringLiteral("api/details"),
                               {{QStringLiteral("timetable"), trainObject.value(QLatin1String("i")).toString()},
                                {QStringLiteral("locale"), language}}));
            timetableReply->setParent(reply);
            // Connected before the collection is created. Qt calls slots in the order of
            // connection, so a timetable is in search before a slot that the collection connects
            // to the same signal can report the end.
            connect(timetableReply, &QNetworkReply::finished, reply,
                    [this, timetableReply, train, request, reply, search]() {
                        timetableReply->deleteLater();
                        // The collection noted the failure; its journey is left out.
                        if (timetableReply->error() != QNetworkReply::NoError) {
                            return;
                        }
                        const auto data = timetableReply->readAll();
                        logReply(reply, timetableReply, data);
                        readTimetable(data, train, request, *search);
                    });
            timetableReplies.push_back(timetableReply);
        }
    }

    // Parented to the reply: deleted with it when the query is abandoned.
    auto collection = new NetworkReplyCollection(std::move(timetableReplies), reply);
    connect(collection, &NetworkReplyCollection::errorOccured, reply,
            [search](QNetworkReply *timetableReply, QNetworkReply::NetworkError) {
                search->noteError(timetableReply->errorString());
            });
    // The journeys are moved out of search here, so this has to be the last step that uses them.
    connect(collection, &NetworkReplyCollection::allFinished, reply, [this, collection, reply, search]() {
        collection->deleteLater();
        // The journeys whose timetables arrived; an error only when none did.
        deliverJourneys(this, reply, std::move(search->journeys), search->errorString,
                        {operatorAttribution(), openStreetMapAttribution()}, search->error);
    });
}

// Adds one journey for each element of the answer. It runs once per answered train, so the
// journeys stand in the order in which the timetables arrived, not in that of the search result.
void ZPCGBackend::readTimetable(const QByteArray &data, const Train &train, const JourneyRequest &request,
                                JourneySearch &search) const
{
    QJsonDocument document;
    QString errorMessage;
    if (!readJsonAnswer(data, document, errorMessage)) {
        // Like a failed request: the train is left out, and only when no other comes does the query fail.
        search.noteError(errorMessage, Reply::UnknownError);
        return;
    }
    const auto date = request.dateTime().date();
    const auto elements = document.array();
    for (const auto &elementValue : elements) {
        const auto stops = elementValue.toObject().value(QLatin1String("d")).toArray();

        Line line;
        line.setName(train.name);
        line.setMode(trainMode(train.type));
        Route route;
        route.setLine(line);
        if (!stops.isEmpty()) {
            // The end of the train's run, which may lie beyond the station where the trip ends.
            route.setDestination(stationToLocation(stops.last().toObject().value(QLatin1String("s")).toString()));
        }

        JourneySection section;
        section.setMode(JourneySection::PublicTransport);
        section.setFrom(stationToLocation(train.from));
        section.setTo(stationToLocation(train.to));
        section.setRoute(route);

        std::vector<Stopover> intermediateStops;
        QDateTime reference;
        bool collecting = false;
        for (const auto &stopValue : stops) {
            const auto stop = stopValue.toObject();
            const auto name = stop.value(QLatin1String("s")).toString();
            // The order of the checks keeps both ends out of the intermediate stops: the end of
            // the trip stops the collecting first, the start switches it on last. For stops Bar,
            // Virpazar, Podgorica and a trip from Bar to Podgorica, Virpazar alone is collected.
            if (name == train.to) {
                const auto arrival = parseTime(stop.value(QLatin1String("a")).toString(), date, reference);
                section.setScheduledArrivalTime(arrival);
                advanceReference(reference, arrival);
                collecting = false;
            } else if (collecting) {
                Stopover stopover;
                stopover.setStopPoint(stationToLocation(name));
                const auto arrival = parseTime(stop.value(QLatin1String("a")).toString(), date, reference);
                // The arrival becomes the reference for the departure of the same stop. With
                // arrival 23:58 and departure 00:03 the departure moves to the next day, and a
                // following arrival at 00:40 is compared with that moment and moves as well.
                advanceReference(reference, arrival);
                const auto departure = parseTime(stop.value(QLatin1String("d")).toString(), date, reference);
                advanceReference(reference, departure);
                stopover.setScheduledArrivalTime(arrival);
                stopover.setScheduledDepartureTime(departure);
                intermediateStops.push_back(std::move(stopover));
            }
            if (name == train.from) {
                // Parsed without a reference, so boarding falls on the requested date and the days
                // of the later stops are counted from it.
                const auto departure = parseTime(stop.value(QLatin1String("d")).toString(), date);
                section.setScheduledDepartureTime(departure);
                advanceReference(reference, departure);
                collecting = true;
            }
        }
        section.setIntermediateStops(std::move(intermediateStops));

        Journey journey;
        journey.setSections({section});
        search.journeys.push_back(std::move(journey));
    }
}
