// The parser of the full XML EFA dialect.

#include "efafuzz.h"

#include <efaxmlparser.h>

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Velmora::Fuzz::parseEfaAnswer<Velmora::EfaXmlParser>(data, size);
    return 0;
}
