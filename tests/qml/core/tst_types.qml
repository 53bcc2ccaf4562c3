import QtQml
import QtTest
import org.zanthe.velmora

// Value types, enums and script singletons of org.zanthe.velmora, imported by URI.
TestCase {
    id: testCase
    name: "CoreTypes"

    // One fresh set of every value type per test function.
    Component {
        id: valuesComponent
        QtObject {
            property coverageArea coverageAreaValue
            property equipment equipmentValue
            property individualTransport individualTransportValue
            property journey journeyValue
            property journeyRequest journeyRequestValue
            property journeySection journeySectionValue
            property line lineValue
            property location locationValue
            property locationRequest locationRequestValue
            property pathSection pathSectionValue
            property platform platformValue
            property rentalVehicle rentalVehicleValue
            property route routeValue
            property stopover stopoverValue
            property stopoverRequest stopoverRequestValue
            property vehicle vehicleValue
            property vehicleLayoutRequest vehicleLayoutRequestValue
            property vehicleSection vehicleSectionValue
        }
    }

    function createValues() {
        const values = createTemporaryObject(valuesComponent, testCase);
        verify(values);
        return values;
    }

    // Every value type is created with its defaults and its properties read back after a write.
    function test_valueType_data() {
        return [
            { tag: "coverageArea", value: "coverageAreaValue", property: "regions", defaultValue: [], written: ["DE-BE"] },
            { tag: "equipment", value: "equipmentValue", property: "type", defaultValue: Equipment.Unknown, written: Equipment.Elevator },
            { tag: "individualTransport", value: "individualTransportValue", property: "mode", defaultValue: IndividualTransport.Walk, written: IndividualTransport.Bike },
            { tag: "journeyRequest", value: "journeyRequestValue", property: "maximumResults", defaultValue: 12, written: 3 },
            { tag: "journeySection", value: "journeySectionValue", property: "mode", defaultValue: JourneySection.Invalid, written: JourneySection.Walking },
            { tag: "line", value: "lineValue", property: "name", defaultValue: "", written: "S7" },
            { tag: "location", value: "locationValue", property: "name", defaultValue: "", written: "Market Square" },
            { tag: "locationRequest", value: "locationRequestValue", property: "maximumDistance", defaultValue: 1000, written: 250 },
            { tag: "pathSection", value: "pathSectionValue", property: "description", defaultValue: "", written: "Take the stairs" },
            { tag: "platform", value: "platformValue", property: "name", defaultValue: "", written: "4" },
            { tag: "rentalVehicle", value: "rentalVehicleValue", property: "type", defaultValue: RentalVehicle.Unknown, written: RentalVehicle.Pedelec },
            { tag: "route", value: "routeValue", property: "direction", defaultValue: "", written: "Airport" },
            { tag: "stopover", value: "stopoverValue", property: "scheduledPlatform", defaultValue: "", written: "2" },
            { tag: "stopoverRequest", value: "stopoverRequestValue", property: "mode", defaultValue: StopoverRequest.QueryDeparture, written: StopoverRequest.QueryArrival },
            { tag: "vehicle", value: "vehicleValue", property: "name", defaultValue: "", written: "ICE 4" },
            { tag: "vehicleSection", value: "vehicleSectionValue", property: "type", defaultValue: VehicleSection.UnknownType, written: VehicleSection.PassengerCar },
        ];
    }

    function test_valueType(data) {
        const values = createValues();
        compare(values[data.value][data.property], data.defaultValue);
        values[data.value][data.property] = data.written;
        compare(values[data.value][data.property], data.written);
    }

    // Types whose interesting content is nested or derived.
    function test_nestedValues() {
        const values = createValues();
        values.locationValue.name = "Hauptbahnhof";
        values.locationValue.latitude = 52.525;
        values.locationValue.longitude = 13.369;
        verify(values.locationValue.hasCoordinate);

        values.routeValue.line = values.lineValue;
        values.lineValue.name = "changed afterwards";
        verify(values.routeValue.line.name !== "changed afterwards", "value types are copied, not shared");

        values.stopoverValue.stopPoint = values.locationValue;
        compare(values.stopoverValue.stopPoint.name, "Hauptbahnhof");

        values.journeySectionValue.from = values.locationValue;
        compare(values.journeySectionValue.from.latitude, values.locationValue.latitude);
        compare(values.journeyValue.sections.length, 0);

        values.vehicleLayoutRequestValue.stopover = values.stopoverValue;
        compare(values.vehicleLayoutRequestValue.stopover.stopPoint.name, "Hauptbahnhof");

        values.journeyRequestValue.from = values.locationValue;
        values.journeyRequestValue.backends = ["xx_qa"];
        compare(values.journeyRequestValue.from.name, "Hauptbahnhof");
        compare(values.journeyRequestValue.backends, ["xx_qa"]);

        values.vehicleValue.direction = Vehicle.Backward;
        compare(values.vehicleValue.direction, Vehicle.Backward);
        compare(values.vehicleValue.sections.length, 0);

        values.vehicleSectionValue.classes = VehicleSection.FirstClass | VehicleSection.SecondClass;
        compare(values.vehicleSectionValue.classes, 3);
        compare(values.platformValue.length, -1);
    }

    // Enums through the class names and the two enum namespaces.
    function test_enums_data() {
        return [
            { tag: "Line.Train", value: Line.Train, expected: 15 },
            { tag: "Line.AerialLift", value: Line.AerialLift, expected: 18 },
            { tag: "Feature.WiFi", value: Feature.WiFi, expected: 12 },
            { tag: "Feature.Limited", value: Feature.Limited, expected: 3 },
            { tag: "VehicleSection.PassengerCar", value: VehicleSection.PassengerCar, expected: 4 },
            { tag: "VehicleSection.Front", value: VehicleSection.Front, expected: 1 },
            { tag: "Disruption.NoService", value: Disruption.NoService, expected: 1024 },
            { tag: "Load.High", value: Load.High, expected: 3 },
            { tag: "Location.RentedVehicleStation", value: Location.RentedVehicleStation, expected: 2 },
            { tag: "JourneySection.IndividualTransport", value: JourneySection.IndividualTransport, expected: 32 },
            { tag: "JourneyRequest.Arrival", value: JourneyRequest.Arrival, expected: 0 },
            { tag: "StopoverRequest.QueryArrival", value: StopoverRequest.QueryArrival, expected: 0 },
            { tag: "IndividualTransport.Pickup", value: IndividualTransport.Pickup, expected: 4 },
            { tag: "RentalVehicle.Car", value: RentalVehicle.Car, expected: 16 },
            { tag: "Equipment.Escalator", value: Equipment.Escalator, expected: 2 },
            { tag: "Vehicle.Forward", value: Vehicle.Forward, expected: 1 },
            { tag: "CoverageArea.Realtime", value: CoverageArea.Realtime, expected: 0 },
        ];
    }

    function test_enums(data) {
        compare(data.value, data.expected);
    }

    function test_lineMetaData_data() {
        return [
            { tag: "table entry", name: "M4", latitude: 52.5219, longitude: 13.4132, mode: Line.Tramway, hasColor: true, color: "#be1414" },
            { tag: "no entry at the coordinate", name: "M4", latitude: -33.9, longitude: 18.4, mode: Line.Tramway, hasColor: false },
            { tag: "other mode", name: "M4", latitude: 52.5219, longitude: 13.4132, mode: Line.Bus, hasColor: false },
            { tag: "empty name", name: "", latitude: 52.5219, longitude: 13.4132, mode: Line.Tramway, hasColor: false },
        ];
    }

    function test_lineMetaData(data) {
        const result = LineMetaData.lookup(data.name, data.latitude, data.longitude, data.mode, false);
        compare(result.name, data.name);
        compare(result.mode, data.mode);
        compare(result.hasColor, data.hasColor);
        if (data.hasColor) {
            verify(Qt.colorEqual(result.color, data.color), result.color);
        }
        // logos are only known once downloaded
        compare(result.hasLogo, false);
    }

    function test_iconSingletons_data() {
        const images = "qrc:///org.zanthe.velmora/assets/images/";
        return [
            { tag: "train", icon: LineMode.iconName(Line.Train), expected: images + "train.svg" },
            { tag: "unknown mode", icon: LineMode.iconName(Line.Unknown), expected: "question" },
            { tag: "mode out of range", icon: LineMode.iconName(99), expected: "question" },
            { tag: "bike", icon: IndividualTransportMode.modeIconName(IndividualTransport.Bike), expected: images + "bike.svg" },
            { tag: "scooter", icon: RentalVehicleType.vehicleTypeIconName(RentalVehicle.ElectricKickScooter), expected: images + "scooter.svg" },
        ];
    }

    function test_iconSingletons(data) {
        compare(data.icon, data.expected);
    }
}
