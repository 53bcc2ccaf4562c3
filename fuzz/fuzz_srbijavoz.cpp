// The answer readers of the Srbijavoz backend: the operator's station list, joined with the embedded station
// file, and the train list of a journey search. The input holds the answers to a fresh backend's requests
// in order, separated by NUL bytes: the station list, then the train list. A name search afterwards is
// answered from the joined station data.

#include "fuzznetwork.h"

#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <srbijavozbackend.h>

#include <QTimeZone>

using namespace Velmora;

namespace {

Location station(int code)
{
    Location location;
    location.setType(Location::Stop);
    location.setIdentifier(QStringLiteral("srbvozid"), QString::number(code));
    return location;
}

/** Beograd Centar to Novi Sad, the stations of the tests' station list. */
JourneyRequest journeyRequest()
{
    JourneyRequest request(station(16052), station(16319));
    request.setDepartureTime(QDateTime(QDate(2022, 3, 19), QTime(12, 0), QTimeZone("Europe/Belgrade")));
    return request;
}

LocationRequest nameSearch()
{
    Location location;
    location.setName(QStringLiteral("Novi Sad"));
    return LocationRequest(location);
}

} // namespace

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::MemoryNetworkAccessManager nam(Fuzz::parts(Fuzz::input(data, size)));
    const auto backend = Fuzz::embeddedBackend<SrbijavozBackend>(QStringLiteral("rs_srbijavoz"));
    Fuzz::runQuery(*backend, &SrbijavozBackend::queryJourney, journeyRequest(), nam);
    Fuzz::runQuery(*backend, &SrbijavozBackend::queryLocation, nameSearch(), nam);
    return 0;
}
