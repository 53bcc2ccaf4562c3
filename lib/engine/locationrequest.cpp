/*
 * Stores what a location search looks for and its limits, and derives the cache key for it. The
 * coordinate and name accessors have no fields of their own but read and write the stored
 * location, so they and the location property always agree. Setters written here detach first,
 * which leaves other copies untouched.
 */
#include "locationrequest.h"
#include "gadgetjson.h"
#include "locationutil.h"

#include <QCryptographicHash>
#include <QMetaEnum>

using namespace Velmora;

namespace Velmora {
class LocationRequestPrivate : public QSharedData
{
public:
    Location location;
    QStringList backendIds;
    int maximumDistance = 1000;
    int maximumResults = 10;
    Location::Types types = Location::Stop | Location::RentedVehicleStation;
};

// The macros supply the accessors for whole fields; those that reach inside the location are
// written out below.
VELMORA_MAKE_GADGET(LocationRequest)
VELMORA_MAKE_PROPERTY(LocationRequest, Location, location, setLocation)
VELMORA_MAKE_PROPERTY(LocationRequest, int, maximumDistance, setMaximumDistance)
VELMORA_MAKE_PROPERTY(LocationRequest, int, maximumResults, setMaximumResults)
VELMORA_MAKE_PROPERTY(LocationRequest, Location::Types, types, setTypes)
} // namespace Velmora

LocationRequest::LocationRequest(const Location &location)
    : d(new LocationRequestPrivate)
{
    d->location = location;
}

float LocationRequest::latitude() const
{
    return d->location.latitude();
}

void LocationRequest::setLatitude(float latitude)
{
    d.detach();
    d->location.setLatitude(latitude);
}

float LocationRequest::longitude() const
{
    return d->location.longitude();
}

void LocationRequest::setLongitude(float longitude)
{
    d.detach();
    d->location.setLongitude(longitude);
}

// Sets both values after a single detach, so the request is not left with a new latitude beside an
// old longitude.
void LocationRequest::setCoordinate(float latitude, float longitude)
{
    d.detach();
    d->location.setCoordinate(latitude, longitude);
}

bool LocationRequest::hasCoordinate() const
{
    return d->location.hasCoordinate();
}

QString LocationRequest::name() const
{
    auto name = d->location.name();
    if (name.isEmpty()) {
        // Locality "Bern" without a street gives "Bern " and is trimmed to "Bern"; with both empty
        // the lone space is trimmed away and the name stays empty.
        return QString(d->location.locality() + QLatin1Char(' ') + d->location.streetAddress()).trimmed();
    }
    return name;
}

// Writing back what name() returned can turn an address into a real name, which then satisfies
// isValid().
void LocationRequest::setName(const QString &name)
{
    d.detach();
    d->location.setName(name);
}

QStringList LocationRequest::backendIds() const
{
    return d->backendIds;
}

void LocationRequest::setBackendIds(const QStringList &backendIds)
{
    d.detach();
    d->backendIds = backendIds;
}

bool LocationRequest::isValid() const
{
    // deliberately not name(): an address alone is too vague to search for
    return d->location.hasCoordinate() || !d->location.name().isEmpty();
}

QString LocationRequest::cacheKey() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // With a coordinate, this part is built from the coordinate alone, so requests at the same
    // point share it even when their names differ.
    hash.addData(LocationUtil::cacheKey(d->location).toUtf8());
    hash.addData(QMetaEnum::fromType<Location::Types>().valueToKeys(static_cast<int>(d->types)));
    hash.addData(QByteArray::number(d->maximumDistance));
    hash.addData(QByteArray::number(d->maximumResults));
    return QString::fromLatin1(hash.result().toHex());
}

QJsonObject LocationRequest::toJson(const LocationRequest &request)
{
    auto obj = GadgetJson::toJson(request);
    // Replaces any value the generic conversion left under this key with the location's own JSON
    // form.
    obj.insert(QLatin1String("location"), Location::toJson(request.d->location));
    return obj;
}
