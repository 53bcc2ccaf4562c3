/*
 * Turns two kinds of transport description, numeric GTFS route types and textual mode names, into
 * Line::Mode values. Numbers go through a switch for the small basic codes and then through range
 * checks for the extended ones. Names are compared as a whole against two tables first, and only
 * then searched for known words, so an exact entry overrides what a contained word would give. The
 * tables are constant and the functions keep no state between calls. Input that matches nothing
 * ends in a debug message and Line::Unknown.
 */
#include "modemapping.h"

#include <QDebug>
#include <QLatin1String>

using namespace Velmora;

namespace {

// One table row, shared by the whole-name tables and the word list. The names are plain views of
// string literals, so the tables need no allocation.
struct ModeName
{
    QLatin1String name;
    Line::Mode mode;
};

// Whole names that would otherwise be caught by a shorter whole name or by the word search below
// (for example "regionalrail" would become Train through "rail").
constexpr ModeName specificNames[] = {
    {QLatin1String("airportlinkrail"), Line::RapidTransit},
    {QLatin1String("airshipservice"), Line::Air},
    {QLatin1String("blackcab"), Line::Taxi},
    {QLatin1String("canalbarge"), Line::Boat},
    {QLatin1String("cablecar"), Line::AerialLift},
    {QLatin1String("helicopterservice"), Line::Air},
    {QLatin1String("international"), Line::LongDistanceTrain},
    {QLatin1String("interregionalrail"), Line::Train},
    {QLatin1String("local"), Line::LocalTrain},
    {QLatin1String("longdistance"), Line::LongDistanceTrain},
    {QLatin1String("minicab"), Line::Taxi},
    {QLatin1String("regionalrail"), Line::LocalTrain},
    {QLatin1String("riverbus"), Line::Boat},
    {QLatin1String("streetcablecar"), Line::Tramway},
    {QLatin1String("suburbanrailway"), Line::RapidTransit},
    {QLatin1String("trainFerry"), Line::Ferry},
    {QLatin1String("tube"), Line::Metro},
    {QLatin1String("urbanrailway"), Line::RapidTransit},
    {QLatin1String("watertaxi"), Line::Boat},
};

// Words such as "air" and "water" stand only here and not in the word list, so they match as
// complete names: "air" gives Air, while "airport" matches nothing. The "unknown" row makes that
// name a regular match, which keeps it from reaching the debug message.
constexpr ModeName genericNames[] = {
    {QLatin1String("air"), Line::Air},
    {QLatin1String("bus"), Line::Bus},
    {QLatin1String("cableway"), Line::AerialLift},
    {QLatin1String("coach"), Line::Coach},
    {QLatin1String("funicular"), Line::Funicular},
    {QLatin1String("lift"), Line::AerialLift},
    {QLatin1String("metro"), Line::Metro},
    {QLatin1String("rail"), Line::Train},
    {QLatin1String("subway"), Line::Metro},
    {QLatin1String("tram"), Line::Tramway},
    {QLatin1String("unknown"), Line::Unknown},
    {QLatin1String("water"), Line::Boat},
};

// Tried in this order; the first word found anywhere in the name wins.
constexpr ModeName nameParts[] = {
    {QLatin1String("boat"), Line::Boat},
    {QLatin1String("bus"), Line::Bus},
    {QLatin1String("coach"), Line::Coach},
    {QLatin1String("ferry"), Line::Ferry},
    {QLatin1String("flight"), Line::Air},
    {QLatin1String("funicular"), Line::Funicular},
    {QLatin1String("highspeed"), Line::LongDistanceTrain},
    {QLatin1String("lift"), Line::AerialLift},
    {QLatin1String("rail"), Line::Train},
    {QLatin1String("taxi"), Line::Taxi},
    {QLatin1String("telecabin"), Line::AerialLift},
    {QLatin1String("train"), Line::Train},
    {QLatin1String("tram"), Line::Tramway},
};

// Writes the output only on a match, so a failed search leaves the caller's value as it was and
// the next table can be tried with the same variable. The array reference lets tables of different
// lengths share this code.
template<std::size_t N>
bool findWholeName(QStringView name, const ModeName (&table)[N], Line::Mode &mode)
{
    for (const auto &entry : table) {
        // Case folding keeps the length, so unequal lengths can never match.
        if (entry.name.size() == name.size() && name.compare(entry.name, Qt::CaseInsensitive) == 0) {
            mode = entry.mode;
            return true;
        }
    }
    return false;
}

} // namespace

Line::Mode ModeMapping::fromGtfsRouteType(int t)
{
    // Returning here keeps negative values away from the debug message at the end.
    if (t < 0) {
        return Line::Unknown;
    }

    // Basic route types.
    switch (t) {
    case 0:
    case 5:
    case 12:
        return Line::Tramway;
    case 1:
        return Line::Metro;
    case 2:
        return Line::Train;
    case 3:
    case 11:
        return Line::Bus;
    case 4:
        return Line::Ferry;
    case 6:
        return Line::AerialLift;
    case 7:
        return Line::Funicular;
    default:
        break;
    }

    // Extended route types: blocks of a hundred, each ending at its 98.
    if (t >= 100 && t <= 198) {
        // Singles out the exceptions; the rest of the block shares one mode, so 101 gives
        // LongDistanceTrain and 103 gives Train.
        switch (t) {
        case 101:
        case 102:
            return Line::LongDistanceTrain;
        case 106:
            return Line::LocalTrain;
        case 109:
            return Line::RapidTransit;
        default:
            return Line::Train;
        }
    }
    if (t >= 200 && t <= 298) {
        return Line::Coach;
    }
    if (t >= 400 && t <= 498) {
        switch (t) {
        case 401:
        case 402:
            return Line::Metro;
        case 405:
            return Line::Tramway;
        default:
            return Line::RapidTransit;
        }
    }
    if (t >= 700 && t <= 898) {
        // One range covers two hundreds here: 700 and 800 both give Bus, and only 717 differs.
        return t == 717 ? Line::Taxi : Line::Bus;
    }
    if (t >= 900 && t <= 998) {
        return Line::Tramway;
    }
    if (t >= 1000 && t <= 1098) {
        return Line::Boat;
    }
    if (t >= 1100 && t <= 1198) {
        return Line::Air;
    }
    if (t >= 1200 && t <= 1298) {
        return Line::Ferry;
    }
    if (t >= 1300 && t <= 1398) {
        return Line::AerialLift;
    }
    if (t >= 1400 && t <= 1498) {
        return Line::Funicular;
    }
    if (t >= 1500 && t <= 1598) {
        // 1502 is the water taxi.
        return t == 1502 ? Line::Boat : Line::Taxi;
    }
    if (t == 1700) {
        return Line::RideShare;
    }

    // Reached by values between the blocks too, for example 8, 199 or 300.
    qDebug() << "encountered unknown GTFS (extended) route type:" << t;
    return Line::Unknown;
}

Line::Mode ModeMapping::fromModeName(QStringView s)
{
    if (s.isEmpty()) {
        return Line::Unknown;
    }

    Line::Mode mode = Line::Unknown;
    if (findWholeName(s, specificNames, mode) || findWholeName(s, genericNames, mode)) {
        return mode;
    }
    // Table order decides, not the position in the name: "railReplacementBus" gives Bus, because
    // "bus" is tried before "rail". A new word must therefore be placed with regard to the words
    // it can occur together with.
    for (const auto &entry : nameParts) {
        if (s.contains(entry.name, Qt::CaseInsensitive)) {
            return entry.mode;
        }
    }

    qDebug() << "encountered unknown GTFS (extended) route type:" << s;
    return Line::Unknown;
}
