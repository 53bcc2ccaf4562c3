#ifndef VELMORA_LOCATIONREQUEST_H
#define VELMORA_LOCATIONREQUEST_H

#include "datatypes.h"
#include "location.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Velmora {

class LocationRequestPrivate;

/** Describes a location search: by name or address, or around a coordinate.
 *
 *  Implicitly shared: copies share one record, every setter detaches first.
 */
class VELMORA_EXPORT LocationRequest
{
    VELMORA_GADGET(LocationRequest)

    /** What to search for: its name, its coordinate or its address fields. */
    VELMORA_PROPERTY(Velmora::Location, location, setLocation)
    /** Latitude of the location; NaN when it has none. */
    Q_PROPERTY(float latitude READ latitude WRITE setLatitude STORED false)
    /** Longitude of the location; NaN when it has none. */
    Q_PROPERTY(float longitude READ longitude WRITE setLongitude STORED false)
    /** The location's name, or its locality and street address when it has no name. */
    Q_PROPERTY(QString name READ name WRITE setName STORED false)
    /** Identifiers of the backends to ask; empty means every suitable backend. */
    Q_PROPERTY(QStringList backends READ backendIds WRITE setBackendIds)
    /** Search radius around a coordinate, in metres (1000 by default). */
    VELMORA_PROPERTY(int, maximumDistance, setMaximumDistance)
    /** Number of results wanted (10 by default). */
    VELMORA_PROPERTY(int, maximumResults, setMaximumResults)
    /** Kinds of locations wanted (stops and rental-vehicle stations by default). */
    VELMORA_PROPERTY(Velmora::Location::Types, types, setTypes)

public:
    /** A search for @p location, with the default limits. */
    explicit LocationRequest(const Location &location);

    float latitude() const;
    void setLatitude(float latitude);
    float longitude() const;
    void setLongitude(float longitude);
    /** Sets the coordinate of the location. */
    void setCoordinate(float latitude, float longitude);
    /** Whether the location has a coordinate. */
    bool hasCoordinate() const;

    /** The location's name; when that is empty, its locality and street address, trimmed. */
    QString name() const;
    /** Sets the name of the location. */
    void setName(const QString &name);

    QStringList backendIds() const;
    void setBackendIds(const QStringList &backendIds);

    /** A coordinate or a non-empty location name; an address alone is not enough. */
    bool isValid() const;

    /** Response-cache key: 40 lower-case hex digits, independent of the backend list. */
    QString cacheKey() const;

    /** JSON form for request dumps. */
    static QJsonObject toJson(const LocationRequest &request);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::LocationRequest)

#endif // VELMORA_LOCATIONREQUEST_H
