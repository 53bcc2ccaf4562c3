// The answer readers of the Srbijavoz backend: the operator's station list, joined with the embedded station
// file, and the train list of a journey search. The input holds the answers to a fresh backend's requests
// in order, separated by NUL bytes: the station list, then the train list. A name search afterwards is
// answered from the joined station data.

#include "operatorfuzz.h"

#include <srbijavozbackend.h>

using namespace Velmora;

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Beograd Centar to Novi Sad, the stations of the tests' station list.
    static const auto journey =
        Fuzz::operatorJourney(Fuzz::operatorStop(QStringLiteral("srbvozid"), QStringLiteral("16052")),
                              Fuzz::operatorStop(QStringLiteral("srbvozid"), QStringLiteral("16319")),
                              QDateTime(QDate(2022, 3, 19), QTime(12, 0), QTimeZone("Europe/Belgrade")));
    Fuzz::runOperatorQueries<SrbijavozBackend>(QStringLiteral("rs_srbijavoz"), journey, QStringLiteral("Novi Sad"),
                                               Fuzz::input(data, size));
    return 0;
}
