import QtQuick
import QtQuick.Controls

// A password field with a button that shows the typed text while it is held down.
TextField {
    id: root

    readonly property bool revealed: reveal.pressed

    echoMode: root.revealed ? TextInput.Normal : TextInput.Password
    rightPadding: reveal.width + 8

    Button {
        id: reveal
        objectName: "RevealButton"
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        focusPolicy: Qt.NoFocus
        padding: 4
        visible: root.text !== ""

        contentItem: PathIcon {
            icon: Icons.reveal
            color: Style.baseMedium
        }
    }
}
