// Lufthansa FlyNet and Eurowings: the flight data of the aircraft portal.

// Sets obj[key] unless the portal gave nothing, so that missing values stay unset.
function put(obj, key, value) {
    if (value !== undefined && value !== null && value !== "" && !(typeof value === "number" && isNaN(value))) {
        obj[key] = value;
    }
}

// "HH:mm" as minutes.
function durationMinutes(text) {
    var m = /^(\d+):(\d\d)$/.exec(String(text));
    return m ? parseInt(m[1], 10) * 60 + parseInt(m[2], 10) : undefined;
}

// An ISO 8601 date-time shifted by some minutes. The arithmetic is done on the wall-clock value, so the
// zone designator (or its absence) stays as given and the device's own time zone plays no part.
function addMinutes(text, minutes) {
    if (typeof minutes !== "number" || isNaN(minutes)) {
        return undefined;
    }
    var m = /^(\d{4})-(\d\d)-(\d\d)[T ](\d\d):(\d\d)(?::(\d\d))?(?:\.\d+)?(Z|[+-]\d\d(?::?\d\d)?)?$/.exec(String(text));
    if (!m) {
        return undefined;
    }
    var t = Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], m[6] ? +m[6] : 0) + minutes * 60000;
    return new Date(t).toISOString().substr(0, 19) + (m[7] || "");
}

function airport(a) {
    var loc = {};
    if (!a) {
        return loc;
    }
    put(loc, "name", a.code);
    if (a.code) {
        loc.identifier = { iata: a.code };
    }
    put(loc, "latitude", a.lat);
    put(loc, "longitude", a.lon);
    return loc;
}

function parsePosition(response) {
    return {
        latitude: response.lat,
        longitude: response.lon,
        speed: response.groundSpeed * 1.852, // knots
        heading: response.heading,
        altitude: response.altitude * 0.3048 // feet
    };
}

function parseJourney(response) {
    var line = { mode: "Air" };
    put(line, "name", response.flightNumber);
    var section = { mode: "PublicTransport", route: { line: line } };
    section.from = airport(response.orig);
    section.to = airport(response.dest);
    if (typeof response.distDest === "number") {
        section.distance = Math.round(response.distDest * 1852); // nautical miles
    }
    if (response.orig) {
        put(section, "expectedDepartureTime",
            addMinutes(response.orig.localTime, -durationMinutes(response.elapsedFlightTime)));
    }
    if (response.dest) {
        put(section, "scheduledArrivalTime", response.dest.localTimeAtArrival);
        put(section, "expectedArrivalTime", addMinutes(response.dest.localTime, durationMinutes(response.timeDest)));
    }
    return { sections: [section] };
}
