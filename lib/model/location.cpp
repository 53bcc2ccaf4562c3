/*
 * Keeps the data of a location in a shared private object, decides whether two results mean the
 * same location, and combines them. The type selects which payload the data variant carries: a
 * rental station, a rental vehicle or equipment; comparison, merging and JSON conversion all
 * branch on it. Setters written out here detach before they write, so other copies keep their
 * values. merge() does not check that its arguments belong together, so callers have to establish
 * that first, for example with isSame().
 */
#include "location.h"
#include "gadgetjson.h"
#include "ifoptutil.h"
#include "locationnameutil.h"
#include "timezonelookup.h"
#include "valuemergeutil.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace Velmora;

namespace Velmora {

/** The identifiers of a location by type. A location has a few at most, and results are compared and merged
 *  by them all the time: a short list, searched from the front, is far cheaper to search, walk and copy than
 *  a hash table.
 */
class IdentifierList
{
public:
    using Entry = std::pair<QString, QString>;

    bool isEmpty() const { return m_entries.isEmpty(); }
    QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return m_entries.cend(); }

    /** The identifier of @p type; null when there is none. */
    const QString *find(const QString &type) const
    {
        // The returned pointer refers into the list and is only good until the list is next
        // changed.
        for (const auto &entry : m_entries) {
            if (entry.first == type) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    QString value(const QString &type) const
    {
        const auto id = find(type);
        return id ? *id : QString();
    }
    /** Replaces the identifier of @p type, or adds it. */
    void insert(const QString &type, const QString &id)
    {
        // Replacing in place keeps one entry per type, which find() relies on because it stops at
        // the first hit.
        for (auto &entry : m_entries) {
            if (entry.first == type) {
                entry.second = id;
                return;
            }
        }
        m_entries.push_back({type, id});
    }
    QHash<QString, QString> toHash() const
    {
        QHash<QString, QString> hash;
        hash.reserve(m_entries.size());
        for (const auto &entry : m_entries) {
            hash.insert(entry.first, entry.second);
        }
        return hash;
    }

private:
    QList<Entry> m_entries;
};

// NaN coordinates and an invalid time zone mean "not set": hasCoordinate() is false for NaN, and
// timeZone() falls back to a lookup by coordinate.
class LocationPrivate : public QSharedData
{
public:
    Location::Type type = Location::Place;
    QString name;
    float latitude = std::numeric_limits<float>::quiet_NaN();
    float longitude = std::numeric_limits<float>::quiet_NaN();
    QTimeZone timeZone;
    IdentifierList identifiers;
    QString streetAddress;
    QString postalCode;
    QString locality;
    QString region;
    QString country;
    QVariant data;
};

VELMORA_MAKE_GADGET(Location)
VELMORA_MAKE_PROPERTY(Location, Location::Type, type, setType)
VELMORA_MAKE_PROPERTY(Location, QString, name, setName)
VELMORA_MAKE_PROPERTY(Location, float, latitude, setLatitude)
VELMORA_MAKE_PROPERTY(Location, float, longitude, setLongitude)
VELMORA_MAKE_PROPERTY(Location, QString, streetAddress, setStreetAddress)
VELMORA_MAKE_PROPERTY(Location, QString, postalCode, setPostalCode)
VELMORA_MAKE_PROPERTY(Location, QString, locality, setLocality)
VELMORA_MAKE_PROPERTY(Location, QString, region, setRegion)
VELMORA_MAKE_PROPERTY(Location, QString, country, setCountry)
VELMORA_MAKE_PROPERTY(Location, QVariant, data, setData)
} // namespace Velmora

namespace {

// Same-place distance limits in whole metres.
int samePlaceLimit(Location::Type type)
{
    // Carpool points leave the switch and get the 10 metres below. isSame() applies these limits
    // only after identifiers and names have decided nothing.
    switch (type) {
    case Location::Place:
    case Location::Stop:
        return 25;
    case Location::RentedVehicleStation:
        return 5;
    case Location::RentedVehicle:
    case Location::Equipment:
        return 3;
    case Location::CarpoolPickupDropoff:
        break;
    }
    return 10;
}

bool isPlaceOrStop(Location::Type type)
{
    return type == Location::Place || type == Location::Stop;
}

const QString &ifoptType()
{
    // Fetched once and then handed out by reference, since isSame() and merge() compare against it
    // inside their loops.
    static const QString type = IfoptUtil::identifierType();
    return type;
}

float mergeLatitude(float lhs, float rhs)
{
    // A missing value yields to the other one; if both are missing the result is NaN, so the
    // merged location still has no coordinate.
    if (std::isnan(lhs)) {
        return rhs;
    }
    if (std::isnan(rhs)) {
        return lhs;
    }
    return float((double(lhs) + double(rhs)) / 2.0);
}

float mergeLongitude(float lhs, float rhs)
{
    if (std::isnan(lhs) || std::isnan(rhs)) {
        return mergeLatitude(lhs, rhs);
    }
    const double sum = double(lhs) + double(rhs);
    // Points on either side of the 180° meridian (e.g. Fiji's 179.9 and -179.9): the plain mean would
    // land on the other side of the globe.
    if (std::abs(double(lhs) - double(rhs)) > 180.0) {
        // The mean is moved to the other side and brought back into -180 to 180. For 179.9 and
        // -179.7 the sum is 0.2, so 0.1 + 180 = 180.1 becomes -179.9, the point halfway between
        // them.
        return float(std::remainder(sum / 2.0 + 180.0, 360.0));
    }
    return float(sum / 2.0);
}

// The zone object of an IANA identifier from the coordinate lookup. Creating a QTimeZone from its
// identifier reads the zone's rules, so each one is made once; the identifiers all come from the
// compiled lookup table, which bounds the cache. Callers may be on any thread.
QTimeZone zoneForLookupId(const QByteArray &id)
{
    // QTimeZone treats an empty identifier as the system zone; no lookup result means no zone here
    if (id.isEmpty()) {
        return {};
    }
    static QMutex mutex;
    static QHash<QByteArray, QTimeZone> cache;
    // Held until the function returns, so the zone is copied out before another thread can insert
    // and move the cache's entries.
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(id);
    if (it == cache.constEnd()) {
        it = cache.insert(id, QTimeZone(id));
    }
    return it.value();
}

// Used by both toJson() and fromJson(); renaming one makes JSON written earlier lose that value
// when it is read.
const QLatin1String timezoneKey("timezone");
const QLatin1String identifierKey("identifier");
const QLatin1String typeKey("type");
const QLatin1String rentalVehicleStationKey("rentalVehicleStation");
const QLatin1String rentalVehicleKey("rentalVehicle");
const QLatin1String equipmentKey("equipment");

} // namespace

void Location::setCoordinate(float latitude, float longitude)
{
    // Values are stored unchecked. NaN or a value out of range makes hasCoordinate() false instead
    // of being refused here.
    d.detach();
    d->latitude = latitude;
    d->longitude = longitude;
}

bool Location::hasCoordinate() const
{
    // false for NaN as well
    return std::abs(d->latitude) <= 90.0f && std::abs(d->longitude) <= 180.0f;
}

bool Location::isEmpty() const
{
    // Postal code, locality, region, country, type and payload are not considered: a location that
    // has only a country counts as empty.
    return !hasCoordinate() && d->name.isEmpty() && d->identifiers.isEmpty() && d->streetAddress.isEmpty();
}

QTimeZone Location::timeZone() const
{
    // An explicitly set zone wins. The looked-up zone is not stored, so merge() and toJson() see
    // only the explicit one.
    if (d->timeZone.isValid()) {
        return d->timeZone;
    }
    if (hasCoordinate()) {
        return zoneForLookupId(TimeZoneLookup::timeZoneForCoordinate(d->latitude, d->longitude));
    }
    return {};
}

void Location::setTimeZone(const QTimeZone &timeZone)
{
    d.detach();
    d->timeZone = timeZone;
}

QString Location::identifier(const QString &identifierType) const
{
    return d->identifiers.value(identifierType);
}

void Location::setIdentifier(const QString &identifierType, const QString &identifier)
{
    d.detach();
    d->identifiers.insert(identifierType, identifier);
}

bool Location::hasIdentifier(const QString &identifierType) const
{
    // An entry can exist with an empty identifier, which counts as having none; isSame() and
    // merge() treat it the same way.
    const auto id = d->identifiers.find(identifierType);
    return id && !id->isEmpty();
}

QHash<QString, QString> Location::identifiers() const
{
    return d->identifiers.toHash();
}

RentalVehicleStation Location::rentalVehicleStation() const
{
    // QVariant yields a default-constructed station when the payload is something else, so callers
    // need not check the type first. The vehicle and equipment getters behave alike.
    return d->data.value<RentalVehicleStation>();
}

void Location::setRentalVehicleStation(const RentalVehicleStation &station)
{
    d.detach();
    // Replaces whatever payload was there but leaves the type alone. toJson() and merge() go by
    // the type, so it has to be set to RentedVehicleStation as well.
    d->data = QVariant::fromValue(station);
}

RentalVehicle Location::rentalVehicle() const
{
    return d->data.value<RentalVehicle>();
}

Velmora::Equipment Location::equipment() const
{
    return d->data.value<Velmora::Equipment>();
}

float Location::distance(float lat1, float lon1, float lat2, float lon2)
{
    // the differences in single precision, everything else in double
    const float dLat = lat1 - lat2;
    // No wrap at the 180° meridian is needed: the squared sine of half the difference is the same
    // for 359.8° as for 0.2°.
    const float dLon = lon1 - lon2;
    constexpr double degToRad = 0.017453292519943295;
    const double sinLat = std::sin(double(dLat) * degToRad / 2.0);
    const double sinLon = std::sin(double(dLon) * degToRad / 2.0);
    const double a =
        sinLat * sinLat + std::cos(double(lat1) * degToRad) * std::cos(double(lat2) * degToRad) * sinLon * sinLon;
    // Haversine formula for the great-circle distance in metres. The inputs are not checked, so a
    // NaN coordinate gives a NaN result.
    return float(std::atan2(std::sqrt(a), std::sqrt(1.0 - a)) * 12742000.0);
}

float Location::distance(const Location &lhs, const Location &rhs)
{
    if (!lhs.hasCoordinate() || !rhs.hasCoordinate()) {
        // The largest float makes a location without coordinate fail every "closer than" test
        // instead of looking like distance 0.
        return std::numeric_limits<float>::max();
    }
    return distance(lhs.d->latitude, lhs.d->longitude, rhs.d->latitude, rhs.d->longitude);
}

bool Location::isSame(const Location &lhs, const Location &rhs)
{
    // The tests run from the strongest evidence to the weakest, and the first one that decides
    // ends the comparison. The 0 used for a missing coordinate is never taken as nearness, because
    // both uses of dist check bothHaveCoordinate.
    const bool bothHaveCoordinate = lhs.hasCoordinate() && rhs.hasCoordinate();
    const float dist =
        bothHaveCoordinate ? distance(lhs.d->latitude, lhs.d->longitude, rhs.d->latitude, rhs.d->longitude) : 0.0f;
    // More than a kilometre apart is final, even when identifiers or names agree.
    if (bothHaveCoordinate && dist > 1000.0f) {
        return false;
    }

    // Place and Stop may stand for each other, as one service can report a stop as a plain place;
    // other types must be equal.
    if (lhs.d->type != rhs.d->type && !(isPlaceOrStop(lhs.d->type) && isPlaceOrStop(rhs.d->type))) {
        return false;
    }

    const auto &lhsIds = lhs.d->identifiers;
    const auto &rhsIds = rhs.d->identifiers;
    if (lhs.d->type == Stop || rhs.d->type == Stop) {
        const auto lhsIfopt = lhsIds.find(ifoptType());
        const auto rhsIfopt = rhsIds.find(ifoptType());
        // When a stop is involved and both sides have this identifier, it alone decides, for and
        // against. Otherwise the remaining identifiers are compared below.
        if (lhsIfopt && !lhsIfopt->isEmpty() && rhsIfopt && !rhsIfopt->isEmpty()) {
            return IfoptUtil::isSameStopPlace(*lhsIfopt, *rhsIfopt);
        }
    }

    bool sharedIdentifier = false;
    for (const auto &[type, id] : lhsIds) {
        if (id.isEmpty()) {
            continue;
        }
        const auto rhsId = rhsIds.find(type);
        if (!rhsId || rhsId->isEmpty()) {
            continue;
        }
        // One contradicting type rejects the pair even if another type agrees, so a match is only
        // noted and acted on after the loop. This also makes the order of the entries irrelevant.
        if (id != *rhsId) {
            return false;
        }
        sharedIdentifier = true;
    }
    if (sharedIdentifier) {
        return true;
    }

    // payloads only matter when both carry one; skip the conversions otherwise
    if (lhs.d->data.isValid() && rhs.d->data.isValid()) {
        if (lhs.d->data.canConvert<RentalVehicleStation>() && rhs.d->data.canConvert<RentalVehicleStation>()) {
            const auto lhsStation = lhs.rentalVehicleStation();
            const auto rhsStation = rhs.rentalVehicleStation();
            if (lhsStation.isValid() && rhsStation.isValid() && !RentalVehicleStation::isSame(lhsStation, rhsStation)) {
                return false;
            }
        }
    }
    // Both sides are equipment here, since the type check above lets only Place and Stop differ.
    // An elevator and an escalator next to each other, say, must not be joined by name or
    // distance.
    if (lhs.d->type == Equipment && lhs.equipment().type() != rhs.equipment().type()) {
        return false;
    }

    // A matching name is enough, with coordinates up to 1000 metres apart or with none at all.
    if (isSameName(lhs.d->name, rhs.d->name)) {
        return true;
    }

    if (bothHaveCoordinate) {
        // The last resort for differing names: two stops 20 metres apart are the same, two at 25
        // metres or more are not.
        return dist < float(std::min(samePlaceLimit(lhs.d->type), samePlaceLimit(rhs.d->type)));
    }
    return false;
}

bool Location::isSameName(const QString &lhs, const QString &rhs)
{
    return LocationNameUtil::isSameName(lhs, rhs);
}

Location Location::merge(const Location &lhs, const Location &rhs)
{
    Location result(lhs);
    // Gives the result its own data before r is written through; without it lhs would change too,
    // and the reads of lhs.d below would see merged values.
    result.d.detach();
    auto &r = *result.d;
    const auto &other = *rhs.d;

    // The larger enumerator wins, so the order of Location::Type decides the merged type and with
    // it the payload branch below.
    r.type = std::max(lhs.d->type, other.type);

    for (const auto &[type, id] : other.identifiers) {
        if (type == ifoptType()) {
            // This identifier is combined from both sides rather than kept from lhs; a missing one
            // on the left is passed as an empty string.
            r.identifiers.insert(type, IfoptUtil::merge(r.identifiers.value(type), id));
            continue;
        }
        const auto existing = r.identifiers.find(type);
        // For other types lhs keeps its identifier, and rhs only fills gaps and empty entries.
        if (!existing || existing->isEmpty()) {
            r.identifiers.insert(type, id);
        }
    }

    r.name = ValueMergeUtil::mergeString(lhs.d->name, other.name);
    if (!lhs.d->timeZone.isValid()) {
        r.timeZone = other.timeZone;
    }
    r.latitude = mergeLatitude(lhs.d->latitude, other.latitude);
    r.longitude = mergeLongitude(lhs.d->longitude, other.longitude);

    r.streetAddress = ValueMergeUtil::mergeString(lhs.d->streetAddress, other.streetAddress);
    r.postalCode = ValueMergeUtil::mergeString(lhs.d->postalCode, other.postalCode);
    r.locality = ValueMergeUtil::mergeString(lhs.d->locality, other.locality);
    r.region = ValueMergeUtil::mergeString(lhs.d->region, other.region);
    r.country = ValueMergeUtil::mergeString(lhs.d->country, other.country);

    // Goes by the merged type. If one side had a different type, its getter supplies a
    // default-constructed payload to merge with. For types without a payload branch, data stays as
    // copied from lhs.
    switch (r.type) {
    case Equipment:
        r.data = QVariant::fromValue(Velmora::Equipment::merge(lhs.equipment(), rhs.equipment()));
        break;
    case RentedVehicle:
        r.data = QVariant::fromValue(RentalVehicle::merge(lhs.rentalVehicle(), rhs.rentalVehicle()));
        break;
    case RentedVehicleStation:
        r.data =
            QVariant::fromValue(RentalVehicleStation::merge(lhs.rentalVehicleStation(), rhs.rentalVehicleStation()));
        break;
    case Place:
    case Stop:
    case CarpoolPickupDropoff:
        break;
    }

    return result;
}

QJsonObject Location::toJson(const Location &location)
{
    auto obj = GadgetJson::toJson(location);
    const auto &p = location.d;
    // Checks the stored zone, not timeZone(), so a zone derived from the coordinate is not written
    // as if it had been set.
    if (p->timeZone.isValid()) {
        obj.insert(timezoneKey, QString::fromUtf8(p->timeZone.id()));
    }
    if (!p->identifiers.isEmpty()) {
        QJsonObject ids;
        for (const auto &[type, id] : p->identifiers) {
            ids.insert(type, id);
        }
        obj.insert(identifierKey, ids);
    }
    switch (p->type) {
    case Place:
        // Place is the default in LocationPrivate, so leaving it out loses nothing when the object
        // is read back.
        obj.remove(typeKey);
        break;
    case RentedVehicleStation:
        obj.insert(rentalVehicleStationKey, RentalVehicleStation::toJson(location.rentalVehicleStation()));
        break;
    case RentedVehicle:
        obj.insert(rentalVehicleKey, RentalVehicle::toJson(location.rentalVehicle()));
        break;
    case Equipment:
        obj.insert(equipmentKey, Velmora::Equipment::toJson(location.equipment()));
        break;
    case Stop:
    case CarpoolPickupDropoff:
        break;
    }
    return obj;
}

QJsonArray Location::toJson(const std::vector<Location> &locations)
{
    return GadgetJson::toJsonArray(locations);
}

Location Location::fromJson(const QJsonObject &obj)
{
    auto location = GadgetJson::fromJson<Location>(obj);
    location.d.detach();
    auto &p = *location.d;

    // A missing key gives an empty string, which must not reach QTimeZone for the reason noted in
    // zoneForLookupId(). An unknown zone name gives an invalid zone, which timeZone() treats as
    // not set.
    const auto tz = obj.value(timezoneKey).toString();
    if (!tz.isEmpty()) {
        p.timeZone = QTimeZone(tz.toUtf8());
    }

    const auto ids = obj.value(identifierKey).toObject();
    for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
        p.identifiers.insert(it.key(), it.value().toString());
    }

    // Needs the type that GadgetJson has already restored. A missing payload key is read as an
    // empty object.
    switch (p.type) {
    case RentedVehicleStation:
        p.data = QVariant::fromValue(RentalVehicleStation::fromJson(obj.value(rentalVehicleStationKey).toObject()));
        break;
    case RentedVehicle:
        p.data = QVariant::fromValue(RentalVehicle::fromJson(obj.value(rentalVehicleKey).toObject()));
        break;
    case Equipment:
        p.data = QVariant::fromValue(Velmora::Equipment::fromJson(obj.value(equipmentKey).toObject()));
        break;
    case Place:
    case Stop:
    case CarpoolPickupDropoff:
        break;
    }
    return location;
}

std::vector<Location> Location::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<Location>(array);
}
