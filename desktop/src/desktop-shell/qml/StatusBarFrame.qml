import QtQuick
import QtQuick.Controls

// The band at the bottom of a window, with a line above it.
Pane {
    leftPadding: 12
    rightPadding: 12
    topPadding: 3
    bottomPadding: 3
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
    font.pixelSize: Style.smallSize

    background: Rectangle {
        color: Style.chromeMediumLow

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: Style.baseLow
        }
    }
}
