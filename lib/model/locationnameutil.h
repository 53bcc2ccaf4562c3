#ifndef VELMORA_LOCATIONNAMEUTIL_H
#define VELMORA_LOCATIONNAMEUTIL_H

#include "velmora_export.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace Velmora {

/** Matching of location names as different services spell them: 'München Hbf', 'Muenchen Hauptbahnhof',
 *  'Frankfurt (Main) Hbf', 'Gare de Lyon'.
 */
namespace LocationNameUtil {

/** The normalised tokens of @p name: split at space and ( ) * + , - . / [ ], single-character parts removed,
 *  case-folded, common abbreviations expanded or dropped ("hbf", "st", "bahnhof", "gare", ...), without
 *  duplicates and sorted by UTF-16 code units.
 */
VELMORA_EXPORT QStringList tokenize(QStringView name);

/** @p token with every UTF-16 unit that has a canonical decomposition replaced by the first unit of that
 *  decomposition ('é' becomes 'e'); 'ø' and 'ß' stay. Shares the data of @p token when nothing changes.
 */
VELMORA_EXPORT QString stripDiacritics(const QString &token);

/** @p token with 'ß', 'ä', 'ö', 'ø' and 'ü' written as "ss", "ae", "oe", "oe" and "ue", and every other unit
 *  treated as by stripDiacritics().
 */
VELMORA_EXPORT QString transliterate(QStringView token);

/** Whether two names mean the same place: one starts the other ignoring case, or their tokens are equal
 *  without diacritics, or equal after transliteration in token order.
 */
VELMORA_EXPORT bool isSameName(const QString &lhs, const QString &rhs);

} // namespace LocationNameUtil
} // namespace Velmora

#endif // VELMORA_LOCATIONNAMEUTIL_H
