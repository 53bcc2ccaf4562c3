// The whole-body operations of the mgate parser: station boards, location searches and trip searches.

#include "fuzzsupport.h"
#include "hafasfuzz.h"

#include <hafasmgateparser.h>

using namespace Velmora;

namespace {

void configure(HafasMgateParser &parser)
{
    Fuzz::configureHafasParser(parser);
    std::vector<HafasMgateProductNameMapping> mappings;
    // This entry fills both path lists, with two paths in the first; the next one leaves its
    // second list empty, so parsing runs with both shapes.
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
    // Must precede the parse calls, or they would run without the mappings.
    configure(parser);
    // All three operations share one parser, so whatever state one leaves behind is there for the
    // next.
    parser.parseDepartures(body);
    parser.parseLocations(body);
    parser.parseJourneys(body);
    return 0;
}
