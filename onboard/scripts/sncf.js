// SNCF portals (TGV INOUI, Lyria, Intercités).

// Sets obj[key] unless the portal gave nothing, so that missing values stay unset.
function put(obj, key, value) {
    if (value !== undefined && value !== null && value !== "") {
        obj[key] = value;
    }
}

function parseGps(response) {
    return {
        latitude: response.latitude,
        longitude: response.longitude,
        heading: response.heading,
        altitude: response.altitude,
        speed: response.speed * 3.6 // m/s
    };
}

function parseDetails(response) {
    var line = { mode: "LongDistanceTrain" };
    if (response.carrier && response.number) {
        line.name = response.carrier + " " + response.number;
    }
    var section = { mode: "PublicTransport", route: { line: line }, intermediateStops: [] };
    var stops = response.stops || [];
    for (var i = 0; i < stops.length; ++i) {
        var s = stops[i];
        var loc = { type: "Stop" };
        put(loc, "name", s.label);
        if (s.coordinates) {
            put(loc, "latitude", s.coordinates.latitude);
            put(loc, "longitude", s.coordinates.longitude);
        }
        if (s.code) {
            loc.identifier = { sncf: String(s.code) };
        }
        var stop = { stopPoint: loc };
        put(stop, "scheduledDepartureTime", s.theoricDate);
        put(stop, "expectedDepartureTime", s.realDate);
        // the terminus is listed with its departure times only
        if (i === stops.length - 1) {
            put(stop, "scheduledArrivalTime", s.theoricDate);
            put(stop, "expectedArrivalTime", s.realDate);
        }
        section.intermediateStops.push(stop);
    }
    return { sections: [section] };
}
