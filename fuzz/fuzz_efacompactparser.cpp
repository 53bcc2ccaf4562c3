// The parser of the compact EFA dialect.

#include "efafuzz.h"

#include <efacompactparser.h>

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Velmora::Fuzz::parseEfaAnswer<Velmora::EfaCompactParser>(data, size);
    return 0;
}
