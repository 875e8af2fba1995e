import QtQuick
import QtQuick.Controls

// The band at the top of a main window, with a line under it.
Pane {
    leftPadding: 4
    topPadding: 4
    rightPadding: 12
    bottomPadding: 4

    background: Rectangle {
        color: Style.chromeMediumLow

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Style.baseLow
        }
    }
}
