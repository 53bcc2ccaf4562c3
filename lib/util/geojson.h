#ifndef VELMORA_GEOJSON_H
#define VELMORA_GEOJSON_H

#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QPolygonF>

#include <vector>

namespace Velmora {

/** Readers and writers of GeoJSON geometry.
 *  Points hold longitude as x and latitude as y, in degrees. The readers never fail: input of the
 *  wrong shape gives a (0, 0) point or an empty polygon or list. Geometry type names are compared
 *  exactly (case-sensitive).
 */
namespace GeoJson {

/** A position [longitude, latitude] or [longitude, latitude, altitude]; the altitude is ignored.
 *  (0, 0) for positions with fewer than two elements.
 */
VELMORA_EXPORT QPointF readCoordinate(const QJsonArray &position);
/** One point per position of @p positions, each read by readCoordinate(). */
VELMORA_EXPORT QPolygonF readCoordinates(const QJsonArray &positions);
/** The first (outer) ring of a polygon's coordinate array; holes are ignored. */
VELMORA_EXPORT QPolygonF readOuterRing(const QJsonArray &rings);

/** The position of a "Point" geometry; (0, 0) for any other geometry. */
VELMORA_EXPORT QPointF readPoint(const QJsonObject &geometry);
/** The positions of a "LineString" geometry; empty for any other geometry. */
VELMORA_EXPORT QPolygonF readLineString(const QJsonObject &geometry);
/** The outer ring of a "Polygon", the union of all outer rings of a "MultiPolygon", otherwise empty.
 *  Rings of a "MultiPolygon" with a position outside the ranges of longitude and latitude are left out.
 */
VELMORA_EXPORT QPolygonF readOuterPolygon(const QJsonObject &geometry);
/** The outer ring of a "Polygon" as a one-element list, one outer ring per member polygon of a
 *  "MultiPolygon" (in order, empty rings included), otherwise an empty list.
 */
VELMORA_EXPORT std::vector<QPolygonF> readOuterPolygons(const QJsonObject &geometry);

/** A "LineString" geometry object of @p polygon. */
VELMORA_EXPORT QJsonObject writeLineString(const QPolygonF &polygon);
/** The position [x, y] of @p point. */
VELMORA_EXPORT QJsonArray writeCoordinate(const QPointF &point);

} // namespace GeoJson
} // namespace Velmora

#endif // VELMORA_GEOJSON_H
