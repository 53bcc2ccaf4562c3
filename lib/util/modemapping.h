#ifndef VELMORA_MODEMAPPING_H
#define VELMORA_MODEMAPPING_H

#include "line.h"
#include "velmora_export.h"

#include <QStringView>

namespace Velmora {

/** Maps the ways open-data services describe a line's means of transport to Line::Mode. */
namespace ModeMapping {

/** Line mode of a GTFS route type, basic (0 to 12) or extended (100 to 1700).
 *  Negative values give Unknown silently; any other unmapped value gives Unknown and a debug message.
 */
VELMORA_EXPORT Line::Mode fromGtfsRouteType(int routeType);

/** Line mode of a mode name such as "tube", "regionalRail" or "CityBus", compared case-insensitively:
 *  first as a whole name, then by known words contained in it.
 *  An empty name and "unknown" give Unknown silently; any other unmapped name gives Unknown and a debug message.
 */
VELMORA_EXPORT Line::Mode fromModeName(QStringView modeName);

} // namespace ModeMapping
} // namespace Velmora

#endif // VELMORA_MODEMAPPING_H
