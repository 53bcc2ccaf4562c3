#ifndef VELMORA_IFOPTUTIL_H
#define VELMORA_IFOPTUTIL_H

#include "velmora_export.h"

#include <QString>
#include <QStringView>

namespace Velmora {

/** Helpers for IFOPT stop identifiers ("de:08215:1234:1:2": country, area, stop place, level, quay). */
namespace IfoptUtil {

/** Syntax check: more than five characters, three to five non-empty ':'-separated parts, and a first
 *  part of two letters (ASCII or any other Unicode letter).
 */
VELMORA_EXPORT bool isValid(QStringView identifier);

/** @p identifier up to, not including, its @p n-th ':'; all of it when it has fewer than @p n colons,
 *  nothing for @p n <= 0.
 *  The result is a view into @p identifier and is valid only as long as that string is.
 */
VELMORA_EXPORT QStringView prefix(QStringView identifier, int n);

/** True when both identifiers name the same stop place (their three-part prefixes are equal). */
VELMORA_EXPORT bool isSameStopPlace(QStringView lhs, QStringView rhs);

/** The identifier to keep when two locations with IFOPT identifiers @p a and @p b are merged.
 *  @p a is preferred; for two different quays of one stop place the common stop-place (three-part)
 *  prefix of @p a is kept, and the four-part prefix of @p a when it is common to both.
 *  Returns an owning string, so the result outlives temporary arguments.
 */
VELMORA_EXPORT QString merge(QStringView a, QStringView b);
/** As above; shares the data of @p a or @p b instead of copying when one of them is kept whole. */
VELMORA_EXPORT QString merge(const QString &a, const QString &b);

/** The identifier type under which IFOPT identifiers are stored in a Location: "ifopt". */
VELMORA_EXPORT QString identifierType();

} // namespace IfoptUtil
} // namespace Velmora

#endif // VELMORA_IFOPTUTIL_H
