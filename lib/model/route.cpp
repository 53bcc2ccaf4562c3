/*
 * Implements a value type whose copies share one RoutePrivate until a writer detaches. Comparison
 * and merging read that data directly, but take the direction through direction(), so a
 * destination's name can stand in for a missing direction text. merge() does not check that its
 * two routes belong together; that is what isSame() decides.
 */
#include "route.h"
#include "gadgetjson.h"
#include "valuemergeutil.h"

using namespace Velmora;

namespace Velmora {
class RoutePrivate : public QSharedData
{
public:
    Line line;
    QString direction;
    Location destination;
    QString name;
};
} // namespace Velmora

VELMORA_MAKE_GADGET(Route)
VELMORA_MAKE_PROPERTY(Route, Line, line, setLine)
VELMORA_MAKE_PROPERTY(Route, Location, destination, setDestination)
VELMORA_MAKE_PROPERTY(Route, QString, name, setName)

QString Route::direction() const
{
    // Many services only name the destination; it is the direction passengers see.
    if (d->direction.isEmpty() && !d->destination.isEmpty()) {
        return d->destination.name();
    }
    return d->direction;
}

void Route::setDirection(const QString &value)
{
    // Copies of this route may point at the same data; detaching first keeps their direction
    // unchanged.
    d.detach();
    d->direction = value;
}

bool Route::isSame(const Route &lhs, const Route &rhs)
{
    // Cheapest test first; the name comparisons of directions are by far the most expensive.
    const QString &lhsName = lhs.d->name;
    const QString &rhsName = rhs.d->name;
    // Names conflict only if both have at least three characters and neither ends with the other:
    // "ICE 123" and "123" pass, "ICE 123" and "ICE 124" do not. A shorter or empty name rules
    // nothing out.
    if (lhsName.size() >= 3 && rhsName.size() >= 3 && !lhsName.endsWith(rhsName) && !rhsName.endsWith(lhsName)) {
        return false;
    }
    if (!Line::isSame(lhs.d->line, rhs.d->line)) {
        return false;
    }
    if (!lhs.d->destination.isEmpty() && !rhs.d->destination.isEmpty() &&
        Location::isSame(lhs.d->destination, rhs.d->destination)) {
        return true;
    }
    // Destinations that differ or are missing do not reject the pair; the direction texts have the
    // last word.
    return Location::isSameName(lhs.direction(), rhs.direction());
}

Route Route::merge(const Route &lhs, const Route &rhs)
{
    Route r(lhs);
    r.d.detach();
    r.d->line = Line::merge(lhs.d->line, rhs.d->line);
    r.d->name = ValueMergeUtil::mergeString(lhs.d->name, rhs.d->name);
    // Reads the getters, not the fields, so a destination's name can become the stored direction
    // of the result.
    r.d->direction = ValueMergeUtil::mergeString(lhs.direction(), rhs.direction());
    r.d->destination = Location::merge(lhs.d->destination, rhs.d->destination);
    return r;
}

QJsonObject Route::toJson(const Route &route)
{
    QJsonObject obj = GadgetJson::toJson(route);
    const QJsonObject line = Line::toJson(route.d->line);
    if (!line.isEmpty()) {
        obj.insert(QLatin1String("line"), line);
    }
    if (!route.d->destination.isEmpty()) {
        obj.insert(QLatin1String("destination"), Location::toJson(route.d->destination));
    }
    return obj;
}

Route Route::fromJson(const QJsonObject &obj)
{
    Route route = GadgetJson::fromJson<Route>(obj);
    route.d.detach();
    route.d->line = GadgetJson::fromJson<Line>(obj.value(QLatin1String("line")).toObject());
    route.d->destination = Location::fromJson(obj.value(QLatin1String("destination")).toObject());
    return route;
}
