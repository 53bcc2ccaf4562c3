#include "platformlayout.h"

#include "platform.h"
#include "platformsection.h"
#include "stopover.h"
#include "vehicle.h"

#include <QVarLengthArray>

#include <algorithm>

using namespace Velmora;

namespace {

// Enough for the sections of any real platform without touching the heap.
using NameList = QVarLengthArray<QString, 16>;

// "A", "B", "C", "E" becomes "A-C,E"; names longer than one character are never joined into runs.
QString formatSections(NameList &names)
{
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    QString result;
    const qsizetype count = names.size();
    for (qsizetype i = 0; i < count;) {
        qsizetype last = i;
        if (names[i].size() == 1) {
            // The full code unit, so that e.g. 'A' (0x41) and U+0142 are not taken for neighbours.
            while (last + 1 < count && names[last + 1].size() == 1 &&
                   names[last + 1].at(0).unicode() == names[last].at(0).unicode() + 1) {
                ++last;
            }
        }
        if (i > 0) {
            result += QLatin1Char(',');
        }
        if (last > i) {
            result += names[i] + QLatin1Char('-') + names[last];
        } else {
            result += names[i];
        }
        i = last + 1;
    }
    return result;
}

template<typename Selector>
QString sectionsFor(const Stopover &stopover, Selector &&isSelected)
{
    const auto vehicle = stopover.vehicleLayout();
    const auto platform = stopover.platformLayout();

    NameList names;
    for (const auto &coach : vehicle.sections()) {
        if (!isSelected(coach)) {
            continue;
        }
        if (coach.hasPlatformPosition()) {
            const float coachBegin = coach.platformPositionBegin();
            const float coachEnd = coach.platformPositionEnd();
            for (const auto &section : platform.sections()) {
                // Touching ends count: a coach reaching exactly to a section boundary is at both.
                if (section.begin() <= coachEnd && section.end() >= coachBegin) {
                    auto name = section.name();
                    if (!name.isEmpty()) {
                        names.push_back(std::move(name));
                    }
                }
            }
        } else {
            auto name = coach.platformSectionName();
            if (!name.isEmpty()) {
                names.push_back(std::move(name));
            }
        }
    }

    if (names.isEmpty()) {
        return {};
    }
    return formatSections(names);
}

} // namespace

QString PlatformLayout::sectionsForVehicle(const Stopover &stopover)
{
    return sectionsFor(stopover, [](const VehicleSection &coach) {
        return coach.type() != VehicleSection::Engine && coach.type() != VehicleSection::PowerCar;
    });
}

QString PlatformLayout::sectionsForClass(const Stopover &stopover, VehicleSection::Class coachClass)
{
    return sectionsFor(
        stopover, [coachClass](const VehicleSection &coach) { return (coach.classes() & coachClass).toInt() != 0; });
}

QString PlatformLayout::sectionsForVehicleSection(const Stopover &stopover, const QString &coachName)
{
    return sectionsFor(stopover, [&coachName](const VehicleSection &coach) { return coach.name() == coachName; });
}
