// The answer readers of the LTG Link backend: the stop list, the journeys of a search and the route (with
// intermediate stops) of each journey. The input holds the answers to a fresh backend's requests in order,
// separated by NUL bytes: the stop list, the search, then one route per journey found. A name search
// afterwards is answered from the stop list.

#include "operatorfuzz.h"

#include <ltglinkbackend.h>

using namespace Velmora;

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Between two stops of the tests' stop list.
    static const auto journey =
        Fuzz::operatorJourney(Fuzz::operatorStop(QStringLiteral("ltglinkint"), QStringLiteral("17")),
                              Fuzz::operatorStop(QStringLiteral("ltglinkint"), QStringLiteral("3")),
                              QDateTime(QDate(2024, 5, 1), QTime(9, 0), QTimeZone("Europe/Vilnius")));
    Fuzz::runOperatorQueries<LTGLinkBackend>(QStringLiteral("lt_ltglink"), journey, QStringLiteral("Kaunas"),
                                             Fuzz::input(data, size));
    return 0;
}
