// The answer readers of the LTG Link backend: the stop list, the journeys of a search and the route (with
// intermediate stops) of each journey. The input holds the answers to a fresh backend's requests in order,
// separated by NUL bytes: the stop list, the search, then one route per journey found. A name search
// afterwards is answered from the stop list.

#include "fuzznetwork.h"

#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <ltglinkbackend.h>

#include <QTimeZone>

using namespace Velmora;

namespace {

Location stop(int id)
{
    Location location;
    location.setType(Location::Stop);
    location.setIdentifier(QStringLiteral("ltglinkint"), QString::number(id));
    return location;
}

/** Between two stops of the tests' stop list. */
JourneyRequest journeyRequest()
{
    JourneyRequest request(stop(17), stop(3));
    request.setDepartureTime(QDateTime(QDate(2024, 5, 1), QTime(9, 0), QTimeZone("Europe/Vilnius")));
    return request;
}

LocationRequest nameSearch()
{
    Location location;
    location.setName(QStringLiteral("Kaunas"));
    return LocationRequest(location);
}

} // namespace

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::MemoryNetworkAccessManager nam(Fuzz::parts(Fuzz::input(data, size)));
    const auto backend = Fuzz::embeddedBackend<LTGLinkBackend>(QStringLiteral("lt_ltglink"));
    Fuzz::runQuery(*backend, &LTGLinkBackend::queryJourney, journeyRequest(), nam);
    Fuzz::runQuery(*backend, &LTGLinkBackend::queryLocation, nameSearch(), nam);
    return 0;
}
