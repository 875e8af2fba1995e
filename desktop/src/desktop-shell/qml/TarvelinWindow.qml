import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// Every window of the application: the theme follows the application's theme at once. The
// palette follows it too, for what Qt draws from the palette rather than the Universal theme,
// such as its file picker drawn inside the window.
ApplicationWindow {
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
}
