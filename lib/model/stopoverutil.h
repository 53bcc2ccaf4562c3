#ifndef VELMORA_STOPOVERUTIL_H
#define VELMORA_STOPOVERUTIL_H

#include "stopover.h"
#include "velmora_export.h"

#include <QDateTime>
#include <QTimeZone>

namespace Velmora {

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

} // namespace StopoverUtil
} // namespace Velmora

#endif // VELMORA_STOPOVERUTIL_H
