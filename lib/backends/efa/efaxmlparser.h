#ifndef VELMORA_EFAXMLPARSER_H
#define VELMORA_EFAXMLPARSER_H

#include "efaparser.h"
#include "journeysection.h"
#include "pathsection.h"
#include "velmora_export.h"

#include <QHash>
#include <QPointF>
#include <QStringList>

namespace Velmora {

class ScopedXmlStreamReader;

/** Parser of the full EFA XML dialect, whose elements have long names starting with "itd". */
class VELMORA_EXPORT EfaXmlParser : public EfaParser
{
public:
    /** One element of a path description list: a stretch of a walk between two points of a polygon. */
    struct PathDescription
    {
        /** x is the longitude, y the latitude; read, but not used to build paths. */
        QPointF point;
        /** Index of the first point of the stretch in the polygon the list describes. */
        int fromIndex = -1;
        /** Index of the last point of the stretch, inclusive. */
        int toIndex = -1;
        QString description;
        /** Seconds. */
        int travelTime = 0;
        /** Floor level. */
        int niveau = 0;
        int floorLevelChange = 0;
        PathSection::Maneuver maneuver = PathSection::Move;
    };

    EfaXmlParser();
    ~EfaXmlParser() override;

    std::vector<Location> parseStopFinderResponse(const QByteArray &data) override;
    std::vector<Stopover> parseDmResponse(const QByteArray &data) override;
    std::vector<Journey> parseTripResponse(const QByteArray &data) override;

    /** Reads the attributes that every element describing a place has (coordinate, locality,
     *  identifiers, type) into @p location.
     */
    void parseLocationCommon(Location &location, const ScopedXmlStreamReader &reader) const;
    Location parseItdOdvAssignedStop(const ScopedXmlStreamReader &reader) const;
    /** Reads the text of the element; @p reader is left on its end tag. */
    Location parseOdvNameElem(ScopedXmlStreamReader &reader) const;
    Stopover parseDmDeparture(ScopedXmlStreamReader &&reader) const;
    /** The texts of an info link container. */
    QStringList parseInfoLink(ScopedXmlStreamReader &&reader) const;
    Journey parseTripRoute(ScopedXmlStreamReader &&reader) const;
    /** The section of an "itdPartialRoute", followed by the transfer of its interchange path if it has one. */
    std::vector<JourneySection> parseTripPartialRoute(ScopedXmlStreamReader &&reader) const;
    void parseTripDeparture(ScopedXmlStreamReader &&reader, JourneySection &section) const;
    void parseTripArrival(ScopedXmlStreamReader &&reader, JourneySection &section) const;
    /** The stops between the section's ends. */
    std::vector<Stopover> parsePartialTripStopSequence(ScopedXmlStreamReader &&reader) const;
    Stopover parsePartialTripIntermediateStop(ScopedXmlStreamReader &&reader) const;
    QPolygonF parsePathCoordinates(ScopedXmlStreamReader &&reader) const;
    std::vector<PathDescription> parsePathDescriptionList(ScopedXmlStreamReader &&reader) const;
    /** Derives the floor change of stairs, elevators and escalators from the levels around them. */
    void resolvePathDescription(std::vector<PathDescription> &descriptions) const;
    /** One path section per description whose indexes lie within @p polygon. */
    Path assemblePath(const std::vector<PathDescription> &descriptions, const QPolygonF &polygon) const;
    QHash<QString, QString> parseGenericAttributeList(ScopedXmlStreamReader &&reader) const;

protected:
    /** Answers are "itdRequest" documents, or one of the "itd" elements inside. */
    bool isRootElement(QStringView name) const override;

private:
    /** Takes sessionID and requestID from the root element and from the @p requestElement; false for other
     *  elements.
     */
    bool readSession(const ScopedXmlStreamReader &reader, QLatin1String requestElement);
    void parseTripEndPoint(ScopedXmlStreamReader &&reader, JourneySection &section, bool isDeparture) const;
    void parseMeansOfTransport(ScopedXmlStreamReader &&reader, JourneySection &section) const;

    /** The stops of a departure monitor, by identifier; they complete the stops of the departures. */
    QHash<QString, Location> m_assignedStops;
};

} // namespace Velmora

#endif // VELMORA_EFAXMLPARSER_H
