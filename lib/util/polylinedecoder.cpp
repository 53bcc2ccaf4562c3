#include "polylinedecoder.h"

#include <climits>

using namespace Velmora;

bool PolylineDecoderBase::readNextValue(int &value) noexcept
{
    // Unsigned throughout: chunks beyond 32 bits are dropped rather than shifted out of range.
    quint32 bits = 0;
    int shift = 0;
    while (m_it != m_end && *m_it != '\0') {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(*m_it) - 63);
        ++m_it;
        if (shift < 32) {
            bits |= quint32(c & 0x1F) << shift;
            shift += 5;
        }
        if (c <= 31) {
            // Zig-zag decoding: the lowest bit carries the sign.
            value = static_cast<int>((bits >> 1) ^ (0u - (bits & 1u)));
            return true;
        }
    }
    return false;
}

int PolylineDecoderBase::readNextIntNonDifferential()
{
    int value = 0;
    return readNextValue(value) ? value : INT_MAX;
}
