import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop

// A window whose button runs a command that fails.
TarvelinWindow {
    id: window
    width: 320
    height: 200

    required property Command command

    Button {
        objectName: "FailingButton"
        anchors.centerIn: parent
        text: "Fail"
        onClicked: window.command.execute()
    }
}
