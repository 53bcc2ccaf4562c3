// Removal of JSONP wrappers.

#include "fuzzsupport.h"

#include <jsonp.h>

using namespace Velmora;

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = Fuzz::input(data, size);
    const QByteArray json = JsonP::decode(text);
    // What comes back is the input or a piece of it, never anything else.
    Fuzz::check(json.size() <= text.size() && text.contains(json), "not a part of the input");
    return 0;
}
