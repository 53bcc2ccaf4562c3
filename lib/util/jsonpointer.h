#ifndef VELMORA_JSONPOINTER_H
#define VELMORA_JSONPOINTER_H

#include "velmora_export.h"

#include <QJsonValue>
#include <QStringView>

namespace Velmora {

/** A minimal JSON Pointer evaluation: '/'-separated object keys only. */
namespace JsonPointer {

/** The value that @p path names inside @p value, such as "prodCtx/num" or "/prodCtx/num".
 *  An empty path (or just "/") names @p value itself; a missing key gives an undefined value.
 *  Keys are taken literally ("~0" and "~1" are not unescaped); stepping into an array or a
 *  primitive value is not supported, it gives null and a warning.
 */
VELMORA_EXPORT QJsonValue evaluate(const QJsonValue &value, QStringView path);

} // namespace JsonPointer
} // namespace Velmora

#endif // VELMORA_JSONPOINTER_H
