import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The scramble's commands: read again (and cancel the read), preview and scramble. The window's
// menu takes their keys; the buttons' tooltips show them. Where their line is wider than their
// room (a dock dragged wide), they stand one under another, so each stays whole in sight.
GridLayout {
    id: bar

    required property ScrambleViewModel model
    // The width the commands may take.
    property real room: bar.lineWidth
    // The width of the commands on one line, each button at whole pixels as the layout places it.
    readonly property real lineWidth: Math.ceil(readButton.implicitWidth) + Math.ceil(previewButton.implicitWidth)
                                      + Math.ceil(scrambleButton.implicitWidth) + 2 * bar.columnSpacing
                                      + (readCancelButton.visible ? Math.ceil(readCancelButton.implicitWidth)
                                                                    + bar.columnSpacing : 0)
    readonly property bool stacked: bar.lineWidth > bar.room

    columns: bar.stacked ? 1 : 4
    columnSpacing: 8
    rowSpacing: 6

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
        id: readButton
        objectName: "ReadButton"
        action: readAction
        leftPadding: 16
        rightPadding: 16
        topPadding: 5
        bottomPadding: 5
    }

    CommandButton {
        id: readCancelButton
        objectName: "ReadCancelButton"
        action: readCancelAction
        visible: bar.model.isBusy
    }

    CommandButton {
        id: previewButton
        objectName: "PreviewButton"
        action: previewAction
    }

    CommandButton {
        id: scrambleButton
        objectName: "ScrambleButton"
        action: scrambleAction
        highlighted: true
        leftPadding: 16
        rightPadding: 16
        topPadding: 5
        bottomPadding: 5
    }
}
