#ifndef VELMORA_PAGINGCONTEXT_H
#define VELMORA_PAGINGCONTEXT_H

#include "velmora_export.h"

#include <QDateTime>
#include <QMetaType>
#include <QVariant>

#include <vector>

namespace Velmora {

class AbstractBackend;

/** Where one backend continues a previous result list (follow-up requests for later or earlier results).
 *
 *  Journey and stopover requests keep at most one context per backend, sorted ascending by the backend's
 *  address; lookup() and store() maintain that order. The backend data is opaque: only the backend that
 *  wrote it reads it (a string, or a record registered as a meta-type).
 */
class VELMORA_EXPORT PagingContext
{
    Q_GADGET
public:
    enum Kind {
        Unset = 0,
        /** Context of a follow-up request for later results. */
        Next = 1,
        /** Context of a follow-up request for earlier results. */
        Previous = 2,
    };
    Q_ENUM(Kind)

    /** The backend this context belongs to; not owned. */
    const AbstractBackend *backend = nullptr;
    Kind kind = Unset;
    /** Where a time-based continuation starts. */
    QDateTime dateTime;
    /** Continuation data of the backend, e.g. a session identifier or the URL of the next page. */
    QVariant backendData;

    /** Equal backend, kind, date-time and backend data. */
    bool operator==(const PagingContext &other) const;
    bool operator!=(const PagingContext &other) const { return !(*this == other); }

    /** The context of @p backend in the sorted list @p contexts, or a default context carrying only
     *  @p backend when the list holds none for it.
     */
    static PagingContext lookup(const std::vector<PagingContext> &contexts, const AbstractBackend *backend);
    /** Replaces the context of the same backend in the sorted list @p contexts, or inserts @p context
     *  at its sorted position.
     */
    static void store(std::vector<PagingContext> &contexts, const PagingContext &context);
    /** Removes from @p contexts every context equal to the one @p other holds for the same backend
     *  (a backend that made no progress is not asked again). Both lists are sorted; the order of the
     *  contexts kept does not change.
     */
    static void dropRepeated(std::vector<PagingContext> &contexts, const std::vector<PagingContext> &other);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::PagingContext)

#endif // VELMORA_PAGINGCONTEXT_H
