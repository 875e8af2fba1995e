import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The last gate before a database changes in place: Scramble works only once the database's
// name is typed. Enter and Escape both press Cancel, so a hurried Enter never confirms.
DialogWindow {
    id: window
    objectName: "ScrambleWindow"

    required property ScrambleChoicesViewModel model

    function onScramble() {
        if (!window.model.canScramble)
            return
        window.model.confirmed = true
        window.finish(true)
    }

    function onCancel() {
        window.finish(false)
    }

    title: window.model.title
    width: 600
    spacing: 12
    onVisibleChanged: if (visible) nameBox.forceActiveFocus()

    HeadingLabel {
        objectName: "Heading"
        width: parent.width
        text: window.model.title
    }

    Label {
        objectName: "Detail"
        textFormat: Text.PlainText
        width: parent.width
        text: window.model.detail
        wrapMode: Text.Wrap
    }

    Column {
        width: parent.width
        spacing: 2

        CheckBox {
            id: backUpBox
            objectName: "BackUpBox"
            text: "Back up the database first"
            checked: window.model.backUp
            enabled: window.model.canBackUp
            onToggled: {
                window.model.backUp = backUpBox.checked
                backUpBox.checked = Qt.binding(() => window.model.backUp)
            }
        }

        MutedLabel {
            objectName: "BackUpNote"
            width: parent.width
            leftPadding: 28
            font.pixelSize: Style.smallSize
            text: window.model.backUpNote
        }
    }

    CheckBox {
        id: readAfterBox
        objectName: "ReadAfterBox"
        text: "Read the database again after the scramble"
        checked: window.model.readAfter
        onToggled: {
            window.model.readAfter = readAfterBox.checked
            readAfterBox.checked = Qt.binding(() => window.model.readAfter)
        }
    }

    Column {
        width: parent.width
        spacing: 4

        Label {
            objectName: "TypePrompt"
            textFormat: Text.PlainText
            width: parent.width
            text: window.model.typePrompt
            wrapMode: Text.Wrap
        }

        TextField {
            id: nameBox
            objectName: "NameBox"
            width: parent.width
            text: window.model.typed
            placeholderText: window.model.database
            onTextEdited: window.model.typed = nameBox.text
        }
    }

    Item {
        width: parent.width
        height: buttons.height + 6

        Row {
            id: buttons
            y: 6
            x: parent.width - width
            spacing: 10

            Button {
                objectName: "ScrambleButton"
                text: "Scramble"
                highlighted: true
                enabled: window.model.canScramble
                leftPadding: 16
                rightPadding: 16
                topPadding: 5
                bottomPadding: 5
                onClicked: window.onScramble()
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
    }

    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: window.onCancel()
    }
}
