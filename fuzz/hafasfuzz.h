#ifndef VELMORA_HAFASFUZZ_H
#define VELMORA_HAFASFUZZ_H

#include <hafasparser.h>

#include <iterator>

namespace Velmora {
namespace Fuzz {

/** A product table like the backends' ones, sorted by bit value. */
inline constexpr HafasLineModeMapEntry hafasLineModes[] = {
    {1, Line::LongDistanceTrain}, {2, Line::Train}, {4, Line::LocalTrain}, {8, Line::RapidTransit},
    {16, Line::Bus},  {32, Line::Ferry},  {64, Line::Metro},      {128, Line::Tramway},
};

/** Configures @p parser the way HafasBackend::configureParser() does from a network configuration. */
inline void configureHafasParser(HafasParser &parser)
{
    parser.setLocationIdentifierTypes(QStringLiteral("fuzz"), QStringLiteral("uic"));
    parser.setLineModeMap(hafasLineModes, std::size(hafasLineModes));
    parser.setStandardLocationIdentfierCountries({80, 81, 85});
}

} // namespace Fuzz
} // namespace Velmora

#endif // VELMORA_HAFASFUZZ_H
