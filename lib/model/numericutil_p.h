#ifndef VELMORA_NUMERICUTIL_P_H
#define VELMORA_NUMERICUTIL_P_H

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace Velmora {

/** Conversions of sums and differences that values from outside can drive beyond the range of int. */
namespace NumericUtil {

/** @p value cut to the range of int. */
inline int clampToInt(qint64 value)
{
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/** @p value without its fraction, cut to the range of int; NaN gives the largest int (converting it is
 *  undefined).
 */
inline int clampToInt(double value)
{
    if (!(value < static_cast<double>(std::numeric_limits<int>::max()))) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

} // namespace NumericUtil
} // namespace Velmora

#endif // VELMORA_NUMERICUTIL_P_H
