#ifndef VELMORA_STOPOVERUTIL_H
#define VELMORA_STOPOVERUTIL_H

#include "stopover.h"
#include "velmora_export.h"

#include <QDateTime>
#include <QTimeZone>

namespace Velmora {

class StopoverRequest;

/** Helpers on stopovers used by the replies, the query models and the journey helpers. */
namespace StopoverUtil {

/** @p time placed in @p zone, as far as that is safe:
 *  a local time is relabelled (same wall-clock time) in the zone; a time with a fixed offset is relabelled
 *  only when the zone has that offset at that instant; a UTC time, or a time in the UTC zone when @p zone
 *  is not UTC, is converted (same instant); a time that has another zone already, an invalid time and
 *  an invalid @p zone leave @p time unchanged.
 */
VELMORA_EXPORT QDateTime applyTimeZoneToTime(const QDateTime &time, const QTimeZone &zone);

/** applyTimeZoneToTime() on the scheduled and expected departure and arrival times of @p stopover. */
VELMORA_EXPORT void applyTimeZone(Stopover &stopover, const QTimeZone &zone);

/** applyTimeZone() with the time zone of the stop point (its own or the one of its coordinate);
 *  nothing changes when the stop point has none.
 */
VELMORA_EXPORT void propagateTimeZones(Stopover &stopover);

/** Board order: the scheduled departure (departure board) or scheduled arrival (arrival board) of
 *  @p lhs cut to the whole minute is strictly earlier than that of @p rhs. Seconds never decide.
 *  A stopover without that time sorts first.
 */
VELMORA_EXPORT bool timeLessThan(const StopoverRequest &request, const Stopover &lhs, const Stopover &rhs);

/** Both stopovers fall into the same minute of the board order of @p request. */
VELMORA_EXPORT bool timeEqual(const StopoverRequest &request, const Stopover &lhs, const Stopover &rhs);

} // namespace StopoverUtil
} // namespace Velmora

#endif // VELMORA_STOPOVERUTIL_H
