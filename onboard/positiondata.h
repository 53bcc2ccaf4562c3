#ifndef VELMORA_POSITIONDATA_H
#define VELMORA_POSITIONDATA_H

#include <QDateTime>
#include <QMetaType>

#include <limits>

namespace Velmora {

/** One position fix of the vehicle, as an on-board portal reports it. A field holding NaN is unknown. */
struct PositionData
{
    /** Degrees, WGS 84. */
    float latitude = std::numeric_limits<float>::quiet_NaN();
    /** Degrees, WGS 84. */
    float longitude = std::numeric_limits<float>::quiet_NaN();
    /** km/h. */
    float speed = std::numeric_limits<float>::quiet_NaN();
    /** Degrees clockwise from north, 0 up to but excluding 360. */
    float heading = std::numeric_limits<float>::quiet_NaN();
    /** Metres. */
    float altitude = std::numeric_limits<float>::quiet_NaN();
    /** Time of the fix; invalid when unknown. */
    QDateTime timestamp;
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::PositionData)

#endif // VELMORA_POSITIONDATA_H
