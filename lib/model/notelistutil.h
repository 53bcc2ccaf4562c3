#ifndef VELMORA_NOTELISTUTIL_H
#define VELMORA_NOTELISTUTIL_H

#include "velmora_export.h"

#include <QString>
#include <QStringList>

namespace Velmora {

/** Helpers for the note lists of stopovers, journey sections and equipment.
 *  Notes are short HTML fragments; a list never holds a note that another note of it already contains.
 */
namespace NoteListUtil {

/** Cleans up a note: non-breaking-space entities and double blanks, the first bare web address turned
 *  into an https link (unless the note has links already), http links made https, span elements and
 *  style attributes dropped, runs of line breaks and empty paragraphs collapsed, outer white space trimmed.
 */
VELMORA_EXPORT QString normalizeNote(const QString &note);

/** Where @p note goes into @p notes: -1 when it is empty or an existing note contains it, the index of an
 *  existing note it contains (which it then replaces), or the size of the list to append it.
 */
VELMORA_EXPORT int insertPosition(const QStringList &notes, const QString &note);

/** Puts @p note at @p position as computed by insertPosition(): nothing for a negative position, replacing
 *  the note at a valid index, appending otherwise.
 */
VELMORA_EXPORT void insertAt(QStringList &notes, const QString &note, int position);

/** The notes of @p lhs with those of @p rhs added by insertPosition()/insertAt(); @p rhs as it is when
 *  @p lhs is empty. Notes are not normalised here.
 */
VELMORA_EXPORT QStringList mergeNotes(const QStringList &lhs, const QStringList &rhs);

/** The addNote operation of the value types that keep notes (a record field named notes): normalises the
 *  note and adds or substitutes it, detaching the shared record only when the list actually changes.
 */
template<typename SharedRecord>
inline void addNote(SharedRecord &d, const QString &note)
{
    const QString normalized = normalizeNote(note);
    const int pos = insertPosition(d->notes, normalized);
    if (pos < 0) {
        return;
    }
    d.detach();
    insertAt(d->notes, normalized, pos);
}
} // namespace NoteListUtil
} // namespace Velmora

#endif // VELMORA_NOTELISTUTIL_H
