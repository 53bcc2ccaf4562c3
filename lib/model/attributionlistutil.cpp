/*
 * Keeps attribution lists sorted by name, then licence name, so that a binary search finds an
 * equal entry to complete or the place for a new one. Merging into a non-empty list needs it
 * sorted beforehand; the incoming list may have any order.
 */
#include "attributionlistutil.h"

#include <algorithm>

using namespace Velmora;

bool AttributionListUtil::lessThan(const Attribution &lhs, const Attribution &rhs)
{
    const auto nameCmp = lhs.name().compare(rhs.name(), Qt::CaseInsensitive);
    if (nameCmp != 0) {
        return nameCmp < 0;
    }
    return lhs.license().compare(rhs.license(), Qt::CaseInsensitive) < 0;
}

void AttributionListUtil::sort(std::vector<Attribution> &attributions)
{
    std::sort(attributions.begin(), attributions.end(), lessThan);
}

void AttributionListUtil::mergeInto(std::vector<Attribution> &attributions, const Attribution &attribution)
{
    if (attribution.isEmpty()) {
        return;
    }

    const auto it = std::lower_bound(attributions.begin(), attributions.end(), attribution, lessThan);
    // Completing an entry in place keeps the order: equal entries have the same licence name up to
    // case, so merging can add URLs but not change the sort position.
    if (it != attributions.end() && Attribution::isSame(*it, attribution)) {
        *it = Attribution::merge(*it, attribution);
        return;
    }
    attributions.insert(it, attribution);
}

void AttributionListUtil::merge(std::vector<Attribution> &attributions, std::vector<Attribution> &&other)
{
    if (attributions.empty()) {
        attributions = std::move(other);
        // The adopted list may be unsorted, and later mergeInto() calls search it.
        sort(attributions);
        return;
    }
    for (const auto &attribution : other) {
        mergeInto(attributions, attribution);
    }
}

void AttributionListUtil::merge(std::vector<Attribution> &attributions, const std::vector<Attribution> &other)
{
    for (const auto &attribution : other) {
        mergeInto(attributions, attribution);
    }
}
