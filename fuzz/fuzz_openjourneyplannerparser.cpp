// The reader of OpenJourneyPlanner 1.0 and TRIAS 1.2 answers (one parser for both dialects): location
// information, stop events and trips, each read by a parser of its own as the backend does.

#include "fuzzsupport.h"

#include <openjourneyplannerparser.h>

using namespace Velmora;

namespace {

template<typename Parse>
void readWith(const QByteArray &body, Parse parse)
{
    OpenJourneyPlannerParser parser;
    parser.setLocationIdentifierType(QStringLiteral("fuzz"));
    parser.setUicLocationIdentifierType(QStringLiteral("uic"));
    (parser.*parse)(body);
    parser.errorMessage();
}

} // namespace

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::input(data, size);
    readWith(body, &OpenJourneyPlannerParser::parseLocationInformationResponse);
    readWith(body, &OpenJourneyPlannerParser::parseStopEventResponse);
    readWith(body, &OpenJourneyPlannerParser::parseTripResponse);
    return 0;
}
