/*
 * Converts between GeoJSON geometry objects and Qt points and polygons. The geometry readers check
 * the type name first, then pass the coordinates array down through the ring and position readers,
 * so each nesting level is unwrapped in one place. Nothing here reports an error: Qt's JSON
 * conversions turn missing or mistyped values into empty arrays or zeros, which flow through to
 * the result. The functions share no state and can be called in any order.
 */
#include "geojson.h"

#include <QJsonValue>
#include <QLatin1String>

#include <algorithm>

using namespace Velmora;

static bool isGeometryType(const QJsonObject &geometry, QLatin1String type)
{
    // A missing or non-string type reads as an empty string and so matches none of the names asked
    // for here.
    return geometry.value(QLatin1String("type")).toString() == type;
}

static QJsonArray coordinatesOf(const QJsonObject &geometry)
{
    return geometry.value(QLatin1String("coordinates")).toArray();
}

/** Whether every point is a longitude and latitude in degrees; written so that NaN counts as outside. */
static bool isOnEarth(const QPolygonF &ring)
{
    return std::all_of(ring.begin(), ring.end(), [](const QPointF &p) {
        return p.x() >= -180.0 && p.x() <= 180.0 && p.y() >= -90.0 && p.y() <= 90.0;
    });
}

QPointF GeoJson::readCoordinate(const QJsonArray &position)
{
    // Positions may carry an altitude as a third element; longitude and latitude stay the first two.
    if (position.size() < 2) {
        return {};
    }
    // An element that is not a number counts as 0, so ["8.4", 49] gives (0, 49).
    return QPointF(position.at(0).toDouble(), position.at(1).toDouble());
}

QPolygonF GeoJson::readCoordinates(const QJsonArray &positions)
{
    QPolygonF polygon;
    polygon.reserve(positions.size());
    for (const auto &position : positions) {
        // An entry that is not an array becomes (0, 0) instead of being skipped, so point indexes
        // match those of the input.
        polygon.push_back(readCoordinate(position.toArray()));
    }
    return polygon;
}

QPolygonF GeoJson::readOuterRing(const QJsonArray &rings)
{
    if (rings.isEmpty()) {
        return {};
    }
    return readCoordinates(rings.at(0).toArray());
}

QPointF GeoJson::readPoint(const QJsonObject &geometry)
{
    if (!isGeometryType(geometry, QLatin1String("Point"))) {
        return {};
    }
    return readCoordinate(coordinatesOf(geometry));
}

QPolygonF GeoJson::readLineString(const QJsonObject &geometry)
{
    if (!isGeometryType(geometry, QLatin1String("LineString"))) {
        return {};
    }
    return readCoordinates(coordinatesOf(geometry));
}

QPolygonF GeoJson::readOuterPolygon(const QJsonObject &geometry)
{
    if (isGeometryType(geometry, QLatin1String("Polygon"))) {
        return readOuterRing(coordinatesOf(geometry));
    }
    if (isGeometryType(geometry, QLatin1String("MultiPolygon"))) {
        QPolygonF result;
        const auto polygons = coordinatesOf(geometry);
        for (const auto &polygon : polygons) {
            const auto ring = readOuterRing(polygon.toArray());
            // Qt's polygon union crashes on some rings with huge coordinates, which are no place anyway.
            if (!isOnEarth(ring)) {
                continue;
            }
            // The first non-empty ring is taken as it is, so a single usable member keeps its
            // points and their order; united() computes a new outline.
            result = result.isEmpty() ? ring : result.united(ring);
        }
        return result;
    }
    return {};
}

std::vector<QPolygonF> GeoJson::readOuterPolygons(const QJsonObject &geometry)
{
    std::vector<QPolygonF> result;
    if (isGeometryType(geometry, QLatin1String("Polygon"))) {
        // Without usable coordinates this still adds one empty polygon. Rings are neither
        // range-checked nor united here.
        result.push_back(readOuterRing(coordinatesOf(geometry)));
    } else if (isGeometryType(geometry, QLatin1String("MultiPolygon"))) {
        const auto polygons = coordinatesOf(geometry);
        result.reserve(polygons.size());
        for (const auto &polygon : polygons) {
            result.push_back(readOuterRing(polygon.toArray()));
        }
    }
    return result;
}

QJsonObject GeoJson::writeLineString(const QPolygonF &polygon)
{
    QJsonArray coordinates;
    for (const auto &point : polygon) {
        coordinates.push_back(writeCoordinate(point));
    }
    return QJsonObject {{QLatin1String("type"), QLatin1String("LineString")},
                        {QLatin1String("coordinates"), coordinates}};
}

QJsonArray GeoJson::writeCoordinate(const QPointF &point)
{
    return QJsonArray {point.x(), point.y()};
}
