import QtQuick
import Tarvelin.Desktop
import Tarvelin.Assistant

// A window showing one assistant panel.
TarvelinWindow {
    id: window
    objectName: "PanelHost"

    property AssistantViewModel assistant

    title: "Tarvelin AI Assistant"
    width: 460
    height: 720

    AssistantPanel {
        objectName: "Panel"
        anchors.fill: parent
        assistant: window.assistant
    }
}
