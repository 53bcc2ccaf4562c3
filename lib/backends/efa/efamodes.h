#ifndef VELMORA_EFAMODES_H
#define VELMORA_EFAMODES_H

#include "line.h"
#include "velmora_export.h"

namespace Velmora {

/** The means-of-transport numbers (motType) of EFA services. */
namespace EfaModes {

/** The line mode of EFA means-of-transport number @p motType (0 to 19); any other number gives Unknown
 *  and a debug message.
 */
VELMORA_EXPORT Line::Mode motTypeToLineMode(int motType);

} // namespace EfaModes
} // namespace Velmora

#endif // VELMORA_EFAMODES_H
