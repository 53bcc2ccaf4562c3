// Icomera's "ombord" portal (SJ, Eurostar, Thalys, Trenitalia Frecce): a GPS fix with its fix mode.

function parsePosition(response) {
    // mode 0 and 1: no fix
    if (response.mode < 2) {
        return {};
    }
    return {
        latitude: response.latitude,
        longitude: response.longitude,
        speed: response.speed * 3.6, // m/s
        heading: response.cmg,
        altitude: response.altitude
    };
}
