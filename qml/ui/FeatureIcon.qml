import QtQuick
import QtQuick.Controls as QQC2
import org.zanthe.velmora
import org.zanthe.velmora.components as Kit

// An amenity of a vehicle or coach, with an emblem when it is not fully usable.
Kit.Icon {
    id: root

    // A Feature.
    property var feature

    readonly property string __assets: "qrc:///org.zanthe.velmora/ui/assets/"
    readonly property string __images: "qrc:///org.zanthe.velmora/assets/images/"
    readonly property int __type: feature ? feature.type : Feature.NoFeature
    readonly property int __availability: feature ? feature.availability : Feature.Unknown

    source: {
        switch (__type) {
        case Feature.AirConditioning: return "temperature-cold";
        case Feature.Restaurant: return __images + "restaurant.svg";
        case Feature.ToddlerArea: return __assets + "toddler.svg";
        case Feature.FamilyArea: return __assets + "family.svg";
        case Feature.WheelchairAccessible: return __assets + "wheelchair_accessible.svg";
        case Feature.SilentArea: return "player-volume-muted";
        case Feature.BusinessArea: return "phone-symbolic";
        case Feature.BikeStorage: return __images + "bike.svg";
        case Feature.Toilet: return __assets + "toilets.svg";
        case Feature.WheelchairAccessibleToilet: return __assets + "wheelchair.svg";
        case Feature.InformationPoint: return __assets + "information.svg";
        case Feature.WiFi: return "network-wireless-symbolic";
        case Feature.PowerSockets: return __assets + "powersocket.svg";
        }
        return "documentinfo";
    }

    Accessible.name: {
        if (!feature) {
            return "";
        }
        let text = feature.displayName;
        if (__availability === Feature.Unavailable) {
            text = qsTranslate("velmora", "%1 (not available)").arg(text);
        }
        if (feature.description) {
            text = (text + "\n" + feature.description).trim();
        }
        return text;
    }

    Kit.Icon {
        id: emblem
        objectName: "emblem"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: parent.width / 2
        height: parent.height / 2
        visible: source !== ""
        source: {
            if (!root.feature) {
                return "";
            }
            if (root.feature.disruptionEffect === Disruption.NoService) {
                return "emblem-warning";
            }
            switch (root.__availability) {
            case Feature.Unknown: return "emblem-question";
            case Feature.Unavailable: return "emblem-error";
            case Feature.Limited: return "emblem-information";
            case Feature.Conditional: return "emblem-important";
            }
            return "";
        }
    }

    HoverHandler {
        id: hoverHandler
    }
    QQC2.ToolTip.text: Accessible.name
    QQC2.ToolTip.visible: hoverHandler.hovered && Accessible.name !== ""
    QQC2.ToolTip.delay: Kit.Units.toolTipDelay
}
