#include "timezonelookup.h"

#include "timezonetable_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

using namespace Velmora;
using namespace Velmora::TimeZoneTable;

static_assert(std::size(rows) == static_cast<std::size_t>(rowCount), "row count mismatch in the generated table");
static_assert(sizeof(namePool) == static_cast<std::size_t>(namePoolSize) + 1, "name pool size mismatch");

namespace {

constexpr double degreesToRadians = 0.017453292519943295;
constexpr double arcSecondsToRadians = degreesToRadians / 3600.0;

// A principal location on the unit sphere, kept as the sines and cosines the distance test needs.
struct Point
{
    double cosLatitude;
    double sinLatitude;
    double cosLongitude;
    double sinLongitude;
};

std::array<Point, rowCount> makePoints()
{
    std::array<Point, rowCount> points {};
    for (int i = 0; i < rowCount; ++i) {
        const double lat = rows[i].latitude * arcSecondsToRadians;
        const double lon = rows[i].longitude * arcSecondsToRadians;
        points[i] = {std::cos(lat), std::sin(lat), std::cos(lon), std::sin(lon)};
    }
    return points;
}

} // namespace

QByteArray TimeZoneLookup::timeZoneForCoordinate(float latitude, float longitude)
{
    // Written so that NaN fails as well.
    if (!(std::abs(latitude) <= 90.0f) || !(std::abs(longitude) <= 180.0f)) {
        return {};
    }

    // Computed once, in static storage; the table itself is compiled in.
    static const std::array<Point, rowCount> points = makePoints();

    // The nearest location by great-circle distance is the one whose unit vector has the largest dot product
    // with the query's. Working on the sphere needs no special case at the antimeridian or the poles.
    const double lat = latitude * degreesToRadians;
    const double lon = longitude * degreesToRadians;
    const double cosLat = std::cos(lat);
    const double sinLat = std::sin(lat);
    const double qx = cosLat * std::cos(lon);
    const double qy = cosLat * std::sin(lon);

    int best = -1;
    double bestDot = -2.0;
    // Rows are sorted by latitude. Walking away from the query's latitude, the latitude difference grows, and
    // its cosine bounds the dot product of every row from there on, so each direction stops at the first row
    // whose bound cannot beat the best match. Typically only a few dozen rows are looked at.
    const auto visit = [&](int i) {
        const Point &p = points[i];
        const double bound = cosLat * p.cosLatitude + sinLat * p.sinLatitude;
        if (bound <= bestDot) {
            return false;
        }
        const double dot = p.cosLatitude * (qx * p.cosLongitude + qy * p.sinLongitude) + sinLat * p.sinLatitude;
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
        return true;
    };

    const double latSeconds = static_cast<double>(latitude) * 3600.0;
    const auto first = std::lower_bound(std::begin(rows), std::end(rows), latSeconds,
                                        [](const Row &row, double value) { return row.latitude < value; });
    const int start = static_cast<int>(first - std::begin(rows));
    for (int i = start; i < rowCount && visit(i); ++i) { }
    for (int i = start - 1; i >= 0 && visit(i); --i) { }

    if (best < 0) {
        return {};
    }
    const Row &row = rows[best];
    return QByteArray(namePool + row.nameOffset, row.nameLength);
}
