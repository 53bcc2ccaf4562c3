import QtQuick
import org.zanthe.velmora
import org.zanthe.velmora.ui

// One coach of a train: its outline drawing, filled by class or purpose, stretched to the item's height.
StyledFrameSvgItem {
    id: root

    // A VehicleSection.
    property var section
    property color textColor: "black"
    property color firstClassBackground: "green"
    property color secondClassBackground: "blue"
    property color inaccessibleBackground: "gray"
    property color restaurantBackground: "orange"

    readonly property int __type: section ? section.type : VehicleSection.UnknownType
    readonly property bool __hasCab: __type === VehicleSection.PowerCar || __type === VehicleSection.ControlCar
    // Connected only at the front: the cab is at the back.
    readonly property bool __cabAtBack: __hasCab && section.connectedSides === VehicleSection.Front
    readonly property bool __doubleDeck: section !== undefined && section !== null && section.deckCount > 1
        && [VehicleSection.PassengerCar, VehicleSection.RestaurantCar, VehicleSection.ControlCar,
            VehicleSection.SleepingCar, VehicleSection.CouchetteCar, VehicleSection.CarTransportCar].includes(__type)
    readonly property string __drawing: {
        let name = "passengercar";
        if (__hasCab) {
            name = __cabAtBack ? "controlcar-back" : "controlcar-front";
        } else if (__type === VehicleSection.Engine) {
            name = "engine";
        }
        return __doubleDeck ? name + "-double-deck" : name;
    }

    source: ":/org.zanthe.velmora/ui/assets/" + __drawing + ".svg"
    lineColor: textColor
    backgroundColor: {
        if (section && section.disruptionEffect === Disruption.NoService) {
            return inaccessibleBackground;
        }
        switch (__type) {
        case VehicleSection.Engine:
        case VehicleSection.PowerCar:
        case VehicleSection.CarTransportCar:
            return inaccessibleBackground;
        case VehicleSection.RestaurantCar:
            return restaurantBackground;
        }
        const classes = section ? section.classes : VehicleSection.UnknownClass;
        if (classes === VehicleSection.FirstClass) {
            return firstClassBackground;
        }
        if (classes & VehicleSection.FirstClass) {
            return Qt.tint(secondClassBackground, Qt.rgba(firstClassBackground.r, firstClassBackground.g,
                                                          firstClassBackground.b, 0.5));
        }
        return secondClassBackground;
    }
    borderTop: __hasCab ? (__cabAtBack ? 12 : 36) : (__type === VehicleSection.Engine ? 22 : 36)
    borderBottom: 48 - borderTop - 2
}
