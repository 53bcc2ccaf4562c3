// The network-configuration loader: building the backend a configuration names, writing its options to the
// backend's properties and initialising it, and reading the configuration's public description.

#include "fuzzsupport.h"

#include <abstractbackend.h>
#include <backend_p.h>
#include <manager_p.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace Velmora;

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto doc = QJsonDocument::fromJson(Fuzz::input(data, size));
    if (!doc.isObject()) {
        return 0;
    }
    const auto config = doc.object();
    auto backend = ManagerPrivate::createBackend(config, QStringLiteral("fuzz.json"));
    if (backend) {
        backend->setBackendId(QStringLiteral("fuzz"));
        backend->init();
        backend->capabilities();
    }
    BackendPrivate::fromJson(config);
    return 0;
}
