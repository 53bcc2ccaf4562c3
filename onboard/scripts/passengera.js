// Passengera portals (České dráhy, MÁV).

// Sets obj[key] unless the portal gave nothing, so that missing values stay unset.
function put(obj, key, value) {
    if (value !== undefined && value !== null && value !== "") {
        obj[key] = value;
    }
}

function parseRealtime(response) {
    return {
        latitude: response.gpsLat,
        longitude: response.gpsLng,
        speed: response.speed,
        altitude: response.altitude
    };
}

function parseCurrent(response) {
    var line = { mode: "LongDistanceTrain" };
    put(line, "name", response.name);
    var section = { mode: "PublicTransport", route: { line: line }, intermediateStops: [] };
    var times = response.connexionTimes || [];
    for (var i = 0; i < times.length; ++i) {
        var station = times[i].station || {};
        var loc = { type: "Stop" };
        put(loc, "name", station.name);
        put(loc, "latitude", station.gpsLat);
        put(loc, "longitude", station.gpsLng);
        if (station.city) {
            put(loc, "locality", station.city.name);
        }
        var stop = { stopPoint: loc };
        put(stop, "scheduledDepartureTime", times[i].timeDeparture);
        put(stop, "scheduledArrivalTime", times[i].timeArrival);
        section.intermediateStops.push(stop);
    }
    return { sections: [section] };
}
