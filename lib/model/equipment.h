#ifndef VELMORA_EQUIPMENT_H
#define VELMORA_EQUIPMENT_H

#include "datatypes.h"
#include "disruption.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QStringList>

namespace Velmora {

class EquipmentPrivate;

/** The operating state of an elevator or escalator, carried by a Location of type Equipment. */
class VELMORA_EXPORT Equipment
{
    VELMORA_GADGET(Equipment)

public:
    /** Kind of equipment. Part of the JSON form by key name. */
    enum Type : int {
        Unknown = 0,
        Elevator = 1,
        Escalator = 2,
    };
    Q_ENUM(Type)

    VELMORA_PROPERTY(Type, type, setType)
    VELMORA_PROPERTY(Velmora::Disruption::Effect, disruptionEffect, setDisruptionEffect)
    /** Short HTML fragments; setNotes() stores the list as given. */
    VELMORA_PROPERTY(QStringList, notes, setNotes)

public:
    /** Adds a normalised note, unless an existing note already contains it; replaces the first existing
     *  note that it contains.
     */
    void addNote(const QString &note);

    static Equipment merge(const Equipment &lhs, const Equipment &rhs);

    static QJsonObject toJson(const Equipment &equipment);
    static Equipment fromJson(const QJsonObject &obj);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Equipment)

#endif // VELMORA_EQUIPMENT_H
