/*
 * Reads the XML answers of OJP and TRIAS services in one forward pass and builds locations,
 * stopovers and journeys from them. The three public parse methods share parseResponse, which
 * checks the root element, finds the delivery element and hands it to the matching delivery
 * method; from there each method reads the children of one element and passes nested ones on.
 * Places and situations of the response context are stored in members first, and the calls and
 * services read later look them up by reference. These members and the error state are not reset
 * between answers, so use one parser per answer.
 */
#include "openjourneyplannerparser.h"

#include "ifoptutil.h"
#include "journeysection.h"
#include "modemapping.h"
#include "scopedxmlstreamreader.h"
#include "stationcodecheck.h"

#include <QPolygonF>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

using namespace Velmora;

namespace {
/** The text of the current element; markup inside it does not break the reading of the whole answer. */
QString elementText(ScopedXmlStreamReader &r)
{
    // Reads up to the matching end tag, so it can be called only once per element; callers keep
    // the text if they need it twice.
    return r.readElementText(QXmlStreamReader::IncludeChildElements);
}

/** The element text as a number; NaN when it is none. */
double coordinateValue(ScopedXmlStreamReader &r)
{
    // The flag tells a real zero from unusable text: "0" gives 0, while "" and "abc" give NaN.
    bool ok = false;
    const double value = elementText(r).toDouble(&ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

// A trailing Z or UTC offset in the text is honoured, and a text without either is read as local
// time. Anything that is not an ISO date gives an invalid QDateTime.
QDateTime dateTimeValue(ScopedXmlStreamReader &r)
{
    return QDateTime::fromString(elementText(r), Qt::ISODate);
}

// Both halves must be numbers; a longitude without a latitude does not count as a position.
bool hasCoordinate(const QPointF &p)
{
    return !std::isnan(p.x()) && !std::isnan(p.y());
}
} // namespace

void OpenJourneyPlannerParser::setLocationIdentifierType(const QString &identifierType)
{
    m_locationIdentifierType = identifierType;
}

void OpenJourneyPlannerParser::setUicLocationIdentifierType(const QString &identifierType)
{
    m_uicLocationIdentifierType = identifierType;
}

// The message text itself is the error mark, there is no separate flag. This is also true for an
// unreadable answer, so callers that treat the two cases differently have to ask isUnreadable
// first.
bool OpenJourneyPlannerParser::hasError() const
{
    return !m_errorMessage.isEmpty();
}

QString OpenJourneyPlannerParser::errorMessage() const
{
    return m_errorMessage;
}

// Set for broken XML and for documents with a foreign root element, not for an error condition
// that the service reports in a proper answer.
bool OpenJourneyPlannerParser::isUnreadable() const
{
    return m_unreadable;
}

// Common frame of the three public parse methods, which differ only in the two delivery names and
// the member that reads the delivery. The delivery may sit below any envelope elements, because
// the loop walks on from element to element after the root. A document with the right root but no
// matching delivery gives an empty list and no error.
template<typename T>
std::vector<T> OpenJourneyPlannerParser::parseResponse(
    const QByteArray &data, const char *ojpDelivery, const char *triasDelivery,
    std::vector<T> (OpenJourneyPlannerParser::*parseDelivery)(ScopedXmlStreamReader &&))
{
    QXmlStreamReader reader(data);
    std::vector<T> result;
    bool isAnswer = false;
    {
        ScopedXmlStreamReader r(reader);
        while (r.readNextElement()) {
            if (!isAnswer) {
                // The first element is the root: only an OJP or TRIAS document is an answer of the service.
                isAnswer = r.isElement("OJP") || r.isElement("Trias");
                if (!isAnswer) {
                    break;
                }
            } else if (r.isElement(ojpDelivery) || r.isElement(triasDelivery)) {
                // A later delivery replaces an earlier one.
                result = (this->*parseDelivery)(r.subReader());
            }
        }
    }
    // The scoped reader is gone at this point, so the check covers everything that was read. An
    // error description already taken from the service is kept, and the reader's own text is used
    // only when there is none. What was parsed before the break is still returned, so callers must
    // check isUnreadable.
    if (reader.hasError()) {
        m_unreadable = true;
        if (m_errorMessage.isEmpty()) {
            m_errorMessage = reader.errorString();
        }
    } else if (!isAnswer) {
        // Well-formed XML of another kind ends here, for example an XHTML page whose root is
        // "html".
        m_unreadable = true;
        m_errorMessage = QStringLiteral("The answer is no OJP or TRIAS document");
    }
    return result;
}

std::vector<Location> OpenJourneyPlannerParser::parseLocationInformationResponse(const QByteArray &data)
{
    return parseResponse<Location>(data, "OJPLocationInformationDelivery", "LocationInformationResponse",
                                   &OpenJourneyPlannerParser::parseLocationInformationDelivery);
}

std::vector<Stopover> OpenJourneyPlannerParser::parseStopEventResponse(const QByteArray &data)
{
    return parseResponse<Stopover>(data, "OJPStopEventDelivery", "StopEventResponse",
                                   &OpenJourneyPlannerParser::parseStopEventDelivery);
}

std::vector<Journey> OpenJourneyPlannerParser::parseTripResponse(const QByteArray &data)
{
    return parseResponse<Journey>(data, "OJPTripDelivery", "TripResponse",
                                  &OpenJourneyPlannerParser::parseTripDelivery);
}

// Location and LocationResult are both wrappers around an inner Location, so one method reads
// either. Results that come out empty are left out of the list.
std::vector<Location> OpenJourneyPlannerParser::parseLocationInformationDelivery(ScopedXmlStreamReader &&r)
{
    std::vector<Location> result;
    while (r.readNextSibling()) {
        if (r.isElement("Location") || r.isElement("LocationResult")) {
            auto location = parseLocationInformationLocationResult(r.subReader());
            if (!location.isEmpty()) {
                result.push_back(std::move(location));
            }
        } else if (r.isElement("ErrorCondition")) {
            parseError(r.subReader());
        }
    }
    return result;
}

// The context has to precede the results in the document: stop and situation references are
// resolved while a result is read, and a context that follows could no longer fill them in.
std::vector<Stopover> OpenJourneyPlannerParser::parseStopEventDelivery(ScopedXmlStreamReader &&r)
{
    std::vector<Stopover> result;
    while (r.readNextSibling()) {
        if (r.isElement("StopEventResponseContext")) {
            parseResponseContext(r.subReader());
        } else if (r.isElement("StopEventResult")) {
            result.push_back(parseStopEventResult(r.subReader()));
        } else if (r.isElement("ErrorCondition")) {
            parseError(r.subReader());
        }
    }
    return result;
}

// Trips depend on the order of elements in the same way as stop events: the context fills the
// lookup members before the first TripResult uses them.
std::vector<Journey> OpenJourneyPlannerParser::parseTripDelivery(ScopedXmlStreamReader &&r)
{
    std::vector<Journey> result;
    while (r.readNextSibling()) {
        if (r.isElement("TripResponseContext")) {
            parseResponseContext(r.subReader());
        } else if (r.isElement("TripResult")) {
            result.push_back(parseTripResult(r.subReader()));
        } else if (r.isElement("ErrorCondition")) {
            parseError(r.subReader());
        }
    }
    return result;
}

// Storing the description is what makes hasError true. When there are several descriptions, the
// last one stays.
void OpenJourneyPlannerParser::parseError(ScopedXmlStreamReader &&r)
{
    while (r.readNextSibling()) {
        if (r.isElement("Description")) {
            m_errorMessage = elementText(r);
        }
    }
}

void OpenJourneyPlannerParser::parseResponseContext(ScopedXmlStreamReader &&r)
{
    while (r.readNextSibling()) {
        // OJP says "Places", TRIAS "Locations".
        if (r.isElement("Places") || r.isElement("Locations")) {
            parseResponseContextPlaces(r.subReader());
        } else if (r.isElement("Situations")) {
            parseResponseContextSituations(r.subReader());
        }
    }
}

void OpenJourneyPlannerParser::parseResponseContextPlaces(ScopedXmlStreamReader &&r)
{
    while (r.readNextSibling()) {
        if (r.isElement("Location")) {
            auto location = parseLocationInformationLocation(r.subReader());
            // The key is the identifier exactly as the place gives it, because parseCallAtStop
            // looks up the unchanged text of its reference. Places without an identifier share the
            // empty key, which is not looked up.
            m_contextLocations.insert(location.identifier(m_locationIdentifierType), std::move(location));
        }
    }
}

void OpenJourneyPlannerParser::parseResponseContextSituations(ScopedXmlStreamReader &&r)
{
    while (r.readNextSibling()) {
        if (r.isElement("PtSituation")) {
            parseSituation(r.subReader());
        }
    }
}

// The parts may come in any order, so the entry is made after the loop. Its key joins participant
// and number, for example "abc" and "17" to "abc-17". parseSituationRef builds the same form, and
// the two must change together or no note is found.
void OpenJourneyPlannerParser::parseSituation(ScopedXmlStreamReader &&r)
{
    QString participantRef;
    QString situationNumber;
    QString summary;
    QString description;
    while (r.readNextSibling()) {
        if (r.isElement("ParticipantRef")) {
            participantRef = elementText(r);
        } else if (r.isElement("SituationNumber")) {
            situationNumber = elementText(r);
        } else if (r.isElement("Summary")) {
            summary = elementText(r);
        } else if (r.isElement("Description")) {
            description = elementText(r);
        }
    }
    m_contextSituations.insert(participantRef + QLatin1Char('-') + situationNumber,
                               summary + QLatin1String(": ") + description);
}

// Unwraps the inner Location. Without one the result stays a default Location, which the delivery
// method filters out by its isEmpty check.
Location OpenJourneyPlannerParser::parseLocationInformationLocationResult(ScopedXmlStreamReader &&r) const
{
    Location location;
    while (r.readNextSibling()) {
        if (r.isElement("Location")) {
            location = parseLocationInformationLocation(r.subReader());
        }
    }
    return location;
}

// Serves both the search results and the places of the response context, so a stop has the same
// identifiers whichever way it was read. The locality is held back until the end, because
// shortening it needs the name and the elements may come in any order.
Location OpenJourneyPlannerParser::parseLocationInformationLocation(ScopedXmlStreamReader &&r) const
{
    Location location;
    QString locality;
    while (r.readNextSibling()) {
        if (r.isElement("StopPlace") || r.isElement("StopPoint")) {
            location.setType(Location::Stop);
            auto stop = r.subReader();
            while (stop.readNextSibling()) {
                if (stop.isElement("StopPlaceRef") || stop.isElement("StopPointRef")) {
                    setLocationIdentifier(location, elementText(stop));
                } else if (stop.isElement("StopPlaceName") || stop.isElement("StopPointName")) {
                    location.setName(parseTextElement(stop.subReader()));
                }
            }
        } else if (r.isElement("GeoPosition")) {
            const auto pos = parseGeoPosition(r.subReader());
            // QPointF holds the longitude in x and the latitude in y, while setCoordinate takes
            // the latitude first, hence the swap.
            location.setCoordinate(float(pos.y()), float(pos.x()));
        } else if (r.isElement("LocationName")) {
            locality = parseTextElement(r.subReader());
        }
    }

    // "Name (Locality)": keep only the part in parentheses.
    const auto name = location.name();
    // With the name "Main Station" and the text "Main Station (Springfield)", the parenthesis
    // opens at 13 and the text has 26 characters. mid(14, 26 - 13 - 2) then takes the 11
    // characters of "Springfield". A text that does not start with the name, or does not end in a
    // parenthesis, is used whole.
    if (locality.startsWith(name) && locality.endsWith(QLatin1Char(')'))) {
        const auto open = locality.lastIndexOf(QLatin1Char('('));
        // lastIndexOf gives -1 when nothing opens the parenthesis, and 0 means that no name stands
        // in front; in both cases the text is kept as it is.
        if (open >= 1) {
            locality = locality.mid(open + 1, locality.size() - open - 2);
        }
    }
    location.setLocality(locality);
    return location;
}

// Stores one identifier under up to three types. The backend's own type is set without a check,
// since later requests and the context lookup rely on it; the other two are added only if the text
// has the form of that code.
void OpenJourneyPlannerParser::setLocationIdentifier(Location &location, const QString &identifier) const
{
    location.setIdentifier(m_locationIdentifierType, identifier);
    if (IfoptUtil::isValid(identifier)) {
        location.setIdentifier(IfoptUtil::identifierType(), identifier);
    }
    // An empty type means that the service's numbers are not to be taken for UIC codes, even if
    // one happens to look like it.
    if (!m_uicLocationIdentifierType.isEmpty() && StationCodeCheck::isUicCode(identifier, {})) {
        location.setIdentifier(m_uicLocationIdentifierType, identifier);
    }
}

// Names are wrapped in a Text child, so reading the outer element directly would mix in the text
// of its other children. If there are several Text children, the last one is returned.
QString OpenJourneyPlannerParser::parseTextElement(ScopedXmlStreamReader &&r) const
{
    QString text;
    while (r.readNextSibling()) {
        if (r.isElement("Text")) {
            text = elementText(r);
        }
    }
    return text;
}

QPointF OpenJourneyPlannerParser::parseGeoPosition(ScopedXmlStreamReader &&r) const
{
    // Servers send empty position elements; those must not become the point 0/0.
    QPointF pos(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
    // Each half is set independently, so a missing or unreadable child leaves NaN in its half
    // alone.
    while (r.readNextSibling()) {
        if (r.isElement("Longitude")) {
            pos.setX(coordinateValue(r));
        } else if (r.isElement("Latitude")) {
            pos.setY(coordinateValue(r));
        }
    }
    return pos;
}

Stopover OpenJourneyPlannerParser::parseStopEventResult(ScopedXmlStreamReader &&r) const
{
    Stopover stopover;
    while (r.readNextSibling()) {
        if (r.isElement("StopEvent")) {
            stopover = parseStopEvent(r.subReader());
        }
    }
    return stopover;
}

// Route and notes are collected over the whole event and set after the loop, so it does not matter
// whether ThisCall or Service comes first.
Stopover OpenJourneyPlannerParser::parseStopEvent(ScopedXmlStreamReader &&r) const
{
    Stopover stopover;
    Route route;
    QStringList notes;
    while (r.readNextSibling()) {
        if (r.isElement("ThisCall")) {
            auto call = r.subReader();
            while (call.readNextSibling()) {
                if (call.isElement("CallAtStop")) {
                    parseCallAtStop(call.subReader(), stopover);
                }
            }
        } else if (r.isElement("Service")) {
            parseService(r.subReader(), route, notes);
        }
    }
    stopover.setRoute(route);
    stopover.addNotes(notes);
    return stopover;
}

// Reads any element laid out like a call: the stop of a board as well as the board, alight,
// intermediate, start and end elements of trip legs. Times and platforms go straight into the
// stopover, and those that are absent keep the value they had. The stop is gathered locally and
// set at the end, so it replaces any stop point set before.
void OpenJourneyPlannerParser::parseCallAtStop(ScopedXmlStreamReader &&r, Stopover &stopover) const
{
    Location stop;
    while (r.readNextSibling()) {
        if (r.isElement("StopPointRef")) {
            const auto ref = elementText(r);
            // An empty reference names nothing, not the context entry of places without identifier.
            const auto it = ref.isEmpty() ? m_contextLocations.constEnd() : m_contextLocations.constFind(ref);
            if (it != m_contextLocations.constEnd() && !it.value().isEmpty()) {
                // The context entry brings the name, coordinate and identifiers at once. It
                // replaces what was read for this stop so far, so the reference counts on standing
                // before the name and position.
                stop = it.value();
            } else {
                setLocationIdentifier(stop, ref);
            }
        } else if (r.isElement("GeoPosition")) {
            // A position given in the call itself describes a place that need not be a stop, such
            // as the start of a walk, hence the type.
            const auto pos = parseGeoPosition(r.subReader());
            stop.setCoordinate(float(pos.y()), float(pos.x()));
            stop.setType(Location::Place);
        } else if (r.isElement("LocationName") || r.isElement("StopPointName")) {
            // A name from the context takes precedence, and the one in the call fills in only when
            // the reference brought none.
            if (stop.name().isEmpty()) {
                stop.setName(parseTextElement(r.subReader()));
            }
        } else if (r.isElement("ServiceDeparture")) {
            // The pair holds the timetabled time first and the estimated one second. Without an
            // estimate the second is an invalid QDateTime.
            const auto times = parseTime(r.subReader());
            stopover.setScheduledDepartureTime(times.first);
            stopover.setExpectedDepartureTime(times.second);
        } else if (r.isElement("ServiceArrival")) {
            const auto times = parseTime(r.subReader());
            stopover.setScheduledArrivalTime(times.first);
            stopover.setExpectedArrivalTime(times.second);
        } else if (r.isElement("PlannedQuay") || r.isElement("PlannedBay")) {
            stopover.setScheduledPlatform(parseTextElement(r.subReader()));
        } else if (r.isElement("EstimatedQuay") || r.isElement("EstimatedBay")) {
            stopover.setExpectedPlatform(parseTextElement(r.subReader()));
        } else if (r.isElement("NotServicedStop")) {
            // The element can be present and say "false", so its text decides and not its mere
            // presence.
            if (elementText(r) == QLatin1String("true")) {
                stopover.setDisruptionEffect(Disruption::NoService);
            }
        }
    }
    stopover.setStopPoint(stop);
}

// Adds to the route and notes passed in, so that it can call itself for a nested ServiceSection.
// Line properties are changed in a local copy, which has to be written back to the route before it
// counts.
void OpenJourneyPlannerParser::parseService(ScopedXmlStreamReader &&r, Route &route, QStringList &notes) const
{
    auto line = route.line();
    while (r.readNextSibling()) {
        if (r.isElement("Mode")) {
            line.setMode(parseMode(r.subReader()));
        } else if (r.isElement("PublishedLineName")) {
            line.setName(parseTextElement(r.subReader()));
        } else if (r.isElement("Attribute")) {
            auto attribute = r.subReader();
            while (attribute.readNextSibling()) {
                if (attribute.isElement("Text")) {
                    notes.push_back(parseTextElement(attribute.subReader()));
                }
            }
        } else if (r.isElement("DestinationText")) {
            route.setDirection(parseTextElement(r.subReader()));
        } else if (r.isElement("ServiceSection")) {
            // The nested call starts from the line stored in the route. Storing the copy first
            // lets it keep a mode or name already read, and fetching it again afterwards stops the
            // final setLine from overwriting what the section added.
            route.setLine(line);
            parseService(r.subReader(), route, notes);
            line = route.line();
        } else if (r.isElement("SituationFullRef")) {
            // The note is the text kept from the response context under the same joined key; a
            // reference to an unknown situation gives an empty string.
            notes.push_back(m_contextSituations.value(parseSituationRef(r.subReader())));
        }
    }
    route.setLine(line);
}

std::pair<QDateTime, QDateTime> OpenJourneyPlannerParser::parseTime(ScopedXmlStreamReader &&r) const
{
    std::pair<QDateTime, QDateTime> times;
    while (r.readNextSibling()) {
        if (r.isElement("TimetabledTime")) {
            times.first = dateTimeValue(r);
        } else if (r.isElement("EstimatedTime")) {
            times.second = dateTimeValue(r);
        }
    }
    return times;
}

// Collects both texts before deciding, as the submode is the more precise one but not every value
// of it has a mapping.
Line::Mode OpenJourneyPlannerParser::parseMode(ScopedXmlStreamReader &&r) const
{
    QString mode;
    QString submode;
    while (r.readNextSibling()) {
        if (r.isElement("PtMode")) {
            mode = elementText(r);
        } else if (r.name().endsWith(QLatin1String("Submode"))) {
            // The element name depends on the means of transport, for example RailSubmode or
            // BusSubmode, so only its ending is compared.
            submode = elementText(r);
        }
    }
    const auto lineMode = ModeMapping::fromModeName(submode);
    // An absent or unmapped submode gives Unknown, and then the general PtMode decides.
    return lineMode != Line::Unknown ? lineMode : ModeMapping::fromModeName(mode);
}

// Builds the lookup key for a situation in the form used by parseSituation.
QString OpenJourneyPlannerParser::parseSituationRef(ScopedXmlStreamReader &&r) const
{
    QString participantRef;
    QString situationNumber;
    while (r.readNextSibling()) {
        if (r.isElement("ParticipantRef")) {
            participantRef = elementText(r);
        } else if (r.isElement("SituationNumber")) {
            situationNumber = elementText(r);
        }
    }
    return participantRef + QLatin1Char('-') + situationNumber;
}

Journey OpenJourneyPlannerParser::parseTripResult(ScopedXmlStreamReader &&r) const
{
    Journey journey;
    while (r.readNextSibling()) {
        if (r.isElement("Trip")) {
            journey = parseTrip(r.subReader());
        }
    }
    return journey;
}

// Keeps the legs in document order, which becomes the order of the journey's sections. A leg of an
// unknown kind adds no section.
Journey OpenJourneyPlannerParser::parseTrip(ScopedXmlStreamReader &&r) const
{
    std::vector<JourneySection> sections;
    while (r.readNextSibling()) {
        if (!r.isElement("TripLeg")) {
            continue;
        }
        auto leg = r.subReader();
        while (leg.readNextSibling()) {
            if (leg.isElement("TimedLeg")) {
                sections.push_back(parseTimedLeg(leg.subReader()));
            } else if (leg.isElement("TransferLeg") || leg.isElement("InterchangeLeg")) {
                // Transfer, interchange and continuous legs share one layout. parseTransferLeg
                // therefore leaves the mode open, and it is set here from the element name.
                auto section = parseTransferLeg(leg.subReader());
                section.setMode(JourneySection::Transfer);
                sections.push_back(std::move(section));
            } else if (leg.isElement("ContinuousLeg")) {
                auto section = parseTransferLeg(leg.subReader());
                section.setMode(JourneySection::Walking);
                sections.push_back(std::move(section));
            }
        }
    }
    Journey journey;
    journey.setSections(std::move(sections));
    return journey;
}

// Each call is read into a temporary Stopover, from which only the side that matters is copied:
// departure data from LegBoard, arrival data from LegAlight. Route, notes and intermediate stops
// are collected across the leg and set at the end.
JourneySection OpenJourneyPlannerParser::parseTimedLeg(ScopedXmlStreamReader &&r) const
{
    JourneySection section;
    section.setMode(JourneySection::PublicTransport);
    Route route;
    QStringList notes;
    std::vector<Stopover> intermediateStops;
    while (r.readNextSibling()) {
        if (r.isElement("LegBoard")) {
            Stopover board;
            parseCallAtStop(r.subReader(), board);
            section.setFrom(board.stopPoint());
            section.setScheduledDepartureTime(board.scheduledDepartureTime());
            section.setExpectedDepartureTime(board.expectedDepartureTime());
            section.setScheduledDeparturePlatform(board.scheduledPlatform());
            section.setExpectedDeparturePlatform(board.expectedPlatform());
        } else if (r.isElement("LegIntermediates")) {
            Stopover stop;
            // One LegIntermediates element stands for one stop, so a ride with three stops on the
            // way has three of them, kept in travel order.
            parseCallAtStop(r.subReader(), stop);
            intermediateStops.push_back(std::move(stop));
        } else if (r.isElement("LegAlight")) {
            Stopover alight;
            parseCallAtStop(r.subReader(), alight);
            section.setTo(alight.stopPoint());
            section.setScheduledArrivalTime(alight.scheduledArrivalTime());
            section.setExpectedArrivalTime(alight.expectedArrivalTime());
            section.setScheduledArrivalPlatform(alight.scheduledPlatform());
            section.setExpectedArrivalPlatform(alight.expectedPlatform());
        } else if (r.isElement("Service")) {
            parseService(r.subReader(), route, notes);
        } else if (r.isElement("LegTrack")) {
            Path path;
            // The track of a ride has no turn-by-turn parts, so its path consists of a single
            // section.
            path.setSections({parsePathGuildanceSection(r.subReader())});
            section.setPath(path);
        }
    }
    section.setRoute(route);
    section.addNotes(notes);
    section.setIntermediateStops(std::move(intermediateStops));
    return section;
}

// Takes only the places from LegStart and LegEnd. The times come from the time window of the leg
// and are stored as scheduled ones, without expected times.
JourneySection OpenJourneyPlannerParser::parseTransferLeg(ScopedXmlStreamReader &&r) const
{
    JourneySection section;
    while (r.readNextSibling()) {
        if (r.isElement("LegStart")) {
            Stopover start;
            parseCallAtStop(r.subReader(), start);
            section.setFrom(start.stopPoint());
        } else if (r.isElement("LegEnd")) {
            Stopover end;
            parseCallAtStop(r.subReader(), end);
            section.setTo(end.stopPoint());
        } else if (r.isElement("TimeWindowStart")) {
            section.setScheduledDepartureTime(dateTimeValue(r));
        } else if (r.isElement("TimeWindowEnd")) {
            section.setScheduledArrivalTime(dateTimeValue(r));
        } else if (r.isElement("PathGuidance") || r.isElement("NavigationPath")) {
            section.setPath(parsePathGuidance(r.subReader()));
        }
    }
    return section;
}

// Gives one path section per guidance element in document order; without any the path is empty.
Path OpenJourneyPlannerParser::parsePathGuidance(ScopedXmlStreamReader &&r) const
{
    std::vector<PathSection> sections;
    while (r.readNextSibling()) {
        if (r.isElement("PathGuidanceSection") || r.isElement("NavigationSection")) {
            sections.push_back(parsePathGuildanceSection(r.subReader()));
        }
    }
    Path path;
    path.setSections(std::move(sections));
    return path;
}

// Unwraps the TrackSection, both for the steps of a walk and for the track of a ride. Without one
// the returned section has neither a line nor a description.
PathSection OpenJourneyPlannerParser::parsePathGuildanceSection(ScopedXmlStreamReader &&r) const
{
    PathSection section;
    while (r.readNextSibling()) {
        if (r.isElement("TrackSection")) {
            section = parseTrackSection(r.subReader());
        }
    }
    return section;
}

PathSection OpenJourneyPlannerParser::parseTrackSection(ScopedXmlStreamReader &&r) const
{
    PathSection section;
    while (r.readNextSibling()) {
        if (r.isElement("LinkProjection") || r.isElement("Projection")) {
            QPolygonF polygon;
            auto projection = r.subReader();
            while (projection.readNextSibling()) {
                if (projection.isElement("Position")) {
                    // The point keeps the longitude in x and the latitude in y, and the polygon
                    // stores it that way.
                    const auto pos = parseGeoPosition(projection.subReader());
                    // A point without both values has no place in the line.
                    if (hasCoordinate(pos)) {
                        polygon.push_back(pos);
                    }
                }
            }
            section.setPath(polygon);
        } else if (r.isElement("RoadName")) {
            section.setDescription(elementText(r));
        }
    }
    return section;
}
