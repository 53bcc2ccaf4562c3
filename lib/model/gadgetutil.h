#ifndef VELMORA_GADGETUTIL_H
#define VELMORA_GADGETUTIL_H

#include "velmora_export.h"

#include <QVariantMap>

struct QMetaObject;

namespace Velmora {

/** Helpers for writing into value types through their properties. */
namespace GadgetUtil {

/** Writes each entry of @p map whose key names a stored property of @p mo into @p gadget, in key
 *  order, through the property system (which converts the value). Keys without a property, properties
 *  that are not stored and writes the property system refuses are skipped.
 */
VELMORA_EXPORT void fromVariantMap(const QMetaObject *mo, const QVariantMap &map, void *gadget);

/** Convenience for a gadget type T. */
template<typename T>
inline void fromVariantMap(const QVariantMap &map, T &value)
{
    fromVariantMap(&T::staticMetaObject, map, &value);
}

} // namespace GadgetUtil
} // namespace Velmora

#endif // VELMORA_GADGETUTIL_H
