/*
 * Turns the JSON answers of OpenTripPlanner's GraphQL interfaces into locations, stopovers and
 * journeys. The parse methods follow the nesting of the answer: a journey is built from legs, a
 * leg or departure from places and a route, and a place from up to three JSON fragments merged
 * into one location. Alerts travel separately: parseLine collects them in the parser, and
 * takeAlerts hands them to the departure or section being built, so it must run after the route is
 * parsed and before the next one. As const methods change this state, a parser must not be shared
 * between threads. Paging contexts are available after parseJourneys.
 */
#include "opentripplannerparser.h"

#include "featurelistutil.h"
#include "ifoptutil.h"
#include "individualtransport.h"
#include "line.h"
#include "modemapping.h"
#include "path.h"
#include "pathsection.h"
#include "polylinedecoder.h"
#include "rentalvehicle.h"
#include "rentalvehiclestation.h"

#include <QColor>
#include <QDebug>
#include <QLocale>
#include <QPolygonF>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

/** The UTC date-time @p msecs milliseconds after the epoch, truncated; invalid for numbers no date-time
 *  can hold (answers may send any number).
 */
QDateTime utcFromMSecs(double msecs)
{
    // The condition is negated so that NaN, for which both comparisons are false, is refused too.
    // The upper limit rounds up to 2^63 as a double, one more than a qint64 holds, so the
    // comparison has to be strict.
    if (!(msecs > double(std::numeric_limits<qint64>::min()) && msecs < double(std::numeric_limits<qint64>::max()))) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC);
}

/** @p value truncated to an int; 0 for numbers no int holds. */
int truncatedInt(double value)
{
    // The margin of 1.0 admits numbers whose fraction is cut off into range: 2147483647.9 gives
    // 2147483647, whereas 2147483648.0 gives 0. Converting a number outside the range without this
    // check would be undefined behaviour.
    if (!(value > double(std::numeric_limits<int>::min()) - 1.0 &&
          value < double(std::numeric_limits<int>::max()) + 1.0)) {
        return 0;
    }
    return int(value);
}

/** Departure boards: numbers are seconds after "serviceDay", strings ISO 8601 with their offset. */
QDateTime parseDepartureTime(const QJsonValue &value, double serviceDay)
{
    if (value.isDouble()) {
        // Both parts are seconds, and the sum is cut to whole seconds before it becomes
        // milliseconds. A service day of 1700000000 and a value of 3600 give 1700003600000 ms.
        // Values above 86400 need no special case and simply reach into the next day.
        return utcFromMSecs(std::trunc(value.toDouble() + serviceDay) * 1000.0);
    }
    if (value.isUndefined()) {
        return {};
    }
    // JSON null arrives here as well; its text is empty, which gives an invalid date-time just
    // like a missing value.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

/** Journeys: numbers are milliseconds since the epoch, strings ISO 8601. */
QDateTime parseJourneyTime(const QJsonValue &value)
{
    if (value.isDouble()) {
        return utcFromMSecs(value.toDouble());
    }
    if (value.isString()) {
        return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    }
    // Null and missing values end here. Callers rely on the invalid result: parseJourneySection
    // then falls back to delays, and an invalid paging time means there is no further page.
    return {};
}

/** A hexadecimal colour without "#"; JSON null, missing and unreadable values give no colour. */
QColor parseColor(const QJsonValue &value)
{
    if (!value.isString()) {
        return {};
    }
    // "ff8800" is read as "#ff8800". Text that is no colour gives an invalid QColor rather than an
    // error.
    return QColor::fromString(QString(QLatin1Char('#') + value.toString()));
}

// Maps one spelling of the bicycle rule to the availability reported for the feature.
struct BikesAllowedValue
{
    QLatin1String name;
    Feature::Availability availability;
};

// Holds the upper-case and the camel-case spelling of each value, as the schemas differ. The
// comparison is exact; a text not listed here adds no feature at all, which is different from
// Feature::Unknown.
constexpr BikesAllowedValue bikesAllowedValues[] = {
    {"ALLOWED"_L1, Feature::Available},      {"NOT_ALLOWED"_L1, Feature::Unavailable},
    {"NO_INFORMATION"_L1, Feature::Unknown}, {"allowed"_L1, Feature::Available},
    {"notAllowed"_L1, Feature::Unavailable}, {"noInformation"_L1, Feature::Unknown},
};

// The types parseJourneySection counts when it checks whether a network offers a single kind of
// vehicle. Types outside this mask do not take part in the count.
constexpr RentalVehicle::VehicleTypes singleVehicleTypes =
    RentalVehicle::Bicycle | RentalVehicle::Pedelec | RentalVehicle::ElectricKickScooter | RentalVehicle::ElectricMoped;

// Tells apart the two classes parseRentalVehicleData can put into its QVariant. The exact type is
// compared, so no conversion between them can blur the result.
bool isRentalVehicle(const QVariant &data)
{
    return data.metaType() == QMetaType::fromType<RentalVehicle>();
}

/** Finds the polygon points nearest to given coordinates by Location::distance, for every step of a leg.
 *
 *  Comparing Location::distance for every point of a long polygon and every step is most of the work of a
 *  journey with a path. The distance grows with the haversine term a = sin²(Δφ/2) + cos φ1 cos φ2 sin²(Δλ/2),
 *  which is computed here as Location::distance does, with the points' cosines computed once; only the points
 *  whose term is within rounding of the smallest are then measured, so that the result, ties included, is the
 *  one comparing all distances gives.
 */
class NearestPointSearch
{
public:
    // Keeps a reference, so the polygon must outlive the search and stay unchanged: the cosines
    // are stored under the index of their point.
    explicit NearestPointSearch(const QPolygonF &polygon)
        : m_polygon(polygon)
    {
        m_cosLatitudes.reserve(std::size_t(polygon.size()));
        for (const auto &p : polygon) {
            // The detour through float gives the latitude the same rounding as the arguments of
            // Location::distance in find. With unrounded values the terms could rank points
            // differently from the measured distances.
            m_cosLatitudes.push_back(std::cos(double(float(p.y())) * degToRad));
        }
    }

    /** The first point from @p begin on that is nearest to @p lat, @p lon; -1 when no point has a distance. */
    qsizetype find(qsizetype begin, float lat, float lon)
    {
        const double cosLat = std::cos(double(lat) * degToRad);
        // Clears what the previous step left behind. Infinity marks points that are not computed
        // in this run, those before begin and those skipped by latitude, and keeps them out of the
        // second pass once some point has a finite term.
        m_terms.assign(std::size_t(m_polygon.size()), std::numeric_limits<double>::infinity());
        double smallest = std::numeric_limits<double>::infinity();
        for (qsizetype j = begin; j < m_polygon.size(); ++j) {
            const auto &p = m_polygon.at(j);
            const double sinLat = std::sin(double(float(p.y()) - lat) * degToRad / 2.0);
            const double latitudeTerm = sinLat * sinLat;
            // The rest of the term is not negative: a point already too far in latitude alone is no candidate.
            if (!(latitudeTerm <= limit(smallest))) {
                continue;
            }
            const double sinLon = std::sin(double(float(p.x()) - lon) * degToRad / 2.0);
            const double term = latitudeTerm + m_cosLatitudes[std::size_t(j)] * cosLat * sinLon * sinLon;
            m_terms[std::size_t(j)] = term;
            // If the term is NaN, std::min returns its first argument, so one broken point does
            // not spoil the minimum for the others.
            smallest = std::min(smallest, term);
        }

        qsizetype nearest = -1;
        float best = std::numeric_limits<float>::infinity();
        // The limit is final only now. Points let through early in the first loop, while the
        // minimum was still large, drop out here, so that few calls to Location::distance remain.
        const double candidateLimit = limit(smallest);
        for (qsizetype j = begin; j < m_polygon.size(); ++j) {
            if (!(m_terms[std::size_t(j)] <= candidateLimit)) {
                continue;
            }
            const auto &p = m_polygon.at(j);
            const float distance = Location::distance(float(p.y()), float(p.x()), lat, lon);
            // The strict comparison keeps the first of several equally near points. On a route
            // that passes a spot twice this picks the earlier pass, so the loop in between is left
            // for later sections. NaN never compares as smaller.
            if (distance < best) {
                best = distance;
                nearest = j;
            }
        }
        return nearest;
    }

private:
    // π / 180.
    static constexpr double degToRad = 0.017453292519943295;

    /** Terms up to this far above @p term may round to a distance as short; far more than rounding can do. */
    static double limit(double term) { return term * (1.0 + 1e-5) + 1e-18; }

    // Not owned; see the constructor.
    const QPolygonF &m_polygon;
    // Cosine of each point's latitude, in the order of the polygon. They depend on the polygon
    // alone and so serve all steps of the leg.
    std::vector<double> m_cosLatitudes;
    // Working space of find, kept as a member so that its memory is reused from one step to the
    // next.
    std::vector<double> m_terms;
};

/** The polygon split at the points nearest to each step's coordinate, one path section per step. */
Path splitPath(const QPolygonF &polygon, const QJsonArray &steps)
{
    std::vector<PathSection> sections;
    sections.reserve(steps.size());
    // Created once for the whole leg, as the preparation in its constructor is what the steps
    // share.
    NearestPointSearch search(polygon);
    qsizetype begin = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const auto step = steps.at(i).toObject();
        // The last step runs to the end of the polygon. The same end applies when no nearest point
        // is found; the steps after it are then left with the final point.
        qsizetype end = polygon.size() - 1;
        if (i + 1 < steps.size() && !polygon.isEmpty()) {
            const auto next = steps.at(i + 1).toObject();
            const float lat = next.value("lat"_L1).toDouble();
            const float lon = next.value("lon"_L1).toDouble();
            // The search starts at the current section's first point, so the split points never
            // move backwards along the route.
            const auto nearest = search.find(begin, lat, lon);
            if (nearest >= 0) {
                end = nearest;
            }
        }
        PathSection section;
        if (!polygon.isEmpty()) {
            // Both ends are included, so neighbouring sections share their split point and the
            // drawn line has no gap. With 10 points and a split at index 4 the first section holds
            // points 0 to 4 and the second 4 to 9, which is mid(0, 5) and mid(4, 6).
            section.setPath(polygon.mid(begin, end - begin + 1));
        }
        // Set without regard to the geometry, so the directions survive even when the answer has
        // no usable polygon.
        section.setDescription(step.value("legStepText"_L1).toString());
        sections.push_back(std::move(section));
        // With an empty polygon end is -1, which must not become a start index.
        begin = std::max<qsizetype>(end, 0);
    }
    Path path;
    path.setSections(std::move(sections));
    return path;
}

} // namespace

OpenTripPlannerParser::OpenTripPlannerParser(const QString &identifierType, const QString &ifoptPrefix)
    : m_identifierType(identifierType)
    , m_ifoptPrefix(ifoptPrefix)
{ }

OpenTripPlannerParser::~OpenTripPlannerParser() = default;

// Has to be called before parsing. Networks not in this table are still accepted and get their
// identifier as name.
void OpenTripPlannerParser::setKnownRentalVehicleNetworks(const QHash<QString, RentalVehicleNetwork> &networks)
{
    m_knownNetworks = networks;
}

// Its date-time is invalid before parseJourneys has run and when the answer named no later page.
OpenTripPlannerRequestContext OpenTripPlannerParser::nextJourneyContext() const
{
    return m_nextJourneyContext;
}

// The counterpart for earlier journeys, under the same conditions.
OpenTripPlannerRequestContext OpenTripPlannerParser::previousJourneyContext() const
{
    return m_previousJourneyContext;
}

// Adds what one JSON object knows to a location that may already be partly filled, and returns
// false if the place should be dropped. Because parseLocation applies it to several objects in
// turn, absent values must leave the earlier ones alone.
bool OpenTripPlannerParser::parseLocationFragment(const QJsonObject &object, Location &location) const
{
    // A platform stands for its station.
    const auto parent = object.value("parentStation"_L1).toObject();
    // The platform's own values are not read at all, so name, coordinate and identifier are the
    // station's. That is why several platforms can yield equal locations, which
    // parseLocationsByCoordinate merges.
    if (!parent.isEmpty()) {
        location.setType(Location::Stop);
        return parseLocationFragment(parent, location);
    }

    // The first name found wins, unlike coordinates and identifiers, where a later fragment
    // replaces the earlier one.
    if (location.name().isEmpty()) {
        location.setName(object.value("name"_L1).toString());
    }
    const auto lat = object.value("lat"_L1);
    if (lat.isDouble()) {
        location.setLatitude(lat.toDouble());
    }
    const auto lon = object.value("lon"_L1);
    if (lon.isDouble()) {
        location.setLongitude(lon.toDouble());
    }
    const auto timeZone = object.value("timezone"_L1).toString();
    if (!timeZone.isEmpty()) {
        const QTimeZone tz(timeZone.toUtf8());
        // An unknown time zone name is ignored, and the location keeps the zone it had.
        if (tz.isValid()) {
            location.setTimeZone(tz);
        }
    }
    const auto id = object.value("id"_L1).toString();
    if (!id.isEmpty()) {
        location.setIdentifier(m_identifierType, id);
        // The size check guarantees that the character after the prefix exists and that something
        // follows it. With prefix "1", the identifier "1:de:08111:6115" yields "de:08111:6115",
        // which is stored in addition to the full identifier if it is a valid IFOPT.
        if (!m_ifoptPrefix.isEmpty() && id.size() > m_ifoptPrefix.size() + 1 && id.startsWith(m_ifoptPrefix) &&
            id.at(m_ifoptPrefix.size()) == QLatin1Char(':')) {
            const auto ifopt = QStringView(id).mid(m_ifoptPrefix.size() + 1);
            if (IfoptUtil::isValid(ifopt)) {
                location.setIdentifier(IfoptUtil::identifierType(), ifopt.toString());
            }
        }
    }

    const auto rental = object.value("bikeRentalStation"_L1).toObject();
    if (rental.isEmpty()) {
        // A vehicle mode marks the place as a stop just when its type is still the general Place,
        // so a more specific type set by an earlier fragment is kept. "CARPOOL" overrides it in
        // any case.
        const auto vehicleMode = object.value("vehicleMode"_L1).toString();
        if (vehicleMode == "CARPOOL"_L1) {
            location.setType(Location::CarpoolPickupDropoff);
        } else if (!vehicleMode.isEmpty() && location.type() == Location::Place) {
            location.setType(Location::Stop);
        }
        return true;
    }

    // The result decides the location type, since the same JSON object can describe a docking
    // station or a single vehicle. In both cases an invalid network makes the return value false,
    // and parseLocation then discards the place.
    const auto data = parseRentalVehicleData(rental);
    location.setData(data);
    if (isRentalVehicle(data)) {
        location.setType(Location::RentedVehicle);
        return data.value<RentalVehicle>().network().isValid();
    }
    location.setType(Location::RentedVehicleStation);
    return data.value<RentalVehicleStation>().network().isValid();
}

QVariant OpenTripPlannerParser::parseRentalVehicleData(const QJsonObject &station) const
{
    RentalVehicleNetwork network;
    const auto networks = station.value("networks"_L1).toArray();
    if (!networks.isEmpty()) {
        // The first network listed is used; further ones have no effect.
        const auto networkId = networks.at(0).toString();
        const auto it = m_knownNetworks.constFind(networkId);
        if (it != m_knownNetworks.constEnd()) {
            network = it.value();
        } else {
            network.setName(networkId);
        }
    }

    // -1 stands for an unknown number. It keeps missing values apart from a real 0, so a station
    // without availability data is not mistaken for a free-floating vehicle below.
    const int spaces = station.value("spacesAvailable"_L1).toInt(-1);
    const int vehicles = station.value("bikesAvailable"_L1).toInt(-1);
    // A "station" without room that holds one vehicle is how free-floating vehicles are reported.
    if (spaces == 0 && vehicles == 1) {
        RentalVehicle vehicle;
        vehicle.setNetwork(network);
        // The vehicle takes over the types of its network, as the station object is not asked for
        // a type of its own.
        vehicle.setType(RentalVehicle::VehicleType(int(network.vehicleTypes())));
        return QVariant::fromValue(vehicle);
    }

    RentalVehicleStation result;
    result.setNetwork(network);
    result.setCapacity(spaces);
    result.setAvailableVehicles(vehicles);
    return QVariant::fromValue(result);
}

// Merges the rental station, the stop and the place itself, in this order. The order sets the
// priority: a name from the station or stop beats the place's own, while a coordinate in the place
// replaces theirs. An empty location is returned for places to be dropped, and callers test for
// that.
Location OpenTripPlannerParser::parseLocation(const QJsonObject &place) const
{
    Location location;
    // For a place without a rental station this reads an empty object, which changes nothing and
    // returns true.
    bool keep = parseLocationFragment(place.value("bikeRentalStation"_L1).toObject(), location);
    const auto stop = place.value("stop"_L1).toObject();
    if (!stop.isEmpty()) {
        location.setType(Location::Stop);
        // The call stands on the left of && so that it is made even if keep is already false; the
        // other way round the fragment would be skipped.
        keep = parseLocationFragment(stop, location) && keep;
    }
    keep = parseLocationFragment(place, location) && keep;
    return keep ? location : Location();
}

std::vector<Location> OpenTripPlannerParser::parseLocationsByCoordinate(const QJsonObject &data) const
{
    const auto edges = data.value("stopsByRadius"_L1).toObject().value("edges"_L1).toArray();
    std::vector<std::pair<QString, Location>> found;
    found.reserve(edges.size());
    for (const auto &edge : edges) {
        auto location = parseLocation(edge.toObject().value("node"_L1).toObject());
        if (!location.isEmpty()) {
            // Read before the location is moved into the pair, as the moved-from object could no
            // longer supply it.
            auto id = location.identifier(m_identifierType);
            found.emplace_back(std::move(id), std::move(location));
        }
    }
    // Platforms of one station come back as that station several times.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &lhs, const auto &rhs) { return lhs.first < rhs.first; });
    // Keeps the first entry of each identifier. As the sort is stable, that is the one the service
    // listed first. The sorting also means that the result is ordered by identifier, not by
    // distance.
    const auto last = std::unique(found.begin(), found.end(),
                                  [](const auto &lhs, const auto &rhs) { return lhs.first == rhs.first; });
    std::vector<Location> result;
    result.reserve(std::distance(found.begin(), last));
    for (auto it = found.begin(); it != last; ++it) {
        result.push_back(std::move(it->second));
    }
    return result;
}

// Keeps the order of the answer and does not merge equal stations; places that parseLocation
// rejects are left out.
std::vector<Location> OpenTripPlannerParser::parseLocationsByName(const QJsonObject &data) const
{
    const auto stations = data.value("stations"_L1).toArray();
    std::vector<Location> result;
    result.reserve(stations.size());
    for (const auto &station : stations) {
        auto location = parseLocation(station.toObject());
        if (!location.isEmpty()) {
            result.push_back(std::move(location));
        }
    }
    return result;
}

// Rejected places stay in the result as empty locations, so index i of the result belongs to index
// i of the array.
std::vector<Location> OpenTripPlannerParser::parseLocationsArray(const QJsonArray &array) const
{
    std::vector<Location> result;
    result.reserve(array.size());
    for (const auto &place : array) {
        result.push_back(parseLocation(place.toObject()));
    }
    return result;
}

std::vector<Location> OpenTripPlannerParser::parseGeocodeResult(const QJsonArray &array) const
{
    std::vector<Location> result;
    result.reserve(array.size());
    for (const auto &value : array) {
        const auto obj = value.toObject();
        Location location;
        location.setLatitude(obj.value("lat"_L1).toDouble());
        location.setLongitude(obj.value("lng"_L1).toDouble());
        auto name = obj.value("description"_L1).toString();
        // 5 is the length of "stop " with its blank: "stop Main Street" becomes "Main Street". The
        // comparison is case-sensitive.
        if (name.startsWith("stop "_L1)) {
            name.remove(0, 5);
        }
        location.setName(name);
        location.setIdentifier(m_identifierType, obj.value("id"_L1).toString());
        result.push_back(std::move(location));
    }
    return result;
}

// Adds one text per alert to the collected notes, in the language that suits the user best. Alerts
// without translations contribute nothing.
void OpenTripPlannerParser::parseAlerts(const QJsonArray &alerts) const
{
    for (const auto &alertValue : alerts) {
        const auto translations = alertValue.toObject().value("alertDescriptionTextTranslations"_L1).toArray();
        if (translations.isEmpty()) {
            continue;
        }
        // Looked up at the first alert that has translations and then kept, so answers without
        // alerts never ask for it.
        if (m_uiLanguages.isEmpty()) {
            m_uiLanguages = QLocale::system().uiLanguages();
        }
        qsizetype chosen = -1;
        // The user's languages form the outer loop, so their order decides and not that of the
        // translations. With "de-DE" before "en-US" and translations "en", "de", the second one is
        // chosen.
        for (const auto &language : std::as_const(m_uiLanguages)) {
            for (qsizetype i = 0; i < translations.size() && chosen < 0; ++i) {
                // The interface language is the longer text, such as "de-DE", and the translation
                // often just "de", so a prefix match is enough.
                if (language.startsWith(translations.at(i).toObject().value("language"_L1).toString())) {
                    chosen = i;
                }
            }
            if (chosen >= 0) {
                break;
            }
        }
        // If no language matches, the first translation is used, as a note in a foreign language
        // is better than none.
        m_alerts.push_back(translations.at(std::max<qsizetype>(chosen, 0)).toObject().value("text"_L1).toString());
    }
}

// Hands over everything collected since the last call. Without clearing the list, the notes of one
// departure or section would appear on all later ones too.
template<typename T>
void OpenTripPlannerParser::takeAlerts(T &target) const
{
    target.addNotes(m_alerts);
    m_alerts.clear();
}

RouteWithFeatures OpenTripPlannerParser::parseLine(const QJsonObject &obj) const
{
    // The alerts are not part of the returned route; the caller that builds the departure or
    // section has to fetch them with takeAlerts.
    parseAlerts(obj.value("alerts"_L1).toArray());

    Line line;
    auto name = obj.value("shortName"_L1).toString();
    if (name.isEmpty()) {
        name = obj.value("longName"_L1).toString();
    }
    line.setName(name);
    line.setOperatorName(obj.value("agency"_L1).toObject().value("name"_L1).toString());

    // The mode comes in three forms: a name in "type", a GTFS route type number in "type", or, if
    // "type" is neither, a name in "transportMode".
    const auto type = obj.value("type"_L1);
    if (type.isString()) {
        line.setMode(ModeMapping::fromModeName(type.toString()));
    } else if (type.isDouble()) {
        line.setMode(ModeMapping::fromGtfsRouteType(type.toInt()));
    } else {
        line.setMode(ModeMapping::fromModeName(obj.value("transportMode"_L1).toString()));
    }

    // Colours are either grouped in a "presentation" object or stand directly in the route; the
    // fallback lets the same two lookups serve both forms.
    const auto presentation = obj.value("presentation"_L1).toObject();
    const auto &colors = presentation.isEmpty() ? obj : presentation;
    line.setColor(parseColor(colors.value("color"_L1)));
    line.setTextColor(parseColor(colors.value("textColor"_L1)));

    RouteWithFeatures result;
    const auto bikesAllowed = obj.value("bikesAllowed"_L1).toString();
    for (const auto &value : bikesAllowedValues) {
        // The loop ends at the first match, so at most one bicycle feature is added.
        if (bikesAllowed == value.name) {
            result.features.emplace_back(Feature::BikeStorage, value.availability);
            break;
        }
    }
    result.route.setLine(line);
    return result;
}

RouteWithFeatures OpenTripPlannerParser::parseRoute(const QJsonObject &trip) const
{
    auto result = parseLine(trip.value("route"_L1).toObject());
    // The trip's own name is used just when the route has neither a short nor a long name.
    if (result.route.line().name().isEmpty()) {
        auto line = result.route.line();
        line.setName(trip.value("tripShortName"_L1).toString());
        result.route.setLine(line);
    }
    result.route.setDirection(trip.value("tripHeadsign"_L1).toString());
    return result;
}

RouteWithFeatures OpenTripPlannerParser::parseInlineRoute(const QJsonObject &leg) const
{
    Line line;
    // The default of -1 matters, because 0 is a real GTFS route type, the tram; a leg without a
    // type would otherwise pass for one.
    line.setMode(ModeMapping::fromGtfsRouteType(leg.value("routeType"_L1).toInt(-1)));
    // Many plan answers carry only the route's names.
    for (const auto key : {"tripShortName"_L1, "routeShortName"_L1, "routeLongName"_L1}) {
        // The names are tried from the most to the least specific, and the first that is not empty
        // is taken: a trip name wins over the route's short name, and that over the long one.
        const auto name = leg.value(key).toString();
        if (!name.isEmpty()) {
            line.setName(name);
            break;
        }
    }
    line.setColor(parseColor(leg.value("routeColor"_L1)));
    line.setTextColor(parseColor(leg.value("routeTextColor"_L1)));

    RouteWithFeatures result;
    result.route.setLine(line);
    result.route.setDirection(leg.value("headsign"_L1).toString());
    return result;
}

// Tries the richest form first: a trip with its route inside, then a bare line, then names in the
// object itself. The last one always gives a result, even if it is an empty route.
RouteWithFeatures OpenTripPlannerParser::detectAndParseRoute(const QJsonObject &obj) const
{
    const auto trip = obj.value("trip"_L1).toObject();
    if (!trip.isEmpty()) {
        return parseRoute(trip);
    }
    const auto line = obj.value("line"_L1).toObject();
    if (!line.isEmpty()) {
        return parseLine(line);
    }
    return parseInlineRoute(obj);
}

Stopover OpenTripPlannerParser::parseDeparture(const QJsonObject &obj) const
{
    Stopover departure;
    // Base for times given as numbers. Times given as strings carry their own date and ignore it.
    const auto serviceDay = std::trunc(obj.value("serviceDay"_L1).toDouble());
    departure.setScheduledArrivalTime(parseDepartureTime(obj.value("scheduledArrival"_L1), serviceDay));
    departure.setScheduledDepartureTime(parseDepartureTime(obj.value("scheduledDeparture"_L1), serviceDay));
    // Without real-time data the expected times stay unset, so users of the stopover can tell a
    // prediction from a plain timetable entry.
    if (obj.value("realtime"_L1).toBool()) {
        departure.setExpectedArrivalTime(parseDepartureTime(obj.value("realtimeArrival"_L1), serviceDay));
        departure.setExpectedDepartureTime(parseDepartureTime(obj.value("realtimeDeparture"_L1), serviceDay));
    }
    departure.setScheduledPlatform(obj.value("stop"_L1).toObject().value("platformCode"_L1).toString());

    auto route = detectAndParseRoute(obj);
    departure.setRoute(route.route);
    departure.setFeatures(std::move(route.features));
    // Must come after detectAndParseRoute, which is where the alerts of this departure were
    // collected.
    takeAlerts(departure);
    return departure;
}

void OpenTripPlannerParser::parseDeparturesForStop(const QJsonObject &place, std::vector<Stopover> &departures) const
{
    // The stop is the same for all its departures, so it is parsed once and then set on each of
    // them.
    const auto stop = parseLocation(place);
    const auto stoptimes = place.value("stoptimes"_L1).toArray();
    for (const auto &stoptime : stoptimes) {
        auto departure = parseDeparture(stoptime.toObject());
        departure.setStopPoint(stop);
        departures.push_back(std::move(departure));
    }
}

std::vector<Stopover> OpenTripPlannerParser::parseDepartures(const QJsonObject &data) const
{
    std::vector<Stopover> departures;
    const auto edges = data.value("nearest"_L1).toObject().value("edges"_L1).toArray();
    for (const auto &edge : edges) {
        parseDeparturesForStop(edge.toObject().value("node"_L1).toObject().value("place"_L1).toObject(), departures);
    }
    return departures;
}

// Flattens departures that are grouped by pattern. The stop is not set here, as it is not taken
// from the patterns; the caller has to add it.
std::vector<Stopover> OpenTripPlannerParser::parseDeparturesArray(const QJsonArray &array) const
{
    std::vector<Stopover> departures;
    for (const auto &pattern : array) {
        const auto times = pattern.toObject().value("times"_L1).toArray();
        for (const auto &time : times) {
            departures.push_back(parseDeparture(time.toObject()));
        }
    }
    return departures;
}

JourneySection OpenTripPlannerParser::parseJourneySection(const QJsonObject &leg) const
{
    JourneySection section;
    section.setScheduledDepartureTime(parseJourneyTime(leg.value("startTime"_L1)));
    section.setScheduledArrivalTime(parseJourneyTime(leg.value("endTime"_L1)));
    if (leg.value("realTime"_L1).toBool()) {
        auto departure = parseJourneyTime(leg.value("expectedStartTime"_L1));
        // Some answers give the expected time itself, others a delay in seconds. Scheduled 10:00
        // with a delay of 120 becomes 10:02, and a missing delay counts as 0, so the expected time
        // then equals the scheduled one. The arrival is treated in the same way.
        if (!departure.isValid()) {
            departure = section.scheduledDepartureTime().addSecs(leg.value("departureDelay"_L1).toInt());
        }
        section.setExpectedDepartureTime(departure);
        auto arrival = parseJourneyTime(leg.value("expectedEndTime"_L1));
        if (!arrival.isValid()) {
            arrival = section.scheduledArrivalTime().addSecs(leg.value("arrivalDelay"_L1).toInt());
        }
        section.setExpectedArrivalTime(arrival);
    }

    const auto from = leg.value("from"_L1).toObject();
    section.setFrom(parseLocation(from));
    // Read here separately because parseLocation does not carry the platform code over into the
    // location.
    section.setScheduledDeparturePlatform(from.value("stop"_L1).toObject().value("platformCode"_L1).toString());
    const auto to = leg.value("to"_L1).toObject();
    section.setTo(parseLocation(to));
    section.setScheduledArrivalPlatform(to.value("stop"_L1).toObject().value("platformCode"_L1).toString());
    section.setDistance(truncatedInt(leg.value("distance"_L1).toDouble()));

    if (leg.value("transitLeg"_L1).toBool()) {
        section.setMode(JourneySection::PublicTransport);
        auto route = detectAndParseRoute(leg);
        section.setRoute(route.route);
        section.setFeatures(std::move(route.features));
    } else {
        const auto mode = leg.value("mode"_L1).toString();
        // The comparisons ignore case because the dialects write modes differently, for example
        // "WALK" and "foot".
        if (mode.compare("WALK"_L1, Qt::CaseInsensitive) == 0 || mode.compare("FOOT"_L1, Qt::CaseInsensitive) == 0) {
            section.setMode(JourneySection::Walking);
        } else if (mode.compare("CAR"_L1, Qt::CaseInsensitive) == 0) {
            section.setMode(JourneySection::IndividualTransport);
            section.setIndividualTransport(IndividualTransport(IndividualTransport::Car, IndividualTransport::None));
        } else if (mode.compare("BICYCLE"_L1, Qt::CaseInsensitive) == 0) {
            const auto fromLocation = section.from();
            RentalVehicle vehicle;
            // The network is looked for at the start first, as a docking station or a
            // free-floating vehicle, and then at the station where the bike is returned. If none
            // is found, the vehicle keeps an invalid network.
            if (fromLocation.rentalVehicleStation().network().isValid()) {
                vehicle.setNetwork(fromLocation.rentalVehicleStation().network());
            } else if (fromLocation.type() == Location::RentedVehicle) {
                vehicle = fromLocation.rentalVehicle();
            } else if (section.to().rentalVehicleStation().network().isValid()) {
                vehicle.setNetwork(section.to().rentalVehicleStation().network());
            }
            const auto types = vehicle.network().vehicleTypes();
            const auto single = int(types & singleVehicleTypes);
            // A number with exactly one bit set shares no bit with its predecessor: 0100 & 0011 is
            // 0, while 0110 & 0101 leaves 0100. With several types, or none, the kind of vehicle
            // is not certain and Bicycle is assumed.
            const bool oneType = single != 0 && (single & (single - 1)) == 0;
            vehicle.setType(oneType ? RentalVehicle::VehicleType(int(types)) : RentalVehicle::Bicycle);
            // Either sign is enough: the service's flag, or a network found at one of the ends.
            // With neither, the leg counts as a ride on the traveller's own bike.
            if (leg.value("rentedBike"_L1).toBool() || vehicle.network().isValid()) {
                section.setMode(JourneySection::RentedVehicle);
                section.setRentalVehicle(vehicle);
            } else {
                section.setMode(JourneySection::IndividualTransport);
                section.setIndividualTransport(
                    IndividualTransport(IndividualTransport::Bike, IndividualTransport::None));
            }
        } else {
            // The section keeps its default mode but is still returned with its times and places,
            // so the journey has no missing leg.
            qWarning() << "Unhandled OTP mode:" << mode;
        }
    }
    takeAlerts(section);

    const auto intermediateStops = leg.value("intermediateStops"_L1).toArray();
    std::vector<Stopover> stops;
    stops.reserve(intermediateStops.size());
    for (const auto &value : intermediateStops) {
        const auto obj = value.toObject();
        Stopover stop;
        stop.setStopPoint(parseLocation(obj));
        // Each entry is the stop itself, so the platform code is found directly in it and not in a
        // nested "stop" as for the two ends of the leg.
        stop.setScheduledPlatform(obj.value("platformCode"_L1).toString());
        stop.setScheduledArrivalTime(parseJourneyTime(obj.value("scheduledArrivalTime"_L1)));
        stop.setScheduledDepartureTime(parseJourneyTime(obj.value("scheduledDepartureTime"_L1)));
        stop.setExpectedArrivalTime(parseJourneyTime(obj.value("expectedArrivalTime"_L1)));
        stop.setExpectedDepartureTime(parseJourneyTime(obj.value("expectedDepartureTime"_L1)));
        stops.push_back(std::move(stop));
    }
    section.setIntermediateStops(std::move(stops));

    const auto geometry = leg.value("legGeometry"_L1).toObject();
    const QByteArray points = geometry.value("points"_L1).toString().toUtf8();
    // An encoded polyline needs at least one character for each number and so two for each point.
    // Half the size of the text is therefore an upper bound for the number of points.
    QPolygonF polygon;
    // The announced length only sizes the polygon; a bogus value must not make us allocate a lot.
    polygon.reserve(std::clamp<qsizetype>(geometry.value("length"_L1).toInt(), 0, points.size() / 2));
    PolylineDecoder<2> decoder(points);
    decoder.readPolygon(polygon);

    const auto steps = leg.value("steps"_L1).toArray();
    // With steps the path is split so that each direction gets its stretch; otherwise the whole
    // polygon forms a single section. A leg with neither steps nor points keeps an unset path.
    if (!steps.isEmpty()) {
        section.setPath(splitPath(polygon, steps));
    } else if (!polygon.isEmpty()) {
        PathSection pathSection;
        pathSection.setPath(polygon);
        std::vector<PathSection> sections;
        sections.push_back(std::move(pathSection));
        Path path;
        path.setSections(std::move(sections));
        section.setPath(path);
    }
    return section;
}

Journey OpenTripPlannerParser::parseJourney(const QJsonObject &itinerary) const
{
    const auto legs = itinerary.value("legs"_L1).toArray();
    std::vector<JourneySection> sections;
    sections.reserve(legs.size());
    for (const auto &leg : legs) {
        sections.push_back(parseJourneySection(leg.toObject()));
    }
    Journey journey;
    journey.setSections(std::move(sections));
    return journey;
}

// Not const, unlike the other parse methods, because it also records where the search can be
// continued. Each call overwrites both contexts, so a time missing in this answer leaves an
// invalid one and not that of an earlier answer.
std::vector<Journey> OpenTripPlannerParser::parseJourneys(const QJsonObject &data)
{
    const auto plan = data.value("plan"_L1).toObject();
    const auto itineraries = plan.value("itineraries"_L1).toArray();
    std::vector<Journey> journeys;
    journeys.reserve(itineraries.size());
    for (const auto &itinerary : itineraries) {
        journeys.push_back(parseJourney(itinerary.toObject()));
    }

    // A single window is reported for the search, so both directions receive the same value; it is
    // 0 when the answer does not have it.
    const int searchWindow = int(plan.value("searchWindowUsed"_L1).toInteger());
    m_nextJourneyContext.dateTime = parseJourneyTime(plan.value("nextDateTime"_L1));
    m_nextJourneyContext.searchWindow = searchWindow;
    m_previousJourneyContext.dateTime = parseJourneyTime(plan.value("prevDateTime"_L1));
    m_previousJourneyContext.searchWindow = searchWindow;
    return journeys;
}
