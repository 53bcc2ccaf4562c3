/*
 * Answers stop searches and journey searches from two HTTPS services that return JSON. While the
 * stop map is empty, a query starts or joins one shared download and runs again from its beginning
 * once that has succeeded; from then on stop names are matched locally by their normalised keys. A
 * journey search sends one search request, then one route request for each journey found, and
 * hands over all journeys together when the last route reply has been handled. The stop map and
 * the task pointer are mutable because the query operations that fill them are const.
 */
#include "ltglinkbackend.h"
#include "journey.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "journeysection.h"
#include "line.h"
#include "location.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "operatorbackendutil.h"
#include "operatorstations_p.h"
#include "route.h"
#include "stopover.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <vector>

using namespace Velmora;
using namespace Velmora::OperatorStations;

namespace {

constexpr QLatin1String ticketShopHost("bilietas.ltglink.lt");
// No public source names the stop-list host; this placeholder cannot resolve, so the stop list fails cleanly
// (every waiting query reports a network error) until the real host is known.
constexpr QLatin1String stopListHost("stops.ltglink.invalid");
constexpr QLatin1String identifierType("ltglinkint");
constexpr QLatin1String trainTransportationType("LINE_TRANSPORTATION_TYPE.TRAIN");
constexpr QLatin1String journeysPath("/api/v2021/en-gb/journeys/");

// The path is set in QUrl's default decoded mode, where a percent sign is taken literally and
// encoded again. That suits the fixed paths passed here; the route address, which holds an encoded
// identifier, is therefore built separately in readSearchResults().
QUrl serviceUrl(QLatin1String host, const QString &path, const QUrlQuery &query)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(path);
    url.setQuery(query);
    return url;
}

// A missing key or a value that is not an object gives an undefined value instead of failing,
// which callers then read as 0, an empty string or an empty array.
QJsonValue member(const QJsonObject &object, QLatin1String first, QLatin1String second)
{
    return object.value(first).toObject().value(second);
}

/** An ISO 8601 date-time whose written date and time are read as wall-clock time in @p zoneName. */
QDateTime parseDateTime(const QJsonValue &value, const QString &zoneName)
{
    const auto dateTime = QDateTime::fromString(value.toString(), Qt::ISODate);
    const QTimeZone zone(zoneName.toUtf8());
    // With an unknown or empty zone name the parsed value is returned as it is, with whatever
    // offset its text carried; an unreadable text stays invalid.
    if (!dateTime.isValid() || !zone.isValid()) {
        return dateTime;
    }
    // Date and time are taken over as written and an offset in the text is discarded, not
    // converted: 08:15+00:00 with the zone Europe/Vilnius becomes 08:15 in Vilnius.
    return QDateTime(dateTime.date(), dateTime.time(), zone);
}

// Works from the route answer alone and never consults the stop map, so these stops have a name
// and perhaps a time zone, but no coordinates and no stop identifier. The order of the array is
// kept.
std::vector<Stopover> intermediateStops(const QJsonArray &stops)
{
    std::vector<Stopover> result;
    result.reserve(stops.size());
    for (const auto &value : stops) {
        const auto stop = value.toObject();
        const auto arrivalZone = stop.value(QLatin1String("ArrivalDateTimeZone")).toString();
        const QTimeZone zone(arrivalZone.toUtf8());

        Location location;
        location.setType(Location::Place);
        location.setName(stop.value(QLatin1String("StopName")).toString());
        if (zone.isValid()) {
            location.setTimeZone(zone);
            // A zone that belongs to no single territory leaves the country unset.
            if (zone.territory() != QLocale::AnyTerritory) {
                location.setCountry(QLocale::territoryToString(zone.territory()));
            }
        }

        Stopover stopover;
        stopover.setStopPoint(location);
        stopover.setScheduledArrivalTime(parseDateTime(stop.value(QLatin1String("ArrivalDateTime")), arrivalZone));
        // The departure is read in its own zone, which may differ from the arrival zone that the
        // location takes.
        stopover.setScheduledDepartureTime(
            parseDateTime(stop.value(QLatin1String("DepartureDateTime")),
                          stop.value(QLatin1String("DepartureDateTimeZone")).toString()));
        result.push_back(std::move(stopover));
    }
    return result;
}

Attribution operatorAttribution()
{
    Attribution attribution;
    attribution.setName(QStringLiteral("LTG Link"));
    attribution.setUrl(QUrl(QStringLiteral("https://www.ltglink.lt/en")));
    return attribution;
}

} // namespace

/** The state of one journey search, shared by its route requests. */
struct LTGLinkBackend::Search : JourneySearch
{
    // Starts at the number of journeys found. Each route reply takes one off, whether it failed or
    // not, and the one that reaches zero delivers the result.
    int pendingRoutes = 0;
};

LTGLinkBackend::LTGLinkBackend() = default;

LTGLinkBackend::~LTGLinkBackend()
{
    // Cuts the connections of a task that queries may still be waiting for, because their
    // callbacks capture this backend and must not run while it is being destroyed.
    abandonStationListTask(m_stopListTask);
}

int LTGLinkBackend::capabilities() const
{
    return SecureTransport;
}

bool LTGLinkBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    // The answer is the same for every query type: both the origin and the destination of a
    // journey search are sent as this identifier, so a location without it has to be looked up
    // first.
    Q_UNUSED(type)
    return !location.hasIdentifier(identifierType);
}

void LTGLinkBackend::downloadStopList(const char *typeName, QNetworkAccessManager *nam) const
{
    // The backend is used through const operations; the task and the download belong to it.
    auto self = const_cast<LTGLinkBackend *>(this);
    auto task = new StationListTask(self);
    // Set before the request is sent, so that queries arriving during the download find the task
    // and join it instead of starting a second one.
    m_stopListTask = task;

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("locale"), preferredLanguage());
    auto netReply = nam->get(QNetworkRequest(serviceUrl(stopListHost, QStringLiteral("/api/turnit/search"), query)));
    // The backend owns the download, not the query that started it: other queries may be waiting
    // for the same list, and it has to go on if the first one is deleted.
    netReply->setParent(self);
    // The callback keeps typeName as a bare pointer, so it must stay valid until the download
    // ends; the callers pass string literals.
    connect(netReply, &QNetworkReply::finished, this, [this, netReply, task, typeName]() {
        netReply->deleteLater();
        // Read before the error check so that the body of a failed answer is logged too.
        const auto data = netReply->readAll();
        logReply(typeName, netReply, data);
        if (netReply->error() != QNetworkReply::NoError) {
            finishStationListTask(m_stopListTask, task, netReply->errorString());
            return;
        }
        // The map is filled only while it is empty, so a loaded list is never mixed with a second
        // one.
        if (m_stops.empty()) {
            QJsonDocument document;
            if (!readStationListAnswer(data, document, m_stopListTask, task)) {
                return;
            }
            readStopList(document);
        }
        // An empty list has to count as an error. Reported as a success, it would make each
        // waiting query run again, find the map still empty and start the next download.
        finishStationListTask(m_stopListTask, task,
                              m_stops.empty() ? QStringLiteral("The stop list of LTG Link is empty.") : QString());
    });
}

// Flattens the nesting of countries, cities and stops into one map keyed by stop id. A level that
// is missing reads as an empty array and adds nothing.
void LTGLinkBackend::readStopList(const QJsonDocument &document) const
{
    const auto countries = member(document.object(), QLatin1String("Stops"), QLatin1String("Countries")).toArray();
    for (const auto &country : countries) {
        const auto cities = country.toObject().value(QLatin1String("Cities")).toArray();
        for (const auto &city : cities) {
            const auto busStops = city.toObject().value(QLatin1String("BusStops")).toArray();
            for (const auto &value : busStops) {
                const auto busStop = value.toObject();
                LTGLinkStop stop;
                stop.id = busStop.value(QLatin1String("BusStopId")).toInt();
                stop.name = busStop.value(QLatin1String("BusStopName")).toString();
                // Computed once here, so that a search has to normalise only its own text and not
                // every stop name.
                stop.normalizedName = OperatorBackendUtil::normalizeStationName(stop.name);
                const auto coordinates = busStop.value(QLatin1String("Coordinates")).toObject();
                stop.latitude = float(coordinates.value(QLatin1String("Latitude")).toDouble());
                stop.longitude = float(coordinates.value(QLatin1String("Longitude")).toDouble());
                // emplace() does not overwrite: if an id occurs twice, for instance under two
                // cities, the first stop is kept.
                m_stops.emplace(stop.id, std::move(stop));
            }
        }
    }
}

template<typename ReplyT, typename Rerun>
void LTGLinkBackend::waitForStopList(ReplyT *reply, const char *typeName, QNetworkAccessManager *nam, Rerun rerun) const
{
    // Only the first query starts the download. For those that join later, typeName and nam are
    // not used here.
    if (!m_stopListTask) {
        downloadStopList(typeName, nam);
    }
    waitForStationList(m_stopListTask.data(), this, reply, [this, rerun]() {
        rerun();
        // A successful task is not deleted by finishStationListTask(), so it is released here.
        // With several waiting queries this runs once for each, which is harmless because
        // deleteLater() may be called repeatedly. The deletion is deferred, so the pointer stays
        // set while the remaining callbacks run.
        if (m_stopListTask) {
            m_stopListTask->deleteLater();
        }
    });
}

// The identifier written here is the one queryJourney() later reads back as the origin or
// destination stop id.
Location LTGLinkBackend::stopToLocation(const LTGLinkStop &stop)
{
    Location location;
    location.setType(Location::Stop);
    location.setCoordinate(stop.latitude, stop.longitude);
    location.setName(stop.name);
    location.setIdentifier(identifierType, QString::number(stop.id));
    return location;
}

bool LTGLinkBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                   QNetworkAccessManager *nam) const
{
    if (m_stops.empty()) {
        // The request is captured by value because the caller's object may be gone when the list
        // arrives. The return value of the second run is not needed, as its outcome goes into the
        // reply.
        waitForStopList(reply, "LocationReply", nam,
                        [this, request, reply, nam]() { queryLocation(request, reply, nam); });
        return true;
    }

    const auto key = OperatorBackendUtil::normalizeStationName(request.name());
    std::vector<Location> result;
    for (const auto &[id, stop] : m_stops) {
        // A match anywhere in the name is enough: "Šiaul" gives the key "siaul", which is found in
        // "siauliai". An empty key is contained in every name and so returns the whole list.
        if (stop.normalizedName.contains(key)) {
            result.push_back(stopToLocation(stop));
        }
    }
    reply->appendResults(std::move(result));
    // False means the results are already in the reply; true, as returned above, means they come
    // later.
    return false;
}

bool LTGLinkBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const
{
    if (m_stops.empty()) {
        waitForStopList(reply, "JourneyReply", nam,
                        [this, request, reply, nam]() { queryJourney(request, reply, nam); });
        return true;
    }

    QUrlQuery query;
    // Only the day is sent. The time of day, and whether it is meant for departure or arrival, is
    // applied to each leg in addJourney().
    query.addQueryItem(QStringLiteral("departureDate"), request.dateTime().date().toString(Qt::ISODate));
    query.addQueryItem(QStringLiteral("currencyId"), QStringLiteral("CURRENCY.EUR"));
    // Kept percent-encoded: the service wants the comma encoded.
    query.addQueryItem(QStringLiteral("Passengers"), QStringLiteral("BONUS_SCHEME_GROUP.ADULT%2C1"));
    query.addQueryItem(QStringLiteral("OriginStopId"), request.from().identifier(identifierType));
    query.addQueryItem(QStringLiteral("DestinationStopId"), request.to().identifier(identifierType));

    auto netReply =
        nam->get(QNetworkRequest(serviceUrl(ticketShopHost, journeysPath + QLatin1String("search"), query)));
    // Unlike the stop list, this request serves a single query, so it belongs to the reply and
    // ends with it.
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

void LTGLinkBackend::readSearchResults(const QByteArray &data, const JourneyRequest &request, JourneyReply *reply,
                                       QNetworkAccessManager *nam) const
{
    QJsonDocument document;
    if (!readJourneyAnswer(this, reply, data, document)) {
        return;
    }
    const auto journeys = document.object().value(QLatin1String("Journeys")).toArray();
    // Without journeys there would be no route reply to bring the counter to zero, and the query
    // would never be answered.
    if (journeys.isEmpty()) {
        reply->appendResults(this, {});
        return;
    }

    // Each route callback holds a share, so the state lives until the last of them is gone.
    auto search = std::make_shared<Search>();
    // The full count is set before the first request goes out, so that no reply can bring it to
    // zero while others are still to be sent.
    search->pendingRoutes = journeys.size();
    for (const auto &value : journeys) {
        const auto journey = value.toObject();
        const auto legs = journey.value(QLatin1String("Legs")).toArray();
        // The identifier is the service's text: encoded, it cannot change the path or add a query.
        const auto id = QString::fromLatin1(QUrl::toPercentEncoding(journey.value(QLatin1String("Id")).toString()));
        QUrl url;
        url.setScheme(QStringLiteral("https"));
        url.setHost(ticketShopHost);
        // Tolerant mode keeps the existing percent-encoding. An identifier "a/b" was encoded as
        // "a%2Fb"; the default mode would turn that into "a%252Fb".
        url.setPath(journeysPath + id + QLatin1String("/route"), QUrl::TolerantMode);
        url.setQuery(QStringLiteral("includeIntermediateStops=true"));

        auto routeReply = nam->get(QNetworkRequest(url));
        routeReply->setParent(reply);
        connect(routeReply, &QNetworkReply::finished, reply, [this, routeReply, legs, request, reply, search]() {
            routeReply->deleteLater();
            // Stays empty if the request fails or the data cannot be parsed; addJourney() then
            // adds the journey without intermediate stops.
            QJsonArray routeLegs;
            if (routeReply->error() != QNetworkReply::NoError) {
                // The journey still comes, without its intermediate stops.
                search->noteError(routeReply->errorString());
            } else {
                const auto routeData = routeReply->readAll();
                logReply(reply, routeReply, routeData);
                routeLegs = QJsonDocument::fromJson(routeData).object().value(QLatin1String("Legs")).toArray();
            }
            // Runs as the route replies come in, so the journeys are collected in that order and
            // not necessarily in that of the search answer.
            addJourney(legs, routeLegs, request, *search);

            // With three journeys the counter goes 3, 2, 1, 0 and only the third reply delivers. A
            // noted route error reaches the user only if no journey is left to show.
            if (--search->pendingRoutes == 0) {
                deliverJourneys(this, reply, std::move(search->journeys), search->errorString, {operatorAttribution()});
            }
        });
    }
}

void LTGLinkBackend::addJourney(const QJsonArray &legs, const QJsonArray &routeLegs, const JourneyRequest &request,
                                Search &search) const
{
    std::vector<JourneySection> sections;
    sections.reserve(legs.size());
    for (const auto &value : legs) {
        const auto leg = value.toObject();
        const auto origin = leg.value(QLatin1String("Origin")).toObject();
        const auto destination = leg.value(QLatin1String("Destination")).toObject();
        const auto originZone = origin.value(QLatin1String("TimeZone")).toString();
        const auto destinationZone = destination.value(QLatin1String("TimeZone")).toString();
        const auto expectedDeparture =
            parseDateTime(origin.value(QLatin1String("ActualDepartureDateTime")), originZone);
        const auto expectedArrival =
            parseDateTime(destination.value(QLatin1String("ActualArrivalDateTime")), destinationZone);
        // Journeys of the whole day come back. A journey with a leg outside the requested time, or at a
        // stop that is not in the list, is left out as a whole, so that its remaining sections cannot be
        // paired with the wrong route legs.
        if (!OperatorBackendUtil::isWithinRequestedTime(expectedDeparture, expectedArrival, request)) {
            return;
        }
        const auto from = m_stops.find(member(origin, QLatin1String("Stop"), QLatin1String("Id")).toInt());
        const auto to = m_stops.find(member(destination, QLatin1String("Stop"), QLatin1String("Id")).toInt());
        if (from == m_stops.end() || to == m_stops.end()) {
            return;
        }

        const auto transportType = member(leg, QLatin1String("Line"), QLatin1String("TransportationType"))
                                       .toObject()
                                       .value(QLatin1String("Id"));
        // A leg without a type is silently taken as a train; another type is logged and treated as
        // a train as well.
        if (!transportType.isUndefined() && transportType.toString() != trainTransportationType) {
            qDebug() << "ltglink: Unknown transportation type" << transportType.toString() << ", falling back to train";
        }
        Line line;
        // Goes through QVariant so that both a JSON string and a JSON number give text;
        // QJsonValue::toString() would return an empty string for a number.
        line.setName(member(leg, QLatin1String("Line"), QLatin1String("Number")).toVariant().toString());
        line.setMode(Line::Train);
        Route route;
        route.setLine(line);

        JourneySection section;
        section.setMode(JourneySection::PublicTransport);
        section.setFrom(stopToLocation(from->second));
        section.setTo(stopToLocation(to->second));
        section.setExpectedDepartureTime(expectedDeparture);
        section.setScheduledDepartureTime(
            parseDateTime(origin.value(QLatin1String("PlannedDepartureDateTime")), originZone));
        section.setExpectedArrivalTime(expectedArrival);
        section.setScheduledArrivalTime(
            parseDateTime(destination.value(QLatin1String("PlannedArrivalDateTime")), destinationZone));
        section.setRoute(route);
        const auto tripName = member(leg, QLatin1String("Trip"), QLatin1String("Name")).toString();
        if (!tripName.isEmpty()) {
            section.setNotes({tripName});
        }
        sections.push_back(std::move(section));
    }
    if (sections.empty()) {
        return;
    }

    // Sections and route legs are matched by position. With two sections and one route leg, the
    // first section gets its stops and the second none; surplus route legs are ignored.
    const auto paired = std::min<qsizetype>(routeLegs.size(), qsizetype(sections.size()));
    for (qsizetype i = 0; i < paired; ++i) {
        sections[i].setIntermediateStops(
            intermediateStops(routeLegs.at(i).toObject().value(QLatin1String("IntermediateStops")).toArray()));
    }

    Journey journey;
    journey.setSections(std::move(sections));
    search.journeys.push_back(std::move(journey));
}
