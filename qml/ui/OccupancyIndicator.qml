import QtQuick
import QtQuick.Controls as QQC2
import org.zanthe.velmora
import org.zanthe.velmora.components as Kit

// The expected occupancy of a vehicle as a coloured icon, with its name as tooltip.
Kit.Icon {
    id: root

    // A Load.Category.
    property var occupancy: Load.Unknown

    readonly property string __assets: "qrc:///org.zanthe.velmora/ui/assets/"

    visible: occupancy !== Load.Unknown
    isMask: true
    source: {
        switch (occupancy) {
        case Load.Low: return __assets + "occupancy-low.svg";
        case Load.Medium: return __assets + "occupancy-medium.svg";
        case Load.High: return __assets + "occupancy-high.svg";
        case Load.Full: return __assets + "occupancy-full.svg";
        }
        return "";
    }
    color: {
        switch (occupancy) {
        case Load.Low: return Kit.Theme.positiveTextColor;
        case Load.Medium: return "#fdbc4b";
        case Load.High: return Kit.Theme.neutralTextColor;
        case Load.Full: return Kit.Theme.negativeTextColor;
        }
        return Kit.Theme.textColor;
    }

    Accessible.name: {
        switch (occupancy) {
        case Load.Low: return qsTranslate("vehicle occupancy", "Low occupancy");
        case Load.Medium: return qsTranslate("vehicle occupancy", "Medium occupancy");
        case Load.High: return qsTranslate("vehicle occupancy", "High occupancy");
        case Load.Full: return qsTranslate("vehicle occupancy", "Full");
        }
        return "";
    }

    HoverHandler {
        id: hoverHandler
    }
    QQC2.ToolTip.text: Accessible.name
    QQC2.ToolTip.visible: hoverHandler.hovered && Accessible.name !== ""
    QQC2.ToolTip.delay: Kit.Units.toolTipDelay
}
