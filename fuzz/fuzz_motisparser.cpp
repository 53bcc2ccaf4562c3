// The reader of MOTIS answers: stations, station-board events, connections and the foot and street routes
// of the path queries, each read by a parser of its own as the backend does.

#include "fuzzsupport.h"

#include <motisparser_p.h>

using namespace Velmora;

namespace {

/** An error envelope gives an empty result. */
template<typename Parse, typename IsEmpty>
void readWith(const QByteArray &body, Parse parse, IsEmpty isEmpty)
{
    MotisParser parser(QStringLiteral("fuzz"));
    const auto result = (parser.*parse)(body);
    Fuzz::check(!parser.hasError() || isEmpty(result), "a result from an error answer");
}

template<typename Parse>
void readList(const QByteArray &body, Parse parse)
{
    readWith(body, parse, [](const auto &list) { return list.empty(); });
}

} // namespace

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::input(data, size);
    readList(body, &MotisParser::parseStations);
    readList(body, &MotisParser::parseEvents);
    readWith(body, &MotisParser::parseConnections,
             [](const MotisConnectionResult &result) { return result.journeys.empty(); });
    readWith(body, &MotisParser::parsePprRoute, [](const Path &path) { return path.isEmpty(); });
    readWith(body, &MotisParser::parseOsrmRoute, [](const Path &path) { return path.isEmpty(); });
    return 0;
}
