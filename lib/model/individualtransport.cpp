/*
 * Holds one way of reaching public transport as a mode plus a qualifier, and translates it from
 * and to JSON and QVariant. JSON goes through the generic property-driven code in GadgetJson, so
 * its keys are the property names. Lists are converted item by item with the single-value
 * functions, which keeps their length and order.
 */
#include "individualtransport.h"
#include "gadgetjson.h"
#include "gadgetutil.h"

using namespace Velmora;

namespace Velmora {
class IndividualTransportPrivate : public QSharedData
{
public:
    // A default value is therefore Walk with None, which is also what fromVariantValue() yields
    // for input it cannot read.
    IndividualTransport::Mode mode = IndividualTransport::Walk;
    IndividualTransport::Qualifier qualifier = IndividualTransport::None;
};

VELMORA_MAKE_EMPTY_SHARED_GADGET(IndividualTransport)
VELMORA_MAKE_PROPERTY(IndividualTransport, IndividualTransport::Mode, mode, setMode)
VELMORA_MAKE_PROPERTY(IndividualTransport, IndividualTransport::Qualifier, qualifier, setQualifier)
} // namespace Velmora

IndividualTransport::IndividualTransport(Mode mode, Qualifier qualifier)
    : d(new IndividualTransportPrivate)
{
    // d is newly allocated and has no other owner yet, so it is written without detaching.
    d->mode = mode;
    d->qualifier = qualifier;
}

bool IndividualTransport::operator==(const IndividualTransport &other) const
{
    return d->mode == other.d->mode && d->qualifier == other.d->qualifier;
}

bool IndividualTransport::operator!=(const IndividualTransport &other) const
{
    return !(*this == other);
}

QString IndividualTransport::modeIconName() const
{
    return modeIconName(d->mode);
}

QString IndividualTransport::modeIconName(Mode mode)
{
    switch (mode) {
    case Walk:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/walk.svg");
    case Bike:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/bike.svg");
    case Car:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/car.svg");
    }
    return QStringLiteral("question");
}

QJsonObject IndividualTransport::toJson(const IndividualTransport &it)
{
    return GadgetJson::toJson(it);
}

QJsonArray IndividualTransport::toJson(const std::vector<IndividualTransport> &its)
{
    return GadgetJson::toJsonArray(its);
}

IndividualTransport IndividualTransport::fromJson(const QJsonObject &obj)
{
    return GadgetJson::fromJson<IndividualTransport>(obj);
}

std::vector<IndividualTransport> IndividualTransport::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<IndividualTransport>(array);
}

std::vector<IndividualTransport> IndividualTransport::fromVariant(const QVariantList &list)
{
    std::vector<IndividualTransport> result;
    result.reserve(list.size());
    for (const auto &item : list) {
        result.push_back(fromVariantValue(item));
    }
    return result;
}

IndividualTransport IndividualTransport::fromVariantValue(const QVariant &value)
{
    // Checked before the map branch, so a value that already has the right type is returned as it
    // is.
    if (value.metaType() == QMetaType::fromType<IndividualTransport>()) {
        return value.value<IndividualTransport>();
    }
    IndividualTransport it;
    // Script objects from QML arrive as maps (or as something that converts to one).
    if (value.canConvert<QVariantMap>()) {
        // Fields missing from the map keep their defaults: {mode: 1} gives Bike with None.
        // modeIconName is not a stored property, so that key is skipped.
        GadgetUtil::fromVariantMap(value.toMap(), it);
    }
    return it;
}
