// The reader of Navitia answers: journeys, departures, arrivals, place searches and error bodies, each
// read by a parser of its own as the backend does.

#include "fuzzsupport.h"

#include <navitiaparser.h>

#include <QJsonDocument>

using namespace Velmora;

namespace {

/** A body that is no JSON object is a parse error and gives nothing. */
template<typename T>
void checkAnswer(const NavitiaParser &parser, const std::vector<T> &results, bool isObject)
{
    Fuzz::check(parser.parseError != isObject, "parse error not set for a body that is no object, or set for one");
    Fuzz::check(parser.parseError == !parser.parseErrorString.isEmpty(), "parse error without its text");
    Fuzz::check(isObject || (results.empty() && parser.nextLink.isEmpty() && parser.prevLink.isEmpty()),
                "results or links from a body that is no object");
}

template<typename Parse>
void readWith(const QByteArray &body, bool isObject, Parse parse)
{
    NavitiaParser parser;
    const auto results = (parser.*parse)(body);
    checkAnswer(parser, results, isObject);
}

} // namespace

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::input(data, size);
    const bool isObject = QJsonDocument::fromJson(body).isObject();
    readWith(body, isObject, &NavitiaParser::parseJourneys);
    readWith(body, isObject, &NavitiaParser::parseDepartures);
    readWith(body, isObject, &NavitiaParser::parseArrivals);
    readWith(body, isObject, &NavitiaParser::parsePlaces);
    readWith(body, isObject, &NavitiaParser::parsePlacesNearby);
    NavitiaParser::parseErrorMessage(body);
    return 0;
}
