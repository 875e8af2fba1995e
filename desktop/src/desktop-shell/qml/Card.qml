import QtQuick
import QtQuick.Controls

// A framed group of related content.
Pane {
    padding: 16

    background: Rectangle {
        color: "transparent"
        border.color: Style.baseLow
        border.width: 1
        radius: 6
    }
}
