// The reader of IVV ASS answers: locations, departures and journeys, each read by a parser of its own as
// the backend does.

#include "fuzzsupport.h"

#include <ivvassparser_p.h>

#include <QTimeZone>

using namespace Velmora;

namespace {

/** An answer with an error, or one that cannot be read, gives nothing. */
template<typename Parse>
void readWith(const QByteArray &body, Parse parse)
{
    static const QTimeZone zone("Europe/Berlin");
    IvvAssParser parser(zone, QStringLiteral("fuzz"));
    const auto results = (parser.*parse)(body);
    Fuzz::check(parser.errorMessage().isEmpty() || results.empty(), "results from an error answer");
}

} // namespace

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::input(data, size);
    readWith(body, &IvvAssParser::parseLocations);
    readWith(body, &IvvAssParser::parseDepartures);
    readWith(body, &IvvAssParser::parseJourneys);
    return 0;
}
