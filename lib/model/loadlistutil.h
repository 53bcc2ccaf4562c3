#ifndef VELMORA_LOADLISTUTIL_H
#define VELMORA_LOADLISTUTIL_H

#include "loadinfo.h"
#include "velmora_export.h"

#include <vector>

namespace Velmora {

/** Merging the load lists of stopovers and journey sections. */
namespace LoadListUtil {

/** One entry per seating class, sorted by class, carrying the higher load of both lists; a class-less
 *  entry is dropped once class-specific ones exist. When one list is empty, the other as it is.
 */
VELMORA_EXPORT std::vector<LoadInfo> merge(const std::vector<LoadInfo> &lhs, const std::vector<LoadInfo> &rhs);

} // namespace LoadListUtil
} // namespace Velmora

#endif // VELMORA_LOADLISTUTIL_H
