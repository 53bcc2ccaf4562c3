// The answer readers of the ŽPCG backend: the operator's station list, matched against the embedded
// station file, the candidate trains of a journey search and the timetable of each train. The input holds
// the answers to a fresh backend's requests in order, separated by NUL bytes: the station list, the
// search, then one timetable per candidate train. A name search afterwards is answered from the stations.

#include "fuzznetwork.h"

#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <zpcgbackend.h>

#include <QTimeZone>

using namespace Velmora;

namespace {

Location station(const QString &name)
{
    Location location;
    location.setType(Location::Stop);
    location.setName(name);
    location.setIdentifier(QStringLiteral("zpcgname"), name);
    return location;
}

/** Podgorica to Bar, as in the tests' search answer. */
JourneyRequest journeyRequest()
{
    JourneyRequest request(station(QStringLiteral("Podgorica")), station(QStringLiteral("Bar")));
    request.setDepartureTime(QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone("Europe/Podgorica")));
    return request;
}

LocationRequest nameSearch()
{
    Location location;
    location.setName(QStringLiteral("Bar"));
    return LocationRequest(location);
}

} // namespace

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::MemoryNetworkAccessManager nam(Fuzz::parts(Fuzz::input(data, size)));
    const auto backend = Fuzz::embeddedBackend<ZPCGBackend>(QStringLiteral("me_zpcg"));
    Fuzz::runQuery(*backend, &ZPCGBackend::queryJourney, journeyRequest(), nam);
    Fuzz::runQuery(*backend, &ZPCGBackend::queryLocation, nameSearch(), nam);
    return 0;
}
