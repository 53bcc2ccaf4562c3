// The reader of Deutsche Bahn's vehicle-sequence answers (coach layouts), run through the backend's layout
// query with the input as the answer.

#include "fuzznetwork.h"

#include <deutschebahnbackend.h>
#include <line.h>
#include <location.h>
#include <route.h>
#include <stopover.h>
#include <vehiclelayoutreply.h>
#include <vehiclelayoutrequest.h>

#include <QTimeZone>

using namespace Velmora;

namespace {

/** ICE 599 departing from Berlin Hbf, a train the service knows. */
VehicleLayoutRequest layoutRequest()
{
    Location stop;
    stop.setName(QStringLiteral("Berlin Hbf"));
    stop.setCoordinate(52.52f, 13.37f);
    stop.setIdentifier(QStringLiteral("ibnr"), QStringLiteral("8011160"));
    Line line;
    line.setName(QStringLiteral("ICE 599"));
    Route route;
    route.setLine(line);
    Stopover stopover;
    stopover.setStopPoint(stop);
    stopover.setRoute(route);
    stopover.setScheduledDepartureTime(QDateTime(QDate(2024, 3, 15), QTime(10, 0), QTimeZone("Europe/Berlin")));
    return VehicleLayoutRequest(stopover);
}

} // namespace

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::MemoryNetworkAccessManager nam({Fuzz::input(data, size)});
    DeutscheBahnBackend backend;
    backend.setBackendId(QStringLiteral("fuzz"));
    Fuzz::runQuery(backend, &DeutscheBahnBackend::queryVehicleLayout, layoutRequest(), nam);
    return 0;
}
