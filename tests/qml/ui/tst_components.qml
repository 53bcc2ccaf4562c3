import QtQuick
import QtTest
import org.zanthe.velmora
import org.zanthe.velmora.ui
import org.zanthe.velmora.components as Kit

// The three components, built on the core module's types and rendered offscreen.
Item {
    id: scene
    width: 400
    height: 400

    readonly property string assets: "qrc:///org.zanthe.velmora/ui/assets/"
    readonly property string images: "qrc:///org.zanthe.velmora/assets/images/"

    Component {
        id: sectionComponent
        QtObject {
            property vehicleSection section
        }
    }
    Component {
        id: coachComponent
        VehicleSectionItem {
            width: 48
            height: 120
        }
    }
    Component {
        id: occupancyComponent
        OccupancyIndicator {
            width: 22
            height: 22
        }
    }
    Component {
        id: featureComponent
        FeatureIcon {
            width: 44
            height: 44
        }
    }

    TestCase {
        id: testCase
        name: "Components"
        when: windowShown

        function section(properties) {
            const holder = createTemporaryObject(sectionComponent, scene);
            for (const key in properties) {
                holder.section[key] = properties[key];
            }
            return holder.section;
        }

        function grab(item) {
            waitForRendering(item);
            return grabImage(item);
        }

        // Equal up to rounding to 8 bits per channel.
        function verifyPixel(image, x, y, expected) {
            const actual = Qt.color(image.pixel(x, y));
            const color = Qt.color(expected);
            const close = (a, b) => Math.abs(a - b) <= 1.5 / 255;
            verify(close(actual.r, color.r) && close(actual.g, color.g) && close(actual.b, color.b)
                   && close(actual.a, color.a), `pixel ${x},${y} is ${actual}, not ${color}`);
        }

        function test_vehicleSection_data() {
            const tinted = Qt.tint("blue", Qt.rgba(0, 128 / 255, 0, 0.5));
            return [
                { tag: "second class", section: { type: VehicleSection.PassengerCar, classes: VehicleSection.SecondClass },
                  drawing: "passengercar", top: 36, bottom: 10, background: "blue" },
                { tag: "first class", section: { type: VehicleSection.PassengerCar, classes: VehicleSection.FirstClass },
                  drawing: "passengercar", top: 36, bottom: 10, background: "green" },
                { tag: "first and second class", section: { type: VehicleSection.PassengerCar, classes: VehicleSection.FirstClass | VehicleSection.SecondClass },
                  drawing: "passengercar", top: 36, bottom: 10, background: tinted },
                { tag: "no class", section: { type: VehicleSection.UnknownType },
                  drawing: "passengercar", top: 36, bottom: 10, background: "blue" },
                { tag: "double-deck", section: { type: VehicleSection.PassengerCar, deckCount: 2 },
                  drawing: "passengercar-double-deck", top: 36, bottom: 10, background: "blue" },
                { tag: "control car connected at the front", section: { type: VehicleSection.ControlCar, connectedSides: VehicleSection.Front },
                  drawing: "controlcar-back", top: 12, bottom: 34, background: "blue" },
                { tag: "control car connected at the back", section: { type: VehicleSection.ControlCar, connectedSides: VehicleSection.Back },
                  drawing: "controlcar-front", top: 36, bottom: 10, background: "blue" },
                { tag: "control car connected on both sides", section: { type: VehicleSection.ControlCar, connectedSides: VehicleSection.Front | VehicleSection.Back },
                  drawing: "controlcar-front", top: 36, bottom: 10, background: "blue" },
                { tag: "double-deck control car", section: { type: VehicleSection.ControlCar, connectedSides: VehicleSection.Front, deckCount: 2 },
                  drawing: "controlcar-back-double-deck", top: 12, bottom: 34, background: "blue" },
                { tag: "double-deck power car", section: { type: VehicleSection.PowerCar, deckCount: 2 },
                  drawing: "controlcar-front", top: 36, bottom: 10, background: "gray" },
                { tag: "engine", section: { type: VehicleSection.Engine, deckCount: 2 },
                  drawing: "engine", top: 22, bottom: 24, background: "gray" },
                { tag: "restaurant", section: { type: VehicleSection.RestaurantCar, classes: VehicleSection.FirstClass },
                  drawing: "passengercar", top: 36, bottom: 10, background: "orange" },
                { tag: "car transport", section: { type: VehicleSection.CarTransportCar, deckCount: 2 },
                  drawing: "passengercar-double-deck", top: 36, bottom: 10, background: "gray" },
                { tag: "closed first class", section: { type: VehicleSection.PassengerCar, classes: VehicleSection.FirstClass, disruptionEffect: Disruption.NoService },
                  drawing: "passengercar", top: 36, bottom: 10, background: "gray" },
            ];
        }

        function test_vehicleSection(data) {
            const coach = createTemporaryObject(coachComponent, scene, { section: section(data.section) });
            verify(coach);
            compare(coach.source, ":/org.zanthe.velmora/ui/assets/" + data.drawing + ".svg");
            compare(coach.borderTop, data.top);
            compare(coach.borderBottom, data.bottom);
            compare(coach.borderLeft, 0);
            compare(coach.borderRight, 0);
            verify(Qt.colorEqual(coach.backgroundColor, data.background), coach.backgroundColor);
            verify(Qt.colorEqual(coach.lineColor, "black"));

            const image = grab(coach);
            // Every drawing has plain body in the stretched band, 12 units in from the side.
            verifyPixel(image, 12, 12 + (120 - data.top - data.bottom) / 2 + data.top - 12, data.background);
            // The double-deck drawings split the body with a line down the middle.
            verifyPixel(image, 24, coach.height - data.bottom - 1, data.drawing.endsWith("double-deck") ? "black" : data.background);
        }

        function test_vehicleSectionColours() {
            const coach = createTemporaryObject(coachComponent, scene, {
                section: section({ type: VehicleSection.PassengerCar, classes: VehicleSection.FirstClass }),
                textColor: "#ffffff", firstClassBackground: "#ff00ff" });
            const image = grab(coach);
            verifyPixel(image, 24, 60, "#ff00ff");
            verifyPixel(image, 4, 60, "#ffffff");
            coach.section = section({ type: VehicleSection.PassengerCar, classes: VehicleSection.SecondClass });
            verifyPixel(grab(coach), 24, 60, "blue");
        }

        function test_occupancy_data() {
            return [
                { tag: "low", occupancy: Load.Low, icon: "occupancy-low.svg", color: Kit.Theme.positiveTextColor, text: "Low occupancy" },
                { tag: "medium", occupancy: Load.Medium, icon: "occupancy-medium.svg", color: "#fdbc4b", text: "Medium occupancy" },
                { tag: "high", occupancy: Load.High, icon: "occupancy-high.svg", color: Kit.Theme.neutralTextColor, text: "High occupancy" },
                { tag: "full", occupancy: Load.Full, icon: "occupancy-full.svg", color: Kit.Theme.negativeTextColor, text: "Full" },
                { tag: "unknown", occupancy: Load.Unknown, icon: "", color: Kit.Theme.textColor, text: "", hidden: true },
                { tag: "out of range", occupancy: 17, icon: "", color: Kit.Theme.textColor, text: "" },
            ];
        }

        function test_occupancy(data) {
            const indicator = createTemporaryObject(occupancyComponent, scene, { occupancy: data.occupancy });
            verify(indicator);
            compare(indicator.visible, !data.hidden);
            compare(indicator.source, data.icon ? assets + data.icon : "");
            verify(Qt.colorEqual(indicator.color, data.color), indicator.color);
            verify(indicator.isMask);
            compare(indicator.Accessible.name, data.text);
            compare(indicator.valid, data.icon !== "");
        }

        // The icon is painted in the occupancy colour, whatever colour the drawing has.
        function test_occupancyTint() {
            const indicator = createTemporaryObject(occupancyComponent, scene, { occupancy: Load.Low });
            const image = grab(indicator);
            verifyPixel(image, 11, 14, Kit.Theme.positiveTextColor);
            indicator.occupancy = Load.Full;
            verifyPixel(grab(indicator), 1, 11, Kit.Theme.negativeTextColor);
        }

        function test_featureIcon_data() {
            return [
                { tag: "air conditioning", feature: { type: Feature.AirConditioning, availability: Feature.Available, displayName: "Air conditioning" },
                  icon: "temperature-cold", emblem: "", text: "Air conditioning" },
                { tag: "restaurant", feature: { type: Feature.Restaurant, availability: Feature.Available, displayName: "Restaurant" },
                  icon: images + "restaurant.svg", emblem: "", text: "Restaurant" },
                { tag: "toddler area", feature: { type: Feature.ToddlerArea, availability: Feature.Unknown, displayName: "Toddler area" },
                  icon: assets + "toddler.svg", emblem: "emblem-question", text: "Toddler area" },
                { tag: "family area", feature: { type: Feature.FamilyArea, availability: Feature.Limited, displayName: "Family area" },
                  icon: assets + "family.svg", emblem: "emblem-information", text: "Family area" },
                { tag: "wheelchair", feature: { type: Feature.WheelchairAccessible, availability: Feature.Conditional, displayName: "Wheelchair space" },
                  icon: assets + "wheelchair_accessible.svg", emblem: "emblem-important", text: "Wheelchair space" },
                { tag: "silent area", feature: { type: Feature.SilentArea, availability: Feature.Available, displayName: "Quiet zone" },
                  icon: "player-volume-muted", emblem: "", text: "Quiet zone" },
                { tag: "business area", feature: { type: Feature.BusinessArea, availability: Feature.Available, displayName: "Business" },
                  icon: "phone-symbolic", emblem: "", text: "Business" },
                { tag: "bikes", feature: { type: Feature.BikeStorage, availability: Feature.Unavailable, displayName: "Bikes" },
                  icon: images + "bike.svg", emblem: "emblem-error", text: "Bikes (not available)" },
                { tag: "toilet", feature: { type: Feature.Toilet, availability: Feature.Available, displayName: "Toilet", description: "next to the door  " },
                  icon: assets + "toilets.svg", emblem: "", text: "Toilet\nnext to the door" },
                { tag: "accessible toilet", feature: { type: Feature.WheelchairAccessibleToilet, availability: Feature.Available, displayName: "Accessible toilet" },
                  icon: assets + "wheelchair.svg", emblem: "", text: "Accessible toilet" },
                { tag: "information", feature: { type: Feature.InformationPoint, availability: Feature.Available, displayName: "Info" },
                  icon: assets + "information.svg", emblem: "", text: "Info" },
                { tag: "wifi", feature: { type: Feature.WiFi, availability: Feature.Available, displayName: "Wi-Fi" },
                  icon: "network-wireless-symbolic", emblem: "", text: "Wi-Fi" },
                { tag: "power sockets", feature: { type: Feature.PowerSockets, availability: Feature.Available, displayName: "Sockets" },
                  icon: assets + "powersocket.svg", emblem: "", text: "Sockets" },
                { tag: "other", feature: { type: Feature.Other, availability: Feature.Available, displayName: "Lounge" },
                  icon: "documentinfo", emblem: "", text: "Lounge" },
                { tag: "out of service", feature: { type: Feature.Toilet, availability: Feature.Available, disruptionEffect: Disruption.NoService, displayName: "Toilet" },
                  icon: assets + "toilets.svg", emblem: "emblem-warning", text: "Toilet" },
                { tag: "out of service and unavailable", feature: { type: Feature.Toilet, availability: Feature.Unavailable, disruptionEffect: Disruption.NoService, displayName: "Toilet", description: "Closed" },
                  icon: assets + "toilets.svg", emblem: "emblem-warning", text: "Toilet (not available)\nClosed" },
            ];
        }

        function test_featureIcon(data) {
            const icon = createTemporaryObject(featureComponent, scene, { feature: data.feature });
            verify(icon);
            compare(icon.source, data.icon);
            const emblem = findChild(icon, "emblem");
            verify(emblem);
            compare(emblem.source, data.emblem);
            compare(emblem.visible, data.emblem !== "");
            compare(emblem.width, icon.width / 2);
            compare(emblem.x + emblem.width, icon.width);
            compare(emblem.y + emblem.height, icon.height);
            compare(icon.Accessible.name, data.text);
        }

        // A Feature from the core library, not just an object with the same properties.
        function test_featureIconWithFeature() {
            const coach = section({ features: VehicleSection.ToddlerArea });
            const feature = coach.feature(Feature.ToddlerArea);
            compare(feature.type, Feature.ToddlerArea);
            const icon = createTemporaryObject(featureComponent, scene, { feature: feature });
            compare(icon.source, assets + "toddler.svg");
            compare(findChild(icon, "emblem").source, "");
            compare(icon.Accessible.name, feature.displayName);
            verify(icon.Accessible.name !== "");
            verify(icon.valid);
        }

        function test_featureIconWithoutFeature() {
            const icon = createTemporaryObject(featureComponent, scene);
            compare(icon.Accessible.name, "");
            compare(findChild(icon, "emblem").visible, false);
        }
    }
}
