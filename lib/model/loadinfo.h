#ifndef VELMORA_LOADINFO_H
#define VELMORA_LOADINFO_H

#include "datatypes.h"
#include "load.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace Velmora {

class LoadInfoPrivate;

/** The expected occupancy of a vehicle for one seating class. */
class VELMORA_EXPORT LoadInfo
{
    VELMORA_GADGET(LoadInfo)
    VELMORA_PROPERTY(Velmora::Load::Category, load, setLoad)
    /** The seating class this value applies to; empty when it is not tied to a class. */
    VELMORA_PROPERTY(QString, seatingClass, setSeatingClass)

public:
    static QJsonObject toJson(const LoadInfo &info);
    static QJsonArray toJson(const std::vector<LoadInfo> &infos);
    static LoadInfo fromJson(const QJsonObject &obj);
    static std::vector<LoadInfo> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::LoadInfo)

// The list helpers belong with the type; included here so users of LoadInfo find them.
#include "loadlistutil.h"

#endif // VELMORA_LOADINFO_H
