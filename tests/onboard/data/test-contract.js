// Entry points for the tests of the scripted portal backend.

// The answer's own properties are the position.
function echoPosition(response) {
    return response;
}

function positionFromArray(response) {
    return { latitude: Array.isArray(response) ? response.length : -1 };
}

function keyCount(response) {
    return { latitude: Object.keys(response).length };
}

function undefinedResult(response) {
    return undefined;
}

function throwing(response) {
    throw new Error("portal answer not understood");
}

function endless(response) {
    var i = 0;
    while (true) {
        ++i;
    }
}

var notAFunction = 42;

// Only the console is there: no network, files, processes or Qt helpers.
function sandbox(response) {
    var closed = typeof XMLHttpRequest === "undefined" && typeof Qt === "undefined" && typeof qsTr === "undefined"
        && typeof require === "undefined" && typeof console === "object";
    return { latitude: closed ? 1 : 0 };
}

// The answer's keys as notes of one section.
function journeyKeys(response) {
    return { sections: [{ mode: "PublicTransport", notes: Array.isArray(response) ? ["array"] : Object.keys(response) }] };
}

// One section with response.stops stops named "Stop 0", ..., departing at response.from when given.
function stops(response) {
    var section = { mode: "PublicTransport", intermediateStops: [] };
    if (response.from) {
        section.from = { name: response.from };
    }
    for (var i = 0; i < response.stops; ++i) {
        section.intermediateStops.push({ stopPoint: { type: "Stop", name: "Stop " + i } });
    }
    return { sections: [section] };
}
