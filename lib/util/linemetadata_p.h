#ifndef VELMORA_LINEMETADATA_P_H
#define VELMORA_LINEMETADATA_P_H

#include "linemetadata.h"

#include <cstdint>

// Record layout of the embedded line table. The generated linemetadata_data_p.h fills these arrays:
//   depthIndex      12 records {depth, first node}, depth descending 27 .. 16
//   nodes           {cell key, value}, ascending by key within each depth
//   candidateLists  uint16 content indices, each list ended by LineMetaDataListEnd
//   namePool        NUL-terminated UTF-8 line names
//   logoPool        NUL-terminated UTF-8 image file names
//   contents        LineMetaDataContent records
//   modeTable       int32 Line::Mode values by mode index
// All integers are little-endian byte sequences, so the table reads the same on every host.
namespace Velmora {

struct LineMetaDataDepthIndex
{
    uint8_t depth;
    uint8_t firstNode[2];
};
static_assert(sizeof(LineMetaDataDepthIndex) == 3, "depth index records are packed 3-byte records");

struct LineMetaDataNode
{
    uint8_t key[4];
    uint8_t value[2];
};
static_assert(sizeof(LineMetaDataNode) == 6, "nodes are packed 6-byte records");

constexpr uint16_t LineMetaDataListEnd = 0xFFFF;
constexpr int LineMetaDataMinDepth = 16;
constexpr int LineMetaDataMaxDepth = 27;
constexpr int LineMetaDataModeCount = 5;
/** Upper bound of the UTF-16 length of a table name; the generator refuses longer names. */
constexpr int LineMetaDataMaxNameLength = 64;

namespace LineMetaDataFormat {

constexpr uint16_t readUInt16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

constexpr uint32_t readUInt32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint16_t nameOffset(const LineMetaDataContent &c)
{
    return readUInt16(c.nameAndMode) & 0x1FFF;
}

constexpr int modeIndex(const LineMetaDataContent &c)
{
    return readUInt16(c.nameAndMode) >> 13;
}

/** Spreads the 32 bits of @p v to the even bits of the result. */
constexpr uint64_t spreadBits(uint32_t v)
{
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x << 2)) & 0x3333333333333333ull;
    x = (x | (x << 1)) & 0x5555555555555555ull;
    return x;
}

/** Morton code of a coordinate: bit j of the latitude term at 2j, of the longitude term at 2j + 1. */
constexpr uint64_t mortonCode(uint32_t latitudeTerm, uint32_t longitudeTerm)
{
    return spreadBits(latitudeTerm) | (spreadBits(longitudeTerm) << 1);
}

/** Cell key of the coordinate's Morton code @p z at depth @p depth. */
constexpr uint32_t cellKey(uint64_t z, int depth)
{
    return uint32_t(z >> (2 * depth));
}

} // namespace LineMetaDataFormat
} // namespace Velmora

#endif // VELMORA_LINEMETADATA_P_H
