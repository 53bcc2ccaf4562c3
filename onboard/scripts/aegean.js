// Aegean Airlines: the portal lists recent position fixes; the latest one counts.

function parsePositions(response) {
    if (!Array.isArray(response) || response.length === 0) {
        return {};
    }
    var latest = response[0];
    var latestTime = 0; // the epoch: the first fix wins when none has a later time
    for (var i = 0; i < response.length; ++i) {
        var t = Date.parse(response[i].created_at);
        if (t > latestTime) {
            latest = response[i];
            latestTime = t;
        }
    }
    var pos = {
        latitude: latest.latitude,
        longitude: latest.longitude,
        altitude: latest.altitude_meters,
        timestamp: latest.created_at
    };
    if (latest.speed_kilometers_per_hour !== null) {
        pos.speed = latest.speed_kilometers_per_hour;
    }
    if (latest.bearing_in_degree !== null) {
        pos.heading = latest.bearing_in_degree;
    }
    return pos;
}
