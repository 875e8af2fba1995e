import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// A window's status bar: what runs now, the latest message, and the window's own tools at the end.
StatusBarBase {
    id: bar
    objectName: "StatusBar"

    // Controls shown at the bar's end.
    property alias tools: toolSlot.data

    implicitHeight: frame.implicitHeight
    implicitWidth: frame.implicitWidth

    StatusBarFrame {
        id: frame
        anchors.fill: parent

        RowLayout {
            anchors.fill: parent
            spacing: 10

            ProgressBar {
                objectName: "Bar"
                indeterminate: true
                visible: bar.busy
                Layout.preferredWidth: 90
                Layout.minimumWidth: 0
                Layout.alignment: Qt.AlignVCenter
            }

            ElidedLabel {
                objectName: "DoingText"
                text: bar.doingText
                // Equal shares with the message.
                Layout.preferredWidth: 1
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }

            ElidedLabel {
                objectName: "MessageText"
                text: bar.messageText
                color: Style.baseMedium
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 1
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }

            Row {
                id: toolSlot
                objectName: "Tools"
                spacing: 6
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }
}
