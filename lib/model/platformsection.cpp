/*
 * Stores a named stretch of a platform and leaves its JSON form wholly to GadgetJson, since it has
 * only plain properties.
 */
#include "platformsection.h"
#include "gadgetjson.h"

using namespace Velmora;

namespace Velmora {
class PlatformSectionPrivate : public QSharedData
{
public:
    QString name;
    // Both ends start out unknown. With end at -1 the overlap test in PlatformLayout fails for a
    // coach that begins at 0 or later, so such a section is not reported for it.
    float begin = -1.0f;
    float end = -1.0f;
};

VELMORA_MAKE_GADGET(PlatformSection)
VELMORA_MAKE_PROPERTY(PlatformSection, QString, name, setName)
VELMORA_MAKE_PROPERTY(PlatformSection, float, begin, setBegin)
VELMORA_MAKE_PROPERTY(PlatformSection, float, end, setEnd)
} // namespace Velmora

QJsonObject PlatformSection::toJson(const PlatformSection &section)
{
    return GadgetJson::toJson(section);
}

QJsonArray PlatformSection::toJson(const std::vector<PlatformSection> &sections)
{
    return GadgetJson::toJsonArray(sections);
}

PlatformSection PlatformSection::fromJson(const QJsonObject &obj)
{
    return GadgetJson::fromJson<PlatformSection>(obj);
}

std::vector<PlatformSection> PlatformSection::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<PlatformSection>(array);
}
