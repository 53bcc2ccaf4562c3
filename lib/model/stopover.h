#ifndef VELMORA_STOPOVER_H
#define VELMORA_STOPOVER_H

#include "datatypes.h"
#include "disruption.h"
#include "feature.h"
#include "loadinfo.h"
#include "location.h"
#include "platform.h"
#include "route.h"
#include "vehicle.h"
#include "velmora_export.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace Velmora {

class StopoverPrivate;

/** One stop event of a route at a stop: a departure from or an arrival at a stop point, with scheduled
 *  and expected times and platforms, the route served, disruption state, notes, expected occupancy and
 *  the coach and platform layouts.
 *
 *  Departure boards are lists of stopovers; results of several backends are de-duplicated with isSame()
 *  and combined with merge().
 */
class VELMORA_EXPORT Stopover
{
    VELMORA_GADGET(Stopover)

    // Introspectable surface; this order is what QML and the JSON form see.
    VELMORA_PROPERTY(QDateTime, scheduledArrivalTime, setScheduledArrivalTime)
    VELMORA_PROPERTY(QDateTime, expectedArrivalTime, setExpectedArrivalTime)
    Q_PROPERTY(bool hasExpectedArrivalTime READ hasExpectedArrivalTime STORED false)
    /** Minutes, truncated toward zero; 0 without expected arrival time. */
    Q_PROPERTY(int arrivalDelay READ arrivalDelay STORED false)
    VELMORA_PROPERTY(QDateTime, scheduledDepartureTime, setScheduledDepartureTime)
    VELMORA_PROPERTY(QDateTime, expectedDepartureTime, setExpectedDepartureTime)
    Q_PROPERTY(bool hasExpectedDepartureTime READ hasExpectedDepartureTime STORED false)
    /** Minutes, truncated toward zero; 0 without expected departure time. */
    Q_PROPERTY(int departureDelay READ departureDelay STORED false)
    /** Stored normalised (PlatformUtil::normalizePlatform). */
    VELMORA_PROPERTY(QString, scheduledPlatform, setScheduledPlatform)
    /** Stored normalised (PlatformUtil::normalizePlatform). */
    VELMORA_PROPERTY(QString, expectedPlatform, setExpectedPlatform)
    Q_PROPERTY(bool hasExpectedPlatform READ hasExpectedPlatform STORED false)
    Q_PROPERTY(bool platformChanged READ platformChanged STORED false)
    VELMORA_PROPERTY(Velmora::Route, route, setRoute)
    VELMORA_PROPERTY(Velmora::Location, stopPoint, setStopPoint)
    VELMORA_PROPERTY(Velmora::Disruption::Effect, disruptionEffect, setDisruptionEffect)
    /** HTML fragments, in display order. */
    VELMORA_PROPERTY(QStringList, notes, setNotes)
    /** The expected occupancy, one LoadInfo per seating class. */
    Q_PROPERTY(QVariantList loadInformation READ loadInformationVariant STORED false)
    /** Coach layout of the vehicle at this stop; also holds the stopover's features. */
    VELMORA_PROPERTY(Velmora::Vehicle, vehicleLayout, setVehicleLayout)
    VELMORA_PROPERTY(Velmora::Platform, platformLayout, setPlatformLayout)
    /** The features of the vehicle layout. */
    Q_PROPERTY(std::vector<Velmora::Feature> features READ features)

public:
    /** The expected arrival time is valid. */
    bool hasExpectedArrivalTime() const;
    int arrivalDelay() const;
    /** The expected departure time is valid. */
    bool hasExpectedDepartureTime() const;
    int departureDelay() const;

    /** The expected platform is not empty. */
    bool hasExpectedPlatform() const;
    /** Scheduled and expected platform are both known and differ. */
    bool platformChanged() const;

    /** addNote() normalises the note and adds it unless an existing note contains it already; a note that
     *  contains an existing one replaces it in place. addNotes() adds each element, in order.
     */
    VELMORA_NOTES

    VELMORA_VARIANT_LIST(LoadInfo, loadInformation, LoadInformation)

    /** The features of the vehicle layout, kept there; build the list with FeatureListUtil::add to keep it
     *  sorted.
     */
    VELMORA_LIST(Feature, features, Features)

    /** Looks up colours and logos of the route's line for the stop point (see Line::applyMetaData);
     *  with @p download the logos are queued for download.
     */
    void applyMetaData(bool download);

    /** Whether two records describe the same stop event of the same service: scheduled departure or
     *  arrival less than a minute apart and the same route (or, failing that, no conflicting scheduled
     *  platform and the same destination or direction). The stop points are not compared.
     */
    static bool isSame(const Stopover &lhs, const Stopover &rhs);
    /** Combines two records of the same stop event; @p lhs is preferred where no rule decides. */
    static Stopover merge(const Stopover &lhs, const Stopover &rhs);

    /** A stopover that carries nothing but its disruption effect gives an empty object. */
    static QJsonObject toJson(const Stopover &stopover);
    static QJsonArray toJson(const std::vector<Stopover> &stopovers);
    static Stopover fromJson(const QJsonObject &obj);
    static std::vector<Stopover> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Stopover)

#endif // VELMORA_STOPOVER_H
