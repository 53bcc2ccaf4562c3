#ifndef VELMORA_PLATFORM_H
#define VELMORA_PLATFORM_H

#include "datatypes.h"
#include "platformsection.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include <vector>

namespace Velmora {

class PlatformPrivate;

/** The layout of one platform: its name, its length and the sections along it. */
class VELMORA_EXPORT Platform
{
    VELMORA_GADGET(Platform)
    VELMORA_PROPERTY(QString, name, setName)
    /** Length in metres; any value <= 0 means unknown (-1 by default). */
    VELMORA_PROPERTY(int, length, setLength)
    /** The sections as PlatformSection values, in the order the data source gives them. */
    Q_PROPERTY(QVariantList sections READ sectionsVariant)
    /** The length is given in metres, not only as the relative unit 1. */
    Q_PROPERTY(bool hasAbsoluteLength READ hasAbsoluteLength STORED false)

public:
    /** takeSections() leaves this platform without sections. */
    VELMORA_VARIANT_LIST(PlatformSection, sections, Sections)

    /** No name, no known length and no sections. */
    bool isEmpty() const;
    /** The length is greater than 1. */
    bool hasAbsoluteLength() const;

    /** @p lhs when it has sections, otherwise @p rhs, each whole; fields are not combined. */
    static Platform merge(const Platform &lhs, const Platform &rhs);

    static QJsonObject toJson(const Platform &platform);
    static QJsonArray toJson(const std::vector<Platform> &platforms);
    static Platform fromJson(const QJsonObject &obj);
    static std::vector<Platform> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Platform)

#endif // VELMORA_PLATFORM_H
