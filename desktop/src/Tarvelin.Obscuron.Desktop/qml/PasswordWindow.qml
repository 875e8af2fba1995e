import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop

// Asks for a SQL login's password. OK with a password closes with the answer (password and
// Remember); Cancel, Escape and the close box close without one. The box is emptied before the
// window closes, either way.
DialogWindow {
    id: window
    objectName: "PasswordWindow"

    property string server
    property string userName
    property string problem
    // The answer, read by the window service once the window has closed, then wiped.
    property string password
    property bool remember: false

    function onOk() {
        const typed = passwordBox.text
        if (typed === "") {
            passwordBox.forceActiveFocus()
            return
        }
        passwordBox.text = ""
        window.password = typed
        window.remember = rememberBox.checked
        window.finish(true)
    }

    function onCancel() {
        passwordBox.text = ""
        window.finish(false)
    }

    title: "SQL login password"
    width: 460
    spacing: 10
    onVisibleChanged: if (visible) passwordBox.forceActiveFocus()

    HeadingLabel {
        objectName: "Heading"
        width: parent.width
        text: "Password for " + window.userName + " on " + window.server
    }

    ErrorLabel {
        objectName: "Reason"
        width: parent.width
        text: window.problem.trim()
    }

    PasswordBox {
        id: passwordBox
        objectName: "PasswordBox"
        width: parent.width
        placeholderText: "Password"
        passwordCharacter: "\u2022"
    }

    CheckBox {
        id: rememberBox
        objectName: "RememberBox"
        text: "Remember it in the system's secure store"
        checked: false
    }

    MutedLabel {
        width: parent.width
        font.pixelSize: Style.smallSize
        text: "Tarvelin gives it to SQL Server only. Without Remember, it is kept until the app closes. It is never written to a file or log."
    }

    Row {
        x: parent.width - width
        spacing: 10

        Button {
            objectName: "OkButton"
            text: "OK"
            highlighted: true
            leftPadding: 16
            rightPadding: 16
            topPadding: 5
            bottomPadding: 5
            onClicked: window.onOk()
        }

        Button {
            objectName: "CancelButton"
            text: "Cancel"
            leftPadding: 16
            rightPadding: 16
            topPadding: 5
            bottomPadding: 5
            onClicked: window.onCancel()
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: window.onOk()
    }

    Shortcut {
        sequence: "Escape"
        onActivated: window.onCancel()
    }
}
