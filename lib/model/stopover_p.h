#ifndef VELMORA_STOPOVER_P_H
#define VELMORA_STOPOVER_P_H

#include "route.h"
#include "stopover.h"

namespace Velmora {

/** Stopover::merge with @p route as the result's route, for the intermediate stops of a section, which
 *  take the section's route: the two stops' own routes are not merged for nothing.
 */
Stopover mergeStopoverOnRoute(const Stopover &lhs, const Stopover &rhs, const Route &route);

} // namespace Velmora

#endif // VELMORA_STOPOVER_P_H
