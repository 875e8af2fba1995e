pragma Singleton
import QtQuick

// The shared look of every window: sizes, fonts and the fixed colours.
QtObject {
    readonly property int headingSize: 20
    readonly property int smallSize: 12
}
