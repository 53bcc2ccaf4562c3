#ifndef VELMORA_OPERATORBACKENDUTIL_H
#define VELMORA_OPERATORBACKENDUTIL_H

#include "velmora_export.h"

#include <QDateTime>
#include <QString>

namespace Velmora {

class JourneyRequest;

/** Helpers of the railway operator backends (LTG Link, Srbijavoz, ZPCG), whose services name stations
 *  without coordinates, in Latin or Cyrillic script, with or without diacritics.
 */
namespace OperatorBackendUtil {

/** The matching key of a station name: two names denote the same station when their keys are equal.
 *
 *  Cyrillic is transliterated, "đ" and "ć" are spelled out, bracketed additions are dropped, diacritics,
 *  punctuation and spaces are removed and the rest is lower-cased; the key consists of ASCII letters and
 *  digits (plus inner tabs or line breaks of the input).
 */
VELMORA_EXPORT QString normalizeStationName(const QString &name);

/** Whether a journey with these end times lies on the requested side of the request's time: departing
 *  not before it (departure mode) or arriving not after it (arrival mode). An invalid time counts as
 *  earlier than every valid one.
 */
VELMORA_EXPORT bool isWithinRequestedTime(const QDateTime &departure, const QDateTime &arrival,
                                          const JourneyRequest &request);

/** First step of normalizeStationName(): letter-by-letter transliteration of Cyrillic; a text without
 *  any Cyrillic character is returned unchanged.
 */
VELMORA_EXPORT QString transliterateCyrillic(const QString &text);

/** Second step of normalizeStationName(): "đ" becomes "dj" and "ć" becomes "c" (lower case only). */
VELMORA_EXPORT QString replaceSpecialLetters(const QString &text);

} // namespace OperatorBackendUtil
} // namespace Velmora

#endif // VELMORA_OPERATORBACKENDUTIL_H
