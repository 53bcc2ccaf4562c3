#ifndef VELMORA_STATIONCODECHECK_H
#define VELMORA_STATIONCODECHECK_H

#include "velmora_export.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace Velmora {

/** Recognising UIC station codes in the identifiers that railway services hand out. */
namespace StationCodeCheck {

/** True when @p code is a UIC station code of one of @p countries.
 *  A code is seven digits, two for the country and five for the station, optionally padded with leading
 *  zeros. @p countries must be sorted ascending. With no countries, only unpadded seven-digit codes that
 *  do not start with 0 are accepted.
 */
VELMORA_EXPORT bool isUicCode(QStringView code, const std::vector<uint8_t> &countries);

/** The identifier type under which UIC station codes are stored in a Location: "uic". */
VELMORA_EXPORT QString uicIdentifierType();

} // namespace StationCodeCheck
} // namespace Velmora

#endif // VELMORA_STATIONCODECHECK_H
