/*
 * Reads the JSON answers of the IVV ASS interface into locations, departures and journeys. The
 * three public parse methods start with readRoot, which records an error text and returns an empty
 * object on failure, so they then yield empty lists and the caller has to look at errorMessage()
 * afterwards. Below that they share parseLocation for places, parseTimePair for planned and
 * expected times and parseRoute for lines, while parseSection assembles one leg of a journey
 * including its path. Missing keys lead to empty or default values rather than to a failure.
 */
#include "equipment.h"
#include "ifoptutil.h"
#include "ivvassparser_p.h"
#include "journeysection.h"
#include "path.h"
#include "pathsection.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPolygonF>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

// Used in both directions: parseRoute looks up a mode by product name, and
// IvvAssBackend::productFilter collects the names for a mode. Names must therefore be unique,
// while a mode may repeat, as Line::Bus does. An additional entry also needs the array bound
// raised.
const IvvAssProduct Velmora::ivvAssProducts[10] = {
    {"Boat"_L1, Line::Ferry},
    {"Bus"_L1, Line::Bus},
    {"CommunityBus"_L1, Line::Bus},
    {"LightRail"_L1, Line::Tramway},
    {"LongDistanceTrains"_L1, Line::LongDistanceTrain},
    {"OnDemandServices"_L1, Line::Taxi},
    {"RailReplacementServices"_L1, Line::Bus},
    {"RegionalTrains"_L1, Line::LocalTrain},
    {"SuburbanTrains"_L1, Line::RapidTransit},
    {"Underground"_L1, Line::Metro},
};

namespace {

// Stands for a missing coordinate value. Zero would not do, because it is a real latitude and
// longitude; parseLocation relies on the difference when it decides whether to try the second pair
// of keys.
constexpr double noCoordinate = std::numeric_limits<double>::quiet_NaN();

/** Occupancy 0, 1 or 2 as a one-element load list; anything else gives none. */
std::vector<LoadInfo> parseLoad(const QJsonValue &value)
{
    static constexpr Load::Category categories[] = {Load::Low, Load::Medium, Load::High};
    // Strings, absent values and fractions such as 1.5 all end up as -1 and so give no load. The
    // range check below also protects the array index.
    const int level = value.isDouble() ? value.toInt(-1) : -1;
    if (level < 0 || level > 2) {
        return {};
    }
    LoadInfo info;
    info.setLoad(categories[level]);
    return {info};
}

/** "lat,lon lat,lon ...": tokens that are not two numbers separated by a comma are skipped. */
QPolygonF parsePolygon(const QString &polygon)
{
    QPolygonF points;
    const auto tokens = QStringView(polygon).split(' '_L1, Qt::SkipEmptyParts);
    points.reserve(tokens.size());
    for (const auto &token : tokens) {
        const auto parts = token.split(','_L1);
        if (parts.size() != 2) {
            continue;
        }
        // The text has latitude first, but points are stored with longitude as x and latitude as
        // y: "50.9,6.9" becomes the point (6.9, 50.9).
        points.push_back(QPointF(parts[1].toDouble(), parts[0].toDouble()));
    }
    return points;
}

/** @p polygon cut into one section per walking direction, each described by the street of the previous
 *  direction.
 */
std::vector<PathSection> cutAtDirections(const QPolygonF &polygon, const QJsonArray &directions)
{
    std::vector<PathSection> sections;
    const auto addSection = [&sections](QPolygonF &&points, const QString &description) {
        PathSection section;
        section.setPath(points);
        section.setDescription(description);
        sections.push_back(std::move(section));
    };

    // Index of the first point not yet in a section. Take five points, with directions at points 0
    // (street A) and 3 (street B). The first direction yields no section and only sets the
    // description to A. The second yields points 0 to 2 plus its own position, described by A, and
    // moves cut to 3. The rest, points 3 and 4, is added after the loop with B.
    qsizetype cut = 0;
    QString description;
    for (const auto &directionValue : directions) {
        const auto direction = directionValue.toObject();
        const auto latitude = static_cast<float>(direction.value("x"_L1).toDouble(0.0));
        const auto longitude = static_cast<float>(direction.value("y"_L1).toDouble(0.0));
        qsizetype found = polygon.size() - 1;
        // The search begins at cut and never goes back, so the directions have to be in walking
        // order. The first point at a distance below 1 is taken.
        for (qsizetype i = cut; i < polygon.size(); ++i) {
            const auto &point = polygon[i];
            if (Location::distance(static_cast<float>(point.y()), static_cast<float>(point.x()), latitude, longitude) <
                1.0f) {
                found = i;
                break;
            }
        }
        // A direction at the current cut adds no section, which avoids empty pieces. Its street
        // still replaces the description, so of two directions at the same point the later one
        // names the next section.
        if (found > cut) {
            QPolygonF points(polygon.begin() + cut, polygon.begin() + found);
            // The end index is exclusive, so the direction's own position closes the section. The
            // next one starts at the matching polygon point, which leaves no visible gap between
            // the two.
            points.push_back(QPointF(longitude, latitude));
            addSection(std::move(points), description);
            cut = found;
        }
        description = direction.value("street"_L1).toString();
    }
    // The part after the last direction, which the loop cannot close because it only cuts on
    // reaching a further direction.
    if (cut < polygon.size()) {
        addSection(QPolygonF(polygon.begin() + cut, polygon.end()), description);
    }
    return sections;
}

} // namespace

IvvAssParser::IvvAssParser(const QTimeZone &timeZone, const QString &backendId)
    : m_timeZone(timeZone)
    , m_backendId(backendId)
{ }

QString IvvAssParser::errorMessage() const
{
    return m_errorMessage;
}

// Sets m_errorMessage on each call, to an empty string on success, so a message from an earlier
// answer does not linger. Malformed JSON, a root that is not an object and a non-empty "error"
// text all return an empty object, in which the callers find no arrays to loop over.
QJsonObject IvvAssParser::readRoot(const QByteArray &data)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        m_errorMessage = error.error != QJsonParseError::NoError ? "Invalid response: "_L1 + error.errorString()
                                                                 : u"Invalid response: not a JSON object"_s;
        return {};
    }
    auto root = doc.object();
    m_errorMessage = root.value("error"_L1).toString();
    if (!m_errorMessage.isEmpty()) {
        return {};
    }
    return root;
}

std::pair<Location, QString> IvvAssParser::parseLocation(const QJsonObject &obj) const
{
    Location location;
    location.setLatitude(static_cast<float>(obj.value("lat"_L1).toDouble(noCoordinate)));
    location.setLongitude(static_cast<float>(obj.value("lon"_L1).toDouble(noCoordinate)));
    // Tried only when "lat" and "lon" give no coordinate, and then both values are replaced, so
    // the two pairs of keys are never mixed.
    if (!location.hasCoordinate()) {
        // Here x is the latitude.
        location.setLatitude(static_cast<float>(obj.value("x"_L1).toDouble(noCoordinate)));
        location.setLongitude(static_cast<float>(obj.value("y"_L1).toDouble(noCoordinate)));
    }
    auto name = obj.value("name"_L1).toString();
    if (name.isEmpty()) {
        name = obj.value("description"_L1).toString();
    }
    location.setName(name);
    auto locality = obj.value("city"_L1).toString();
    if (locality.isEmpty()) {
        locality = obj.value("municipality"_L1).toString();
    }
    location.setLocality(locality);
    // A plain point is not a stop: it returns before an identifier, the stop type or a platform is
    // set.
    if (obj.value("type"_L1).toString() == "coordinate"_L1) {
        return {location, {}};
    }

    const auto id = obj.value("ifopt"_L1).toString();
    if (!id.isEmpty()) {
        // An id that is not a valid IFOPT is kept under the backend's own id as its type.
        // IvvAssBackend looks only for the IFOPT type when building requests, so such an id is not
        // sent as an IFOPT by mistake.
        location.setIdentifier(IfoptUtil::isValid(id) ? IfoptUtil::identifierType() : m_backendId, id);
    }
    QString platform;
    if (obj.value("subtype"_L1).toString() == "Post"_L1) {
        // Separates the platform from the stop name: "Markt (Gleis 2)" gives the name "Markt" and
        // the platform "Gleis 2". A name that does not match stays whole, with an empty platform.
        // The expression is static so that it is compiled once and not for each location.
        static const QRegularExpression postName(QStringLiteral("(.*) \\(((:?Gleis|Bahnsteig) .*)\\)$"));
        const auto match = postName.match(name);
        if (match.hasMatch()) {
            location.setName(match.captured(1));
            platform = match.captured(2);
        }
    }
    // The default for everything but plain points; parseLocations overwrites it for equipment and
    // vehicles after this returns.
    location.setType(Location::Stop);
    return {location, platform};
}

std::pair<QDateTime, QDateTime> IvvAssParser::parseTimePair(const QJsonObject &obj, QLatin1String scheduledKey,
                                                            QLatin1String key) const
{
    auto scheduled = QDateTime::fromString(obj.value(scheduledKey).toString(), Qt::ISODate);
    auto other = QDateTime::fromString(obj.value(key).toString(), Qt::ISODate);
    // A lone actual time is treated as the scheduled one. If only "departure" is given as 10:05,
    // the result is scheduled 10:05 and an invalid expected time, so callers can rely on the first
    // value whenever either was readable.
    if (!scheduled.isValid() && other.isValid()) {
        std::swap(scheduled, other);
    }
    // A fixed offset that is the network's own becomes the network's zone.
    for (auto *dt : {&scheduled, &other}) {
        // The offset is compared at the moment of the value itself, which takes daylight saving
        // into account. In a zone at +01:00 in winter and +02:00 in summer, a summer time with
        // +02:00 is converted and one with +00:00 stays as it is. The instant is the same either
        // way.
        if (m_timeZone.isValid() && dt->isValid() &&
            (dt->timeSpec() == Qt::OffsetFromUTC || dt->timeSpec() == Qt::UTC) &&
            dt->offsetFromUtc() == m_timeZone.offsetFromUtc(*dt)) {
            *dt = dt->toTimeZone(m_timeZone);
        }
    }
    return {scheduled, other};
}

Route IvvAssParser::parseRoute(const QJsonObject &lineObj) const
{
    Line line;
    line.setName(lineObj.value("number"_L1).toString());
    const auto product = lineObj.value("product"_L1).toString();
    const auto it = std::find_if(std::begin(ivvAssProducts), std::end(ivvAssProducts),
                                 [&product](const IvvAssProduct &p) { return p.name == product; });
    // The comparison is exact, including case. An unknown product is only logged: the line keeps
    // its name and direction, and its mode stays at the default.
    if (it != std::end(ivvAssProducts)) {
        line.setMode(it->mode);
    } else {
        qWarning() << "Unknown IVV ASS product type:" << product;
    }
    Route route;
    route.setLine(line);
    route.setDirection(lineObj.value("direction"_L1).toString());
    return route;
}

// Covers the different location answers with one method, since a missing array simply adds
// nothing. The order is stops, then stop objects each followed by its elevators and escalators,
// then vehicles. Platforms found by parseLocation are dropped, as a Location has no place for them
// here.
std::vector<Location> IvvAssParser::parseLocations(const QByteArray &data)
{
    const auto root = readRoot(data);
    std::vector<Location> result;
    for (const auto &stop : root.value("stops"_L1).toArray()) {
        result.push_back(parseLocation(stop.toObject()).first);
    }
    for (const auto &objectValue : root.value("objects"_L1).toArray()) {
        const auto object = objectValue.toObject();
        if (object.value("type"_L1).toString() != "stop"_L1) {
            continue;
        }
        result.push_back(parseLocation(object).first);
        for (const auto &[key, type] :
             {std::pair("elevators"_L1, Equipment::Elevator), std::pair("escalators"_L1, Equipment::Escalator)}) {
            for (const auto &equipmentValue : object.value(key).toArray()) {
                const auto equipmentObj = equipmentValue.toObject();
                auto location = parseLocation(equipmentObj).first;
                Equipment equipment;
                equipment.setType(type);
                // Any status other than "active", including a missing one, counts as out of
                // service.
                equipment.setDisruptionEffect(equipmentObj.value("status"_L1).toString() == "active"_L1
                                                  ? Disruption::NormalService
                                                  : Disruption::NoService);
                // Must come after parseLocation, which has set the type to Stop; the same holds
                // for the vehicles below.
                location.setType(Location::Equipment);
                location.setData(QVariant::fromValue(equipment));
                result.push_back(std::move(location));
            }
        }
    }
    for (const auto &vehicle : root.value("vehicles"_L1).toArray()) {
        auto location = parseLocation(vehicle.toObject()).first;
        location.setType(Location::RentedVehicle);
        result.push_back(std::move(location));
    }
    return result;
}

std::vector<Stopover> IvvAssParser::parseDepartures(const QByteArray &data)
{
    const auto root = readRoot(data);
    std::vector<Stopover> result;
    for (const auto &entryValue : root.value("timetable"_L1).toArray()) {
        const auto entry = entryValue.toObject();
        // Read once per timetable entry, then copied into each of its events. The platform comes
        // from the event's "post" instead, as events of one stop can leave from different ones.
        const auto stop = parseLocation(entry.value("stop"_L1).toObject()).first;
        for (const auto &eventValue : entry.value("events"_L1).toArray()) {
            const auto event = eventValue.toObject();
            Stopover stopover;
            stopover.setStopPoint(stop);
            const auto [scheduled, expected] = parseTimePair(event, "departureScheduled"_L1, "departure"_L1);
            stopover.setScheduledDepartureTime(scheduled);
            stopover.setExpectedDepartureTime(expected);
            stopover.setRoute(parseRoute(event.value("line"_L1).toObject()));
            auto platform = event.value("post"_L1).toObject().value("name"_L1).toString();
            // Removes one enclosing pair of brackets, so "(2)" becomes "2"; a name without both
            // brackets is left alone.
            if (platform.size() >= 2 && platform.startsWith('('_L1) && platform.endsWith(')'_L1)) {
                platform = platform.mid(1, platform.size() - 2);
            }
            stopover.setScheduledPlatform(platform);
            result.push_back(std::move(stopover));
        }
    }
    return result;
}

// Builds one leg from a segment. Platforms come out of the origin and destination names through
// parseLocation, so they are set only where such a name carries one.
JourneySection IvvAssParser::parseSection(const QJsonObject &segment) const
{
    JourneySection section;
    const auto [from, departurePlatform] = parseLocation(segment.value("origin"_L1).toObject());
    section.setFrom(from);
    section.setScheduledDeparturePlatform(departurePlatform);
    const auto [to, arrivalPlatform] = parseLocation(segment.value("destination"_L1).toObject());
    section.setTo(to);
    section.setScheduledArrivalPlatform(arrivalPlatform);

    const auto [scheduledDeparture, expectedDeparture] =
        parseTimePair(segment, "departureScheduled"_L1, "departure"_L1);
    section.setScheduledDepartureTime(scheduledDeparture);
    section.setExpectedDepartureTime(expectedDeparture);
    const auto [scheduledArrival, expectedArrival] = parseTimePair(segment, "arrivalScheduled"_L1, "arrival"_L1);
    section.setScheduledArrivalTime(scheduledArrival);
    section.setExpectedArrivalTime(expectedArrival);

    // Walks get no route. Every other segment type, known or not, is taken as public transport.
    if (segment.value("type"_L1).toString() == "walk"_L1) {
        section.setMode(JourneySection::Walking);
    } else {
        section.setMode(JourneySection::PublicTransport);
        section.setRoute(parseRoute(segment.value("line"_L1).toObject()));
    }

    const auto vias = segment.value("vias"_L1).toArray();
    std::vector<Stopover> stops;
    stops.reserve(vias.size());
    for (const auto &viaValue : vias) {
        // A via holds the place and its times in one object, so the same object goes to
        // parseLocation and parseTimePair. For the origin and destination the times are in the
        // segment instead.
        const auto via = viaValue.toObject();
        const auto [location, platform] = parseLocation(via);
        Stopover stop;
        stop.setStopPoint(location);
        stop.setScheduledPlatform(platform);
        const auto [scheduledDep, expectedDep] = parseTimePair(via, "departureScheduled"_L1, "departure"_L1);
        stop.setScheduledDepartureTime(scheduledDep);
        stop.setExpectedDepartureTime(expectedDep);
        const auto [scheduledArr, expectedArr] = parseTimePair(via, "arrivalScheduled"_L1, "arrival"_L1);
        stop.setScheduledArrivalTime(scheduledArr);
        stop.setExpectedArrivalTime(expectedArr);
        stop.setLoadInformation(parseLoad(via.value("demandEstimated"_L1)));
        stops.push_back(std::move(stop));
    }
    section.setIntermediateStops(std::move(stops));

    section.setDistance(segment.value("distance"_L1).toInt(0));

    const auto polygon = parsePolygon(segment.value("polygon"_L1).toString());
    // Without a polygon the section gets no path at all, even if directions are present, because
    // they can only divide existing points.
    if (!polygon.isEmpty()) {
        const auto directions = segment.value("directions"_L1).toArray();
        std::vector<PathSection> pathSections;
        // Without directions there is nothing to cut at, so the whole polygon becomes one section
        // without a description.
        if (directions.isEmpty()) {
            PathSection pathSection;
            pathSection.setPath(polygon);
            pathSections.push_back(std::move(pathSection));
        } else {
            pathSections = cutAtDirections(polygon, directions);
        }
        Path path;
        path.setSections(std::move(pathSections));
        section.setPath(path);
    }

    // The load of the whole leg has its own key; it is not worked out from the loads of the
    // intermediate stops.
    section.setLoadInformation(parseLoad(segment.value("highestDemandEstimated"_L1)));
    for (const auto &info : segment.value("infos"_L1).toArray()) {
        section.addNote(info.toObject().value("text"_L1).toString());
    }
    return section;
}

// Gives one journey per route, with sections in the order of the segments. A failed answer and one
// without routes both give an empty list, and only errorMessage() tells them apart.
std::vector<Journey> IvvAssParser::parseJourneys(const QByteArray &data)
{
    const auto root = readRoot(data);
    const auto routes = root.value("routes"_L1).toArray();
    std::vector<Journey> result;
    result.reserve(routes.size());
    for (const auto &routeValue : routes) {
        const auto segments = routeValue.toObject().value("segments"_L1).toArray();
        std::vector<JourneySection> sections;
        sections.reserve(segments.size());
        for (const auto &segment : segments) {
            sections.push_back(parseSection(segment.toObject()));
        }
        Journey journey;
        journey.setSections(std::move(sections));
        result.push_back(std::move(journey));
    }
    return result;
}
