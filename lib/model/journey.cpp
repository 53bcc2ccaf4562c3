#include "journey.h"
#include "gadgetjson.h"
#include "journeyutil.h"
#include "numericutil_p.h"
#include "valuemergeutil.h"

#include <algorithm>
#include <cstddef>

using namespace Velmora;

namespace Velmora {
class JourneyPrivate : public QSharedData
{
public:
    std::vector<JourneySection> sections;
};

VELMORA_MAKE_GADGET(Journey)
VELMORA_MAKE_VARIANT_LIST(Journey, JourneySection, sections, Sections)
} // namespace Velmora

namespace {

// Only these sections describe the trip itself; how one walks or waits in between differs between backends.
bool isCountedForSameness(JourneySection::Mode mode)
{
    return mode == JourneySection::PublicTransport || mode == JourneySection::RentedVehicle ||
        mode == JourneySection::IndividualTransport;
}

using SectionRef = const JourneySection *;

// JourneyUtil::sectionLessThan is no strict weak ordering (an invalid departure time orders by mode only,
// against any other section), which std::sort and std::stable_sort do not tolerate. This stable merge sort
// bounds every access by index and only lets the comparator choose which element goes next, so whatever
// the comparator answers it stays in range and yields a permutation; where the comparator is consistent
// the result is the sorted order.
template<typename Less>
void insertionSort(SectionRef *first, std::size_t count, Less less)
{
    for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = i; j > 0 && less(*first[j], *first[j - 1]); --j) {
            std::swap(first[j], first[j - 1]);
        }
    }
}

template<typename Less>
void safeStableSort(std::vector<SectionRef> &items, Less less)
{
    constexpr std::size_t runLength = 8;
    const std::size_t count = items.size();
    for (std::size_t begin = 0; begin < count; begin += runLength) {
        insertionSort(items.data() + begin, std::min(runLength, count - begin), less);
    }
    if (count <= runLength) {
        return;
    }

    std::vector<SectionRef> buffer(count);
    auto *src = &items;
    auto *dst = &buffer;
    for (std::size_t width = runLength; width < count; width *= 2) {
        for (std::size_t lo = 0; lo < count; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, count);
            const std::size_t hi = std::min(lo + 2 * width, count);
            std::size_t i = lo;
            std::size_t j = mid;
            std::size_t k = lo;
            while (i < mid && j < hi) {
                // the right element only goes first when strictly less, which keeps the sort stable
                (*dst)[k++] = less(*(*src)[j], *(*src)[i]) ? (*src)[j++] : (*src)[i++];
            }
            while (i < mid) {
                (*dst)[k++] = (*src)[i++];
            }
            while (j < hi) {
                (*dst)[k++] = (*src)[j++];
            }
        }
        std::swap(src, dst);
    }
    if (src != &items) {
        items.swap(buffer);
    }
}

} // namespace

QDateTime Journey::scheduledDepartureTime() const
{
    return d->sections.empty() ? QDateTime() : d->sections.front().scheduledDepartureTime();
}

bool Journey::hasExpectedDepartureTime() const
{
    return !d->sections.empty() && d->sections.front().hasExpectedDepartureTime();
}

QDateTime Journey::expectedDepartureTime() const
{
    return d->sections.empty() ? QDateTime() : d->sections.front().expectedDepartureTime();
}

int Journey::departureDelay() const
{
    return d->sections.empty() ? 0 : d->sections.front().departureDelay();
}

QDateTime Journey::scheduledArrivalTime() const
{
    return d->sections.empty() ? QDateTime() : d->sections.back().scheduledArrivalTime();
}

bool Journey::hasExpectedArrivalTime() const
{
    return !d->sections.empty() && d->sections.back().hasExpectedArrivalTime();
}

QDateTime Journey::expectedArrivalTime() const
{
    return d->sections.empty() ? QDateTime() : d->sections.back().expectedArrivalTime();
}

int Journey::arrivalDelay() const
{
    return d->sections.empty() ? 0 : d->sections.back().arrivalDelay();
}

int Journey::duration() const
{
    const auto departure = scheduledDepartureTime();
    const auto arrival = scheduledArrivalTime();
    if (!departure.isValid() || !arrival.isValid()) {
        return 0;
    }
    // a local time is read in the other time's zone, as for the sections, so the device's zone does not matter
    const qint64 secs = ValueMergeUtil::secondsTo(departure, arrival);
    return NumericUtil::clampToInt(secs);
}

int Journey::numberOfChanges() const
{
    const auto count = std::count_if(d->sections.begin(), d->sections.end(), [](const JourneySection &section) {
        return section.mode() == JourneySection::PublicTransport;
    });
    return static_cast<int>(std::max<std::ptrdiff_t>(0, count - 1));
}

Disruption::Effect Journey::disruptionEffect() const
{
    auto effect = Disruption::NormalService;
    for (const auto &section : d->sections) {
        effect = std::max(effect, section.disruptionEffect());
    }
    return effect;
}

void Journey::applyMetaData(bool download)
{
    d.detach();
    for (auto &section : d->sections) {
        section.applyMetaData(download);
    }
}

bool Journey::isSame(const Journey &lhs, const Journey &rhs)
{
    const auto &l = lhs.d->sections;
    const auto &r = rhs.d->sections;
    const auto isCounted = [](const JourneySection &section) {
        return isCountedForSameness(section.mode());
    };

    auto lit = std::find_if(l.begin(), l.end(), isCounted);
    auto rit = std::find_if(r.begin(), r.end(), isCounted);
    while (lit != l.end() && rit != r.end()) {
        if (!JourneySection::isSame(*lit, *rit)) {
            return false;
        }
        lit = std::find_if(std::next(lit), l.end(), isCounted);
        rit = std::find_if(std::next(rit), r.end(), isCounted);
    }
    // equal only when both ran out together
    return lit == l.end() && rit == r.end();
}

Journey Journey::merge(const Journey &lhs, const Journey &rhs)
{
    // sort references rather than the sections, the sections are copied once into the result
    std::vector<SectionRef> sorted;
    sorted.reserve(lhs.d->sections.size() + rhs.d->sections.size());
    for (const auto &section : lhs.d->sections) {
        sorted.push_back(&section);
    }
    for (const auto &section : rhs.d->sections) {
        sorted.push_back(&section);
    }
    safeStableSort(sorted, JourneyUtil::sectionLessThan);

    std::vector<JourneySection> sections;
    sections.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size();) {
        const auto &section = *sorted[i];
        if (i + 1 < sorted.size()) {
            const auto &next = *sorted[i + 1];
            // adjacent walks, transfers or waits are one leg however the backends split them
            if (JourneySection::isSame(section, next) ||
                (section.mode() != JourneySection::PublicTransport && section.mode() == next.mode())) {
                // each merge combines one pair: the result is not compared with what follows
                sections.push_back(JourneySection::merge(section, next));
                i += 2;
                continue;
            }
        }
        sections.push_back(section);
        ++i;
    }

    Journey res;
    res.d->sections = std::move(sections);
    return res;
}

QJsonObject Journey::toJson(const Journey &journey)
{
    QJsonObject obj;
    obj.insert(QLatin1String("sections"), JourneySection::toJson(journey.d->sections));
    return obj;
}

QJsonArray Journey::toJson(const std::vector<Journey> &journeys)
{
    return GadgetJson::toJsonArray(journeys);
}

Journey Journey::fromJson(const QJsonObject &obj)
{
    Journey journey;
    journey.d->sections = JourneySection::fromJson(obj.value(QLatin1String("sections")).toArray());
    return journey;
}

std::vector<Journey> Journey::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<Journey>(array);
}
