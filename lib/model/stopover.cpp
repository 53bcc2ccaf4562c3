/*
 * Implements the stop event record as a value type over shared data, with its comparison, merging
 * and JSON conversion. Setters detach before they write, so other copies keep their values.
 * isSame() narrows a pair down by time, route, platform and direction, and both public merge
 * functions end in StopoverPrivate::merge(), which differs only in where the route comes from. The
 * JSON functions leave the plain properties to GadgetJson and handle the nested objects
 * themselves; reading ends with a metadata lookup that needs the route and the stop point in
 * place.
 */
#include "stopover.h"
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
class StopoverPrivate : public QSharedData
{
public:
    Disruption::Effect disruptionEffect = Disruption::NormalService;
    QDateTime scheduledArrivalTime;
    QDateTime expectedArrivalTime;
    QDateTime scheduledDepartureTime;
    QDateTime expectedDepartureTime;
    // Both platform names are written through their setters, also when merging, so that they stay
    // normalised and can be compared as plain strings.
    QString scheduledPlatform;
    QString expectedPlatform;
    Route route;
    Location stopPoint;
    QStringList notes;
    std::vector<LoadInfo> loadInformation;
    Vehicle vehicleLayout;
    Platform platformLayout;

    /** Stopover::merge; with @p route, the result has that route rather than the merge of both. */
    static Stopover merge(const Stopover &lhs, const Stopover &rhs, const Route *route);
};

VELMORA_MAKE_GADGET(Stopover)
VELMORA_MAKE_PROPERTY(Stopover, QDateTime, scheduledArrivalTime, setScheduledArrivalTime)
VELMORA_MAKE_PROPERTY(Stopover, QDateTime, expectedArrivalTime, setExpectedArrivalTime)
VELMORA_MAKE_PROPERTY(Stopover, QDateTime, scheduledDepartureTime, setScheduledDepartureTime)
VELMORA_MAKE_PROPERTY(Stopover, QDateTime, expectedDepartureTime, setExpectedDepartureTime)
VELMORA_MAKE_PROPERTY(Stopover, Route, route, setRoute)
VELMORA_MAKE_PROPERTY(Stopover, Location, stopPoint, setStopPoint)
VELMORA_MAKE_PROPERTY(Stopover, Disruption::Effect, disruptionEffect, setDisruptionEffect)
VELMORA_MAKE_PROPERTY(Stopover, QStringList, notes, setNotes)
VELMORA_MAKE_PROPERTY(Stopover, Vehicle, vehicleLayout, setVehicleLayout)
VELMORA_MAKE_PROPERTY(Stopover, Platform, platformLayout, setPlatformLayout)
VELMORA_MAKE_VARIANT_LIST(Stopover, LoadInfo, loadInformation, LoadInformation)
VELMORA_MAKE_NESTED_LIST(Stopover, Feature, features, Features, vehicleLayout)
VELMORA_MAKE_NOTES(Stopover)
} // namespace Velmora

namespace {

// Whole minutes from scheduled to expected, truncated toward zero. A local time is read in the zone
// of the other time, as everywhere else times are compared, so the result does not depend on the
// zone of the device.
int delayMinutes(const QDateTime &scheduled, const QDateTime &expected)
{
    if (!expected.isValid() || !scheduled.isValid()) {
        return 0;
    }
    // Integer division drops the remainder on both sides of zero: 119 seconds late gives 1, 90
    // seconds early gives -1 and 59 seconds early gives 0. The result stays 64 bits wide until it
    // has been clamped.
    const qint64 minutes = ValueMergeUtil::secondsTo(scheduled, expected) / 60;
    return NumericUtil::clampToInt(minutes);
}

bool isScheduledMatch(const QDateTime &lhs, const QDateTime &rhs)
{
    // Two missing times are no match, otherwise records without any times would all look alike.
    // 10:00:00 and 10:00:59 match, 10:00:00 and 10:01:00 do not.
    return lhs.isValid() && rhs.isValid() && ValueMergeUtil::timeDistance(lhs, rhs) < 60;
}

} // namespace

QString Stopover::scheduledPlatform() const
{
    return d->scheduledPlatform;
}

void Stopover::setScheduledPlatform(const QString &value)
{
    d.detach();
    d->scheduledPlatform = PlatformUtil::normalizePlatform(value);
}

QString Stopover::expectedPlatform() const
{
    return d->expectedPlatform;
}

void Stopover::setExpectedPlatform(const QString &value)
{
    d.detach();
    d->expectedPlatform = PlatformUtil::normalizePlatform(value);
}

bool Stopover::hasExpectedArrivalTime() const
{
    return d->expectedArrivalTime.isValid();
}

int Stopover::arrivalDelay() const
{
    return delayMinutes(d->scheduledArrivalTime, d->expectedArrivalTime);
}

bool Stopover::hasExpectedDepartureTime() const
{
    return d->expectedDepartureTime.isValid();
}

int Stopover::departureDelay() const
{
    return delayMinutes(d->scheduledDepartureTime, d->expectedDepartureTime);
}

bool Stopover::hasExpectedPlatform() const
{
    return !d->expectedPlatform.isEmpty();
}

bool Stopover::platformChanged() const
{
    return PlatformUtil::isPlatformChange(d->scheduledPlatform, d->expectedPlatform);
}

void Stopover::applyMetaData(bool download)
{
    // This is a copy of the line, so the looked-up data reaches the stopover only through
    // setLine() below. The detach in between keeps that write away from other copies of this
    // stopover.
    auto line = d->route.line();
    line.applyMetaData(d->stopPoint, download);
    d.detach();
    d->route.setLine(line);
}

bool Stopover::isSame(const Stopover &lhs, const Stopover &rhs)
{
    const bool departureMatch = isScheduledMatch(lhs.d->scheduledDepartureTime, rhs.d->scheduledDepartureTime);
    const bool arrivalMatch = isScheduledMatch(lhs.d->scheduledArrivalTime, rhs.d->scheduledArrivalTime);
    // One matching pair is enough, so a record with only a departure can match one that has both
    // times, even if their arrivals disagree.
    if (!departureMatch && !arrivalMatch) {
        return false;
    }

    // Decided before the platforms are looked at: on the same route, different scheduled platforms
    // do not separate two records.
    if (Route::isSame(lhs.d->route, rhs.d->route)) {
        return true;
    }

    // From here on line or route name may disagree, so weaker evidence has to do. Two known,
    // different platforms speak against a match; an unknown one says nothing.
    if (!lhs.d->scheduledPlatform.isEmpty() && !rhs.d->scheduledPlatform.isEmpty() &&
        lhs.d->scheduledPlatform != rhs.d->scheduledPlatform) {
        return false;
    }

    const auto lhsDestination = lhs.d->route.destination();
    const auto rhsDestination = rhs.d->route.destination();
    if (!lhsDestination.isEmpty() && !rhsDestination.isEmpty() && Location::isSame(lhsDestination, rhsDestination)) {
        return true;
    }

    // direction() falls back to the destination's name, so a record with only a destination can
    // still match one with only a direction text.
    return Location::isSameName(lhs.d->route.direction(), rhs.d->route.direction());
}

Stopover Stopover::merge(const Stopover &lhs, const Stopover &rhs)
{
    return StopoverPrivate::merge(lhs, rhs, nullptr);
}

Stopover Velmora::mergeStopoverOnRoute(const Stopover &lhs, const Stopover &rhs, const Route &route)
{
    // The pointer is used only during the call and the route is copied into the result, so the
    // argument need not outlive it.
    return StopoverPrivate::merge(lhs, rhs, &route);
}

Stopover StopoverPrivate::merge(const Stopover &lhs, const Stopover &rhs, const Route *route)
{
    Stopover res(lhs);
    // Until this detach the result shares its data with lhs, and writing through r would change l
    // as well. Afterwards res is the sole owner, so the detach inside the platform setters makes
    // no new copy and r stays valid.
    res.d.detach();
    auto &r = *res.d;
    const auto &l = *lhs.d;
    const auto &o = *rhs.d;

    r.scheduledDepartureTime = ValueMergeUtil::mergeScheduledTime(l.scheduledDepartureTime, o.scheduledDepartureTime);
    r.expectedDepartureTime = ValueMergeUtil::mergeExpectedTime(l.expectedDepartureTime, o.expectedDepartureTime);
    r.scheduledArrivalTime = ValueMergeUtil::mergeScheduledTime(l.scheduledArrivalTime, o.scheduledArrivalTime);
    r.expectedArrivalTime = ValueMergeUtil::mergeExpectedTime(l.expectedArrivalTime, o.expectedArrivalTime);

    // The left platform wins whenever it is set: "5" and "7" give "5", while an empty one and "7"
    // give "7".
    res.setScheduledPlatform(l.scheduledPlatform.isEmpty() ? o.scheduledPlatform : l.scheduledPlatform);
    res.setExpectedPlatform(l.expectedPlatform.isEmpty() ? o.expectedPlatform : l.expectedPlatform);

    r.route = route ? *route : Route::merge(l.route, o.route);
    r.stopPoint = Location::merge(l.stopPoint, o.stopPoint);

    // The larger enumerator wins regardless of the side it comes from, so the order of the Effect
    // values matters here.
    r.disruptionEffect = std::max(l.disruptionEffect, o.disruptionEffect);
    r.notes = NoteListUtil::mergeNotes(l.notes, o.notes);
    r.loadInformation = LoadListUtil::merge(l.loadInformation, o.loadInformation);

    // The features are kept inside the vehicle layout, so this call covers them too and they have
    // no step of their own.
    r.vehicleLayout = Vehicle::merge(l.vehicleLayout, o.vehicleLayout);
    r.platformLayout = Platform::merge(l.platformLayout, o.platformLayout);
    return res;
}

QJsonObject Stopover::toJson(const Stopover &stopover)
{
    auto obj = GadgetJson::toJson(stopover);
    // an empty platform name carries nothing, unlike other empty strings
    if (stopover.d->scheduledPlatform.isEmpty()) {
        obj.remove(QLatin1String("scheduledPlatform"));
    }
    if (stopover.d->expectedPlatform.isEmpty()) {
        obj.remove(QLatin1String("expectedPlatform"));
    }

    // Nested objects are added only when they hold something, which keeps the size check at the
    // end meaningful.
    const auto route = Route::toJson(stopover.d->route);
    if (!route.isEmpty()) {
        obj.insert(QLatin1String("route"), route);
    }
    const auto stopPoint = Location::toJson(stopover.d->stopPoint);
    if (!stopPoint.isEmpty()) {
        obj.insert(QLatin1String("stopPoint"), stopPoint);
    }
    if (!stopover.d->loadInformation.empty()) {
        obj.insert(QLatin1String("load"), LoadInfo::toJson(stopover.d->loadInformation));
    }
    if (!stopover.d->vehicleLayout.isEmpty()) {
        obj.insert(QLatin1String("vehicleLayout"), Vehicle::toJson(stopover.d->vehicleLayout));
    }
    if (!stopover.d->platformLayout.isEmpty()) {
        obj.insert(QLatin1String("platformLayout"), Platform::toJson(stopover.d->platformLayout));
    }

    // the disruption effect is always written; on its own it does not make a stopover worth storing
    if (obj.size() == 1) {
        // This has to come after all removals and insertions, since the single remaining key is
        // taken to be the disruption effect.
        return {};
    }
    return obj;
}

QJsonArray Stopover::toJson(const std::vector<Stopover> &stopovers)
{
    return GadgetJson::toJsonArray(stopovers);
}

Stopover Stopover::fromJson(const QJsonObject &obj)
{
    auto stopover = GadgetJson::fromJson<Stopover>(obj);
    auto &s = *stopover.d; // freshly created, not shared
    // A missing key reads as an empty object or array, so records written without the optional
    // parts take the same path.
    s.route = Route::fromJson(obj.value(QLatin1String("route")).toObject());
    s.stopPoint = Location::fromJson(obj.value(QLatin1String("stopPoint")).toObject());
    s.loadInformation = LoadInfo::fromJson(obj.value(QLatin1String("load")).toArray());
    s.vehicleLayout = Vehicle::fromJson(obj.value(QLatin1String("vehicleLayout")).toObject());
    s.platformLayout = Platform::fromJson(obj.value(QLatin1String("platformLayout")).toObject());
    // Runs last because the lookup uses both the route's line and the stop point set above.
    // Passing false means that loading stored data queues no logo downloads.
    stopover.applyMetaData(false);
    return stopover;
}

std::vector<Stopover> Stopover::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<Stopover>(array);
}
