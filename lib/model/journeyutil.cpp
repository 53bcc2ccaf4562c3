/*
 * Orders journeys and their sections by departure and puts time zones on their times. The
 * comparisons leave their arguments unchanged, and the two first-transport ones share one key, so
 * less-than and equal judge the same value. The zone functions take the section list out of the
 * journey, edit the ends and intermediate stops of each section in that local list, and hand it
 * back at the end; without that last call the edits would be lost.
 */
#include "journeyutil.h"
#include "stopoverutil.h"
#include "valuemergeutil.h"

using namespace Velmora;

namespace {

void applyTimeZoneToDeparture(JourneySection &section, const QTimeZone &zone)
{
    section.setScheduledDepartureTime(StopoverUtil::applyTimeZoneToTime(section.scheduledDepartureTime(), zone));
    section.setExpectedDepartureTime(StopoverUtil::applyTimeZoneToTime(section.expectedDepartureTime(), zone));
}

void applyTimeZoneToArrival(JourneySection &section, const QTimeZone &zone)
{
    section.setScheduledArrivalTime(StopoverUtil::applyTimeZoneToTime(section.scheduledArrivalTime(), zone));
    section.setExpectedArrivalTime(StopoverUtil::applyTimeZoneToTime(section.expectedArrivalTime(), zone));
}

// Runs @p func on every intermediate stop; sections without any are left undetached.
template<typename Func>
void forEachIntermediateStop(JourneySection &section, Func func)
{
    if (section.intermediateStops().empty()) {
        return;
    }
    // The stops are edited in a local list, so what func changes reaches the section through
    // setIntermediateStops() below.
    auto stops = section.takeIntermediateStops();
    for (auto &stop : stops) {
        func(stop);
    }
    section.setIntermediateStops(std::move(stops));
}

} // namespace

bool JourneyUtil::sectionLessThan(const JourneySection &lhs, const JourneySection &rhs)
{
    const auto lhsDeparture = lhs.scheduledDepartureTime();
    const auto rhsDeparture = rhs.scheduledDepartureTime();
    // Equal departures fall back to the numeric Mode value: of a ride and a walk both leaving at
    // 10:00, the ride (PublicTransport, 1) comes before the walk (Walking, 4).
    if (ValueMergeUtil::timeDistance(lhsDeparture, rhsDeparture) == 0) {
        return lhs.mode() < rhs.mode();
    }
    return ValueMergeUtil::isEarlier(lhsDeparture, rhsDeparture);
}

QDateTime JourneyUtil::firstTransportDeparture(const Journey &journey)
{
    // Leading walks and transfers are skipped: a walk at 9:50 followed by a train at 10:00 gives
    // 10:00. The first ride decides even when its departure time is invalid; the fallback below is
    // for journeys without a ride.
    for (const auto &section : journey.sections()) {
        if (section.mode() == JourneySection::PublicTransport) {
            return section.scheduledDepartureTime();
        }
    }
    return journey.scheduledDepartureTime();
}

bool JourneyUtil::firstTransportDepartureLessThan(const Journey &lhs, const Journey &rhs)
{
    return firstTransportDeparture(lhs) < firstTransportDeparture(rhs);
}

bool JourneyUtil::firstTransportDepartureEqual(const Journey &lhs, const Journey &rhs)
{
    // QDateTime compares instants, so 10:00 UTC equals 12:00 at UTC+2.
    return firstTransportDeparture(lhs) == firstTransportDeparture(rhs);
}

void JourneyUtil::applyTimeZone(Journey &journey, const QTimeZone &zone)
{
    auto sections = journey.takeSections();
    for (auto &section : sections) {
        applyTimeZoneToDeparture(section, zone);
        applyTimeZoneToArrival(section, zone);
        forEachIntermediateStop(section, [&zone](Stopover &stop) { StopoverUtil::applyTimeZone(stop, zone); });
    }
    journey.setSections(std::move(sections));
}

void JourneyUtil::propagateTimeZones(Journey &journey)
{
    auto sections = journey.takeSections();
    for (auto &section : sections) {
        // The ends are treated separately because a section can cross a zone border: a flight from
        // London to Paris departs in London time and arrives in Paris time.
        const auto departureZone = section.from().timeZone();
        if (departureZone.isValid()) {
            applyTimeZoneToDeparture(section, departureZone);
        }
        const auto arrivalZone = section.to().timeZone();
        if (arrivalZone.isValid()) {
            applyTimeZoneToArrival(section, arrivalZone);
        }
        forEachIntermediateStop(section, [](Stopover &stop) { StopoverUtil::propagateTimeZones(stop); });
    }
    journey.setSections(std::move(sections));
}
