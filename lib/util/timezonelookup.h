#ifndef VELMORA_TIMEZONELOOKUP_H
#define VELMORA_TIMEZONELOOKUP_H

#include "velmora_export.h"

#include <QByteArray>

namespace Velmora {

/** Time zone of a place from its coordinate, for locations that carry no time zone of their own. */
namespace TimeZoneLookup {

/** The IANA identifier of the time zone whose principal location (as listed by the tz database's zone.tab,
 *  compiled into the library) is nearest to the given coordinate by great-circle distance, e.g.
 *  "Europe/Berlin" for (52.52, 13.40).
 *
 *  Returns an empty array for NaN or out-of-range input (|latitude| > 90 or |longitude| > 180 degrees).
 *  Longitudes -180 and 180 are the same meridian.
 *
 *  This is a heuristic, not a border lookup: near borders, and far from any zone's principal city, the
 *  answer can be the neighbouring zone. It needs no data at run time and is safe to call from any thread.
 */
VELMORA_EXPORT QByteArray timeZoneForCoordinate(float latitude, float longitude);

} // namespace TimeZoneLookup
} // namespace Velmora

#endif // VELMORA_TIMEZONELOOKUP_H
