#ifndef VELMORA_EFAREQUESTCONTEXT_H
#define VELMORA_EFAREQUESTCONTEXT_H

#include "velmora_export.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace Velmora {

/** The service-side session of an EFA answer, as paging data of a PagingContext.
 *
 *  A follow-up request with a non-empty context asks the service to continue that session (next or
 *  previous page) instead of starting a new search.
 */
class VELMORA_EXPORT EfaRequestContext
{
public:
    QString sessionID;
    QString requestID;

    /** True when either field is empty or the sessionID is "0" (the service opened no session). */
    bool isEmpty() const;

    /** Equal fields; lets a reply recognise a follow-up that did not move the session on. */
    bool operator==(const EfaRequestContext &other) const;
    bool operator!=(const EfaRequestContext &other) const { return !(*this == other); }

    /** The context held by @p data, or an empty context when it holds anything else. */
    static EfaRequestContext fromVariant(const QVariant &data);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::EfaRequestContext)

#endif // VELMORA_EFAREQUESTCONTEXT_H
