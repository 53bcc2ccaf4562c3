#ifndef VELMORA_PATHSECTION_H
#define VELMORA_PATHSECTION_H

#include "datatypes.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <vector>

namespace Velmora {

class PathSectionPrivate;

/** One stretch of a Path: a polyline, an optional instruction, a floor-level change and the kind of movement. */
class VELMORA_EXPORT PathSection
{
    VELMORA_GADGET(PathSection)

public:
    /** Kind of movement along the stretch. The key names are part of the JSON form. */
    enum Maneuver : int {
        Move = 0,
        Stairs = 1,
        Elevator = 2,
        Escalator = 3,
    };
    Q_ENUM(Maneuver)

    // Introspectable surface; this order is what QML and the JSON form see.
    /** The polyline; x is the longitude and y the latitude, in degrees. */
    VELMORA_PROPERTY(QPolygonF, path, setPath)
    /** Instruction or name of the stretch as the data source gives it. */
    VELMORA_PROPERTY(QString, description, setDescription)
    /** Length of the polyline in metres. */
    Q_PROPERTY(int distance READ distance STORED false)
    /** Heading from the first to the last point, degrees clockwise from north (0 to 359); -1 when undefined. */
    Q_PROPERTY(int direction READ direction STORED false)
    /** Signed number of floor levels changed along the stretch; 0 for none. */
    VELMORA_PROPERTY(int, floorLevelChange, setFloorLevelChange)
    VELMORA_PROPERTY(Velmora::PathSection::Maneuver, maneuver, setManeuver)
    /** Icon URL of the maneuver. */
    Q_PROPERTY(QString iconName READ iconName STORED false)

public:
    /** Sum of the great-circle distances between consecutive points, in whole metres (0 for fewer than two points). */
    int distance() const;
    /** Planar heading of the line from the first to the last point; the bends in between do not count.
     *  -1 with fewer than two points or when the first and last points coincide.
     */
    int direction() const;
    /** The first point of the polyline; (0, 0) when it is empty. */
    QPointF startPoint() const;
    /** The last point of the polyline; (0, 0) when it is empty. */
    QPointF endPoint() const;

    QString iconName() const;
    /** Icon URL of @p maneuver; an empty string for a value that is no maneuver. */
    Q_INVOKABLE static QString maneuverIconName(Velmora::PathSection::Maneuver maneuver);

    static QJsonObject toJson(const PathSection &section);
    static QJsonArray toJson(const std::vector<PathSection> &sections);
    static PathSection fromJson(const QJsonObject &obj);
    static std::vector<PathSection> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::PathSection)

#endif // VELMORA_PATHSECTION_H
