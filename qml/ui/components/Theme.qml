pragma Singleton
import QtQuick

// Colours of the Velmora components: a light scheme with status colours readable on it.
QtObject {
    readonly property color textColor: "#202326"
    readonly property color backgroundColor: "#fcfcfc"
    readonly property color highlightColor: "#2a7fd4"
    readonly property color positiveTextColor: "#1e8449"
    readonly property color neutralTextColor: "#d35400"
    readonly property color negativeTextColor: "#c0392b"
    readonly property color disabledTextColor: "#8e9296"
}
