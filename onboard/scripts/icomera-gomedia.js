// Icomera's GoMedia passenger information (FlixBus, SBB).

// Sets obj[key] unless the portal gave nothing, so that missing values stay unset.
function put(obj, key, value) {
    if (value !== undefined && value !== null && value !== "") {
        obj[key] = value;
    }
}

function parsePosition(response) {
    return { latitude: response.latitude, longitude: response.longitude, speed: response.speed };
}

// Names come as a list (or a map) of translations; any one will do.
function firstValue(values) {
    var first;
    if (Array.isArray(values)) {
        first = values[0];
    } else if (values && typeof values === "object") {
        for (var key in values) {
            first = values[key];
            break;
        }
    }
    if (first && typeof first === "object") {
        return first.value;
    }
    return first;
}

function parseJourney(response) {
    var points = (response.journey && response.journey.calling_points) || [];
    var section = { mode: "PublicTransport", intermediateStops: [] };
    for (var i = 0; i < points.length; ++i) {
        var cp = points[i].calling_point || {};
        var loc = { type: "Stop" };
        if (points[i].display_name) {
            put(loc, "name", firstValue(points[i].display_name.values));
        }
        if (cp.id && cp.id.id) {
            loc.identifier = { uic: String(cp.id.id) };
        }
        put(loc, "timezone", cp.timezone);
        var stop = { stopPoint: loc };
        if (cp.departure_times) {
            put(stop, "scheduledDepartureTime", cp.departure_times.scheduled_time);
            put(stop, "expectedDepartureTime", cp.departure_times.actual_time);
        }
        if (cp.arrival_times) {
            put(stop, "scheduledArrivalTime", cp.arrival_times.scheduled_time);
            put(stop, "expectedArrivalTime", cp.arrival_times.actual_time);
        }
        put(stop, "scheduledPlatform", cp.platform);
        section.intermediateStops.push(stop);
    }
    return { sections: [section] };
}
