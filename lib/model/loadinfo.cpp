/*
 * Stores the occupancy of one seating class, converts it to and from JSON through GadgetJson, and
 * merges two lists of such values into one ordered by class.
 */
#include "loadinfo.h"
#include "gadgetjson.h"
#include "loadlistutil.h"

#include <algorithm>

using namespace Velmora;

namespace Velmora {
// The defaults describe a value that is neither known nor tied to a class.
class LoadInfoPrivate : public QSharedData
{
public:
    Load::Category load = Load::Unknown;
    QString seatingClass;
};

VELMORA_MAKE_GADGET(LoadInfo)
VELMORA_MAKE_PROPERTY(LoadInfo, Load::Category, load, setLoad)
VELMORA_MAKE_PROPERTY(LoadInfo, QString, seatingClass, setSeatingClass)
} // namespace Velmora

QJsonObject LoadInfo::toJson(const LoadInfo &info)
{
    return GadgetJson::toJson(info);
}

QJsonArray LoadInfo::toJson(const std::vector<LoadInfo> &infos)
{
    return GadgetJson::toJsonArray(infos);
}

LoadInfo LoadInfo::fromJson(const QJsonObject &obj)
{
    return GadgetJson::fromJson<LoadInfo>(obj);
}

std::vector<LoadInfo> LoadInfo::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<LoadInfo>(array);
}

// LoadListUtil

static bool seatingClassLessThan(const LoadInfo &lhs, const LoadInfo &rhs)
{
    return lhs.seatingClass() < rhs.seatingClass();
}

std::vector<LoadInfo> LoadListUtil::merge(const std::vector<LoadInfo> &lhs, const std::vector<LoadInfo> &rhs)
{
    // With one list empty the other is returned untouched, so it is neither sorted nor stripped of
    // a class-less entry.
    if (lhs.empty()) {
        return rhs;
    }
    if (rhs.empty()) {
        return lhs;
    }

    std::vector<LoadInfo> result;
    result.reserve(lhs.size() + rhs.size());
    result.insert(result.end(), lhs.begin(), lhs.end());
    // The binary search below needs this order, and inserting at the position it finds keeps it.
    std::stable_sort(result.begin(), result.end(), seatingClassLessThan);

    for (const auto &info : rhs) {
        const auto it = std::lower_bound(result.begin(), result.end(), info, seatingClassLessThan);
        if (it != result.end() && it->seatingClass() == info.seatingClass()) {
            // Unknown is the smallest value, so a known load replaces it. {'1' Low} and {'1'
            // Medium, '2' High} give {'1' Medium, '2' High}.
            if (info.load() > it->load()) {
                it->setLoad(info.load());
            }
        } else {
            // Later entries of rhs are searched against this one too, so a class repeated in rhs
            // does not add a second entry.
            result.insert(it, info);
        }
    }

    // a class-less value is superseded as soon as class-specific ones exist
    if (result.size() > 1 && result.front().seatingClass().isEmpty()) {
        // An empty class sorts before the others, so looking at the front is enough. On its own it
        // stays.
        result.erase(result.begin());
    }
    return result;
}
