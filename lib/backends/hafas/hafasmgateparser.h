#ifndef VELMORA_HAFASMGATEPARSER_H
#define VELMORA_HAFASMGATEPARSER_H

#include "hafasparser.h"
#include "journey.h"
#include "location.h"
#include "route.h"
#include "stopover.h"
#include "velmora_export.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <vector>

namespace Velmora {

struct HafasMgateCommonLists;

/** How the line and route names of one product class are taken from the product objects of the
 *  answers: JSON pointers ("prodCtx/num", "nameS", ...) into the product object, tried in order until
 *  one gives a non-empty text.
 */
struct HafasMgateProductNameMapping
{
    /** Product class bit value this mapping applies to; -1 when the configuration gives none. */
    int cls = -1;
    QStringList lineName;
    QStringList routeName;
};

/** Parser of the JSON answers of HAFAS mgate services.
 *
 *  An answer holds a list of service results ("svcResL"), each with a "common" object of shared lists
 *  (icons, locations, operators, products, ...) that the rest of the result refers to by index. Indexes
 *  outside a list are ignored, so a broken reference only drops the referenced data.
 *
 *  After each parse the error state describes that answer: a service error ("LOCATION" gives
 *  Reply::NoResults, anything else Reply::UnknownError with the service's text), and a body that is not
 *  JSON or lacks the expected result gives Reply::UnknownError, so that it is never taken for an empty
 *  answer.
 */
class VELMORA_EXPORT HafasMgateParser : public HafasParser
{
public:
    /** One entry of an answer's icon list. */
    struct Ico
    {
        /** Becomes the line colour; invalid when the icon has none. */
        QColor background;
        /** Becomes the line text colour; invalid when the icon has none. */
        QColor foreground;
    };

    HafasMgateParser();
    ~HafasMgateParser();

    /** Replaces the product name mappings; the order of @p mappings is kept. */
    void setProductNameMappings(std::vector<HafasMgateProductNameMapping> &&mappings);

    /** The journeys of a "TripSearch" answer; also sets previousJourneyContext() and nextJourneyContext(). */
    std::vector<Journey> parseJourneys(const QByteArray &data);
    /** The departures or arrivals of a "StationBoard" answer. */
    std::vector<Stopover> parseDepartures(const QByteArray &data) const;
    /** The locations of a "LocGeoPos" or "LocMatch" answer. */
    std::vector<Location> parseLocations(const QByteArray &data) const;

    /** Scroll context for earlier journeys of the last parseJourneys(); empty when there is none. */
    const QString &previousJourneyContext() const;
    /** Scroll context for later journeys of the last parseJourneys(); empty when there is none. */
    const QString &nextJourneyContext() const;

    /** Records the error fields ("err", "errTxt") of the top-level answer or of one service result;
     *  true when they name no error.
     */
    bool parseError(const QJsonObject &obj) const;
    /** A time of an answer: @p date as "yyyyMMdd", @p time as "hhmmss" optionally preceded by a day
     *  offset ("01002500" is 00:25 on the next day), @p tzOffset minutes east of UTC when present.
     *  Without an offset the result is a local time without zone; an offset beyond 16 hours, an empty
     *  date or time or a malformed one give an invalid date-time.
     */
    static QDateTime parseDateTime(const QString &date, const QJsonValue &time, const QJsonValue &tzOffset);
    /** A location list ("locL"); an entry whose "mMastLocX" refers to an earlier entry is a copy of it. */
    std::vector<Location> parseLocations(const QJsonArray &locL) const;
    /** A product list ("prodL") as routes, with the colours of @p icons and the names of @p operators. */
    std::vector<Route> parseProducts(const QJsonArray &prodL, const std::vector<Ico> &icons,
                                     const std::vector<QString> &operators) const;
    /** The stopovers of the "res" object of a "StationBoard" result. */
    std::vector<Stopover> parseStationBoardResponse(const QJsonObject &res) const;
    /** The journeys of the "res" object of a "TripSearch" result; stores its scroll contexts. */
    std::vector<Journey> parseTripSearch(const QJsonObject &res);

private:
    /** Steps through the envelope of @p data to the first service result of @p method (or of
     *  @p otherMethod, when given) and checks its error fields. False, with the error state set, when
     *  there is none or it reports an error.
     */
    bool findServiceResult(const QByteArray &data, QLatin1String method, QLatin1String otherMethod,
                           QJsonObject &serviceResult) const;
    /** The shared lists of a result's "common" object. */
    void parseCommonLists(const QJsonObject &common, HafasMgateCommonLists &lists) const;

    QString m_previousJourneyContext;
    QString m_nextJourneyContext;
    std::vector<HafasMgateProductNameMapping> m_productNameMappings;
};

} // namespace Velmora

#endif // VELMORA_HAFASMGATEPARSER_H
