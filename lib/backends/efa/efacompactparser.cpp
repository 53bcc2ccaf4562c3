/*
 * Reads EFA answers in the compact XML dialect into locations, departures and journeys. Each
 * response method checks the root element, walks the document with a stream reader, hands the
 * elements it wants to a helper through a sub-reader, and finally checks the reader for an error.
 * The helpers for departures and section ends gather values in local variables and assign them
 * once all children are read. Session parameters met on the way go to m_requestContext, from which
 * the backend takes them after parsing to continue a departure board or journey list.
 */
#include "efacompactparser.h"
#include "efamodes.h"
#include "efaparserutil_p.h"
#include "ifoptutil.h"
#include "line.h"
#include "logging.h"
#include "route.h"
#include "scopedxmlstreamreader.h"

#include <QDateTime>
#include <QDebug>
#include <QXmlStreamReader>

#include <utility>

using namespace Velmora;
using namespace Velmora::EfaParserUtil;

namespace {

/** "lon,lat" */
void parseCompactCoordinate(QStringView text, Location &location)
{
    // In "13.37,52.52" the longitude comes before the comma, so the two parts are passed on in
    // swapped order. Text with no comma, or with more than one, leaves the location as it was.
    const auto comma = text.indexOf(QLatin1Char(','));
    if (comma < 0 || text.indexOf(QLatin1Char(','), comma + 1) >= 0) {
        return;
    }
    setCoordinate(location, text.mid(comma + 1), text.left(comma));
}

/** Handles a "pgid" or "gid" element, on which @p reader is positioned; false for other elements.
 *  A valid "pgid" (the stop point) wins over a valid "gid" (the stop area) in either order.
 */
bool parseCompactIfopt(ScopedXmlStreamReader &reader, Location &location)
{
    const bool isPointId = reader.isElement("pgid");
    if (!isPointId && !reader.isElement("gid")) {
        return false;
    }
    const QString id = elementText(reader);
    // Only a gid looks at what is already stored, which is what makes the order of the two
    // elements irrelevant. An invalid identifier is dropped, yet the result is still true because
    // the element has been dealt with.
    if (IfoptUtil::isValid(id) && (isPointId || !location.hasIdentifier(IfoptUtil::identifierType()))) {
        location.setIdentifier(IfoptUtil::identifierType(), id);
    }
    return true;
}

/** Scheduled and real-time date-time of an "st" element. */
std::pair<QDateTime, QDateTime> parseTimePair(ScopedXmlStreamReader &&reader)
{
    // Date and time arrive in separate elements and are set one after the other on the same value.
    // Without rda and rt the second value stays an invalid QDateTime, which stands for no
    // real-time data.
    QDateTime scheduled;
    QDateTime realtime;
    while (reader.readNextSibling()) {
        if (reader.isElement("da")) {
            scheduled.setDate(QDate::fromString(elementText(reader), QStringLiteral("yyyyMMdd")));
        } else if (reader.isElement("t")) {
            scheduled.setTime(QTime::fromString(elementText(reader), QStringLiteral("hhmm")));
        } else if (reader.isElement("rda")) {
            realtime.setDate(QDate::fromString(elementText(reader), QStringLiteral("yyyyMMdd")));
        } else if (reader.isElement("rt")) {
            realtime.setTime(QTime::fromString(elementText(reader), QStringLiteral("hhmm")));
        }
    }
    return {scheduled, realtime};
}

} // namespace

EfaCompactParser::EfaCompactParser() = default;
EfaCompactParser::~EfaCompactParser() = default;

bool EfaCompactParser::isRootElement(QStringView name) const
{
    return name == QLatin1String("efa");
}

bool EfaCompactParser::setStopId(Location &location, const QString &stopId) const
{
    // The result tells callers whether this is a real stop: parseCompactDp and
    // parseTripSectionHalf set the type to Stop only on true. An empty or dummy identifier leaves
    // the location untouched.
    if (stopId.isEmpty() || isDummyStopId(stopId)) {
        return false;
    }
    location.setIdentifier(m_locationIdentifierType, stopId);
    return true;
}

void EfaCompactParser::parseSessionParameters(ScopedXmlStreamReader &&reader)
{
    const auto params =
        parseKeyValueList(std::move(reader), QLatin1String("pa"), QLatin1String("n"), QLatin1String("v"));
    // Both values are replaced on each call, and a parameter missing from the list becomes empty
    // rather than keeping its earlier value.
    m_requestContext.sessionID = params.value(QStringLiteral("sessionID"));
    m_requestContext.requestID = params.value(QStringLiteral("requestID"));
}

std::vector<Location> EfaCompactParser::parseStopFinderResponse(const QByteArray &data)
{
    if (!checkRootElement(data)) {
        return {};
    }
    std::vector<Location> result;
    QXmlStreamReader xml(data);
    ScopedXmlStreamReader reader(xml);
    while (reader.readNextElement()) {
        if (reader.isElement("p")) {
            auto location = parseCompactSf(reader.subReader());
            if (!location.isEmpty()) {
                result.push_back(std::move(location));
            }
        }
    }
    // Malformed XML ends the loop just as the end of the document does, so the reader has to be
    // checked afterwards to tell them apart. Whatever was read until then is still returned;
    // EfaBackend looks at the parser's error before it uses the results.
    checkReaderError(xml);
    return result;
}

Location EfaCompactParser::parseCompactSf(ScopedXmlStreamReader &&reader) const
{
    Location location;
    while (reader.readNextSibling()) {
        if (reader.isElement("n")) {
            location.setName(elementText(reader));
        } else if (reader.isElement("ty")) {
            const QString type = elementText(reader);
            if (type == QLatin1String("stop")) {
                location.setType(Location::Stop);
            } else {
                // The entry is not dropped for its type. It keeps the default type, and
                // parseStopFinderResponse leaves out only locations that are empty.
                qCDebug(libraryLogCategory) << "unhandled location type:" << type;
            }
        } else if (reader.isElement("r")) {
            auto r = reader.subReader();
            while (r.readNextSibling()) {
                if (r.isElement("c")) {
                    parseCompactCoordinate(elementText(r), location);
                } else if (r.isElement("id")) {
                    setStopId(location, elementText(r));
                } else if (r.isElement("pc")) {
                    location.setLocality(elementText(r));
                } else {
                    // Here pgid and gid are children of r, while parseCompactDp and
                    // parseTripSectionHalf look for them beside r.
                    parseCompactIfopt(r, location);
                }
            }
        }
    }
    return location;
}

std::vector<Stopover> EfaCompactParser::parseDmResponse(const QByteArray &data)
{
    if (!checkRootElement(data)) {
        return {};
    }
    std::vector<Stopover> result;
    QXmlStreamReader xml(data);
    ScopedXmlStreamReader reader(xml);
    while (reader.readNextElement()) {
        if (reader.isElement("pas")) {
            parseSessionParameters(reader.subReader());
        } else if (reader.isElement("dp")) {
            result.push_back(parseCompactDp(reader.subReader()));
        }
    }
    checkReaderError(xml);
    return result;
}

Stopover EfaCompactParser::parseCompactDp(ScopedXmlStreamReader &&reader) const
{
    Stopover stopover;
    Location stop;
    // The flag is only noted while reading and applied after the loop, because an st element that
    // follows the realtime element would otherwise set the expected time again.
    bool noRealtime = false;
    while (reader.readNextSibling()) {
        if (reader.isElement("n")) {
            stop.setName(elementText(reader));
        } else if (reader.isElement("realtime")) {
            noRealtime = elementText(reader) == QLatin1String("0");
        } else if (reader.isElement("rts")) {
            if (elementText(reader) == QLatin1String("TRIP_CANCELLED")) {
                stopover.setDisruptionEffect(Disruption::NoService);
            }
        } else if (reader.isElement("st")) {
            auto [scheduled, expected] = parseTimePair(reader.subReader());
            stopover.setScheduledDepartureTime(scheduled);
            stopover.setExpectedDepartureTime(expected);
        } else if (reader.isElement("m")) {
            Line line;
            Route route;
            auto m = reader.subReader();
            while (m.readNextSibling()) {
                if (m.isElement("des")) {
                    route.setDirection(elementText(m));
                } else if (m.isElement("nu")) {
                    line.setName(elementText(m));
                } else if (m.isElement("n")) {
                    line.setModeString(elementText(m));
                } else if (m.isElement("ty")) {
                    // For a departure, ty holds the means of transport. parseTripLine takes that
                    // from co instead and uses ty for the kind of section.
                    line.setMode(EfaModes::motTypeToLineMode(toInt(elementText(m))));
                }
            }
            route.setLine(line);
            stopover.setRoute(route);
        } else if (reader.isElement("r")) {
            auto r = reader.subReader();
            while (r.readNextSibling()) {
                if (r.isElement("id")) {
                    if (setStopId(stop, elementText(r))) {
                        stop.setType(Location::Stop);
                    }
                } else if (r.isElement("pl")) {
                    stopover.setScheduledPlatform(elementText(r));
                }
            }
        } else if (reader.isElement("c")) {
            parseCompactCoordinate(elementText(reader), stop);
        } else if (reader.isElement("ns")) {
            stopover.setNotes(parseNotes(reader.subReader()));
        } else {
            parseCompactIfopt(reader, stop);
        }
    }
    // The stop is complete only now, since its name, identifiers and coordinate come from
    // different children in no fixed order.
    stopover.setStopPoint(stop);
    if (noRealtime) {
        stopover.setExpectedDepartureTime(QDateTime());
    }
    return stopover;
}

QStringList EfaCompactParser::parseNotes(ScopedXmlStreamReader &&reader) const
{
    // The notes keep the order of the document, and empty or repeated texts are not filtered out.
    QStringList notes;
    while (reader.readNextElement()) {
        if (reader.isElement("tx")) {
            notes.push_back(elementText(reader));
        }
    }
    return notes;
}

std::vector<Journey> EfaCompactParser::parseTripResponse(const QByteArray &data)
{
    if (!checkRootElement(data)) {
        return {};
    }
    std::vector<Journey> result;
    QXmlStreamReader xml(data);
    ScopedXmlStreamReader reader(xml);
    while (reader.readNextElement()) {
        if (reader.isElement("pas")) {
            parseSessionParameters(reader.subReader());
        } else if (reader.isElement("tp")) {
            // A tp element without any l element still counts and becomes a journey with no
            // sections.
            result.push_back(parseCompactTp(reader.subReader()));
        }
    }
    checkReaderError(xml);
    return result;
}

Journey EfaCompactParser::parseCompactTp(ScopedXmlStreamReader &&reader) const
{
    std::vector<JourneySection> sections;
    while (reader.readNextElement()) {
        if (reader.isElement("l")) {
            sections.push_back(parseTripSection(reader.subReader()));
        }
    }
    Journey journey;
    journey.setSections(std::move(sections));
    return journey;
}

JourneySection EfaCompactParser::parseTripSection(ScopedXmlStreamReader &&reader) const
{
    JourneySection section;
    // Public transport is the starting value. parseTripLine changes it for walks and transfers,
    // and a section without an m element keeps it.
    section.setMode(JourneySection::PublicTransport);
    while (reader.readNextElement()) {
        if (reader.isElement("p")) {
            parseTripSectionHalf(reader.subReader(), section);
        } else if (reader.isElement("m")) {
            parseTripLine(reader.subReader(), section);
        } else if (reader.isElement("ns")) {
            section.setNotes(parseNotes(reader.subReader()));
        } else if (reader.isElement("realtime")) {
            if (elementText(reader) == QLatin1String("0")) {
                section.setExpectedArrivalTime(QDateTime());
                section.setExpectedDepartureTime(QDateTime());
            }
        } else if (reader.isElement("pss")) {
            section.setIntermediateStops(parseIntermediateStops(reader.subReader()));
        } else if (reader.isElement("pt")) {
            section.setPath(polygonToPath(parsePathCoordinatesElement(reader)));
        }
    }
    return section;
}

void EfaCompactParser::parseTripLine(ScopedXmlStreamReader &&reader, JourneySection &section) const
{
    Line line;
    Route route;
    while (reader.readNextSibling()) {
        if (reader.isElement("des")) {
            route.setDirection(elementText(reader));
        } else if (reader.isElement("nu")) {
            line.setName(elementText(reader));
        } else if (reader.isElement("n")) {
            line.setModeString(elementText(reader));
        } else if (reader.isElement("ty")) {
            const int type = toInt(elementText(reader));
            // The numbers 99 and 100 make the section a walk, 98 and 105 a transfer. Any other
            // number leaves the mode that parseTripSection has set.
            if (type == 99 || type == 100) {
                section.setMode(JourneySection::Walking);
            } else if (type == 98 || type == 105) {
                section.setMode(JourneySection::Transfer);
            }
        } else if (reader.isElement("co")) {
            line.setMode(EfaModes::motTypeToLineMode(toInt(elementText(reader))));
        }
    }

    // The product name often repeats the line name ("Bus 52" for line 52).
    const QString name = line.name();
    // The space is part of the comparison: for line "52", "Bus 52" loses its last three characters
    // and becomes "Bus", while "Bus 152" stays as it is. "52 Bus" is shortened in the same way
    // from the front. A product name equal to the line name is kept, as neither test matches it.
    QString modeString = line.modeString();
    if (modeString.startsWith(name + QLatin1Char(' '))) {
        modeString.remove(0, name.size() + 1);
        line.setModeString(modeString);
    } else if (modeString.endsWith(QLatin1Char(' ') + name)) {
        modeString.chop(name.size() + 1);
        line.setModeString(modeString);
    }

    // The mode is final only after the loop, as ty may be the last child. Walks and transfers get
    // no route, even when the element carried a name or a direction.
    if (section.mode() == JourneySection::PublicTransport) {
        route.setLine(line);
        section.setRoute(route);
    }
}

void EfaCompactParser::parseTripSectionHalf(ScopedXmlStreamReader &&reader, JourneySection &section) const
{
    Location location;
    QDateTime scheduled;
    QDateTime expected;
    QString platform;
    // Without a u element the half counts as the arrival. With one, any text other than "arrival"
    // makes it the departure.
    bool isArrival = true;
    while (reader.readNextSibling()) {
        if (reader.isElement("n")) {
            // A name from de wins in either order, because n fills in only an empty name while de
            // replaces whatever is there.
            if (location.name().isEmpty()) {
                location.setName(elementText(reader));
            }
        } else if (reader.isElement("de")) {
            location.setName(elementText(reader));
        } else if (reader.isElement("u")) {
            isArrival = elementText(reader) == QLatin1String("arrival");
        } else if (reader.isElement("st")) {
            std::tie(scheduled, expected) = parseTimePair(reader.subReader());
        } else if (reader.isElement("r")) {
            auto r = reader.subReader();
            while (r.readNextSibling()) {
                if (r.isElement("id")) {
                    if (setStopId(location, elementText(r))) {
                        location.setType(Location::Stop);
                    }
                } else if (r.isElement("pc")) {
                    location.setLocality(elementText(r));
                } else if (r.isElement("pl") || r.isElement("divaPl")) {
                    // Both elements fill the same value, so the later one wins if both are
                    // present.
                    platform = elementText(r);
                } else if (r.isElement("c")) {
                    parseCompactCoordinate(elementText(r), location);
                }
            }
        } else {
            parseCompactIfopt(reader, location);
        }
    }

    // The values wait in local variables until here because u may follow them. Assigning them
    // inside the loop could put the stop on the wrong end of the section.
    if (isArrival) {
        section.setTo(location);
        section.setScheduledArrivalTime(scheduled);
        section.setExpectedArrivalTime(expected);
        section.setScheduledArrivalPlatform(platform);
    } else {
        section.setFrom(location);
        section.setScheduledDepartureTime(scheduled);
        section.setExpectedDepartureTime(expected);
        section.setScheduledDeparturePlatform(platform);
    }
}

std::vector<Stopover> EfaCompactParser::parseIntermediateStops(ScopedXmlStreamReader &&reader) const
{
    std::vector<Stopover> stops;
    while (reader.readNextSibling()) {
        if (!reader.isElement("s")) {
            continue;
        }
        // id;name;date;time;lon:lat;delay;?;platform;...;ifopt;ifopt
        const QString record = elementText(reader);
        // The fields are views into record, so the text has to stay in a named variable for the
        // whole pass; splitting a temporary would leave them dangling.
        const auto fields = QStringView(record).split(QLatin1Char(';'));
        // The highest index read below is 13, so fourteen fields are the minimum. A shorter record
        // is skipped without reporting an error.
        if (fields.size() < 14) {
            continue;
        }
        const auto coordinate = fields.at(4).split(QLatin1Char(':'));
        if (coordinate.size() < 2) {
            continue;
        }
        // Date and time are joined so that one parse covers both. If either is unusable, the whole
        // stop is left out.
        QString dateTimeText = fields.at(2).toString();
        dateTimeText.append(fields.at(3));
        const auto dateTime = QDateTime::fromString(dateTimeText, QStringLiteral("yyyyMMddhhmm"));
        if (!dateTime.isValid()) {
            continue;
        }

        Location stop;
        if (!fields.at(0).isEmpty()) {
            stop.setIdentifier(m_locationIdentifierType, fields.at(0).toString());
        }
        stop.setName(fields.at(1).toString());
        setCoordinate(stop, coordinate.at(1), coordinate.at(0));
        // Field 13 is preferred and field 12 is the fallback. If neither is valid, the stop has at
        // most the service's own identifier.
        if (IfoptUtil::isValid(fields.at(13))) {
            stop.setIdentifier(IfoptUtil::identifierType(), fields.at(13).toString());
        } else if (IfoptUtil::isValid(fields.at(12))) {
            stop.setIdentifier(IfoptUtil::identifierType(), fields.at(12).toString());
        }

        Stopover stopover;
        stopover.setStopPoint(stop);
        stopover.setScheduledPlatform(fields.at(7).toString());
        stopover.setScheduledDepartureTime(dateTime);
        bool delayOk = false;
        const int delay = fields.at(5).toInt(&delayOk);
        // The delay is in minutes: a stop at 0812 with delay 3 is expected at 08:15, and with
        // delay 0 at 08:12. A negative or unreadable delay leaves the expected time unset.
        // Widening to qint64 before multiplying keeps a large number from overflowing int.
        if (delayOk && delay >= 0) {
            stopover.setExpectedDepartureTime(dateTime.addSecs(qint64(delay) * 60));
        }
        stops.push_back(std::move(stopover));
    }
    // The first and last entries are the section's own departure and arrival.
    if (stops.size() >= 2) {
        // Five entries leave three and two leave none, while a single entry is kept. At least two
        // are needed because one must remain to be erased after pop_back.
        stops.pop_back();
        stops.erase(stops.begin());
    }
    return stops;
}
