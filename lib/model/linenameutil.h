#ifndef VELMORA_LINENAMEUTIL_H
#define VELMORA_LINENAMEUTIL_H

#include "line.h"
#include "velmora_export.h"

#include <QStringView>

namespace Velmora {

/** Decides whether line names from different services mean the same line, and whether modes are compatible.
 *
 *  Only letters and digits are compared (case-folded, per UTF-16 unit); the functions differ in which other
 *  characters they step over and in how much of the names may be left unmatched. None of them allocates.
 */
class VELMORA_EXPORT LineNameUtil
{
public:
    /** Equal modes, either of them Unknown, or Train against LocalTrain, LongDistanceTrain or RapidTransit. */
    static bool isCompatibleMode(Line::Mode lhs, Line::Mode rhs);
    /** Both among Metro, RapidTransit and Tramway, or isCompatibleMode(). */
    static bool isCompatibleUrbanMode(Line::Mode lhs, Line::Mode rhs);

    /** Whether the queried name @p query refers to the line table's name @p tableName ('S-1' and 'S 1' match
     *  'S1'; 'S12' and 'Tram M4' do not match 'S1' and 'M4'). */
    static bool matchesLineName(QStringView tableName, QStringView query);

    /** Equal ignoring case, same prefix or same suffix, and with @p fuzzy also the same apart from inserted words
     *  ('Tram 4' and 'Tram Night 4'). */
    static bool isSameLineName(QStringView lhs, QStringView rhs, bool fuzzy);
    /** One name starts the other; with @p fuzzy the rest has to be separated by white space ('S1 Flughafen'). */
    static bool isSamePrefix(QStringView lhs, QStringView rhs, bool fuzzy);
    /** One name ends the other; with @p fuzzy the rest has to be separated by white space ('Bus 100'). */
    static bool isSameSuffix(QStringView lhs, QStringView rhs, bool fuzzy);
    /** The names share a prefix and suffix that end and start at white space, and the longer one has only
     *  words without digits inserted between them. */
    static bool isSameExceptInsertedWords(QStringView lhs, QStringView rhs);

    /** At least two characters, among them a digit and a letter ('S1', 'M4'; not 'U', '100' or 'Bus'). */
    static bool isMixedAlphanumeric(QStringView name);
};

} // namespace Velmora

#endif // VELMORA_LINENAMEUTIL_H
