/*
 * Stores one leg of a journey, derives delays, distance and emissions from it, and compares and
 * combines legs reported by different backends. Some getters return more than the field behind
 * them holds, so merge() and toJson() look at the field itself where the difference matters.
 * isSame() adds up the scores of the helper functions, and merge() builds a new section from both
 * inputs. JSON is written in two steps, generic properties first and nested types by hand, and
 * fromJson() follows the same order before it applies the line metadata.
 */
#include "journeysection.h"
#include "gadgetjson.h"
#include "loadlistutil.h"
#include "notelistutil.h"
#include "numericutil_p.h"
#include "platformutil.h"
#include "stopover_p.h"
#include "valuemergeutil.h"

#include <algorithm>

using namespace Velmora;

namespace Velmora {
// Raw state behind the properties. The setters normalise platform names before storing them, while
// distance and co2Emission are only inputs to getters that may return a different number.
class JourneySectionPrivate : public QSharedData
{
public:
    JourneySection::Mode mode = JourneySection::Invalid;
    QDateTime scheduledDepartureTime;
    QDateTime expectedDepartureTime;
    QDateTime scheduledArrivalTime;
    QDateTime expectedArrivalTime;
    Location from;
    Location to;
    Route route;
    QString scheduledDeparturePlatform;
    QString expectedDeparturePlatform;
    QString scheduledArrivalPlatform;
    QString expectedArrivalPlatform;
    int distance = 0;
    Disruption::Effect disruptionEffect = Disruption::NormalService;
    QStringList notes;
    std::vector<Stopover> intermediateStops;
    // Negative means not reported and makes co2Emission() estimate; 0 counts as a reported value.
    int co2Emission = -1;
    std::vector<LoadInfo> loadInformation;
    RentalVehicle rentalVehicle;
    Path path;
    Vehicle departureVehicleLayout;
    Platform departurePlatformLayout;
    Vehicle arrivalVehicleLayout;
    Platform arrivalPlatformLayout;
    IndividualTransport individualTransport;
};

// Platforms, distance and co2Emission are written out further down because their accessors do more
// than read and write a field. features has no field of its own and is bound to
// departureVehicleLayout. The class IndividualTransport needs its namespace here, since inside
// JourneySection the bare name is the Mode enumerator.
VELMORA_MAKE_GADGET(JourneySection)
VELMORA_MAKE_PROPERTY(JourneySection, JourneySection::Mode, mode, setMode)
VELMORA_MAKE_PROPERTY(JourneySection, QDateTime, scheduledDepartureTime, setScheduledDepartureTime)
VELMORA_MAKE_PROPERTY(JourneySection, QDateTime, expectedDepartureTime, setExpectedDepartureTime)
VELMORA_MAKE_PROPERTY(JourneySection, QDateTime, scheduledArrivalTime, setScheduledArrivalTime)
VELMORA_MAKE_PROPERTY(JourneySection, QDateTime, expectedArrivalTime, setExpectedArrivalTime)
VELMORA_MAKE_PROPERTY(JourneySection, Location, from, setFrom)
VELMORA_MAKE_PROPERTY(JourneySection, Location, to, setTo)
VELMORA_MAKE_PROPERTY(JourneySection, Route, route, setRoute)
VELMORA_MAKE_PROPERTY(JourneySection, Disruption::Effect, disruptionEffect, setDisruptionEffect)
VELMORA_MAKE_PROPERTY(JourneySection, QStringList, notes, setNotes)
VELMORA_MAKE_PROPERTY(JourneySection, RentalVehicle, rentalVehicle, setRentalVehicle)
VELMORA_MAKE_PROPERTY(JourneySection, Path, path, setPath)
VELMORA_MAKE_PROPERTY(JourneySection, Vehicle, departureVehicleLayout, setDepartureVehicleLayout)
VELMORA_MAKE_PROPERTY(JourneySection, Platform, departurePlatformLayout, setDeparturePlatformLayout)
VELMORA_MAKE_PROPERTY(JourneySection, Vehicle, arrivalVehicleLayout, setArrivalVehicleLayout)
VELMORA_MAKE_PROPERTY(JourneySection, Platform, arrivalPlatformLayout, setArrivalPlatformLayout)
VELMORA_MAKE_PROPERTY(JourneySection, Velmora::IndividualTransport, individualTransport, setIndividualTransport)
VELMORA_MAKE_VARIANT_LIST(JourneySection, Stopover, intermediateStops, IntermediateStops)
VELMORA_MAKE_VARIANT_LIST(JourneySection, LoadInfo, loadInformation, LoadInformation)
VELMORA_MAKE_NESTED_LIST(JourneySection, Feature, features, Features, departureVehicleLayout)
VELMORA_MAKE_NOTES(JourneySection)
} // namespace Velmora

using NumericUtil::clampToInt;

namespace {

// Whole minutes, negative when early. The division truncates towards zero, so 119 seconds late
// gives 1 and 59 seconds early gives 0. A missing expected time also gives 0;
// hasExpectedDepartureTime() and hasExpectedArrivalTime() tell that apart from being on time.
int delayMinutes(const QDateTime &scheduled, const QDateTime &expected)
{
    if (!expected.isValid()) {
        return 0;
    }
    return clampToInt(ValueMergeUtil::secondsTo(scheduled, expected) / 60);
}

// Grams of CO2 per passenger and kilometre by line mode; -1 where there is no estimate.
int co2PerKilometer(Line::Mode mode)
{
    switch (mode) {
    case Line::Air:
        return 285;
    case Line::Boat:
    case Line::Ferry:
        return 245;
    case Line::Bus:
    case Line::BusRapidTransit:
    case Line::Coach:
        return 68;
    case Line::LocalTrain:
    case Line::LongDistanceTrain:
    case Line::Train:
        return 14;
    case Line::Metro:
    case Line::RapidTransit:
    case Line::Tramway:
        return 11;
    case Line::Taxi:
        return 158;
    case Line::Unknown:
    case Line::Funicular:
    case Line::RailShuttle:
    case Line::Shuttle:
    case Line::RideShare:
    case Line::AerialLift:
        break;
    }
    return -1;
}

// +1 for a match, 0 for "close enough", a veto otherwise; one veto outweighs every match.
constexpr int SameScore = 1;
constexpr int NeutralScore = 0;
// isSame() adds at most six scores, so a single veto leaves the sum at -995 or lower.
constexpr int VetoScore = -1000;

// A distance of 59 scores 1, exactly 60 scores 0, and 61 is a veto.
int timeScore(const QDateTime &lhs, const QDateTime &rhs)
{
    const auto distance = ValueMergeUtil::timeDistance(lhs, rhs);
    if (distance < 60) {
        return SameScore;
    }
    return distance == 60 ? NeutralScore : VetoScore;
}

// Locations that Location::isSame() does not match are still neutral when less than 200 metres
// apart.
int locationScore(const Location &lhs, const Location &rhs)
{
    if (Location::isSame(lhs, rhs)) {
        return SameScore;
    }
    return Location::distance(lhs, rhs) < 200.0f ? NeutralScore : VetoScore;
}

// Sharing only the line or only the direction name is neutral, so a direction labelled differently
// on one line does not block a match. With neither in common the whole comparison fails.
int routeScore(const Route &lhs, const Route &rhs)
{
    if (Route::isSame(lhs, rhs)) {
        return SameScore;
    }
    if (Line::isSame(lhs.line(), rhs.line()) || Location::isSameName(lhs.direction(), rhs.direction())) {
        return NeutralScore;
    }
    return VetoScore;
}

} // namespace

bool JourneySection::hasExpectedDepartureTime() const
{
    return d->expectedDepartureTime.isValid();
}

int JourneySection::departureDelay() const
{
    return delayMinutes(d->scheduledDepartureTime, d->expectedDepartureTime);
}

bool JourneySection::hasExpectedArrivalTime() const
{
    return d->expectedArrivalTime.isValid();
}

int JourneySection::arrivalDelay() const
{
    return delayMinutes(d->scheduledArrivalTime, d->expectedArrivalTime);
}

// Uses the scheduled times only, so delays do not change it.
int JourneySection::duration() const
{
    return clampToInt(ValueMergeUtil::secondsTo(d->scheduledDepartureTime, d->scheduledArrivalTime));
}

// Stored distance, path and coordinates may each be missing or too short, so the largest wins: 800
// stored, a path of 950 and 1000 along the stops give 1000. The part from coordinates stays 0
// unless both ends have one. A waiting section gives 0 even if a distance is stored.
int JourneySection::distance() const
{
    if (d->mode == JourneySection::Waiting) {
        return 0;
    }

    int straightLine = 0;
    if (d->from.hasCoordinate() && d->to.hasCoordinate()) {
        // lat and lon hold the last point reached; addLeg adds the leg from there to the next
        // point and then moves them on.
        float lat = d->from.latitude();
        float lon = d->from.longitude();
        const auto addLeg = [&straightLine, &lat, &lon](const Location &next) {
            const float nextLat = next.latitude();
            const float nextLon = next.longitude();
            const float sum = static_cast<float>(straightLine) + Location::distance(lat, lon, nextLat, nextLon);
            // Stops from outside may zigzag round the world often enough to leave the range of int.
            straightLine = clampToInt(static_cast<double>(sum));
            lat = nextLat;
            lon = nextLon;
        };
        for (const auto &stop : d->intermediateStops) {
            const auto stopPoint = stop.stopPoint();
            // A stop without a coordinate is skipped, and the next leg runs straight from the last
            // known point.
            if (stopPoint.hasCoordinate()) {
                addLeg(stopPoint);
            }
        }
        addLeg(d->to);
    }

    return std::max({straightLine, d->path.distance(), d->distance});
}

// Detaches first so that the write stays out of other copies of this section. The value is stored
// as given, but distance() may still return a larger one.
void JourneySection::setDistance(int distance)
{
    d.detach();
    d->distance = distance;
}

QString JourneySection::scheduledDeparturePlatform() const
{
    return d->scheduledDeparturePlatform;
}

// Normalising on the way in lets isSame() compare platform names with a plain ==. Values read from
// JSON pass through here too, as GadgetJson writes through the property setters.
void JourneySection::setScheduledDeparturePlatform(const QString &value)
{
    d.detach();
    d->scheduledDeparturePlatform = PlatformUtil::normalizePlatform(value);
}

QString JourneySection::expectedDeparturePlatform() const
{
    return d->expectedDeparturePlatform;
}

void JourneySection::setExpectedDeparturePlatform(const QString &value)
{
    d.detach();
    d->expectedDeparturePlatform = PlatformUtil::normalizePlatform(value);
}

QString JourneySection::scheduledArrivalPlatform() const
{
    return d->scheduledArrivalPlatform;
}

void JourneySection::setScheduledArrivalPlatform(const QString &value)
{
    d.detach();
    d->scheduledArrivalPlatform = PlatformUtil::normalizePlatform(value);
}

QString JourneySection::expectedArrivalPlatform() const
{
    return d->expectedArrivalPlatform;
}

void JourneySection::setExpectedArrivalPlatform(const QString &value)
{
    d.detach();
    d->expectedArrivalPlatform = PlatformUtil::normalizePlatform(value);
}

bool JourneySection::hasExpectedDeparturePlatform() const
{
    return !d->expectedDeparturePlatform.isEmpty();
}

bool JourneySection::departurePlatformChanged() const
{
    return PlatformUtil::isPlatformChange(d->scheduledDeparturePlatform, d->expectedDeparturePlatform);
}

bool JourneySection::hasExpectedArrivalPlatform() const
{
    return !d->expectedArrivalPlatform.isEmpty();
}

bool JourneySection::arrivalPlatformChanged() const
{
    return PlatformUtil::isPlatformChange(d->scheduledArrivalPlatform, d->expectedArrivalPlatform);
}

// A reported value wins, including 0. Otherwise the estimate is grams per kilometre times
// distance(): a train over 250000 metres gives 14 * 250000 / 1000 = 3500 grams. Multiplying before
// dividing keeps short trips from becoming 0, so 500 metres by tram give 5 grams. The result is -1
// when the line mode has no estimate.
int JourneySection::co2Emission() const
{
    if (d->co2Emission >= 0) {
        return d->co2Emission;
    }
    const auto gramsPerKm = co2PerKilometer(d->route.line().mode());
    if (gramsPerKm < 0) {
        return -1;
    }
    // in 64 bits: long flights overflow an int product
    return clampToInt(static_cast<qint64>(gramsPerKm) * distance() / 1000);
}

// Passing a negative value switches back to the estimate.
void JourneySection::setCo2Emission(int co2Emission)
{
    d.detach();
    d->co2Emission = co2Emission;
}

QString JourneySection::iconName() const
{
    // Invalid gives an empty string, while an integer outside the enum matches no case and gets
    // the fallback name after the switch.
    switch (d->mode) {
    case JourneySection::Invalid:
        return QString();
    case JourneySection::PublicTransport:
        return d->route.line().iconName();
    case JourneySection::Transfer:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/transfer.svg");
    case JourneySection::Walking:
        return Velmora::IndividualTransport::modeIconName(Velmora::IndividualTransport::Walk);
    case JourneySection::Waiting:
        return QStringLiteral("qrc:///org.zanthe.velmora/assets/images/wait.svg");
    case JourneySection::RentedVehicle:
        return d->rentalVehicle.vehicleTypeIconName();
    case JourneySection::IndividualTransport:
        return d->individualTransport.modeIconName();
    }
    return QStringLiteral("question");
}

// Returns a snapshot: changing the Stopover does not touch the section. Only the departure times
// are filled in, the arrival times keep their defaults.
Stopover JourneySection::departure() const
{
    Stopover dep;
    dep.setStopPoint(d->from);
    dep.setRoute(d->route);
    dep.setScheduledDepartureTime(d->scheduledDepartureTime);
    dep.setExpectedDepartureTime(d->expectedDepartureTime);
    dep.setScheduledPlatform(d->scheduledDeparturePlatform);
    dep.setExpectedPlatform(d->expectedDeparturePlatform);
    dep.addNotes(d->notes);
    dep.setDisruptionEffect(d->disruptionEffect);
    dep.setVehicleLayout(d->departureVehicleLayout);
    dep.setPlatformLayout(d->departurePlatformLayout);
    return dep;
}

// Takes over only what belongs to the departure end. Route, notes and disruption effect of the
// Stopover are ignored, although departure() hands them out, so the two are not a full round trip.
// setArrival() likewise leaves the section's route and disruption effect alone.
void JourneySection::setDeparture(const Stopover &departure)
{
    setFrom(departure.stopPoint());
    setScheduledDepartureTime(departure.scheduledDepartureTime());
    setExpectedDepartureTime(departure.expectedDepartureTime());
    setScheduledDeparturePlatform(departure.scheduledPlatform());
    setExpectedDeparturePlatform(departure.expectedPlatform());
    setDeparturePlatformLayout(departure.platformLayout());
    setDepartureVehicleLayout(departure.vehicleLayout());
}

Stopover JourneySection::arrival() const
{
    Stopover arr;
    arr.setStopPoint(d->to);
    arr.setRoute(d->route);
    arr.setScheduledArrivalTime(d->scheduledArrivalTime);
    arr.setExpectedArrivalTime(d->expectedArrivalTime);
    arr.setScheduledPlatform(d->scheduledArrivalPlatform);
    arr.setExpectedPlatform(d->expectedArrivalPlatform);
    arr.setDisruptionEffect(d->disruptionEffect);
    arr.setVehicleLayout(d->arrivalVehicleLayout);
    arr.setPlatformLayout(d->arrivalPlatformLayout);
    return arr;
}

void JourneySection::setArrival(const Stopover &arrival)
{
    setTo(arrival.stopPoint());
    setScheduledArrivalTime(arrival.scheduledArrivalTime());
    setExpectedArrivalTime(arrival.expectedArrivalTime());
    setScheduledArrivalPlatform(arrival.scheduledPlatform());
    setExpectedArrivalPlatform(arrival.expectedPlatform());
    setArrivalPlatformLayout(arrival.platformLayout());
    setArrivalVehicleLayout(arrival.vehicleLayout());
}

// Acts only on a public-transport section whose start has a coordinate, because the line needs
// that location to apply its metadata. All other sections return unchanged, their stops included.
void JourneySection::applyMetaData(bool download)
{
    if (d->mode != JourneySection::PublicTransport || !d->from.hasCoordinate()) {
        return;
    }
    auto line = d->route.line();
    line.applyMetaData(d->from, download);
    d.detach();
    d->route.setLine(line);
    // The stops carry a route too and would otherwise keep the line without metadata, so this has
    // to follow setLine().
    for (auto &stop : d->intermediateStops) {
        stop.setRoute(d->route);
    }
}

// A match needs a total of at least 4. Times, locations and route give up to 5 and equal departure
// platforms a sixth, so one neutral score is tolerated without platforms and two with them. If
// both times are 60 apart, the times score 0, the locations 2 and the route 1: that total of 3 is
// no match, but equal platforms raise it to 4. The relation is not transitive, since small time
// differences can add up over several sections.
bool JourneySection::isSame(const JourneySection &lhs, const JourneySection &rhs)
{
    const auto &l = *lhs.d;
    const auto &r = *rhs.d;
    if (l.mode != r.mode) {
        return false;
    }
    if (l.mode == JourneySection::IndividualTransport && l.individualTransport != r.individualTransport) {
        return false;
    }

    int score = timeScore(l.scheduledDepartureTime, r.scheduledDepartureTime);
    score += timeScore(l.scheduledArrivalTime, r.scheduledArrivalTime);
    if (score < 0) {
        return false; // a veto can't be outweighed, spare the costlier comparisons
    }
    score += locationScore(l.from, r.from);
    score += locationScore(l.to, r.to);
    if (score < 0) {
        return false;
    }
    score += routeScore(l.route, r.route);
    // A platform missing on either side neither helps nor vetoes; two different known ones rule
    // out a match.
    if (!l.scheduledDeparturePlatform.isEmpty() && !r.scheduledDeparturePlatform.isEmpty()) {
        score += l.scheduledDeparturePlatform == r.scheduledDeparturePlatform ? SameScore : VetoScore;
    }
    return score > 3;
}

// Starts from a copy of lhs and overwrites what rhs can add, so mode and individualTransport keep
// the lhs value. It does not check that the two match: Journey::merge() also passes neighbours of
// one non-public-transport mode that isSame() may reject.
JourneySection JourneySection::merge(const JourneySection &lhs, const JourneySection &rhs)
{
    JourneySection res(lhs);
    // Gives res its own data, so l keeps showing the original lhs values while r is being filled.
    res.d.detach();
    auto &r = *res.d;
    const auto &l = *lhs.d;
    const auto &o = *rhs.d;

    r.scheduledDepartureTime = ValueMergeUtil::mergeScheduledTime(l.scheduledDepartureTime, o.scheduledDepartureTime);
    r.expectedDepartureTime = ValueMergeUtil::mergeExpectedTime(l.expectedDepartureTime, o.expectedDepartureTime);
    r.scheduledArrivalTime = ValueMergeUtil::mergeExpectedTime(l.scheduledArrivalTime, o.scheduledArrivalTime);
    r.expectedArrivalTime = ValueMergeUtil::mergeExpectedTime(l.expectedArrivalTime, o.expectedArrivalTime);

    // rhs only fills a gap here; when both have an expected platform, lhs wins.
    if (l.expectedDeparturePlatform.isEmpty()) {
        r.expectedDeparturePlatform = o.expectedDeparturePlatform;
    }
    if (l.expectedArrivalPlatform.isEmpty()) {
        r.expectedArrivalPlatform = o.expectedArrivalPlatform;
    }

    r.from = Location::merge(l.from, o.from);
    r.to = Location::merge(l.to, o.to);
    // Has to be merged before the stops, which are given this combined route below.
    r.route = Route::merge(l.route, o.route);

    r.scheduledDeparturePlatform =
        ValueMergeUtil::mergeString(l.scheduledDeparturePlatform, o.scheduledDeparturePlatform);
    r.scheduledArrivalPlatform = ValueMergeUtil::mergeString(l.scheduledArrivalPlatform, o.scheduledArrivalPlatform);

    r.disruptionEffect = std::max(l.disruptionEffect, o.disruptionEffect);
    r.notes = NoteListUtil::mergeNotes(l.notes, o.notes);
    // Uses the getters, so the longer distance of either side survives even where its path or
    // stops are not taken over.
    r.distance = std::max(lhs.distance(), rhs.distance());

    // Stops are paired by index, so the counts must agree; otherwise the stops of lhs remain. r
    // was copied from lhs, so the index is valid in all three lists.
    if (l.intermediateStops.size() == o.intermediateStops.size()) {
        for (std::size_t i = 0; i < r.intermediateStops.size(); ++i) {
            r.intermediateStops[i] = mergeStopoverOnRoute(l.intermediateStops[i], o.intermediateStops[i], r.route);
        }
    }

    // Takes the fields, not the getters, or an estimate would be stored as if it had been
    // reported. -1 and 3500 give 3500; with -1 on both sides the result goes on estimating from
    // the merged route.
    r.co2Emission = std::max(l.co2Emission, o.co2Emission);
    r.loadInformation = LoadListUtil::merge(l.loadInformation, o.loadInformation);
    r.rentalVehicle = RentalVehicle::merge(l.rentalVehicle, o.rentalVehicle);
    // The path with more sections is kept; on a tie that is the one of lhs.
    if (o.path.sectionCount() > l.path.sectionCount()) {
        r.path = o.path;
    }

    r.departureVehicleLayout = Vehicle::merge(l.departureVehicleLayout, o.departureVehicleLayout);
    r.departurePlatformLayout = Platform::merge(l.departurePlatformLayout, o.departurePlatformLayout);
    r.arrivalVehicleLayout = Vehicle::merge(l.arrivalVehicleLayout, o.arrivalVehicleLayout);
    r.arrivalPlatformLayout = Platform::merge(l.arrivalPlatformLayout, o.arrivalPlatformLayout);
    return res;
}

// Starts from the generic properties, removes those that carry no information, then adds the
// nested types under their own keys. Both functions spell these keys out, so a key changed here
// must change in fromJson() too, and data already stored would no longer be read.
QJsonObject JourneySection::toJson(const JourneySection &section)
{
    const auto &s = *section.d;
    auto obj = GadgetJson::toJson(section);

    // an empty platform name carries nothing, unlike other empty strings
    const auto removeIfEmpty = [&obj](const QString &value, QLatin1String key) {
        if (value.isEmpty()) {
            obj.remove(key);
        }
    };
    removeIfEmpty(s.scheduledDeparturePlatform, QLatin1String("scheduledDeparturePlatform"));
    removeIfEmpty(s.expectedDeparturePlatform, QLatin1String("expectedDeparturePlatform"));
    removeIfEmpty(s.scheduledArrivalPlatform, QLatin1String("scheduledArrivalPlatform"));
    removeIfEmpty(s.expectedArrivalPlatform, QLatin1String("expectedArrivalPlatform"));

    // an estimate is recomputed on reading, only a value from the data source is kept
    if (s.co2Emission < 0) {
        // The generic step called the getter, which may have put an estimate here.
        obj.remove(QLatin1String("co2Emission"));
    }

    const auto insertIfNotEmpty = [&obj](QLatin1String key, const auto &value) {
        if (!value.isEmpty()) {
            obj.insert(key, value);
        }
    };
    if (s.mode != JourneySection::Waiting) {
        insertIfNotEmpty(QLatin1String("from"), Location::toJson(s.from));
        insertIfNotEmpty(QLatin1String("to"), Location::toJson(s.to));
    }
    // Route, stops and load are written for this mode only; a section of another mode does not get
    // them back on reading.
    if (s.mode == JourneySection::PublicTransport) {
        insertIfNotEmpty(QLatin1String("route"), Route::toJson(s.route));
        if (!s.intermediateStops.empty()) {
            obj.insert(QLatin1String("intermediateStops"), Stopover::toJson(s.intermediateStops));
        }
        if (!s.loadInformation.empty()) {
            // The key is the short form and not the property name loadInformation; fromJson()
            // looks for the same one.
            obj.insert(QLatin1String("load"), LoadInfo::toJson(s.loadInformation));
        }
    }
    if (s.rentalVehicle.type() != RentalVehicle::Unknown) {
        obj.insert(QLatin1String("rentalVehicle"), RentalVehicle::toJson(s.rentalVehicle));
    }
    if (!s.path.isEmpty()) {
        obj.insert(QLatin1String("path"), Path::toJson(s.path));
    }
    if (!s.departureVehicleLayout.isEmpty()) {
        obj.insert(QLatin1String("departureVehicleLayout"), Vehicle::toJson(s.departureVehicleLayout));
    }
    if (!s.departurePlatformLayout.isEmpty()) {
        obj.insert(QLatin1String("departurePlatformLayout"), Platform::toJson(s.departurePlatformLayout));
    }
    if (!s.arrivalVehicleLayout.isEmpty()) {
        obj.insert(QLatin1String("arrivalVehicleLayout"), Vehicle::toJson(s.arrivalVehicleLayout));
    }
    if (!s.arrivalPlatformLayout.isEmpty()) {
        obj.insert(QLatin1String("arrivalPlatformLayout"), Platform::toJson(s.arrivalPlatformLayout));
    }
    if (s.mode == JourneySection::IndividualTransport) {
        // This adds a fourth key in every case, so the size check below never discards such a
        // section.
        obj.insert(QLatin1String("individualTransport"), Velmora::IndividualTransport::toJson(s.individualTransport));
    }

    // mode, distance and disruption effect are always written; on their own they are not worth storing
    if (obj.size() <= 3) {
        // A waiting section without times or other details ends here, while a departure time alone
        // would make four keys and keep it. In the array form an empty object still takes its
        // place, so the number and order of sections are kept.
        return {};
    }
    return obj;
}

QJsonArray JourneySection::toJson(const std::vector<JourneySection> &sections)
{
    return GadgetJson::toJsonArray(sections);
}

// The generic step fills the plain properties through their setters, then the nested values are
// read by hand. A missing key yields an empty object or array, which is passed to the type's own
// fromJson() like any other.
JourneySection JourneySection::fromJson(const QJsonObject &obj)
{
    auto section = GadgetJson::fromJson<JourneySection>(obj);
    auto &s = *section.d; // freshly created, not shared
    s.from = Location::fromJson(obj.value(QLatin1String("from")).toObject());
    s.to = Location::fromJson(obj.value(QLatin1String("to")).toObject());
    s.route = Route::fromJson(obj.value(QLatin1String("route")).toObject());
    s.intermediateStops = Stopover::fromJson(obj.value(QLatin1String("intermediateStops")).toArray());
    s.loadInformation = LoadInfo::fromJson(obj.value(QLatin1String("load")).toArray());
    s.rentalVehicle = RentalVehicle::fromJson(obj.value(QLatin1String("rentalVehicle")).toObject());
    s.path = Path::fromJson(obj.value(QLatin1String("path")).toObject());
    s.departureVehicleLayout = Vehicle::fromJson(obj.value(QLatin1String("departureVehicleLayout")).toObject());
    s.departurePlatformLayout = Platform::fromJson(obj.value(QLatin1String("departurePlatformLayout")).toObject());
    s.arrivalVehicleLayout = Vehicle::fromJson(obj.value(QLatin1String("arrivalVehicleLayout")).toObject());
    s.arrivalPlatformLayout = Platform::fromJson(obj.value(QLatin1String("arrivalPlatformLayout")).toObject());
    s.individualTransport =
        Velmora::IndividualTransport::fromJson(obj.value(QLatin1String("individualTransport")).toObject());
    // Has to come last: it needs mode, start and route in place, and copies the finished route
    // into the stops read above. Passing false asks for no download while reading.
    section.applyMetaData(false);
    return section;
}

std::vector<JourneySection> JourneySection::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<JourneySection>(array);
}
