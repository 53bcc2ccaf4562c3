// The stop searches of the HAFAS query interface: by name (JSON, maybe in a JSONP wrapper) and by
// coordinate (a script object literal).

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
    parser.parseGetStopResponse(body);
    parser.parseQueryLocationResponse(body);
    return 0;
}
