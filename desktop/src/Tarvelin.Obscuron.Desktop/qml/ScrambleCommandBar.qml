import QtQuick
import QtQuick.Controls
import Tarvelin.Obscuron.Desktop

// The scramble's commands: read again (and cancel the read), preview and scramble.
Row {
    id: bar

    required property ScrambleViewModel model

    spacing: 8

    Button {
        objectName: "ReadButton"
        text: "Read again"
        leftPadding: 16
        rightPadding: 16
        topPadding: 5
        bottomPadding: 5
        enabled: !bar.model.isBusy && bar.model.readCommand.canExecute
        ToolTip.text: "Read the database's tables and rows again (F5). This only reads."
        ToolTip.visible: hovered
        ToolTip.delay: 500
        onClicked: bar.model.readCommand.execute()
    }

    Button {
        objectName: "ReadCancelButton"
        text: "Cancel"
        visible: bar.model.isBusy
        enabled: bar.model.readCancelCommand.canExecute
        onClicked: bar.model.readCancelCommand.execute()
    }

    Button {
        objectName: "PreviewButton"
        text: "Preview rows"
        enabled: bar.model.previewCommand.canExecute
        ToolTip.text: "Show the picked table's first rows before and after. Nothing is written."
        ToolTip.visible: hovered
        ToolTip.delay: 500
        onClicked: bar.model.previewCommand.execute()
    }

    Button {
        objectName: "ScrambleButton"
        text: "Scramble..."
        highlighted: true
        leftPadding: 16
        rightPadding: 16
        topPadding: 5
        bottomPadding: 5
        enabled: bar.model.scrambleCommand.canExecute
        ToolTip.text: "Scramble the copy in place now, one table at a time. Asks first, and asks for the database's name."
        ToolTip.visible: hovered
        ToolTip.delay: 500
        onClicked: bar.model.scrambleCommand.execute()
    }
}
