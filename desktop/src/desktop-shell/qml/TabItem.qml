import QtQuick
import QtQuick.Controls

// A tab of a window's tab bar.
TabButton {
    font.pixelSize: Style.tabSize
    implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
}
