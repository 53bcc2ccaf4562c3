#ifndef VELMORA_JOURNEYSECTION_H
#define VELMORA_JOURNEYSECTION_H

#include "datatypes.h"
#include "disruption.h"
#include "feature.h"
#include "individualtransport.h"
#include "loadinfo.h"
#include "location.h"
#include "path.h"
#include "platform.h"
#include "rentalvehicle.h"
#include "route.h"
#include "stopover.h"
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

class JourneySectionPrivate;

/** One leg of a journey: a public-transport ride, a walk, a transfer, a wait, a ride on a rented vehicle
 *  or a leg by individual transport, with its endpoints, times, platforms, route, intermediate stops,
 *  path, notes, load, layouts, distance and CO2 estimate.
 *
 *  Results of several backends are de-duplicated with isSame() and combined with merge().
 */
class VELMORA_EXPORT JourneySection
{
    VELMORA_GADGET(JourneySection)
public:
    /** Kind of section. The key names are part of the JSON form; Modes is used for sets of them. */
    enum Mode : int {
        Invalid = 0,
        PublicTransport = 1,
        Transfer = 2,
        Walking = 4,
        Waiting = 8,
        RentedVehicle = 16,
        IndividualTransport = 32,
    };
    Q_ENUM(Mode)
    Q_DECLARE_FLAGS(Modes, Mode)
    Q_FLAG(Modes)

    // Introspectable surface; this order is what QML and the JSON form see.
    VELMORA_PROPERTY(Velmora::JourneySection::Mode, mode, setMode)
    VELMORA_PROPERTY(QDateTime, scheduledDepartureTime, setScheduledDepartureTime)
    VELMORA_PROPERTY(QDateTime, expectedDepartureTime, setExpectedDepartureTime)
    Q_PROPERTY(bool hasExpectedDepartureTime READ hasExpectedDepartureTime STORED false)
    /** Minutes, truncated toward zero; 0 without expected departure time. */
    Q_PROPERTY(int departureDelay READ departureDelay STORED false)
    VELMORA_PROPERTY(QDateTime, scheduledArrivalTime, setScheduledArrivalTime)
    VELMORA_PROPERTY(QDateTime, expectedArrivalTime, setExpectedArrivalTime)
    Q_PROPERTY(bool hasExpectedArrivalTime READ hasExpectedArrivalTime STORED false)
    /** Minutes, truncated toward zero; 0 without expected arrival time. */
    Q_PROPERTY(int arrivalDelay READ arrivalDelay STORED false)
    /** Seconds from scheduled departure to scheduled arrival. */
    Q_PROPERTY(int duration READ duration STORED false)
    /** Metres; reads the derived length (see distance()), writes the stored one. */
    Q_PROPERTY(int distance READ distance WRITE setDistance)
    VELMORA_PROPERTY(Velmora::Location, from, setFrom)
    VELMORA_PROPERTY(Velmora::Location, to, setTo)
    VELMORA_PROPERTY(Velmora::Route, route, setRoute)
    /** Stored normalised (PlatformUtil::normalizePlatform). */
    VELMORA_PROPERTY(QString, scheduledDeparturePlatform, setScheduledDeparturePlatform)
    /** Stored normalised (PlatformUtil::normalizePlatform). */
    VELMORA_PROPERTY(QString, expectedDeparturePlatform, setExpectedDeparturePlatform)
    Q_PROPERTY(bool hasExpectedDeparturePlatform READ hasExpectedDeparturePlatform STORED false)
    Q_PROPERTY(bool departurePlatformChanged READ departurePlatformChanged STORED false)
    /** Stored normalised (PlatformUtil::normalizePlatform). */
    VELMORA_PROPERTY(QString, scheduledArrivalPlatform, setScheduledArrivalPlatform)
    /** Stored normalised (PlatformUtil::normalizePlatform). */
    VELMORA_PROPERTY(QString, expectedArrivalPlatform, setExpectedArrivalPlatform)
    Q_PROPERTY(bool hasExpectedArrivalPlatform READ hasExpectedArrivalPlatform STORED false)
    Q_PROPERTY(bool arrivalPlatformChanged READ arrivalPlatformChanged STORED false)
    VELMORA_PROPERTY(Velmora::Disruption::Effect, disruptionEffect, setDisruptionEffect)
    /** HTML fragments, in display order. */
    VELMORA_PROPERTY(QStringList, notes, setNotes)
    /** The stops between from and to as Stopover values, in travel order. */
    Q_PROPERTY(QVariantList intermediateStops READ intermediateStopsVariant)
    /** The departure end of this section as a stopover. */
    Q_PROPERTY(Velmora::Stopover departure READ departure STORED false)
    /** The arrival end of this section as a stopover. */
    Q_PROPERTY(Velmora::Stopover arrival READ arrival STORED false)
    /** Grams; reads the stored value or the estimate (see co2Emission()), writes the stored one. */
    Q_PROPERTY(int co2Emission READ co2Emission WRITE setCo2Emission)
    /** The expected occupancy, one LoadInfo per seating class. */
    Q_PROPERTY(QVariantList loadInformation READ loadInformationVariant STORED false)
    /** The rented vehicle of a RentedVehicle section. */
    VELMORA_PROPERTY(Velmora::RentalVehicle, rentalVehicle, setRentalVehicle)
    VELMORA_PROPERTY(Velmora::Path, path, setPath)
    /** Coach layout at departure; also holds the section's features. */
    VELMORA_PROPERTY(Velmora::Vehicle, departureVehicleLayout, setDepartureVehicleLayout)
    VELMORA_PROPERTY(Velmora::Platform, departurePlatformLayout, setDeparturePlatformLayout)
    VELMORA_PROPERTY(Velmora::Vehicle, arrivalVehicleLayout, setArrivalVehicleLayout)
    VELMORA_PROPERTY(Velmora::Platform, arrivalPlatformLayout, setArrivalPlatformLayout)
    /** The mode of an IndividualTransport section. */
    VELMORA_PROPERTY(Velmora::IndividualTransport, individualTransport, setIndividualTransport)
    /** The features of the departure vehicle layout. */
    Q_PROPERTY(std::vector<Velmora::Feature> features READ features)
    /** Icon URL of the section's kind of travel; empty for Invalid. */
    Q_PROPERTY(QString iconName READ iconName STORED false)

public:
    /** The expected departure time is valid. */
    bool hasExpectedDepartureTime() const;
    int departureDelay() const;
    /** The expected arrival time is valid. */
    bool hasExpectedArrivalTime() const;
    int arrivalDelay() const;
    /** 0 when either scheduled time is invalid. */
    int duration() const;

    /** The largest of the stored distance, the path length and the straight-line length from from via
     *  the intermediate stops (those with a coordinate) to to; always 0 for a Waiting section.
     */
    int distance() const;
    void setDistance(int distance);

    /** The expected platform is not empty. */
    bool hasExpectedDeparturePlatform() const;
    /** Scheduled and expected departure platform are both known and differ. */
    bool departurePlatformChanged() const;
    /** The expected platform is not empty. */
    bool hasExpectedArrivalPlatform() const;
    /** Scheduled and expected arrival platform are both known and differ. */
    bool arrivalPlatformChanged() const;

    /** addNote() normalises the note and adds it unless an existing note contains it already; a note that
     *  contains an existing one replaces it in place. addNotes() adds each element, in order.
     */
    VELMORA_NOTES

    VELMORA_VARIANT_LIST(Stopover, intermediateStops, IntermediateStops)

    /** The stored value when it is 0 or more; otherwise an estimate in grams from the mode of the route's
     *  line and distance(), or -1 when that mode has no estimate.
     */
    int co2Emission() const;
    /** Any negative value means unknown. */
    void setCo2Emission(int co2Emission);

    VELMORA_VARIANT_LIST(LoadInfo, loadInformation, LoadInformation)

    /** The features of the departure vehicle layout, kept there; build the list with FeatureListUtil::add. */
    VELMORA_LIST(Feature, features, Features)

    QString iconName() const;

    /** The departure end as a stopover: from, route, departure times and platforms, notes, disruption
     *  effect and the departure layouts.
     */
    Stopover departure() const;
    /** Takes stop point, departure times, departure platforms and departure layouts from @p departure. */
    void setDeparture(const Stopover &departure);
    /** The arrival end as a stopover: to, route, arrival times and platforms, disruption effect and the
     *  arrival layouts (no notes).
     */
    Stopover arrival() const;
    /** Takes stop point, arrival times, arrival platforms and arrival layouts from @p arrival. */
    void setArrival(const Stopover &arrival);

    /** For a public-transport section whose from has a coordinate: looks up colours and logos of the
     *  route's line there (see Line::applyMetaData) and gives the intermediate stops the updated route.
     *  With @p download the logos are queued for download.
     */
    void applyMetaData(bool download);

    /** Whether two results describe the same leg: same mode (and individual transport), scheduled times
     *  at most a minute apart, matching endpoints, route and scheduled departure platform.
     */
    static bool isSame(const JourneySection &lhs, const JourneySection &rhs);
    /** Combines two results of the same leg; @p lhs is preferred where no rule decides. */
    static JourneySection merge(const JourneySection &lhs, const JourneySection &rhs);

    /** A section that carries nothing beyond mode, distance and disruption effect gives an empty object. */
    static QJsonObject toJson(const JourneySection &section);
    static QJsonArray toJson(const std::vector<JourneySection> &sections);
    static JourneySection fromJson(const QJsonObject &obj);
    static std::vector<JourneySection> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::JourneySection)
Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::JourneySection::Modes)

#endif // VELMORA_JOURNEYSECTION_H
