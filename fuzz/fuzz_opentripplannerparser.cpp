// The reader of OpenTripPlanner answers. A JSON object is read as the "data" of a GraphQL answer (the query
// documents of every dialect alias their answers into one shape) by each GraphQL operation, and as a REST
// plan; a JSON array as each REST list. Every operation gets a parser of its own, as in the backends.

#include "fuzzsupport.h"

#include <opentripplannerparser.h>
#include <rentalvehiclenetwork.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Velmora;

namespace {

/** Like a GraphQL backend's configuration: one known sharing network, one the service lists but the
 *  configuration drops.
 */
QHash<QString, RentalVehicleNetwork> knownNetworks()
{
    RentalVehicleNetwork bikes;
    bikes.setName(QStringLiteral("Fuzz Bikes"));
    bikes.setVehicleTypes(RentalVehicle::Bicycle);
    return {{QStringLiteral("fuzzbikes"), bikes}, {QStringLiteral("dropped"), RentalVehicleNetwork()}};
}

template<typename Read>
void readGraphQL(const QJsonObject &data, Read read)
{
    OpenTripPlannerParser parser(QStringLiteral("fuzz"), QStringLiteral("ch"));
    parser.setKnownRentalVehicleNetworks(knownNetworks());
    read(parser, data);
}

template<typename Read>
void readRest(Read read)
{
    OpenTripPlannerParser parser(QStringLiteral("fuzz"));
    read(parser);
}

} // namespace

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto doc = QJsonDocument::fromJson(Fuzz::input(data, size));
    if (doc.isObject()) {
        const auto answer = doc.object();
        // What ZanGraphQLReply::data() hands the backends.
        const auto gqlData = answer.value(QLatin1String("data")).toObject();
        readGraphQL(gqlData, [](auto &parser, const auto &data) { parser.parseLocationsByCoordinate(data); });
        readGraphQL(gqlData, [](auto &parser, const auto &data) { parser.parseLocationsByName(data); });
        readGraphQL(gqlData, [](auto &parser, const auto &data) { parser.parseDepartures(data); });
        readGraphQL(gqlData, [](auto &parser, const auto &data) {
            parser.parseJourneys(data);
            parser.nextJourneyContext();
            parser.previousJourneyContext();
        });
        readRest([&answer](auto &parser) { parser.parseJourneys(answer); });
    } else if (doc.isArray()) {
        const auto array = doc.array();
        readRest([&array](auto &parser) {
            Fuzz::check(parser.parseLocationsArray(array).size() == std::size_t(array.size()),
                        "not one location per stop list element");
        });
        readRest([&array](auto &parser) { parser.parseGeocodeResult(array); });
        readRest([&array](auto &parser) { parser.parseDeparturesArray(array); });
    }
    return 0;
}
