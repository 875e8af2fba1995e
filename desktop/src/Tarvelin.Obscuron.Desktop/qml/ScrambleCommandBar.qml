import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The scramble's commands: read again (and cancel the read), preview and scramble. The window's
// menu takes their keys; the buttons' tooltips show them.
Row {
    id: bar

    required property ScrambleViewModel model

    spacing: 8

    CommandAction {
        id: readAction
        text: "Read again"
        tip: "Read the database's tables and rows again. This only reads."
        keys: ObscuronKeys.readAgain
        takesKeys: false
        command: bar.model.readCommand
    }

    CommandAction {
        id: readCancelAction
        text: "Cancel"
        command: bar.model.readCancelCommand
    }

    CommandAction {
        id: previewAction
        text: "Preview rows"
        tip: "Show the picked table's first rows before and after. Nothing is written."
        keys: ObscuronKeys.preview
        takesKeys: false
        command: bar.model.previewCommand
    }

    CommandAction {
        id: scrambleAction
        text: "Scramble..."
        tip: "Scramble the copy in place now, one table at a time. Asks first, and asks for the database's name."
        command: bar.model.scrambleCommand
    }

    CommandButton {
        objectName: "ReadButton"
        action: readAction
        leftPadding: 16
        rightPadding: 16
        topPadding: 5
        bottomPadding: 5
    }

    CommandButton {
        objectName: "ReadCancelButton"
        action: readCancelAction
        visible: bar.model.isBusy
    }

    CommandButton {
        objectName: "PreviewButton"
        action: previewAction
    }

    CommandButton {
        objectName: "ScrambleButton"
        action: scrambleAction
        highlighted: true
        leftPadding: 16
        rightPadding: 16
        topPadding: 5
        bottomPadding: 5
    }
}
