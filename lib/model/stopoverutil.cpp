#include "stopoverutil.h"
#include "stopoverrequest.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <iterator>

using namespace Velmora;

namespace {

// Zones that are UTC under another name; a time given in one of them is an instant, not a wall-clock time.
bool isUtcZone(const QTimeZone &zone)
{
    static constexpr QByteArrayView utcIds[] = {"UTC",       "Etc/UTC", "Etc/UCT", "Etc/Universal", "Etc/Zulu", "UCT",
                                                "Universal", "Zulu",    "Etc/GMT", "GMT",           "Etc/GMT0", "GMT0"};
    const auto id = zone.id();
    // Called for every time of every result: most zones are told apart by their first letter.
    if (id.isEmpty()) {
        return false;
    }
    switch (id.front()) {
    case 'E':
    case 'G':
    case 'U':
    case 'Z':
        break;
    default:
        return false;
    }
    return std::any_of(std::begin(utcIds), std::end(utcIds), [&id](QByteArrayView utcId) { return id == utcId; });
}

/** The time a board is ordered by, cut to the minute; date, zone and time spec stay. */
QDateTime boardMinute(const StopoverRequest &request, const Stopover &stopover)
{
    QDateTime key = request.mode() == StopoverRequest::QueryArrival ? stopover.scheduledArrivalTime()
                                                                    : stopover.scheduledDepartureTime();
    if (key.isValid()) {
        const QTime time = key.time();
        key.setTime(QTime(time.hour(), time.minute()));
    }
    return key;
}

} // namespace

QDateTime StopoverUtil::applyTimeZoneToTime(const QDateTime &time, const QTimeZone &zone)
{
    // relabelling in an invalid zone would make the time invalid
    if (!time.isValid() || !zone.isValid()) {
        return time;
    }

    switch (time.timeSpec()) {
    case Qt::LocalTime: {
        QDateTime res(time);
        res.setTimeZone(zone);
        return res;
    }
    case Qt::OffsetFromUTC:
        if (zone.offsetFromUtc(time) == time.offsetFromUtc()) {
            QDateTime res(time);
            res.setTimeZone(zone);
            return res;
        }
        return time;
    case Qt::UTC:
        return time.toTimeZone(zone);
    case Qt::TimeZone: {
        const auto timeZone = time.timeZone();
        // Already in that zone (the usual case): whichever zone it is, nothing changes.
        if (timeZone == zone) {
            return time;
        }
        if (isUtcZone(timeZone) && !isUtcZone(zone)) {
            return time.toTimeZone(zone);
        }
        return time;
    }
    }
    return time;
}

void StopoverUtil::applyTimeZone(Stopover &stopover, const QTimeZone &zone)
{
    stopover.setScheduledDepartureTime(applyTimeZoneToTime(stopover.scheduledDepartureTime(), zone));
    stopover.setExpectedDepartureTime(applyTimeZoneToTime(stopover.expectedDepartureTime(), zone));
    stopover.setScheduledArrivalTime(applyTimeZoneToTime(stopover.scheduledArrivalTime(), zone));
    stopover.setExpectedArrivalTime(applyTimeZoneToTime(stopover.expectedArrivalTime(), zone));
}

void StopoverUtil::propagateTimeZones(Stopover &stopover)
{
    const auto zone = stopover.stopPoint().timeZone();
    if (zone.isValid()) {
        applyTimeZone(stopover, zone);
    }
}

bool StopoverUtil::timeLessThan(const StopoverRequest &request, const Stopover &lhs, const Stopover &rhs)
{
    return boardMinute(request, lhs) < boardMinute(request, rhs);
}

bool StopoverUtil::timeEqual(const StopoverRequest &request, const Stopover &lhs, const Stopover &rhs)
{
    return boardMinute(request, lhs) == boardMinute(request, rhs);
}
