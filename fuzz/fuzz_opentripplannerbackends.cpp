// The OpenTripPlanner backends as the Manager runs them, every request answered with the input: the GraphQL
// answer envelope (data, errors and their positions) of the otp2 and Entur dialects, the REST answers, and
// what the backends make of the parsed results (paging, merging, caching). The parser target reads the
// decoded data directly; this one covers the way from the body to the reply.

#include "fuzznetwork.h"

#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <opentripplannergraphqlbackend.h>
#include <opentripplannerrestbackend.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QTimeZone>

using namespace Velmora;

namespace {

Location place(float latitude, float longitude)
{
    Location location;
    location.setType(Location::Stop);
    location.setCoordinate(latitude, longitude);
    location.setIdentifier(QStringLiteral("fuzz"), QStringLiteral("1:4711"));
    return location;
}

const QDateTime &queryTime()
{
    static const QDateTime time(QDate(2024, 5, 1), QTime(9, 0), QTimeZone("Europe/Berlin"));
    return time;
}

std::vector<LocationRequest> locationRequests()
{
    LocationRequest stops;
    stops.setCoordinate(48.78f, 9.18f);
    stops.setTypes(Location::Stop);
    // Sharing vehicles take the uncached path.
    LocationRequest rental = stops;
    rental.setTypes(Location::Stop | Location::RentedVehicleStation | Location::RentedVehicle);
    Location named;
    named.setName(QStringLiteral("Hauptbahnhof"));
    return {stops, rental, LocationRequest(named)};
}

StopoverRequest stopoverRequest()
{
    StopoverRequest request(place(48.78f, 9.18f));
    request.setDateTime(queryTime());
    return request;
}

JourneyRequest journeyRequest()
{
    JourneyRequest request(place(48.78f, 9.18f), place(48.70f, 9.20f));
    request.setDepartureTime(queryTime());
    request.setIncludeIntermediateStops(true);
    request.setIncludePaths(true);
    return request;
}

template<typename BackendT>
void runQueries(const BackendT &backend, const QByteArray &body)
{
    Fuzz::MemoryNetworkAccessManager nam([&body](int, const QNetworkRequest &) { return body; });
    for (const auto &request : locationRequests()) {
        Fuzz::runQuery(backend, &BackendT::queryLocation, request, nam);
    }
    Fuzz::runQuery(backend, &BackendT::queryStopover, stopoverRequest(), nam);
    Fuzz::runQuery(backend, &BackendT::queryJourney, journeyRequest(), nam, [](const JourneyReply &reply) {
        // Lengths are sums over what the service sent: no sum of lengths may come out negative.
        for (const auto &journey : reply.result()) {
            for (const auto &section : journey.sections()) {
                Fuzz::check(section.distance() >= 0 && section.path().distance() >= 0, "a negative length");
            }
        }
    });
}

} // namespace

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto otp2 = Fuzz::embeddedBackend<OpenTripPlannerGraphQLBackend>(QStringLiteral("de_bw_stadtnavi"));
    static const auto entur = Fuzz::embeddedBackend<OpenTripPlannerGraphQLBackend>(QStringLiteral("no_entur"));
    static const auto rest = Fuzz::embeddedBackend<OpenTripPlannerRestBackend>(QStringLiteral("is_straeto"));

    const QByteArray body = Fuzz::input(data, size);
    runQueries(*otp2, body);
    runQueries(*entur, body);
    runQueries(*rest, body);
    return 0;
}
