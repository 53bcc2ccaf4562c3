/*
 * Stores a platform's name, length and sections, and tells how much of that is known. The length
 * has three cases: unknown at 0 or below, merely relative at 1, and metres above 1. The section
 * list is added to the generic JSON form by hand and read back the same way.
 */
#include "platform.h"
#include "gadgetjson.h"

using namespace Velmora;

namespace Velmora {
class PlatformPrivate : public QSharedData
{
public:
    QString name;
    std::vector<PlatformSection> sections;
    int length = -1;
};

VELMORA_MAKE_EMPTY_SHARED_GADGET(Platform)
VELMORA_MAKE_PROPERTY(Platform, QString, name, setName)
VELMORA_MAKE_PROPERTY(Platform, int, length, setLength)
VELMORA_MAKE_VARIANT_LIST(Platform, PlatformSection, sections, Sections)
} // namespace Velmora

bool Platform::isEmpty() const
{
    // A length of 1 makes the platform non-empty although hasAbsoluteLength() is false for it.
    return d->name.isEmpty() && d->length <= 0 && d->sections.empty();
}

bool Platform::hasAbsoluteLength() const
{
    return d->length > 1;
}

Platform Platform::merge(const Platform &lhs, const Platform &rhs)
{
    // Only the sections decide: a lhs with name and length but no sections is dropped whole, even
    // for an empty rhs.
    return lhs.d->sections.empty() ? rhs : lhs;
}

QJsonObject Platform::toJson(const Platform &platform)
{
    auto obj = GadgetJson::toJson(platform);
    if (!platform.d->sections.empty()) {
        obj.insert(QLatin1String("sections"), PlatformSection::toJson(platform.d->sections));
    }
    return obj;
}

QJsonArray Platform::toJson(const std::vector<Platform> &platforms)
{
    return GadgetJson::toJsonArray(platforms);
}

Platform Platform::fromJson(const QJsonObject &obj)
{
    auto platform = GadgetJson::fromJson<Platform>(obj);
    const auto sections = obj.value(QLatin1String("sections"));
    // Without an array the sections are left as the generic reading produced them.
    if (sections.isArray()) {
        platform.setSections(PlatformSection::fromJson(sections.toArray()));
    }
    return platform;
}

std::vector<Platform> Platform::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<Platform>(array);
}
