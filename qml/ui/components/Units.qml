pragma Singleton
import QtQml

// Sizes and timings of the Velmora components.
QtObject {
    // How long the pointer rests on an item before its tooltip shows, in milliseconds.
    readonly property int toolTipDelay: 700
    readonly property int shortDuration: 100
    readonly property int longDuration: 200
    readonly property QtObject iconSizes: QtObject {
        readonly property int small: 16
        readonly property int smallMedium: 22
        readonly property int medium: 32
        readonly property int large: 48
    }
}
