import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// The picked table's first rows before and after, with the button that reads them.
ColumnLayout {
    id: page
    objectName: "PreviewPage"

    required property ScrambleViewModel model
    readonly property ScramblePreviewViewModel preview: page.model.preview

    spacing: 6

    CommandAction {
        id: previewAction
        text: "Preview rows"
        keys: ObscuronKeys.preview
        takesKeys: false
        command: page.model.previewCommand
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 6
        spacing: 10

        CommandButton {
            objectName: "PreviewTabButton"
            action: previewAction
            leftPadding: 10
            rightPadding: 10
            topPadding: 4
            bottomPadding: 4
            Layout.alignment: Qt.AlignTop
        }

        MutedLabel {
            objectName: "PreviewText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: page.preview ? page.preview.text : ""
        }
    }

    NoteLines {
        Layout.fillWidth: true
        notes: page.preview ? page.preview.notes : []
    }

    PreviewGrid {
        objectName: "PreviewGrid"
        Layout.fillWidth: true
        Layout.fillHeight: true
        preview: page.preview
    }
}
