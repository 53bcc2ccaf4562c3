// fromJson of the value types the response cache stores (journeys, stopovers, locations, vehicles), and
// writing the result back.

#include "fuzzsupport.h"

#include <journey.h>
#include <location.h>
#include <stopover.h>
#include <vehicle.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Velmora;

namespace {

template<typename T>
void readAndWrite(const QJsonDocument &doc)
{
    if (doc.isArray()) {
        const auto values = T::fromJson(doc.array());
        Fuzz::check(values.size() <= std::size_t(doc.array().size()), "more values than array elements");
        T::toJson(values);
    } else if (doc.isObject()) {
        T::toJson(T::fromJson(doc.object()));
    }
}

} // namespace

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto doc = QJsonDocument::fromJson(Fuzz::input(data, size));
    readAndWrite<Journey>(doc);
    readAndWrite<Stopover>(doc);
    readAndWrite<Location>(doc);
    readAndWrite<Vehicle>(doc);
    return 0;
}
