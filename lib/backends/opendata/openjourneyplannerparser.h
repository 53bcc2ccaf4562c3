#ifndef VELMORA_OPENJOURNEYPLANNERPARSER_H
#define VELMORA_OPENJOURNEYPLANNERPARSER_H

#include "journey.h"
#include "line.h"
#include "location.h"
#include "path.h"
#include "pathsection.h"
#include "route.h"
#include "stopover.h"
#include "velmora_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace Velmora {

class ScopedXmlStreamReader;

/** Reads the answers of OpenJourneyPlanner 1.0 and TRIAS 1.2 services.
 *
 *  Both dialects are read by the same code: elements are recognised by their local name only, and where the
 *  dialects name a thing differently both names are accepted. One parser reads one response; a service error
 *  or unreadable XML is recorded in errorMessage(), while whatever was read is still returned.
 */
class VELMORA_EXPORT OpenJourneyPlannerParser
{
public:
    /** Identifier type under which stop identifiers are stored (the backend's identifier). */
    void setLocationIdentifierType(const QString &identifierType);
    /** Additional identifier type for stop identifiers that are UIC station codes; empty: none. */
    void setUicLocationIdentifierType(const QString &identifierType);

    std::vector<Location> parseLocationInformationResponse(const QByteArray &data);
    std::vector<Stopover> parseStopEventResponse(const QByteArray &data);
    std::vector<Journey> parseTripResponse(const QByteArray &data);

    bool hasError() const;
    QString errorMessage() const;
    /** The answer was no readable OJP or TRIAS document (broken XML, or another document such as a login
     *  page), as opposed to the service reporting an error condition.
     */
    bool isUnreadable() const;

private:
    template<typename T>
    std::vector<T> parseResponse(const QByteArray &data, const char *ojpDelivery, const char *triasDelivery,
                                 std::vector<T> (OpenJourneyPlannerParser::*parseDelivery)(ScopedXmlStreamReader &&));

    std::vector<Location> parseLocationInformationDelivery(ScopedXmlStreamReader &&r);
    std::vector<Stopover> parseStopEventDelivery(ScopedXmlStreamReader &&r);
    std::vector<Journey> parseTripDelivery(ScopedXmlStreamReader &&r);
    void parseError(ScopedXmlStreamReader &&r);
    void parseResponseContext(ScopedXmlStreamReader &&r);
    void parseResponseContextPlaces(ScopedXmlStreamReader &&r);
    void parseResponseContextSituations(ScopedXmlStreamReader &&r);
    void parseSituation(ScopedXmlStreamReader &&r);

    Location parseLocationInformationLocationResult(ScopedXmlStreamReader &&r) const;
    Location parseLocationInformationLocation(ScopedXmlStreamReader &&r) const;
    void setLocationIdentifier(Location &location, const QString &identifier) const;
    QString parseTextElement(ScopedXmlStreamReader &&r) const;
    /** x = longitude, y = latitude; NaN where the element lacks a readable value. */
    QPointF parseGeoPosition(ScopedXmlStreamReader &&r) const;
    Stopover parseStopEventResult(ScopedXmlStreamReader &&r) const;
    Stopover parseStopEvent(ScopedXmlStreamReader &&r) const;
    void parseCallAtStop(ScopedXmlStreamReader &&r, Stopover &stopover) const;
    void parseService(ScopedXmlStreamReader &&r, Route &route, QStringList &notes) const;
    /** Timetabled and estimated time. */
    std::pair<QDateTime, QDateTime> parseTime(ScopedXmlStreamReader &&r) const;
    Line::Mode parseMode(ScopedXmlStreamReader &&r) const;
    QString parseSituationRef(ScopedXmlStreamReader &&r) const;
    Journey parseTripResult(ScopedXmlStreamReader &&r) const;
    Journey parseTrip(ScopedXmlStreamReader &&r) const;
    JourneySection parseTimedLeg(ScopedXmlStreamReader &&r) const;
    JourneySection parseTransferLeg(ScopedXmlStreamReader &&r) const;
    Path parsePathGuidance(ScopedXmlStreamReader &&r) const;
    PathSection parsePathGuildanceSection(ScopedXmlStreamReader &&r) const;
    PathSection parseTrackSection(ScopedXmlStreamReader &&r) const;

    QString m_locationIdentifierType;
    QString m_uicLocationIdentifierType;
    QHash<QString, Location> m_contextLocations;
    QHash<QString, QString> m_contextSituations;
    QString m_errorMessage;
    bool m_unreadable = false;
};

} // namespace Velmora

#endif // VELMORA_OPENJOURNEYPLANNERPARSER_H
