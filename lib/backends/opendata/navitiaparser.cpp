/*
 * Turns the JSON answers of a Navitia service into journeys, stopovers, locations, paging links
 * and attributions. The list methods first read the whole document, then convert one array member
 * object by object, so a broken answer yields an empty list and sets the error members. For
 * journeys and boards, the answer's disruptions are stored in the parser before the items are
 * converted, because items refer to them by id. Times depend on places: a stop's or section's
 * locations have to be set before its times are read, since the time zone comes from them. Next
 * and previous links and the publishers are left in members for the caller to collect after
 * parsing.
 */
#include "navitiaparser.h"
#include "featurelistutil.h"
#include "geojson.h"
#include "navitiamodes_p.h"
#include "path.h"
#include "pathsection.h"
#include "rentalvehicle.h"
#include "rentalvehiclenetwork.h"
#include "rentalvehiclestation.h"
#include "route.h"
#include "stationcodecheck.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPolygonF>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Velmora;

namespace {

// Maps one equipment name of a section's display information to the feature it proves available.
// Several names may share a feature type.
struct EquipmentFeature
{
    QLatin1String name;
    Feature::Type type;
};

// Sorted by name, for the binary search.
constexpr EquipmentFeature equipmentFeatures[] = {
    {QLatin1String("has_wheelchair_accessibility"), Feature::WheelchairAccessible},
    {QLatin1String("has_wheelchair_boarding"), Feature::WheelchairAccessible},
};

constexpr QLatin1String baseSchedule("base_schedule");
constexpr QLatin1String osmNodePrefix("poi:osm:node:");
constexpr QLatin1String physicalModePrefix("physical_mode:");

// Anything but "base_schedule" counts as real time, including an object that has no data_freshness
// at all. Callers that know better have to clear the expected times themselves, as
// parseJourneySection does for intermediate stops.
bool isRealTime(const QJsonObject &obj)
{
    return obj.value(QLatin1String("data_freshness")).toString() != baseSchedule;
}

/** The base (scheduled) time, or the plain time for objects that carry only that (street-network and
 *  waiting sections have no separate schedule).
 */
QJsonValue scheduledTime(const QJsonObject &obj, QLatin1String baseKey, QLatin1String plainKey)
{
    // Only a missing base key falls back to the plain one. A JSON null is kept and later becomes
    // an invalid time.
    const auto value = obj.value(baseKey);
    return value.isUndefined() ? obj.value(plainKey) : value;
}

/** Points @p from to @p to (inclusive) of @p polygon; empty when the range holds no point of it. */
QPolygonF slice(const QPolygonF &polygon, qsizetype from, qsizetype to)
{
    // An end beyond the polygon is clamped, which the callers rely on: for 5 points, the range 3
    // to 7 gives points 3 and 4. With an empty polygon the end becomes -1, so the check below
    // returns an empty slice.
    to = std::min(to, polygon.size() - 1);
    if (from < 0 || from > to) {
        return {};
    }
    return QPolygonF(polygon.mid(from, to - from + 1));
}

// Polygon points hold longitude in x and latitude in y, while Location::distance takes latitude
// first, hence the swapped order.
float pointDistance(const QPointF &lhs, const QPointF &rhs)
{
    return Location::distance(float(lhs.y()), float(lhs.x()), float(rhs.y()), float(rhs.x()));
}

// Prefers the full instruction text and falls back to the element's name, which may be empty as
// well.
QString pathDescription(const QJsonObject &element)
{
    auto description = element.value(QLatin1String("instruction")).toString();
    if (description.isEmpty()) {
        description = element.value(QLatin1String("name")).toString();
    }
    return description;
}

// Fills in the description only. The caller adds the geometry once it knows which polygon points
// belong to the element.
PathSection pathSection(const QJsonObject &element)
{
    PathSection section;
    section.setDescription(pathDescription(element));
    return section;
}

// Reads a JSON number as an int, dropping any fraction, so 12.7 gives 12. Missing values and
// numbers sent as strings give the default. The limits are one beyond the int range and exclusive
// because truncation still brings 2147483647.5 back to the largest int, whereas converting
// 2147483648 would be undefined.
int readInt(const QJsonValue &value, int defaultValue)
{
    if (!value.isDouble()) {
        return defaultValue;
    }
    const double number = value.toDouble();
    // Out-of-range numbers cannot be represented; treat them like a missing value.
    if (!std::isfinite(number) || number <= double(std::numeric_limits<int>::min()) - 1.0 ||
        number >= double(std::numeric_limits<int>::max()) + 1.0) {
        return defaultValue;
    }
    return int(number);
}

/** One value per object of @p array, in order. */
template<typename T, typename Parse>
std::vector<T> readList(const QJsonArray &array, Parse parse)
{
    // An array element that is not an object is passed on as an empty object, so the result has as
    // many entries as the array.
    std::vector<T> result;
    result.reserve(array.size());
    for (const auto &value : array) {
        result.push_back(parse(value.toObject()));
    }
    return result;
}

} // namespace

NavitiaParser::NavitiaParser() = default;
NavitiaParser::~NavitiaParser() = default;

// Parses the document and returns its top-level object. On failure it records the error and
// returns an empty object, in which each later lookup finds nothing, so callers need no error
// branch of their own. A good answer leaves the error members untouched.
QJsonObject NavitiaParser::readAnswer(const QByteArray &data)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        parseError = true;
        parseErrorString = error.errorString();
        return {};
    }
    if (!doc.isObject()) {
        parseError = true;
        parseErrorString = QStringLiteral("answer is not a JSON object");
        return {};
    }
    return doc.object();
}

// Shared path of journeys and boards: the caller names the array member and the method that
// converts one of its objects.
template<typename T>
std::vector<T> NavitiaParser::parsePage(const QByteArray &data, QLatin1String member,
                                        T (NavitiaParser::*parseItem)(const QJsonObject &) const)
{
    const auto top = readAnswer(data);
    // Has to be stored before the items are read, because parseDisruptionLink looks disruptions up
    // here by id while each item is converted. It also replaces those of the previous answer.
    m_disruptions = top.value(QLatin1String("disruptions")).toArray();
    auto result = readList<T>(top.value(member).toArray(),
                              [this, parseItem](const QJsonObject &obj) { return (this->*parseItem)(obj); });
    parseLinks(top.value(QLatin1String("links")).toArray());
    parseAttributions(top.value(QLatin1String("feed_publishers")).toArray());
    return result;
}

std::vector<Journey> NavitiaParser::parseJourneys(const QByteArray &data)
{
    return parsePage<Journey>(data, QLatin1String("journeys"), &NavitiaParser::parseJourney);
}

std::vector<Stopover> NavitiaParser::parseDepartures(const QByteArray &data)
{
    return parsePage<Stopover>(data, QLatin1String("departures"), &NavitiaParser::parseDeparture);
}

// Arrivals use the same object layout as departures, so one item parser serves both and fills in
// both times of the stop.
std::vector<Stopover> NavitiaParser::parseArrivals(const QByteArray &data)
{
    return parsePage<Stopover>(data, QLatin1String("arrivals"), &NavitiaParser::parseDeparture);
}

std::vector<Location> NavitiaParser::parsePlaces(const QByteArray &data)
{
    return parsePlaceList(data, QLatin1String("places"));
}

std::vector<Location> NavitiaParser::parsePlacesNearby(const QByteArray &data)
{
    return parsePlaceList(data, QLatin1String("places_nearby"));
}

// Place answers need neither disruptions nor paging links, so this does not go through parsePage
// and leaves m_disruptions, nextLink and prevLink as they were.
std::vector<Location> NavitiaParser::parsePlaceList(const QByteArray &data, QLatin1String member)
{
    const auto top = readAnswer(data);
    auto result = readList<Location>(top.value(member).toArray(), &NavitiaParser::parsePlace);
    parseAttributions(top.value(QLatin1String("feed_publishers")).toArray());
    return result;
}

// Extracts error.message from an error answer. Invalid JSON or a missing step on the way ends in
// an empty string, and parseError is not set.
QString NavitiaParser::parseErrorMessage(const QByteArray &data)
{
    return QJsonDocument::fromJson(data)
        .object()
        .value(QLatin1String("error"))
        .toObject()
        .value(QLatin1String("message"))
        .toString();
}

Journey NavitiaParser::parseJourney(const QJsonObject &obj) const
{
    Journey journey;
    journey.setSections(
        readList<JourneySection>(obj.value(QLatin1String("sections")).toArray(),
                                 [this](const QJsonObject &section) { return parseJourneySection(section); }));
    return journey;
}

// Builds line and route from the display information and, while walking the links, adds the
// disruptions it finds to the target. The target is a template parameter because both journey
// sections and stopovers carry disruptions.
template<typename T>
Route NavitiaParser::parseRoute(T &target, const QJsonObject &obj, const QJsonObject &displayInfo) const
{
    Line line;
    line.setName(displayInfo.value(QLatin1String("label")).toString());
    // The service sends colours as bare hex digits, so the "#" is added here. A missing colour
    // leaves just "#", which gives an invalid QColor.
    line.setColor(QColor::fromString(QLatin1Char('#') + displayInfo.value(QLatin1String("color")).toString()));
    line.setTextColor(QColor::fromString(QLatin1Char('#') + displayInfo.value(QLatin1String("text_color")).toString()));
    line.setModeString(displayInfo.value(QLatin1String("commercial_mode")).toString());
    line.setOperatorName(displayInfo.value(QLatin1String("network")).toString());

    const auto links = obj.value(QLatin1String("links")).toArray();
    // The physical mode is available only as a link, next to links of other types.
    // parseDisruptionLink ignores whatever is not a disruption, so each link can be handed to it
    // unchecked.
    for (const auto &linkValue : links) {
        const auto link = linkValue.toObject();
        if (link.value(QLatin1String("type")).toString() == QLatin1String("physical_mode")) {
            line.setMode(parsePhysicalMode(link.value(QLatin1String("id")).toString()));
        }
        parseDisruptionLink(target, link);
    }
    // Disruptions can also be linked from the display information, so that list is searched as
    // well.
    const auto displayLinks = displayInfo.value(QLatin1String("links")).toArray();
    for (const auto &link : displayLinks) {
        parseDisruptionLink(target, link.toObject());
    }

    Route route;
    route.setDirection(displayInfo.value(QLatin1String("direction")).toString());
    route.setLine(line);
    return route;
}

JourneySection NavitiaParser::parseJourneySection(const QJsonObject &obj) const
{
    JourneySection section;
    // Both ends come first: their time zones are needed for the section's times, and the type of
    // the start decides below whether a bike is a rented one.
    section.setFrom(parsePlace(obj.value(QLatin1String("from")).toObject()));
    section.setTo(parsePlace(obj.value(QLatin1String("to")).toObject()));

    const auto displayInfo = obj.value(QLatin1String("display_informations")).toObject();
    section.setRoute(parseRoute(section, obj, displayInfo));

    std::vector<Feature> features;
    const auto equipments = displayInfo.value(QLatin1String("equipments")).toArray();
    for (const auto &equipment : equipments) {
        const auto name = equipment.toString();
        // The binary search gives the first entry not less than the name, which can be a different
        // one, so equality is checked before it is used. Unknown equipment is skipped.
        const auto it = std::lower_bound(std::begin(equipmentFeatures), std::end(equipmentFeatures), name,
                                         [](const EquipmentFeature &e, const QString &n) { return e.name < n; });
        if (it != std::end(equipmentFeatures) && it->name == name) {
            FeatureListUtil::add(features, Feature(it->type, Feature::Available));
        }
    }
    section.setFeatures(std::move(features));

    const bool realTime = isRealTime(obj);
    // Departure is read in the zone of the start and arrival in that of the destination, since the
    // service sends local times without an offset. With a single zone, the duration of a section
    // crossing a zone border would be wrong.
    const auto fromZone = section.from().timeZone();
    const auto toZone = section.to().timeZone();
    section.setScheduledDepartureTime(parseDateTime(
        scheduledTime(obj, QLatin1String("base_departure_date_time"), QLatin1String("departure_date_time")), fromZone));
    section.setScheduledArrivalTime(parseDateTime(
        scheduledTime(obj, QLatin1String("base_arrival_date_time"), QLatin1String("arrival_date_time")), toZone));
    // Expected times stay unset for purely scheduled data, so that a plain timetable entry cannot
    // be taken for a confirmed punctual one.
    if (realTime) {
        section.setExpectedArrivalTime(parseDateTime(obj.value(QLatin1String("arrival_date_time")), toZone));
        section.setExpectedDepartureTime(parseDateTime(obj.value(QLatin1String("departure_date_time")), fromZone));
    }

    // Renting, returning and parking a vehicle count as transfers. A type not listed here leaves
    // the section's mode at its default.
    const auto type = obj.value(QLatin1String("type")).toString();
    if (type == QLatin1String("public_transport")) {
        section.setMode(JourneySection::PublicTransport);
    } else if (type == QLatin1String("transfer") || type == QLatin1String("bss_rent") ||
               type == QLatin1String("bss_put_back") || type == QLatin1String("park")) {
        section.setMode(JourneySection::Transfer);
    } else if (type == QLatin1String("waiting")) {
        section.setMode(JourneySection::Waiting);
    } else if (type == QLatin1String("walking") || type == QLatin1String("street_network") ||
               type == QLatin1String("crow_fly")) {
        // The travel mode splits these types further: a car or a bike is individual transport,
        // except for a bike taken from a rental station, and any other or missing mode counts as
        // walking.
        const auto mode = obj.value(QLatin1String("mode")).toString();
        if (mode == QLatin1String("car")) {
            section.setMode(JourneySection::IndividualTransport);
            section.setIndividualTransport(IndividualTransport(IndividualTransport::Car, IndividualTransport::None));
        } else if (mode == QLatin1String("bike")) {
            if (section.from().type() == Location::RentedVehicleStation) {
                section.setMode(JourneySection::RentedVehicle);
                RentalVehicle vehicle;
                vehicle.setType(RentalVehicle::Bicycle);
                vehicle.setNetwork(section.from().rentalVehicleStation().network());
                section.setRentalVehicle(vehicle);
            } else {
                section.setMode(JourneySection::IndividualTransport);
                section.setIndividualTransport(
                    IndividualTransport(IndividualTransport::Bike, IndividualTransport::None));
            }
        } else {
            section.setMode(JourneySection::Walking);
        }
        // The length is in the first entry of the GeoJSON properties array. With an empty array
        // the lookup is undefined and the distance becomes 0.
        const auto properties =
            obj.value(QLatin1String("geojson")).toObject().value(QLatin1String("properties")).toArray();
        section.setDistance(readInt(properties.at(0).toObject().value(QLatin1String("length")), 0));
    }

    const auto stopDateTimes = obj.value(QLatin1String("stop_date_times")).toArray();
    // The first and last entries are the section's own ends and are left out: 5 entries give the 3
    // intermediate stops at indexes 1 to 3, and 2 entries give none.
    if (stopDateTimes.size() > 2) {
        std::vector<Stopover> stops;
        stops.reserve(stopDateTimes.size() - 2);
        for (qsizetype i = 1; i < stopDateTimes.size() - 1; ++i) {
            const auto stopDateTime = stopDateTimes.at(i).toObject();
            Stopover stop;
            stop.setStopPoint(parseLocation(stopDateTime.value(QLatin1String("stop_point")).toObject()));
            parseStopDateTime(stopDateTime, stop);
            // parseStopDateTime judges each entry by its own data_freshness and takes a missing
            // one for real time. The section's freshness overrides that here, or scheduled stops
            // would show expected times.
            if (!realTime) {
                stop.setExpectedArrivalTime({});
                stop.setExpectedDepartureTime({});
            }
            stops.push_back(std::move(stop));
        }
        section.setIntermediateStops(std::move(stops));
    }

    // -1 marks an unknown emission, as opposed to a real value of 0.
    section.setCo2Emission(
        readInt(obj.value(QLatin1String("co2_emission")).toObject().value(QLatin1String("value")), -1));

    const auto polygon = GeoJson::readLineString(obj.value(QLatin1String("geojson")).toObject());
    const auto pathArray = obj.value(QLatin1String("path")).toArray();
    const qsizetype n = polygon.size();
    std::vector<PathSection> pathSections;
    if (!pathArray.isEmpty()) {
        pathSections.reserve(pathArray.size());
        // The first element decides for the whole path which of the two ways of matching
        // instructions to polygon points is used.
        if (pathArray.at(0).toObject().contains(QLatin1String("instruction_start_coordinate"))) {
            // Each instruction starts at the polygon point nearest to its start coordinate.
            qsizetype k = 0;
            // An instruction ends where the next one starts, so each is held back until that start
            // is found. The first begins at point 0 whatever its own coordinate says.
            auto pending = pathSection(pathArray.at(0).toObject());
            for (qsizetype e = 1; e < pathArray.size(); ++e) {
                const auto element = pathArray.at(e).toObject();
                float lat;
                float lon;
                parseCoordinate(element.value(QLatin1String("instruction_start_coordinate")).toObject(), lat, lon);
                const QPointF start(lon, lat);
                // The search begins at the previous start, so the path cannot run backwards, and
                // of equally near points the first wins. For 10 points with later starts nearest
                // to points 2 and 5, the slices are 0 to 2, 2 to 5 and 5 to 9; neighbours share a
                // point, which keeps the drawn line unbroken.
                qsizetype m = k;
                if (k < n) {
                    float best = pointDistance(polygon.at(k), start);
                    for (qsizetype i = k + 1; i < n; ++i) {
                        const float dist = pointDistance(polygon.at(i), start);
                        if (dist < best) {
                            best = dist;
                            m = i;
                        }
                    }
                }
                pending.setPath(slice(polygon, k, m));
                pathSections.push_back(std::move(pending));
                k = m;
                pending = pathSection(element);
            }
            pending.setPath(slice(polygon, k, n - 1));
            pathSections.push_back(std::move(pending));
        } else {
            // Each instruction covers the polygon segments whose summed length comes closest to its own.
            qsizetype k = 0;
            qsizetype j = 0;
            for (const auto &elementValue : pathArray) {
                const auto element = elementValue.toObject();
                const float length = float(readInt(element.value(QLatin1String("length")), 0));
                qsizetype i = k;
                float sum = 0.0f;
                // The large initial value makes the end of the first segment win when that segment
                // alone reaches the length, so an instruction takes at least one segment while one
                // remains.
                float previousRemainder = std::numeric_limits<float>::max();
                while (true) {
                    // The polygon is used up. The end is set one past the last point, and slice()
                    // clamps it; instructions after this one start behind the polygon and get an
                    // empty path but keep their description.
                    if (i + 1 >= n) {
                        j = i + 1;
                        break;
                    }
                    sum += pointDistance(polygon.at(i), polygon.at(i + 1));
                    const float remainder = length - sum;
                    if (remainder > 0.0f) {
                        previousRemainder = remainder;
                        ++i;
                        continue;
                    }
                    // Compares the shortfall before this segment with the overshoot after it. With
                    // segments of 40 each and lengths 70 and 50, the first instruction falls 30
                    // short after one segment and overshoots by 10 after two, so it ends at point
                    // 2; the second starts there and runs to the end.
                    j = previousRemainder < std::abs(remainder) ? i : i + 1;
                    break;
                }
                auto section = pathSection(element);
                section.setPath(slice(polygon, k, j));
                pathSections.push_back(std::move(section));
                k = j;
            }
            // Rounded lengths can add up to less than the polygon. The remaining points go to the
            // last instruction so that the path still reaches the destination; point j is already
            // in it, hence j + 1.
            if (j + 1 < n) {
                auto &last = pathSections.back();
                auto points = last.path();
                points.append(polygon.mid(j + 1));
                last.setPath(points);
            }
        }
    } else if (!polygon.isEmpty()) {
        PathSection pathSection;
        pathSection.setPath(polygon);
        pathSections.push_back(std::move(pathSection));
    }
    if (!pathSections.empty()) {
        Path path;
        path.setSections(std::move(pathSections));
        section.setPath(path);
    }

    return section;
}

// Converts one entry of a departure or arrival board. The direction text comes from the display
// information, the destination from the route object.
Stopover NavitiaParser::parseDeparture(const QJsonObject &obj) const
{
    Stopover stopover;
    const auto displayInfo = obj.value(QLatin1String("display_informations")).toObject();
    auto route = parseRoute(stopover, obj, displayInfo);
    route.setDestination(
        parsePlace(obj.value(QLatin1String("route")).toObject().value(QLatin1String("direction")).toObject()));
    stopover.setRoute(route);

    // Has to precede parseStopDateTime, which takes the time zone from the stop point.
    stopover.setStopPoint(parseLocation(obj.value(QLatin1String("stop_point")).toObject()));
    parseStopDateTime(obj.value(QLatin1String("stop_date_time")).toObject(), stopover);
    return stopover;
}

// Unwraps a place: embedded_type names the member that holds the actual object. The wrapper's name
// replaces the label set by parseLocation. Types other than stops keep what parseLocation chose,
// such as a rental station.
Location NavitiaParser::parsePlace(const QJsonObject &obj)
{
    const auto embeddedType = obj.value(QLatin1String("embedded_type")).toString();
    auto location = parseLocation(obj.value(embeddedType).toObject());
    location.setName(obj.value(QLatin1String("name")).toString());
    if (embeddedType == QLatin1String("stop_point") || embeddedType == QLatin1String("stop_area")) {
        location.setType(Location::Stop);
    }
    return location;
}

Location NavitiaParser::parseLocation(const QJsonObject &obj)
{
    Location location;
    location.setName(obj.value(QLatin1String("label")).toString());

    float lat;
    float lon;
    parseCoordinate(obj.value(QLatin1String("coord")).toObject(), lat, lon);
    location.setCoordinate(lat, lon);

    const auto stopArea = obj.value(QLatin1String("stop_area")).toObject();
    auto timeZone = obj.value(QLatin1String("timezone")).toString();
    // A stop point may carry its zone only on its stop area. If neither has one, the zone stays
    // unset and parseDateTime uses the system's local time.
    if (timeZone.isEmpty()) {
        timeZone = stopArea.value(QLatin1String("timezone")).toString();
    }
    if (!timeZone.isEmpty()) {
        location.setTimeZone(QTimeZone(timeZone.toUtf8()));
    }

    // Level 10 supplies the postal code and level 8 the locality; other levels are ignored, and a
    // later region of the same level overwrites an earlier one.
    const auto regions = obj.value(QLatin1String("administrative_regions")).toArray();
    for (const auto &regionValue : regions) {
        const auto region = regionValue.toObject();
        const auto level = readInt(region.value(QLatin1String("level")), 0);
        if (level == 10) {
            location.setPostalCode(region.value(QLatin1String("zip_code")).toString());
        } else if (level == 8) {
            location.setLocality(region.value(QLatin1String("name")).toString());
        }
    }

    auto codes = obj.value(QLatin1String("codes")).toArray();
    // The stop area's codes are used only if the object has none of its own.
    if (codes.isEmpty()) {
        codes = stopArea.value(QLatin1String("codes")).toArray();
    }
    for (const auto &codeValue : codes) {
        const auto code = codeValue.toObject();
        if (code.value(QLatin1String("type")).toString() == QLatin1String("UIC8")) {
            // The UIC station number without its check digit.
            location.setIdentifier(StationCodeCheck::uicIdentifierType(),
                                   code.value(QLatin1String("value")).toString().left(7));
        }
    }

    const auto id = obj.value(QLatin1String("id")).toString();
    if (id.startsWith(osmNodePrefix)) {
        // Builds the element identifier with "n" for node, so "poi:osm:node:123" becomes "n123".
        location.setIdentifier(QStringLiteral("osm"), QLatin1Char('n') + QStringView(id).mid(osmNodePrefix.size()));
    }

    // Bicycle rental stations are recognised by their POI type. Vehicle and stand counts that the
    // answer does not give are set to -1, which keeps them apart from an empty station.
    if (obj.value(QLatin1String("poi_type")).toObject().value(QLatin1String("id")).toString() ==
        QLatin1String("poi_type:amenity:bicycle_rental")) {
        RentalVehicleNetwork network;
        network.setName(obj.value(QLatin1String("properties")).toObject().value(QLatin1String("network")).toString());
        const auto stands = obj.value(QLatin1String("stands")).toObject();
        RentalVehicleStation station;
        station.setNetwork(network);
        station.setAvailableVehicles(readInt(stands.value(QLatin1String("available_bikes")), -1));
        station.setCapacity(readInt(stands.value(QLatin1String("total_stands")), -1));
        location.setType(Location::RentedVehicleStation);
        location.setData(station);
    }

    return location;
}

// Requires the stop point to be set already, as its zone applies to both times. Expected times are
// written only for real-time data.
void NavitiaParser::parseStopDateTime(const QJsonObject &obj, Stopover &stopover)
{
    const auto zone = stopover.stopPoint().timeZone();
    stopover.setScheduledDepartureTime(parseDateTime(
        scheduledTime(obj, QLatin1String("base_departure_date_time"), QLatin1String("departure_date_time")), zone));
    stopover.setScheduledArrivalTime(parseDateTime(
        scheduledTime(obj, QLatin1String("base_arrival_date_time"), QLatin1String("arrival_date_time")), zone));
    if (isRealTime(obj)) {
        stopover.setExpectedDepartureTime(parseDateTime(obj.value(QLatin1String("departure_date_time")), zone));
        stopover.setExpectedArrivalTime(parseDateTime(obj.value(QLatin1String("arrival_date_time")), zone));
    }
}

QDateTime NavitiaParser::parseDateTime(const QJsonValue &value, const QTimeZone &zone)
{
    // "yyyyMMddTHHmmss", read by hand: it is by far the most frequent value of an answer.
    const auto text = value.toString();
    // The fixed layout lets each field be read by position once length and separator match. A
    // missing value arrives as an empty string and ends here with an invalid time.
    if (text.size() != 15 || text.at(8) != QLatin1Char('T')) {
        return {};
    }
    // Accepts plain digits only, so signs and spaces are refused. "08" is built as 0, then 0 * 10
    // + 8; at most four digits are read, so the int cannot overflow.
    const auto number = [&text](qsizetype pos, qsizetype length, int &result) {
        result = 0;
        for (qsizetype i = pos; i < pos + length; ++i) {
            const auto c = text.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return false;
            }
            result = result * 10 + (c.unicode() - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!number(0, 4, year) || !number(4, 2, month) || !number(6, 2, day) || !number(9, 2, hour) ||
        !number(11, 2, minute) || !number(13, 2, second)) {
        return {};
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits alone do not make a date: month 13 or hour 24 gets this far and is rejected here.
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    return zone.isValid() ? QDateTime(date, time, zone) : QDateTime(date, time);
}

// Sets both values or neither: unless lat and lon are both strings holding numbers, both stay NaN.
// That keeps a missing coordinate distinct from the real position 0, 0.
void NavitiaParser::parseCoordinate(const QJsonObject &obj, float &latitude, float &longitude)
{
    latitude = std::numeric_limits<float>::quiet_NaN();
    longitude = std::numeric_limits<float>::quiet_NaN();
    const auto latValue = obj.value(QLatin1String("lat"));
    const auto lonValue = obj.value(QLatin1String("lon"));
    if (!latValue.isString() || !lonValue.isString()) {
        return;
    }
    bool latOk = false;
    bool lonOk = false;
    const float lat = latValue.toString().toFloat(&latOk);
    const float lon = lonValue.toString().toFloat(&lonOk);
    if (latOk && lonOk) {
        latitude = lat;
        longitude = lon;
    }
}

// Maps an id such as "physical_mode:Bus" to Line::Bus. The match is exact and case-sensitive; a
// missing prefix or an unlisted name gives Unknown.
Line::Mode NavitiaParser::parsePhysicalMode(QStringView id)
{
    if (!id.startsWith(physicalModePrefix)) {
        return Line::Unknown;
    }
    const auto name = id.mid(physicalModePrefix.size());
    for (const auto &mode : Navitia::physicalModes) {
        if (name == mode.name) {
            return mode.mode;
        }
    }
    return Line::Unknown;
}

// Keeps the links for paging through journeys. An answer without one of them leaves that member
// unchanged, and relations other than next and prev are skipped.
void NavitiaParser::parseLinks(const QJsonArray &links)
{
    for (const auto &linkValue : links) {
        const auto link = linkValue.toObject();
        const auto rel = link.value(QLatin1String("rel")).toString();
        if (rel == QLatin1String("next")) {
            nextLink = QUrl(link.value(QLatin1String("href")).toString(), QUrl::TolerantMode);
        } else if (rel == QLatin1String("prev")) {
            prevLink = QUrl(link.value(QLatin1String("href")).toString(), QUrl::TolerantMode);
        }
    }
}

// Appends to the attributions gathered so far instead of replacing them.
void NavitiaParser::parseAttributions(const QJsonArray &publishers)
{
    attributions.reserve(attributions.size() + publishers.size());
    for (const auto &publisherValue : publishers) {
        const auto publisher = publisherValue.toObject();
        Attribution attribution;
        attribution.setName(publisher.value(QLatin1String("name")).toString());
        const auto urlText = publisher.value(QLatin1String("url")).toString();
        QUrl url(urlText);
        if (!url.isEmpty()) {
            // Publishers also give bare host names ("www.navitia.io"), which read as a relative path.
            if (url.scheme().isEmpty() && url.host().isEmpty()) {
                url = QUrl(QLatin1String("https://") + urlText);
            }
            // Also turns an http address into https. An empty URL skips this block, since a scheme
            // alone would make it non-empty.
            url.setScheme(QStringLiteral("https"));
        }
        attribution.setUrl(url);
        attribution.setLicense(publisher.value(QLatin1String("license")).toString());
        attributions.push_back(std::move(attribution));
    }
}

// Returns the first stored disruption whose uri equals the id, or an empty object if there is
// none.
QJsonObject NavitiaParser::findDisruption(const QString &id) const
{
    for (const auto &disruption : m_disruptions) {
        const auto obj = disruption.toObject();
        if (obj.value(QLatin1String("uri")).toString() == id) {
            return obj;
        }
    }
    return {};
}

// Resolves a disruption link and adds its message to the target as a note. Only the effect
// NO_SERVICE changes the target's disruption effect; others show up in the note alone. The text is
// empty if the id is unknown or the disruption has no web message.
template<typename T>
void NavitiaParser::parseDisruptionLink(T &target, const QJsonObject &link) const
{
    if (link.value(QLatin1String("type")).toString() != QLatin1String("disruption")) {
        return;
    }
    const auto disruption = findDisruption(link.value(QLatin1String("id")).toString());
    if (disruption.value(QLatin1String("severity")).toObject().value(QLatin1String("effect")).toString() ==
        QLatin1String("NO_SERVICE")) {
        target.setDisruptionEffect(Disruption::NoService);
    }
    target.addNote(parseDisruptionMessage(disruption));
}

// The template is defined in this source file, so code elsewhere can link only to instantiations
// exported here. A further target type used from outside needs its own line.
template VELMORA_EXPORT void NavitiaParser::parseDisruptionLink<JourneySection>(JourneySection &,
                                                                                const QJsonObject &) const;
template VELMORA_EXPORT void NavitiaParser::parseDisruptionLink<Stopover>(Stopover &, const QJsonObject &) const;

// Messages come in variants per channel; the first one meant for the web is taken and the others
// are ignored.
QString NavitiaParser::parseDisruptionMessage(const QJsonObject &disruption)
{
    const auto messages = disruption.value(QLatin1String("messages")).toArray();
    for (const auto &messageValue : messages) {
        const auto message = messageValue.toObject();
        const auto types = message.value(QLatin1String("channel")).toObject().value(QLatin1String("types")).toArray();
        if (types.contains(QLatin1String("web"))) {
            return message.value(QLatin1String("text")).toString();
        }
    }
    return {};
}
