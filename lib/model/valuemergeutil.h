#ifndef VELMORA_VALUEMERGEUTIL_H
#define VELMORA_VALUEMERGEUTIL_H

#include "velmora_export.h"

#include <QDateTime>
#include <QString>

namespace Velmora {

/** Comparison and merge helpers shared by the isSame() and merge() rules of the value types.
 *  A local time (no zone, only a wall-clock time) is read in the zone of the time it is compared or
 *  merged with, when that one has a zone or a fixed offset.
 */
namespace ValueMergeUtil {

/** @p time relabelled (same date and time of day) in the zone of @p reference when @p time is a local time
 *  and @p reference has a time zone or a fixed offset; otherwise @p time unchanged.
 */
VELMORA_EXPORT QDateTime alignTimeSpec(const QDateTime &time, const QDateTime &reference);

/** Signed seconds from @p from to @p to after aligning each to the other (a local time is read in the other
 *  time's zone, so the result does not depend on the device's zone); 0 when either is invalid.
 */
VELMORA_EXPORT qint64 secondsTo(const QDateTime &from, const QDateTime &to);

/** Seconds between two date-times after aligning each to the other, never negative; 0 when either is
 *  invalid. Distances beyond the range of int are clamped to its maximum.
 */
VELMORA_EXPORT int timeDistance(const QDateTime &lhs, const QDateTime &rhs);

/** True when @p lhs is strictly earlier than @p rhs, each aligned to the other. */
VELMORA_EXPORT bool isEarlier(const QDateTime &lhs, const QDateTime &rhs);

/** The scheduled time with the better time-zone information (zone over offset over UTC over local time);
 *  lhs on a tie, except that of two UTC times rhs wins.
 */
VELMORA_EXPORT QDateTime mergeScheduledTime(const QDateTime &lhs, const QDateTime &rhs);

/** The later of two expected times, carrying the best time-zone information of both. */
VELMORA_EXPORT QDateTime mergeExpectedTime(const QDateTime &lhs, const QDateTime &rhs);

/** The longer string; of two strings of equal length the one sorting first (case-sensitive). */
VELMORA_EXPORT QString mergeString(const QString &lhs, const QString &rhs);

} // namespace ValueMergeUtil
} // namespace Velmora

#endif // VELMORA_VALUEMERGEUTIL_H
