/*
 * Implements Equipment as a value class whose fields live in EquipmentPrivate. merge() reads the
 * private fields of both inputs and writes through the setters of a copy, so neither input
 * changes. Notes go through NoteListUtil and the JSON form through GadgetJson.
 */
#include "equipment.h"
#include "gadgetjson.h"
#include "notelistutil.h"

#include <algorithm>

using namespace Velmora;

namespace Velmora {
class EquipmentPrivate : public QSharedData
{
public:
    Equipment::Type type = Equipment::Unknown;
    Disruption::Effect disruptionEffect = Disruption::NormalService;
    QStringList notes;
};

VELMORA_MAKE_GADGET(Equipment)
VELMORA_MAKE_PROPERTY(Equipment, Equipment::Type, type, setType)
VELMORA_MAKE_PROPERTY(Equipment, Disruption::Effect, disruptionEffect, setDisruptionEffect)
VELMORA_MAKE_PROPERTY(Equipment, QStringList, notes, setNotes)
} // namespace Velmora

void Equipment::addNote(const QString &note)
{
    NoteListUtil::addNote(d, note);
}

Equipment Equipment::merge(const Equipment &lhs, const Equipment &rhs)
{
    Equipment result(lhs);
    result.setDisruptionEffect(std::max(lhs.d->disruptionEffect, rhs.d->disruptionEffect));
    result.setNotes(NoteListUtil::mergeNotes(lhs.d->notes, rhs.d->notes));
    // Unknown is 0, so a known type replaces it from either side; if Elevator (1) meets Escalator
    // (2), Escalator is kept.
    result.setType(std::max(lhs.d->type, rhs.d->type));
    return result;
}

QJsonObject Equipment::toJson(const Equipment &equipment)
{
    return GadgetJson::toJson(equipment);
}

Equipment Equipment::fromJson(const QJsonObject &obj)
{
    return GadgetJson::fromJson<Equipment>(obj);
}
