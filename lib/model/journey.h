#ifndef VELMORA_JOURNEY_H
#define VELMORA_JOURNEY_H

#include "datatypes.h"
#include "disruption.h"
#include "journeysection.h"
#include "velmora_export.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantList>

#include <vector>

namespace Velmora {

class JourneyPrivate;

/** One way to travel from A to B: an ordered list of sections, with the start and end times, delays,
 *  duration, number of changes and disruption state derived from them.
 *
 *  "First" and "last" are positions in the list, whatever the section modes: a journey that starts with
 *  a walk starts at the walk's departure time. Without sections the times are invalid, the flags false,
 *  the numbers 0 and the disruption effect NormalService.
 *
 *  Results of several backends are de-duplicated with isSame() and combined with merge().
 */
class VELMORA_EXPORT Journey
{
    VELMORA_GADGET(Journey)

    /** One JourneySection per element, in travel order. */
    Q_PROPERTY(QVariantList sections READ sectionsVariant)
    Q_PROPERTY(QDateTime scheduledDepartureTime READ scheduledDepartureTime STORED false)
    Q_PROPERTY(bool hasExpectedDepartureTime READ hasExpectedDepartureTime STORED false)
    Q_PROPERTY(QDateTime expectedDepartureTime READ expectedDepartureTime STORED false)
    /** Minutes, of the first section. */
    Q_PROPERTY(int departureDelay READ departureDelay STORED false)
    Q_PROPERTY(QDateTime scheduledArrivalTime READ scheduledArrivalTime STORED false)
    Q_PROPERTY(bool hasExpectedArrivalTime READ hasExpectedArrivalTime STORED false)
    Q_PROPERTY(QDateTime expectedArrivalTime READ expectedArrivalTime STORED false)
    /** Minutes, of the last section. */
    Q_PROPERTY(int arrivalDelay READ arrivalDelay STORED false)
    /** Seconds from the scheduled departure to the scheduled arrival. */
    Q_PROPERTY(int duration READ duration STORED false)
    Q_PROPERTY(int numberOfChanges READ numberOfChanges STORED false)
    /** The worst effect of all sections. */
    Q_PROPERTY(Velmora::Disruption::Effect disruptionEffect READ disruptionEffect STORED false)

public:
    /** takeSections() leaves this value without sections; other copies keep theirs. */
    VELMORA_VARIANT_LIST(JourneySection, sections, Sections)

    /** Of the first section. */
    QDateTime scheduledDepartureTime() const;
    bool hasExpectedDepartureTime() const;
    QDateTime expectedDepartureTime() const;
    int departureDelay() const;

    /** Of the last section. */
    QDateTime scheduledArrivalTime() const;
    bool hasExpectedArrivalTime() const;
    QDateTime expectedArrivalTime() const;
    int arrivalDelay() const;

    /** Seconds from scheduledDepartureTime() to scheduledArrivalTime(); 0 when either is invalid. */
    int duration() const;
    /** Public-transport sections minus one, at least 0. */
    int numberOfChanges() const;
    Disruption::Effect disruptionEffect() const;

    /** JourneySection::applyMetaData() for every section, in order. */
    void applyMetaData(bool download);

    /** Whether two journeys are the same trip: the same number of public-transport, rented-vehicle and
     *  individual-transport sections, pairwise the same. Walks, transfers and waits are not compared.
     */
    static bool isSame(const Journey &lhs, const Journey &rhs);
    /** Combines two journeys found to be the same: all sections ordered by JourneyUtil::sectionLessThan(),
     *  then neighbours that are the same leg, or adjacent non-public-transport sections of one mode, merged
     *  pairwise.
     */
    static Journey merge(const Journey &lhs, const Journey &rhs);

    /** {"sections": [...]}, the array present even when empty. */
    static QJsonObject toJson(const Journey &journey);
    static QJsonArray toJson(const std::vector<Journey> &journeys);
    static Journey fromJson(const QJsonObject &obj);
    static std::vector<Journey> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Journey)

#endif // VELMORA_JOURNEY_H
