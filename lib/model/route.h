#ifndef VELMORA_ROUTE_H
#define VELMORA_ROUTE_H

#include "datatypes.h"
#include "line.h"
#include "location.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QString>

namespace Velmora {

class RoutePrivate;

/** One direction of travel on a line: the line, a direction text, a destination and an optional route name. */
class VELMORA_EXPORT Route
{
    VELMORA_GADGET(Route)

public:
    // Introspectable surface; the order of the properties is the order QML and the JSON form see.
    VELMORA_PROPERTY(Velmora::Line, line, setLine)
    /** The stored direction; when that is empty, the destination's name (if there is a destination). */
    VELMORA_PROPERTY(QString, direction, setDirection)
    VELMORA_PROPERTY(Velmora::Location, destination, setDestination)
    VELMORA_PROPERTY(QString, name, setName)

public:
    /** Whether two results describe the same route: same destination or direction, compatible route names
     *  and the same line.
     */
    static bool isSame(const Route &lhs, const Route &rhs);
    /** Combines two results of the same route; @p lhs is kept where no rule prefers @p rhs. */
    static Route merge(const Route &lhs, const Route &rhs);

    /** The stored, writable properties plus "line" and "destination" when they hold anything. */
    static QJsonObject toJson(const Route &route);
    static Route fromJson(const QJsonObject &obj);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Route)

#endif // VELMORA_ROUTE_H
