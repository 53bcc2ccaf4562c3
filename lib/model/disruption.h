#ifndef VELMORA_DISRUPTION_H
#define VELMORA_DISRUPTION_H

#include "velmora_export.h"

#include <qobjectdefs.h>

namespace Velmora {

/** Disruption states shared by stopovers, journey sections, features and equipment. */
namespace Disruption {
Q_NAMESPACE_EXPORT(VELMORA_EXPORT)

/** How much a disruption affects the service; merges keep the larger (worse) value. */
enum Effect : int {
    NormalService = 0,
    NoService = 1024,
};
Q_ENUM_NS(Effect)
} // namespace Disruption

} // namespace Velmora

#endif // VELMORA_DISRUPTION_H
