// The reader of the accessibility-data service's answers (elevators and escalators near a coordinate), run
// through the backend's location query with the input as the answer.

#include "fuzznetwork.h"

#include <accessibilitycloudbackend.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>

#include <QMetaProperty>

using namespace Velmora;

namespace {

std::unique_ptr<AccessibilityCloudBackend> makeBackend()
{
    auto backend = std::make_unique<AccessibilityCloudBackend>();
    backend->setBackendId(QStringLiteral("fuzz"));
    const auto &mo = AccessibilityCloudBackend::staticMetaObject;
    mo.property(mo.indexOfProperty("token")).writeOnGadget(backend.get(), QStringLiteral("fuzz-token"));
    return backend;
}

LocationRequest equipmentRequest()
{
    LocationRequest request;
    request.setCoordinate(52.52f, 13.405f);
    request.setTypes(Location::Equipment);
    return request;
}

} // namespace

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::MemoryNetworkAccessManager nam({Fuzz::input(data, size)});
    const auto backend = makeBackend();
    Fuzz::runQuery(*backend, &AccessibilityCloudBackend::queryLocation, equipmentRequest(), nam);
    return 0;
}
