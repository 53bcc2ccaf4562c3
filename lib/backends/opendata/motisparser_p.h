#ifndef VELMORA_MOTISPARSER_P_H
#define VELMORA_MOTISPARSER_P_H

#include "journey.h"
#include "location.h"
#include "path.h"
#include "route.h"
#include "stopover.h"
#include "velmora_export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace Velmora {

/** The journeys of one connection search and the time interval the service searched. */
struct MotisConnectionResult
{
    std::vector<Journey> journeys;
    /** Seconds since the Unix epoch; 0 when the answer does not say. */
    qint64 intervalBegin = 0;
    qint64 intervalEnd = 0;
};

/** Reads the JSON answers of a MOTIS routing service; one parser per answer.
 *
 *  Every answer is an envelope {"content_type", "content"}. A "MotisError" envelope sets the error
 *  message, and the parse operation then returns an empty result. Missing members read as empty values;
 *  they never fail a parse.
 */
class VELMORA_EXPORT MotisParser
{
public:
    /** @p locationIdentifierType is the identifier type the service's station identifiers are stored as. */
    explicit MotisParser(const QString &locationIdentifierType);

    /** Stations of a "/lookup/geo_station" or "/guesser" answer. */
    std::vector<Location> parseStations(const QByteArray &data);
    /** Station-board events of a "/railviz/get_station" answer; the arrival and the departure of one trip
     *  become one stopover.
     */
    std::vector<Stopover> parseEvents(const QByteArray &data);
    /** Connections of an "/intermodal" answer. */
    MotisConnectionResult parseConnections(const QByteArray &data);
    /** The foot route of a "/ppr/route" answer. */
    Path parsePprRoute(const QByteArray &data);
    /** The street route of an "/osrm/via" answer. */
    Path parseOsrmRoute(const QByteArray &data);

    /** The service answered with an error message. */
    bool hasError() const;
    QString errorMessage() const;
    /** The JSON reader's message when the answer was no JSON object at all; empty otherwise. */
    QString readErrorMessage() const;

private:
    /** The "content" object of the envelope; notes the reason of a "MotisError". */
    QJsonObject parseContent(const QByteArray &data);
    Location parseStation(const QJsonObject &obj) const;
    Journey parseConnection(const QJsonObject &obj) const;
    Route parseRoute(const QJsonObject &obj) const;

    QString m_locationIdentifierType;
    QString m_errorMessage;
    QString m_readErrorMessage;
};

} // namespace Velmora

#endif // VELMORA_MOTISPARSER_P_H
