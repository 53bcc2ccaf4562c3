// Deutsche Bahn: the ICE portal (status and trip) and the Zugportal of regional trains.

// Sets obj[key] unless the portal gave nothing, so that missing values stay unset.
function put(obj, key, value) {
    if (value !== undefined && value !== null && value !== "" && !(typeof value === "number" && isNaN(value))) {
        obj[key] = value;
    }
}

// The ICE portal gives times in milliseconds since the epoch.
function iceTime(ms) {
    if (typeof ms !== "number") {
        return undefined;
    }
    return new Date(ms).toISOString();
}

function parseICEStatus(response) {
    if (response.gpsStatus !== "VALID") {
        return {};
    }
    var pos = {};
    put(pos, "latitude", response.latitude);
    put(pos, "longitude", response.longitude);
    put(pos, "speed", response.speed);
    put(pos, "timestamp", iceTime(response.serverTime));
    return pos;
}

function parseICETrip(response) {
    var trip = response.trip;
    if (!trip) {
        return {};
    }
    var line = { mode: "LongDistanceTrain" };
    if (trip.trainType && trip.vzn) {
        line.name = trip.trainType + " " + trip.vzn;
    }
    var route = { line: line };
    if (trip.stopInfo) {
        put(route, "direction", trip.stopInfo.finalStationName);
    }
    var section = { mode: "PublicTransport", route: route, intermediateStops: [] };
    put(section, "distance", trip.totalDistance);

    var stops = trip.stops || [];
    for (var i = 0; i < stops.length; ++i) {
        var s = stops[i];
        var station = s.station || {};
        var loc = { type: "Stop" };
        put(loc, "name", station.name);
        if (station.geocoordinates) {
            put(loc, "latitude", station.geocoordinates.latitude);
            put(loc, "longitude", station.geocoordinates.longitude);
        }
        if (station.evaNr) {
            // "8002553_00": the station number followed by a platform group
            loc.identifier = { ibnr: String(station.evaNr).substr(0, 7) };
        }
        var stop = { stopPoint: loc };
        if (s.track) {
            put(stop, "scheduledPlatform", s.track.scheduled);
            put(stop, "expectedPlatform", s.track.actual);
        }
        var tt = s.timetable || {};
        put(stop, "scheduledDepartureTime", iceTime(tt.scheduledDepartureTime));
        put(stop, "expectedDepartureTime", iceTime(tt.actualDepartureTime));
        put(stop, "scheduledArrivalTime", iceTime(tt.scheduledArrivalTime));
        put(stop, "expectedArrivalTime", iceTime(tt.actualArrivalTime));
        if (s.delayReasons) {
            var notes = [];
            for (var j = 0; j < s.delayReasons.length; ++j) {
                if (s.delayReasons[j] && s.delayReasons[j].text) {
                    notes.push(s.delayReasons[j].text);
                }
            }
            if (notes.length > 0) {
                stop.notes = notes;
            }
        }
        if (s.info && s.info.status === 1 && s.info.distanceFromStart === 0) {
            stop.disruptionEffect = "NoService";
        }
        section.intermediateStops.push(stop);
    }
    return { sections: [section] };
}

function parseZugportalTrip(response) {
    var line = { mode: response.type === "CITY_TRAIN" ? "RapidTransit" : "Train" };
    put(line, "name", response.name);
    var section = { mode: "PublicTransport", route: { line: line }, intermediateStops: [] };

    var stops = response.stops || [];
    for (var i = 0; i < stops.length; ++i) {
        var s = stops[i];
        var station = s.station || {};
        var loc = { type: "Stop" };
        put(loc, "name", station.name);
        if (station.evaNo) {
            loc.identifier = { ibnr: String(station.evaNo) };
        }
        if (station.position) {
            put(loc, "latitude", station.position.latitude);
            put(loc, "longitude", station.position.longitude);
        }
        var stop = { stopPoint: loc };
        if (s.track) {
            put(stop, "scheduledPlatform", s.track.target);
            put(stop, "expectedPlatform", s.track.prediction);
        }
        if (s.departureTime) {
            put(stop, "scheduledDepartureTime", s.departureTime.target);
            put(stop, "expectedDepartureTime", s.departureTime.predicted);
        }
        if (s.arrivalTime) {
            put(stop, "scheduledArrivalTime", s.arrivalTime.target);
            put(stop, "expectedArrivalTime", s.arrivalTime.predicted);
        }
        if (s.status === "Canceled" || s.canceled === true) {
            stop.disruptionEffect = "NoService";
        }
        var messages = s.messages || [];
        var notes = [];
        for (var j = 0; j < messages.length; ++j) {
            if (messages[j] && messages[j].type === "CUSTOMER_REASON") {
                var text = messages[j].textShort || messages[j].text;
                if (text) {
                    notes.push(text);
                }
            }
        }
        if (notes.length > 0) {
            stop.notes = notes;
        }
        section.intermediateStops.push(stop);
    }

    var hims = response.hims || [];
    var sectionNotes = [];
    for (var k = 0; k < hims.length; ++k) {
        var caption = hims[k] && (hims[k].captionHtml || hims[k].caption);
        if (caption) {
            sectionNotes.push(caption);
        }
    }
    if (sectionNotes.length > 0) {
        section.notes = sectionNotes;
    }
    return { sections: [section] };
}
