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

VELMORA_MAKE_GADGET(Platform)
VELMORA_MAKE_PROPERTY(Platform, QString, name, setName)
VELMORA_MAKE_PROPERTY(Platform, int, length, setLength)
} // namespace Velmora

const std::vector<PlatformSection> &Platform::sections() const
{
    return d->sections;
}

std::vector<PlatformSection> Platform::takeSections()
{
    d.detach();
    // moving alone may leave the source in an unspecified state
    return takeList(d->sections);
}

void Platform::setSections(std::vector<PlatformSection> &&sections)
{
    d.detach();
    d->sections = std::move(sections);
}

QVariantList Platform::sectionsVariant() const
{
    QVariantList l;
    l.reserve(static_cast<qsizetype>(d->sections.size()));
    for (const auto &section : d->sections) {
        l.push_back(QVariant::fromValue(section));
    }
    return l;
}

bool Platform::isEmpty() const
{
    return d->name.isEmpty() && d->length <= 0 && d->sections.empty();
}

bool Platform::hasAbsoluteLength() const
{
    return d->length > 1;
}

Platform Platform::merge(const Platform &lhs, const Platform &rhs)
{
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
    if (sections.isArray()) {
        platform.setSections(PlatformSection::fromJson(sections.toArray()));
    }
    return platform;
}

std::vector<Platform> Platform::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<Platform>(array);
}
