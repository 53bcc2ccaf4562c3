/*
 * Implements a single coach: its shared data, the two views on its amenities, the merge of two
 * records and the JSON form. The amenity list is the only stored form; the flags are computed from
 * it and, when set, rewritten into it through one mapping table. Both setters sort the list.
 * Reading JSON ends in one of these setters, depending on whether the amenities come as an array
 * or as the older string of key names. Merging starts from a copy of lhs and only combines records
 * with the same name.
 */
#include "vehiclesection.h"
#include "featurelistutil.h"
#include "gadgetjson.h"
#include "logging.h"
#include "valuemergeutil.h"

#include <QMetaEnum>

#include <algorithm>

using namespace Velmora;

namespace Velmora {
// The defaults double as neutral values when merging: a negative position yields to the other
// record's, no class adds nothing to the union, one deck loses to a larger count, and both sides
// connected leaves the other record's sides unchanged.
class VehicleSectionPrivate : public QSharedData
{
public:
    QString name;
    float platformPositionBegin = -1.0f;
    float platformPositionEnd = -1.0f;
    VehicleSection::Type type = VehicleSection::UnknownType;
    VehicleSection::Classes classes = VehicleSection::UnknownClass;
    int deckCount = 1;
    VehicleSection::Sides connectedSides = VehicleSection::Front | VehicleSection::Back;
    QString platformSectionName;
    std::vector<Feature> sectionFeatures;
    Disruption::Effect disruptionEffect = Disruption::NormalService;
    Load::Category load = Load::Unknown;
};

VELMORA_MAKE_GADGET(VehicleSection)
VELMORA_MAKE_PROPERTY(VehicleSection, QString, name, setName)
VELMORA_MAKE_PROPERTY(VehicleSection, float, platformPositionBegin, setPlatformPositionBegin)
VELMORA_MAKE_PROPERTY(VehicleSection, float, platformPositionEnd, setPlatformPositionEnd)
VELMORA_MAKE_PROPERTY(VehicleSection, VehicleSection::Type, type, setType)
VELMORA_MAKE_PROPERTY(VehicleSection, VehicleSection::Classes, classes, setClasses)
VELMORA_MAKE_PROPERTY(VehicleSection, int, deckCount, setDeckCount)
VELMORA_MAKE_PROPERTY(VehicleSection, VehicleSection::Sides, connectedSides, setConnectedSides)
VELMORA_MAKE_PROPERTY(VehicleSection, QString, platformSectionName, setPlatformSectionName)
VELMORA_MAKE_PROPERTY(VehicleSection, Disruption::Effect, disruptionEffect, setDisruptionEffect)
VELMORA_MAKE_PROPERTY(VehicleSection, Load::Category, load, setLoad)
} // namespace Velmora

namespace {
// One row links an amenity type to its flag. An amenity with a new flag needs a row here,
// otherwise features() does not report it and setFeatures() ignores it.
struct FeatureFlag
{
    Feature::Type type;
    VehicleSection::Feature flag;
};

// The two enums number their values differently, so they are related here and never by cast.
// Rows follow the declaration order of VehicleSection::Feature.
constexpr const FeatureFlag featureFlagTable[] = {
    {Feature::AirConditioning, VehicleSection::AirConditioning},
    {Feature::Restaurant, VehicleSection::Restaurant},
    {Feature::ToddlerArea, VehicleSection::ToddlerArea},
    {Feature::WheelchairAccessible, VehicleSection::WheelchairAccessible},
    {Feature::SilentArea, VehicleSection::SilentArea},
    {Feature::BikeStorage, VehicleSection::BikeStorage},
};

VehicleSection::Features flagForType(Feature::Type type)
{
    for (const auto &row : featureFlagTable) {
        if (row.type == type) {
            return row.flag;
        }
    }
    // A type without a flag gives zero, so OR-ing the result into a set changes nothing.
    return VehicleSection::NoFeatures;
}

// The older JSON form of "features": key names joined by "|". Unlike QMetaEnum::keysToValue, an unknown
// key (written by a newer version, say) is skipped instead of turning every amenity on.
VehicleSection::Features featuresFromKeys(const QString &keys)
{
    const auto me = QMetaEnum::fromType<VehicleSection::Features>();
    VehicleSection::Features flags;
    // Example: "Restaurant|Foo|BikeStorage" gives 2 | 32 = 34, and "Foo" is only logged.
    for (const auto key : QStringView(keys).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const auto trimmed = key.trimmed();
        // SkipEmptyParts drops empty parts but keeps those made of blanks, which would otherwise
        // be logged as unknown keys.
        if (trimmed.isEmpty()) {
            continue;
        }
        bool ok = false;
        const int value = me.keyToValue(trimmed.toUtf8().constData(), &ok);
        if (!ok) {
            qCDebug(libraryLogCategory) << "Unknown coach feature:" << trimmed;
            continue;
        }
        flags |= VehicleSection::Features(value);
    }
    return flags;
}
} // namespace

VehicleSection::Features VehicleSection::features() const
{
    Features flags;
    for (const auto &f : d->sectionFeatures) {
        // Anything but Unavailable sets the flag, so an amenity of unknown or limited state still
        // shows up here. Passing the result back to setFeatures() would turn it into Available.
        if (f.availability() != Velmora::Feature::Unavailable) {
            flags |= flagForType(f.type());
        }
    }
    return flags;
}

void VehicleSection::setFeatures(Features features)
{
    d.detach();
    d->sectionFeatures.clear();
    if (features.toInt() == 0) {
        return;
    }
    for (const auto &row : featureFlagTable) {
        if (features.testFlag(row.flag)) {
            d->sectionFeatures.emplace_back(row.type, Velmora::Feature::Available);
        }
    }
    // The rows were added in table order, which need not be the order of FeatureListUtil that this
    // list has to keep.
    d->sectionFeatures = FeatureListUtil::sort(std::move(d->sectionFeatures));
}

QVariantList VehicleSection::featureList() const
{
    const auto flags = features();
    QVariantList l;
    // The key count includes NoFeatures, so the loop tries one bit more than there are flags: 7
    // keys test bits 0 to 6, and bit 6 (64) belongs to no flag. This relies on the flags being
    // consecutive single bits. Flags 34 give the list 2, 32.
    const int keyCount = QMetaEnum::fromType<Features>().keyCount();
    for (int i = 0; i < keyCount; ++i) {
        const int flag = 1 << i;
        if ((flags.toInt() & flag) != 0) {
            l.push_back(flag);
        }
    }
    return l;
}

const std::vector<Velmora::Feature> &VehicleSection::sectionFeatures() const
{
    return d->sectionFeatures;
}

std::vector<Velmora::Feature> VehicleSection::takeSectionFeatures()
{
    // Detaching first means the list is taken from this value's own data, so other copies keep
    // their amenities.
    d.detach();
    return takeList(d->sectionFeatures);
}

void VehicleSection::setSectionFeatures(std::vector<Velmora::Feature> &&features)
{
    d.detach();
    d->sectionFeatures = FeatureListUtil::sort(std::move(features));
}

Velmora::Feature VehicleSection::feature(Velmora::Feature::Type type) const
{
    return FeatureListUtil::findByType(d->sectionFeatures, type);
}

QString VehicleSection::iconName() const
{
    return vehicleTypeIconName(d->type);
}

QString VehicleSection::vehicleTypeIconName(VehicleSection::Type type)
{
    switch (type) {
    // These types have no pictogram and fall through to the empty string. Without a default label,
    // compilers can warn when a new type is not handled here.
    case UnknownType:
    case Engine:
    case PowerCar:
        break;
    case ControlCar:
    case PassengerCar:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/seat.svg");
    case RestaurantCar:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/restaurant.svg");
    case SleepingCar:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/sleepingcar.svg");
    case CouchetteCar:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/couchettecar.svg");
    case CarTransportCar:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/car.svg");
    }
    return QString();
}

bool VehicleSection::hasPlatformPosition() const
{
    // Zero is a valid position, the very start of the platform, so only negative values count as
    // unknown.
    return d->platformPositionBegin >= 0.0f && d->platformPositionEnd >= 0.0f;
}

static VehicleSection::Type mergeType(VehicleSection::Type lhs, VehicleSection::Type rhs)
{
    // Unknown is 0 and loses to any other type. Engine (1) with PassengerCar (4) gives Engine
    // through the exception below, while ControlCar (3) with RestaurantCar (5) keeps
    // RestaurantCar.
    const auto larger = std::max(lhs, rhs);
    // engines, power cars and control cars are more specific than a plain passenger car, but
    // numbered below it
    if (larger == VehicleSection::PassengerCar && lhs != VehicleSection::UnknownType &&
        rhs != VehicleSection::UnknownType) {
        return std::min(lhs, rhs);
    }
    return larger;
}

VehicleSection VehicleSection::merge(const VehicleSection &lhs, const VehicleSection &rhs)
{
    // The name identifies the coach. Vehicle::merge() pairs coaches by index only, so this check
    // keeps data of two different coaches apart.
    if (lhs.d->name != rhs.d->name) {
        return lhs;
    }

    VehicleSection res(lhs);
    // The copy may still share its data with lhs; detaching before taking the reference r keeps
    // the writes below out of lhs.
    res.d.detach();
    auto &r = *res.d;
    const auto &l = *lhs.d;
    const auto &o = *rhs.d;
    // Begin and end are chosen independently, so they can come from different records: 0.2 to
    // unknown merged with 0.25 to 0.3 gives 0.2 to 0.3.
    r.platformPositionBegin = l.platformPositionBegin >= 0.0f ? l.platformPositionBegin : o.platformPositionBegin;
    r.platformPositionEnd = l.platformPositionEnd >= 0.0f ? l.platformPositionEnd : o.platformPositionEnd;
    r.type = mergeType(l.type, o.type);
    r.classes = l.classes | o.classes;
    r.deckCount = std::max(l.deckCount, o.deckCount);
    // a passage exists only when both sources agree on it
    r.connectedSides = l.connectedSides & o.connectedSides;
    r.platformSectionName = ValueMergeUtil::mergeString(l.platformSectionName, o.platformSectionName);
    r.sectionFeatures = FeatureListUtil::merge(l.sectionFeatures, o.sectionFeatures);
    return res;
}

QJsonObject VehicleSection::toJson(const VehicleSection &section)
{
    auto obj = GadgetJson::toJson(section);
    if (!section.d->sectionFeatures.empty()) {
        obj.insert(QLatin1String("features"), Velmora::Feature::toJson(section.d->sectionFeatures));
    }
    // Values equal to the defaults of VehicleSectionPrivate are left out, so a missing key stands
    // for normal service or an unknown load.
    if (section.d->disruptionEffect == Disruption::NormalService) {
        obj.remove(QLatin1String("disruptionEffect"));
    }
    if (section.d->load == Load::Unknown) {
        obj.remove(QLatin1String("load"));
    }
    return obj;
}

QJsonArray VehicleSection::toJson(const std::vector<VehicleSection> &sections)
{
    return GadgetJson::toJsonArray(sections);
}

VehicleSection VehicleSection::fromJson(const QJsonObject &obj)
{
    auto section = GadgetJson::fromJson<VehicleSection>(obj);
    const auto features = obj.value(QLatin1String("features"));
    // An array holds full amenities with their availability; a string carries only flags, so its
    // amenities all become Available. A missing key or another kind of value calls neither setter.
    if (features.isArray()) {
        section.setSectionFeatures(Velmora::Feature::fromJson(features.toArray()));
    } else if (features.isString()) {
        section.setFeatures(featuresFromKeys(features.toString()));
    }
    return section;
}

std::vector<VehicleSection> VehicleSection::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<VehicleSection>(array);
}
