#ifndef VELMORA_NAVITIAPARSER_H
#define VELMORA_NAVITIAPARSER_H

#include "attribution.h"
#include "journey.h"
#include "journeysection.h"
#include "line.h"
#include "location.h"
#include "stopover.h"
#include "velmora_export.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <vector>

class QDateTime;

namespace Velmora {

/** Reads the JSON answers of a Navitia (API v1) service into the value types.
 *
 *  One parser serves one answer: while it reads journeys or departures it holds that answer's
 *  disruptions, and it collects the paging links and the data-source attributions, which the caller takes
 *  afterwards. Nothing in an answer is an error for the parser: missing members give empty texts, invalid
 *  times and colours, NaN coordinates and empty lists. A body that is not a JSON object gives empty lists,
 *  no links, and sets parseError.
 */
class VELMORA_EXPORT NavitiaParser
{
public:
    NavitiaParser();
    ~NavitiaParser();

    /** The journeys of a /journeys answer; fills the links and attributions. */
    std::vector<Journey> parseJourneys(const QByteArray &data);
    /** The stopovers of a /departures answer; fills the links and attributions. */
    std::vector<Stopover> parseDepartures(const QByteArray &data);
    /** The stopovers of an /arrivals answer, which keeps them under "arrivals"; fills the links and
     *  attributions.
     */
    std::vector<Stopover> parseArrivals(const QByteArray &data);
    /** The locations of a /places search; fills the attributions. */
    std::vector<Location> parsePlaces(const QByteArray &data);
    /** The locations of a /places_nearby search; fills the attributions. */
    std::vector<Location> parsePlacesNearby(const QByteArray &data);
    /** The message of an error answer ({"error": {"message": ...}}); empty when there is none. */
    static QString parseErrorMessage(const QByteArray &data);

    Journey parseJourney(const QJsonObject &obj) const;
    JourneySection parseJourneySection(const QJsonObject &obj) const;
    Stopover parseDeparture(const QJsonObject &obj) const;

    /** Takes the "next" and "prev" targets of a "links" array; a later link of a relation wins. */
    void parseLinks(const QJsonArray &links);
    /** Appends one attribution per feed publisher. */
    void parseAttributions(const QJsonArray &publishers);

    /** The disruption of the current answer with the "uri" @p id; an empty object when there is none. */
    QJsonObject findDisruption(const QString &id) const;
    /** Applies the disruption a "disruption" link points to (effect and message) to @p target, a
     *  JourneySection or a Stopover; other links are ignored.
     */
    template<typename T>
    void parseDisruptionLink(T &target, const QJsonObject &link) const;

    /** Target of the answer's "next" link; invalid when there is none. */
    QUrl nextLink;
    /** Target of the answer's "prev" link; invalid when there is none. */
    QUrl prevLink;
    /** One entry per feed publisher of the answers read, in answer order. */
    std::vector<Attribution> attributions;
    /** True once a body was read that is not a JSON object. */
    bool parseError = false;
    /** What was wrong with that body; empty while parseError is false. */
    QString parseErrorString;

private:
    Q_DISABLE_COPY_MOVE(NavitiaParser)

    /** The top-level object of @p data; records a parse error for anything else. */
    QJsonObject readAnswer(const QByteArray &data);
    /** The items of a journeys or board answer under @p member, with its disruptions, links and
     *  attributions.
     */
    template<typename T>
    std::vector<T> parsePage(const QByteArray &data, QLatin1String member,
                             T (NavitiaParser::*parseItem)(const QJsonObject &) const);
    std::vector<Location> parsePlaceList(const QByteArray &data, QLatin1String member);
    /** Line and route of a section or departure, with the disruptions its links point to. */
    template<typename T>
    Route parseRoute(T &target, const QJsonObject &obj, const QJsonObject &displayInfo) const;

    static Location parsePlace(const QJsonObject &obj);
    static Location parseLocation(const QJsonObject &obj);
    static void parseStopDateTime(const QJsonObject &obj, Stopover &stopover);
    static QDateTime parseDateTime(const QJsonValue &value, const QTimeZone &zone);
    static void parseCoordinate(const QJsonObject &obj, float &latitude, float &longitude);
    static Line::Mode parsePhysicalMode(QStringView id);
    static QString parseDisruptionMessage(const QJsonObject &disruption);

    QJsonArray m_disruptions;
};

extern template VELMORA_EXPORT void NavitiaParser::parseDisruptionLink<JourneySection>(JourneySection &,
                                                                                       const QJsonObject &) const;
extern template VELMORA_EXPORT void NavitiaParser::parseDisruptionLink<Stopover>(Stopover &, const QJsonObject &) const;

} // namespace Velmora

#endif // VELMORA_NAVITIAPARSER_H
