#ifndef VELMORA_OPERATORFUZZ_H
#define VELMORA_OPERATORFUZZ_H

#include "fuzznetwork.h"

#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>

#include <QDateTime>
#include <QTimeZone>

namespace Velmora {
namespace Fuzz {

/** A stop known to an operator backend by its identifier @p id of @p identifierType. */
inline Location operatorStop(const QString &identifierType, const QString &id, const QString &name = {})
{
    Location location;
    location.setType(Location::Stop);
    location.setName(name);
    location.setIdentifier(identifierType, id);
    return location;
}

/** A journey search from @p from to @p to leaving at @p time (local time of @p zone). */
inline JourneyRequest operatorJourney(const Location &from, const Location &to, const QDateTime &time)
{
    JourneyRequest request(from, to);
    request.setDepartureTime(time);
    return request;
}

/** Runs a fresh backend of the embedded network @p networkId as an application uses an operator backend:
 *  the journey search @p journey, then a name search for @p name answered from what the first requests
 *  brought in. The input holds the answers to the requests in order, separated by NUL bytes.
 */
template<typename BackendT>
void runOperatorQueries(const QString &networkId, const JourneyRequest &journey, const QString &name,
                        const QByteArray &input)
{
    MemoryNetworkAccessManager nam(parts(input));
    const auto backend = embeddedBackend<BackendT>(networkId);
    runQuery(*backend, &BackendT::queryJourney, journey, nam);
    Location named;
    named.setName(name);
    runQuery(*backend, &BackendT::queryLocation, LocationRequest(named), nam);
}

} // namespace Fuzz
} // namespace Velmora

#endif // VELMORA_OPERATORFUZZ_H
