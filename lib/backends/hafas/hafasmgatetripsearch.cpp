/*
 * Turns the "res" object of a trip search into journeys. The shared lists of the answer's "common"
 * object are parsed first, because connections, sections and stops refer to their entries by
 * index. Each connection then becomes a journey whose sections get times, places and platforms
 * from their two ends, and the rest from a public transport or an individual transport branch. For
 * public transport, messages are applied before train compositions, so that a composition's layout
 * takes the place of a remark's layout while keeping its amenities. Apart from the two scroll
 * contexts stored in the parser, results are passed on as values.
 */
#include "featurelistutil.h"
#include "hafasmgateparser.h"
#include "hafasmgateparser_p.h"
#include "individualtransport.h"
#include "journeysection.h"
#include "loadlistutil.h"
#include "logging.h"
#include "pathsection.h"
#include "polylinedecoder.h"
#include "rentalvehicle.h"
#include "rentalvehiclenetwork.h"
#include "rentalvehiclestation.h"

#include <QJsonValue>
#include <QPolygonF>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

/** The occupancy list ("tcocL"). */
std::vector<std::optional<LoadInfo>> parseLoads(const QJsonArray &tcocL)
{
    std::vector<std::optional<LoadInfo>> loads;
    loads.reserve(tcocL.size());
    for (const auto &loadValue : tcocL) {
        const auto obj = loadValue.toObject();
        const int r = obj.value("r"_L1).toInt(-1);
        // An entry without a usable "r" still takes its place as an empty optional. Compositions
        // refer to this list by position through "tcocX", so dropping the entry would shift the
        // ones after it.
        if (r < Load::Unknown || r > Load::Full) {
            loads.emplace_back();
            continue;
        }
        LoadInfo load;
        load.setLoad(static_cast<Load::Category>(r));
        // Anything other than "FIRST", including a missing "c", counts as second class.
        load.setSeatingClass(obj.value("c"_L1).toString() == "FIRST"_L1 ? QStringLiteral("1") : QStringLiteral("2"));
        loads.emplace_back(std::move(load));
    }
    return loads;
}

/** The polyline list ("polyL"), cut into one section per location reference. */
std::vector<Path> parsePaths(const QJsonArray &polyL, const std::vector<Location> &locations)
{
    std::vector<Path> paths;
    paths.reserve(polyL.size());
    for (const auto &polyValue : polyL) {
        const auto poly = polyValue.toObject();
        const auto refs = poly.value("ppLocRefL"_L1).toArray();
        const auto encoded = poly.value("crdEncYX"_L1).toString().toUtf8();
        // One decoder serves the whole polyline. Each section reads on from where the previous one
        // stopped, so the references have to be handled in ascending order of "ppIdx".
        PolylineDecoder<2> decoder(encoded);

        std::vector<PathSection> sections;
        sections.reserve(refs.size());
        // Neighbouring sections share their boundary point; (0, 0) is no point.
        QPointF previousPoint;
        int previousIndex = 0;
        for (const auto &refValue : refs) {
            const auto ref = refValue.toObject();
            const int index = ref.value("ppIdx"_L1).toInt();
            // A reference at index 0 only marks the start of the line, and no section ends there.
            // One that lies before the previous index can't be served, as the decoder has already
            // moved past it.
            if (index == 0 || index < previousIndex) {
                continue;
            }
            QPolygonF polygon;
            // Number of points from the previous boundary to this one, both included. With "ppIdx"
            // values 0, 4 and 9, the first section reads 4 - 0 + 1 = 5 points (0 to 4). The second
            // spans 9 - 4 + 1 = 6 points, but point 4 is carried over, so just 5 more are decoded.
            int count = index - previousIndex + 1;
            if (!previousPoint.isNull()) {
                polygon.push_back(previousPoint);
                --count;
            }
            decoder.readPolygon(polygon, count);
            if (!polygon.isEmpty()) {
                previousPoint = polygon.last();
            }
            PathSection section;
            section.setPath(polygon);
            // The section ends at this reference's point, so it is described by the name of the
            // location reached there.
            if (const auto loc = HafasMgate::at(locations, ref.value("locX"_L1).toInt())) {
                section.setDescription(loc->name());
            }
            previousIndex = index;
            sections.push_back(std::move(section));
        }
        Path path;
        path.setSections(std::move(sections));
        paths.push_back(std::move(path));
    }
    return paths;
}

/** The path a section refers to in "polyG", cut into the maneuvers of "segL" when it has them. */
Path parseSectionPath(const QJsonObject &obj, const std::vector<Path> &paths)
{
    const auto polyXL = obj.value("polyG"_L1).toObject().value("polyXL"_L1).toArray();
    // A path is given just for a single polyline reference; with none or several the section is
    // left without one.
    if (polyXL.size() != 1) {
        return {};
    }
    const auto referenced = HafasMgate::at(paths, polyXL.first().toInt());
    if (!referenced) {
        return {};
    }
    // Work on a copy: the entry in the shared list may be referred to by other sections too, and
    // the sections are replaced below.
    Path path = *referenced;
    const auto segL = obj.value("segL"_L1).toArray();
    // "polyS" and "polyE" count points within one uncut line. A path that parsePaths() has already
    // divided into several sections is therefore returned as it is.
    if (segL.isEmpty() || path.sections().size() != 1) {
        return path;
    }

    const QPolygonF points = path.sections().front().path();
    std::vector<PathSection> sections;
    sections.reserve(segL.size());
    for (const auto &segmentValue : segL) {
        const auto segment = segmentValue.toObject();
        PathSection section;
        section.setDescription(segment.value("manTx"_L1).toString());
        const int begin = segment.value("polyS"_L1).toInt();
        const int end = segment.value("polyE"_L1).toInt();
        // Both ends are inclusive: "polyS" 3 and "polyE" 5 give the three points 3, 4 and 5. When
        // the range doesn't fit the line, the maneuver is still kept with its text, but without
        // points.
        if (begin >= 0 && begin <= end && end < points.size()) {
            section.setPath(points.mid(begin, end - begin + 1));
        }
        sections.push_back(std::move(section));
    }
    path.setSections(std::move(sections));
    return path;
}

/** @p location of a section end, as the rental station that the end object's "mcp" describes. */
Location parseRentalStation(const QJsonObject &obj, Location location)
{
    const auto mcp = obj.value("mcp"_L1).toObject();
    if (mcp.isEmpty()) {
        return location;
    }
    const auto mcpData = mcp.value("mcpData"_L1).toObject();
    const auto providerName = mcpData.value("providerName"_L1).toString();
    qCDebug(HafasMgate::plainLog) << providerName << mcpData;
    // Without a provider name the location is returned unchanged, even when "mcp" has other
    // content.
    if (!providerName.isEmpty()) {
        RentalVehicleNetwork network;
        network.setName(providerName);
        RentalVehicleStation station;
        station.setNetwork(network);
        location.setData(station);
        // parseIndividualSection() later tests for this type to tell a rented bike from the
        // traveller's own, and takes the network from the station data set here.
        location.setType(Location::RentedVehicleStation);
    }
    return location;
}

/** The train composition ("dTrnCmpSX") a stop or section refers to. */
struct TrainComposition
{
    // Copies of the usable occupancy entries, in the order of the references.
    std::vector<LoadInfo> loads;
    // The layout pointers point into the lists given to parseTrainComposition() and are valid only
    // as long as those lists are neither changed nor destroyed. Null means that no layout was
    // referred to.
    const Platform *platformLayout = nullptr;
    const Vehicle *vehicleLayout = nullptr;
};

// Resolves the references without touching a stop or section. If the object has no composition,
// the result has no loads and null layouts, and applying it changes nothing.
TrainComposition parseTrainComposition(const QJsonObject &obj, const HafasMgateTripSearchLists &lists)
{
    TrainComposition composition;
    const auto tc = obj.value("dTrnCmpSX"_L1).toObject();
    if (tc.isEmpty()) {
        return composition;
    }
    const auto tcocX = tc.value("tcocX"_L1).toArray();
    for (const auto &index : tcocX) {
        const auto load = HafasMgate::at(lists.loads, index.toInt());
        // Two checks are needed: the pointer is null for an index outside the list, and the
        // optional is empty for an entry that parseLoads() could not use.
        if (load && *load) {
            composition.loads.push_back(**load);
        }
    }
    // The default of -1 makes a missing index resolve to no layout instead of the first entry of
    // the list.
    composition.platformLayout = HafasMgate::at(lists.platformLayouts, tc.value("tcpdX"_L1).toInt(-1));
    const auto stcGX = tc.value("stcGX"_L1).toArray();
    // Of several coach groups, the first one is used.
    if (!stcGX.isEmpty()) {
        composition.vehicleLayout = HafasMgate::at(lists.vehicleLayouts, stcGX.first().toInt(-1));
    }
    return composition;
}

/** @p layout in place of @p current: the amenities collected in the current layout (from remarks) are
 *  those of the same train and stay.
 */
Vehicle replacementLayout(const Vehicle &current, const Vehicle &layout)
{
    // With no amenities to carry over, the shared layout can be taken as it is.
    if (current.features().empty()) {
        return layout;
    }
    Vehicle replacement = layout;
    replacement.setFeatures(FeatureListUtil::merge(layout.features(), current.features()));
    return replacement;
}

// Occupancy is merged with what the stop already has, whereas layouts are replaced. This has to
// run after the messages, or amenities from remarks would not yet be there for replacementLayout()
// to keep.
void applyTrainComposition(Stopover &stop, const TrainComposition &composition)
{
    if (!composition.loads.empty()) {
        stop.setLoadInformation(LoadListUtil::merge(composition.loads, stop.loadInformation()));
    }
    if (composition.platformLayout) {
        stop.setPlatformLayout(*composition.platformLayout);
    }
    if (composition.vehicleLayout) {
        stop.setVehicleLayout(replacementLayout(stop.vehicleLayout(), *composition.vehicleLayout));
    }
}

// Same rules as for a stop, but layouts go to the departure side of the section; the arrival
// layouts are left as the messages set them.
void applyTrainComposition(JourneySection &section, const TrainComposition &composition)
{
    if (!composition.loads.empty()) {
        section.setLoadInformation(LoadListUtil::merge(composition.loads, section.loadInformation()));
    }
    if (composition.platformLayout) {
        section.setDeparturePlatformLayout(*composition.platformLayout);
    }
    if (composition.vehicleLayout) {
        section.setDepartureVehicleLayout(
            replacementLayout(section.departureVehicleLayout(), *composition.vehicleLayout));
    }
}

/** The messages of the section's journey that are meant for the intermediate stop at @p stopLocX. */
void applyIntermediateStopMessages(Stopover &stop, int stopLocX, const QJsonArray &msgL,
                                   const HafasMgateTripSearchLists &lists)
{
    for (const auto &referenceValue : msgL) {
        const auto reference = referenceValue.toObject();
        // Both ends of the message's range must be this stop. A message from location 2 to
        // location 7 is not applied to a stop at 4 here; applySectionMessages() applies it to the
        // section as a whole.
        if (reference.value("fLocX"_L1).toInt(-1) != stopLocX || reference.value("tLocX"_L1).toInt(-1) != stopLocX) {
            continue;
        }
        const auto message = HafasMgate::findMessage(reference, lists);
        if (!message) {
            continue;
        }
        // Layouts are handled here because applyMessage() leaves them out. They are merged into
        // the stop's layout, so one message doesn't discard what an earlier one contributed.
        if (const auto platform = std::get_if<Platform>(&message->content)) {
            stop.setPlatformLayout(Platform::merge(stop.platformLayout(), *platform));
        }
        if (const auto vehicle = std::get_if<Vehicle>(&message->content)) {
            stop.setVehicleLayout(Vehicle::merge(stop.vehicleLayout(), *vehicle));
        }
        HafasMgate::applyMessage(stop, *message);
    }
}

/** The messages of the section's journey, except those for an intermediate stop only. */
void applySectionMessages(JourneySection &section, int depLocX, int arrLocX, const QJsonArray &msgL,
                          const HafasMgateTripSearchLists &lists)
{
    for (const auto &referenceValue : msgL) {
        const auto reference = referenceValue.toObject();
        const int fLocX = reference.value("fLocX"_L1).toInt(-1);
        const int tLocX = reference.value("tLocX"_L1).toInt(-1);
        // Skips what applyIntermediateStopMessages() is there for. With departure 0 and arrival 5,
        // a message from 3 to 3 is skipped, while 0 to 5, 5 to 5 and one without locations are
        // applied.
        if (fLocX == tLocX && fLocX >= 0 && fLocX != depLocX && fLocX != arrLocX) {
            continue;
        }
        const auto message = HafasMgate::findMessage(reference, lists);
        if (!message) {
            continue;
        }
        // A layout belongs to the arrival when the message is for that location alone. Layouts of
        // messages for the departure or for a longer stretch go to the departure side.
        const bool atArrival = fLocX == tLocX && tLocX == arrLocX;
        if (const auto platform = std::get_if<Platform>(&message->content)) {
            if (atArrival) {
                section.setArrivalPlatformLayout(Platform::merge(section.arrivalPlatformLayout(), *platform));
            } else {
                section.setDeparturePlatformLayout(Platform::merge(section.departurePlatformLayout(), *platform));
            }
        }
        if (const auto vehicle = std::get_if<Vehicle>(&message->content)) {
            if (atArrival) {
                section.setArrivalVehicleLayout(Vehicle::merge(section.arrivalVehicleLayout(), *vehicle));
            } else {
                section.setDepartureVehicleLayout(Vehicle::merge(section.departureVehicleLayout(), *vehicle));
            }
        }
        HafasMgate::applyMessage(section, *message);
    }
}

// Returns the stops between the two ends of the ride, each completed from its own object, from the
// messages of the journey and from its train composition, in that order.
std::vector<Stopover> parseIntermediateStops(const QJsonObject &jny, const QString &date,
                                             const HafasMgateTripSearchLists &lists)
{
    const auto stopL = jny.value("stopL"_L1).toArray();
    // The first and last entries are the ends of the section itself, so fewer than three leave
    // nothing in between. The check also keeps the size passed to reserve() below from becoming
    // negative. With five entries, the loop handles indexes 1 to 3.
    if (stopL.size() < 3) {
        return {};
    }
    const auto msgL = jny.value("msgL"_L1).toArray();
    std::vector<Stopover> stops;
    stops.reserve(stopL.size() - 2);
    for (qsizetype i = 1; i + 1 < stopL.size(); ++i) {
        const auto obj = stopL.at(i).toObject();
        Stopover stop;
        const int locX = obj.value("locX"_L1).toInt();
        if (const auto loc = HafasMgate::at(lists.locations, locX)) {
            stop.setStopPoint(*loc);
        }
        HafasMgate::parseStopTimes(stop, obj, date);
        stop.setScheduledPlatform(HafasMgate::parsePlatform(obj, 'd', 'S'));
        stop.setExpectedPlatform(HafasMgate::parsePlatform(obj, 'd', 'R'));
        // A stop counts as cancelled when either its arrival or its departure is.
        if (obj.value("aCncl"_L1).toBool() || obj.value("dCncl"_L1).toBool()) {
            stop.setDisruptionEffect(Disruption::NoService);
        }
        HafasMgate::parseMessageList(stop, obj, lists);
        applyIntermediateStopMessages(stop, locX, msgL, lists);
        applyTrainComposition(stop, parseTrainComposition(obj, lists));
        stops.push_back(std::move(stop));
    }
    return stops;
}

// Expects the ends of the section to be filled in already. It adds what the "jny" object holds and
// the composition given at the departure.
void parsePublicTransportSection(JourneySection &section, const QJsonObject &sec, int depLocX, int arrLocX,
                                 const QString &date, const HafasMgateTripSearchLists &lists)
{
    const auto jny = sec.value("jny"_L1).toObject();
    section.setMode(JourneySection::PublicTransport);
    const auto product = HafasMgate::at(lists.products, jny.value("prodX"_L1).toInt(-1));
    // With an unknown product the route starts out empty, so that the direction is still kept. It
    // is a copy, as several sections can share a product but differ in direction.
    Route route = product ? *product : Route();
    route.setDirection(jny.value("dirTxt"_L1).toString());
    section.setRoute(route);
    // Set only when true, so that a cancellation already found at the departure or arrival is not
    // reset.
    if (jny.value("isCncl"_L1).toBool()) {
        section.setDisruptionEffect(Disruption::NoService);
    }

    section.setIntermediateStops(parseIntermediateStops(jny, date, lists));
    applySectionMessages(section, depLocX, arrLocX, jny.value("msgL"_L1).toArray(), lists);
    // Some services give the composition of the whole ride on the journey rather than on its departure;
    // the departure's is the more specific one.
    applyTrainComposition(section, parseTrainComposition(jny, lists));
    // Running second, this replaces layouts taken from the journey. A departure without a
    // composition leaves those in place.
    applyTrainComposition(section, parseTrainComposition(sec.value("dep"_L1).toObject(), lists));
    section.setPath(parseSectionPath(jny, lists.paths));
}

// Reads the section's origin to recognize rented bikes, so parseSection() has to set it before
// calling this.
void parseIndividualSection(JourneySection &section, const QJsonObject &sec, const HafasMgateTripSearchLists &lists)
{
    const auto gis = sec.value("gis"_L1).toObject();
    section.setDistance(gis.value("dist"_L1).toInt());
    section.setPath(parseSectionPath(gis, lists.paths));

    const auto type = sec.value("type"_L1).toString();
    if (type == "WALK"_L1) {
        section.setMode(JourneySection::Walking);
    } else if (type == "TRSF"_L1 || type == "CHKO"_L1) {
        section.setMode(JourneySection::Transfer);
    } else if (type == "BIKE"_L1) {
        // A bike section that starts at a rental station is a rental and takes over the station's
        // network; any other is the traveller's own bike.
        const auto from = section.from();
        if (from.type() == Location::RentedVehicleStation) {
            section.setMode(JourneySection::RentedVehicle);
            RentalVehicle vehicle;
            vehicle.setType(RentalVehicle::Bicycle);
            vehicle.setNetwork(from.rentalVehicleStation().network());
            section.setRentalVehicle(vehicle);
        } else {
            section.setMode(JourneySection::IndividualTransport);
            section.setIndividualTransport(IndividualTransport(IndividualTransport::Bike, IndividualTransport::None));
        }
    } else if (type == "PARK"_L1) {
        section.setMode(JourneySection::IndividualTransport);
        section.setIndividualTransport(IndividualTransport(IndividualTransport::Car, IndividualTransport::Park));
    } else if (type == "KISS"_L1) {
        section.setMode(JourneySection::RentedVehicle);
        RentalVehicle vehicle;
        vehicle.setType(RentalVehicle::Car);
        section.setRentalVehicle(vehicle);
    } else {
        // The section is still returned with its times, places, distance and path; just its mode
        // is left unset.
        qCWarning(libraryLogCategory) << "Unhandled section mode:" << type;
    }
}

// Fills in both ends first, since the two branches at the end build on them.
JourneySection parseSection(const QJsonObject &sec, const QString &date, const HafasMgateTripSearchLists &lists)
{
    JourneySection section;
    const auto dep = sec.value("dep"_L1).toObject();
    const auto arr = sec.value("arr"_L1).toObject();

    const auto departureOffset = dep.value("dTZOffset"_L1);
    // The date is that of the whole connection, not of this section. A section after midnight
    // relies on the day offset within its time: "01002500" gives 00:25 on the day after the
    // connection's date.
    section.setScheduledDepartureTime(HafasMgateParser::parseDateTime(date, dep.value("dTimeS"_L1), departureOffset));
    section.setExpectedDepartureTime(HafasMgateParser::parseDateTime(date, dep.value("dTimeR"_L1), departureOffset));
    // The index is kept beyond the lookup because messages are matched to the section's ends by
    // location index. When it is missing, -1 finds no location and the origin stays unset.
    const int depLocX = dep.value("locX"_L1).toInt(-1);
    if (const auto loc = HafasMgate::at(lists.locations, depLocX)) {
        section.setFrom(parseRentalStation(dep, *loc));
    }
    section.setScheduledDeparturePlatform(HafasMgate::parsePlatform(dep, 'd', 'S'));
    section.setExpectedDeparturePlatform(HafasMgate::parsePlatform(dep, 'd', 'R'));
    if (dep.value("dCncl"_L1).toBool()) {
        section.setDisruptionEffect(Disruption::NoService);
    }

    const auto arrivalOffset = arr.value("aTZOffset"_L1);
    section.setScheduledArrivalTime(HafasMgateParser::parseDateTime(date, arr.value("aTimeS"_L1), arrivalOffset));
    section.setExpectedArrivalTime(HafasMgateParser::parseDateTime(date, arr.value("aTimeR"_L1), arrivalOffset));
    const int arrLocX = arr.value("locX"_L1).toInt(-1);
    if (const auto loc = HafasMgate::at(lists.locations, arrLocX)) {
        section.setTo(parseRentalStation(arr, *loc));
    }
    section.setScheduledArrivalPlatform(HafasMgate::parsePlatform(arr, 'a', 'S'));
    section.setExpectedArrivalPlatform(HafasMgate::parsePlatform(arr, 'a', 'R'));
    // One cancelled end is enough to mark the whole section as not running.
    if (arr.value("aCncl"_L1).toBool()) {
        section.setDisruptionEffect(Disruption::NoService);
    }

    if (sec.value("type"_L1).toString() == "JNY"_L1) {
        parsePublicTransportSection(section, sec, depLocX, arrLocX, date, lists);
    } else {
        parseIndividualSection(section, sec, lists);
    }
    return section;
}

} // namespace

// Missing or empty lists in the result simply give fewer journeys or sections; errors in the
// answer are not checked at this level.
std::vector<Journey> HafasMgateParser::parseTripSearch(const QJsonObject &res)
{
    const auto common = res.value("common"_L1).toObject();
    HafasMgateTripSearchLists lists;
    parseCommonLists(common, lists);
    lists.loads = parseLoads(common.value("tcocL"_L1).toArray());
    // Needs the locations from parseCommonLists() above to name the path sections. The lists then
    // stay unchanged while the connections are parsed, which keeps pointers into them valid.
    lists.paths = parsePaths(common.value("polyL"_L1).toArray(), lists.locations);
    lists.platformLayouts = HafasMgate::parsePlatformLayouts(common);
    lists.vehicleLayouts = HafasMgate::parseVehicleLayouts(common);

    const auto outConL = res.value("outConL"_L1).toArray();
    std::vector<Journey> journeys;
    journeys.reserve(outConL.size());
    for (const auto &connectionValue : outConL) {
        const auto connection = connectionValue.toObject();
        const auto date = connection.value("date"_L1).toString();
        const auto secL = connection.value("secL"_L1).toArray();
        std::vector<JourneySection> sections;
        sections.reserve(secL.size());
        for (const auto &sectionValue : secL) {
            sections.push_back(parseSection(sectionValue.toObject(), date, lists));
        }
        Journey journey;
        journey.setSections(std::move(sections));
        journeys.push_back(std::move(journey));
    }

    // Both contexts are overwritten on each call, and a missing one becomes empty, so that none is
    // left over from an earlier search.
    m_previousJourneyContext = res.value("outCtxScrB"_L1).toString();
    m_nextJourneyContext = res.value("outCtxScrF"_L1).toString();
    return journeys;
}
