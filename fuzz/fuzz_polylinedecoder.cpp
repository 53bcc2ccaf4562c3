// The decoder of encoded polylines, in steps of a few points and as plain numbers.

#include "fuzzsupport.h"

#include <polylinedecoder.h>

#include <climits>

using namespace Velmora;

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the step: all points at once (-1) or up to 6 per call.
    const int step = int(data[0] % 8) - 1;
    const QByteArray text = Fuzz::input(data + 1, size - 1);

    {
        PolylineDecoder<2> decoder(text);
        QPolygonF polygon;
        qsizetype before = -1;
        while (step != 0 && polygon.size() != before) {
            before = polygon.size();
            decoder.readPolygon(polygon, step);
            Fuzz::check(step < 0 || polygon.size() - before <= step, "more points than asked for");
        }
        // Every number takes at least one byte, a point two numbers.
        Fuzz::check(polygon.size() <= text.size() / 2, "more points than the text can hold");
    }
    {
        PolylineDecoder<3> decoder(text.constData());
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (decoder.readNextIntNonDifferential() == INT_MAX) {
                break;
            }
        }
    }
    return 0;
}
