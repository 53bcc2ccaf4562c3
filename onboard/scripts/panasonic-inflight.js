// Panasonic in-flight portals, in two versions of the flight data.

// Sets obj[key] unless the portal gave nothing, so that missing values stay unset.
function put(obj, key, value) {
    if (value !== undefined && value !== null && value !== "" && !(typeof value === "number" && isNaN(value))) {
        obj[key] = value;
    }
}

// Version 1 gives degrees times 1000, negative values offset by 80000000.
function v1Degrees(value) {
    var v = Number(value);
    if (v > 80000000) {
        v = -(v - 80000000);
    }
    return v / 1000;
}

function airportV1(data, prefix) {
    var iata = data["td_id_fltdata_" + prefix + "_baggage_id"];
    var loc = { identifier: {} };
    put(loc.identifier, "iata", iata);
    put(loc.identifier, "icao", data["td_id_fltdata_" + prefix + "_id"]);
    put(loc, "name", iata);
    put(loc, "latitude", v1Degrees(data["td_id_fltdata_" + prefix + "_latitude"]));
    put(loc, "longitude", v1Degrees(data["td_id_fltdata_" + prefix + "_longitude"]));
    return loc;
}

function airportV2(data, prefix) {
    var iata = data[prefix + "_iata"];
    var loc = { identifier: {} };
    put(loc.identifier, "iata", iata);
    put(loc.identifier, "icao", data[prefix + "_icao"]);
    put(loc, "name", iata);
    var coordinates = data[prefix + "_coordinates"];
    if (coordinates) {
        put(loc, "latitude", coordinates.latitude);
        put(loc, "longitude", coordinates.longitude);
    }
    return loc;
}

function flightSection(flightNumber, from, to) {
    var line = { mode: "Air" };
    put(line, "name", flightNumber);
    return { mode: "PublicTransport", route: { line: line }, from: from, to: to };
}

function parseCurrentPositionV1(response) {
    return {
        latitude: v1Degrees(response.td_id_fltdata_present_position_latitude),
        longitude: v1Degrees(response.td_id_fltdata_present_position_longitude),
        speed: response.td_id_fltdata_ground_speed * 1.852, // knots
        heading: response.td_id_fltdata_true_heading,
        altitude: response.td_id_fltdata_altitude * 0.3048 // feet
    };
}

function parseCurrentPositionV2(response) {
    var pos = {
        speed: response.ground_speed_knots * 1.852,
        heading: response.true_heading_degree,
        altitude: response.altitude_feet * 0.3048
    };
    if (response.current_coordinates) {
        pos.latitude = response.current_coordinates.latitude;
        pos.longitude = response.current_coordinates.longitude;
    }
    if (response.current_utc_date && response.current_utc_time) {
        pos.timestamp = response.current_utc_date + "T" + response.current_utc_time + "Z";
    }
    return pos;
}

function parseFlightV1(response) {
    var section = flightSection(response.td_id_fltdata_flight_number, airportV1(response, "departure"),
                                airportV1(response, "destination"));
    // nautical miles: the distance flown so far (the larger of two counters) plus what is left
    var flown = Math.max(Number(response.td_id_fltdata_distance_from_origin),
                         Number(response.td_id_fltdata_distance_traveled));
    put(section, "distance", Math.round((flown + Number(response.td_id_fltdata_distance_to_destination)) * 1852));
    return { sections: [section] };
}

function parseFlightV2(response) {
    var section = flightSection(response.flight_number, airportV2(response, "departure"),
                                airportV2(response, "destination"));
    put(section, "distance", Math.round((Number(response.distance_from_departure_nautical_miles)
                                         + Number(response.distance_to_destination_nautical_miles)) * 1852));
    put(section, "expectedDepartureTime", response.takeoff_time_utc);
    if (response.current_utc_date && response.estimated_arrival_time_utc) {
        // a UTC time of day ("HH:mm") on today's UTC date
        section.expectedArrivalTime = response.current_utc_date + "T" + response.estimated_arrival_time_utc + ":00Z";
    }
    return { sections: [section] };
}
