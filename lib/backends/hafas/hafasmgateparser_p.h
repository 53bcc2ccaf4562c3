#ifndef VELMORA_HAFASMGATEPARSER_P_H
#define VELMORA_HAFASMGATEPARSER_P_H

#include "hafasmgateparser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace Velmora {

/** The lists of one result's "common" object, one entry per JSON element so that indexes stay aligned. */
struct HafasMgateCommonLists
{
    std::vector<HafasMgateParser::Ico> icons;
    std::vector<Location> locations;
    std::vector<QString> operators;
    std::vector<Route> products;
};

namespace HafasMgate {

/** The icon list ("icoL"). */
std::vector<HafasMgateParser::Ico> parseIcons(const QJsonArray &icoL);
/** The operator names of the operator list ("opL"). */
std::vector<QString> parseOperators(const QJsonArray &opL);
/** The platform of @p stop for @p prefix 'd' (departure) or 'a' (arrival) and @p suffix 'S' (scheduled)
 *  or 'R' (real-time): the text of e.g. "dPlatfS", else the "txt" of the object "dPltfS".
 */
QString parsePlatform(const QJsonObject &stop, char prefix, char suffix);

/** The element at @p index of @p list, or nullptr when the index lies outside it. */
template<typename T>
inline const T *at(const std::vector<T> &list, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? &list[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

} // namespace HafasMgate

} // namespace Velmora

#endif // VELMORA_HAFASMGATEPARSER_P_H
