#ifndef VELMORA_PLATFORMSECTION_H
#define VELMORA_PLATFORMSECTION_H

#include "datatypes.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace Velmora {

class PlatformSectionPrivate;

/** One named section along a platform (such as "A"), given by its relative begin and end. */
class VELMORA_EXPORT PlatformSection
{
    VELMORA_GADGET(PlatformSection)
    /** The designation as signposted, e.g. a letter. */
    VELMORA_PROPERTY(QString, name, setName)
    /** Relative position of the start along the platform, 0 to 1; negative when unknown. */
    VELMORA_PROPERTY(float, begin, setBegin)
    /** Relative position of the end along the platform, 0 to 1; negative when unknown. */
    VELMORA_PROPERTY(float, end, setEnd)

public:
    static QJsonObject toJson(const PlatformSection &section);
    static QJsonArray toJson(const std::vector<PlatformSection> &sections);
    static PlatformSection fromJson(const QJsonObject &obj);
    static std::vector<PlatformSection> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::PlatformSection)

#endif // VELMORA_PLATFORMSECTION_H
