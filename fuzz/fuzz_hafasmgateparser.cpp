// The whole-body operations of the mgate parser: station boards, location searches and trip searches.

#include "fuzzsupport.h"

#include <hafasmgateparser.h>

using namespace Velmora;

namespace {

// Sorted by bit value, as the backends' product tables are.
const HafasLineModeMapEntry lineModes[] = {
    {1, Line::LongDistanceTrain},
    {2, Line::Train},
    {4, Line::LocalTrain},
    {8, Line::RapidTransit},
    {16, Line::Bus},
    {32, Line::Ferry},
    {64, Line::Metro},
    {128, Line::Tramway},
};

void configure(HafasMgateParser &parser)
{
    parser.setLocationIdentifierTypes(QStringLiteral("fuzz"), QStringLiteral("uic"));
    parser.setLineModeMap(lineModes, std::size(lineModes));
    parser.setStandardLocationIdentfierCountries({80, 81, 85});
    std::vector<HafasMgateProductNameMapping> mappings;
    mappings.push_back(
        {8, {QStringLiteral("/prodCtx/line"), QStringLiteral("/nameS")}, {QStringLiteral("/prodCtx/num")}});
    mappings.push_back({-1, {QStringLiteral("/addName")}, {}});
    parser.setProductNameMappings(std::move(mappings));
}

} // namespace

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::input(data, size);
    HafasMgateParser parser;
    configure(parser);
    parser.parseDepartures(body);
    parser.parseLocations(body);
    parser.parseJourneys(body);
    return 0;
}
