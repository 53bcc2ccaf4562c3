/*
 * Turns stop-finder, departure-monitor and trip answers of the EFA dialect with "itd" element
 * names into locations, stopovers and journeys. Each of the three parse operations checks the root
 * element, walks the document once from front to back, hands nested elements to helpers through
 * sub-readers and finally calls checkReaderError(). Because there is a single pass, document order
 * matters: stops gathered in m_assignedStops enrich departures that come after them, and path
 * descriptions count once the path polygon has been read. Session and request identifiers are
 * collected in m_requestContext along the way.
 */
#include "efaxmlparser.h"
#include "efamodes.h"
#include "efaparserutil_p.h"
#include "ifoptutil.h"
#include "line.h"
#include "loadinfo.h"
#include "logging.h"
#include "route.h"
#include "scopedxmlstreamreader.h"

#include <QDateTime>
#include <QDebug>
#include <QXmlStreamReader>

using namespace Velmora;
using namespace Velmora::EfaParserUtil;

namespace {

// The coordinate system this parser accepts, compared as exact text: decimal degrees with x as
// longitude and y as latitude. An element that names no system is taken to use it too.
constexpr QLatin1String wgs84MapName("WGS84[DD.ddddd]");

/** An "itdDateTime" or "itdDateTimeTarget": the service's local time, without zone. */
QDateTime parseDateTime(ScopedXmlStreamReader &&reader)
{
    // Date and time may come in either order. A missing or non-numeric date attribute reads as 0,
    // which QDate rejects, so the result is then invalid; parsePartialTripIntermediateStop() tests
    // for that.
    QDateTime dateTime;
    while (reader.readNextSibling()) {
        if (reader.isElement("itdDate")) {
            const auto attrs = reader.attributes();
            dateTime.setDate(QDate(toInt(attrs.value(QLatin1String("year"))),
                                   toInt(attrs.value(QLatin1String("month"))),
                                   toInt(attrs.value(QLatin1String("day")))));
        } else if (reader.isElement("itdTime")) {
            const auto attrs = reader.attributes();
            // Seconds are fixed at 0, so times have minute resolution.
            dateTime.setTime(
                QTime(toInt(attrs.value(QLatin1String("hour"))), toInt(attrs.value(QLatin1String("minute"))), 0));
        }
    }
    return dateTime;
}

/** The text of the last "name" element at any depth, the operator of a line. */
QString parseOperatorName(ScopedXmlStreamReader &&reader)
{
    QString name;
    while (reader.readNextElement()) {
        if (reader.isElement("name")) {
            name = elementText(reader);
        }
    }
    return name;
}

// The scale turns round: many free seats mean a low load. The match is exact, and a text not
// listed gives Unknown, for which parseDmDeparture() still attaches a LoadInfo.
Load::Category loadCategory(QStringView occupancy)
{
    if (occupancy == QLatin1String("MANY_SEATS")) {
        return Load::Low;
    }
    if (occupancy == QLatin1String("FEW_SEATS")) {
        return Load::Medium;
    }
    if (occupancy == QLatin1String("STANDING_ONLY")) {
        return Load::High;
    }
    return Load::Unknown;
}

} // namespace

EfaXmlParser::EfaXmlParser() = default;
EfaXmlParser::~EfaXmlParser() = default;

bool EfaXmlParser::isRootElement(QStringView name) const
{
    // A prefix match lets through differently named roots of this dialect, such as "itdRequest",
    // while "html" or the compact dialect's "efa" is refused.
    return name.startsWith(QLatin1String("itd"));
}

// Fills in what the location-bearing elements share, from attributes alone. The reader is not
// moved, so callers can still read the element's text or children afterwards. An empty place or
// coordinate leaves the value already in the location, which parseDmDeparture() relies on when it
// passes in a stop that is partly filled.
void EfaXmlParser::parseLocationCommon(Location &location, const ScopedXmlStreamReader &reader) const
{
    const auto attrs = reader.attributes();

    const auto mapName = attrs.value(QLatin1String("mapName"));
    if (mapName.isEmpty() || mapName == wgs84MapName) {
        const auto x = attrs.value(QLatin1String("x"));
        const auto y = attrs.value(QLatin1String("y"));
        if (!x.isEmpty() && !y.isEmpty()) {
            // The latitude goes first, hence y before x: x="8.4" y="49.0" becomes latitude 49.0,
            // longitude 8.4.
            setCoordinate(location, y, x);
        }
    } else {
        qCWarning(libraryLogCategory) << "Coordinate system not supported!" << mapName;
    }

    const auto place = attrs.value(QLatin1String("place"));
    if (!place.isEmpty()) {
        location.setLocality(place.toString());
    }

    const auto stopId = attrs.value(QLatin1String("stopID"));
    // Three cases follow from the stopID. An empty one falls back to the "stateless" text as
    // identifier, a real one is stored itself, and a placeholder such as "99999997" stores
    // neither, since it would make unrelated places look like the same stop.
    const bool isRealStop = !stopId.isEmpty() && !isDummyStopId(stopId);
    if (stopId.isEmpty()) {
        location.setIdentifier(m_locationIdentifierType, attrs.value(QLatin1String("stateless")).toString());
    } else if (isRealStop) {
        location.setIdentifier(m_locationIdentifierType, stopId.toString());
    }

    // The first valid IFOPT identifier in this order wins, so pointGid is preferred to areaGid and
    // gid. It is stored under its own type, next to the identifier taken from stopID.
    for (const auto name : {QLatin1String("pointGid"), QLatin1String("areaGid"), QLatin1String("gid")}) {
        const auto gid = attrs.value(name);
        if (IfoptUtil::isValid(gid)) {
            location.setIdentifier(IfoptUtil::identifierType(), gid.toString());
            break;
        }
    }

    // An explicit anyType outranks the stopID: with any value other than "stop" the type stays as
    // it was, even if the stopID is real. The stopID decides when anyType is absent or empty.
    const auto anyType = attrs.value(QLatin1String("anyType"));
    if (!anyType.isEmpty()) {
        if (anyType == QLatin1String("stop")) {
            location.setType(Location::Stop);
        } else {
            qCDebug(libraryLogCategory) << "Unhandled EFA location type:" << anyType;
        }
    } else if (isRealStop) {
        location.setType(Location::Stop);
    }
}

Location EfaXmlParser::parseItdOdvAssignedStop(const ScopedXmlStreamReader &reader) const
{
    Location location;
    parseLocationCommon(location, reader);
    location.setName(reader.attributes().value(QLatin1String("nameWithPlace")).toString());
    // Set regardless of what parseLocationCommon() concluded, because the element itself denotes a
    // stop even when its anyType says nothing.
    location.setType(Location::Stop);
    return location;
}

Location EfaXmlParser::parseOdvNameElem(ScopedXmlStreamReader &reader) const
{
    Location location;
    // The attributes have to be read before elementText(), which moves the reader on to the end of
    // the element, where they are no longer available.
    parseLocationCommon(location, reader);
    location.setName(elementText(reader));
    return location;
}

std::vector<Location> EfaXmlParser::parseStopFinderResponse(const QByteArray &data)
{
    if (!checkRootElement(data)) {
        return {};
    }
    std::vector<Location> result;
    QXmlStreamReader xml(data);
    ScopedXmlStreamReader reader(xml);
    while (reader.readNextElement()) {
        if (reader.isElement("itdOdvAssignedStop")) {
            if (!reader.attributes().value(QLatin1String("stopID")).isEmpty()) {
                result.push_back(parseItdOdvAssignedStop(reader));
            }
        } else if (reader.isElement("odvNameElem")) {
            const auto attrs = reader.attributes();
            // Name elements also cover places that are not stops. One without a stopID is accepted
            // if it is marked as a stop and has a "stateless" text to serve as identifier; with
            // anyType="poi" and just a "stateless" text it is left out.
            if (!attrs.value(QLatin1String("stopID")).isEmpty() ||
                (attrs.value(QLatin1String("anyType")) == QLatin1String("stop") &&
                 !attrs.value(QLatin1String("stateless")).isEmpty())) {
                result.push_back(parseOdvNameElem(reader));
            }
        }
    }
    // The loop ends in the same way at the end of the document and at broken XML, and the
    // underlying reader tells the two apart. Locations read before an error are still returned, so
    // callers need to look at error() as well.
    checkReaderError(xml);
    return result;
}

// Gathers the four kinds of text element from any depth into one list in document order. Repeated
// texts are not filtered here.
QStringList EfaXmlParser::parseInfoLink(ScopedXmlStreamReader &&reader) const
{
    QStringList texts;
    while (reader.readNextElement()) {
        if (reader.isElement("infoLinkText") || reader.isElement("subtitle") || reader.isElement("wmlText") ||
            reader.isElement("htmlText")) {
            texts.push_back(elementText(reader));
        }
    }
    return texts;
}

// The session is spread over two elements: the sessionID sits on "itdRequest", the requestID on
// the element named after the kind of request, which the caller passes in. True means the element
// has been dealt with; since only attributes were read, the caller's loop still goes on to its
// children.
bool EfaXmlParser::readSession(const ScopedXmlStreamReader &reader, QLatin1String requestElement)
{
    if (reader.isElement("itdRequest")) {
        m_requestContext.sessionID = reader.attributes().value(QLatin1String("sessionID")).toString();
        return true;
    }
    if (reader.isElement(requestElement)) {
        m_requestContext.requestID = reader.attributes().value(QLatin1String("requestID")).toString();
        return true;
    }
    return false;
}

std::vector<Stopover> EfaXmlParser::parseDmResponse(const QByteArray &data)
{
    if (!checkRootElement(data)) {
        return {};
    }
    std::vector<Stopover> result;
    QXmlStreamReader xml(data);
    ScopedXmlStreamReader reader(xml);
    while (reader.readNextElement()) {
        if (readSession(reader, QLatin1String("itdDepartureMonitorRequest"))) {
            continue;
        }
        if (reader.isElement("itdOdvAssignedStop")) {
            if (!reader.attributes().value(QLatin1String("stopID")).isEmpty()) {
                const auto stop = parseItdOdvAssignedStop(reader);
                // The key has to equal the stopID that parseDmDeparture() looks up, which is why
                // the stop is filed under the identifier of m_locationIdentifierType; that type
                // must be set before parsing.
                m_assignedStops.insert(stop.identifier(m_locationIdentifierType), stop);
            }
        } else if (reader.isElement("itdDeparture")) {
            result.push_back(parseDmDeparture(reader.subReader()));
        }
    }
    checkReaderError(xml);
    return result;
}

Stopover EfaXmlParser::parseDmDeparture(ScopedXmlStreamReader &&reader) const
{
    const auto attrs = reader.attributes();
    Stopover stopover;
    stopover.setScheduledPlatform(attrs.value(QLatin1String("platformName")).toString());

    // Starts from the assigned stop with the same stopID, or from a default Location if there is
    // none, and lays the departure's own attributes over it. Coordinate and place survive from the
    // assigned stop where the departure has none, while name and type are replaced in either case.
    Location stop = m_assignedStops.value(attrs.value(QLatin1String("stopID")).toString());
    parseLocationCommon(stop, reader);
    stop.setName(attrs.value(QLatin1String("stopName")).toString());
    stop.setType(Location::Stop);
    stopover.setStopPoint(stop);

    const auto occupancy = attrs.value(QLatin1String("occupancy"));
    if (!occupancy.isEmpty()) {
        LoadInfo load;
        load.setLoad(loadCategory(occupancy));
        stopover.setLoadInformation({load});
    }

    while (reader.readNextSibling()) {
        if (reader.isElement("itdServingLine")) {
            const auto lineAttrs = reader.attributes();
            Line line;
            line.setName(lineAttrs.value(QLatin1String("number")).toString());
            line.setMode(EfaModes::motTypeToLineMode(toInt(lineAttrs.value(QLatin1String("motType")))));
            // This reads the serving line's children to the end. The direction below can still be
            // taken because lineAttrs was copied beforehand.
            line.setOperatorName(parseOperatorName(reader.subReader()));
            Route route;
            route.setDirection(lineAttrs.value(QLatin1String("direction")).toString());
            route.setLine(line);
            stopover.setRoute(route);
        } else if (reader.isElement("itdDateTime")) {
            // In a departure, "itdDateTime" is the scheduled time; in parseTripEndPoint() the same
            // element carries the expected one.
            stopover.setScheduledDepartureTime(parseDateTime(reader.subReader()));
        } else if (reader.isElement("itdInfoLinkList")) {
            stopover.addNotes(parseInfoLink(reader.subReader()));
        }
    }
    return stopover;
}

std::vector<Journey> EfaXmlParser::parseTripResponse(const QByteArray &data)
{
    if (!checkRootElement(data)) {
        return {};
    }
    std::vector<Journey> result;
    QXmlStreamReader xml(data);
    ScopedXmlStreamReader reader(xml);
    while (reader.readNextElement()) {
        if (readSession(reader, QLatin1String("itdTripRequest"))) {
            continue;
        }
        if (reader.isElement("itdRoute")) {
            result.push_back(parseTripRoute(reader.subReader()));
        }
    }
    checkReaderError(xml);
    return result;
}

Journey EfaXmlParser::parseTripRoute(ScopedXmlStreamReader &&reader) const
{
    std::vector<JourneySection> sections;
    while (reader.readNextElement()) {
        if (reader.isElement("itdPartialRoute")) {
            auto partial = parseTripPartialRoute(reader.subReader());
            for (auto &section : partial) {
                // A partial route yields one section, or two when a transfer follows the ride, so
                // the results are flattened into one list that keeps the travel order.
                sections.push_back(std::move(section));
            }
        }
    }
    Journey journey;
    journey.setSections(std::move(sections));
    return journey;
}

// Works in two stages. The loop collects ends, mode, notes, polygons and descriptions as they
// appear; the paths are built after it, since they depend on the final mode, the arrival time and
// both polygons together. The result holds the section itself and, after a ride with a described
// interchange, a separate transfer section.
std::vector<JourneySection> EfaXmlParser::parseTripPartialRoute(ScopedXmlStreamReader &&reader) const
{
    JourneySection section;
    // A provisional mode for individual transport; "itdMeansOfTransport" may still replace it with
    // a more precise one.
    if (reader.attributes().value(QLatin1String("type")) == QLatin1String("IT")) {
        section.setMode(JourneySection::Walking);
    }
    QPolygonF pathPolygon;
    QPolygonF interchangePolygon;
    std::vector<PathDescription> descriptions;

    while (reader.readNextSibling()) {
        if (reader.isElement("itdPoint")) {
            const auto usage = reader.attributes().value(QLatin1String("usage"));
            if (usage == QLatin1String("departure")) {
                parseTripDeparture(reader.subReader(), section);
            } else if (usage == QLatin1String("arrival")) {
                parseTripArrival(reader.subReader(), section);
            }
        } else if (reader.isElement("itdMeansOfTransport")) {
            parseMeansOfTransport(reader.subReader(), section);
        } else if (reader.isElement("infoLink")) {
            section.addNotes(parseInfoLink(reader.subReader()));
        } else if (reader.isElement("itdInfoTextList")) {
            auto list = reader.subReader();
            while (list.readNextSibling()) {
                if (list.isElement("infoTextListElem")) {
                    section.addNote(elementText(list));
                }
            }
        } else if (reader.isElement("itdStopSeq")) {
            section.setIntermediateStops(parsePartialTripStopSequence(reader.subReader()));
        } else if (reader.isElement("itdPathCoordinates")) {
            pathPolygon = parsePathCoordinates(reader.subReader());
        } else if (reader.isElement("itdInterchangePathCoordinates")) {
            auto interchange = reader.subReader();
            while (interchange.readNextSibling()) {
                if (interchange.isElement("itdPathCoordinates")) {
                    interchangePolygon = parsePathCoordinates(interchange.subReader());
                }
            }
        } else if (reader.isElement("itdITPathDescription")) {
            // The descriptions index into the path polygon, without one they describe nothing.
            if (pathPolygon.isEmpty()) {
                continue;
            }
            auto description = reader.subReader();
            while (description.readNextSibling()) {
                if (description.isElement("itdITPathDescriptionList")) {
                    descriptions = parsePathDescriptionList(description.subReader());
                }
            }
        }
    }

    std::vector<JourneySection> result;
    JourneySection transfer;
    if (!descriptions.empty()) {
        // Floor changes are settled first because assemblePath() copies them into the path
        // sections.
        resolvePathDescription(descriptions);
        // What the description indexes refer to depends on the mode: for a ride they select points
        // of the interchange polygon, for a walk points of the section's own polygon.
        if (!interchangePolygon.isEmpty() && section.mode() == JourneySection::PublicTransport) {
            transfer.setMode(JourneySection::Transfer);
            const auto path = assemblePath(descriptions, interchangePolygon);
            transfer.setPath(path);
            // The transfer begins when the ride is scheduled to arrive and lasts as long as its
            // stretches together. Arrival at 10:05 with travel times of 60, 120 and 30 seconds
            // gives an end at 10:08:30. Stretches that assemblePath() drops for bad indexes still
            // count towards the time.
            const auto departure = section.scheduledArrivalTime();
            transfer.setScheduledDepartureTime(departure);
            qint64 travelTime = 0;
            for (const auto &description : descriptions) {
                travelTime += description.travelTime;
            }
            transfer.setScheduledArrivalTime(departure.addSecs(travelTime));
            // Without any usable stretch the path has no points to start or end at.
            if (!path.isEmpty()) {
                Location from;
                // Path points hold the longitude in x, so y is passed first as latitude.
                from.setCoordinate(float(path.startPoint().y()), float(path.startPoint().x()));
                transfer.setFrom(from);
                Location to;
                to.setCoordinate(float(path.endPoint().y()), float(path.endPoint().x()));
                transfer.setTo(to);
            }
        } else if (section.mode() == JourneySection::Walking) {
            section.setPath(assemblePath(descriptions, pathPolygon));
        }
    }
    // Fallback for sections that got no path above, be it for lack of descriptions, for their mode
    // or because no description had usable indexes: the whole polygon becomes a single stretch
    // without description.
    if (!pathPolygon.isEmpty() && section.path().isEmpty()) {
        section.setPath(polygonToPath(pathPolygon));
    }

    result.push_back(std::move(section));
    // The mode doubles as a marker that the transfer was filled in above. It is appended after the
    // ride because it starts where the ride ends.
    if (transfer.mode() == JourneySection::Transfer) {
        result.push_back(std::move(transfer));
    }
    return result;
}

// The "type" number decides what the section is: up to 89 a line, 97 waiting, 98 a transfer, 99
// and 100 a walk, from 101 individual transport. Numbers from 90 to 96 leave the section
// unchanged. A missing or unreadable type reads as 0 and is therefore handled as a line.
void EfaXmlParser::parseMeansOfTransport(ScopedXmlStreamReader &&reader, JourneySection &section) const
{
    const auto attrs = reader.attributes();
    const int type = toInt(attrs.value(QLatin1String("type")));
    switch (type) {
    case 97:
        section.setMode(JourneySection::Waiting);
        break;
    case 98:
        section.setMode(JourneySection::Transfer);
        break;
    case 99:
    case 100:
        section.setMode(JourneySection::Walking);
        break;
    default:
        break;
    }

    if (type <= 89) {
        Line line;
        line.setName(attrs.value(QLatin1String("shortname")).toString());
        const auto productName = attrs.value(QLatin1String("productName"));
        // A number in the line range can still denote a footpath, recognised by its product name.
        // The section then becomes a walk and gets no mode string, though the route is set all the
        // same.
        const bool isFootpath = productName == QLatin1String("Fussweg");
        if (isFootpath) {
            section.setMode(JourneySection::Walking);
        } else {
            line.setModeString(productName.toString());
        }
        // "motType" is a separate attribute from "type": the latter chooses the kind of section,
        // this one the vehicle of the line.
        line.setMode(EfaModes::motTypeToLineMode(toInt(attrs.value(QLatin1String("motType")))));
        // Uses up the reader, so what follows relies on the attributes copied at the top.
        line.setOperatorName(parseOperatorName(std::move(reader)));
        Route route;
        route.setDirection(attrs.value(QLatin1String("destination")).toString());
        route.setLine(line);
        section.setRoute(route);
        if (!isFootpath) {
            section.setMode(JourneySection::PublicTransport);
        }
    } else if (type >= 101) {
        // 100 was settled as a walk by the switch, so the numbers arriving here start at 101, a
        // bike that is parked.
        section.setIndividualTransport(motTypeToIndividualTransportMode(type));
        section.setMode(JourneySection::IndividualTransport);
    }
}

void EfaXmlParser::parseTripDeparture(ScopedXmlStreamReader &&reader, JourneySection &section) const
{
    parseTripEndPoint(std::move(reader), section, true);
}

void EfaXmlParser::parseTripArrival(ScopedXmlStreamReader &&reader, JourneySection &section) const
{
    parseTripEndPoint(std::move(reader), section, false);
}

// Shared by both ends of a section, with isDeparture choosing the setters. "plannedPlatformName"
// is the scheduled platform and "platformName" the expected one, and both are set even when the
// attribute is missing, then as empty text.
void EfaXmlParser::parseTripEndPoint(ScopedXmlStreamReader &&reader, JourneySection &section, bool isDeparture) const
{
    const auto attrs = reader.attributes();
    Location location;
    parseLocationCommon(location, reader);
    location.setName(attrs.value(QLatin1String("name")).toString());
    const auto scheduledPlatform = attrs.value(QLatin1String("plannedPlatformName")).toString();
    const auto expectedPlatform = attrs.value(QLatin1String("platformName")).toString();
    if (isDeparture) {
        section.setFrom(location);
        section.setScheduledDeparturePlatform(scheduledPlatform);
        section.setExpectedDeparturePlatform(expectedPlatform);
    } else {
        section.setTo(location);
        section.setScheduledArrivalPlatform(scheduledPlatform);
        section.setExpectedArrivalPlatform(expectedPlatform);
    }

    while (reader.readNextSibling()) {
        if (reader.isElement("itdDateTime")) {
            // The plain element holds the expected time and the "Target" element the scheduled
            // one. They are independent, so an end with just one of them gets just that time.
            const auto expected = parseDateTime(reader.subReader());
            isDeparture ? section.setExpectedDepartureTime(expected) : section.setExpectedArrivalTime(expected);
        } else if (reader.isElement("itdDateTimeTarget")) {
            const auto scheduled = parseDateTime(reader.subReader());
            isDeparture ? section.setScheduledDepartureTime(scheduled) : section.setScheduledArrivalTime(scheduled);
        }
    }
}

std::vector<Stopover> EfaXmlParser::parsePartialTripStopSequence(ScopedXmlStreamReader &&reader) const
{
    std::vector<Stopover> stops;
    while (reader.readNextSibling()) {
        if (reader.isElement("itdPoint")) {
            stops.push_back(parsePartialTripIntermediateStop(reader.subReader()));
        }
    }
    // The first and last entries are the section's own departure and arrival.
    if (stops.size() >= 2) {
        // With stops A, B, C, D this leaves B and C, and with two entries nothing. A single entry
        // is returned as it is.
        stops.pop_back();
        stops.erase(stops.begin());
    }
    return stops;
}

Stopover EfaXmlParser::parsePartialTripIntermediateStop(ScopedXmlStreamReader &&reader) const
{
    const auto attrs = reader.attributes();
    Location stop;
    parseLocationCommon(stop, reader);
    stop.setName(attrs.value(QLatin1String("name")).toString());
    Stopover stopover;
    stopover.setStopPoint(stop);
    stopover.setScheduledPlatform(attrs.value(QLatin1String("platform")).toString());

    bool delayOk = false;
    // The delay is in minutes and applies to the scheduled time: depDelay="3" at 14:20 gives an
    // expected 14:23. An expected time of 0 minutes' delay equals the scheduled one, whereas a
    // missing, non-numeric or negative value leaves the expected time unset.
    const int delay = attrs.value(QLatin1String("depDelay")).toInt(&delayOk);
    while (reader.readNextSibling()) {
        if (!reader.isElement("itdDateTime")) {
            continue;
        }
        const auto dateTime = parseDateTime(reader.subReader());
        // Entries without a usable date are passed over, so they cannot overwrite a good time. Of
        // several valid ones the last stands.
        if (!dateTime.isValid()) {
            continue;
        }
        stopover.setScheduledDepartureTime(dateTime);
        if (delayOk && delay >= 0) {
            stopover.setExpectedDepartureTime(dateTime.addSecs(qint64(delay) * 60));
        }
    }
    return stopover;
}

QPolygonF EfaXmlParser::parsePathCoordinates(ScopedXmlStreamReader &&reader) const
{
    QPolygonF polygon;
    while (reader.readNextSibling()) {
        if (reader.isElement("itdCoordinateString")) {
            // The element reader is passed as it stands, without a sub-reader, because the helper
            // reads the text of the current element. A later coordinate string replaces an earlier
            // one.
            polygon = parsePathCoordinatesElement(reader);
        }
    }
    return polygon;
}

QHash<QString, QString> EfaXmlParser::parseGenericAttributeList(ScopedXmlStreamReader &&reader) const
{
    return parseKeyValueList(std::move(reader), QLatin1String("genAttrElem"), QLatin1String("name"),
                             QLatin1String("value"));
}

// Builds one description for each "itdITPathDescriptionElem", in document order, which
// resolvePathDescription() needs to compare neighbours. Children that are missing leave the field
// at its initial value.
std::vector<EfaXmlParser::PathDescription> EfaXmlParser::parsePathDescriptionList(ScopedXmlStreamReader &&reader) const
{
    std::vector<PathDescription> descriptions;
    while (reader.readNextSibling()) {
        if (!reader.isElement("itdITPathDescriptionElem")) {
            continue;
        }
        PathDescription description;
        auto elem = reader.subReader();
        while (elem.readNextSibling()) {
            if (elem.isElement("itdCoord")) {
                const auto attrs = elem.attributes();
                const auto mapName = attrs.value(QLatin1String("mapName"));
                // A point in another coordinate system is ignored without giving up the rest of
                // the description, as the stretch itself is located by its indexes.
                if (mapName.isEmpty() || mapName == wgs84MapName) {
                    description.point =
                        QPointF(attrs.value(QLatin1String("x")).toDouble(), attrs.value(QLatin1String("y")).toDouble());
                }
            } else if (elem.isElement("fromPathCoordIdx")) {
                description.fromIndex = toInt(elementText(elem));
            } else if (elem.isElement("toPathCoordIdx")) {
                description.toIndex = toInt(elementText(elem));
            } else if (elem.isElement("streetname")) {
                description.description = elementText(elem);
            } else if (elem.isElement("traveltime")) {
                // Later summed as seconds to get the length of a transfer.
                description.travelTime = toInt(elementText(elem));
            } else if (elem.isElement("niveau")) {
                description.niveau = toInt(elementText(elem));
            } else if (elem.isElement("genAttrList")) {
                const auto attributes = parseGenericAttributeList(elem.subReader());
                const auto indoorType = attributes.value(QStringLiteral("INDOOR_TYPE"));
                if (indoorType == QLatin1String("ESCALATOR")) {
                    description.maneuver = PathSection::Escalator;
                } else if (indoorType == QLatin1String("STAIRS")) {
                    description.maneuver = PathSection::Stairs;
                } else if (indoorType == QLatin1String("LIFT")) {
                    description.maneuver = PathSection::Elevator;
                }
                bool ok = false;
                const int floorChange = attributes.value(QStringLiteral("FLOOR_LEVEL_DIFFERENCE")).toInt(&ok);
                // Stored just when the text is a number; otherwise resolvePathDescription() can
                // still derive the change from the neighbouring levels.
                if (ok) {
                    description.floorLevelChange = floorChange;
                }
            }
        }
        descriptions.push_back(std::move(description));
    }
    return descriptions;
}

// Fills in missing floor changes from the levels on either side. For levels 0, escalator, -1 the
// escalator gets -1 - 0 = -1, one floor down. The first and last entries lack a neighbour on one
// side and stay as they are, so fewer than three entries leave nothing to do.
void EfaXmlParser::resolvePathDescription(std::vector<PathDescription> &descriptions) const
{
    if (descriptions.size() < 3) {
        return;
    }
    for (std::size_t i = 1; i + 1 < descriptions.size(); ++i) {
        auto &description = descriptions[i];
        // Plain movement gets no floor change, and a change stated by the service itself takes
        // precedence over a derived one.
        if (description.maneuver == PathSection::Move || description.floorLevelChange != 0) {
            continue;
        }
        const int before = descriptions[i - 1].niveau;
        const int after = descriptions[i + 1].niveau;
        if (before != after) {
            description.floorLevelChange = after - before;
        }
    }
}

// Cuts the polygon into one path section per description. An entry with unusable indexes is logged
// and skipped while the others are kept; if none is usable the path comes out empty, which
// parseTripPartialRoute() checks for.
Path EfaXmlParser::assemblePath(const std::vector<PathDescription> &descriptions, const QPolygonF &polygon) const
{
    std::vector<PathSection> sections;
    sections.reserve(descriptions.size());
    const auto size = polygon.size();
    for (const auto &description : descriptions) {
        // Equal indexes are allowed and give a stretch of a single point. In a polygon of 6 points
        // the highest valid index is 5.
        if (description.fromIndex < 0 || description.toIndex < 0 || description.fromIndex >= size ||
            description.toIndex >= size || description.toIndex < description.fromIndex) {
            qCWarning(libraryLogCategory)
                << "weird polygon indexes?" << description.fromIndex << description.toIndex << size;
            continue;
        }
        PathSection section;
        // Both indexes are inclusive, hence the + 1: from 3 to 5 takes three points, 3, 4 and 5. A
        // following stretch that starts at 5 then joins without a gap.
        section.setPath(polygon.mid(description.fromIndex, description.toIndex - description.fromIndex + 1));
        section.setDescription(description.description);
        section.setManeuver(description.maneuver);
        section.setFloorLevelChange(description.floorLevelChange);
        sections.push_back(std::move(section));
    }
    Path path;
    path.setSections(std::move(sections));
    return path;
}
