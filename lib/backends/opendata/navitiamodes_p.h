#ifndef VELMORA_NAVITIAMODES_P_H
#define VELMORA_NAVITIAMODES_P_H

#include "line.h"

#include <QLatin1String>

namespace Velmora {
namespace Navitia {

struct PhysicalMode
{
    QLatin1String name;
    Line::Mode mode;
};

/** Navitia's physical modes; the order is also the order in which journey and board requests forbid them. */
inline constexpr PhysicalMode physicalModes[] = {
    {QLatin1String("Air"), Line::Air},
    {QLatin1String("Boat"), Line::Boat},
    {QLatin1String("Bus"), Line::Bus},
    {QLatin1String("BusRapidTransit"), Line::BusRapidTransit},
    {QLatin1String("Coach"), Line::Coach},
    {QLatin1String("Ferry"), Line::Ferry},
    {QLatin1String("Funicular"), Line::Funicular},
    {QLatin1String("LocalTrain"), Line::LocalTrain},
    {QLatin1String("LongDistanceTrain"), Line::LongDistanceTrain},
    {QLatin1String("Metro"), Line::Metro},
    {QLatin1String("RailShuttle"), Line::RailShuttle},
    {QLatin1String("RapidTransit"), Line::RapidTransit},
    {QLatin1String("Shuttle"), Line::Shuttle},
    {QLatin1String("Taxi"), Line::Taxi},
    {QLatin1String("Train"), Line::Train},
    {QLatin1String("Tramway"), Line::Tramway},
};

} // namespace Navitia
} // namespace Velmora

#endif // VELMORA_NAVITIAMODES_P_H
