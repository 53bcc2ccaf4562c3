#ifndef VELMORA_EFAFUZZ_H
#define VELMORA_EFAFUZZ_H

#include "fuzzsupport.h"

namespace Velmora {
namespace Fuzz {

/** The three parse operations of an EFA dialect, each on its own parser as the backend uses them. */
template<typename Parser>
void parseEfaAnswer(const uint8_t *data, size_t size)
{
    const QByteArray body = input(data, size);
    const auto withParser = [&body](auto parse) {
        Parser parser;
        parser.setLocationIdentifierType(QStringLiteral("fuzz"));
        parse(parser, body);
    };
    withParser([](Parser &parser, const QByteArray &body) { parser.parseStopFinderResponse(body); });
    withParser([](Parser &parser, const QByteArray &body) { parser.parseDmResponse(body); });
    withParser([](Parser &parser, const QByteArray &body) { parser.parseTripResponse(body); });
}

} // namespace Fuzz
} // namespace Velmora

#endif // VELMORA_EFAFUZZ_H
