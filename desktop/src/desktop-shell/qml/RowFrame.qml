import QtQuick
import QtQuick.Controls

// One row of a list: a line under it, and the whole row lights up under the pointer.
Pane {
    id: root

    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true

    background: Rectangle {
        color: root.hovered ? Style.chromeMediumLow : "transparent"

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Style.baseLow
        }
    }
}
