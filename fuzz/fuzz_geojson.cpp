// The GeoJSON geometry readers, on objects (geometries) and arrays (positions and rings).

#include "fuzzsupport.h"

#include <geojson.h>

#include <QJsonDocument>

using namespace Velmora;

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto doc = QJsonDocument::fromJson(Fuzz::input(data, size));
    // Invalid JSON gives a null document, neither object nor array, so no reader runs.
    if (doc.isObject()) {
        const auto geometry = doc.object();
        // The geometry's type is not checked first, so each reader also meets types it is not
        // meant for, and the writers take whatever comes back.
        GeoJson::writeCoordinate(GeoJson::readPoint(geometry));
        GeoJson::writeLineString(GeoJson::readLineString(geometry));
        GeoJson::readOuterPolygon(geometry);
        GeoJson::readOuterPolygons(geometry);
    } else if (doc.isArray()) {
        const auto array = doc.array();
        // A flat [13.4, 52.5] reaches the list and ring readers too.
        GeoJson::readCoordinate(array);
        GeoJson::readCoordinates(array);
        GeoJson::readOuterRing(array);
    }
    return 0;
}
