// The reader of the ÖBB train-formation answers (coach layouts), run through the backend's layout query with
// the input as the answer.

#include "fuzznetwork.h"

#include <line.h>
#include <location.h>
#include <oebbbackend.h>
#include <route.h>
#include <stopover.h>
#include <vehiclelayoutreply.h>
#include <vehiclelayoutrequest.h>

using namespace Velmora;

namespace {

/** Railjet 765 departing from Wien Hbf. */
VehicleLayoutRequest layoutRequest()
{
    Location stop;
    stop.setName(QStringLiteral("Wien Hbf"));
    stop.setIdentifier(QStringLiteral("ibnr"), QStringLiteral("8103000"));
    Line line;
    line.setName(QStringLiteral("RJX 765"));
    Route route;
    route.setLine(line);
    route.setName(QStringLiteral("RJX 765"));
    Stopover stopover;
    stopover.setStopPoint(stop);
    stopover.setRoute(route);
    stopover.setScheduledDepartureTime(QDateTime(QDate(2024, 3, 15), QTime(10, 0), Qt::UTC));
    return VehicleLayoutRequest(stopover);
}

} // namespace

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::MemoryNetworkAccessManager nam({Fuzz::input(data, size)});
    const auto backend = Fuzz::embeddedBackend<OebbBackend>(QStringLiteral("at_oebb"));
    Fuzz::runQuery(*backend, &OebbBackend::queryVehicleLayout, layoutRequest(), nam);
    return 0;
}
