// ÖBB Railnet: GPS position and the combined passenger information of the train.

// Sets obj[key] unless the portal gave nothing, so that missing values stay unset.
function put(obj, key, value) {
    if (value !== undefined && value !== null && value !== "") {
        obj[key] = value;
    }
}

function parseGps(response) {
    var pos = { latitude: response.Latitude, longitude: response.Longitude };
    if (response.JSON) {
        pos.speed = response.JSON.speed;
    }
    return pos;
}

function parseJourney(response) {
    var line = { mode: "LongDistanceTrain" };
    if (response.trainType && response.lineNumber) {
        line.name = response.trainType + " " + response.lineNumber;
    }
    var section = { mode: "PublicTransport", route: { line: line }, intermediateStops: [] };

    // Stop times are wall-clock times of the day; the date comes from the train's latest status ("2023-05-01T").
    var day;
    if (response.latestStatus && response.latestStatus.dateTime) {
        day = String(response.latestStatus.dateTime).substr(0, 11);
    }
    function dayTime(time) {
        return day && time ? day + time : undefined;
    }

    var stations = response.stations || [];
    for (var i = 0; i < stations.length; ++i) {
        var s = stations[i];
        var loc = { type: "Stop" };
        if (s.name) {
            put(loc, "name", s.name.de);
        }
        if (s.id) {
            loc.identifier = { ibnr: String(s.id) };
        }
        var stop = { stopPoint: loc };
        if (s.departure) {
            put(stop, "scheduledDepartureTime", dayTime(s.departure.scheduled));
            put(stop, "expectedDepartureTime", dayTime(s.departure.forecast));
        }
        if (s.arrival) {
            put(stop, "scheduledArrivalTime", dayTime(s.arrival.scheduled));
            put(stop, "expectedArrivalTime", dayTime(s.arrival.forecast));
        }
        put(stop, "expectedPlatform", s.track);
        section.intermediateStops.push(stop);
    }
    return { sections: [section] };
}
