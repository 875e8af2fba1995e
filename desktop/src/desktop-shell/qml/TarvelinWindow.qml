import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// Every window of the application: the theme follows the application's theme at once.
ApplicationWindow {
    Universal.theme: Style.universalTheme
    font.family: Style.fontFamily
    font.pixelSize: Style.bodySize
}
