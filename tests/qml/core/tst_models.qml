import QtQml
import QtTest
import org.zanthe.velmora

// Managers and query models created in QML; the test configurations' backends answer from testServer.
TestCase {
    id: testCase
    name: "CoreModels"

    property locationRequest locationReq
    property stopoverRequest stopoverReq
    property journeyRequest journeyReq
    property location place

    Component {
        id: managerComponent
        Manager {}
    }
    Component {
        id: locationModelComponent
        LocationQueryModel {}
    }
    Component {
        id: stopoverModelComponent
        StopoverQueryModel {}
    }
    Component {
        id: journeyModelComponent
        JourneyQueryModel {}
    }
    Component {
        id: backendModelComponent
        BackendModel {}
    }

    function init() {
        testServer.reset();
    }

    function createManager() {
        const manager = createTemporaryObject(managerComponent, testCase);
        verify(manager);
        verify(testServer.attach(manager));
        return manager;
    }

    function createModel(component, manager) {
        const model = createTemporaryObject(component, testCase, { manager: manager });
        verify(model);
        return model;
    }

    function rows(model, role) {
        const result = [];
        for (let row = 0; row < model.rowCount(); ++row) {
            result.push(model.data(model.index(row, 0), role));
        }
        return result;
    }

    function test_locationQuery() {
        testServer.serve("/xx_qa/locations", JSON.stringify([
            { name: "Market Square", latitude: 52.5, longitude: 13.4, type: "Stop" },
            { name: "Market Hall", latitude: 52.6, longitude: 13.5, type: "Stop" },
        ]), 50);
        const model = createModel(locationModelComponent, createManager());
        place.name = "Market";
        locationReq.location = place;
        locationReq.backends = ["xx_qa"];
        model.request = locationReq;

        tryVerify(() => model.loading, 5000, "the query starts");
        tryVerify(() => !model.loading, 5000, "the query ends");
        compare(model.errorMessage, "");
        compare(model.rowCount(), 2);
        const names = rows(model, LocationQueryModel.LocationRole).map(l => l.name).sort();
        compare(names, ["Market Hall", "Market Square"]);
        compare(model.attributions.length, 1);
        compare(model.attributions[0].name, "QA Data");
        compare(testServer.requests(), ["/xx_qa/locations?name=Market"]);
    }

    function test_locationQueryError() {
        testServer.fail("/xx_qa/locations", 500);
        const model = createModel(locationModelComponent, createManager());
        place.name = "Nowhere";
        locationReq.location = place;
        locationReq.backends = ["xx_qa"];
        model.request = locationReq;
        tryVerify(() => model.errorMessage !== "", 5000);
        verify(!model.loading);
        compare(model.rowCount(), 0);
    }

    function test_stopoverQueryWithPaging() {
        const stopover = (hour, line) => ({
            stopPoint: { name: "Market Square" },
            route: { line: { name: line, mode: "Bus" }, direction: "Airport" },
            scheduledDepartureTime: "2024-03-01T" + hour + ":00:00Z",
            scheduledArrivalTime: "2024-03-01T" + hour + ":00:00Z",
        });
        testServer.serve("/xx_qa/stopovers", JSON.stringify([stopover("10", "1"), stopover("11", "2")]));
        const model = createModel(stopoverModelComponent, createManager());
        place.name = "Market Square";
        stopoverReq.stop = place;
        stopoverReq.dateTime = new Date(Date.UTC(2024, 2, 1, 10, 0));
        stopoverReq.backends = ["xx_qa"];
        model.request = stopoverReq;

        tryVerify(() => model.rowCount() === 2 && !model.loading, 5000);
        const departures = rows(model, StopoverQueryModel.DepartureRole);
        compare(departures.map(s => s.route.line.name), ["1", "2"]);
        verify(model.canQueryNext);

        testServer.reset();
        testServer.serve("/xx_qa/stopovers", JSON.stringify([stopover("12", "3")]));
        model.queryNext();
        tryVerify(() => model.rowCount() === 3 && !model.loading, 5000);
        compare(testServer.requests(), ["/xx_qa/stopovers?page=next&board=departure"]);
    }

    function test_journeyQuery() {
        const journey = {
            sections: [{
                mode: "PublicTransport",
                from: { name: "Origin" },
                to: { name: "Destination" },
                scheduledDepartureTime: "2024-03-01T08:00:00Z",
                scheduledArrivalTime: "2024-03-01T08:30:00Z",
                route: { line: { name: "7", mode: "Bus" }, direction: "Destination" },
            }],
        };
        testServer.serve("/xx_qa/journeys", JSON.stringify([journey]));
        const model = createModel(journeyModelComponent, createManager());
        const from = place;
        from.name = "Origin";
        journeyReq.from = from;
        const to = place;
        to.name = "Destination";
        journeyReq.to = to;
        journeyReq.dateTime = new Date(Date.UTC(2024, 2, 1, 8, 0));
        journeyReq.backends = ["xx_qa"];
        model.request = journeyReq;

        tryVerify(() => model.rowCount() === 1 && !model.loading, 5000);
        const result = model.data(model.index(0, 0), JourneyQueryModel.JourneyRole);
        compare(result.sections.length, 1);
        compare(result.sections[0].route.line.name, "7");
        compare(result.sections[0].mode, JourneySection.PublicTransport);
    }

    // A model without a Manager stays empty and idle.
    function test_noManager() {
        const model = createModel(locationModelComponent, null);
        place.name = "Market";
        locationReq.location = place;
        model.request = locationReq;
        wait(50);
        verify(!model.loading);
        compare(model.rowCount(), 0);
        compare(testServer.requests(), []);
    }

    function test_backendModel() {
        const manager = createManager();
        const model = createModel(backendModelComponent, manager);
        verify(model.rowCount() >= 2);
        const ids = manager.backends.map(b => b.identifier);
        verify(ids.indexOf("xx_qa") >= 0, ids);
    }
}
