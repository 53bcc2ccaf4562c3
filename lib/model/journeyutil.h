#ifndef VELMORA_JOURNEYUTIL_H
#define VELMORA_JOURNEYUTIL_H

#include "journey.h"
#include "journeysection.h"
#include "velmora_export.h"

#include <QDateTime>
#include <QTimeZone>

namespace Velmora {

/** Ordering of journeys and their sections, and giving a journey's times their time zones. */
namespace JourneyUtil {

/** The order of sections in Journey::merge(): by scheduled departure time, sections departing at the
 *  same instant (or without departure time on either side) by mode.
 *  This is no strict weak ordering; do not hand it to std::sort.
 */
VELMORA_EXPORT bool sectionLessThan(const JourneySection &lhs, const JourneySection &rhs);

/** The scheduled departure time of the first public-transport section, else the journey's scheduled
 *  departure time.
 */
VELMORA_EXPORT QDateTime firstTransportDeparture(const Journey &journey);
/** firstTransportDeparture() of @p lhs is strictly earlier than that of @p rhs. */
VELMORA_EXPORT bool firstTransportDepartureLessThan(const Journey &lhs, const Journey &rhs);
/** firstTransportDeparture() of both is the same instant. */
VELMORA_EXPORT bool firstTransportDepartureEqual(const Journey &lhs, const Journey &rhs);

/** StopoverUtil::applyTimeZoneToTime() with @p zone on every time of every section and intermediate stop. */
VELMORA_EXPORT void applyTimeZone(Journey &journey, const QTimeZone &zone);

/** Gives departure times the zone of their section's from location, arrival times the zone of the to
 *  location and each intermediate stop the zone of its stop point (a location's own zone, else the one of
 *  its coordinate). A section end without a zone keeps its times.
 */
VELMORA_EXPORT void propagateTimeZones(Journey &journey);

} // namespace JourneyUtil
} // namespace Velmora

#endif // VELMORA_JOURNEYUTIL_H
