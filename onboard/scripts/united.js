// United Airlines in-flight portal: the session data carries the flight information ("flifo").

// Sets obj[key] unless the portal gave nothing, so that missing values stay unset.
function put(obj, key, value) {
    if (value !== undefined && value !== null && value !== "") {
        obj[key] = value;
    }
}

var monthNames = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

// "25 December 2023 9:15 PM" as "2023-12-25T21:15:00", the airport's wall-clock time without a zone.
// 12 AM is midnight and 12 PM noon. Built as if in UTC, so the device's time zone does not shift it.
function parseDateTime(text) {
    var m = /(\d+) ([A-Z][a-z]+) (\d+) (\d+):(\d\d) (AM|PM)/.exec(String(text));
    if (!m) {
        return undefined;
    }
    var month = monthNames.indexOf(m[2].substr(0, 3));
    if (month < 0) {
        return undefined;
    }
    var hour = parseInt(m[4], 10) % 12 + (m[6] === "PM" ? 12 : 0);
    var t = Date.UTC(parseInt(m[3], 10), month, parseInt(m[1], 10), hour, parseInt(m[5], 10));
    return new Date(t).toISOString().substr(0, 19);
}

function parseJourney(response) {
    var flifo = response.flifo;
    if (!flifo) {
        return {};
    }
    var line = { mode: "Air" };
    put(line, "name", flifo.flightNumber);
    var section = { mode: "PublicTransport", route: { line: line }, from: {}, to: {} };
    if (flifo.originAirportCode) {
        section.from.identifier = { iata: flifo.originAirportCode };
    }
    put(section.from, "name", flifo.originCity);
    if (flifo.destinationAirportCode) {
        section.to.identifier = { iata: flifo.destinationAirportCode };
    }
    put(section.to, "name", flifo.destinationCity);
    put(section, "scheduledArrivalTime", parseDateTime(flifo.scheduledArrivalTimeLocal));
    put(section, "expectedArrivalTime", parseDateTime(flifo.estimatedArrivalTimeLocal));
    put(section, "scheduledDepartureTime", parseDateTime(flifo.scheduledDepartureTimeLocal));
    put(section, "expectedDepartureTime", parseDateTime(flifo.actualDepartureTimeLocal));
    put(section, "scheduledDeparturePlatform", flifo.departureGate);
    put(section, "scheduledArrivalPlatform", flifo.arrivalGate);
    return { sections: [section] };
}
