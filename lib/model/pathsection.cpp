/*
 * Holds one polyline with its instruction, floor change and maneuver in a shared record, and works
 * out length, heading, end points and icon on request. Points carry longitude in x and latitude in
 * y, which the geometry code has to allow for. Writing JSON starts from the generic GadgetJson
 * form, then swaps the polyline for GeoJSON and drops default values; reading takes the generic
 * members first and sets the polyline afterwards.
 */
#include "pathsection.h"
#include "gadgetjson.h"
#include "geojson.h"
#include "location.h"
#include "numericutil_p.h"

#include <QLineF>

#include <cmath>

using namespace Velmora;

namespace Velmora {
class PathSectionPrivate : public QSharedData
{
public:
    QPolygonF path;
    QString description;
    int floorLevelChange = 0;
    PathSection::Maneuver maneuver = PathSection::Move;
};

VELMORA_MAKE_GADGET(PathSection)
VELMORA_MAKE_PROPERTY(PathSection, QPolygonF, path, setPath)
VELMORA_MAKE_PROPERTY(PathSection, QString, description, setDescription)
VELMORA_MAKE_PROPERTY(PathSection, int, floorLevelChange, setFloorLevelChange)
VELMORA_MAKE_PROPERTY(PathSection, PathSection::Maneuver, maneuver, setManeuver)
} // namespace Velmora

int PathSection::distance() const
{
    const auto &path = d->path;
    if (path.size() < 2) {
        return 0;
    }
    // Fractions are kept until the whole line is summed, so two stretches of 0.6 m count as 1 m
    // and not as 0.
    float sum = 0.0f;
    for (qsizetype i = 1; i < path.size(); ++i) {
        const auto &a = path[i - 1];
        const auto &b = path[i];
        // Latitude (y) is passed before longitude (x).
        const float dist = Location::distance(float(a.y()), float(a.x()), float(b.y()), float(b.x()));
        // a stretch with an unknown (NaN) coordinate has no length to add; converting NaN to int is undefined
        if (!std::isnan(dist)) {
            sum += dist;
        }
    }
    // A path from outside may go round the world often enough to leave the range of int.
    return NumericUtil::clampToInt(static_cast<double>(sum));
}

int PathSection::direction() const
{
    const auto &path = d->path;
    if (path.size() < 2) {
        return -1;
    }
    const auto &first = path.constFirst();
    const auto &last = path.constLast();
    if (first == last) {
        return -1;
    }
    // latitude grows northwards, Qt's y axis downwards
    const QLineF line(first.x(), -first.y(), last.x(), -last.y());
    const qreal angle = line.angle();
    // An unknown coordinate at either end makes the angle NaN, which must not reach the cast to
    // int below.
    if (std::isnan(angle)) {
        return -1;
    }
    // QLineF counts counter-clockwise from east, the result clockwise from north: due east is 0
    // and gives 450 % 360 = 90, due north is 90 and gives 360 % 360 = 0. Starting from 450 rather
    // than 90 keeps the difference positive, so the remainder is never negative.
    return static_cast<int>(450.0 - angle) % 360;
}

QPointF PathSection::startPoint() const
{
    return d->path.isEmpty() ? QPointF() : d->path.constFirst();
}

QPointF PathSection::endPoint() const
{
    return d->path.isEmpty() ? QPointF() : d->path.constLast();
}

QString PathSection::iconName() const
{
    return maneuverIconName(d->maneuver);
}

QString PathSection::maneuverIconName(Maneuver maneuver)
{
    switch (maneuver) {
    case Move:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/walk.svg");
    case Stairs:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/stairs.svg");
    case Elevator:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/elevator.svg");
    case Escalator:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/escalator.svg");
    }
    return {};
}

QJsonObject PathSection::toJson(const PathSection &section)
{
    auto obj = GadgetJson::toJson(section);
    // the polyline is written as GeoJSON, not in the generic list form
    obj.remove(QLatin1String("path"));
    if (!section.d->path.isEmpty()) {
        obj.insert(QLatin1String("path"), GeoJson::writeLineString(section.d->path));
    }
    // Move and a floor change of 0 are the initial values in PathSectionPrivate, so a section
    // built from scratch has them without these members. Changing those initial values would
    // change what their absence means.
    if (section.d->maneuver == Move) {
        obj.remove(QLatin1String("maneuver"));
    }
    if (section.d->floorLevelChange == 0) {
        obj.remove(QLatin1String("floorLevelChange"));
    }
    return obj;
}

QJsonArray PathSection::toJson(const std::vector<PathSection> &sections)
{
    return GadgetJson::toJsonArray(sections);
}

PathSection PathSection::fromJson(const QJsonObject &obj)
{
    auto section = GadgetJson::fromJson<PathSection>(obj);
    // Undoes the GeoJSON step of toJson(); a missing member arrives here as an empty object.
    section.setPath(GeoJson::readLineString(obj.value(QLatin1String("path")).toObject()));
    return section;
}

std::vector<PathSection> PathSection::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<PathSection>(array);
}
