#ifndef VELMORA_HAFASQUERYPARSER_H
#define VELMORA_HAFASQUERYPARSER_H

#include "hafasparser.h"
#include "journey.h"
#include "location.h"
#include "stopover.h"
#include "velmora_export.h"

#include <QByteArray>

#include <vector>

namespace Velmora {

/** Parser of the answers of the older HAFAS query interface ("query.exe", "stboard.exe",
 *  "ajax-getstop.exe"): XML station boards, JSON stop suggestions, the script object literal of the
 *  coordinate stop search and the compressed binary journey document.
 *
 *  Each parse clears the error state first. An answer that cannot be read at all (no JSON, no XML, a
 *  binary document whose headers do not fit) gives Reply::UnknownError, so that it is never taken for an
 *  empty answer; a journey search the service itself rejects gives Reply::NoResults.
 */
class VELMORA_EXPORT HafasQueryParser : public HafasParser
{
public:
    HafasQueryParser();
    ~HafasQueryParser();

    /** A departure board, or an arrival board when @p isArrival, in document order. Reading ends at the
     *  first XML error with the stopovers read so far.
     */
    std::vector<Stopover> parseStationBoardResponse(const QByteArray &data, bool isArrival) const;
    /** The suggestions of a stop search by name (JSON, possibly inside a JSONP wrapper). */
    std::vector<Location> parseGetStopResponse(const QByteArray &data) const;
    /** The stops of a stop search by coordinate; unquoted keys of the script object literal are repaired. */
    std::vector<Location> parseQueryLocationResponse(const QByteArray &data) const;
    /** The connections of a journey search: a zlib- or gzip-compressed binary document. Connections whose
     *  data lie outside the document are skipped.
     */
    std::vector<Journey> parseQueryJourneyResponse(const QByteArray &data) const;
};

} // namespace Velmora

#endif // VELMORA_HAFASQUERYPARSER_H
