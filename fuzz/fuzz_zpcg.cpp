// The answer readers of the ŽPCG backend: the operator's station list, matched against the embedded
// station file, the candidate trains of a journey search and the timetable of each train. The input holds
// the answers to a fresh backend's requests in order, separated by NUL bytes: the station list, the
// search, then one timetable per candidate train. A name search afterwards is answered from the stations.

#include "operatorfuzz.h"

#include <zpcgbackend.h>

using namespace Velmora;

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Podgorica to Bar, as in the tests' search answer.
    static const auto journey = Fuzz::operatorJourney(
        Fuzz::operatorStop(QStringLiteral("zpcgname"), QStringLiteral("Podgorica"), QStringLiteral("Podgorica")),
        Fuzz::operatorStop(QStringLiteral("zpcgname"), QStringLiteral("Bar"), QStringLiteral("Bar")),
        QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone("Europe/Podgorica")));
    Fuzz::runOperatorQueries<ZPCGBackend>(QStringLiteral("me_zpcg"), journey, QStringLiteral("Bar"),
                                          Fuzz::input(data, size));
    return 0;
}
