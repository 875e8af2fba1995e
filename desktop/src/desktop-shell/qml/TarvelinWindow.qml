import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// Every window of the application: the theme follows the application's theme at once. The
// palette follows it too, for what Qt draws from the palette rather than the Universal theme,
// such as its file picker drawn inside the window.
ApplicationWindow {
    id: window

    Universal.theme: Style.universalTheme
    font.family: Style.fontFamily
    font.pixelSize: Style.bodySize

    palette.window: Style.background
    palette.windowText: Style.foreground
    palette.base: Style.background
    palette.text: Style.foreground
    palette.button: Style.baseLow
    palette.buttonText: Style.foreground
    palette.light: Style.chromeMediumLow
    palette.midlight: Style.baseLow
    palette.mid: Style.baseMediumLow
    palette.dark: Style.baseMedium
    palette.highlight: Style.accent
    palette.highlightedText: "#FFFFFF"
    palette.placeholderText: Style.baseMedium

    // A ring round what the keys reach: a control reached by the keys (its visual focus) or a
    // list with the focus, which its arrow keys move through. Drawn by the window, not by each
    // control, so every control shows it alike in Light and Dark.
    Rectangle {
        id: focusRing
        objectName: "FocusRing"

        readonly property Item focused: window.activeFocusItem
        readonly property bool shows: focusRing.focused !== null
                                      && (focusRing.focused["visualFocus"] === true
                                          || focusRing.focused instanceof ListView)

        parent: focusRing.shows ? focusRing.focused : window.contentItem
        visible: focusRing.shows
        anchors.fill: parent
        // Inside a list, which clips what lies outside it.
        anchors.margins: focusRing.shows && focusRing.focused.clip ? 0 : -2
        z: 10000
        radius: 3
        color: "transparent"
        border.width: 2
        border.color: Style.focusRing
    }
}
