// The station board reader of the HAFAS query interface (XML), as departures and as arrivals.

#include "fuzzsupport.h"
#include "hafasfuzz.h"

#include <hafasqueryparser.h>

using namespace Velmora;

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::input(data, size);
    HafasQueryParser parser;
    Fuzz::configureHafasParser(parser);
    parser.parseStationBoardResponse(body, false);
    parser.parseStationBoardResponse(body, true);
    return 0;
}
