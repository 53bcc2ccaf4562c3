/*
 * Maps EFA means-of-transport numbers to line modes through a table lookup that also accepts
 * numbers outside the table.
 */
#include "efamodes.h"
#include "logging.h"

#include <QDebug>

#include <array>

using namespace Velmora;

namespace {

// The position in the array is the motType, so entries cannot be reordered or dropped without
// shifting the modes of those after them; motType 4 gives Tramway.
constexpr std::array<Line::Mode, 20> motTypeModes = {
    Line::Train, // 0
    Line::RapidTransit, // 1
    Line::Metro, // 2
    Line::RapidTransit, // 3
    Line::Tramway, // 4
    Line::Bus, // 5
    Line::Bus, // 6
    Line::BusRapidTransit, // 7
    Line::Funicular, // 8
    Line::Ferry, // 9
    Line::Taxi, // 10
    Line::Unknown, // 11
    Line::Air, // 12
    Line::LocalTrain, // 13
    Line::LongDistanceTrain, // 14
    Line::LongDistanceTrain, // 15
    Line::LongDistanceTrain, // 16
    Line::Bus, // 17
    Line::Train, // 18
    Line::Bus, // 19
};

} // namespace

Line::Mode EfaModes::motTypeToLineMode(int motType)
{
    if (motType >= 0 && motType < int(motTypeModes.size())) {
        return motTypeModes[motType];
    }
    qCDebug(libraryLogCategory).nospace() << "Unknown means of transport: " << motType;
    return Line::Unknown;
}
