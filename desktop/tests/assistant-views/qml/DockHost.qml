import QtQuick
import Tarvelin.Desktop
import Tarvelin.Assistant

// A window with content on the left and the assistant's dock at its right edge.
TarvelinWindow {
    id: window
    objectName: "DockHost"

    property AssistantViewModel assistant
    readonly property AssistantDock dock: dock

    title: "Tarvelin SQL Obscuron"
    width: 1000
    height: 700

    Rectangle {
        anchors.left: parent.left
        anchors.right: dock.left
        height: parent.height
        color: Style.background

        MutedLabel {
            anchors.centerIn: parent
            text: "The scramble on show"
        }
    }

    AssistantDock {
        id: dock
        objectName: "Dock"
        anchors.right: parent.right
        height: parent.height
        assistant: window.assistant
    }
}
