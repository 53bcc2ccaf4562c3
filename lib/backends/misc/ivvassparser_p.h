#ifndef VELMORA_IVVASSPARSER_P_H
#define VELMORA_IVVASSPARSER_P_H

#include "journey.h"
#include "line.h"
#include "loadinfo.h"
#include "location.h"
#include "route.h"
#include "stopover.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>
#include <QTimeZone>

#include <utility>
#include <vector>

namespace Velmora {

/** The products of the IVV ASS interface and their modes, in the order of the product filter. */
struct IvvAssProduct
{
    QLatin1String name;
    Line::Mode mode;
};
extern const IvvAssProduct ivvAssProducts[10];

/** Reads one JSON answer of the IVV ASS interface; made afresh for every answer.
 *
 *  After a parse, errorMessage() holds the service's "error" text, or the reason the body could not be
 *  read; then nothing was parsed.
 */
class IvvAssParser
{
public:
    IvvAssParser(const QTimeZone &timeZone, const QString &backendId);

    std::vector<Location> parseLocations(const QByteArray &data);
    std::vector<Stopover> parseDepartures(const QByteArray &data);
    std::vector<Journey> parseJourneys(const QByteArray &data);

    QString errorMessage() const;

private:
    /** The root object, or an empty one with the error message set. */
    QJsonObject readRoot(const QByteArray &data);
    /** A location element and its platform text ("Gleis 1" of a post named "Stop (Gleis 1)"). */
    std::pair<Location, QString> parseLocation(const QJsonObject &obj) const;
    /** The scheduled and the expected time of @p obj. */
    std::pair<QDateTime, QDateTime> parseTimePair(const QJsonObject &obj, QLatin1String scheduledKey,
                                                  QLatin1String key) const;
    Route parseRoute(const QJsonObject &line) const;
    JourneySection parseSection(const QJsonObject &segment) const;

    QString m_errorMessage;
    QTimeZone m_timeZone;
    QString m_backendId;
};

} // namespace Velmora

#endif // VELMORA_IVVASSPARSER_P_H
