#ifndef VELMORA_POLYLINEDECODER_H
#define VELMORA_POLYLINEDECODER_H

#include "velmora_export.h"

#include <QByteArray>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cstring>

namespace Velmora {

/** The non-template part of the decoder of encoded polylines (the "Encoded Polyline Algorithm Format").
 *
 *  The decoder does not own the encoded text: the buffer given at construction must outlive it.
 *  Decoding stops at the end of the buffer or at the first NUL character.
 */
class VELMORA_EXPORT PolylineDecoderBase
{
public:
    /** Reads one number at the cursor, without adding it to any accumulator.
     *  Returns INT_MAX (2147483647) when the text ends or a NUL character comes before the number is complete.
     */
    int readNextIntNonDifferential();

protected:
    PolylineDecoderBase(const char *data, qsizetype size) noexcept
        : m_it(data)
        , m_end(data + size)
    { }
    PolylineDecoderBase(const PolylineDecoderBase &) = delete;
    PolylineDecoderBase &operator=(const PolylineDecoderBase &) = delete;
    ~PolylineDecoderBase() = default;

    /** True while there is input left before the end or a NUL character. */
    bool hasMoreInput() const noexcept { return m_it != m_end && *m_it != '\0'; }
    /** Number of bytes left, an upper bound for the numbers still to come. */
    qsizetype remainingBytes() const noexcept { return m_end - m_it; }

    /** Reads one number at the cursor into @p value; false (and @p value untouched) for a truncated number. */
    bool readNextValue(int &value) noexcept;

    const char *m_it;
    const char *m_end;
    int m_dimension = 0;
    // 64 bits, so that summing the deltas of a long or hostile polyline cannot overflow.
    qint64 *m_accumulators = nullptr;
};

/** Decoder of encoded polylines with @p N interleaved, differentially encoded dimensions.
 *
 *  The backends use the two-dimensional form, whose encoded order is latitude then longitude, in units of 1e-5
 *  degrees.
 */
template<int N>
class PolylineDecoder : public PolylineDecoderBase
{
    static_assert(N >= 1, "a polyline has at least one dimension");

public:
    /** Decodes @p size bytes at @p data, which must stay valid while the decoder is used. */
    PolylineDecoder(const char *data, qsizetype size) noexcept
        : PolylineDecoderBase(data, size)
    {
        m_accumulators = m_accumulatorStorage.data();
    }
    /** Decodes a NUL-terminated text, which must stay valid while the decoder is used. */
    explicit PolylineDecoder(const char *data) noexcept
        : PolylineDecoder(data, data ? qsizetype(std::strlen(data)) : 0)
    { }
    /** Decodes @p data, which must stay alive and unmodified while the decoder is used. */
    explicit PolylineDecoder(const QByteArray &data) noexcept
        : PolylineDecoder(data.constData(), data.size())
    { }
    // The decoder does not copy the text, so a temporary byte array would leave it dangling.
    explicit PolylineDecoder(QByteArray &&) = delete;

    PolylineDecoder(const PolylineDecoder &) = delete;
    PolylineDecoder &operator=(const PolylineDecoder &) = delete;

    /** Appends up to @p count points to @p polygon, all remaining points when @p count is negative.
     *
     *  Points are (longitude, latitude). Decoding stops before a point whose numbers are cut off, so only
     *  complete points are appended; the next call continues after the last point read.
     */
    void readPolygon(QPolygonF &polygon, int count = -1)
    {
        static_assert(N == 2, "polygons are read from two-dimensional polylines");
        if (count > 0) {
            // Every number takes at least one byte, which bounds what a bogus count can make us allocate.
            const qsizetype possible = remainingBytes() / N;
            polygon.reserve(polygon.size() + std::min<qsizetype>(count, possible));
        }
        std::array<int, N> deltas = {};
        while (count != 0 && hasMoreInput()) {
            for (auto &delta : deltas) {
                if (!readNextValue(delta)) {
                    return;
                }
            }
            for (const auto delta : deltas) {
                m_accumulators[m_dimension] += delta;
                m_dimension = (m_dimension + 1) % N;
            }
            polygon.push_back(QPointF(m_accumulators[1] / 1.0e5, m_accumulators[0] / 1.0e5));
            if (count > 0) {
                --count;
            }
        }
    }

private:
    std::array<qint64, N> m_accumulatorStorage = {};
};

} // namespace Velmora

#endif // VELMORA_POLYLINEDECODER_H
