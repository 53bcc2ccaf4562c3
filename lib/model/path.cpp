/*
 * Keeps a way as an ordered list of sections and derives its figures from them on each call,
 * storing no totals. The ends come from the first and last section, the length from the whole
 * list. In JSON the section array is written and read by PathSection, next to the generic members.
 */
#include "path.h"
#include "gadgetjson.h"
#include "numericutil_p.h"

#include <algorithm>

using namespace Velmora;

namespace Velmora {
class PathPrivate : public QSharedData
{
public:
    std::vector<PathSection> sections;
};

VELMORA_MAKE_EMPTY_SHARED_GADGET(Path)
VELMORA_MAKE_VARIANT_LIST(Path, PathSection, sections, Sections)
} // namespace Velmora

bool Path::isEmpty() const
{
    return d->sections.empty();
}

int Path::sectionCount() const
{
    return static_cast<int>(d->sections.size());
}

int Path::distance() const
{
    // Summed in 64 bits because int may be too small: two sections of 2000000000 m add up to
    // 4000000000 and come back as 2147483647.
    qint64 dist = 0;
    for (const auto &section : d->sections) {
        dist += section.distance();
    }
    return NumericUtil::clampToInt(dist);
}

QPointF Path::startPoint() const
{
    return d->sections.empty() ? QPointF() : d->sections.front().startPoint();
}

QPointF Path::endPoint() const
{
    return d->sections.empty() ? QPointF() : d->sections.back().endPoint();
}

QJsonObject Path::toJson(const Path &path)
{
    auto obj = GadgetJson::toJson(path);
    // written even for a path without sections
    obj.insert(QLatin1String("sections"), PathSection::toJson(path.d->sections));
    return obj;
}

Path Path::fromJson(const QJsonObject &obj)
{
    auto path = GadgetJson::fromJson<Path>(obj);
    path.setSections(PathSection::fromJson(obj.value(QLatin1String("sections")).toArray()));
    return path;
}
