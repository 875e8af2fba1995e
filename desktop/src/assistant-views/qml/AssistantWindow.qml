import QtQuick
import Tarvelin.Desktop
import Tarvelin.Assistant

// The conversation popped out into a window of its own; its Dock button closes it.
TarvelinWindow {
    id: window
    objectName: "AssistantWindow"

    property AssistantViewModel assistant

    title: "Tarvelin AI Assistant"
    width: 520
    height: 720
    minimumWidth: 320
    minimumHeight: 400

    AssistantPanel {
        objectName: "Panel"
        anchors.fill: parent
        assistant: window.assistant
        canDock: true
        onDockRequested: window.close()
    }
}
