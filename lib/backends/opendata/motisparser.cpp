/*
 * Turns the JSON answers of the routing service into stations, stopovers, journeys and paths. Each
 * public parse operation unwraps the envelope with parseContent(), which records errors in the
 * parser, returns an empty result if hasError() holds, and otherwise builds its result from the
 * content. Station boards and connections share parseStation(), parseRoute() and the event
 * helpers. The error messages are set but not cleared, so a parser used for a second answer would
 * still report the error of the first.
 */
#include "motisparser_p.h"

#include "individualtransport.h"
#include "journeysection.h"
#include "line.h"
#include "pathsection.h"

#include <QColor>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPolygonF>

#include <array>

using namespace Velmora;

namespace {

/** Line modes of the service classes ("clasz"), indexed by class number. */
constexpr std::array<Line::Mode, 13> classModes = {
    Line::Air, // 0
    Line::LongDistanceTrain, // 1
    Line::LongDistanceTrain, // 2
    Line::Coach, // 3
    Line::LongDistanceTrain, // 4
    Line::LocalTrain, // 5
    Line::LocalTrain, // 6
    Line::RapidTransit, // 7
    Line::Metro, // 8
    Line::Tramway, // 9
    Line::Bus, // 10
    Line::Ferry, // 11
    Line::Taxi, // 12
};

// Reads seconds since the Unix epoch as UTC; 1600000000 becomes 2020-09-13 12:26:40. Zero, a
// missing member and a value that is no number all give an invalid QDateTime, so an absent time
// does not appear as 1970.
QDateTime parseTime(const QJsonValue &value)
{
    const qint64 secs = value.toInteger();
    return secs == 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

/** Times and platforms of one arrival or departure event. */
struct EventData
{
    QDateTime scheduledTime;
    QDateTime expectedTime;
    QString scheduledPlatform;
    QString expectedPlatform;
};

// The reason decides how much of the event counts as real-time data: "SCHEDULE" drops both the
// expected time and the expected platform, "REPAIR" drops just the time and keeps the track, and a
// different or missing reason keeps both.
EventData parseEvent(const QJsonObject &event)
{
    EventData data;
    data.scheduledTime = parseTime(event.value(QLatin1String("schedule_time")));
    // A repaired or purely scheduled event carries no real-time time.
    const QString reason = event.value(QLatin1String("reason")).toString();
    const bool isSchedule = reason == QLatin1String("SCHEDULE");
    if (!isSchedule && reason != QLatin1String("REPAIR")) {
        data.expectedTime = parseTime(event.value(QLatin1String("time")));
    }
    data.scheduledPlatform = event.value(QLatin1String("schedule_track")).toString();
    if (!isSchedule) {
        data.expectedPlatform = event.value(QLatin1String("track")).toString();
    }
    return data;
}

// Times are written even when invalid, but an empty platform is skipped: arrival and departure
// share the stopover's one pair of platforms, and an empty value would wipe what is already there.
void applyDeparture(Stopover &stop, const EventData &event)
{
    stop.setScheduledDepartureTime(event.scheduledTime);
    stop.setExpectedDepartureTime(event.expectedTime);
    if (!event.scheduledPlatform.isEmpty()) {
        stop.setScheduledPlatform(event.scheduledPlatform);
    }
    if (!event.expectedPlatform.isEmpty()) {
        stop.setExpectedPlatform(event.expectedPlatform);
    }
}

/** Sets the arrival side; platforms only where the departure side gave none. */
void applyArrival(Stopover &stop, const EventData &event)
{
    stop.setScheduledArrivalTime(event.scheduledTime);
    stop.setExpectedArrivalTime(event.expectedTime);
    // Relies on applyDeparture() having run first when a stop has both events: with departure
    // platform "3" and arrival platform "4" the stop keeps "3". In the other order the departure
    // would overwrite the arrival's platform.
    if (!event.scheduledPlatform.isEmpty() && stop.scheduledPlatform().isEmpty()) {
        stop.setScheduledPlatform(event.scheduledPlatform);
    }
    if (!event.expectedPlatform.isEmpty() && stop.expectedPlatform().isEmpty()) {
        stop.setExpectedPlatform(event.expectedPlatform);
    }
}

/** A path of one section from a flat array of alternating latitudes and longitudes. */
Path readFlatCoordinates(const QJsonArray &coordinates)
{
    Path path;
    if (coordinates.isEmpty()) {
        return path;
    }
    QPolygonF polygon;
    polygon.reserve(coordinates.size() / 2);
    // The bound i + 1 leaves out a last latitude without longitude: five values give two points.
    for (qsizetype i = 0; i + 1 < coordinates.size(); i += 2) {
        // The input has latitude first, while the points hold longitude as x and latitude as y.
        polygon.push_back(QPointF(coordinates.at(i + 1).toDouble(), coordinates.at(i).toDouble()));
    }
    PathSection section;
    section.setPath(polygon);
    std::vector<PathSection> sections;
    sections.push_back(std::move(section));
    path.setSections(std::move(sections));
    return path;
}

// QJsonArray::at() gives an undefined value beyond the end and toObject() turns that into an empty
// object, so calls can be chained over missing levels without checks.
QJsonObject firstObject(const QJsonValue &array)
{
    return array.toArray().at(0).toObject();
}

// Expects the hex digits without "#": "FF0000" is read as "#FF0000". An empty or missing value
// gives an invalid QColor.
QColor parseColor(const QJsonValue &value)
{
    const QString name = value.toString();
    return name.isEmpty() ? QColor() : QColor(QLatin1Char('#') + name);
}

} // namespace

MotisParser::MotisParser(const QString &locationIdentifierType)
    : m_locationIdentifierType(locationIdentifierType)
{ }

bool MotisParser::hasError() const
{
    return !m_errorMessage.isEmpty();
}

QString MotisParser::errorMessage() const
{
    return m_errorMessage;
}

QString MotisParser::readErrorMessage() const
{
    return m_readErrorMessage;
}

// Sorts failures into two messages: JSON that cannot be read, or is no object, goes to the read
// message and leaves hasError() false; an error reported by the service goes to the error message.
QJsonObject MotisParser::parseContent(const QByteArray &data)
{
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        m_readErrorMessage = parseError.errorString();
    } else if (!document.isObject()) {
        m_readErrorMessage = QStringLiteral("The answer is no JSON object");
    }
    // After a failed read the document is null and object() returns an empty object, so the
    // callers get empty content and need no branch of their own.
    const QJsonObject envelope = document.object();
    QJsonObject content = envelope.value(QLatin1String("content")).toObject();
    if (envelope.value(QLatin1String("content_type")).toString() == QLatin1String("MotisError")) {
        m_errorMessage = content.value(QLatin1String("reason")).toString();
    }
    return content;
}

Location MotisParser::parseStation(const QJsonObject &obj) const
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setIdentifier(m_locationIdentifierType, obj.value(QLatin1String("id")).toString());
    loc.setName(obj.value(QLatin1String("name")).toString());
    // A station without position stays without coordinate; (0, 0) would be a real-looking point.
    const QJsonObject pos = obj.value(QLatin1String("pos")).toObject();
    const QJsonValue lat = pos.value(QLatin1String("lat"));
    const QJsonValue lng = pos.value(QLatin1String("lng"));
    if (lat.isDouble() && lng.isDouble()) {
        loc.setCoordinate(lat.toDouble(), lng.toDouble());
    }
    return loc;
}

std::vector<Location> MotisParser::parseStations(const QByteArray &data)
{
    const QJsonObject content = parseContent(data);
    std::vector<Location> result;
    if (hasError()) {
        return result;
    }
    const QJsonValue guesses = content.value(QLatin1String("guesses"));
    // The presence of "guesses" decides, not its size: an empty guess list gives an empty result
    // and does not fall back to "stations".
    const QJsonArray stations =
        guesses.isUndefined() ? content.value(QLatin1String("stations")).toArray() : guesses.toArray();
    result.reserve(stations.size());
    for (const auto &station : stations) {
        result.push_back(parseStation(station.toObject()));
    }
    return result;
}

// Walks the events once and gives each stopover the one station of the content. An event is left
// out if it is not marked valid, is neither "DEP" nor "ARR", or has no trip to take the route
// from.
std::vector<Stopover> MotisParser::parseEvents(const QByteArray &data)
{
    const QJsonObject content = parseContent(data);
    std::vector<Stopover> result;
    if (hasError()) {
        return result;
    }
    const Location stop = parseStation(content.value(QLatin1String("station")).toObject());
    const QJsonArray events = content.value(QLatin1String("events")).toArray();
    result.reserve(events.size());
    // The arrival and the departure of one trip are two events; they become one stopover.
    QHash<QString, std::size_t> indexByTrip;
    for (const auto &eventValue : events) {
        const QJsonObject element = eventValue.toObject();
        const QJsonObject event = element.value(QLatin1String("event")).toObject();
        if (!event.value(QLatin1String("valid")).toBool()) {
            continue;
        }
        Stopover stopover;
        const QString type = element.value(QLatin1String("type")).toString();
        if (type == QLatin1String("DEP")) {
            applyDeparture(stopover, parseEvent(event));
        } else if (type == QLatin1String("ARR")) {
            applyArrival(stopover, parseEvent(event));
        } else {
            continue;
        }
        stopover.setStopPoint(stop);

        const QJsonArray trips = element.value(QLatin1String("trips")).toArray();
        if (trips.isEmpty()) {
            continue;
        }
        const QJsonObject trip = trips.at(0).toObject();
        stopover.setRoute(parseRoute(trip.value(QLatin1String("transport")).toObject()));
        const QString tripId = trip.value(QLatin1String("id")).toObject().value(QLatin1String("id")).toString();

        // Without a trip identifier nothing says two events belong together.
        if (!tripId.isEmpty()) {
            // The hash holds positions in the result. For a departure of trip a, a departure of
            // trip b and an arrival of trip a, it maps a to 0 and b to 1; the third event is
            // merged into result[0], which keeps its place.
            const auto it = indexByTrip.constFind(tripId);
            if (it != indexByTrip.constEnd()) {
                auto &earlier = result[it.value()];
                earlier = Stopover::merge(earlier, stopover);
                continue;
            }
            // size() is the position the push_back() below fills, so nothing may be added or
            // skipped between the two.
            indexByTrip.insert(tripId, result.size());
        }
        result.push_back(std::move(stopover));
    }
    return result;
}

MotisConnectionResult MotisParser::parseConnections(const QByteArray &data)
{
    const QJsonObject content = parseContent(data);
    MotisConnectionResult result;
    if (hasError()) {
        return result;
    }
    const QJsonArray connections = content.value(QLatin1String("connections")).toArray();
    result.journeys.reserve(connections.size());
    for (const auto &connection : connections) {
        result.journeys.push_back(parseConnection(connection.toObject()));
    }
    result.intervalBegin = content.value(QLatin1String("interval_begin")).toInteger();
    result.intervalEnd = content.value(QLatin1String("interval_end")).toInteger();
    return result;
}

// Reads the stops first, because the transports refer to them by index; each transport then
// becomes a section cut out of that list. One bad index range discards the whole connection.
Journey MotisParser::parseConnection(const QJsonObject &obj) const
{
    const QJsonArray stopsArray = obj.value(QLatin1String("stops")).toArray();
    std::vector<Stopover> stops;
    stops.reserve(stopsArray.size());
    for (const auto &stopValue : stopsArray) {
        const QJsonObject stopObj = stopValue.toObject();
        Stopover stop;
        stop.setStopPoint(parseStation(stopObj.value(QLatin1String("station")).toObject()));
        // Departure comes before arrival because applyArrival() fills in platforms only where the
        // departure left them empty.
        const QJsonObject departure = stopObj.value(QLatin1String("departure")).toObject();
        if (departure.value(QLatin1String("valid")).toBool()) {
            applyDeparture(stop, parseEvent(departure));
        }
        const QJsonObject arrival = stopObj.value(QLatin1String("arrival")).toObject();
        if (arrival.value(QLatin1String("valid")).toBool()) {
            applyArrival(stop, parseEvent(arrival));
        }
        stops.push_back(std::move(stop));
    }

    const QJsonArray transports = obj.value(QLatin1String("transports")).toArray();
    std::vector<JourneySection> sections;
    sections.reserve(transports.size());
    for (const auto &transportValue : transports) {
        const QJsonObject transport = transportValue.toObject();
        const QJsonObject move = transport.value(QLatin1String("move")).toObject();
        const QJsonObject range = move.value(QLatin1String("range")).toObject();
        const qint64 from = range.value(QLatin1String("from")).toInteger();
        const qint64 to = range.value(QLatin1String("to")).toInteger();
        // Guards the indexing below and demands at least one hop. With four stops, 0 to 3 passes,
        // while 2 to 2 and 1 to 4 are rejected; a missing range reads as 0 to 0 and is rejected
        // too.
        if (from < 0 || from >= to || to >= static_cast<qint64>(stops.size())) {
            qWarning() << "invalid range indices!";
            return {};
        }

        JourneySection section;
        section.setDeparture(stops[from]);
        section.setArrival(stops[to]);
        if (to - from > 1) {
            section.setIntermediateStops(std::vector<Stopover>(stops.begin() + from + 1, stops.begin() + to));
        }

        const QString moveType = transport.value(QLatin1String("move_type")).toString();
        if (moveType == QLatin1String("Walk")) {
            // "Walk" covers own vehicles as well: "mumo_type" tells a car or bike ride apart, and
            // a missing or different value counts as walking.
            const QString mumoType = move.value(QLatin1String("mumo_type")).toString();
            if (mumoType == QLatin1String("car")) {
                section.setMode(JourneySection::IndividualTransport);
                section.setIndividualTransport(
                    IndividualTransport(IndividualTransport::Car, IndividualTransport::None));
            } else if (mumoType == QLatin1String("bike")) {
                section.setMode(JourneySection::IndividualTransport);
                section.setIndividualTransport(
                    IndividualTransport(IndividualTransport::Bike, IndividualTransport::None));
            } else {
                section.setMode(JourneySection::Walking);
            }
        } else if (moveType == QLatin1String("Transport")) {
            section.setMode(JourneySection::PublicTransport);
            // The move object carries the same line members that board events keep under
            // "transport", so parseRoute() serves both.
            section.setRoute(parseRoute(move));
        } else {
            qWarning() << "unknown move_type" << moveType;
        }
        sections.push_back(std::move(section));
    }

    Journey journey;
    journey.setSections(std::move(sections));
    return journey;
}

// The line mode is worked out before the name, because it picks how the name is cleaned up.
Route MotisParser::parseRoute(const QJsonObject &obj) const
{
    Line line;
    const QString provider = obj.value(QLatin1String("provider")).toString();
    if (!provider.isEmpty() && provider != QLatin1String("UNKNOWN_AGENCY")) {
        line.setOperatorName(provider);
    }
    // An absent class is class 0: the service leaves out members that hold their default.
    const qint64 clasz = obj.value(QLatin1String("clasz")).toInteger();
    // Class 8 gives Metro, whereas -1 or 13 gives Unknown instead of reading outside the table.
    const Line::Mode mode =
        clasz >= 0 && clasz < static_cast<qint64>(classModes.size()) ? classModes[clasz] : Line::Unknown;
    line.setMode(mode);
    line.setColor(parseColor(obj.value(QLatin1String("route_color"))));
    line.setTextColor(parseColor(obj.value(QLatin1String("route_text_color"))));

    QString name = obj.value(QLatin1String("name")).toString();
    switch (mode) {
    case Line::Metro:
        // "U2 0" becomes "U2", while "U20" has no blank before the zero and stays.
        if (name.endsWith(QLatin1String(" 0"))) {
            name.chop(2);
        }
        break;
    case Line::Tramway:
        if (name.startsWith(QLatin1String("Tram "))) {
            name.remove(0, 5);
        }
        break;
    case Line::LongDistanceTrain:
        // Train numbers come zero-padded ("ICE 0079").
        while (name.startsWith(QLatin1String("ICE 0"))) {
            // Index 4 is the first zero after "ICE ", and each round removes one: "ICE 0079", "ICE
            // 079", "ICE 79".
            name.remove(4, 1);
        }
        while (name.startsWith(QLatin1String("IC 0"))) {
            name.remove(3, 1);
        }
        break;
    default:
        break;
    }
    line.setName(name);

    Route route;
    route.setLine(line);
    route.setDirection(obj.value(QLatin1String("direction")).toString());
    const qint64 trainNumber = obj.value(QLatin1String("train_nr")).toInteger();
    if (trainNumber != 0) {
        route.setName(QString::number(trainNumber));
    }
    return route;
}

// The answer nests one "routes" array in another, and the first entry of each is used, which fits
// a request with a single destination. If a level is empty, the chain ends in a path without
// sections.
Path MotisParser::parsePprRoute(const QByteArray &data)
{
    const QJsonObject content = parseContent(data);
    if (hasError()) {
        return {};
    }
    const QJsonObject route =
        firstObject(firstObject(content.value(QLatin1String("routes"))).value(QLatin1String("routes")));
    return readFlatCoordinates(
        route.value(QLatin1String("path")).toObject().value(QLatin1String("coordinates")).toArray());
}

Path MotisParser::parseOsrmRoute(const QByteArray &data)
{
    const QJsonObject content = parseContent(data);
    if (hasError()) {
        return {};
    }
    return readFlatCoordinates(
        content.value(QLatin1String("polyline")).toObject().value(QLatin1String("coordinates")).toArray());
}
