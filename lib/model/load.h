#ifndef VELMORA_LOAD_H
#define VELMORA_LOAD_H

#include "velmora_export.h"

#include <qobjectdefs.h>

namespace Velmora {

/** Occupancy levels of vehicles. */
namespace Load {
Q_NAMESPACE_EXPORT(VELMORA_EXPORT)

/** Expected occupancy; merges keep the larger (worse) value. */
enum Category : int {
    Unknown = 0,
    Low = 1,
    Medium = 2,
    High = 3,
    Full = 4,
};
Q_ENUM_NS(Category)
} // namespace Load

} // namespace Velmora

#endif // VELMORA_LOAD_H
