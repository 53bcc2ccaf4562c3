/*
 * Decides whether a service session can be continued and recovers it from generic paging data.
 */
#include "efarequestcontext.h"

using namespace Velmora;

bool EfaRequestContext::isEmpty() const
{
    return sessionID.isEmpty() || requestID.isEmpty() || sessionID == QLatin1String("0");
}

bool EfaRequestContext::operator==(const EfaRequestContext &other) const
{
    return sessionID == other.sessionID && requestID == other.requestID;
}

EfaRequestContext EfaRequestContext::fromVariant(const QVariant &data)
{
    // An exact type match keeps value() from attempting a conversion from another type.
    if (data.metaType() != QMetaType::fromType<EfaRequestContext>()) {
        return {};
    }
    return data.value<EfaRequestContext>();
}
